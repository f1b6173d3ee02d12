// The editor's choosers on a scripted back end: what each builder asks, how
// an answer comes back through polling and the waker, and what the frame
// does with it (Save As, captions, one chooser at a time).

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "base/testing/testing.h"
#include "editor/src/choosers/dialogs.h"
#include "editor/src/commands/guard.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/sheets/export_destination.h"
#include "editor/tests/frame/frame_fixture.h"
#include "project/src/narration.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
using choosers::ChooserKind;
using choosers::ChooserRequest;
using choosers::ChosenPaths;

// A back end that records each request and answers when the test says so.
// Until then it waits, giving up when the chooser is dropped.
class Script {
 public:
  Script() {
    choosers::set_backend([this](const ChooserRequest& r, const std::atomic<bool>& stop) -> ChosenPaths {
      std::unique_lock lock(mutex_);
      asked_.push_back(r);
      cv_.notify_all();
      while (answers_.empty() && !stop.load()) cv_.wait_for(lock, std::chrono::milliseconds(5));
      if (answers_.empty()) {
        ++abandoned_;
        cv_.notify_all();
        return std::nullopt;
      }
      ChosenPaths a = std::move(answers_.front());
      answers_.pop_front();
      return a;
    });
  }
  ~Script() {
    choosers::close_all();
    choosers::set_backend({});
  }
  void answer(ChosenPaths a) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(a));
    cv_.notify_all();
  }
  ChooserRequest wait_asked(std::size_t n = 1) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return asked_.size() >= n; });
    if (asked_.size() < n) return {};
    return asked_[n - 1];
  }
  std::size_t asked() {
    std::lock_guard lock(mutex_);
    return asked_.size();
  }
  void wait_abandoned() {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return abandoned_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<ChooserRequest> asked_;
  std::deque<ChosenPaths> answers_;
  int abandoned_ = 0;
};

// Counts wakes and lets a test wait for one.
struct Waker {
  std::mutex mutex;
  std::condition_variable cv;
  int wakes = 0;
  choosers::Waker fn() {
    return [this] {
      std::lock_guard lock(mutex);
      ++wakes;
      cv.notify_all();
    };
  }
  void wait(int n = 1) {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, std::chrono::seconds(20), [&] { return wakes >= n; });
  }
};

TEST(ChooserBuilders, EachAsksItsOwnQuestion) {
  TempDir dir("choosers");
  fs::create_directories(dir / "presets");
  struct Case {
    const char* name;
    std::function<PendingChooser(choosers::Waker)> build;
    ChooserRequest expected;
  } cases[] = {
      {"import a video", [](auto w) { return import::choose_video(w); },
       {ChooserKind::OpenFile, "Import a video", {{"Video", {"mp4", "mov", "m4v"}}}, std::nullopt, std::nullopt}},
      {"add a video", [](auto w) { return dialogs::choose_video_to_add(w); },
       {ChooserKind::OpenFile, "Add a video to this project", {{"Video", {"mp4", "mov", "m4v"}}}, std::nullopt,
        std::nullopt}},
      {"open a project", [](auto w) { return dialogs::choose_project(w); },
       {ChooserKind::Folder, "Open a project or recording", {}, std::nullopt, std::nullopt}},
      // A new place for the project opens beside the old one.
      {"save the project", [&](auto w) { return dialogs::choose_save_project(w, "Demo", dir / "presets" / "gone"); },
       {ChooserKind::SaveFile, "Save the project", {}, dir / "presets", "Demo.palvoro"}},
      // Captions open beside the project (its nearest folder that exists).
      {"captions", [&](auto w) { return dialogs::choose_captions_file(w, "Demo", dir / "presets" / "gone"); },
       {ChooserKind::SaveFile, "Export captions", {{"SubRip subtitles", {"srt"}}}, dir / "presets", "Demo.srt"}},
      // A start folder that no longer exists opens at its nearest parent.
      {"folder at a gone path",
       [&](auto w) { return dialogs::choose_folder(w, "Keep presets in…", dir / "presets/gone/deeper"); },
       {ChooserKind::Folder, "Keep presets in…", {}, dir / "presets", std::nullopt}},
      {"folder with no start", [](auto w) { return dialogs::choose_folder(w, "Export the raw recording files to…", {}); },
       {ChooserKind::Folder, "Export the raw recording files to…", {}, std::nullopt, std::nullopt}},
      // An export goes to a new file, named and placed as the sheet suggests.
      {"export to", [&](auto w) { return dialogs::choose_export_file(w, dir / "presets" / "Demo.mp4"); },
       {ChooserKind::SaveFile, "Export to", {}, dir / "presets", "Demo.mp4"}},
      {"several deck files", [](auto w) { return deck_import::choose_deck_files(w); },
       {ChooserKind::OpenFiles, "Choose a deck: a PDF, or pictures",
        {{"PDF or pictures", {"pdf", "png", "jpg", "jpeg", "heic", "heif", "webp", "tif", "tiff", "gif", "bmp"}}},
        std::nullopt, std::nullopt}},
  };
  for_each_case(cases, [](const Case& c) {
    Script script;
    PendingChooser pending = c.build({});
    EXPECT_EQ(script.wait_asked(), c.expected);
    EXPECT_EQ(pending.request(), c.expected);
  });
  EXPECT_EQ(dialogs::nearest_existing_folder("/"), fs::path("/"));
}

