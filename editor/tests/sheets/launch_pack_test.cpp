/*
 * Runs the launch pack through the editor's sheet, then checks its text, folder and worker helpers
 * on their own. The sheet tests open a recorded project, send a command, draw frames and follow
 * one state variant from Form to Running and on to Done, Failed or closed. Text, buttons and
 * shapes are read from what was last drawn, so a frame has to follow a state change before the
 * screen is checked. Some tests skip the real work and plant a plan, a Running state or a titles
 * job straight into the sheet. The helper tests need no open project and call the functions
 * directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <thread>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "compositor/testing/export_fixture.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/launch_pack_sheet.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "editor/src/common/texts.h"

namespace palvoro::test {
namespace {

namespace fs = std::filesystem;
namespace state = launch_pack::state;
using launch_pack::LaunchPackSheet;

class LaunchPack : public SheetFixture {
 protected:
  void SetUp() override {
    open_recording_project();
    frame();
  }
  // Hands out the live sheet inside the editor's export state, not a copy, so a test can also
  // plant a state or a choice that the next frame will draw.
  LaunchPackSheet& sheet() { return exporting().launch; }
  void command(CommandTag tag) { workflow::guard_command(editor, script.host, EditorCommand::of(tag)); }
  // Spoken words over the whole recording, so captions can be made.
  void give_transcript() {
    Transcript t;
    t.language = "en";
    const char* words[] = {"Open", "the", "settings", "and", "pick", "a", "theme."};
    // Words last 200 ms and start 250 ms apart, leaving 50 ms gaps: "Open" runs from 100 to 300,
    // "the" from 350 to 550, and "theme." from 1600 to 1800.
    double at = 100;
    for (const char* w : words) {
      Word word;
      word.text = w;
      word.start_ms = at;
      word.end_ms = at + 200;
      t.words.push_back(word);
      at += 250;
    }
    editor.project->transcript = std::move(t);
    // The transcript was assigned straight into the project, so its revision is raised by hand to
    // mark the change.
    ++editor.project->transcript_revision;
  }
  // The reference points into the plan the sheet keeps. A later call after an edit makes that plan
  // again, so copy it before changing anything.
  const LaunchPlan& plan() { return sheet().plan_for(*editor.project); }
};

TEST_F(LaunchPack, ThePackIsMadeFromTheSheetAndEveryFileIsWhole) {
  give_transcript();
  editor.project->style.fps = 10;  // the pack's videos follow it: fewer 1080p frames to draw
  command(CommandTag::ExportLaunchPack);
  frame();
  ASSERT_TRUE(std::holds_alternative<state::Form>(sheet().state));
  EXPECT_TRUE(has_text("Launch pack"));
  EXPECT_TRUE(has_text("Demo \u00b7 0:02"));
  EXPECT_TRUE(has_text("Before you export"));
  EXPECT_TRUE(has_text("From the transcript"));
  EXPECT_TRUE(has_text("Saves to "));
  frame();
  picture("launch-pack");

  // What the form offers is what the plan can make.
  std::set<std::uint8_t> offered;
  // Asks about output values 0 to 6 one by one. The last argument is true because the transcript
  // was given above; without it the captions would count as unavailable.
  for (std::uint8_t v = 0; v < 7; ++v)
    if (launch_pack::output_status(plan(), Output(v), true).available) offered.insert(v);
  EXPECT_EQ(sheet().outputs, offered);
  // Two outputs are required by value, since the comparison above would also hold if both sets
  // were empty.
  ASSERT_TRUE(offered.count(0));
  ASSERT_TRUE(offered.count(6));

  ASSERT_TRUE(click_button("Export pack"));
  ASSERT_TRUE(sheet().running());
  EXPECT_TRUE(exporting().busy());
  frame();
  EXPECT_TRUE(has_text("Making the launch pack"));
  picture("launch-pack-progress");
  run_until_export_ends();
  // A run that ended in Failed prints its own message here, which tells more than the wrong
  // variant would.
  ASSERT_TRUE(std::holds_alternative<state::Done>(sheet().state))
      << (std::holds_alternative<state::Failed>(sheet().state) ? std::get<state::Failed>(sheet().state).message : "");
  frame();
  EXPECT_TRUE(has_text("Launch pack ready"));
  const auto& done = std::get<state::Done>(sheet().state);
  // The label tells how long this run took, however long that was.
  EXPECT_GT(done.elapsed, 0);
  // The elapsed time is in seconds and the clock text takes milliseconds, hence the factor: 3.2 s
  // is passed as 3200.
  EXPECT_TRUE(has_text("Made in " + export_texts::format_clock(done.elapsed * 1000)));
  picture("launch-pack-done");

  const fs::path folder = dir / "Demo - Launch pack";
  EXPECT_EQ(done.folder, folder);
  std::set<std::uint8_t> accounted;
  for (const auto& m : done.made) {
    accounted.insert(std::uint8_t(m.output));
    // A result holds either the path of the file or the reason it could not be made. The string is
    // read only when the assertion has failed, when the variant does hold it.
    ASSERT_TRUE(std::holds_alternative<fs::path>(m.result)) << std::get<std::string>(m.result);
    const fs::path file = std::get<fs::path>(m.result);
    EXPECT_EQ(file, folder / launch::file_name(m.output, "Demo"));
    ASSERT_TRUE(fs::exists(file)) << file;
    const std::string ext = file.extension().string();
    if (ext == ".mp4" || ext == ".gif" || ext == ".png") {
      // Decodes the whole file and throws the frames away. Only errors are printed, and stderr is
      // joined to the captured output, so an empty string means the decoder had no complaint from
      // start to end.
      EXPECT_EQ(run_command("ffmpeg -v error -i '" + file.string() + "' -f null - 2>&1"), "") << file;
      EXPECT_TRUE(has_text(file.filename().string())) << file;
    }
  }
  for (const auto& [o, reason] : done.skipped) accounted.insert(std::uint8_t(o));
  // Files made and outputs skipped with a reason must add up to what was chosen, so no output can
  // drop out silently.
  EXPECT_EQ(accounted, offered);
  // The captions file is SubRip: numbered cues with "start --> end" lines.
  const auto srt = fsutil::read_file(folder / "Demo.srt");
  ASSERT_TRUE(srt);
  EXPECT_TRUE(std::regex_search(*srt, std::regex(R"(^1\r?\n\d\d:\d\d:\d\d,\d{3} --> \d\d:\d\d:\d\d,\d{3}\r?\n)")))
      << *srt;
  EXPECT_NE(srt->find("settings"), std::string::npos);
  for (const auto& e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename().string().find(".partial-"), std::string::npos) << e.path();

  // Done closes; the choice stays for the next time.
  sheet().outputs.erase(3);
  EXPECT_TRUE(click_button("Done"));
  EXPECT_TRUE(sheet().is_closed());
  command(CommandTag::ExportLaunchPack);
  EXPECT_FALSE(sheet().outputs.count(3));
}

// Cancelling is a request: the sheet stays in Running until the job has stopped, and only then
// closes and leaves a toast.
TEST_F(LaunchPack, ACancelledRunLeavesNothingBehind) {
  editor.project->style.fps = 10;
  command(CommandTag::ExportLaunchPack);
  frame();
  ASSERT_TRUE(click_button("Export pack"));
  ASSERT_TRUE(sheet().running());
  // Opening the sheets again while it runs changes nothing.
  command(CommandTag::ExportLaunchPack);
  command(CommandTag::Export);
  EXPECT_TRUE(sheet().running());
  ASSERT_TRUE(click_button("Cancel"));
  ASSERT_TRUE(sheet().running());
  frame();
  // The job may already have stopped by the time this frame is drawn, so the text is expected only
  // while the run is still on.
  if (sheet().running()) {
    EXPECT_TRUE(has_text("Cancelling\u2026"));
  }
  run_until_export_ends();
  EXPECT_TRUE(sheet().is_closed());
  frame();
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Launch pack cancelled"), titles.end());
  // The folder did not exist before this run, so the cancelled run has to take it away again along
  // with the files in it.
  EXPECT_FALSE(fs::exists(dir / "Demo - Launch pack"));
}

TEST_F(LaunchPack, WithoutATranscriptCaptionsCannotBeChosenAndNothingChosenCannotStart) {
  command(CommandTag::ExportLaunchPack);
  sheet().outputs = {6};  // chosen before, when the edit had words
  frame();
  EXPECT_TRUE(has_text("Needs a transcript"));
  // Drawing the form is what removes a choice the plan can't make: output 6 was set after the
  // sheet opened and is gone one frame later.
  EXPECT_TRUE(sheet().outputs.empty());
  frame();
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button)) {
    if (n->label == "Export pack") {
      EXPECT_TRUE(n->disabled);
    }
  }
  // Enter is the other way to start a run, so it has to be refused as well when nothing is chosen,
  // not just the button.
  script.in.keys.push_back({ui_kit::Key::Enter});
  frame();
  EXPECT_TRUE(std::holds_alternative<state::Form>(sheet().state));
  EXPECT_TRUE(click_button("Cancel"));
  EXPECT_TRUE(sheet().is_closed());
}

TEST_F(LaunchPack, AFindingsGoThereMovesThePlayheadAndCloses) {
  // Asking for the plan first fills the sheet's cache for the present edit. The copy gets its
  // findings replaced and goes back in its place. The second finding starts at 99 000 ms, far past
  // the end of this two-second recording, to try the clamp.
  LaunchPlan p = plan();
  p.findings = {Finding{"Nothing happens for 1.2 s", DeadAir{}, 1500, 2700, Severity::Warning},
                Finding{"Past the end", DeadAir{}, 99000, 99500, Severity::Info}};
  sheet().plan = p;  // the cache is current, so the sheet draws this one
  command(CommandTag::ExportLaunchPack);
  frame();
  EXPECT_TRUE(has_text("Nothing happens for 1.2 s"));
  frame();
  frame();
  std::vector<const ui_kit::AccessNode*> go;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button)) {
    if (n->label == "Show") go.push_back(n);
  }
  // One button per finding, in the order drawn, so the second belongs to the finding past the end.
  ASSERT_EQ(go.size(), 2u);
  EXPECT_TRUE(has_text("Show"));
  script.click(go[1]->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
  EXPECT_TRUE(sheet().is_closed());
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, editor.project->length_ms());  // clamped to the edit
}

TEST_F(LaunchPack, AnEditReplacesThePlanAndStaleOrMiscountedTitlesAreIgnored) {
  LaunchPlan base = plan();
  // Three chapters, of which only the first and third are sent for titles below. The second must
  // keep its name whatever the answer is.
  base.chapters.chapters = {Chapter{"One", "we open the app", 0}, Chapter{"Two", "", 10000},
                            Chapter{"Three", "then we save", 20000}};
  struct Case {
    const char* name;
    std::vector<std::string> answer;
    bool stale;
    std::vector<std::string> expect;
  };
  // With indices 0 and 2, the answers "Opening" and "Saving" go to the first and third chapters.
  // One answer for two indices can't be matched up, so none of it is used.
  const Case cases[] = {
      {"applied", {"Opening", "Saving"}, false, {"Opening", "Two", "Saving"}},
      {"wrong count", {"Opening"}, false, {"One", "Two", "Three"}},
      {"older plan", {"Opening", "Saving"}, true, {"One", "Two", "Three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchPackSheet s;
    s.plan = base;
    // Marks the planted plan as made for the present edit, so that only the request's revision
    // decides whether an answer is stale.
    s.plan_revision = launch_pack::edit_counter(*editor.project);
    // A titler that answers once let go (or once the case ends).
    std::promise<void> let_go;
    // The job waits on the promise, so the first poll surely comes before its answer. If an
    // assertion leaves the case early, let_go is destroyed before s because it was declared later.
    // An abandoned promise also ends the wait, so the job isn't left blocked while the sheet is
    // torn down.
    ASSERT_TRUE(s.titles_job.start("chapter-titles", AtQuit::Stop, {},
                                   [held = let_go.get_future().share(), answer = c.answer](const CancelFlag&) {
                                     held.wait();
                                     return answer;
                                   }));
    s.title_indices = {0, 2};
    // Being one off is enough: an answer counts only when the revision it was asked for equals the
    // plan's.
    s.titles_request_revision = c.stale ? s.plan_revision + 1 : s.plan_revision;
    s.poll_titles(script.host, *editor.project);
    EXPECT_TRUE(s.titles_job);  // nothing yet: still waiting
    let_go.set_value();
    // Waits up to a minute for the job to end, so that the next poll finds the answer instead of
    // racing the worker.
    ASSERT_TRUE(s.titles_job.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
    s.poll_titles(script.host, *editor.project);
    // The job is let go even when its answer was ignored; otherwise a rejected answer would be
    // polled again.
    EXPECT_FALSE(s.titles_job);
    std::vector<std::string> titles;
    for (const Chapter& ch : s.plan->chapters.chapters) titles.push_back(ch.title);
    EXPECT_EQ(titles, c.expect);
    EXPECT_EQ(s.titles_applied, c.expect[0] == "Opening");
  }

  // An edit makes the plan again, and a titler started for it answers the new plan.
  LaunchPackSheet s;
  (void)s.plan_for(*editor.project);
  // Comparing addresses shows that the caller gets the sheet's own plan and not a copy.
  EXPECT_EQ(&s.plan_for(*editor.project), &*s.plan);
  editor.project->set_playhead_clamped(0);
  // Raising the revision by hand stands for an edit. Moving the playhead alone is no such change
  // to the project's content.
  ++editor.project->edit_revision;
  const std::uint64_t before = s.plan_revision;
  (void)s.plan_for(*editor.project);
  EXPECT_NE(s.plan_revision, before);
}

TEST_F(LaunchPack, AFailedRunShowsWhyAndTryAgainReturnsToTheForm) {
  // A run whose job answered with a failure.
  state::Running run;
  run.folder = dir / "Demo - Launch pack";
  run.started = std::chrono::steady_clock::now();
  *run.outcome = launch_pack::Finished{std::string("The launch pack stopped unexpectedly.")};
  // The outcome is already filled in, so the next frame finds the run finished and moves to Failed
  // without a worker ever having started.
  sheet().state = std::move(run);
  frame();
  ASSERT_TRUE(std::holds_alternative<state::Failed>(sheet().state));
  // The frame that takes the outcome may have begun with the progress sheet, so another is drawn
  // before the texts are read.
  frame();
  EXPECT_TRUE(has_text("The launch pack failed"));
  EXPECT_TRUE(has_text("The launch pack stopped unexpectedly."));
  picture("launch-pack-failed");
  EXPECT_TRUE(click_button("Try again"));
  EXPECT_TRUE(std::holds_alternative<state::Form>(sheet().state));
}

// The progress sheet names what each bar counts: the file being made above,
// the whole pack below it with how far through the files it is, and a time
// left worked out from the pack's pace as the export's is.
TEST_F(LaunchPack, TheProgressBarsAreLabelledAndTheTimeLeftIsShown) {
  state::Running run;
  run.folder = dir / "Demo - Launch pack";
  // The start is set back 40 s to agree with the pace samples below, which go from 0 to 400 in
  // steps of 10 a second, 1000 being the whole pack.
  run.started = std::chrono::steady_clock::now() - std::chrono::seconds(40);
  // Steady progress for 40 s: 1 % of the pack a second.
  for (int t = 0; t <= 40; ++t) run.pace.note(t, std::uint64_t(t) * 10);
  launch::LaunchProgress p;
  // The index counts from zero, so 1 of 5 is shown as "2 of 5". The file is 80 of 100 done while
  // the pack stands at 0.4, which keeps the two bars apart.
  p.index = 1;
  p.count = 5;
  p.done = 80;
  p.total = 100;
  p.fraction = 0.4;
  p.output = Output::Full;
  run.progress = p;
  sheet().state = std::move(run);
  frame();
  frame();
  ASSERT_TRUE(sheet().running());
  // The pace was set 40 s into the run: the frame read is drawn at that
  // moment again, however long the first frames took on a busy machine.
  std::get<state::Running>(sheet().state).started = std::chrono::steady_clock::now() - std::chrono::seconds(40);
  frame();
  // Gives the top edge of the first drawn text that contains the words, or nothing when none does.
  // Y grows downwards, so a smaller value is higher on the screen.
  auto top_of = [&](std::string_view text) -> std::optional<float> {
    for (const ui_kit::Shape& s : script.host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text.find(text) != std::string::npos) return s.rect.min.y;
    return std::nullopt;
  };
  const auto file = top_of(launch_pack::output_name(Output::Full));
  const auto pack = top_of("Whole pack \u00b7 2 of 5");
  ASSERT_TRUE(file);
  ASSERT_TRUE(pack);
  EXPECT_LT(*file, *pack) << "the file's bar comes first, the whole pack's under it";
  // 60 % left at 1 % a second: a minute, give or take the range.
  bool time_left = false;
  // The pieces must sit in a single text shape, so a "1:00" drawn elsewhere can't pass for the
  // time left.
  for (const ui_kit::Shape& s : script.host.shapes())
    if (s.kind == ui_kit::ShapeKind::Text && s.text.find("elapsed \u00b7 ") != std::string::npos &&
        s.text.find(" left") != std::string::npos && s.text.find("1:00") != std::string::npos)
      time_left = true;
  EXPECT_TRUE(time_left) << "no time left beside the time elapsed";
  picture("launch-pack-progress-labelled");
}

TEST(LaunchPackTexts, RowsFolderAndPathTexts) {
  LaunchPlan p;
  // The lengths sit on both sides of a half second: 3 599 400 ms rounds down to 59:59, while the
  // thumbnail's 3 599 500 ms rounds up and carries into the hour as 1:00:00.
  p.total_ms = 3599400;
  p.short_cut = Cut{{{0, 20000}}, 1};
  // The parts last 10 000 and 5600 ms, together 15.6 s, which is shown as 0:16.
  p.vertical = Cut{{{0, 10000}, {30000, 35600}}, 1};
  p.thumbnail = StillMoment{3599500, 1, false};
  p.chapters.chapters = {Chapter{"Intro", "", 0}, Chapter{"Setup", "", 60000}};
  struct Case {
    Output output;
    bool transcript;
    std::string text;
    bool available;
  };
  const Case cases[] = {
      {Output::Full, false, "59:59", true},  // 59 min 59.4 s
      {Output::Short, false, "0:20", true},
      {Output::Vertical, false, "0:16 \u00b7 2 parts", true},
      {Output::Gif, false, "Nothing to cut", false},
      {Output::Thumbnail, false, "Frame at 1:00:00", true},  // 59 min 59.5 s
      {Output::Chapters, false, "2 chapters", true},
      {Output::Captions, false, "Needs a transcript", false},
      {Output::Captions, true, "From the transcript", true},
  };
  for (const Case& c : cases) {
    const auto got = launch_pack::output_status(p, c.output, c.transcript);
    EXPECT_EQ(got.text, c.text) << int(c.output);
    EXPECT_EQ(got.available, c.available) << int(c.output);
  }
  // A plan with nothing filled in still gets a reason for each output asked about here, not an
  // empty label.
  LaunchPlan empty;
  EXPECT_EQ(launch_pack::output_status(empty, Output::Full, false).text, "Nothing to cut");
  EXPECT_EQ(launch_pack::output_status(empty, Output::Thumbnail, false).text, "Nothing to show");
  EXPECT_EQ(launch_pack::output_status(empty, Output::Chapters, false).text, "Too short");
  // A short edit whose short cut keeps all of it offers no second copy.
  LaunchPlan whole;
  whole.total_ms = 15000;
  // One part from 0 to 15 000 ms covers the full length, so it would repeat the full video.
  // Starting at 1200 ms instead leaves 13.8 s and makes it a cut worth offering.
  whole.short_cut = Cut{{{0, 15000}}, 1};
  const auto same = launch_pack::output_status(whole, Output::Short, false);
  EXPECT_EQ(same.text, "Same as the full demo: nothing to cut");
  EXPECT_FALSE(same.available);
  whole.short_cut = Cut{{{1200, 15000}}, 1};  // an idle opening trimmed: a cut of its own
  EXPECT_TRUE(launch_pack::output_status(whole, Output::Short, false).available);

  EXPECT_EQ(launch_pack::saves_to_text("/work/Demo - Launch pack"), "Saves to work / Demo - Launch pack");
  // Only the last two parts of the path are shown. Directly under the root the parent has no name,
  // which leaves the two spaces.
  EXPECT_EQ(launch_pack::saves_to_text("/Demo - Launch pack"), "Saves to  / Demo - Launch pack");

  TempDir home("home");
  // Points HOME at a temporary folder, so the shortening to "~" doesn't depend on who runs the
  // test.
  ScopedEnv env("HOME", home.path().string());
  EXPECT_EQ(pieces::short_path(home / "Videos" / "Demo"), "~/Videos/Demo");
  EXPECT_EQ(pieces::short_path("/srv/Demo"), "/srv/Demo");
  // A folder next to home shares its parent but isn't inside it, so its path stays in full.
  EXPECT_EQ(pieces::short_path(home.path().parent_path() / "other"), (home.path().parent_path() / "other").string());
}

TEST(LaunchPackTexts, DefaultFolderBesideTheProjectOrTheRecording) {
  EditorState e;
  // The three steps take away one source at a time: the project's folder is preferred, then the
  // recording's, and with neither the name stands alone as a relative path.
  e.project.recording = "/rec/Demo recording";
  e.folder = fs::path("/work/Demo.palvoro");
  EXPECT_EQ(launch_pack::default_folder(e), fs::path("/work") / (e.name() + " - Launch pack"));
  e.folder.reset();
  EXPECT_EQ(launch_pack::default_folder(e), fs::path("/rec") / (e.name() + " - Launch pack"));
  e.project.recording.clear();
  EXPECT_EQ(launch_pack::default_folder(e), fs::path(e.name() + " - Launch pack"));
}

TEST(LaunchPackWorker, ProgressIsThrottledButTheEndOfAnOutputAlwaysGoesOut) {
  std::vector<launch::LaunchProgress> sent;
  auto report = launch_pack::report_progress(
      [&](launch_pack::LaunchMessage m) { sent.push_back(m); });
  launch::LaunchProgress p;
  p.total = 10;
  for (std::uint64_t d = 0; d <= 10; ++d) {
    p.done = d;
    report(p);
  }
  // The first report goes out at once, the rest within 50 ms but the last are dropped.
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent.front().done, 0u);
  EXPECT_EQ(sent.back().done, 10u);
  EXPECT_LT(sent.size(), 11u);
}

TEST(LaunchPackWorker, ACancelledRunRemovesTheFolderItMadeButNotOneThatWasThere) {
  TempDir dir("launch-worker");
  // The jobs are moved into the worker, so each round builds its own list.
  for (bool existed : {false, true}) {
    const fs::path folder = dir / (existed ? "kept" : "made");
    if (existed) fs::create_directories(folder);
    std::vector<launch::LaunchJob> jobs;
    jobs.push_back({launch::WriteText{"00:00 Intro\n"}, folder / "chapters.txt", Output::Chapters});
    CancelFlag cancel;
    // Raised before the worker starts, so the text file must not appear in either round. What
    // differs is the folder: it is removed when the run made it and kept when it was there before.
    cancel.cancel();
    const launch_pack::Finished end = launch_pack::run_worker(std::move(jobs), [](launch_pack::LaunchMessage) {}, cancel);
    EXPECT_TRUE(std::holds_alternative<launch::LaunchCancelled>(end.result));
    EXPECT_EQ(fs::exists(folder), existed);
    EXPECT_FALSE(fs::exists(folder / "chapters.txt"));
  }
}

}  // namespace
}  // namespace palvoro::test
