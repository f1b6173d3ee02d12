/*
 * Checks how the settings of a quick export are read from a settings file and put into words, and
 * how a project's name, recording folder and length are found. The table cases rewrite one
 * settings file in a temporary folder and compare the request field by field. The length case
 * builds a recording and its project with the fixture, then damages the project to show that the
 * length still comes from the recording's metadata. The wording cases touch no files.
 */
#include "app/src/quick_export/request.h"

#include <gtest/gtest.h>

#include "app/tests/quick_export/project_fixture.h"
#include "base/testing/testing.h"

namespace palvoro::quick_export {
namespace {

namespace fs = std::filesystem;
using exporting::ExportSettings;
using exporting::Quality;
using exporting::VideoCodec;

class QuickRequest : public test::TempDirTest {};

TEST_F(QuickRequest, IsTheQuickMp4RecordElseTheMp4OneAlwaysOneWholeMp4) {
  const fs::path file = path("export-settings.json");
  // The fields after the text are what the request must hold once that text is read.
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    std::uint32_t fps;
    std::uint32_t height;
    Quality quality;
    VideoCodec codec;
  };
  // A usable quick record wins over the mp4 one, but a damaged quick record doesn't fall back to
  // mp4: in that row the mp4 fps of 30 is lost and the default 60 comes back. A damaged gif record
  // has no such effect. A quick record with no mp4 record beside it isn't used either, so its fps
  // of 30 gives 60.
  const Case cases[] = {
      {"no file", nullptr, 60, 1080, Quality::Social, VideoCodec::H264},
      {"not json", "{\"mp4\": ", 60, 1080, Quality::Social, VideoCodec::H264},
      {"no mp4 record", R"({"quick": {"fps": 30}})", 60, 1080, Quality::Social, VideoCodec::H264},
      {"damaged quick", R"({"mp4": {"fps": 30}, "quick": {"fps": "fast"}})", 60, 1080, Quality::Social,
       VideoCodec::H264},
      {"mp4 alone, gif skipped", R"({"mp4": {"fps": 30, "quality": "web"}, "gif": {"fps": "x"}})", 30, 1080,
       Quality::Web, VideoCodec::H264},
      {"quick null", R"({"mp4": {"fps": 25}, "quick": null})", 25, 1080, Quality::Social, VideoCodec::H264},
      {"quick wins", R"({"mp4": {"fps": 25}, "quick": {"format": "mp4", "fps": 24, "height": 2160, "quality": "studio"}})",
       24, 2160, Quality::Studio, VideoCodec::H264},
      {"a gif quick is passed over", R"({"mp4": {"fps": 30}, "quick": {"format": "gif", "fps": 15}})", 30, 1080,
       Quality::Social, VideoCodec::H264},
      {"both becomes h264", R"({"mp4": {"codec": "both"}})", 60, 1080, Quality::Social, VideoCodec::H264},
      {"hevc kept", R"({"mp4": {"codec": "hevc"}})", 60, 1080, Quality::Social, VideoCodec::Hevc},
      {"normalised", R"({"mp4": {"fps": 59, "height": 1000, "quality": "webLow"}})", 60, 1080, Quality::WebLow,
       VideoCodec::H264},
  };
  test::for_each_case(cases, [&](const Case& c) {
    // The rows share one file, so the text of the row before must go first, or a row without text
    // would read it. Removing a file that isn't there is no error.
    fs::remove(file);
    if (c.text) test::write_text(file, c.text);
    const ExportSettings r = request_from_settings(file);
    EXPECT_EQ(r.format, exporting::ExportFormat::Mp4);
    EXPECT_FALSE(r.range);
    EXPECT_EQ(r.fps, c.fps);
    EXPECT_EQ(r.height, c.height);
    EXPECT_EQ(r.quality, c.quality);
    EXPECT_EQ(r.codec, c.codec);
  });

