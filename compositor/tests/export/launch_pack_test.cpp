// Launch packs of a small recorded project: what planning makes of a plan and
// the chosen outputs, and whole runs whose files are judged from outside
// (ffprobe, giflib, the PNG decoder), with a failing job, a cancel and an
// earlier file at a final name.

#include "compositor/src/export/launch_pack.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "base/testing/testing.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"

namespace palvoro::launch {
namespace {

namespace fs = std::filesystem;
using test::run_command;

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string file_bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Directory iteration also lists names that start with a dot, so a staged file left behind would
// show up in the comparisons with an exact set of names.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// Gives the failure messages their text; a run that ended with outcomes gives an empty string.
std::string error_of(const LaunchRun& run) {
  if (auto* e = std::get_if<Error>(&run)) return e->to_string();
  return std::holds_alternative<LaunchCancelled>(run) ? "cancelled" : "";
}

// Builds a cut from pairs of start and end in milliseconds, kept in the order given.
Cut cut(std::initializer_list<std::pair<double, double>> spans) {
  Cut c;
  for (auto [a, b] : spans) c.spans.push_back({a, b});
  return c;
}

// The outputs by number: full demo, short cut, vertical, GIF, thumbnail, chapters and captions,
// from 0 to 6.
const std::uint8_t kAll[] = {0, 1, 2, 3, 4, 5, 6};

// A recorded project with its loaded recording, default project and scene,
// and a plan over its 2.5 s.
struct Recorded {
  // An ASSERT in here leaves only this function; the caller goes on. The order matters: the
  // recording must be in its member before the project is derived from it, and the scene needs
  // both.
  void make(std::uint32_t frames = kFrames) {
    auto sc = test::write_scene_recording(dir_.path() / "rec", kW, kH, kFps, frames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    auto rec = LoadedRecording::load(dir_.path() / "rec");
    ASSERT_TRUE(rec) << rec.error().to_string();
    recording_ = std::move(*rec);
    project_ = compositor::project_for_recording(recording_, {sc->style.zoom});
    ConstructionInputs in;
    in.recording = &recording_;
    in.project = &project_;
    scene_ = Scene::from_project(in, sc->style);
    // The context keeps pointers to the members beside it, so a `Recorded` has to stay where it is
    // once this has run.
    context_.recording = &recording_;
    context_.project = &project_;
    context_.scene = &scene_;
    context_.base_name = "Demo";
    // Plan times are milliseconds: the short cut keeps 500 + 500 = 1000, the vertical clip 1200
    // and the GIF 1000. The scene lengths checked below are these sums in seconds.
    plan_.total_ms = 2500;
    plan_.short_cut = cut({{500, 1000}, {1500, 2000}});
    plan_.vertical = cut({{0, 1200}});
    plan_.gif = cut({{1000, 2000}});
  }

  test::TempDir dir_;
  LoadedRecording recording_;
  Project project_;
  Scene scene_;
  LaunchContext context_;
  LaunchPlan plan_;
};

class LaunchPack : public ::testing::Test, protected Recorded {
 protected:
  void SetUp() override { make(); }
};

TEST_F(LaunchPack, PlanningMakesJobsForWhatCanBeMadeAndSaysWhyNotForTheRest) {
  const fs::path folder = dir_.path() / "out";
  // The plan has no thumbnail moment, no chapters and no transcript, so exactly those three
  // outputs are turned down. Being turned down is not an error: the call succeeds and reports the
  // reasons in `skipped`.
  auto planned = plan_jobs(context_, plan_, kAll, folder);
  ASSERT_TRUE(planned) << planned.error().to_string();
  std::vector<Output> outputs;
  for (const auto& j : planned->jobs) outputs.push_back(j.output);
  EXPECT_EQ(outputs, (std::vector{Output::Full, Output::Short, Output::Vertical, Output::Gif}));
  EXPECT_EQ(planned->skipped, (std::vector<std::pair<Output, std::string>>{
                                  {Output::Thumbnail, "Nothing to cut from an empty edit."},
                                  {Output::Chapters, "No chapters for this edit."},
                                  {Output::Captions, "The project has no transcript yet."}}));
  EXPECT_EQ(planned->jobs[0].path, folder / "Demo - Full demo.mp4");
  EXPECT_EQ(planned->jobs[3].path, folder / "Demo.gif");
  EXPECT_FALSE(fs::exists(folder));  // planning touches nothing

  // A short cut that keeps the whole edit is not written as a second copy.
  LaunchPlan whole = plan_;
  // One span from 0 to 2500 covers the total length, so the short cut would equal the full demo.
  whole.short_cut = cut({{0, 2500}});
  auto same = plan_jobs(context_, whole, kAll, folder);
  ASSERT_TRUE(same) << same.error().to_string();
  for (const auto& j : same->jobs) EXPECT_NE(j.output, Output::Short);
  ASSERT_FALSE(same->skipped.empty());
  EXPECT_EQ(same->skipped.front(),
            (std::pair<Output, std::string>{
                Output::Short, "The full demo is already within a minute, so a short cut would be the same video."}));

  // Each output's scene: the cut's length, the output's frame and style.
  struct Case {
    Output output;
    double seconds;
    std::uint32_t w, h;
  };
  // Duration follows the spans of the output's own cut, while the frame is set by the kind of
  // output: the vertical clip turns to 1080 × 1920 and the GIF goes down to 960 × 540.
  for (const Case& c : {Case{Output::Full, 2.5, 1920, 1080}, Case{Output::Short, 1.0, 1920, 1080},
                        Case{Output::Vertical, 1.2, 1080, 1920}, Case{Output::Gif, 1.0, 960, 540}}) {
    SCOPED_TRACE(int(c.output));
    auto sc = scene_for_output(context_, plan_, c.output);
    ASSERT_TRUE(sc);
    EXPECT_NEAR(sc->duration_s, c.seconds, 1e-6);
    EXPECT_EQ(std::pair(sc->style.width, sc->style.height), std::pair(c.w, c.h));
  }
  const auto& video = std::get<RenderVideo>(planned->jobs[0].work);
  EXPECT_EQ(video.settings.fps, 30u);
  EXPECT_EQ(video.settings.height, 1080u);
  EXPECT_EQ(video.settings.codec, exporting::VideoCodec::H264);
  const auto& gif = std::get<RenderGif>(planned->jobs[3].work);
  EXPECT_EQ(gif.request.fps, 15);
  EXPECT_EQ(gif.request.width, 960u);
  EXPECT_EQ(gif.request.quality, 80);
  EXPECT_FALSE(gif.request.repeat);

  // The vertical clip zooms in wherever the cut had no zoom of its own.
  Project bare = project_;
  // Only the project is exchanged; the context keeps pointing to the scene built from `project_`.
  // `bare` is a local, so the context must not be used for planning once this test has ended.
  bare.zooms.clear();
  context_.project = &bare;
  auto vertical = scene_for_output(context_, plan_, Output::Vertical);
  ASSERT_TRUE(vertical);
  ASSERT_FALSE(vertical->zoom_track.empty());
  // With no zooms in the project, the added zoom spans the clip from 0 to 1.2 s at level 1.5. The
  // full demo made from the same project gets none, so the filling is limited to the vertical
  // output here.
  EXPECT_NEAR(vertical->zoom_track.front().start, 0, 1e-6);
  EXPECT_NEAR(vertical->zoom_track.back().end, 1.2, 1e-6);
  EXPECT_DOUBLE_EQ(vertical->zoom_track.front().level, 1.5);
  auto full = scene_for_output(context_, plan_, Output::Full);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full->zoom_track.empty());
}

TEST_F(LaunchPack, TextOutputsEmptyEditsAndBaseNames) {
  const fs::path folder = dir_.path() / "out";
  // An empty edit: nothing to cut, but the chapters and captions still come.
  LaunchPlan empty;
  // Chapter starts are milliseconds: 65000 is one minute and five seconds, written as 01:05.
  empty.chapters.chapters = {{"Intro", "", 0}, {"Settings", "", 65000}};
  empty.thumbnail = StillMoment{1000, 1, false};
  Transcript words;
  for (auto [text, a, b] : {std::tuple("Hello", 100.0, 400.0), std::tuple("there", 450.0, 800.0)}) {
    Word w;
    w.text = text;
    w.start_ms = a;
    w.end_ms = b;
    words.words.push_back(w);
  }
  // The captions come from the context and not from the plan, which is why they can be made
  // although the plan is empty.
  context_.transcript = words;
  auto planned = plan_jobs(context_, empty, kAll, folder);
  ASSERT_TRUE(planned);
  std::vector<Output> made;
  for (const auto& j : planned->jobs) made.push_back(j.output);
  EXPECT_EQ(made, (std::vector{Output::Thumbnail, Output::Chapters, Output::Captions}));
  // The four skipped outputs are the three movies and the GIF, which have nothing to cut.
  EXPECT_EQ(planned->skipped.size(), 4u);
  EXPECT_EQ(planned->jobs[1].path, folder / "chapters.txt");
  EXPECT_EQ(std::get<WriteText>(planned->jobs[1].work).text, "00:00 Intro\n01:05 Settings\n");
  // `rfind` with position 0 can match only at the start, so this asks whether the text begins with
  // the first cue. Its time is the first word's start, 100 ms.
  EXPECT_EQ(std::get<WriteText>(planned->jobs[2].work).text.rfind("1\n00:00:00,100 --> ", 0), 0u);
  // The moment of 1000 ms in the plan becomes 1.0 here, since the render job counts in seconds.
  EXPECT_EQ(std::get<RenderStill>(planned->jobs[0].work).at, 1.0);
  EXPECT_EQ(std::get<RenderStill>(planned->jobs[0].work).scene.style.height, 720u);

  // Chapters alone: no scene, and the plan's own note when there are none.
  const std::uint8_t only_chapters[] = {5, 5, 9, 200};
  empty.chapters.chapters.clear();
  empty.chapters.note = "Too short for chapters.";
  planned = plan_jobs(context_, empty, only_chapters, folder);
  ASSERT_TRUE(planned);
  EXPECT_TRUE(planned->jobs.empty());
  EXPECT_EQ(planned->skipped, (std::vector<std::pair<Output, std::string>>{{Output::Chapters, "Too short for chapters."}}));

  // The base name becomes part of a file name, so separators, dot names, control characters and an
  // empty name are refused before a path is built from them. Spaces and brackets are fine, as the
  // last case shows.
  for (const char* bad : {"", ".", "..", "../Demo", "sub/Demo", "a\\b", "tab\there"}) {
    SCOPED_TRACE(bad);
    context_.base_name = bad;
    auto refused = plan_jobs(context_, plan_, kAll, folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
  }
  context_.base_name = "My demo (v2)";
  EXPECT_TRUE(plan_jobs(context_, plan_, kAll, folder));
}

TEST(LaunchPartialPath, HiddenBesideTheFileAndNeverRepeated) {
  // The leading dot hides the staged file, the two numbers keep names apart, and the original
  // extension stays at the end.
  const std::regex form(R"(\.Demo - Full demo\.partial-\d+-\d+\.mp4)");
  std::set<fs::path> seen;
  for (int i = 0; i < 3; ++i) {
    // The same input three times must give three names, so that two runs with one target do not
    // write into the same staged file. It stays in the target's folder.
    const fs::path p = partial_path("/x/y/Demo - Full demo.mp4");
    EXPECT_EQ(p.parent_path(), "/x/y");
    EXPECT_TRUE(std::regex_match(p.filename().string(), form)) << p;
    seen.insert(p);
  }
  EXPECT_EQ(seen.size(), 3u);
  // Without an extension the name still ends in the dot that would have come before it.
  EXPECT_TRUE(std::regex_match(partial_path("/x/chapters").filename().string(),
                               std::regex(R"(\.chapters\.partial-\d+-\d+\.)")));
  // A final name at the limit keeps the start of its stem: the staged name
  // and a backup named after it fit as well.
  const std::string longest = std::string(251, 'n') + ".mp4";
  const std::string staged = partial_path("/x/" + longest).filename().string();
  EXPECT_LE(staged.size(), 255u) << staged;
  // The backup ending with its dot is 15 characters and replaces the 4 of `.mp4`, so the staged
  // name may have at most 244.
  EXPECT_LE(fs::path(staged).replace_extension("palvoro-backup").string().size(), 255u);
  EXPECT_TRUE(std::regex_match(staged, std::regex(R"(\.n+\.partial-\d+-\d+\.mp4)"))) << staged;
}

// Runs render, so they need the GPU. To keep them short the recording lasts
// a second, the movies are made at the smallest offered height and the GIF
// at the recording's size.
class LaunchRunTest : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    // Without a usable device `pack_` stays empty, so the tests of this fixture repeat the
    // `ready()` check before they touch it.
    if (!ready()) return;
    pack_.make(30);  // 1 s
    // `make` has just set up a plan for 2.5 s. Its spans would reach past the one-second recording
    // and are replaced here, after the call: 600 ms for the short cut, 500 for the vertical clip
    // and 600 for the GIF.
    pack_.plan_.total_ms = 1000;
    pack_.plan_.short_cut = cut({{0, 300}, {500, 800}});
    pack_.plan_.vertical = cut({{0, 500}});
    pack_.plan_.gif = cut({{200, 800}});
  }
  // Plans as usual and then reduces the finished jobs, so the planning itself runs unchanged.
  // Chapters and a still moment are put in first, since outputs 4 and 5 would otherwise be
  // skipped.
  LaunchJobPlan small_plan(std::span<const std::uint8_t> chosen) {
    pack_.plan_.chapters.chapters = {{"Start", "", 0}};
    pack_.plan_.thumbnail = StillMoment{500, 1, false};
    auto planned = plan_jobs(pack_.context_, pack_.plan_, chosen, folder());
    EXPECT_TRUE(planned) << planned.error().to_string();
    for (auto& job : planned->jobs) {
      // The height is the short side, which makes the vertical movie 720 × 1280 and the other two
      // 1280 × 720.
      if (auto* v = std::get_if<RenderVideo>(&job.work)) v->settings.height = 720;
      if (auto* g = std::get_if<RenderGif>(&job.work)) {
        g->scene.style.width = kW;
        g->scene.style.height = kH;
      }
    }
    return std::move(*planned);
  }
  // Only names the folder; a test that needs it beforehand creates it itself.
  fs::path folder() const { return pack_.dir_.path() / "pack"; }

