#include "recording-format/src/metadata.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/src/json/record.h"
#include "base/src/fsutil.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
class MetadataFiles : public test::TempDirTest {};

const std::string kDisplay =
    R"({"displayId":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},"scaleFactor":1.0,"refreshRate":60.0,)"
    R"("pixelWidth":1920,"pixelHeight":1080})";
// A session with only its ten required keys.
const std::string kSession = R"({"index":0,"dir":"session-0","startUnixMs":1700000000100,"startProcessMs":100,)"
                             R"("display":)" + kDisplay +
                             R"(,"videoWidth":1920,"videoHeight":1080,"frameCount":0,"segmentCount":0,"finalized":false})";
// A file with only the six required keys.
const std::string kMinimal = R"({"version":1,"recorder":"recorder 0.3.3","processStartUnixMs":1700000000000,)"
                             R"("fps":60,"codec":"h264","sessions":[)" + kSession + "]}";

std::string with(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// "ok", or the reader's message without its position.
std::string outcome(const std::string& text) {
  const std::string msg = test::ok_or_error(json::from_text<Metadata>(text));
  return msg.substr(0, msg.find(" at line "));
}

TEST(Metadata, RequiredKeysOnlyReadWithDefaults) {
  auto m = json::from_text<Metadata>(kMinimal);
  PV_ASSERT_OK(m);
  EXPECT_EQ(m->version, 1u);
  EXPECT_EQ(m->codec, VideoCodec::H264);
  EXPECT_FALSE(m->cursor_images_folder);
  EXPECT_EQ(m->cursor_folder(), "cursors");
  EXPECT_FALSE(m->cursors_info_file);
  EXPECT_FALSE(m->markers_file);
  EXPECT_FALSE(m->external_device);
  ASSERT_EQ(m->sessions.size(), 1u);
  const Session& s = m->sessions[0];
  EXPECT_FALSE(s.end_unix_ms);
  EXPECT_FALSE(s.end_process_ms);
  EXPECT_TRUE(s.audio_tracks.empty());
  EXPECT_FALSE(s.retake_of);
  EXPECT_FALSE(s.camera);
  EXPECT_FALSE(s.capture_bounds);
  EXPECT_FALSE(s.content_rect);
  EXPECT_FALSE(s.recovered);
  EXPECT_FALSE(s.placeholder);
  EXPECT_FALSE(s.pointer_in_pictures);
  EXPECT_EQ(s.held_frames, 0u);
  EXPECT_EQ(s.start_unix_ms, 1700000000100.0);  // an integer reads as a double
}

TEST(Metadata, ReadingRules) {
  const std::string device = R"(,"externalDevice":{"name":"Ann's iPad","orientationFile":"orientation.ndjson"}})";
  struct Case {
    std::string text;
    std::string expect;
  };
  const Case cases[] = {
      {with(kMinimal, R"("version":1)", R"("version":2)"), "ok"},
      {with(kMinimal, R"("fps":60)", R"("fps":60,"future":{"a":[1]})"), "ok"},
      {with(kMinimal, R"("index":0)", R"("index":0,"unknown":null)"), "ok"},
      {with(kMinimal, R"("fps":60)", R"("fps":60,"fps":30)"), "duplicate field `fps`"},
      {with(kMinimal, R"("index":0)", R"("index":0,"index":1)"), "duplicate field `index`"},
      {with(kMinimal, R"("displayId":1)", R"("displayId":1,"displayId":1)"), "duplicate field `displayId`"},
      {with(kMinimal, R"("fps":60,)", ""), "missing field `fps`"},
      {with(kMinimal, R"("finalized":false)", R"("final":false)"), "missing field `finalized`"},
      {with(kMinimal, R"("fps":60)", R"("fps":30.0)"), "invalid type: floating point `30.0`, expected u32"},
      {with(kMinimal, R"("fps":60)", R"("fps":-1)"), "invalid value: integer `-1`, expected u32"},
      {with(kMinimal, R"("fps":60)", R"("fps":4294967296)"), "invalid value: integer `4294967296`, expected u32"},
      {with(kMinimal, R"("index":0)", R"("index":1.5)"), "invalid type: floating point `1.5`, expected u64"},
      {with(kMinimal, R"("frameCount":0)", R"("frameCount":1e2)"), "invalid type: floating point `100.0`, expected u64"},
      {with(kMinimal, R"("startProcessMs":100)", R"("startProcessMs":null)"), "invalid type: null, expected f64"},
      {with(kMinimal, R"("codec":"h264")", R"("codec":"av1")"), "unknown variant `av1`, expected `h264` or `hevc`"},
      {with(kMinimal, R"("finalized":false)", R"("finalized":false,"endUnixMs":null)"), "ok"},
      {with(kMinimal, "]}", "]" + device), "ok"},
      {with(kMinimal, "]}", "]" + with(device, R"(,"orientationFile":"orientation.ndjson")", "")),
       "missing field `orientationFile`"},
      {with(kMinimal, "]}", "]" + with(device, R"("name")", R"("kind":"android","name")")),
       "unknown variant `android`, expected one of `iPhone`, `iPad`, `other`"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expect) << c.text;

  auto m = json::from_text<Metadata>(with(kMinimal, "]}", "]" + device));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->external_device->model_id, "");
  EXPECT_EQ(m->external_device->kind, DeviceKind::Other);
}

TEST(Metadata, RecordingSessionIsWrittenWithNullEndsAndNoOptionalKeys) {
  auto m = json::from_text<Metadata>(kMinimal);
  ASSERT_TRUE(m);
  const std::string text = json::to_pretty(*m);
  EXPECT_NE(text.find("\"endUnixMs\": null"), std::string::npos) << text;
  EXPECT_NE(text.find("\"endProcessMs\": null"), std::string::npos);
  EXPECT_NE(text.find("\"audioTracks\": []"), std::string::npos);
  for (const char* key : {"retakeOf", "camera", "captureBounds", "contentRect", "recovered", "placeholder",
                          "pointerInPictures", "heldFrames", "cursorImagesFolder", "cursorsInfoFile", "markersFile",
                          "externalDevice"}) {
    EXPECT_EQ(text.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(text.substr(0, 20), "{\n  \"version\": 1,\n  ");
  EXPECT_NE(text.back(), '\n');
}

Metadata full_metadata() {
  Metadata m;
  m.recorder = "recorder 0.3.3";
  m.process_start_unix_ms = 1700000000000.5;
  m.codec = VideoCodec::Hevc;
  m.cursor_images_folder = "cursors";
  m.cursors_info_file = "cursors.json";
  m.markers_file = "markers.json";
  m.external_device = ExternalDeviceInfo{"Phone", "iPhone15,2", DeviceKind::IPhone, "orientation.ndjson", "abc"};
  Session s;
  s.index = 3;
  s.dir = "session-3";
  s.start_unix_ms = 1700000001000.25;
  s.start_process_ms = 1000.25;
  s.end_unix_ms = 1700000003000.0;
  s.end_process_ms = 3000.0;
  s.display = DisplayInfo{2, Rect{-1280, 0, 1280, 720}, 1.5, 144, 1920, 1080};
  s.video_width = 1920;
  s.video_height = 1080;
  s.frame_count = 120;
  s.segment_count = 2;
  s.finalized = true;
  s.audio_tracks = {AudioTrackInfo{AudioKind::Microphone, "session-3/audio-mic", 48000, 1, 12.5, 96000, 600},
                    AudioTrackInfo{AudioKind::System, "session-3/audio-system", 44100, 2, 0, 88200, 0}};
  s.retake_of = 1;
  s.camera = CameraTrackInfo{"session-3/camera", 1280, 720, 60, 2, 33.3};
  s.capture_bounds = Rect{10, 20, 800, 600};
  s.content_rect = Rect{0.25, 0, 0.5, 1};
  s.recovered = true;
  s.placeholder = true;
  s.pointer_in_pictures = true;
  s.held_frames = 42;
  m.sessions = {s};
  return m;
}

TEST_F(MetadataFiles, MetadataWriteAndReadBack) {
  const Metadata m = full_metadata();
  ASSERT_TRUE(m.write(dir()));
  auto back = Metadata::read(dir());
  PV_ASSERT_OK(back);
  EXPECT_EQ(*back, m);
  // Written whole through a temporary sibling: nothing else is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir()), fs::directory_iterator()), 1);
}

TEST_F(MetadataFiles, MetadataNeverWritesAnUnreadableNumber) {
  Metadata m = full_metadata();
  m.process_start_unix_ms = NAN;
  m.sessions[0].start_process_ms = INFINITY;
  m.sessions[0].display.scale_factor = -INFINITY;
  m.sessions[0].audio_tracks[0].start_offset_ms = NAN;
  m.sessions[0].end_process_ms = NAN;  // an end that is not a number reads back as "still recording"
  m.sessions[0].capture_bounds->width = NAN;
  ASSERT_TRUE(m.write(dir()));
  auto back = Metadata::read(dir());
  ASSERT_TRUE(back) << back.error().to_string() << "\n" << test::read_text(dir() / "metadata.json");
  EXPECT_EQ(back->process_start_unix_ms, 0.0);
  EXPECT_EQ(back->sessions[0].start_process_ms, std::numeric_limits<double>::max());
  EXPECT_EQ(back->sessions[0].display.scale_factor, -std::numeric_limits<double>::max());
  EXPECT_FALSE(back->sessions[0].end_process_ms);
  EXPECT_EQ(back->sessions[0].end_unix_ms, m.sessions[0].end_unix_ms);
  EXPECT_EQ(back->sessions[0].capture_bounds->width, 0.0);
}

TEST_F(MetadataFiles, MetadataReadErrorsNameTheStepAndPath) {
  const std::string path = (dir() / "metadata.json").string();
  auto missing = Metadata::read(dir());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain().front(), "reading " + path);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);

  test::write_text(dir() / "metadata.json", with(kMinimal, R"("fps":60)", R"("fps":"60")"));
  auto damaged = Metadata::read(dir());
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().to_string(),
            "parsing " + path + ": invalid type: string \"60\", expected u32 at line 1 column 86");
}

