#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "compositor/testing/export_fixture.h"
#include "editor/src/commands/guard.h"
#include "editor/src/frame/effects.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "ui-kit/src/widgets/toast.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;

class FrameExport : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    frame();
  }
  void command(CommandTag tag) { workflow::guard_command(editor, script.host, EditorCommand::of(tag)); }
  void run_until_frames_written() { frames_while([&] { return !exporting().frame_jobs.empty(); }); }
  const ui_kit::feedback::ToastEntry* toast(std::string_view title) {
    auto* q = script.host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts"));
    if (!q) return nullptr;
    for (const auto& e : q->entries)
      if (e.toast.title == title) return &e;
    return nullptr;
  }
};

TEST_F(FrameExport, TwoFramesGoToTwoNamesEachRevealedOnce) {
  editor.project->set_playhead_clamped(1250);
  command(CommandTag::ExportFrame);
  command(CommandTag::ExportFrame);  // while the first still writes its name
  ASSERT_EQ(exporting().frame_paths.size(), 2u);
  EXPECT_EQ(exporting().frame_paths[0], dir / "Demo frame 0m01.250s.png");
  EXPECT_EQ(exporting().frame_paths[1], dir / "Demo frame 0m01.250s 2.png");
  run_until_frames_written();
  frame();
  EXPECT_TRUE(exporting().frame_paths.empty());
  ASSERT_EQ(exporting().reveal_targets.size(), 2u);
  for (const fs::path& p : {dir / "Demo frame 0m01.250s.png", dir / "Demo frame 0m01.250s 2.png"}) {
    ASSERT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" +
                          p.string() + "'"),
              "png,320,180\n");
  }
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
  // One toast per file, in whichever order the two finished.
  std::set<std::string> details;
  if (auto* q = script.host.get<ui_kit::feedback::ToastQueue>(ui_kit::make_id("ui_kit::toasts")))
    for (const auto& e : q->entries)
      if (e.toast.title == "Frame exported") {
        EXPECT_EQ(e.toast.action, "Reveal");
        details.insert(e.toast.detail.value_or(""));
      }
  EXPECT_EQ(details, (std::set<std::string>{"Demo frame 0m01.250s.png", "Demo frame 0m01.250s 2.png"}));
  for (int i = 0; i < 40; ++i) frame();  // the toasts slide in
  picture("frame-exported");

  // Reveal shows the file through the desktop; a second click on the same
  // toast finds nothing to do.
  const std::uint64_t first = exporting().reveal_targets[0].first;
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  {
    std::ofstream s(bin / "xdg-open");
    s << "#!/bin/sh\nexit 0\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  ScopedEnv path("PATH", bin.string() + ":" + std::string(std::getenv("PATH")));
  ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  EXPECT_TRUE(export_sheet::reveal_frame(exporting(), first));
  EXPECT_FALSE(export_sheet::reveal_frame(exporting(), first));
  EXPECT_EQ(exporting().reveal_targets.size(), 1u);
  // A click that is not a frame toast's is left for others.
  frame::answer_toast_click(editor, script.host, {"Reveal", 999999});
  EXPECT_EQ(editor.unclaimed_toast_click, (std::pair<std::string, std::uint64_t>{"Reveal", 999999}));
}

TEST_F(FrameExport, AFailedFrameSaysWhyAndANameTakenMeanwhileIsKept) {
  // A name taken after it was picked: the frame goes to the next one and
  // what took the name stays as it was.
  command(CommandTag::ExportFrame);
  ASSERT_EQ(exporting().frame_paths.size(), 1u);
  fs::create_directories(exporting().frame_paths[0] / "inside");
  run_until_frames_written();
  frame();
  EXPECT_TRUE(fs::exists(dir / "Demo frame 0m00.000s 2.png"));
  EXPECT_TRUE(fs::exists(dir / "Demo frame 0m00.000s.png" / "inside"));
  ASSERT_NE(toast("Frame exported"), nullptr);
  EXPECT_EQ(toast("Frame exported")->toast.detail, "Demo frame 0m00.000s 2.png");

  // The folder beside the project has become a file: nothing can be written.
  const fs::path blocker = dir / "blocker";
  std::ofstream(blocker) << "a file";
  editor.project->folder = blocker / "Demo.palvoro";
  command(CommandTag::ExportFrame);
  run_until_frames_written();
  frame();
  const auto* failed = toast("Couldn\u2019t export the frame");
  ASSERT_NE(failed, nullptr);
  ASSERT_TRUE(failed->toast.detail);
  EXPECT_FALSE(failed->toast.detail->empty());
  EXPECT_EQ(failed->toast.duration, 8.0);
  EXPECT_TRUE(exporting().frame_paths.empty());  // also after a failure
  EXPECT_EQ(exporting().reveal_targets.size(), 1u);
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();
}

TEST(FrameExportWorker, PathsAreForgottenComponentByComponent) {
  const fs::path dir = "/tmp/frames";
  std::vector<fs::path> paths = {dir / "a.png", dir / "b.png", dir / "." / "a.png"};
  export_sheet::forget_frame_path(paths, dir / "a.png");
  EXPECT_EQ(paths, std::vector<fs::path>{dir / "b.png"});
}

}  // namespace
}  // namespace palvoro::test