  Recorded pack_;
};

TEST_F(LaunchRunTest, APackOfFilesLandsInTheFolder) {
  if (!ready()) return;
  // Captions, number 6, are left out because this project has no transcript and they would be
  // skipped.
  const std::uint8_t chosen[] = {0, 1, 2, 3, 4, 5};
  LaunchJobPlan planned = small_plan(chosen);
  ASSERT_EQ(planned.jobs.size(), 6u);
  // An earlier file of a final name is replaced.
  fs::create_directories(folder());
  { std::ofstream(folder() / "chapters.txt") << "old"; }

  std::vector<LaunchProgress> seen;
  LaunchRun run = run_jobs(planned.jobs, [&](const LaunchProgress& p) { seen.push_back(p); }, CancelFlag{});
  auto* outcomes = std::get_if<std::vector<LaunchOutcome>>(&run);
  ASSERT_TRUE(outcomes) << error_of(run);
  ASSERT_EQ(outcomes->size(), 6u);
  for (const LaunchOutcome& o : *outcomes) {
    // An outcome holds either the final path or the text of what went wrong, so the failure
    // message can read the other alternative.
    auto* path = std::get_if<fs::path>(&o.result);
    ASSERT_TRUE(path) << std::get<std::string>(o.result);
    EXPECT_TRUE(fs::exists(*path));
  }
  // The exact set also shows that no staged file or backup remains beside the results.
  EXPECT_EQ(names_in(folder()),
            (std::set<std::string>{"Demo - Full demo.mp4", "Demo - Short cut.mp4", "Demo - Vertical.mp4", "Demo.gif",
                                   "Demo - Thumbnail.png", "chapters.txt"}));

  struct Movie {
    const char* name;
    const char* streams;
    double seconds;
  };
  for (const Movie& m : {Movie{"Demo - Full demo.mp4", "h264,video,1280,720\n", 1.0},
                         Movie{"Demo - Short cut.mp4", "h264,video,1280,720\n", 0.6},
                         Movie{"Demo - Vertical.mp4", "h264,video,720,1280\n", 0.5}}) {
    SCOPED_TRACE(m.name);
    // The file names contain spaces, so the path is quoted for the shell.
    const std::string q = "'" + (folder() / m.name).string() + "'";
    EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 " + q),
              m.streams);
    const double d = std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
    // A movie's length falls on whole frames, so it may differ from the cut by one frame, plus a
    // millisecond for the printed value.
    EXPECT_NEAR(d, m.seconds, 1.0 / kFps + 1e-3);
    // Decodes the whole movie and throws the pictures away. Only errors are printed, so an empty
    // output means that the decoder had nothing to report.
    EXPECT_EQ(run_command("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");
  }
  int e = 0;
  GifFileType* gif = DGifOpenFileName((folder() / "Demo.gif").c_str(), &e);
  ASSERT_TRUE(gif);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(std::pair(gif->SWidth, gif->SHeight), std::pair(320, 180));
  int centis = 0;
  for (int i = 0; i < gif->ImageCount; ++i) {
    GraphicsControlBlock gcb;
    // Delays are hundredths of a second. Their sum is compared and not the number of images, since
    // unchanged frames can be folded into a longer delay.
    if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) centis += gcb.DelayTime;
  }
  EXPECT_EQ(centis, 60);  // 0.6 s at 15 frames a second
  DGifCloseFile(gif, &e);
  auto thumb = images::load_picture(folder() / "Demo - Thumbnail.png");
  ASSERT_TRUE(thumb) << thumb.error().to_string();
  EXPECT_EQ(std::pair(thumb->width, thumb->height), std::pair(1280u, 720u));
  EXPECT_EQ(file_bytes(folder() / "chapters.txt"), "00:00 Start\n");