TEST_F(MetadataFiles, FailedMetadataWriteKeepsTheOldFile) {
  ASSERT_TRUE(full_metadata().write(dir()));
  const std::string before = test::read_text(dir() / "metadata.json");
  std::vector<std::chrono::milliseconds> waits;
  fsutil::testing::ScopedSleep sleep([&](std::chrono::milliseconds ms) { waits.push_back(ms); });
  fsutil::testing::ScopedRename busy([](const fs::path&, const fs::path&) { return EBUSY; });
  Metadata changed = full_metadata();
  changed.fps = 30;
  auto st = changed.write(dir());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().code().value(), EBUSY);
  EXPECT_EQ(waits.size(), 9u);  // ten attempts before giving up
  EXPECT_EQ(test::read_text(dir() / "metadata.json"), before);
}

TEST(Metadata, SessionLength) {
  struct Case {
    double start;
    std::optional<double> end;
    double expect;
  };
  const Case cases[] = {{1000, 3500, 2500}, {1000, 400, 0}, {1000, std::nullopt, 0}, {1000, NAN, 0}, {0, 0, 0}};
  for (const auto& c : cases) {
    Session s;
    s.start_process_ms = c.start;
    s.end_process_ms = c.end;
    EXPECT_EQ(s.duration_ms(), c.expect) << c.start;
  }
}

TEST(Metadata, AudioKindsCountSystemSoundAsTheDevicesWhenThereIsOne) {
  Metadata m;
  Session a, b;
  a.audio_tracks = {{AudioKind::System, "a", 48000, 2, 0, 0, 0}, {AudioKind::Microphone, "b", 48000, 1, 0, 0, 0}};
  b.audio_tracks = {{AudioKind::Microphone, "c", 48000, 1, 0, 0, 0}};
  m.sessions = {a, b};
  EXPECT_EQ(m.audio_kinds(), (std::vector<AudioKind>{AudioKind::Microphone, AudioKind::System}));
  m.external_device = ExternalDeviceInfo{"Phone", "", DeviceKind::Other, "o.ndjson", std::nullopt};
  EXPECT_EQ(m.audio_kinds(), (std::vector<AudioKind>{AudioKind::Microphone, AudioKind::ExternalDevice}));
  EXPECT_TRUE(Metadata{}.audio_kinds().empty());
}

}  // namespace
}  // namespace palvoro
