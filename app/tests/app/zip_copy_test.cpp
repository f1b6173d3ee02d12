// Copying a project as a ZIP: which project, one packing at a time, and the
// outcome as a toast or in the link panel of the link that asked.

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "app/src/app/capture_windows.h"
#include "app/tests/app/app_fixture.h"

namespace palvoro::app {
namespace {

namespace fs = std::filesystem;

// The packer given to the application blocks until release(), so a test can look at the program
// while a packing runs. This works only because packing happens off the test's thread: frame()
// returns while the packer waits, and the same thread calls release() afterwards. `open_` is never
// set back to false, so a packing that starts after the release goes straight through and calling
// release() twice does no harm.
class ZipCopy : public testing::AppTest {
 protected:
  // A packer still waiting would hold the application's exit.
  ~ZipCopy() override { release(); }
  // An onboarded program whose recent list names a project folder.
  App& start_with_project() {
    project_ = dir() / "Videos" / "Demo.palvoro";
    test::write_text(project_ / "project.json", "{}");
    settings::Settings s = onboarded();
    // The first entry has no project.json on disk, so a program that simply took the top of the
    // list would zip the wrong project.
    s.recent = {dir() / "Videos" / "Gone.palvoro", project_};
    write_settings(s);
    zip_packer = [this](const fs::path& project) -> Result<fs::path> {
      {
        std::unique_lock lock(mutex_);
        // Noted before the wait, so `asked_` counts packings that began, finished or not.
        asked_.push_back(project);
        // The predicate covers a release() that came before the wait, whose notification nobody
        // heard.
        released_.wait(lock, [&] { return open_; });
      }
      if (fail_) return fail("the disk is full");
      const fs::path zip = dir() / "Demo.zip";
      test::write_text(zip, "PK");
      return zip;
    };
    return make_app();
  }
  void release() {
    std::lock_guard lock(mutex_);
    open_ = true;
    released_.notify_all();
  }
  // Frames until the job's outcome was taken.
  void until_outcome(const std::string& text) {
    // A failed ASSERT in a helper leaves the helper alone; the calling test runs on.
    ASSERT_TRUE(wakes.until([&] {
      frame();
      return drew(text);
    })) << text;
  }

  fs::path project_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool open_ = false;
  bool fail_ = false;
  std::vector<fs::path> asked_;
  // Without DISPLAY the clipboard refuses, so even a ZIP that was written ends in the "Couldn't
  // zip" message.
  test::ScopedEnv no_display_{"DISPLAY", std::nullopt};
};

TEST_F(ZipCopy, WithoutAProjectThereIsNothingToZip) {
  write_settings(onboarded());
  make_app();
  post(actions::ZipProject{});
  frame();
  EXPECT_TRUE(drew("There\u2019s no project to zip yet"));
}

TEST_F(ZipCopy, TheNewestProjectWithItsDocumentIsZippedOneAtATime) {
  start_with_project();
  // Set before the post because the packer reads it without the mutex.
  fail_ = true;
  post(actions::ZipProject{});
  frame();
  // The first packing is still held here, so this request is turned away; release() must come
  // after that check. The single entry in `asked_` shows that the second one was not queued for
  // later either.
  post(actions::ZipProject{});
  frame();
  EXPECT_TRUE(drew("A project is being zipped"));
  release();
  until_outcome("Couldn\u2019t zip the project");
  EXPECT_TRUE(drew("the disk is full"));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0], project_) << "the recent entry without a project.json is passed over";
}

TEST_F(ZipCopy, ALinksZipShowsItsProgressAndOutcomeInTheLinkPanel) {
  App& a = start_with_project();
  post(actions::Link{link::CopyAndZipProject, link::kNoArgument, {}});
  frame();
  ASSERT_TRUE(a.pending_link());
  ASSERT_TRUE(a.capture_windows().link);
  // The question names the project as the person knows it, without the
  // folder's extension.
  const auto& asked = a.capture_windows().link->state->content;
  ASSERT_TRUE(std::holds_alternative<link_panel::Request>(asked));
  EXPECT_EQ(std::get<link_panel::Request>(asked).title, "Copy \u201cDemo\u201d as a ZIP?");
  post(actions::ApproveLink{});
  frame();
  ASSERT_TRUE(a.pending_link());
  EXPECT_TRUE(a.pending_link()->running);
  const auto& content = a.capture_windows().link->state->content;
  ASSERT_TRUE(std::holds_alternative<link_panel::Working>(content));
  EXPECT_EQ(std::get<link_panel::Working>(content).title, "Zipping \u201cDemo\u201d\u2026");

  release();
  ASSERT_TRUE(wakes.until([&] {
    frame();
    return !a.pending_link()->running;
  }));
  ASSERT_TRUE(a.pending_link()->auto_close);
  // A lower bound, as some time has already passed since the closing time was set.
  EXPECT_GT(*a.pending_link()->auto_close - Clock::now(), std::chrono::seconds(7));
  // No display here, so the clipboard refuses; the panel says so.
  const auto& shown = a.capture_windows().link->state->content;
  ASSERT_TRUE(std::holds_alternative<link_panel::Warning>(shown));
  EXPECT_EQ(std::get<link_panel::Warning>(shown).title, "Couldn\u2019t zip the project");
  EXPECT_FALSE(drew("Couldn\u2019t zip the project")) << "no toast beside the panel";
}

TEST_F(ZipCopy, ADeclinedLinkLetsTheZipReportAsAToast) {
  App& a = start_with_project();
  post(actions::Link{link::CopyAndZipProject, link::kNoArgument, {}});
  frame();
  post(actions::ApproveLink{});
  frame();
  // Declining drops the pending link while its packing is still held, and the job carries on
  // without a panel to report in.
  post(actions::DeclineLink{});
  frame();
  EXPECT_FALSE(a.pending_link());
  release();
  // `fail_` is false here, so this text comes from the clipboard's refusal and not from the
  // packer.
  until_outcome("Couldn\u2019t zip the project");
}

// set(false, true) overrides with false for as long as the setting stays true. effective() only
// answers and forgets nothing; follow() drops the override once it sees another value, so the
// setting's return to true does not bring it back.
TEST(SessionOverride, HoldsOnlyWhileItsSettingKeepsItsValue) {
  SessionOverride o;
  EXPECT_TRUE(o.effective(true));
  o.set(false, true);
  EXPECT_FALSE(o.effective(true));
  EXPECT_FALSE(o.effective(false)) << "the setting now equals the override";
  o.follow(true);
  EXPECT_TRUE(o.is_set());
  o.follow(false);
  EXPECT_FALSE(o.is_set());
  EXPECT_TRUE(o.effective(true));
}

}  // namespace
}  // namespace palvoro::app
