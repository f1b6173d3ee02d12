#pragma once
// A home folder of its own (HOME, XDG data and cache folders under a
// temporary folder) with helpers that make recordings and projects in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "compositor/testing/export_fixture.h"  // run_command

namespace palvoro::test {

// Whether a program is on the path.
bool have_tool(const char* tool);

class HomeFixture : public ::testing::Test {
 protected:
  HomeFixture();

  // A finished recording of `seconds` with a real fragmented video.
  std::filesystem::path make_recording(const std::filesystem::path& folder, double seconds = 2);
  // A saved project using `recording` (made beside it when empty).
  std::filesystem::path make_project(const std::filesystem::path& folder, std::filesystem::path recording = {});
  // settings.json with these entries (raw JSON values).
  void write_settings(const std::string& json);

  TempDir dir{"home"};
  std::filesystem::path home = dir / "home";
  ScopedEnv env_home{"HOME", home.string()};
  ScopedEnv env_profile{"USERPROFILE", std::nullopt};
  ScopedEnv env_appdata{"APPDATA", std::nullopt};
  ScopedEnv env_local{"LOCALAPPDATA", std::nullopt};
  ScopedEnv env_data{"XDG_DATA_HOME", (dir / "data").string()};
  ScopedEnv env_cache{"XDG_CACHE_HOME", (dir / "cache").string()};
};

}  // namespace palvoro::test
