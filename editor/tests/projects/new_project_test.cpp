// New projects without a screen recording (blank, from a PDF), the page
// pictures of a PDF, the deck checks and the import job that runs them.

#include "editor/src/projects/new_project.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <condition_variable>
#include <mutex>

#include "base/src/window_jobs.h"
#include "compositor/src/export/pdf_page_files.h"
#include "compositor/src/pictures/images.h"
#include "editor/src/session/import_job.h"
#include "editor/src/projects/zip_package.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/home/home_fixture.h"
#include "editor/testing/pdf_fixture.h"
#include "recording-format/src/metadata.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/script.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using test::HomeFixture;
using test::make_pdf;

// A short still video to import.
fs::path make_video(const fs::path& path, double seconds) {
  RgbaPicture p{160, 120, std::vector<std::uint8_t>(160 * 120 * 4, 90)};
  fs::create_directories(path.parent_path());
  EXPECT_TRUE(pdf::write_page_movie(p, path, seconds));
  return path;
}

// Names only, sorted, since a directory iterator promises no order. A folder that can't be opened
// gives an empty list instead of an exception, so a check for "empty" also holds when the folder
// was never made.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

class NewProject : public HomeFixture {
 protected:
  // Only a path: tests that need something there beforehand create it, and the rest leave that to
  // the code they call.
  fs::path projects = dir / "projects";
};

TEST_F(NewProject, ABlankProjectOpensWithOneSlideOverAMarkedOneSecondPlaceholder) {
  fs::create_directories(projects);
  auto made = home::new_empty_project(projects / "Untitled", CancelFlag());
  PV_ASSERT_OK(made);
  // The result has two layers: an error when making the project failed, and an empty value when it
  // was cancelled. Hence the double dereference to reach the path.
  ASSERT_TRUE(*made);
  EXPECT_EQ(**made, projects / "Untitled.palvoro");
  // A project is a pair: the recording folder "Untitled" and the project folder "Untitled.palvoro"
  // beside it. The exact list also shows that nothing else was left there.
  EXPECT_EQ(entries(projects), (std::vector<std::string>{"Untitled", "Untitled.palvoro"}));

  auto state = EditorState::open(**made);
  PV_ASSERT_OK(state);
  ASSERT_EQ(state->project.slices.size(), 1u);
  EXPECT_TRUE(state->project.slices[0].slide) << "the placeholder's clip is gone";
  ASSERT_EQ(state->project.slides.size(), 1u);
  EXPECT_EQ(state->project.slides[0].template_, SlideTemplate::Title);
  EXPECT_FALSE(state->dirty);

  auto meta = Metadata::read(projects / "Untitled");
  PV_ASSERT_OK(meta);
  ASSERT_FALSE(meta->sessions.empty());
  for (const auto& s : meta->sessions) EXPECT_TRUE(s.placeholder);
  // Milliseconds: anything from 900 to 1100 counts as the one second.
  EXPECT_NEAR(state->recording_length_ms(), 1000, 100);
  // The placeholder video went through the private work folder and is gone
  // (the folder is the user's: other programs' placeholders may be there).
  const std::string ours = "palvoro-blank-" + std::to_string(::getpid()) + "-";
  for (const auto& name : entries(home::private_work_folder()))
    EXPECT_EQ(name.find(ours), std::string::npos) << name;
}