// The export sheet's "Change…" through the desktop's chooser: nothing until
// the person answers, then the chosen file once; a cancel is an empty path.
TEST(ExportDestination, AnswersTheChosenFileOnceAndACancelAsEmpty) {
  TempDir dir("export-to");
  Script script;
  Waker waker;
  auto chooser = export_sheet::desktop_destination_chooser(waker.fn());
  EXPECT_FALSE(chooser->poll()) << "answered before it was opened";
  chooser->open(dir / "Demo.mp4");
  EXPECT_EQ(script.wait_asked().suggested_name, std::optional<std::string>("Demo.mp4"));
  EXPECT_FALSE(chooser->poll()) << "answered before the person did";
  script.answer(std::vector<fs::path>{dir / "Final.mp4"});
  waker.wait();
  EXPECT_EQ(chooser->poll(), std::optional<fs::path>(dir / "Final.mp4"));
  EXPECT_FALSE(chooser->poll()) << "an answer is given once";

  chooser->open(dir / "Demo.mp4");
  script.wait_asked(2);
  script.answer(std::nullopt);
  waker.wait(2);
  EXPECT_EQ(chooser->poll(), std::optional<fs::path>(fs::path())) << "a cancel answers an empty path";
}

TEST(PendingChooser, TheAnswerArrivesOnceAfterTheWake) {
  Script script;
  Waker waker;
  // Several files, kept in the order chosen.
  PendingChooser pending = deck_import::choose_deck_files(waker.fn());
  script.wait_asked();
  EXPECT_FALSE(pending.poll()) << "answered before the person did";
  script.answer(std::vector<fs::path>{"/b.pdf", "/a.png", "/c.pdf"});
  waker.wait();
  auto got = pending.poll();
  ASSERT_TRUE(got);
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, (std::vector<fs::path>{"/b.pdf", "/a.png", "/c.pdf"}));
  EXPECT_FALSE(pending.poll()) << "an answer is given once";

  // A cancel is an answer too: nothing chosen.
  Waker second;
  PendingChooser cancelled = import::choose_video(second.fn());
  script.answer(std::nullopt);
  second.wait();
  auto none = cancelled.poll();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST(PendingChooser, DroppingAnOpenChooserClosesIt) {
  Script script;
  Waker waker;
  {
    PendingChooser pending = dialogs::choose_project(waker.fn());
    script.wait_asked();
  }
  script.wait_abandoned();
  choosers::close_all();
  EXPECT_EQ(waker.wakes, 0) << "an abandoned chooser woke the loop";
}

class FileChoices : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    editor.wake = waker.fn();
  }
  // Frames until the pending choice was taken. Other work of the frame (a
  // toast, a background job) wakes the loop too, so a wake alone does not
  // mean the answer is in: frame on each wake until the choice is gone.
  void frame_until_taken() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      {
        std::unique_lock lock(waker.mutex);
        waker.cv.wait_until(lock, deadline, [&] { return waker.wakes > 0; });
        waker.wakes = 0;
      }
      frame();
      if (!editor.file_choice || std::chrono::steady_clock::now() >= deadline) break;
    }
  }
  Script script;
  Waker waker;
};

