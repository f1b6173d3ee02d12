// Quick exports of a real project: names in "Exports", a job's reports and
// its answer, cancelling, failures, and the copy that lands on the
// clipboard.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "app/src/quick_export/job.h"
#include "app/src/quick_export/quick_exports.h"
#include "app/tests/quick_export/project_fixture.h"
#include "app/tests/support/wakes.h"
#include "compositor/testing/export_fixture.h"
#include "base/src/unicode.h"
#include "base/testing/testing.h"
#include "platform/src/clipboard/clipboard.h"
#include "platform/testing/xvfb_server.h"

namespace palvoro::quick_export {
namespace {

namespace fs = std::filesystem;

// Ten frames a second over the fixture's half-second project gives 0.5 × 10 = 5 frames, the total
// that the tests below expect. Changing the rate here or the project's length there changes that
// number.
exporting::ExportSettings small_request() {
  exporting::ExportSettings r;
  r.fps = 10;
  r.height = 720;
  r.quality = exporting::Quality::Web;
  return r.normalized();
}

using test_support::names_in;
TEST(QuickExportNames, BaseNameAndRoute) {
  const std::pair<const char*, const char*> bases[] = {
      {"Demo 1", "Demo 1"}, {"a/b:c", "a-b-c"}, {"  spaced  ", "spaced"}, {"   ", "Recording"}, {"", "Recording"}};
  for (const auto& [in, want] : bases) EXPECT_EQ(file_base_name(in), want) << in;

  const fs::path a = "/v/A.palvoro", b = "/v/B.palvoro";
  struct Case {
    const char* name;
    std::optional<fs::path> editor;
    std::optional<PanelStatusForRoute> current;
    Route want;
  };
  // Two paths are spelled unlike `a`, as "/v//A.palvoro/" and "/v/./A.palvoro", and must still
  // count as the same project. The two flags say whether a job runs and whether the panel shows.
  // An open editor wins even while a job runs, and a running job gives Busy even when it belongs
  // to another project.
  const Case cases[] = {
      {"open in the editor", fs::path("/v//A.palvoro/"), PanelStatusForRoute{a, true, true}, Route::Editor},
      {"nothing yet", b, std::nullopt, Route::Start},
      {"a job runs", std::nullopt, PanelStatusForRoute{b, true, true}, Route::Busy},
      {"its panel shows", std::nullopt, PanelStatusForRoute{fs::path("/v/./A.palvoro"), false, true}, Route::Reuse},
      {"panel closed", std::nullopt, PanelStatusForRoute{a, false, false}, Route::Start},
      {"another project's panel", std::nullopt, PanelStatusForRoute{b, false, true}, Route::Start},
  };
  test::for_each_case(cases, [&](const Case& c) { EXPECT_EQ(route(a, c.editor, c.current), c.want); });
}

// The project's name has a colon in it, so the names of saved files show the replacement: "Demo:
// take" becomes "Demo- take.mp4".
class QuickExportJobTest : public test::TempDirTest {
 protected:
  void SetUp() override { project_ = testing::write_project(dir(), "Demo: take", 0.5); }
  fs::path exports() const { return path("out") / "Exports"; }
  fs::path project_;
  // Both variables are set while the fixture object is built, before SetUp, so they already hold
  // when the project is written. path() has to work that early; the TempDirTest base is built
  // before these members.
  test::ScopedEnv appdata_{"APPDATA", path("data").string()};
  test::ScopedEnv localdata_{"LOCALAPPDATA", path("data").string()};
};

TEST_F(QuickExportJobTest, OutputNamesTakeTheFirstFreeNameAndMakeTheFolder) {
  auto first = output_names(exports(), "Demo");
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(fs::is_directory(exports()));
  EXPECT_EQ(first->final_path, exports() / "Demo.mp4");
  EXPECT_EQ(first->temp_path, exports() / ".Demo.partial.mp4");
  // A file, a folder and a dangling link all take their names.
  test::write_text(exports() / "Demo.mp4", "x");
  fs::create_directories(exports() / "Demo 2.mp4");
  // The link's target does not exist, so a check that follows links would take this name for free.
  // With Demo, Demo 2 and Demo 3 taken, the number goes on to 4, in the partial file's name as
  // well.
  fs::create_symlink(path("nowhere"), exports() / "Demo 3.mp4");
  auto next = output_names(exports(), "Demo");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->final_path, exports() / "Demo 4.mp4");
  EXPECT_EQ(next->temp_path, exports() / ".Demo 4.partial.mp4");