TEST_F(NewProject, NothingThatExistedBeforeIsUsedOrRemoved) {
  // A taken recording name, and a project name taken by itself.
  for (const char* taken : {"Taken", "Other.palvoro"}) {
    test::write_text(projects / taken / "keep.txt", "mine");
  }
  // Each name has just one half of its pair taken: "Taken" the recording folder, "Other" the
  // project folder. Either half is enough to refuse.
  for (const char* name : {"Taken", "Other"}) {
    SCOPED_TRACE(name);
    auto made = home::new_empty_project(projects / name, CancelFlag());
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(test::read_text(projects / "Taken" / "keep.txt"), "mine");
  EXPECT_EQ(test::read_text(projects / "Other.palvoro" / "keep.txt"), "mine");
  EXPECT_EQ(entries(projects), (std::vector<std::string>{"Other.palvoro", "Taken"}));
}

TEST_F(NewProject, APdfBecomesPageSlidesAndNoVideoClip) {
  const fs::path pdf = make_pdf(dir / "in" / "Quarterly plan.pdf", 3);
  std::vector<std::pair<double, double>> progress;
  auto made = home::new_project_from_pdf(pdf, projects / "Quarterly plan",
                                         [&](double d, double t) { progress.emplace_back(d, t); }, CancelFlag());
  PV_ASSERT_OK(made);
  ASSERT_TRUE(*made);
  // Reported after each page, as pages done and pages in all, so there is no opening {0, 3}.
  EXPECT_EQ(progress, (std::vector<std::pair<double, double>>{{1, 3}, {2, 3}, {3, 3}}));

  auto state = EditorState::open(**made);
  PV_ASSERT_OK(state);
  ASSERT_EQ(state->project.slices.size(), 3u);
  ASSERT_EQ(state->project.slides.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const SlideItem& slide = state->project.slides[i];
    EXPECT_EQ(slide.template_, SlideTemplate::Page);
    ASSERT_TRUE(slide.deck);
    EXPECT_EQ(slide.deck->name, "Quarterly plan");
    EXPECT_EQ(slide.deck->page, i + 1);
    ASSERT_TRUE(slide.image);
    EXPECT_TRUE(slide.image->is_relative()) << "pictures live inside the project";
    EXPECT_TRUE(images::is_readable_picture(**made / *slide.image)) << *slide.image;
  }
  EXPECT_EQ(*state->project.slides[0].image,
            fs::path("assets") / "decks" / "Quarterly plan" / "Quarterly plan page 1.png");
  auto meta = Metadata::read(projects / "Quarterly plan");
  PV_ASSERT_OK(meta);
  for (const auto& s : meta->sessions) EXPECT_TRUE(s.placeholder);
}

TEST_F(NewProject, PagePicturesHaveTheSizeAnotherRendererGives) {
  if (!test::have_tool("pdftoppm")) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // A page of 300 by 500 with its longer side drawn at 1000 is doubled, so the picture should be
  // about 600 by 1000.
  const fs::path pdf = make_pdf(dir / "portrait.pdf", 2, 300, 500);
  auto pages = import::render_pdf_pages(pdf, dir / "pages", "Deck", 1000, {}, CancelFlag());
  PV_ASSERT_OK(pages);
  ASSERT_EQ(pages->files.size(), 2u);
  EXPECT_EQ(pages->files[1], dir / "pages" / "Deck page 2.png");
  // The longer side is the size asked for; the other follows the page.
  test::run_command("pdftoppm -png -f 1 -l 1 -scale-to 1000 '" + pdf.string() + "' '" + (dir / "ref").string() + "'");
  fs::path reference;
  // pdftoppm adds a page number and an extension to the given root "ref", and the number of digits
  // can vary, so the file is found by how its name starts.
  for (const auto& e : fs::directory_iterator(dir.path())) {
    if (e.path().filename().string().rfind("ref", 0) == 0) reference = e.path();
  }
  ASSERT_FALSE(reference.empty());
  auto ours = images::load_picture(pages->files[0]);
  auto theirs = images::load_picture(reference);
  PV_ASSERT_OK(ours);
  PV_ASSERT_OK(theirs);
  EXPECT_EQ(ours->height, 1000u);
  EXPECT_NEAR(double(ours->width), double(theirs->width), 1.0);
  EXPECT_NEAR(double(ours->height), double(theirs->height), 1.0);
}

TEST_F(NewProject, PageRunsStopAndFailWithTheirReasons) {
  const fs::path pdf = make_pdf(dir / "ten.pdf", 10);
  CancelFlag cancel;
  std::vector<double> seen;
  auto stopped = import::render_pdf_pages(pdf, dir / "stopped", "P", 200,
                                          [&](double d, double) {
                                            // The flag is set from inside the report for page 5,
                                            // so the run has to notice it before page 6 is drawn:
                                            // five reports and five files.
                                            seen.push_back(d);
                                            if (d == 5) cancel.cancel();
                                          },
                                          cancel);
  ASSERT_FALSE(stopped);
  // At this level a stop is an error of its own kind, which is_stopped tells from a real failure.
  // new_project_from_pdf turns it into a success with no value.
  EXPECT_TRUE(import::is_stopped(stopped.error()));
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(entries(dir / "stopped").size(), 5u) << "pages written before the stop stay";

  // A plain file where a parent folder is needed makes creating the folder fail. Only the start of
  // the message is compared, since the reason after the colon may vary with the system.
  test::write_text(dir / "file", "x");
  auto blocked = import::render_pdf_pages(pdf, dir / "file" / "pages", "P", 200, {}, CancelFlag());
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().to_string().rfind("creating " + (dir / "file" / "pages").string() + ": ", 0), 0u)
      << blocked.error().to_string();

  // One page over the limit of 300, so exactly one is left out. Small pages, drawn at size 32,
  // keep the 300 drawings quick.
  const fs::path many = make_pdf(dir / "many.pdf", 301, 40, 30);
  auto limited = import::render_pdf_pages(many, dir / "many", "M", 32, {}, CancelFlag());
  PV_ASSERT_OK(limited);
  EXPECT_EQ(limited->files.size(), 300u);
  EXPECT_EQ(limited->left_out, 1u);
}

