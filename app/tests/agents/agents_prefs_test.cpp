// The recording settings agents read and change.

#include <gtest/gtest.h>

#include "app/src/agents/prefs.h"
#include "app/tests/agents/fake_host.h"
#include "base/testing/testing.h"
#include "platform/src/screen/screen_grabber.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;


TEST(AgentSettings, GetListsTheTwentyThreeWithTheirDescriptions) {
  settings::Settings s;
  // A value set here must come back in the reply, which shows that the settings passed in are
  // read.
  s.fps = 60;
  Reply r = prefs::get_settings(s);
  ASSERT_TRUE(r.ok);
  // Values and descriptions are counted apart, so a setting added to one and not to the other
  // fails here.
  EXPECT_EQ(r.data["settings"].size(), 23u);
  EXPECT_EQ(r.data["about"].size(), 23u);
  EXPECT_EQ(r.data["settings"]["fps"], 60);
  EXPECT_EQ(r.data["about"]["camera_max_height"], "Camera quality: 480, 720, 1080 or 2160.");
  // Whether agents are enabled at all is not among the settings they can see.
  EXPECT_FALSE(r.data["settings"].contains("agents_enabled"));
}

TEST(AgentSettings, HideDesktopIconsSaysWhereTheDesktopKeepsThem) {
  for (const bool wayland : {false, true}) {
    test::ScopedEnv session("XDG_SESSION_TYPE", std::string(wayland ? "wayland" : "x11"));
    // Removed in both passes, so that the session type alone tells them apart.
    test::ScopedEnv display("WAYLAND_DISPLAY", std::nullopt);
    const std::string about = prefs::get_settings({}).data["about"]["hide_desktop_icons"].get<std::string>();
    EXPECT_EQ(about.find("Hide the desktop's icons"), 0u) << about;
    // One comparison checks both directions: the sentence must be there under Wayland and must be
    // missing under X11.
    EXPECT_EQ(about.find(platform::screen::kDesktopIconsStayHere) != std::string::npos, wayland) << about;
  }
}

TEST(AgentSettings, SetChangesAllOrNothing) {

  struct Case {
    const char* name;
    json::Value settings;
    std::string code;
    std::string text;  // the reply's text, or its start
  };
  // A refused case must leave everything alone, also the valid part: fps 60 beside "agentsEnabled"
  // isn't stored. Numbers must be whole in kind and not just in value, so 720.0 and 30.0 are
  // refused although 720 and 30 are allowed. Changed names are listed alphabetically: fps and
  // codec come back as "codec, fps".
  const std::vector<Case> cases = {
      {"two at once, words normalised", {{"fps", 60}, {"codec", "HEVC"}}, "ok", "Changed codec, fps."},
      {"unchanged", {{"fps", 30}}, "ok", "Nothing changed: they were set so already."},
      {"the reader refuses a kind", {{"countdown", "yes"}}, "bad_arguments", "Those values don't fit: "},
      {"outside the table", {{"fps", 60}, {"agentsEnabled", false}}, "not_allowed",
       "\"agentsEnabled\" isn't a setting agents change"},
      {"1440 high", {{"camera_max_height", 1440}}, "bad_arguments", "camera_max_height is one of [480, 720, 1080, 2160]."},
      {"720.0 high", {{"camera_max_height", 720.0}}, "bad_arguments", "camera_max_height is one of"},
      {"30.0 fps", {{"fps", 30.0}}, "bad_arguments", "fps is 30 or 60 (or 24, 25, 50)."},
      {"countdown 0", {{"countdown_secs", 0}}, "bad_arguments", "countdown_secs is 1 to 10."},
      {"countdown 11", {{"countdown_secs", 11}}, "bad_arguments", "countdown_secs is 1 to 10."},
      {"relative folder", {{"output_dir", "videos"}}, "bad_arguments", "output_dir is an absolute path"},
      {"empty", json::Value::object(), "bad_arguments", "settings is empty."},
  };
  for (const auto& c : cases) {
    testing::FakeHost host;
    // Makes the "unchanged" case hold, as it asks for 30.
    host.settings_.fps = 30;
    // The whole serialized settings are kept, so a change to any stored field shows, not just to
    // the one asked for.
    const auto before = host.settings_.serialize_value();
    Reply r = prefs::set_settings(host, "Claude Code", {{"settings", c.settings}});
    EXPECT_EQ(code_of(r), c.code) << c.name << ": " << r.text;
    // Finding the text at position 0 means that the reply starts with it; what follows is free.
    EXPECT_EQ(r.text.rfind(c.text, 0), 0u) << c.name << ": " << r.text;
    // "ok" isn't enough to expect a save: setting what is already set succeeds too, but must not
    // write the file.
    const bool changed = c.code == "ok" && c.text.rfind("Changed", 0) == 0;
    EXPECT_EQ(host.saves, changed ? 1 : 0) << c.name;
    if (!changed) {
      EXPECT_EQ(host.settings_.serialize_value(), before) << c.name;
    }
  }
  // A number in place of the object is refused by a reply, not by an exception.
  EXPECT_EQ(code_of(prefs::set_settings(*std::make_unique<testing::FakeHost>(), "x", {{"settings", 3}})),
            "bad_arguments");
}

// The notice names the agent as the person knows it, from the label its
// calls carry (its installation's fingerprint stays out of it).
TEST(AgentSettings, WordsBecomeTheStoredNames) {
  testing::FakeHost host;
  const std::optional<std::string> label =
      AgentInfo{"claude-code", "1.0", std::string(64, 'a')}.installation_label();
  ASSERT_TRUE(label);
  // Words are matched loosely: spaces stand for underscores, "split" is accepted for side_by_side,
  // and capitals don't matter.
  Reply r = prefs::set_settings(
      host, *label,
      {{"settings", {{"after_recording", "show in file manager"}, {"camera_layout", "split"}, {"codec", "HEVC"}}}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(host.settings_.after_recording, settings::AfterRecording::show_in_file_manager);
  EXPECT_EQ(host.settings_.camera_layout, settings::CameraLayout::side_by_side);
  EXPECT_EQ(host.settings_.codec, settings::VideoCodec::hevc);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0], "Claude Code changed Palvoro's settings: after_recording, camera_layout, codec");
}

}  // namespace
}  // namespace palvoro::agents
