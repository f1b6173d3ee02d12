// Step guides: where the video waits, which folders take a guide, the picture
// scene and the picture files, and whole exports of a small recorded project
// read back from the folder they leave (pictures, page, Markdown, video).

#include "compositor/src/export/step_guide.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "base/testing/testing.h"
#include "compositor/src/pictures/images.h"
#include "compositor/testing/scene_recording.h"
#include "compositor/tests/device_fixture.h"

namespace palvoro::launch {
namespace {

namespace fs = std::filesystem;
using test::run_command;

// Binary mode returns the bytes unchanged. A file that cannot be opened reads as an empty string,
// so a comparison with expected text fails instead of throwing.
std::string file_text(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Makes the missing parent folders first, since ofstream does not create them. An existing file is
// truncated and replaced.
void touch(const fs::path& p, std::string_view text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Lists folders as well as files, relative to dir, so "images" is an entry of its own. The set
// sorts them, which makes the comparison independent of directory order. A missing dir throws.
std::set<std::string> tree(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) out.insert(fs::relative(e.path(), dir).string());
  return out;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The step's moment and its picture's moment are the same here; a test that needs them apart sets
// picture_ms afterwards. Both are in milliseconds, while the pointer and frame calls below take
// seconds.
DemoStep click_at(double ms, double x, double y, const char* caption) {
  DemoStep s;
  s.kind = StepKind::Click;
  s.output_ms = ms;
  s.picture_ms = ms;
  s.x = x;
  s.y = y;
  s.caption = caption;
  return s;
}

TEST(StepGuidePauses, SpeechWaitsForTheNextQuietStretchWithinItsLimits) {
  // Loud 0-1 s, quiet 1-2 s, loud 2-3 s, quiet 3-4 s (stereo at 48 kHz).
  std::vector<float> samples(4 * 96000, 0.0f);
  // The samples are interleaved, so i / 2 is the frame number and both channels get the same
  // value. A second takes 96000 floats.
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = double(i / 2) / 48000;
    // A square wave of 20 frames up and 20 down, which is 1200 Hz at half of full scale.
    if (t < 1 || (t >= 2 && t < 3)) samples[i] = (i / 2) % 40 < 20 ? 0.5f : -0.5f;
  }
  const std::vector<double> times{0.5, 1.5, 2.2, 2.4};
  const std::vector<double> got = pauses_out_of_speech(samples, times);
  ASSERT_EQ(got.size(), 4u);
  // The step at 0.5 s falls in speech. Quiet begins at 1 s and the pause lands 0.12 s into it,
  // still ahead of the next step at 1.5 s.
  EXPECT_NEAR(got[0], 1.12, 1e-6);  // waits for the quiet at 1 s
  EXPECT_NEAR(got[1], 1.5, 1e-9);   // already quiet
  // The next quiet would give 3.12 s, but the following step is at 2.4 s and caps the wait.
  EXPECT_NEAR(got[2], 2.4, 1e-9);   // never past the next step
  EXPECT_NEAR(got[3], 3.12, 1e-6);  // the last waits within the sound
  // Speech to the end: the end of the sound; 12 s at the most.
  std::vector<float> talk(40 * 96000);
  for (std::size_t i = 0; i < talk.size(); ++i) talk[i] = (i / 2) % 40 < 20 ? 0.5f : -0.5f;
  const std::vector<double> one{1.0};
  // The sound runs to 40 s without a gap, so the 12 s limit decides: 1 + 12 = 13.
  EXPECT_NEAR(pauses_out_of_speech(talk, one)[0], 13.0, 1e-6);
  // Without sound there is nothing to wait for, and the times come back unchanged.
  EXPECT_EQ(pauses_out_of_speech({}, times), times);
}

TEST(StepGuideFolders, OnlyEmptyFoldersOrEarlierGuidesTakeAGuide) {
  test::TempDir dir;
  const fs::path guide = dir.path() / "guide";
  // Everything a guide folder may hold, including system files, a leftover with a suffix after
  // video.mp4, and step numbers of two and three digits. Together they must still count as an
  // earlier guide.
  for (const char* f : {"index.html", "guide.md", "video.mp4", "music.mp4", ".DS_Store", "video.mp4.sb-1",
                        "images/step-01.png", "images/step-100.jpg", "images/.DS_Store"}) {
    touch(guide / f);
  }
  fs::create_directories(dir.path() / "empty");
  struct Case {
    fs::path folder;
    bool takes;
  };
  touch(dir.path() / "other" / "notes.txt");
  // The images folder itself is allowed, but cover.png is not a step picture. This case fails if
  // only the top level of the folder is checked.
  touch(dir.path() / "odd picture" / "images" / "cover.png");
  touch(dir.path() / "a file");
  // A missing folder is accepted as one still to be made, while a path that is a plain file is
  // refused.
  for (const Case& c : {Case{dir.path() / "missing", true}, Case{dir.path() / "empty", true}, Case{guide, true},
                        Case{dir.path() / "other", false}, Case{dir.path() / "odd picture", false},
                        Case{dir.path() / "a file", false}}) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(folder_takes_guide(c.folder), c.takes);
  }
}

TEST(StepGuideParts, ProgressTextsPictureSizesAndPictureFiles) {
  struct Text {
    std::uint64_t done, pictures;
    bool video;
    const char* text;
  };
  // The pictures take one unit each and the video 40. With 3 pictures, 13 done means 10 of 40, or
  // 25%, and 43 done means the video is finished. Without a video, 3 done leads straight to the
  // writing text. The screenshot number is the one in progress, so 0 done reads as 1.
  for (const Text& c : {Text{0, 3, true, "Screenshot 1 of 3"}, Text{2, 3, false, "Screenshot 3 of 3"},
                        Text{3, 3, true, "Rendering the video\u2026 0%"},
                        Text{13, 3, true, "Rendering the video\u2026 25%"},
                        Text{43, 3, true, "Writing the page and guide\u2026"},
                        Text{3, 3, false, "Writing the page and guide\u2026"}}) {
    EXPECT_EQ(guide_progress_text(c.done, c.pictures, c.video), c.text);
  }

  struct Size {
    std::uint32_t w, h, size, ew, eh;
  };
  // The size sets the longer side and both sides come out even, at least 2. For 1080x1920 at 1000
  // the width is 562.5, which becomes 562. For 320x180 at 641 the sides 641 and 360.6 become 642
  // and 360, so a picture may also be larger than the scene.
  for (const Size& c : {Size{1920, 1080, 960, 960, 540}, Size{1080, 1920, 1000, 562, 1000},
                        Size{320, 180, 1, 2, 2}, Size{320, 180, 641, 642, 360}}) {
    Scene sc;
    sc.style.width = c.w;
    sc.style.height = c.h;
    // Switched on so that the check below proves picture_scene switches captions off.
    sc.style.captions.enabled = true;
    const Scene p = picture_scene(sc, {}, c.size);
    EXPECT_EQ(std::pair(p.style.width, p.style.height), std::pair(c.ew, c.eh)) << c.w << "x" << c.h << "@" << c.size;
    EXPECT_FALSE(p.style.captions.enabled);
    EXPECT_FALSE(p.style.motion_blur.enabled);
  }
  // The pointer is held at each click's place just before its moment.
  Scene sc;
  const DemoStep steps[] = {click_at(1000, 30, 40, "a"), click_at(2000, 50, 60, "b")};
  const Scene pinned = picture_scene(sc, steps, 100);
  // 0.98 s is 20 ms before the first click at 1000 ms, and the pointer must already be at its
  // place.
  const auto at = pinned.pointer.position_at(0.98);
  ASSERT_TRUE(at);
  EXPECT_EQ(*at, std::pair(30.0, 40.0));
  EXPECT_EQ(*pinned.pointer.position_at(2.0), std::pair(50.0, 60.0));

  exporting::Picture pic{std::vector<std::uint8_t>(8 * 6 * 4), 8, 6};
  // One opaque colour throughout, so the first pixel read back can stand for the whole picture.
  for (std::size_t i = 0; i < pic.rgba.size(); i += 4) {
    pic.rgba[i] = 200, pic.rgba[i + 1] = 40, pic.rgba[i + 2] = 90, pic.rgba[i + 3] = 255;
  }
  test::TempDir dir;
  for (bool jpeg : {false, true}) {
    auto bytes = encode_step_picture(pic, jpeg);
    ASSERT_TRUE(bytes) << bytes.error().to_string();
    const fs::path file = dir.path() / (jpeg ? "p.jpg" : "p.png");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto back = images::load_picture(file);
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_EQ(std::pair(back->width, back->height), std::pair(8u, 6u));
    // PNG is lossless and must match exactly; JPEG may shift each channel a little, hence the
    // tolerance of 6.
    EXPECT_NEAR(back->pixels[0], 200, jpeg ? 6 : 0);
    EXPECT_NEAR(back->pixels[1], 40, jpeg ? 6 : 0);
    EXPECT_NEAR(back->pixels[2], 90, jpeg ? 6 : 0);
  }
}

TEST(StepGuideMusicMovie, TheMusicMovieIsAlmostOnlySound) {
  test::TempDir dir;
  // The extra 100 floats are 50 stereo frames, about 1 ms, so the length is not a whole number of
  // seconds.
  std::vector<float> music(2 * 48000 * 5 + 100);  // a little over 5 s
  for (std::size_t i = 0; i < music.size(); ++i) music[i] = 0.2f * float(std::sin(double(i / 2) * 0.05));
  const fs::path file = dir.path() / "music.mp4";
  ASSERT_TRUE(write_music_movie(file, music));
  const std::string q = "'" + file.string() + "'";
  EXPECT_EQ(run_command("ffprobe -v error -show_entries stream=codec_type,width,height,sample_rate,channels -of "
                        "csv=p=0 " + q),
            "video,64,36\naudio,48000,2\n");
  // -count_frames decodes the stream and counts what comes out. Two frames for about six seconds
  // is what keeps the picture part so small.
  EXPECT_EQ(run_command("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of "
                        "csv=p=0 " + q),
            "2\n");
  const double d = std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
  EXPECT_NEAR(d, 6.0, 0.1);  // the second black frame shows from 5 s for a second
}

using test::kFps;
using test::kFrames;
using test::kH;
using test::kW;

// Each test gets a fresh recording and three steps: a click on the screen, a click off it, and a
// slide. The middle one must be dropped, so guide step 2 is demo_.steps[2]. Tests adjust demo_ and
// options_ before they export.
class StepGuideExport : public test::DeviceTest {
 protected:
  void SetUp() override {
    test::DeviceTest::SetUp();
    // This return leaves SetUp alone, with scene_ still empty, so each test repeats the check
    // before it uses the scene.
    if (!ready()) return;
    auto sc = test::write_scene_recording(dir_.path() / "rec", kW, kH, kFps, kFrames);
    ASSERT_TRUE(sc) << sc.error().to_string();
    scene_ = std::move(*sc);
    const Vec2 in = scene_.input_size;
    demo_.steps.push_back(click_at(500, in.x / 4, in.y / 2, "Open the menu"));
    // A negative x lies left of the recorded area, so this click has no place in a picture.
    demo_.steps.push_back(click_at(1000, -in.x, in.y / 2, "Off the screen"));
    DemoStep slide;
    slide.kind = StepKind::Slide;
    slide.output_ms = 1800;
    // The picture is taken 100 ms before the slide's own moment, which keeps it clear of what
    // follows.
    slide.picture_ms = 1700;
    slide.caption = "All done";
    demo_.steps.push_back(slide);
    demo_.description = "A short tour.";
    options_.title = "Tour";
    options_.picture_size = 160;
  }
  // SetUp does not make this folder or its parent. The export has to create both, and a listing of
  // "out" shows anything left beside the guide.
  fs::path folder() const { return dir_.path() / "out" / "Tour"; }