TEST_F(NewProject, CancellingWhilePagesAreDrawnRemovesBothNewFolders) {
  const fs::path pdf = make_pdf(dir / "deck.pdf", 6);
  CancelFlag cancel;
  auto made = home::new_project_from_pdf(
      pdf, projects / "Deck", [&](double d, double) { if (d == 2) cancel.cancel(); }, cancel);
  PV_ASSERT_OK(made);
  EXPECT_FALSE(*made);
  EXPECT_TRUE(entries(projects).empty()) << entries(projects).size();
}

TEST_F(NewProject, BadPdfsGiveClearErrorsAndLeaveNothing) {
  // Has a PDF's name and opening but no document behind them, so only reading it can show that it
  // is bad.
  test::write_text(dir / "broken.pdf", "%PDF-1.4 not really");
  auto made = home::new_project_from_pdf(dir / "broken.pdf", projects / "Broken", {}, CancelFlag());
  EXPECT_FALSE(made);
  EXPECT_FALSE(fs::exists(projects / "Broken"));
  EXPECT_FALSE(fs::exists(projects / "Broken.palvoro"));
}

// A lone PDF gives its own name without the extension; otherwise the folder of the first path
// names the deck, so "/d/Launch/slide 1.png" followed by "/x/y.png" gives "Launch". The title is
// cut at 60 characters, and a blank or absent one becomes "Deck".
TEST(DeckTitle, NamesTheDeck) {
  struct Case {
    const char* name;
    std::vector<fs::path> paths;
    std::string title;
  } cases[] = {
      {"a lone PDF", {"/d/Pitch deck.pdf"}, "Pitch deck"},
      {"pictures", {"/d/Launch/slide 1.png", "/x/y.png"}, "Launch"},
      {"a PDF among pictures", {"/d/Shots/a.pdf", "/d/Shots/b.png"}, "Shots"},
      {"70 characters", {"/d/" + std::string(70, 'n') + "/a.png"}, std::string(60, 'n')},
      {"spaces only", {"/d/   /a.png"}, "Deck"},
      {"nothing", {}, "Deck"},
  };
  test::for_each_case(cases, [](const Case& c) { EXPECT_EQ(home::deck_title(c.paths), c.title); });
}

class DeckPlan : public test::TempDirTest {};