  // Progress: every job starts at 0 of 1, the fraction never goes back and
  // ends at the whole.
  ASSERT_FALSE(seen.empty());
  double last = 0;
  std::set<std::size_t> started;
  for (const LaunchProgress& p : seen) {
    // The tiny allowance covers rounding in the sums of fractions and not a real step back.
    EXPECT_GE(p.fraction, last - 1e-12);
    last = p.fraction;
    EXPECT_EQ(p.count, 6u);
    // Collected by job number in a set, so a job that reports its start twice does not count for
    // another that never did.
    if (p.done == 0 && p.total == 1) started.insert(p.index);
  }
  EXPECT_EQ(started.size(), 6u);
  EXPECT_NEAR(last, 1.0, 1e-9);
}

TEST_F(LaunchRunTest, AFailingJobLeavesNothingAndTheOthersStillLand) {
  if (!ready()) return;
  const std::uint8_t chosen[] = {0, 1, 3};
  LaunchJobPlan planned = small_plan(chosen);
  ASSERT_EQ(planned.jobs.size(), 3u);
  // The GIF scene lasts 0.6 s, so a range from 30 to 31 s has no frames. The job is changed after
  // planning so that it fails in the run itself.
  std::get<RenderGif>(planned.jobs[2].work).request.range = std::pair(30.0, 31.0);  // past the end
  // A run accepts an empty progress callback.
  LaunchRun run = run_jobs(planned.jobs, nullptr, CancelFlag{});
  auto* outcomes = std::get_if<std::vector<LaunchOutcome>>(&run);
  ASSERT_TRUE(outcomes) << error_of(run);
  ASSERT_EQ(outcomes->size(), 3u);
  EXPECT_EQ((*outcomes)[0].output, Output::Full);
  EXPECT_EQ(std::get<fs::path>((*outcomes)[0].result), folder() / "Demo - Full demo.mp4");
  EXPECT_EQ((*outcomes)[1].output, Output::Short);
  EXPECT_EQ(std::get<fs::path>((*outcomes)[1].result), folder() / "Demo - Short cut.mp4");
  EXPECT_EQ((*outcomes)[2].output, Output::Gif);
  // The failure stays with its own job: the run as a whole still returns outcomes in job order,
  // with a non-empty text in place of the path.
  EXPECT_FALSE(std::get<std::string>((*outcomes)[2].result).empty());
  EXPECT_EQ(names_in(folder()), (std::set<std::string>{"Demo - Full demo.mp4", "Demo - Short cut.mp4"}));
}

