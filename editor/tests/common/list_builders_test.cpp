// The small lists other screens build from the editor's data: waveform
// peaks, the narration lines still to voice and the picture files whose
// times key a slide's picture.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/testing/testing.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/timeline/peaks.h"
#include "project/src/narration.h"

namespace palvoro {
namespace {

TEST(ListBuilders, ChunkPeaksTakeTheLoudestOfEachRunAndPassOverNaN) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> ten = {0.1f, -0.5f, 0.2f, 0.0f, nan, nan, nan, nan, -0.25f, 0.125f};
  EXPECT_EQ(audio::chunk_peaks(ten, 4), (std::vector<float>{0.5f, 0.0f, 0.25f}));
  EXPECT_EQ(audio::chunk_peaks(ten, 100), (std::vector<float>{0.5f}));
  EXPECT_TRUE(audio::chunk_peaks({}, 4).empty());
}

TEST(ListBuilders, LinesToVoiceLeaveOutLinesInProgressMissingAndBlank) {
  std::vector<NarrationClip> lines(4);
  const char* texts[] = {"  Hello there ", "Second line", "   ", "Fourth"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines[i].id = 5 + i;
    lines[i].text = texts[i];
  }
  // Line 5 is being voiced; line 8 failed before (an outcome), so it may go
  // again; 7 is white space; 42 is no line.
  const std::map<std::uint64_t, std::optional<std::string>> in_progress = {{5, std::nullopt},
                                                                            {8, std::string("failed")}};
  const std::uint64_t ids[] = {5, 6, 7, 42, 8};
  const auto asked = narration::lines_to_voice(ids, in_progress, lines, "voice-a", "model-b");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].id, 6u);
  EXPECT_EQ(asked[0].text, "Second line");
  EXPECT_EQ(asked[0].voice_id, "voice-a");
  EXPECT_EQ(asked[0].model_id, "model-b");
  EXPECT_EQ(asked[1].id, 8u);
}

TEST(ListBuilders, PictureFileTimesReadRelativePathsInTheProjectFolder) {
  test::TempDir dir;
  const auto folder = dir.path() / "project";
  std::filesystem::create_directories(folder / "pictures");
  test::write_text(folder / "pictures" / "a.png", "a");
  test::write_text(dir.path() / "b.png", "b");
  test::write_text(folder / "pictures" / "c.png", "c");
  const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
  std::filesystem::last_write_time(folder / "pictures" / "c.png", old_time);
  SlideElement text_element;
  SlideElement picture_element;
  picture_element.kind = ElementPicture{std::filesystem::path("pictures") / "c.png"};
  SlideElement missing_picture;
  missing_picture.kind = ElementPicture{"gone.png"};
  const std::vector<SlideElement> elements = {text_element, picture_element, missing_picture};

  const auto times = slides::picture_file_times(std::filesystem::path("pictures") / "a.png", dir.path() / "b.png",
                                                elements, folder);
  ASSERT_EQ(times.size(), 4u);
  EXPECT_EQ(times[0], std::filesystem::last_write_time(folder / "pictures" / "a.png"));
  EXPECT_EQ(times[1], std::filesystem::last_write_time(dir.path() / "b.png"));  // absolute: as it is
  EXPECT_EQ(times[2], old_time);
  EXPECT_FALSE(times[3]);
  // No folder known: a relative path is read as it is (here: not found).
  const auto unknown = slides::picture_file_times(std::filesystem::path("pictures") / "a.png", std::nullopt, {}, {});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_FALSE(unknown[0]);
}

}  // namespace
}  // namespace palvoro