TEST_F(DeckPlan, PicturesAreCheckedThenOrderedAndLimited) {
  RgbaPicture tiny{2, 2, std::vector<std::uint8_t>(16, 200)};
  std::vector<fs::path> pictures;
  fs::create_directories(path("slides"));
  // Listed from 320 down to 1, so the order checked below has to come from the plan and not from
  // the input.
  for (int i = 320; i >= 1; --i) {
    pictures.push_back(path("slides") / ("slide " + std::to_string(i) + ".png"));
    // Only the first picture is encoded; the other 319 are copies of it, which is why it must be
    // written first.
    if (i == 320) ASSERT_TRUE(pdf::save_page_png(tiny, pictures.back()));
    else fs::copy_file(pictures.front(), pictures.back());
  }
  auto plan = home::plan_deck_import(pictures, path("out"), 100, {}, CancelFlag());
  PV_ASSERT_OK(plan);
  EXPECT_EQ(plan->title, "slides");
  ASSERT_EQ(plan->pictures.size(), 300u);
  EXPECT_EQ(plan->left_out, 20u);
  // Numbers in names are compared as numbers. In plain text order "slide 10.png" would come right
  // after "slide 1.png" and take index 1; here it is at index 9.
  EXPECT_EQ(plan->pictures[1].filename(), "slide 2.png");
  EXPECT_EQ(plan->pictures[9].filename(), "slide 10.png");

  pictures.resize(300);
  auto exact = home::plan_deck_import(pictures, path("out"), 100, {}, CancelFlag());
  PV_ASSERT_OK(exact);
  EXPECT_EQ(exact->left_out, 0u);

  test::write_text(path("notes.pdf"), "%PDF");
  test::write_text(path("broken.png"), "not a picture");
  struct Case {
    const char* name;
    std::vector<fs::path> paths;
    std::string error;
  } cases[] = {
      {"nothing", {}, "no files"},
      {"a PDF and a picture",
       {path("notes.pdf"), pictures[0]},
       path("notes.pdf").string() + " isn't a picture: bring in one PDF, or pictures"},
      {"a damaged picture", {pictures[0], path("broken.png")},
       path("broken.png").string() + " can't be opened as a picture: it may be damaged"},
  };
  // The mixed case names the PDF as the file that doesn't belong, and a damaged picture is named
  // even though a good one comes before it.
  test::for_each_case(cases, [&](const Case& c) {
    EXPECT_EQ(test::error_text(home::plan_deck_import(c.paths, path("out"), 100, {}, CancelFlag())), c.error);
  });
}

// ---- the import job

// The host's wake, counted, and the wait for a job's end.
struct Waker {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t wakes = 0;
  // Captures this, so a Waker has to outlive the job it is given to. The tests declare it before
  // the job, which makes it the later of the two to be destroyed.
  std::function<void()> fn() {
    return [this] {
      std::lock_guard lock(m);
      ++wakes;
      cv.notify_all();
    };
  }
  // Waits for the job's end on its own set, then takes its answer as the
  // host's next poll would.
  import::ImportResult finish(import::ImportJob& job) {
    // Five minutes is only a limit against hanging. Running past it gives an error text, which
    // then shows up in the test's comparison.
    if (!job.jobs || !job.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(5)))
      return std::string("the test gave up waiting");
    if (auto r = import::poll(job, nullptr)) return *r;
    return std::string("the job ended without an answer");
  }
};

// Turns an answer into one line, so that project, stop and failure can sit in a table as text.
// Only the file name is kept, as the temporary folder differs from run to run.
std::string describe(const import::ImportResult& r) {
  if (auto* p = std::get_if<fs::path>(&r)) return "project " + p->filename().string();
  if (std::holds_alternative<import::Stopped>(r)) return "stopped";
  return "error: " + std::get<std::string>(r);
}

class ImportJobs : public NewProject {};

TEST_F(ImportJobs, EachKindMakesAProjectThatOpens) {
  const fs::path video = make_video(dir / "in" / "Demo.mp4", 3);
  const fs::path pdf = make_pdf(dir / "in" / "Slides.pdf", 2);
  // A recording folder "Demo" is already there, so the import of Demo.mp4 must step aside to "Demo
  // 2" and leave this file as it is.
  test::write_text(projects / "Demo" / "keep.txt", "older");
  struct Case {
    const char* name;
    import::ImportRequest request;
    import::ImportKind kind;
    std::string result;
  } cases[] = {
      {"video, name taken", import::ImportRequest::of_file(video), import::ImportKind::Video, "project Demo 2.palvoro"},
      {"pdf", import::ImportRequest::of_file(pdf), import::ImportKind::Pdf, "project Slides.palvoro"},
      {"blank", import::ImportRequest::blank(), import::ImportKind::Blank, "project Untitled.palvoro"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    Waker waker;
    auto job = import::start(c.request, projects, waker.fn());
    PV_ASSERT_OK(job);
    EXPECT_EQ(job->kind, c.kind);
    const import::ImportResult r = waker.finish(*job);
    ASSERT_EQ(describe(r), c.result);
    auto opened = EditorState::open(std::get<fs::path>(r));
    PV_ASSERT_OK(opened);
    EXPECT_FALSE(opened->project.slices.empty());
    if (c.kind == import::ImportKind::Video) {
      EXPECT_NEAR(opened->length_ms(), 3000, 100);
      EXPECT_GT(job->total, 0) << "progress reached the job";
    }
  });
  EXPECT_EQ(test::read_text(projects / "Demo" / "keep.txt"), "older");
}

