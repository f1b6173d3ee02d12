/*
 * Pins the exact JSON text of a recorder configuration, the reading of the recorder's message
 * lines, and the small file of capture choices kept in a folder. A configuration goes out as one
 * compact line and comes back equal to itself; choices are taken from one configuration and fill
 * the gaps of another. Messages are read through two calls, one that gives only a message or
 * nothing and one that also gives the reason. The expected strings are compared byte for byte, so
 * a change to key order, number format or error wording shows up here.
 */
#include "recording-format/src/recorder_config.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/src/json/record.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

class CaptureChoicesFiles : public test::TempDirTest {};

// Unset optional values are written as null and not left out, whole-valued doubles keep their
// ".0", and a single newline ends the line.
TEST(RecorderConfig, DefaultLineHasEveryKeyInOrder) {
  EXPECT_EQ(RecorderConfig::defaults().to_line().value(),
            R"({"outputDir":"recording","displayId":null,"fps":60,"codec":"h264","bitrate":null,)"
            R"("segmentDurationSecs":1.0,"recordKeyCharacters":false,"describeClicks":true,"showCursor":false,)"
            R"("captureSystemAudio":true,"captureMicrophone":true,"microphoneDeviceId":null,"captureCamera":false,)"
            R"("cameraDeviceId":null,"append":false,"retakeOf":null,"excludeProcessIds":[],)"
            R"("keepExcludedNormalWindows":false,"capture":{"type":"display"},"excludeWindowIds":[],)"
            R"("hideDesktopIcons":false,"systemAudioApps":null,"cameraMaxHeight":null})"
            "\n");
}