TEST_F(LaunchRunTest, CancelInTheThirdJobLeavesTheFolderAsItWas) {
  if (!ready()) return;
  const std::uint8_t chosen[] = {0, 1, 2};
  LaunchJobPlan planned = small_plan(chosen);
  fs::create_directories(folder());
  { std::ofstream(folder() / "Demo - Full demo.mp4") << "a person's own file"; }
  CancelFlag cancel;
  LaunchRun run = run_jobs(
      planned.jobs,
      [&](const LaunchProgress& p) {
        // The cancel comes when two jobs are already done and the third has made some progress.
        // The run must see it through the same flag, while it is still working.
        if (p.index == 2 && p.done >= 5) cancel.cancel();
      },
      cancel);
  EXPECT_TRUE(std::holds_alternative<LaunchCancelled>(run)) << error_of(run);
  // The finished first two movies must not remain either: a cancelled pack leaves no part of
  // itself, and the file that had the full demo's name keeps its own bytes.
  EXPECT_EQ(names_in(folder()), std::set<std::string>{"Demo - Full demo.mp4"});
  EXPECT_EQ(file_bytes(folder() / "Demo - Full demo.mp4"), "a person's own file");
}

TEST(LaunchRunFolders, AFolderThatCannotBeMadeStopsTheRunBeforeAnything) {
  test::TempDir dir;
  { std::ofstream(dir.path() / "file") << "x"; }
  // The job with the good folder comes first on purpose. If folders were made job by job, its text
  // would be written before the second one failed.
  std::vector<LaunchJob> jobs{{WriteText{"a"}, dir.path() / "ok" / "chapters.txt", Output::Chapters},
                              {WriteText{"b"}, dir.path() / "file" / "sub" / "Demo.srt", Output::Captions}};
  LaunchRun run = run_jobs(jobs, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(run));
  // A folder below a plain file cannot be created. This ends the whole run with an `Error` naming
  // that folder, unlike a failing job, which is reported among the outcomes.
  EXPECT_EQ(std::get<Error>(run).message(), "creating " + (dir.path() / "file" / "sub").string());
  EXPECT_FALSE(fs::exists(dir.path() / "ok" / "chapters.txt"));
}

}  // namespace
}  // namespace palvoro::launch
