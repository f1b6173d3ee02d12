/*
 * Checks the JSON form of the settings record: which keys are written and in what order, what the
 * reader accepts or refuses and with which message, and what happens to values that JSON can't
 * hold. A record usually goes through serialize and deserialize and is compared as a whole;
 * serialize_value and deserialize_value take the same way through a JSON value. These readers
 * don't apply the value rules, so an fps of 1 comes back as 1. Only the case of an unknown choice
 * uses load_from, which salvages and repairs.
 */
#include "app/src/settings/settings.h"
#include "app/src/settings/settings_file.h"

#include <cmath>
#include <functional>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/testing/testing.h"

namespace palvoro::settings {
namespace {

using ::testing::HasSubstr;

// The order is part of the format: it is compared with the written text key by key, and the array
// form finds its fields by position. A new field needs its key at the same place here, and the two
// counts of 67 below must grow with it.
constexpr std::string_view kKeys[] = {
    "outputDir", "recent", "countdown", "countdownSecs", "hideDesktopIcons", "showOwnWindows", "filmPalvoro",
    "cameraBubble", "fps", "matchRefreshRate", "codec", "recordKeyCharacters", "describeClicks", "systemAudioApps",
    "cameraMaxHeight", "bubbleShape", "squareBubbleDefault", "recordingWidget", "highlightArea", "dimOutsideArea",
    "speakerNotes", "prompter", "warnCursorSize", "areaPresets", "windowSizes", "windowSize", "cursorSmoothing",
    "cameraLayout", "autoZooms", "microphonePreset", "removeNoiseWhenHeard", "afterRecording", "quickExportWidget",
    "menuBarTimer", "launcherOnStart", "hideDockIcon", "hideDockIconWhileRecording", "onboarded", "onboardingStep",
    "autoInstallUpdates", "betaUpdates", "lastRunBuild", "pendingWhatsNew", "agentsEnabled", "allowedAgents",
    "recordingAgents", "connectedAgents", "agentsDrive", "agentProjects", "stopShortcut", "pauseShortcut",
    "markerShortcut", "cancelShortcut", "restartShortcut", "prompterBackShortcut", "prompterForwardShortcut",
    "target", "displayId", "lastArea", "deviceId", "captureMicrophone", "captureSystemAudio", "captureCamera",
    "microphoneId", "cameraId", "controlBarOrigin", "bubbleOrigin"};

// A fixed home so that the default output folder is known.
class SettingsRecord : public ::testing::Test {
 protected:
  test::ScopedEnv profile_{"USERPROFILE", "/home/ada"};
};

// Every field away from its default.
Settings everything_set() {
  // A field left at its default would read back correctly even if the writer forgot it, so a new
  // field needs a line here with another value. The values need not pass the repair, because the
  // round trip doesn't run it.
  Settings s;
  s.output_dir = "/media/films";
  s.recent = {"/p/one", "/p/two"};
  s.countdown = false;
  s.countdown_secs = 10;
  s.hide_desktop_icons = true;
  s.show_own_windows = false;
  s.film_palvoro = true;
  s.camera_bubble = false;
  s.fps = 30;
  s.match_refresh_rate = true;
  s.codec = VideoCodec::hevc;
  s.record_key_characters = true;
  s.describe_clicks = false;
  s.system_audio_apps = {{"org.music", "Music"}};
  s.camera_max_height = 1080;
  s.bubble_shape = BubbleShape::wide;
  s.square_bubble_default = false;
  s.recording_widget = false;
  s.highlight_area = false;
  s.dim_outside_area = true;
  s.speaker_notes = true;
  s.prompter.auto_scroll = false;
  s.prompter.speed = 12.5;
  // 0.1 has no exact binary form, so it comes back equal only if enough digits are written.
  s.prompter.font_size = 0.1;
  s.prompter.frame = Frame{1.5, -2, 300, 200};
  s.prompter.under_camera = true;
  s.prompter.docked_font_size = 40;
  s.prompter.follow_voice = true;
  s.prompter.voice_wpm = 99.75;
  s.warn_cursor_size = false;
  // One preset has a display and the other has none, so both forms of the optional id are written.
  s.area_presets = {{"Left half", {0, 0, 960, 1080}, 2}, {"", {-5.25, 3, 64, 48}, std::nullopt}};
  s.window_sizes = {{800, 600}};
  s.window_size = WindowSize{800, 600};
  s.cursor_smoothing = CursorSmoothing::rapid;
  s.camera_layout = CameraLayout::side_by_side;
  s.auto_zooms = false;
  s.microphone_preset = TrackPreset::noise_reduction;
  s.remove_noise_when_heard = false;
  s.after_recording = AfterRecording::show_in_file_manager;
  s.quick_export_widget = true;
  s.menu_bar_timer = false;
  s.launcher_on_start = true;
  s.hide_dock_icon = true;
  s.hide_dock_icon_while_recording = true;
  s.onboarded = true;
  s.onboarding_step = "camera";
  s.auto_install_updates = false;
  s.beta_updates = true;
  s.last_run_build = "1.4.2";
  // The curly quotes check that text outside ASCII survives.
  s.pending_whats_new = WhatsNew{"1.5", {"Faster export", "Captions \u201cfixed\u201d"}, "952"};
  s.agents_enabled = false;
  s.allowed_agents = {"claude", "codex"};
  s.recording_agents = {"codex"};
  s.connected_agents = {{"cursor", "ab:cd", false}};
  s.agents_drive = false;
  s.agent_projects = {{"/src/app", "codex"}};
  s.stop_shortcut = shortcut_with_key(96);
  // The default is a set shortcut, so the unset state must be written as null. Left out, it would
  // read back as the default.
  s.pause_shortcut = std::nullopt;
  s.marker_shortcut = Shortcut{46, false, true, false, false};
  s.cancel_shortcut = std::nullopt;
  s.restart_shortcut = shortcut_with_key(17);
  s.prompter_back_shortcut = std::nullopt;
  s.prompter_forward_shortcut = shortcut_with_key(124);
  s.target = TargetKind::device;
  // The largest 32-bit value, 2^32 − 1. One more is refused, as the reading tests show.
  s.display_id = 4294967295u;
  // Display 0 is a real id and must not be mistaken for an absent one.
  s.last_area = SavedArea{{10, 20, 640.5, 480}, 0};
  s.device_id = "iphone";
  s.capture_microphone = false;
  s.capture_system_audio = false;
  s.capture_camera = true;
  s.microphone_id = "mic-1";
  s.camera_id = "cam-2";
  // The sum is 0.30000000000000004 as a double and needs 17 digits to come back unchanged.
  s.control_bar_origin = Point{100, 0.1 + 0.2};
  // Very small and very large magnitudes check that exponents are written and read exactly.
  s.bubble_origin = Point{-1e-300, 1e300};
  return s;
}

TEST_F(SettingsRecord, DefaultTextHasEveryKeyInOrderAndReadsBack) {
  Settings d = Settings::defaults();
  EXPECT_EQ(d.output_dir, std::filesystem::path("/home/ada/Videos/Palvoro"));
  auto text = d.serialize();
  PV_ASSERT_OK(text);
  // The 16 characters are the brace, the line break, two spaces of indent and the first key with
  // its colon.
  EXPECT_EQ(text->substr(0, 16), "{\n  \"outputDir\":");
  EXPECT_NE(text->back(), '\n');

  // The ordered type keeps the keys as they stand in the text. The plain JSON type sorts them by
  // name and would hide their order.
  auto ordered = nlohmann::ordered_json::parse(*text);
  // Stops the test on a wrong count, since the loop below uses i as an index into kKeys without a
  // check of its own.
  ASSERT_EQ(ordered.size(), 67u);
  std::size_t i = 0;
  for (auto& [key, value] : ordered.items()) EXPECT_EQ(key, kKeys[i++]);
  // Optional values that are unset are still written, as null, so the text shows the full set of
  // keys.
  for (const char* key : {"onboardingStep", "lastRunBuild", "pendingWhatsNew", "windowSize", "displayId", "lastArea",
                          "deviceId", "microphoneId", "cameraId", "controlBarOrigin", "bubbleOrigin"}) {
    EXPECT_TRUE(ordered[key].is_null()) << key;
  }
  EXPECT_EQ(ordered["windowSizes"].dump(),
            R"([{"width":1280,"height":720},{"width":1440,"height":900},{"width":1920,"height":1080},{"width":1080,"height":1080}])");
  EXPECT_EQ(ordered["stopShortcut"].dump(), R"({"keyCode":19,"command":true,"option":true,"shift":true,"control":false})");
  // Whole doubles keep their fraction, 36.0 and not 36, unlike the 32-bit fields, whose reader
  // refuses a fraction.
  EXPECT_EQ(ordered["prompter"].dump(),
            R"({"autoScroll":true,"speed":36.0,"fontSize":24.0,"frame":null,"underCamera":false,"dockedFontSize":30.0,"followVoice":false,"voiceWpm":160.0})");

  auto back = Settings::deserialize(*text);
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, d);
  // A missing key takes its default, so an empty object is the default record.
  auto empty = Settings::deserialize("{}");
  PV_ASSERT_OK(empty);
  EXPECT_EQ(*empty, d);
}

TEST_F(SettingsRecord, EveryFieldRoundTripsThroughTextAndValue) {
  const Settings s = everything_set();
  auto text = s.serialize();
  PV_ASSERT_OK(text);
  auto from_text = Settings::deserialize(*text);
  PV_ASSERT_OK(from_text);
  EXPECT_EQ(*from_text, s);

  auto value = s.serialize_value();
  PV_ASSERT_OK(value);
  // Choices are written as names in camel case and not as numbers, which the reader refuses.
  EXPECT_EQ((*value)["afterRecording"], "showInFileManager");
  // A choice this build does not know is taken as the default; the rest of
  // the record stays as written.
  {
    // A copy is changed, so that the value itself still holds the known choice for the comparison
    // below.
    json::Value older = *value;
    older["afterRecording"] = "somethingElse";
    test::TempDir dir{"unknown-choice"};
    const std::filesystem::path file = dir.path() / "settings.json";
    test::write_text(file, older.dump());
    // The strict reader refuses an unknown choice, so this goes through load_from, where the
    // salvage gives only that key its default.
    const Settings read = load_from(file);
    EXPECT_EQ(read.after_recording, AfterRecording::open_editor);
    test::write_text(file, value->dump());
    // The same record with its known choice takes the same way through load_from, so the repair
    // changes both alike. A font size of 0.1, for one, doesn't survive the repair. Once the choice
    // is set to the default by hand, the two records must be equal.
    Settings rest = load_from(file);
    EXPECT_EQ(rest.after_recording, AfterRecording::show_in_file_manager);
    rest.after_recording = AfterRecording::open_editor;
    EXPECT_EQ(read, rest);
  }
  EXPECT_EQ((*value)["cameraLayout"], "sideBySide");
  auto from_value = Settings::deserialize_value(*value);
  PV_ASSERT_OK(from_value);
  EXPECT_EQ(*from_value, s);
}

TEST_F(SettingsRecord, DefaultOutputFolderFollowsTheHomeFolder) {
  // Cleared so that a videos folder set on the machine can't decide the result.
  test::ScopedEnv xdg("XDG_VIDEOS_DIR", std::nullopt);
  {
    test::ScopedEnv home("HOME", "/home/bob");
    // The fixture sets this variable, so it has to be removed for HOME to be used.
    test::ScopedEnv profile("USERPROFILE", std::nullopt);
    EXPECT_EQ(Settings::defaults().output_dir, std::filesystem::path("/home/bob/Videos/Palvoro"));
  }
  // With neither variable set there is no home folder, and the default becomes relative to the
  // current folder.
  test::ScopedEnv home("HOME", std::nullopt);
  test::ScopedEnv profile("USERPROFILE", std::nullopt);
  EXPECT_EQ(Settings::defaults().output_dir, std::filesystem::path("./Videos/Palvoro"));
}

struct ReadCase {
  const char* name;
  std::string text;
  // Only a part of the message is compared, such as the name of the expected type, so the wording
  // around it may change.
  const char* error;  // a part of the message, or null when the read succeeds
  std::function<void(const Settings&)> check = nullptr;
};

TEST_F(SettingsRecord, ReadingRules) {
  // The strict rules: unknown keys are skipped with whatever they hold, but a repeated key fails
  // even with equal values. A 32-bit field takes whole numbers from 0 to 2^32 − 1 written without
  // a fraction, so 3.0 fails too. Null is accepted only where a value may be unset. It differs
  // from a missing key: a null pause shortcut is unset, a missing one is the default with key 35.
  // A choice may also be written as an object with its name as the one key and null as the value.
  const ReadCase cases[] = {
      {"unknown key with nested value skipped", R"({"fps":30,"extra":[{"a":[1,{"b":null}]}]})", nullptr,
       [](const Settings& s) {
         Settings d = Settings::defaults();
         d.fps = 30;
         EXPECT_EQ(s, d);
         // What was skipped isn't remembered, so a later save drops it.
         EXPECT_THAT(*s.serialize(), ::testing::Not(HasSubstr("extra")));
       }},
      {"duplicate key even when equal", R"({"fps":30,"fps":30})", "duplicate field `fps`"},
      {"keys are case-sensitive", R"({"FPS":30})", nullptr, [](const Settings& s) { EXPECT_EQ(s.fps, 60u); }},
      {"null fps", R"({"fps":null})", "u32"},
      {"null stop shortcut", R"({"stopShortcut":null})", "struct Shortcut"},
      {"null camera", R"({"cameraId":null})", nullptr, [](const Settings& s) { EXPECT_FALSE(s.camera_id); }},
      {"null pause shortcut", R"({"pauseShortcut":null})", nullptr,
       [](const Settings& s) { EXPECT_FALSE(s.pause_shortcut); }},
      {"missing pause shortcut", R"({})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.pause_shortcut, shortcut_with_key(35)); }},
      {"fraction fps", R"({"fps":59.94})", "u32"},
      {"negative fps", R"({"fps":-1})", "u32"},
      {"fps beyond 32 bits", R"({"fps":4294967296})", "u32"},
      {"fps 3.0", R"({"fps":3.0})", "u32"},
      {"fps 1 kept for the repair", R"({"fps":1})", nullptr, [](const Settings& s) { EXPECT_EQ(s.fps, 1u); }},
      {"flag as number", R"({"countdown":1})", "a boolean"},
      {"flag as string", R"({"countdown":"true"})", "a boolean"},
      {"point of two integers", R"({"bubbleOrigin":[10,20]})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.bubble_origin, (Point{10.0, 20.0})); }},
      {"point of one number", R"({"bubbleOrigin":[10]})", "invalid length"},
      {"point of three numbers", R"({"bubbleOrigin":[10,20,30]})", "trailing"},
      {"array form, three elements", R"(["/x/y", [], false])", nullptr,
       [](const Settings& s) {
         // The three elements fill the first three fields: output folder, recent list and
         // countdown. The rest take their defaults.
         Settings d = Settings::defaults();
         d.output_dir = "/x/y";
         d.countdown = false;
         EXPECT_EQ(s, d);
       }},
      {"top-level string", R"("settings")", "struct Settings"},
      {"top-level number", "7", "struct Settings"},
      {"top-level null", "null", "struct Settings"},
      {"trailing text", "{} x", "trailing"},
      {"trailing white space", "{}  \r\n\t\n", nullptr, nullptr},
      {"byte-order mark", "\xEF\xBB\xBF{}", ""},
      {"enum wrong case", R"({"bubbleShape":"Wide"})", "unknown variant `Wide`, expected one of `circle`, `square`, `wide`"},
      {"enum of two", R"({"codec":"av1"})", "unknown variant `av1`, expected `h264` or `hevc`"},
      {"enum tagged form", R"({"cameraLayout":{"cutout":null}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.camera_layout, CameraLayout::cutout); }},
      {"enum tagged form with a value", R"({"cameraLayout":{"cutout":1}})", ""},
      {"enum tagged form with two keys", R"({"cameraLayout":{"cutout":null,"hidden":null}})", ""},
      {"enum as number", R"({"target":2})", ""},
      {"enum by name", R"({"target":"area"})", nullptr, [](const Settings& s) { EXPECT_EQ(s.target, TargetKind::area); }},
      {"enum defaults", R"({})", nullptr,
       [](const Settings& s) {
         EXPECT_EQ(s.microphone_preset, TrackPreset::none);
         EXPECT_EQ(s.cursor_smoothing, CursorSmoothing::medium);
       }},
  };
  test::for_each_case(cases, [](const ReadCase& c) {
    auto r = Settings::deserialize(c.text);
    if (c.error) {
      // Must stop the case here, because a successful result has no error to ask for on the next
      // line.
      ASSERT_FALSE(r) << "read";
      EXPECT_THAT(r.error().to_string(), HasSubstr(c.error));
    } else {
      PV_ASSERT_OK(r);
      // A row may leave the check out when a successful read is all it wants.
      if (c.check) c.check(*r);
    }
  });
}

TEST_F(SettingsRecord, ArrayFormTakesAtMostEveryField) {
  const Settings s = everything_set();
  auto text = s.serialize();
  PV_ASSERT_OK(text);
  auto array = nlohmann::ordered_json::array();
  const auto object = nlohmann::ordered_json::parse(*text);
  // Dropping the keys leaves the values in field order, which is what the array form needs. This
  // works because the ordered type keeps the order of the text.
  for (const auto& [key, value] : object.items()) array.push_back(value);
  ASSERT_EQ(array.size(), 67u);
  auto all = Settings::deserialize(array.dump());
  PV_ASSERT_OK(all);
  EXPECT_EQ(*all, s);

  // A 68th element has no field to go to and is refused even when it is null, whereas an unknown
  // key in an object is skipped.
  array.push_back(nullptr);
  EXPECT_FALSE(Settings::deserialize(array.dump()));
  // The reader of JSON values must hold to the same limit as the reader of text.
  EXPECT_FALSE(Settings::deserialize_value(json::Value::parse(array.dump())));
}

struct NestedCase {
  const char* name;
  // Whatever its name says, this is a complete settings text with the nested record inside it.
  std::string prompter_or_preset;  // a Settings text
  const char* error;
  std::function<void(const Settings&)> check = nullptr;
};

TEST_F(SettingsRecord, NestedRecords) {
  // Nested records can be read as objects by key or as arrays by position, but they differ in what
  // may be missing. A rect needs its four numbers, a preset its name and rect, an audio app both
  // parts, while the prompter fills gaps with its defaults. A frame is read only as an array of
  // four, not as an object. A stop shortcut fills gaps from its own default: with keyCode 35 and
  // control given, command, option and shift stay true.
  const NestedCase cases[] = {
      {"empty rect", R"({"lastArea":{"rect":{},"displayId":1}})", "missing field `x`"},
      {"integer rect with an extra key", R"({"lastArea":{"rect":{"x":1,"y":2,"width":3,"height":4,"z":5},"displayId":0}})",
       nullptr,
       [](const Settings& s) {
         // Whole numbers are accepted for doubles, so 1 reads as 1.0. The extra key is skipped
         // here as at the top level.
         EXPECT_EQ(s.last_area, (SavedArea{{1.0, 2.0, 3.0, 4.0}, 0}));
         EXPECT_THAT(*s.serialize(), ::testing::Not(HasSubstr("\"z\"")));
       }},
      {"rect of three", R"({"lastArea":{"rect":[10,20,300],"displayId":0}})", "struct Rect with 4 elements"},
      {"rect of four", R"({"lastArea":{"rect":[10,20,300,200],"displayId":0}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.last_area->rect, (Rect{10, 20, 300, 200})); }},
      {"display -1", R"({"lastArea":{"rect":[0,0,1,1],"displayId":-1}})", "u32"},
      {"display 1.5", R"({"lastArea":{"rect":[0,0,1,1],"displayId":1.5}})", "u32"},
      {"display 2^32", R"({"lastArea":{"rect":[0,0,1,1],"displayId":4294967296}})", "u32"},
      {"empty prompter", R"({"prompter":{}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.prompter, PrompterSettings{}); }},
      {"prompter frame null", R"({"prompter":{"frame":null}})", nullptr,
       [](const Settings& s) { EXPECT_FALSE(s.prompter.frame); }},
      {"prompter frame of three", R"({"prompter":{"frame":[1,2,3]}})", "invalid length"},
      {"prompter frame of four", R"({"prompter":{"frame":[1,2,3,4]}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.prompter.frame, (Frame{1, 2, 3, 4})); }},
      {"prompter frame as object", R"({"prompter":{"frame":{"x":1,"y":2,"width":3,"height":4}}})", "invalid type"},
      {"prompter speed as string", R"({"prompter":{"speed":"36"}})", "f64"},
      {"prompter speed 1e3", R"({"prompter":{"speed":1e3}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.prompter.speed, 1000.0); }},
      {"prompter as array", R"({"prompter":[]})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.prompter, PrompterSettings{}); }},
      {"preset without display", R"({"areaPresets":[{"name":"a","rect":[0,0,64,64]},{"name":"b","rect":[0,0,64,64],"displayId":null}]})",
       nullptr,
       [](const Settings& s) {
         // Stops the check on a wrong count, since the two lines below index the list directly.
         ASSERT_EQ(s.area_presets.size(), 2u);
         EXPECT_FALSE(s.area_presets[0].display_id);
         EXPECT_FALSE(s.area_presets[1].display_id);
       }},
      {"preset without name", R"({"areaPresets":[{"rect":[0,0,64,64]}]})", "missing field `name`"},
      {"preset as pair", R"({"areaPresets":[["a",[0,0,64,64]]]})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.area_presets.at(0), (AreaPreset{"a", {0, 0, 64, 64}, std::nullopt})); }},
      {"preset of one", R"({"areaPresets":[["a"]]})", "struct AreaPreset with 3 elements"},
      {"window size with fraction", R"({"windowSize":{"width":1280.0,"height":720}})", "u32"},
      {"empty whats new", R"({"pendingWhatsNew":{}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.pending_whats_new, WhatsNew{}); }},
      {"agent without recordWindows", R"({"connectedAgents":[{"client":"c","fingerprint":"f"}]})", nullptr,
       [](const Settings& s) { EXPECT_TRUE(s.connected_agents.at(0).record_windows); }},
      {"agent without fingerprint", R"({"connectedAgents":[{"client":"c"}]})", "missing field `fingerprint`"},
      {"audio app of one", R"({"systemAudioApps":[["id"]]})", "struct AudioApp with 2 elements"},
      {"agent project path not a string", R"({"agentProjects":[{"path":1,"agent":"a"}]})", "path string"},
      {"empty shortcut", R"({"stopShortcut":{}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.stop_shortcut, shortcut_with_key(19)); }},
      {"shortcut with some keys", R"({"stopShortcut":{"keyCode":35,"control":true,"other":1}})", nullptr,
       [](const Settings& s) { EXPECT_EQ(s.stop_shortcut, (Shortcut{35, true, true, true, true})); }},
      {"duplicate nested key", R"({"lastArea":{"rect":{"x":1,"y":2,"width":3,"width":3,"height":4},"displayId":0}})",
       "duplicate field `width`"},
      {"rect as string", R"({"lastArea":{"rect":"r","displayId":0}})", "struct Rect"},
  };
  test::for_each_case(cases, [](const NestedCase& c) {
    auto r = Settings::deserialize(c.prompter_or_preset);
    if (c.error) {
      // The error is read on the next line, so a read that succeeds by mistake has to end the case
      // here.
      ASSERT_FALSE(r) << "read";
      EXPECT_THAT(r.error().to_string(), HasSubstr(c.error));
    } else {
      PV_ASSERT_OK(r);
      if (c.check) c.check(*r);
    }
  });
}

// JSON has no form for NaN or infinity, so the writer must replace such a value or leave it out.
// What it does depends on the place: a plain number takes its default, an optional record becomes
// unset, and an entry in a list is dropped.
TEST_F(SettingsRecord, NonFiniteNumbersAreNeverWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Settings s = Settings::defaults();
  s.prompter.speed = nan;
  s.prompter.font_size = 20;
  s.prompter.voice_wpm = -inf;
  // One infinite side is enough to lose the whole frame, since the other three numbers mean little
  // without it.
  s.prompter.frame = Frame{0, 0, inf, 300};
  s.area_presets = {{"keep", {0, 0, 100, 100}, 1}, {"gone", {nan, 0, 100, 100}, 1}};
  s.last_area = SavedArea{{0, 0, inf, 10}, 1};
  s.control_bar_origin = Point{nan, 1};
  // A finite point beside the bad one shows that only the bad one is lost.
  s.bubble_origin = Point{5, 6};

  // Begins as a copy that still holds the bad numbers. Each one must be replaced below, because
  // NaN isn't equal even to itself and the comparison would fail on it.
  Settings expected = s;
  expected.prompter.speed = 36;
  expected.prompter.voice_wpm = 160;
  expected.prompter.frame.reset();
  // Removes "gone", the last preset, and leaves "keep".
  expected.area_presets.pop_back();
  expected.last_area.reset();
  expected.control_bar_origin.reset();

  auto text = s.serialize();
  PV_ASSERT_OK(text);
  auto back = Settings::deserialize(*text);
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, expected);

  // The way through a JSON value is checked as well, since a JSON value can hold a NaN that text
  // can't, and both ways must give the same record.
  auto value = s.serialize_value();
  PV_ASSERT_OK(value);
  auto back_value = Settings::deserialize_value(*value);
  PV_ASSERT_OK(back_value);
  EXPECT_EQ(*back_value, expected);
}

TEST_F(SettingsRecord, PathsThatAreNotUtf8AreNotWritten) {
  // E9 is é in Latin-1 but no complete character in UTF-8. File names on Linux are plain bytes, so
  // such a path can exist although JSON text can't carry it.
  const std::filesystem::path bad = std::string("/tmp/caf\xE9");
  // One case for each kind of place that is spoilt here: a single path, an entry in a list of
  // paths, and a path inside a nested record. In the recent list a good path stands before the bad
  // one, so checking only the first entry would not be enough.
  std::vector<std::function<void(Settings&)>> spoil = {
      [&](Settings& s) { s.output_dir = bad; },
      [&](Settings& s) { s.recent = {"/ok", bad}; },
      [&](Settings& s) { s.agent_projects = {{bad, "codex"}}; },
  };
  for (auto& f : spoil) {
    // A fresh record for each case, so that an error can come only from the path just spoilt.
    Settings s = Settings::defaults();
    f(s);
    // The whole record is refused, unlike one with a number that isn't finite. A path has no
    // replacement that would still name the same folder.
    EXPECT_EQ(test::error_text(s.serialize()), "path contains invalid UTF-8 characters");
    EXPECT_EQ(test::error_text(s.serialize_value()), "path contains invalid UTF-8 characters");
  }
}

}  // namespace
}  // namespace palvoro::settings