  // Members are destroyed in reverse order, so the recording's folder outlasts scene_.
  test::TempDir dir_;
  Scene scene_;
  StepGuideDemo demo_;
  StepGuideOptions options_;
};

// Empty for a finished guide, "cancelled" for a cancelled one, otherwise the error's text; meant
// for failure messages.
std::string error_of(const StepGuideOutcome& o) {
  if (auto* e = std::get_if<Error>(&o)) return e->to_string();
  return std::holds_alternative<GuideCancelled>(o) ? "cancelled" : "";
}

TEST_F(StepGuideExport, AFolderWithPicturesPageGuideAndVideo) {
  if (!ready()) return;
  // An earlier guide in the folder is replaced as a whole.
  touch(folder() / "images" / "step-07.png");
  touch(folder() / "index.html", "old");
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  auto outcome = export_step_guide(scene_, demo_, folder(), options_,
                                   [&](std::uint64_t d, std::uint64_t t) { calls.emplace_back(d, t); }, CancelFlag{});
  // r points into outcome, so it is valid only while outcome is alive and not reassigned.
  auto* r = std::get_if<StepGuideResult>(&outcome);
  ASSERT_TRUE(r) << error_of(outcome);
  EXPECT_EQ(r->steps, 2u);  // the click off the screen is left out
  EXPECT_EQ(std::pair(r->width, r->height), std::pair(160u, 90u));
  EXPECT_TRUE(r->video);
  EXPECT_EQ(r->page, folder() / "index.html");
  // An exact comparison: step-07.png from the earlier guide must be gone, not merely joined by the
  // new files.
  EXPECT_EQ(tree(folder()), (std::set<std::string>{"images", "images/step-01.png", "images/step-02.png",
                                                   "index.html", "guide.md", "video.mp4"}));
  for (const char* name : {"images/step-01.png", "images/step-02.png"}) {
    auto pic = images::load_picture(folder() / name);
    ASSERT_TRUE(pic) << pic.error().to_string();
    EXPECT_EQ(std::pair(pic->width, pic->height), std::pair(160u, 90u));
  }
  // The click's marker sits where the click was drawn: a quarter across, halfway down.
  EXPECT_NEAR(r->guide.steps[0].x, 40, 8);
  // Marker positions are in picture pixels: half of the 90 pixel height is 45, and a quarter of
  // the 160 pixel width is 40.
  EXPECT_NEAR(r->guide.steps[0].y, 45, 8);
  EXPECT_GT(r->guide.steps[0].radius, 0);
  EXPECT_TRUE(r->guide.steps[1].slide);
  // A slide has no click to mark, and a radius of 0 says so.
  EXPECT_EQ(r->guide.steps[1].radius, 0);

  const std::string html = file_text(folder() / "index.html");
  // The class name is left open at the end, so sections that carry further classes count as well.
  EXPECT_EQ(count_of(html, "<section class=\"cd-step"), 2u);
  EXPECT_NE(html.find("src=\"images/step-01.png\""), std::string::npos);
  EXPECT_NE(html.find("<video class=\"cd-movie\" src=\"video.mp4\""), std::string::npos);
  // The first click's 500 ms appears on the page in seconds.
  EXPECT_NE(html.find("data-t=\"0.5\""), std::string::npos);
  EXPECT_EQ(html.find("<audio class=\"cd-music\""), std::string::npos);  // no music in this project
  const std::string md = file_text(folder() / "guide.md");
  // rfind with position 0 can match only at the start of the text, so this tests how the Markdown
  // begins.
  EXPECT_EQ(md.rfind("# Tour\n\nA short tour.\n\n1. Open the menu\n\n   ![Step 1: Open the menu](images/step-01.png)", 0),
            0u);

  const std::string q = "'" + (folder() / "video.mp4").string() + "'";
  EXPECT_EQ(run_command("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of "
                        "csv=p=0 " + q),
            "h264,160,90\n");
  const double d = std::stod(run_command("ffprobe -v error -show_entries format=duration -of csv=p=0 " + q));
  // The length may be off by one frame, plus a millisecond for rounding.
  EXPECT_NEAR(d, 2.5, 1.0 / kFps + 1e-3);
  EXPECT_EQ(run_command("ffmpeg -v error -i " + q + " -f null - 2>&1"), "");

  // Progress: one unit per picture, the video's 40, then the whole.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), std::pair(std::uint64_t{1}, std::uint64_t{43}));
  EXPECT_EQ(calls.back(), std::pair(std::uint64_t{43}, std::uint64_t{43}));
  // Counts may repeat but must not fall, or a progress bar would run backwards.
  for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i].first, calls[i - 1].first);
  // Nothing of the build is left beside the folder.
  EXPECT_EQ(tree(dir_.path() / "out"), (std::set<std::string>{"Tour", "Tour/images", "Tour/images/step-01.png",
                                                                "Tour/images/step-02.png", "Tour/index.html",
                                                                "Tour/guide.md", "Tour/video.mp4"}));
}

