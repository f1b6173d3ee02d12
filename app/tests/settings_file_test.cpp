/*
 * Follows a settings record to its file and back: a strict read, a salvage key by key when that
 * fails, the repair of values, and the saver that writes in the background. The parse table works
 * on text alone, while the load tests add the repair and the copy kept of damaged text. Files lie
 * in a temporary folder, and the tests that use the program's own paths first point APPDATA there.
 */
#include "app/src/settings/settings_file.h"
#include "app/src/settings/settings_saver.h"

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/testing/testing.h"

namespace palvoro::settings {
namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A record written as the saver's thread writes it.
Status save_to(const fs::path& path, const Settings& s) {
  // A record that can't become text returns its error here, before the file is touched.
  PV_TRY_ASSIGN(std::string text, s.serialize());
  return save_text(path, text);
}

class SettingsFile : public test::TempDirTest {
 protected:
  // The default output folder depends on the home folder, so it is fixed for comparisons with the
  // defaults.
  test::ScopedEnv profile_{"USERPROFILE", "/home/ada"};
  fs::path file() const { return path("settings.json"); }
  // There is one fixed name for the copy, so a later damaged text replaces an earlier one.
  fs::path copy() const { return path("settings.unreadable.json"); }
};

struct SalvageCase {
  const char* name;
  std::string text;
  // True when the strict read failed, even if nothing could be salvaged.
  bool repaired;
  std::function<void(Settings&)> expect;  // changes to the default record
};

TEST_F(SettingsFile, StrictReadThenSalvageKeyByKey) {
  // Text that is valid JSON loses only its unreadable keys. Text that isn't loses everything, so
  // the good fps of 30 before a trailing comma is gone. That is also why 1e400, which no double
  // holds, costs displayId, while 1e30 costs only its own key. Of a repeated key the last one
  // decides, even when it is unreadable. Value rules aren't applied here, so an fps of 29 stays.
  const SalvageCase cases[] = {
      {"empty object", "{}", false, [](Settings&) {}},
      {"only an unknown key", R"({"foo":1})", false, [](Settings&) {}},
      {"array form", R"(["/v", ["/r"]])", false,
       [](Settings& s) {
         // In array form the position names the field: first the output folder, second the recent
         // list.
         s.output_dir = "/v";
         s.recent = {"/r"};
       }},
      {"fps as text", R"({"countdownSecs":5,"fps":"sixty","cameraId":"c","speakerNotes":true})", true,
       [](Settings& s) {
         s.countdown_secs = 5;
         s.camera_id = "c";
         s.speaker_notes = true;
       }},
      {"unknown member and a good fps", R"({"bubbleShape":"oval","fps":29})", true, [](Settings& s) { s.fps = 29; }},
      {"trailing comma", R"({"fps":30,})", true, [](Settings&) {}},
      {"cut short", R"({"fps":30,"recent":["/a")", true, [](Settings&) {}},
      {"byte-order mark", "\xEF\xBB\xBF{\"fps\":30}", true, [](Settings&) {}},
      {"not JSON", "fps = 30", true, [](Settings&) {}},
      {"a JSON string", R"("settings")", true, [](Settings&) {}},
      {"too deep", std::string(200, '[') + std::string(200, ']'), true, [](Settings&) {}},
      {"repeated key, last readable", R"({"fps":24,"fps":30})", true, [](Settings& s) { s.fps = 30; }},
      {"repeated key, last unreadable", R"({"fps":30,"fps":"x"})", true, [](Settings&) {}},
      {"one broken preset", R"({"areaPresets":[{"rect":[0,0,64,64]}],"fps":25})", true, [](Settings& s) { s.fps = 25; }},
      {"broken pause shortcut", R"({"pauseShortcut":{"keyCode":-1},"onboarded":true})", true,
       [](Settings& s) { s.onboarded = true; }},
      {"null where none is allowed", R"({"stopShortcut":null,"pauseShortcut":null})", true,
       [](Settings& s) { s.pause_shortcut.reset(); }},
      {"number beyond any double", R"({"fps":1e400,"displayId":7})", true, [](Settings&) {}},
      {"absurd numbers", R"({"countdownSecs":1e30,"fps":-5,"cameraMaxHeight":99999999999,"displayId":7})", true,
       [](Settings& s) { s.display_id = 7; }},
  };
  test::for_each_case(cases, [](const SalvageCase& c) {
    ParseResult r = parse_or_salvage(c.text);
    Settings expected = Settings::defaults();
    c.expect(expected);
    EXPECT_EQ(r.repaired, c.repaired);
    EXPECT_EQ(r.settings, expected);
  });
}

TEST_F(SettingsFile, MissingFileGivesPlainDefaultsAndWritesNothing) {
  EXPECT_EQ(load_from(file()), Settings::defaults());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_FALSE(fs::exists(copy()));
}

TEST_F(SettingsFile, TextThatIsNotUtf8GivesDefaultsWithoutRepairOrCopy) {
  // A repair would turn the stored circle into a square.
  test::write_text(file(), "{\"bubbleShape\":\"circle\",\"squareBubbleDefault\":false,\"deviceId\":\"\xFF\"}");
  // The byte FF never occurs in UTF-8. Such a file isn't treated as damaged JSON, so nothing is
  // salvaged from it.
  Settings s = load_from(file());
  EXPECT_EQ(s, Settings::defaults());
  EXPECT_FALSE(fs::exists(copy()));
}

TEST_F(SettingsFile, CleanReadIsRepairedAndNotCopied) {
  test::write_text(file(), R"({"fps":29,"onboarded":true})");
  Settings s = load_from(file());
  // 29 is a well-formed number, so the strict read succeeds and only the value rule changes it.
  // The copy is for text that fails the strict read.
  EXPECT_EQ(s.fps, 60u);
  EXPECT_TRUE(s.onboarded);
  EXPECT_FALSE(fs::exists(copy()));
}

TEST_F(SettingsFile, DamagedFileIsCopiedAsideAndKept) {
  const std::string first = R"({"fps":"sixty","countdownSecs":10})";
  test::write_text(file(), first);
  Settings s = load_from(file());
  // The unreadable fps takes its default, while the countdown beside it is salvaged.
  EXPECT_EQ(s.fps, 60u);
  EXPECT_EQ(s.countdown_secs, 10u);
  EXPECT_EQ(test::read_text(copy()), first);
  EXPECT_EQ(test::read_text(file()), first);  // nothing is written at load

  // The mark at the start is enough to fail the strict read, although the object after it is fine.
  const std::string second = "\xEF\xBB\xBF{}";
  test::write_text(file(), second);
  EXPECT_EQ(load_from(file()), Settings::defaults());
  EXPECT_EQ(test::read_text(copy()), second);
}

TEST_F(SettingsFile, SaveCreatesTheFolderAndLoadReadsItBack) {
  // Must be set before settings_path is asked for, or the test would work on another folder.
  test::ScopedEnv appdata("APPDATA", path("appdata").string());
  EXPECT_EQ(settings_path(), path("appdata") / "Palvoro" / "settings.json");
  Settings s = Settings::defaults();
  s.fps = 30;
  s.recent = {"/p/a"};
  // An unset shortcut has to be stored as such, since a missing key reads as the default shortcut.
  s.pause_shortcut.reset();
  {
    SettingsSaver saver(settings_path());  // as the program saves
    PV_ASSERT_OK(saver.save(s));
    // Waits for the background write, so that a failure would be known when it is asked for below.
    saver.flush();
    EXPECT_FALSE(saver.take_failure());
  }
  std::string text = test::read_text(settings_path());
  EXPECT_EQ(text, *s.serialize());
  EXPECT_EQ(load(), s);
}

// The first read of the program opens the data folder: it is made for the
// owner alone under the usual umask, and what killed saves left goes.
TEST_F(SettingsFile, LoadOpensAPrivateSweptDataFolder) {
  // Under this umask a plainly made folder would get 0755, so 0700 shows that the mode is set on
  // purpose.
  test::ScopedUmask usual(022);
  test::ScopedEnv appdata("APPDATA", path("fresh").string());
  EXPECT_EQ(load(), Settings::defaults());
  EXPECT_EQ(test::mode_of(path("fresh") / "Palvoro"), 0700u);

  const fs::path folder = path("used") / "Palvoro";
  // The name carries the id of a process that no longer runs, which marks the file as left over.
  const fs::path stale = folder / (".settings.json.tmp-" + std::to_string(test::dead_pid()) + "-12");
  test::write_text(folder / "settings.json", "{\"fps\":30}");
  test::write_text(stale, "{\"fps\":");
  test::ScopedEnv used("APPDATA", path("used").string());
  EXPECT_EQ(load().fps, 30u);
  EXPECT_FALSE(fs::exists(stale));
}

TEST_F(SettingsFile, FailedSaveKeepsTheOldFile) {
  test::write_text(file(), "{\"fps\":30}");
  Settings s = Settings::defaults();
  s.output_dir = std::string("/films/\xE9t\xE9");
  EXPECT_EQ(test::error_text(save_to(file(), s)), "path contains invalid UTF-8 characters");
  EXPECT_EQ(test::read_text(file()), "{\"fps\":30}");

  // A plain file can't hold a folder, so the save fails at creating one, whatever rights the user
  // has.
  test::write_text(path("blocker"), "a file where a folder should be");
  auto st = save_to(path("blocker") / "Palvoro" / "settings.json", Settings::defaults());
  ASSERT_FALSE(st);
  EXPECT_THAT(st.error().to_string(), HasSubstr("creating "));
}

// The saver writes off the caller's thread: the newest record lands, a
// record that can't be written as text is refused at once, a failure to
// write is told once, and what waits when it goes is still written.
TEST_F(SettingsFile, TheSaverWritesTheNewestRecordAndTellsAFailureOnce) {
  Settings s = Settings::defaults();
  {
    SettingsSaver saver(file());
    // A record may be replaced by a newer one before it is written, so only the last, 60, is
    // checked.
    for (std::uint32_t fps : {24u, 30u, 60u}) {
      s.fps = fps;
      PV_ASSERT_OK(saver.save(s));
    }
    saver.flush();
    EXPECT_EQ(load_from(file()).fps, 60u);
    EXPECT_FALSE(saver.take_failure());

    Settings bad = s;
    bad.output_dir = std::string("/films/\xE9t\xE9");
    EXPECT_EQ(test::error_text(saver.save(bad)), "path contains invalid UTF-8 characters");
    // There is no flush after this save: the end of the block destroys the saver, which must still
    // write the 25. The refused record before it must not get in the way.
    s.fps = 25;
    PV_ASSERT_OK(saver.save(s));
  }
  EXPECT_EQ(load_from(file()).fps, 25u);

  test::write_text(path("blocker"), "a file where a folder should be");
  SettingsSaver blocked(path("blocker") / "Palvoro" / "settings.json");
  // The save succeeds because the write comes later. Its failure is kept until take_failure hands
  // it out, which also clears it.
  PV_ASSERT_OK(blocked.save(s));
  blocked.flush();
  const auto failure = blocked.take_failure();
  ASSERT_TRUE(failure);
  EXPECT_THAT(*failure, HasSubstr("creating "));
  EXPECT_FALSE(blocked.take_failure());
}

// A number that is not finite once made the next load reset the whole
// prompter; it now comes back as its default and the rest stays.
TEST_F(SettingsFile, NonFiniteValueDoesNotResetItsRecordOnTheNextLoad) {
  Settings s = Settings::defaults();
  s.prompter.speed = std::numeric_limits<double>::quiet_NaN();
  s.prompter.font_size = 40;
  s.prompter.frame = Frame{10, 10, 400, 300};
  PV_ASSERT_OK(save_to(file(), s));
  Settings back = load_from(file());
  // No copy means that the written text passed the strict read.
  EXPECT_FALSE(fs::exists(copy()));
  EXPECT_EQ(back.prompter.speed, 36);
  EXPECT_EQ(back.prompter.font_size, 40);
  EXPECT_EQ(back.prompter.frame, (Frame{10, 10, 400, 300}));
}

}  // namespace
}  // namespace palvoro::settings