  // A range or a gif format in the record never reaches the request.
  test::write_text(file, R"({"mp4": {"format": "gif", "range": [1, 2], "audio": false}})");
  // The record itself still counts: its audio flag of false is expected in the request.
  const ExportSettings r = request_from_settings(file);
  EXPECT_EQ(r.format, exporting::ExportFormat::Mp4);
  EXPECT_FALSE(r.range);
  EXPECT_FALSE(r.audio);
}

TEST(QuickRequestWords, SummaryAndLength) {
  ExportSettings r;
  EXPECT_EQ(request_summary(r), "MP4 \u00b7 1080p \u00b7 60 fps \u00b7 H.264 \u00b7 Social media");
  r.height = 2160;
  r.fps = 30;
  r.codec = VideoCodec::Hevc;
  r.quality = Quality::Studio;
  // A height of 2160 is worded as 4K, while 1080 and 720 keep their number.
  EXPECT_EQ(request_summary(r), "MP4 \u00b7 4K \u00b7 30 fps \u00b7 HEVC \u00b7 Studio");
  // The same request is changed step by step, so the 30 fps set above still shows in the next
  // summary.
  r.height = 720;
  r.codec = VideoCodec::Both;
  r.quality = Quality::WebLow;
  EXPECT_EQ(request_summary(r), "MP4 \u00b7 720p \u00b7 30 fps \u00b7 H.264 + HEVC \u00b7 Web (low)");
  r.quality = Quality::Web;
  // The last three letters are enough to tell this quality from "Web (low)".
  EXPECT_EQ(request_summary(r).substr(request_summary(r).size() - 3), "Web");

  // Minutes get a leading zero only after an hour: 245 s is 4 × 60 + 5 and gives 4:05, 3723 s is
  // 3600 + 2 × 60 + 3 and gives 1:02:03. Hours don't turn into days, so 360000 s is 100 hours.
  const std::pair<std::uint64_t, const char*> lengths[] = {
      {0, "0:00"}, {42, "0:42"}, {245, "4:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3723, "1:02:03"},
      {3725, "1:02:05"}, {360000, "100:00:00"}};
  for (const auto& [s, text] : lengths) EXPECT_EQ(length_text(s), text) << s;
}

TEST(QuickRequestWords, ProjectNameIsTheFolderStem) {
  // A path that ends in a slash has an empty file name in std::filesystem, yet it must give the
  // same project name. The root has no name to take, so a fixed word stands in.
  const std::pair<const char*, const char*> names[] = {{"/videos/Demo 1.palvoro", "Demo 1"},
                                                       {"/videos/Demo 1.palvoro/", "Demo 1"},
                                                       {"/videos/plain", "plain"},
                                                       {"/", "Recording"},
                                                       {"", "Recording"}};
  for (const auto& [p, name] : names) EXPECT_EQ(project_name(p), name) << p;
}

TEST_F(QuickRequest, TheLengthComesFromTheRecordingEvenWhenTheProjectIsDamaged) {
  const fs::path project = testing::write_project(dir(), "Take", 1.0);
  EXPECT_EQ(recording_folder(project), dir() / "Take");
  EXPECT_EQ(recording_seconds(recording_folder(project)), 1u);

  // A damaged project.json (and its backup) leaves the recording beside it.
  test::write_text(project / "project.json", "{ not json");
  // The backup goes too, so that no readable project document is left to take the length from.
  fs::remove(project / "project.json.bak");
  EXPECT_EQ(recording_folder(project), dir() / "Take");
  EXPECT_EQ(recording_seconds(dir() / "Take"), 1u);

  // Unreadable metadata counts 0; whole seconds are kept, never rounded up.
  EXPECT_EQ(recording_seconds(dir() / "missing"), 0u);
  // This folder gets metadata and no video, so the length can come only from the session's clock
  // times: 59,900 ms holds 59 whole seconds, where rounding would give 1:00.
  Metadata meta;
  Session s;
  s.dir = "session-0";
  s.start_process_ms = 0;
  s.end_process_ms = 59'900;
  meta.sessions.push_back(s);
  fs::create_directories(path("short"));
  ASSERT_TRUE(meta.write(path("short")));
  EXPECT_EQ(length_text(recording_seconds(path("short"))), "0:59");
}

}  // namespace
}  // namespace palvoro::quick_export