  // A file where the folder should be.
  test::write_text(path("blocked"), "");
  auto blocked = output_names(path("blocked") / "Exports", "Demo");
  ASSERT_FALSE(blocked);
  // rfind with position 0 can match at the start alone, so this checks the prefix and leaves open
  // the system's reason after it.
  EXPECT_EQ(blocked.error().rfind("creating " + (path("blocked") / "Exports").string() + ": ", 0), 0u)
      << blocked.error();

  // Room on the disk: the error text passes through unchanged.
  EXPECT_EQ(disk_full_message(dir(), "writing frames: broken pipe"), "writing frames: broken pipe");
}

TEST_F(QuickExportJobTest, SavesIntoExportsUnderAFreeNameReportingStepsAndFrames) {
  std::vector<QuickExportMsg> seen;
  const ProgressSink sink = [&](QuickExportMsg m) { seen.push_back(std::move(m)); };
  Outcome done = run(project_, false, small_request(), exports(), CancelFlag{}, sink);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->path, exports() / "Demo- take.mp4");
  EXPECT_FALSE(done->copied);
  EXPECT_EQ(names_in(exports()), std::vector<std::string>{"Demo- take.mp4"});
  // ffprobe prints a line for each stream, and p=0 drops the section name, which leaves "h264,720"
  // for the picture. Searching for it lets an audio line stand beside it; timeout ends a stuck
  // ffprobe after 20 seconds.
  const std::string probe = test::run_command("timeout 20 ffprobe -v error -show_entries stream=codec_name,height -of csv=p=0 '" +
                                           done->path.string() + "'");
  EXPECT_NE(probe.find("h264,720"), std::string::npos) << probe;

  ASSERT_FALSE(seen.empty());
  ASSERT_TRUE(std::holds_alternative<msg::Stage>(seen.front()));
  EXPECT_EQ(std::get<msg::Stage>(seen.front()).label, "Opening the project\u2026");
  // The first frame is reported at once and the last one always.
  std::vector<msg::Frames> frames;
  for (const auto& m : seen)
    if (auto* f = std::get_if<msg::Frames>(&m)) frames.push_back(*f);
  // Reports between the first and the last may be left out, so two are enough although the total
  // is 5.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_EQ(frames.front().done, 1u);
  EXPECT_EQ(frames.back().done, frames.back().total);
  EXPECT_EQ(frames.back().total, 5u);

  // Again: the next free name, and still no partial file.
  Outcome again = run(project_, false, small_request(), exports(), CancelFlag{}, [](QuickExportMsg) {});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->path, exports() / "Demo- take 2.mp4");
  // The list is in byte order: after "Demo- take" a space (0x20) sorts before a dot (0x2e), so the
  // second file comes first.
  EXPECT_EQ(names_in(exports()), (std::vector<std::string>{"Demo- take 2.mp4", "Demo- take.mp4"}));
}

TEST_F(QuickExportJobTest, CancelAndFailureLeaveNoFile) {
  // Cancelled between frames.
  CancelFlag cancel;
  // The sink cancels at the first Frames report, with frame 1 of 5 done, so the export is stopped
  // from its own callback while it is under way.
  Outcome cancelled = run(project_, false, small_request(), exports(), cancel, [&](QuickExportMsg m) {
    if (std::holds_alternative<msg::Frames>(m)) cancel.cancel();
  });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), kCancelled);
  EXPECT_EQ(names_in(exports()), std::vector<std::string>{});

  // A project that does not open says why, whole, and writes nothing.
  test::write_text(project_ / "project.json", "{ broken");
  // The backup goes too, so that no intact copy of the project is left to open instead.
  fs::remove(project_ / "project.json.bak");
  Outcome broken = run(project_, false, small_request(), exports(), CancelFlag{}, [](QuickExportMsg) {});
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().rfind("opening " + project_.string() + ": ", 0), 0u) << broken.error();
  EXPECT_EQ(names_in(exports()), std::vector<std::string>{});
}