TEST(RecorderConfig, LineOfAFilledConfiguration) {
  RecorderConfig c;
  c.output_dir = "/tmp/rec 1";
  c.codec = VideoCodec::Hevc;
  // JSON has no NaN, so this value is written as null. The read-back further down needs a finite
  // value first, also because NaN never equals itself and the comparison of configurations could
  // not succeed.
  c.segment_duration_secs = NAN;
  c.capture = capture_target::Area{Rect{10, 20, 640.5, 480}};
  c.exclude_process_ids = {-1, 42};
  c.system_audio_apps = std::vector<std::string>{"player.exe"};
  c.retake_of = 2;
  const std::string line = c.to_line().value();
  EXPECT_NE(line.find(R"("codec":"hevc")"), std::string::npos);
  EXPECT_NE(line.find(R"("segmentDurationSecs":null)"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("capture":{"type":"area","rect":{"x":10.0,"y":20.0,"width":640.5,"height":480.0}})"),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(R"("excludeProcessIds":[-1,42])"), std::string::npos);
  EXPECT_NE(line.find(R"("systemAudioApps":["player.exe"])"), std::string::npos);
  // The only blank allowed is the one inside the folder name. Adding 6 to the position of "rec 1"
  // passes its five characters and the closing quote, and the search covers the rest of the line.
  EXPECT_EQ(line.find(' ', line.find("rec 1") + 6), std::string::npos);  // compact: no blanks of its own
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

  c.segment_duration_secs = 2.0;
  const std::string finite = c.to_line().value();
  // The trailing newline is cut off, so the parser gets the JSON object alone.
  auto back = json::from_text<RecorderConfig>(finite.substr(0, finite.size() - 1));
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, c);

  // The two capture targets not covered above, each written with its type tag before its own
  // field.
  for (const auto& [target, text] : std::vector<std::pair<CaptureTarget, std::string>>{
           {capture_target::Window{77}, R"({"type":"window","windowId":77})"},
           {capture_target::Device{"dev-1"}, R"({"type":"device","deviceId":"dev-1"})"}}) {
    EXPECT_EQ(json::to_compact(target), text);
  }
}

TEST(RecorderConfig, OutputFolderThatIsNotUtf8IsRefused) {
  // Written with the bad byte repaired, the line would send the helper to
  // record into another folder.
  RecorderConfig c;
  c.output_dir = "/tmp/take-\xff";
  EXPECT_EQ(test::error_text(c.to_line()), "path contains invalid UTF-8 characters");
  c.output_dir = "/tmp/take-\u00e9";
  auto line = c.to_line();
  PV_ASSERT_OK(line);
  EXPECT_NE(line->find("\"outputDir\":\"/tmp/take-\u00e9\""), std::string::npos);
}

TEST(RecorderConfig, ChoicesFromAndIntoConfigurations) {
  // The default configuration has null for both values, but the choices made from it are concrete:
  // an empty list of apps and a height of 720.
  const CaptureChoices from_default = CaptureChoices::from_config(RecorderConfig::defaults());
  EXPECT_TRUE(from_default.system_audio_apps.empty());
  EXPECT_EQ(from_default.camera_max_height, 720u);

  const CaptureChoices kept{{"a.exe", "b.exe"}, 1080};
  RecorderConfig unset;
  // Both fields of the target are unset, so both are taken from the choices.
  unset.apply_choices(kept);
  EXPECT_EQ(unset.system_audio_apps, kept.system_audio_apps);
  EXPECT_EQ(unset.camera_max_height, 1080u);

  RecorderConfig set;
  set.system_audio_apps = std::vector<std::string>{"c.exe"};
  set.camera_max_height = 480;
  const RecorderConfig before = set;
  // Values already in the configuration win over the choices, so nothing may change here.
  set.apply_choices(kept);
  EXPECT_EQ(set, before);

  RecorderConfig untouched;
  untouched.apply_choices(std::nullopt);
  EXPECT_EQ(untouched, RecorderConfig::defaults());

  RecorderConfig no_height;
  // An empty list is still a choice: it replaces null with a list that is set but empty. A missing
  // height has nothing to give, so that field stays unset.
  no_height.apply_choices(CaptureChoices{{}, std::nullopt});
  EXPECT_EQ(no_height.system_audio_apps, std::vector<std::string>{});
  EXPECT_FALSE(no_height.camera_max_height);
}

TEST(RecorderConfig, HevcAndCameraTiers) {
  struct Hevc {
    bool requested;
    std::uint32_t w, h;
    bool expect;
  };
  // The limits apply to the longer and the shorter side, whichever way the picture is turned:
  // 4096x2304 and 2304x4096 both stay below the switch. 4097x100 passes the long limit, and
  // 2305x2305 passes the short one although its long side fits. An explicit request gives HEVC at
  // any size tried here.
  const Hevc hevc[] = {{false, 4096, 2304, false}, {false, 2304, 4096, false}, {false, 4097, 100, true},
                       {false, 2305, 2305, true},  {true, 640, 480, true},      {false, 0, 0, false}};
  for (const auto& c : hevc) EXPECT_EQ(needs_hevc(c.requested, c.w, c.h), c.expect) << c.w << "x" << c.h;

  // A height falls to the nearest tier at or below it: 1079 gives 720 and 1080 gives 1080. The
  // ends are clamped, so 0 gives 480 and 4000 gives 2160.
  const std::pair<std::uint32_t, std::uint32_t> tiers[] = {{719, 480},   {720, 720},   {1079, 720}, {1080, 1080},
                                                           {2159, 1080}, {4000, 2160}, {0, 480},    {2160, 2160}};
  for (const auto& [h, tier] : tiers) EXPECT_EQ(camera_height_tier(h), tier) << h;
}

TEST(RecorderMessage, Lines) {
  struct Case {
    const char* line;
    bool reads;
  };
  // The type tag may stand anywhere in the object, unknown keys are ignored and blanks around the
  // object are allowed. Repeated keys, text after the object and a missing required key are
  // refused. Session numbers must be written as non-negative integers, so 1.0 fails, while the
  // millisecond fields take 2 as well as 1.5. An array is read by position, tag first.
  const Case cases[] = {
      {R"({"type":"recordingResumed","session":1,"unixMs":1.5,"processMs":2})", true},
      {R"({"session":1,"unixMs":1.5,"processMs":2,"type":"recordingResumed"})", true},
      {R"({"type":"recordingResumed","unixMs":1.5,"processMs":2})", false},
      {R"({"type":"started","session":1})", false},
      {R"({"type":"recordingPaused","session":1,"session":2,"unixMs":1,"processMs":2})", false},
      {R"({"type":"recordingPaused","type":"recordingPaused","session":1,"unixMs":1,"processMs":2})", false},
      {R"({"type":"recordingPaused","session":-1,"unixMs":1,"processMs":2})", false},
      {R"({"type":"recordingPaused","session":1.0,"unixMs":1,"processMs":2})", false},
      {R"({"type":"recordingPaused","session":1,"unixMs":"1","processMs":2})", false},
      {R"(["recordingPaused",1,1,2])", true},
      {R"({"type":"recordingStopped","outputDir":"C:\\rec","sessions":3,"extra":[1]})", true},
      {R"({"type":"warning","message":"slow disk"})", true},
      {R"({"type":"error"})", false},
      {R"(  {"type": "error", "message": "no display"}  )", true},
      {R"({"type":"warning","message":"x"} trailing)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_recorder_message(c.line).has_value(), c.reads) << c.line;

  auto resumed = parse_recorder_message(R"({"processMs":2,"session":1,"type":"recordingResumed","unixMs":1.5})");
  ASSERT_TRUE(resumed);
  // processMs was written as the integer 2 and arrives as the double 2.0; the absent retakeOf
  // becomes an empty optional.
  EXPECT_EQ(std::get<RecordingResumed>(*resumed), (RecordingResumed{1, 1.5, 2.0, std::nullopt}));
  auto retake = parse_recorder_message(
      R"({"type":"recordingResumed","session":4,"unixMs":1,"processMs":2,"retakeOf":null})");
  ASSERT_TRUE(retake);
  // An explicit null means the same as leaving the key out.
  EXPECT_FALSE(std::get<RecordingResumed>(*retake).retake_of);

  auto prepared = parse_recorder_message(
      R"({"type":"recordingPrepared","outputDir":"rec","display":{"displayId":1,"bounds":{"x":0,"y":0,"width":1,"height":1},"scaleFactor":1,"refreshRate":60,"pixelWidth":1,"pixelHeight":1}})");
  ASSERT_TRUE(prepared);
  EXPECT_EQ(std::get<RecordingPrepared>(*prepared).output_dir, "rec");
}

TEST(RecorderMessage, WhyALineIsNotAMessage) {
  struct Case {
    const char* line;
    const char* expected;
  };
  // Faults in a message's own fields are reported without a position, while faults in the tag or
  // in the outer shape carry line and column. The column is that of the last character of the
  // offending token: in the line with two tags, the second "type" ends at column 24. A fraction is
  // an invalid type for an integer field, while a negative integer is an invalid value.
  const Case cases[] = {
      {R"({"type":"recordingPaused","session":1.0,"unixMs":1,"processMs":2})",
       "invalid type: floating point `1.0`, expected usize"},
      {R"({"type":"recordingResumed","session":1,"unixMs":1,"processMs":2,"retakeOf":-3})",
       "invalid value: integer `-3`, expected usize"},
      {R"({"type":"recordingStopped","outputDir":5,"sessions":1})", "invalid type: integer `5`, expected path string"},
      {R"({"type":"recordingPrepared","outputDir":"rec"})", "missing field `display`"},
      {R"({"type":"recordingPrepared","outputDir":"rec","display":{"displayId":1,"bounds":{"x":0,"y":0,"width":1,"height":1},"scaleFactor":1,"refreshRate":60,"pixelWidth":-1,"pixelHeight":1}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"type":"warning","message":"a","message":"b"})", "duplicate field `message`"},
      {R"({"type":"warning","type":"error","message":"b"})", "duplicate field `type` at line 1 column 24"},
      {R"({"type":"started"})",
       "unknown variant `started`, expected one of `recordingPrepared`, `recordingResumed`, `recordingPaused`, "
       "`recordingStopped`, `warning`, `error` at line 1 column 17"},
      {R"("warning")", R"(invalid type: string "warning", expected internally tagged enum RecorderMessage at line 1 column 9)"},
      {"null", "invalid type: null, expected internally tagged enum RecorderMessage at line 1 column 4"},
      {R"({"type":"warning","message":"x","extra":{"a":[1,2]}})", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::ok_or_error(read_recorder_message(c.line)), c.expected) << c.line;
  auto paused = read_recorder_message(R"(["recordingPaused", 3, 1.5, 2])");
  ASSERT_TRUE(paused);
  EXPECT_EQ(std::get<RecordingPaused>(*paused), (RecordingPaused{3, 1.5, 2.0}));
}

TEST_F(CaptureChoicesFiles, WrittenPrettyAndReadBack) {
  const CaptureChoices choices{{"player.exe"}, std::nullopt};
  ASSERT_TRUE(choices.write(dir()));
  // The file is indented by two spaces, has no newline at its end and keeps the unset height as
  // null.
  EXPECT_EQ(test::read_text(dir() / "capture-choices.json"),
            "{\n  \"systemAudioApps\": [\n    \"player.exe\"\n  ],\n  \"cameraMaxHeight\": null\n}");
  EXPECT_EQ(CaptureChoices::read(dir()), choices);
  // Writing again into the same folder replaces the earlier file, so nothing of "player.exe"
  // remains.
  ASSERT_TRUE(CaptureChoices{}.write(dir()));
  EXPECT_EQ(test::read_text(dir() / "capture-choices.json"), "{\n  \"systemAudioApps\": [],\n  \"cameraMaxHeight\": null\n}");
}

TEST_F(CaptureChoicesFiles, AnythingUnreadableGivesNoChoices) {
  EXPECT_FALSE(CaptureChoices::read(dir()));  // missing
  struct Case {
    const char* text;
    bool reads;
  };
  // A missing key falls back to its default, but a key that is present must hold a fitting value:
  // null is no list of apps, and 4294967296 is one more than a 32-bit unsigned height can hold.
  const Case cases[] = {
      {R"({})", true},
      {R"({"cameraMaxHeight":1080,"other":true})", true},
      {R"({"cameraMaxHeight":-1})", false},
      {R"({"cameraMaxHeight":720.5})", false},
      {R"({"cameraMaxHeight":4294967296})", false},
      {R"({"systemAudioApps":null})", false},
      {R"({"systemAudioApps":[],"systemAudioApps":[]})", false},
      {R"({"systemAudioApps":[)", false},
  };
  for (const auto& c : cases) {
    test::write_text(dir() / "capture-choices.json", c.text);
    EXPECT_EQ(CaptureChoices::read(dir()).has_value(), c.reads) << c.text;
  }
  test::write_text(dir() / "capture-choices.json", "{}");
  // An empty object still counts as choices, with no apps and no height, unlike the missing file
  // above, which gives nothing at all.
  EXPECT_EQ(CaptureChoices::read(dir()), (CaptureChoices{{}, std::nullopt}));
}

}  // namespace
}  // namespace palvoro