TEST_F(ImportJobs, CancelledAndFailedImportsLeaveNothingOfTheirOwn) {
  const fs::path video = make_video(dir / "in" / "Clip.mp4", 4);
  {
    Waker waker;
    auto job = import::start(import::ImportRequest::of_file(video), projects, waker.fn());
    PV_ASSERT_OK(job);
    // The same flag that the sheet's cancel button sets. The job's answer is then Stopped and not
    // an error.
    job->cancel.cancel();
    EXPECT_EQ(describe(waker.finish(*job)), "stopped");
  }
  // The .mp4 name is enough to start a video import. That the content isn't video is found out
  // while the job runs, so the error comes as its answer and not from start.
  test::write_text(dir / "in" / "notes.mp4", "not a video");
  {
    Waker waker;
    auto job = import::start(import::ImportRequest::of_file(dir / "in" / "notes.mp4"), projects, waker.fn());
    PV_ASSERT_OK(job);
    EXPECT_EQ(describe(waker.finish(*job)).rfind("error: ", 0), 0u);
  }
  EXPECT_TRUE(entries(projects).empty()) << entries(projects).size();
}

// Dropped, a running job is told to stop and ends behind the one who
// dropped it; once it has ended, nothing it made is left.
TEST_F(ImportJobs, AJobDroppedWhileItRunsStopsAndRemovesWhatItMade) {
  const fs::path pdf = make_pdf(dir / "in" / "Long.pdf", 40);
  std::unique_ptr<WindowJobs> set;  // kept, to wait on; the job itself goes
  {
    auto job = import::start(import::ImportRequest::of_file(pdf), projects, {});
    PV_ASSERT_OK(job);
    // Moving the set out leaves the rest of the job to be destroyed at the closing brace, and that
    // is the drop being tested.
    set = std::move(job->jobs);
  }
  ASSERT_TRUE(set->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(5)));
  EXPECT_EQ(set->answer_ready(), 0u) << "a dropped job's answer ran";
  EXPECT_TRUE(entries(projects).empty()) << "the dropped job left what it had made";
}