TEST_F(FileChoices, SaveAsWritesTheChosenFolderAndCancelLeavesTheProjectAlone) {
  open_project();
  frame();
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::SaveAs));
  EXPECT_EQ(script.wait_asked().suggested_name, "demo.palvoro");
  EXPECT_TRUE(editor.save_dialog_open);
  // A second command while the chooser shows opens nothing more.
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::SaveAs));
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  script.answer(std::nullopt);
  frame_until_taken();
  EXPECT_EQ(script.asked(), 1u);
  EXPECT_FALSE(editor.file_choice);
  EXPECT_FALSE(editor.save_dialog_open);
  EXPECT_EQ(editor.project->folder, folder) << "cancelling moved the project";
  auto requests = editor.take_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().kind, RequestKind::SaveAsUnfinished);

  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::SaveAs));
  script.wait_asked(2);
  script.answer(std::vector<fs::path>{dir / "Copy"});
  frame_until_taken();
  // Written behind the window; the frame after takes it in.
  if (editor.project->writer) editor.project->writer->drain();
  frame();
  EXPECT_EQ(editor.project->folder, dir / "Copy.palvoro");
  EXPECT_TRUE(fs::exists(dir / "Copy.palvoro/project.json"));
  requests = editor.take_requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().kind, RequestKind::ProjectSaved);
  EXPECT_EQ(requests.back().path, dir / "Copy.palvoro");
}

TEST_F(FileChoices, CaptionsGoToAnSrtNameThatOverwritesNothingUnasked) {
  open_project();
  Transcript t;
  t.words.push_back(Word{});
  t.words.back().text = "Hello";
  t.words.back().start_ms = 100;
  t.words.back().end_ms = 600;
  editor.project->transcript = t;
  frame();
  test::write_text(dir / "captions.srt", "kept");
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  EXPECT_EQ(script.wait_asked().suggested_name, "demo.srt");
  script.answer(std::vector<fs::path>{dir / "captions.txt"});
  frame_until_taken();
  EXPECT_EQ(test::read_text(dir / "captions.srt"), "kept");
  ASSERT_TRUE(fs::exists(dir / "captions 2.srt"));
  EXPECT_NE(test::read_text(dir / "captions 2.srt").find("Hello"), std::string::npos);
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Captions exported"), titles.end());
}

TEST_F(FileChoices, CaptionsHoldTheNarrationTheStageShowsAndNothingToCaptionWritesNothing) {
  open_project();
  frame();
  // Nothing to caption: the command says so and asks for no file.
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  frame();
  auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Transcribe the recording first"), titles.end());
  EXPECT_FALSE(editor.file_choice);

  // A narration line not spoken yet shows on the stage, so it is a caption.
  NarrationClip line;
  line.id = 7;
  line.text = "Open the settings first";
  line.anchor_source_ms = 2000;
  editor.project->project.narration.push_back(line);
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  script.wait_asked();
  script.answer(std::vector<fs::path>{dir / "lines.srt"});
  frame_until_taken();
  ASSERT_TRUE(fs::exists(dir / "lines.srt"));
  const std::string srt = test::read_text(dir / "lines.srt");
  EXPECT_EQ(srt.rfind("1\n00:00:02,000 --> ", 0), 0u) << srt;
  EXPECT_NE(srt.find("Open the settings first"), std::string::npos) << srt;

  // With narration left out of the captions the line is no caption any more.
  editor.project->style.captions.narration = false;
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  EXPECT_FALSE(editor.file_choice);
  EXPECT_EQ(script.asked(), 1u);

  // A line that lies in a cut maps onto nothing: no empty file, no "exported".
  editor.project->style.captions.narration = true;
  editor.project->project.narration.back().anchor_source_ms = 50000;
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  script.wait_asked(2);
  script.answer(std::vector<fs::path>{dir / "cut.srt"});
  frame_until_taken();
  frame();
  EXPECT_FALSE(fs::exists(dir / "cut.srt"));
  titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Nothing to caption yet"), titles.end());
}

TEST_F(FileChoices, AnAnswerAfterTheProjectClosedChangesNothing) {
  open_project();
  Transcript t;
  t.words.push_back(Word{});
  t.words.back().text = "Hello";
  t.words.back().end_ms = 600;
  editor.project->transcript = t;
  frame();
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::ExportSrt));
  script.wait_asked();
  editor.project.reset();
  script.answer(std::vector<fs::path>{dir / "late.srt"});
  frame_until_taken();
  EXPECT_FALSE(fs::exists(dir / "late.srt"));
  EXPECT_FALSE(editor.file_choice);
}

TEST_F(FileChoices, AChosenFolderThatIsNoProjectIsRefused) {
  editor.app_opens_projects = false;
  fs::create_directories(dir / "plain");
  workflow::guard_command(editor, host, EditorCommand::of(CommandTag::Open));
  EXPECT_EQ(script.wait_asked().title, "Open a project or recording");
  script.answer(std::vector<fs::path>{dir / "plain"});
  frame_until_taken();
  EXPECT_FALSE(editor.project);
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "That isn’t a recording"), titles.end());
}

}  // namespace
}  // namespace palvoro::test
