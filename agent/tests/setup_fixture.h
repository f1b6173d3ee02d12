#pragma once
// A fake home folder for setup tests: the environment points at it as the
// current user's home, with the Windows variables set so that every client's
// file lies under it.

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "base/testing/testing.h"

namespace palvoro::setup_test {

namespace fs = std::filesystem;
using test::ScopedEnv;

// Tokens are random: they are compared as "TOKEN".
inline std::string mask_tokens(const std::string& text) {
  static const std::regex token("\"[0-9a-f]{64}\"");
  return std::regex_replace(text, token, "\"TOKEN\"");
}

class HomeFixture : public test::TempDirTest {
 protected:
  const fs::path home_ = dir();
  const fs::path command_ = "/opt/palvoro/palvoro-mcp";
  ScopedEnv profile_{"USERPROFILE", std::nullopt};
  ScopedEnv home_env_{"HOME", std::nullopt};
  ScopedEnv appdata_{"APPDATA", std::nullopt};
  ScopedEnv local_{"LOCALAPPDATA", std::nullopt};
  ScopedEnv codex_{"CODEX_HOME", std::nullopt};
  ScopedEnv xdg_{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv path_{"PATH", std::string("/nonexistent-bin")};
};

}  // namespace palvoro::setup_test