// What each ending of an import says: the kind names the failure and the
// cancel, a video made into a project is announced, and a deck says what it
// left out; a finished blank project or a whole deck opens without a word.
TEST(ImportOutcome, EachEndingSaysWhatHappenedToThePersonsFile) {
  using Tone = import::ImportToast::Tone;
  using K = import::ImportKind;
  // One set of answers for all kinds: the same failed text gets a different title for each kind
  // and goes unchanged into the detail.
  const import::ImportResult made = fs::path("/p/Demo.palvoro"), stopped = import::Stopped{},
                             failed = std::string("decoding /v/a.mp4: no video stream");
  struct Case {
    const char* name;
    K kind;
    import::ImportResult result;
    std::uint64_t left_out;
    std::string said;  // tone, title, detail, seconds; empty for no toast
  } cases[] = {
      {"video cancelled", K::Video, stopped, 0, "info|Import cancelled||4.5"},
      {"pdf cancelled", K::Pdf, stopped, 0, "info|Stopped: no project was made||4.5"},
      {"blank cancelled", K::Blank, stopped, 0, "info|Stopped: no project was made||4.5"},
      {"added video cancelled", K::AddVideo, stopped, 0, "info|Stopped: the video wasn\u2019t added||4.5"},
      {"video failed", K::Video, failed, 0, "error|Couldn\u2019t import the video|decoding /v/a.mp4: no video stream|8"},
      {"pdf failed", K::Pdf, failed, 0, "error|Couldn\u2019t make slides from the PDF|decoding /v/a.mp4: no video stream|8"},
      {"blank failed", K::Blank, failed, 0, "error|Couldn\u2019t make a blank project|decoding /v/a.mp4: no video stream|8"},
      {"video made", K::Video, made, 0, "success|Video imported||2"},
      {"deck of 320 pages", K::Pdf, made, 20,
       "info|Made slides from the first 300 pages|A deck can have 300 pages, so the last 20 were left out. Split the PDF "
       "to bring in the rest.|4.5"},
      {"whole deck", K::Pdf, made, 0, ""},
      {"blank made", K::Blank, made, 0, ""},
  };
  test::for_each_case(cases, [](const Case& c) {
    const auto t = import::outcome_toast(c.kind, c.result, c.left_out);
    std::string said;
    // No toast leaves this empty, which is what the quiet cases expect. Seconds print in their
    // shortest form: 8 and not 8.0.
    if (t)
      said = fmt::format("{}|{}|{}|{}", t->tone == Tone::Error ? "error" : t->tone == Tone::Success ? "success" : "info",
                         t->title, t->detail.value_or(""), t->seconds);
    EXPECT_EQ(said, c.said);
  });
  // A request names its failure before its job exists.
  EXPECT_EQ(import::failure_title(import::kind_of(import::ImportRequest::of_file("/v/Deck.PDF"))),
            "Couldn\u2019t make slides from the PDF");
  EXPECT_EQ(import::failure_title(import::kind_of(import::ImportRequest::of_file("/v/clip.mov"))),
            "Couldn\u2019t import the video");
  EXPECT_EQ(import::failure_title(import::kind_of(import::ImportRequest::blank())), "Couldn\u2019t make a blank project");
}

TEST(ImportSheet, Texts) {
  struct Case {
    const char* name;
    import::ImportKind kind;
    // Pages for a PDF and seconds for a video; a total of 0 means that it isn't known yet. The PDF
    // text names the page being worked on, so 0 done of 12 reads "Page 1" and 12 done stays at 12.
    // For a video, a total of 75 reads 1:15, and 59.96 done is rounded to 60.0s.
    double done, total;
    bool cancelling;
    std::string status;
  } cases[] = {
      {"pdf, count unknown", import::ImportKind::Pdf, 0, 0, false, "Reading the PDF\u2026"},
      {"pdf, first page", import::ImportKind::Pdf, 0, 12, false, "Page 1 of 12"},
      {"pdf, done", import::ImportKind::Pdf, 12, 12, false, "Page 12 of 12"},
      {"video at 30 s of 75", import::ImportKind::Video, 30, 75, false, "30.0s of 1:15"},
      {"video, length unknown", import::ImportKind::Video, 0, 0, false, "Reading the video\u2026"},
      {"added video", import::ImportKind::AddVideo, 59.96, 61, false, "60.0s of 1:01"},
      {"blank", import::ImportKind::Blank, 0, 0, false, "Getting it ready\u2026"},
      {"cancelling", import::ImportKind::Pdf, 3, 12, true, "Cancelling\u2026"},
  };
  test::for_each_case(cases, [](const Case& c) {
    import::ImportJob job;
    job.kind = c.kind;
    job.done = c.done;
    job.total = c.total;
    // Cancelling wins over progress: with 3 of 12 pages done the text is still "Cancelling…".
    job.cancelling = c.cancelling;
    EXPECT_EQ(import::status_line(job), c.status);
  });
  import::ImportJob none;
  // A total of 0 gives 0 and not a division by zero, and 12 done of 10 is held at 1, so the
  // fraction can't run past its end.
  EXPECT_EQ(none.fraction(), 0.0f);
  none.total = 10;
  none.done = 12;
  EXPECT_EQ(none.fraction(), 1.0f);
  EXPECT_EQ(import::sheet_body(import::ImportKind::Video, "Demo.mp4"),
            "\u201cDemo.mp4\u201d becomes a project you can edit.");

  struct Name {
    const char* name;
    // The folder takes the file's name without its extension, with a leading dot dropped and ":"
    // replaced by "-". To std::filesystem ".mp4" is a name with no extension, so it loses only its
    // dot and gives "mp4"; "/v/" has no file name, so the fallback is used.
    fs::path file;
    std::string folder;
  } names[] = {
      {"plain", "/v/Demo.mp4", "Demo"},
      {"hidden", "/v/.hidden.mp4", "hidden"},
      {"colon", "/v/a:b.mov", "a-b"},
      {"a dot file", "/v/.mp4", "mp4"},
      {"no name", "/v/", "Imported video"},
  };
  test::for_each_case(names, [](const Name& n) { EXPECT_EQ(import::imported_name(n.file), n.folder); });
}