using test_support::Wakes;

// A job followed as the window follows it: what it reported, in the order
// its reports ran, and its outcome once its answer ran.
struct Heard {
  std::vector<QuickExportMsg> reports;
  std::optional<Outcome> outcome;
  // Counts the reports that run once `outcome` is set; anything above 0 means the answer did not
  // come last.
  std::size_t reports_after_outcome = 0;
};

// Both callbacks hold `heard` by reference, so it must outlive the job. The test declares each
// Heard before its job, which makes the job go first at the end.
Result<QuickExportJob> start_heard(const fs::path& project, const fs::path& folder, Wakes& wakes, Heard& heard) {
  return start(
      project, small_request(), folder, false, wakes.wake(),
      [&heard](QuickExportMsg m) {
        if (heard.outcome) ++heard.reports_after_outcome;
        heard.reports.push_back(std::move(m));
      },
      [&heard](Outcome o) { heard.outcome = std::move(o); });
}

// The steps and frames come as the job's reports and the outcome as its
// answer, after the last of them, and nothing comes after it; the person's
// Cancel stops the export and still answers, with no file left.
TEST_F(QuickExportJobTest, TheJobReportsOnItsWayAndAnswersLastCancelledToo) {
  Wakes wakes;
  Heard saved;
  auto job = start_heard(project_, exports(), wakes, saved);
  ASSERT_TRUE(job) << job.error().to_string();
  ASSERT_TRUE(wakes.until([&] {
    job->follow();
    return saved.outcome.has_value();
  }));
  // Having the outcome does not show that nothing follows it. So the test waits up to a minute for
  // the work to end and follows once more: a report queued behind the answer would run now and be
  // counted.
  ASSERT_TRUE(job->jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  job->follow();
  EXPECT_EQ(saved.reports_after_outcome, 0u);
  EXPECT_FALSE(job->job.pending());
  ASSERT_TRUE(*saved.outcome) << saved.outcome->error();
  EXPECT_EQ((*saved.outcome)->path, exports() / "Demo- take.mp4");
  ASSERT_FALSE(saved.reports.empty());
  ASSERT_TRUE(std::holds_alternative<msg::Stage>(saved.reports.front()));
  EXPECT_EQ(std::get<msg::Stage>(saved.reports.front()).label, "Opening the project\u2026");
  std::uint64_t done = 0;
  for (const auto& m : saved.reports)
    if (auto* f = std::get_if<msg::Frames>(&m)) {
      // Strictly greater, from a start of 0: reports of 1, 2, 5 pass, while 1, 3, 3 fail on the
      // repeat. Gaps are allowed.
      EXPECT_GT(f->done, done) << "frames in the order they were made";
      done = f->done;
      EXPECT_EQ(f->total, 5u);
    }
  EXPECT_EQ(done, 5u) << "the last frame is always reported";

  Heard cancelled;
  auto second = start_heard(project_, exports(), wakes, cancelled);
  ASSERT_TRUE(second) << second.error().to_string();
  second->cancel();
  ASSERT_TRUE(wakes.until([&] {
    second->follow();
    return cancelled.outcome.has_value();
  }));
  ASSERT_FALSE(*cancelled.outcome);
  EXPECT_EQ(cancelled.outcome->error(), kCancelled);
  ASSERT_TRUE(second->jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  second->follow();
  EXPECT_EQ(cancelled.reports_after_outcome, 0u);
  EXPECT_EQ(names_in(exports()), std::vector<std::string>{"Demo- take.mp4"}) << "the partial file went";
}

class QuickExportsTest : public QuickExportJobTest {
 protected:
  void SetUp() override {
    QuickExportJobTest::SetUp();
    test::write_text(path("export-settings.json"), R"({"mp4": {"fps": 10, "height": 720, "quality": "web"}})");
  }
  // Puts effects the test can see in place of the real ones: a repaint wakes the waiting test, a
  // reveal just notes the path, and the display has a fixed size. The reveal hook holds this
  // fixture, which outlives the QuickExports that each test keeps as a local variable.
  QuickExports::Hooks hooks() {
    QuickExports::Hooks h;
    h.repaint = wakes_.wake();
    h.reveal = [this](const fs::path& p) { revealed_.push_back(p); };
    h.settings_file = path("export-settings.json");
    h.display = [] {
      Display d;
      d.frame = {0, 0, 1280, 720};
      d.visible_frame = {0, 0, 1280, 700};
      return d;
    };
    return h;
  }
  // Starts while the fixture is built, and a failed start is kept as an error, so a test can skip
  // instead of failing. As it is declared before the other members here, it is destroyed after
  // them.
  Result<std::unique_ptr<platform::testing::XvfbServer>> server_ = platform::testing::XvfbServer::start(320, 240);
  Wakes wakes_;
  std::vector<fs::path> revealed_;
};

TEST_F(QuickExportsTest, ThePanelSavesCopiesAndCancelsThroughTheActions) {
  if (!server_) GTEST_SKIP() << "no X display for the panels and the clipboard: " << server_.error().to_string();
  QuickExports q(hooks());
  q.open_after_recording(project_);
  ASSERT_TRUE(q.current());
  // Stays bound to one state object through saving, copying and cancelling, so each check sees
  // what was written there last. It must not be used after DismissQuickExport below, which drops
  // that state.
  const PanelState& view = *q.current()->panel->state;
  EXPECT_EQ(view.name, "Demo: take");
  EXPECT_EQ(view.duration, "0:00");
  EXPECT_EQ(view.description, "MP4 \u00b7 720p \u00b7 10 fps \u00b7 H.264 \u00b7 Web");
  EXPECT_EQ(view.status, PanelStatus(status::Ready{}));

  // Save MP4.
  Requests out;
  ASSERT_TRUE(q.handle(actions::QuickExport{false}, path("out"), out));
  EXPECT_TRUE(q.busy());
  EXPECT_EQ(std::get<status::Exporting>(view.status).label, "Starting\u2026");
  Requests got;
  ASSERT_TRUE(wakes_.until([&] {
    // Each poll overwrites `got`, so the check after the wait sees the requests of the very poll
    // that left no job running.
    got = q.poll();
    return !q.busy();
  }));
  EXPECT_TRUE(got.attention);
  const auto* saved = std::get_if<status::Saved>(&view.status);
  ASSERT_NE(saved, nullptr);
  EXPECT_FALSE(saved->copy);
  EXPECT_EQ(saved->path, (exports() / "Demo- take.mp4").string());
  ASSERT_TRUE(q.current()->last);
  ASSERT_TRUE(q.handle(actions::RevealQuickExport{}, path("out"), out));
  EXPECT_EQ(revealed_, std::vector<fs::path>{exports() / "Demo- take.mp4"});

  // Copy: the file goes on the clipboard as a file.
  ASSERT_TRUE(q.handle(actions::QuickExport{true}, path("out"), out));
  ASSERT_TRUE(wakes_.until([&] {
    q.poll();
    return !q.busy();
  }));
  const auto* copied = std::get_if<status::Saved>(&view.status);
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->copy);
  ASSERT_TRUE(fs::is_regular_file(copied->path));
  EXPECT_EQ(fs::path(copied->path).extension(), ".mp4");
  const std::string uris = test::run_command("timeout 10 xclip -selection clipboard -o -t text/uri-list 2>&1");
  EXPECT_NE(uris.find("file://"), std::string::npos) << uris;
  const std::vector<fs::path> one{copied->path};
  EXPECT_NE(uris.find(std::string(unicode::trim(platform::clipboard::uri_list(one)))), std::string::npos) << uris;
  // An X selection is served by the program that owns it, so the clipboard may be shut down only
  // after xclip has read it, and while the X server still runs.
  platform::clipboard::shut_down();

  // Cancel: the panel is ready again and no third file appears.
  ASSERT_TRUE(q.handle(actions::QuickExport{false}, path("out"), out));
  ASSERT_TRUE(q.handle(actions::CancelQuickExport{}, path("out"), out));
  ASSERT_TRUE(wakes_.until([&] {
    q.poll();
    return !q.busy();
  }));
  // A cancelled job ends in Ready and not in Failed, although its outcome is an error, kCancelled.
  EXPECT_EQ(view.status, PanelStatus(status::Ready{}));
  EXPECT_EQ(names_in(exports()), std::vector<std::string>{"Demo- take.mp4"});

  // Dismissing without a job drops the state; other actions are not ours.
  ASSERT_TRUE(q.handle(actions::DismissQuickExport{}, path("out"), out));
  EXPECT_FALSE(q.current());
  EXPECT_FALSE(q.handle(actions::Quit{}, path("out"), out));
}

TEST_F(QuickExportsTest, ARunningExportOutlivesItsPanelAndANewerRecording) {
  if (!server_) GTEST_SKIP() << "no X display for the panels and the clipboard: " << server_.error().to_string();
  QuickExports q(hooks());
  q.open_after_recording(project_);
  Requests out;
  q.handle(actions::QuickExport{false}, path("out"), out);
  // A newer recording takes the panel; the running job moves on, watched.
  const fs::path newer = testing::write_project(dir(), "Newer", 0.5);
  q.open_after_recording(newer);
  ASSERT_EQ(q.further().size(), 1u);
  EXPECT_FALSE(q.further()[0].panel);
  EXPECT_EQ(q.current()->project_folder, newer);
  // Its outcome reveals the file.
  ASSERT_TRUE(wakes_.until([&] {
    q.poll();
    return q.further().empty();
  }));
  // This job lost its panel, so there is no place to show Saved and the file is revealed unasked.
  // A job that still has its panel waits for RevealQuickExport, as the test above shows.
  EXPECT_EQ(revealed_, std::vector<fs::path>{exports() / "Demo- take.mp4"});

  // A failing further job leaves a notice for the launcher.
  test::write_text(newer / "project.json", "{ broken");
  // The panel for "Newer" is open already, so breaking the project now makes the export job fail
  // and not the opening of the panel.
  fs::remove(newer / "project.json.bak");
  q.handle(actions::QuickExport{false}, path("out"), out);
  q.open_after_recording(project_);
  Requests got;
  ASSERT_TRUE(wakes_.until([&] {
    Requests r = q.poll();
    // Kept from the poll that brings the notice, since a later poll without one would otherwise
    // overwrite it before the wait ends.
    if (r.launcher_notice) got = r;
    return q.further().empty();
  }));
  ASSERT_TRUE(got.launcher_notice);
  EXPECT_EQ(got.launcher_notice->rfind("Exporting \u201cNewer\u201d failed: opening ", 0), 0u) << *got.launcher_notice;

  // Closing the panel while the job runs keeps the state; Edit asks to open
  // the project.
  q.handle(actions::QuickExport{false}, path("out"), out);
  q.handle(actions::DismissQuickExport{}, path("out"), out);
  ASSERT_TRUE(q.current());
  EXPECT_FALSE(q.current()->panel);
  Requests edit;
  q.handle(actions::OpenQuickExport{}, path("out"), edit);
  EXPECT_EQ(edit.open_project, project_);
  // No poll has run since the last save was started, so that job still counts as running and
  // cancel_all has something to stop.
  EXPECT_TRUE(q.cancel_all());
}

}  // namespace
}  // namespace palvoro::quick_export
