// What killed exports leave beside their outputs, and the sweep that the next
// export into the folder makes first.

#include "compositor/src/export/output_temps.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>
#include <string>

#include "base/testing/testing.h"
#include "compositor/src/export/export_driver.h"

namespace palvoro::exporting {
namespace {

namespace fs = std::filesystem;

class OutputTemps : public test::TempDirTest {
 protected:
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir())) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(OutputTemps, TheNextExportIntoAFolderClearsWhatKilledExportsLeft) {
  const std::string dead = std::to_string(test::dead_pid());
  const std::string self = std::to_string(::getpid());
  const std::set<std::string> stale = {
      ".out.mp4.tmp-" + dead + "-0",                   // a movie's sample data
      ".out.mp4.tmp-" + dead + "-1",                   // a movie being put together
      ".loop.gif.tmp-" + dead + "-4",                  // a GIF
      ".Demo.partial-" + dead + "-2.mp4",              // a launch pack's staged output
      "..Demo.partial-" + dead + "-3.gif.tmp-" + dead + "-5",  // the GIF writer's file for it
      ".README.partial-" + dead + "-6.",               // a staged file without extension
      ".guide.tmp-" + dead + "-7",                     // a step guide's staging folder
  };
  const std::set<std::string> kept = {
      "out.mp4.part",                        // a person's file, whatever it is called
      "Demo.partial-" + dead + "-2.mp4",     // not hidden
      ".Demo.partial-x-2.mp4",               // no process named
      ".Demo.partial-" + dead + "-2.mp4.bak",
      ".Demo.partial-" + dead + "-2",        // no extension part
      ".notes.tmp-" + dead,                  // no counter
      ".hidden",
      ".clip.mp4.tmp-" + self + "-99",       // an export of this process still at work
      ".Demo.partial-" + self + "-7.mp4",
  };
  for (const auto& n : stale) {
    if (n.starts_with(".guide")) {
      test::write_text(dir() / n / "images" / "step-01.jpg", "x");
    } else {
      test::write_text(dir() / n, "x");
    }
  }
  for (const auto& n : kept) test::write_text(dir() / n, "mine");

  FrameJob job;
  job.width = 64;
  job.height = 36;
  job.fps = 10;
  job.frames = FrameRange{0, 3};
  const VideoOutput outs[] = {
      VideoOutput{dir() / "clip.mp4", RateControl::mean_bitrate(200'000), 200'000, palvoro::VideoCodec::H264}};
  auto outcome = export_frames(
      outs, job, std::nullopt,
      [](double) -> Result<std::vector<std::uint8_t>> { return std::vector<std::uint8_t>(64 * 36 * 4, 90); }, {},
      CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<ExportSummary>(outcome))
      << (std::holds_alternative<Error>(outcome) ? std::get<Error>(outcome).to_string() : "cancelled");

  std::set<std::string> expected = kept;
  expected.insert("clip.mp4");
  EXPECT_EQ(names(), expected);
  // Nothing more to clear; a missing folder is no error.
  EXPECT_EQ(sweep_output_folder(dir()), 0u);
  EXPECT_EQ(sweep_output_folder(dir() / "missing"), 0u);
}

}  // namespace
}  // namespace palvoro::exporting