// The import's progress sheet drawn headless: Escape and the backdrop leave
// the import running; its cancel control is named by the kind, turns into a
// disabled "Cancelling…" once pressed, and a waiting request's withdraw
// button sits to its left.
TEST(ImportSheet, EscapeLeavesItCancelStopsItAndTheWithdrawButtonSitsLeft) {
  struct Case {
    import::ImportKind kind;
    const char* cancel;
  } cases[] = {
      {import::ImportKind::Video, "Cancel import"},
      {import::ImportKind::Pdf, "Cancel"},
      {import::ImportKind::Blank, "Cancel"},
      {import::ImportKind::AddVideo, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancel + std::string(" ") + import::sheet_title(c.kind));
    ui_kit::testing::Script script;
    ui_kit::install(script.host);
    script.in.screen = {900, 600};
    import::ImportJob job;
    job.kind = c.kind;
    job.request = import::ImportRequest::of_file("/v/Deck.pdf");
    // Stands for a request waiting on the import. The sheet gets a pointer to it, since pressing
    // the withdraw button empties it.
    std::optional<DeferredRequest> deferred = DeferredRequest{"Palvoro quits when the import finishes.", "Don\u2019t Quit"};
    const auto draw = [&](ui_kit::Ui& ui) { return import::sheet(job, ui, &deferred); };
    script.frame(draw);
    script.frame(draw);
    script.press(ui_kit::Key::Escape);
    script.frame(draw);
    script.in.pointer = {4, 4};  // the backdrop
    // A click takes two frames, one with the button down and one with it up, so both are drawn
    // before checking that nothing was cancelled.
    script.in.primary_down = true;
    script.frame(draw);
    script.in.primary_down = false;
    script.frame(draw);
    // Two flags that change together: cancelling is what the sheet shows, and cancel is what stops
    // the work.
    EXPECT_FALSE(job.cancelling);
    EXPECT_FALSE(job.cancel.is_cancelled());
    const ui_kit::AccessNode* cancel = script.host.find_access(c.cancel);
    const ui_kit::AccessNode* withdraw = script.host.find_access("Don\u2019t Quit");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(withdraw);
    EXPECT_LT(withdraw->rect.max.x, cancel->rect.min.x);
    (void)script.click(cancel->rect.center(), draw);
    EXPECT_TRUE(job.cancelling);
    EXPECT_TRUE(job.cancel.is_cancelled());
    script.frame(draw);
    const ui_kit::AccessNode* busy = nullptr;
    // Looked up by role because status_line gives the same "Cancelling…" text at this point, so
    // the label alone wouldn't single out the button.
    for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button))
      if (n->label == "Cancelling\u2026") busy = n;
    ASSERT_TRUE(busy);
    EXPECT_TRUE(busy->disabled);
    // Still offered while cancelling, still to the left, and it works.
    withdraw = script.host.find_access("Don\u2019t Quit");
    ASSERT_TRUE(withdraw);
    EXPECT_LT(withdraw->rect.max.x, busy->rect.min.x);
    EXPECT_TRUE(script.click(withdraw->rect.center(), draw));
    EXPECT_FALSE(deferred);
  }
}

TEST_F(ImportJobs, EveryNameTakenRefusesToStart) {
  fs::create_directories(projects / "Untitled");
  // "Untitled" and "Untitled 2" to "Untitled 999" make 999 taken names. With none left to try,
  // start itself returns the error, and there is no job to wait for.
  for (int i = 2; i <= 999; ++i) fs::create_directories(projects / ("Untitled " + std::to_string(i)));
  auto job = import::start(import::ImportRequest::blank(), projects, {});
  EXPECT_FALSE(job);
}

}  // namespace
}  // namespace palvoro