// Each step's picture is the frame at its own picture moment: a slide's
// last moment before what follows, a click's moment just before it. The
// frames of the test recording grow brighter with time, so a picture taken
// at the step's end (the next part's first frame) shows up as too bright.
TEST_F(StepGuideExport, EachStepPictureShowsItsOwnMoment) {
  if (!ready()) return;
  // The picture moments are moved well away from the step moments, so that a mix-up of the two
  // shows in the brightness.
  demo_.steps[0].picture_ms = 300;   // the click at 0.5 s
  demo_.steps[2].output_ms = 2400;   // the slide ends at 2.4 s
  demo_.steps[2].picture_ms = 1000;
  auto outcome = export_step_guide(scene_, demo_, folder(), options_, nullptr, CancelFlag{});
  auto* r = std::get_if<StepGuideResult>(&outcome);
  ASSERT_TRUE(r) << error_of(outcome);
  // The reference frames come from the same scene, steps and picture size as the export, so centre
  // pixels can be compared directly.
  const Scene pictures = picture_scene(scene_, demo_.steps, options_.picture_size);
  auto run = exporting::PictureRun::start(pictures);
  ASSERT_TRUE(run) << run.error().to_string();
  const auto centre_green = [](const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
    // Four bytes per pixel, with green second. For 160x90 the centre is row 45, column 80, so the
    // index is (45 * 160 + 80) * 4 + 1 = 29121.
    return int(rgba[(std::size_t(h / 2) * w + w / 2) * 4 + 1]);
  };
  const auto frame_green = [&](double t) {
    // take() has two layers to check: the call can fail, and a successful call can still hold no
    // frame. Both give -1, which no real green value equals.
    auto f = run->take(t);
    EXPECT_TRUE(f && *f);
    return f && *f ? centre_green((*f)->rgba, (*f)->width, (*f)->height) : -1;
  };
  // Times in seconds that mirror the milliseconds set above; change both together.
  const struct {
    const char* file;
    double own, end;
  } cases[] = {{"images/step-01.png", 0.3, 0.5}, {"images/step-02.png", 1.0, 2.4}};
  for (const auto& c : cases) {
    auto pic = images::load_picture(folder() / c.file);
    ASSERT_TRUE(pic) << pic.error().to_string();
    const int got = centre_green(pic->pixels, pic->width, pic->height);
    const int own = frame_green(c.own), end = frame_green(c.end);
    // Guards the check below. The two frames differ by at least 5, so a picture within 2 of its
    // own frame is at least 3 away from the frame at the step's end.
    ASSERT_GT(end - own, 4) << "the test frames do not differ enough at " << c.file;
    EXPECT_LE(std::abs(got - own), 2) << c.file << " is not the frame at " << c.own << " s";
  }
}

