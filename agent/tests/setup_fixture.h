#pragma once
// A fake home folder for setup tests: the environment points at it as the
// current user's home, with the Windows variables set so that every client's
// file lies under it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

namespace palvoro::setup_test {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// Tokens are random: they are compared as "TOKEN".
inline std::string mask_tokens(const std::string& text) {
  static const std::regex token("\"[0-9a-f]{64}\"");
  return std::regex_replace(text, token, "\"TOKEN\"");
}

class HomeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home_ = fs::temp_directory_path() /
            ("pv-setup-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(home_);
    fs::create_directories(home_);
  }
  void TearDown() override { fs::remove_all(home_); }

  fs::path home_;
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