TEST_F(StepGuideExport, SingleFilePageCarriesItsPicturesAndMakesNoVideo) {
  if (!ready()) return;
  options_.single_file = true;
  options_.jpeg = true;
  auto outcome = export_step_guide(scene_, demo_, folder(), options_, nullptr, CancelFlag{});
  auto* r = std::get_if<StepGuideResult>(&outcome);
  ASSERT_TRUE(r) << error_of(outcome);
  EXPECT_FALSE(r->video);
  // The pictures are still written as files in images, although the page embeds its own copies and
  // does not refer to them.
  EXPECT_EQ(tree(folder()),
            (std::set<std::string>{"images", "images/step-01.jpg", "images/step-02.jpg", "index.html", "guide.md"}));
  const std::string html = file_text(folder() / "index.html");
  EXPECT_EQ(count_of(html, "src=\"data:image/jpeg;base64,"), 2u + 2u);  // the steps and the intro and outro cards
  EXPECT_EQ(html.find("images/step-01.jpg"), std::string::npos);
  EXPECT_EQ(html.find("<video"), std::string::npos);
}

TEST_F(StepGuideExport, RefusalsTouchNothingAndCancelLeavesTheFolderAsItWas) {
  if (!ready()) return;
  // No steps: refused before anything is made.
  StepGuideDemo none;
  // The list is not empty, but its only step is off the screen. The refusal must therefore look at
  // the steps that remain after such clicks are dropped.
  none.steps.push_back(click_at(500, -5000, -5000, "nowhere"));
  auto outcome = export_step_guide(scene_, none, folder(), options_, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).to_string(),
            "there are no clicks or slides in this video to make steps from. Record a few clicks, add a slide, or "
            "bring back the parts you cut");
  // Not even the parent folder may be made before the refusal.
  EXPECT_FALSE(fs::exists(dir_.path() / "out"));

  // A folder holding other files is refused.
  touch(folder() / "notes.txt", "mine");
  outcome = export_step_guide(scene_, demo_, folder(), options_, nullptr, CancelFlag{});
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).to_string(),
            folder().string() + " already holds other files; choose an empty folder or a new name");
  EXPECT_EQ(file_text(folder() / "notes.txt"), "mine");

  // Cancelling during the video leaves an earlier guide and no staging folder.
  fs::remove_all(folder());
  // A lone index.html counts as an earlier guide, so the folder is accepted and the export gets as
  // far as the video.
  touch(folder() / "index.html", "the earlier page");
  CancelFlag cancel;
  outcome = export_step_guide(scene_, demo_, folder(), options_,
                              [&](std::uint64_t done, std::uint64_t) {
                                // Two pictures are made here, so a count above 3 is reached only
                                // once the video is being rendered.
                                if (done > 3) cancel.cancel();
                              },
                              cancel);
  EXPECT_TRUE(std::holds_alternative<GuideCancelled>(outcome)) << error_of(outcome);
  // No new pictures in the old guide and no second folder next to it: the earlier guide is
  // replaced only by a finished one.
  EXPECT_EQ(tree(dir_.path() / "out"), (std::set<std::string>{"Tour", "Tour/index.html"}));
  EXPECT_EQ(file_text(folder() / "index.html"), "the earlier page");
}

}  // namespace
}  // namespace palvoro::launch
