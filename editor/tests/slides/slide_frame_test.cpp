// A recording frame as a slide's picture: which slides and pictures take
// one, the checks a late result meets, the capture file, applying a staged
// frame as one step with nothing left behind when it fails, and a real
// capture drawn as the export library draws that frame.

#include <gtest/gtest.h>

#include <chrono>

#include "compositor/src/export/stills.h"
#include "compositor/testing/export_fixture.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/slides/slide_frame.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/state/edits/edit_fixture.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using slide_frame::apply_frame_capture;
using slide_frame::check_target;
using slide_frame::validate_target;

// Expected when the picture, the clip or the session no longer matches the target. A changed slide
// kind is reported with its own message instead.
constexpr const char* kFrameChanged = "The slide or its picture changed while capturing. Choose the frame again.";

// Leaves both pictures unset, so a test can tell which of image and after_image a frame was
// written to.
SlideItem framed_slide(std::uint64_t id, SlideTemplate kind) {
  SlideItem x;
  x.id = id;
  x.template_ = kind;
  return x;
}

// A recorded clip, then an Image (1), a Before / After (2) and a Title (3)
// slide; a Split slide (4) is not on the timeline.
Project picture_slides() {
  // Slide id n is at slides[n - 1] and, for 1 to 3, its clip is at slices[n], because the recorded
  // clip takes slices[0]. The tests index by this, so adding a slide or clip in the middle would
  // break them.
  Project p = test::project_with(10000);
  p.slides = {framed_slide(1, SlideTemplate::Image), framed_slide(2, SlideTemplate::BeforeAfter),
              framed_slide(3, SlideTemplate::Title), framed_slide(4, SlideTemplate::TextImage)};
  for (std::uint64_t id : {1, 2, 3}) {
    Slice c;
    c.slide = SlideRef{id, 3000, false};
    p.slices.push_back(c);
  }
  return p;
}

// Counts direct entries only, a subfolder being one. A missing folder counts as 0, so a check for
// no files passes whether the folder was never made or was left empty.
std::size_t files_in(const fs::path& folder) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return 0;
  return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class SlideFrameTest : public test::EditFixture {
 protected:
  // Dereferences s.folder, so call it only after open().
  fs::path folder() const { return *s.folder; }
  // A stage holding a "captured" frame, as the worker leaves it.
  projects::AgentStage staged_frame(fs::path& picture) {
    auto stage = projects::create_agent_stage(folder());
    EXPECT_TRUE(stage);
    picture = stage->staging() / "recording-frame.png";
    test::write_picture(picture);
    return std::move(*stage);
  }
  // Turns a status into text, so a failed comparison prints the real error and not just false.
  std::string error_of(const Status& st) { return st ? "(ok)" : st.error().to_string(); }
};

TEST_F(SlideFrameTest, WhichSlidesAndPicturesTakeAFrame) {
  open(picture_slides());
  struct Case {
    std::uint64_t slide;
    bool after;
    // Null means the target is accepted. Slide 4 is of an accepted kind and is refused only for
    // having no clip; slide 9 does not exist at all.
    const char* error;
  } cases[] = {
      {1, false, nullptr},
      {2, false, nullptr},
      {2, true, nullptr},
      {1, true, "The After picture is available on Before / After slides"},
      {3, false, "Use current frame is available on Image, Split and Before / After slides"},
      {4, false, "The slide is no longer on the timeline"},
      {9, false, "The slide no longer exists"},
  };
  for (const auto& c : cases) {
    auto t = check_target(s, c.slide, c.after);
    if (!c.error) {
      ASSERT_TRUE(t) << c.slide << ": " << t.error().to_string();
      EXPECT_EQ(t->slide, c.slide);
      EXPECT_EQ(t->after, c.after);
      // A target that was just made must pass against the same, unchanged state.
      EXPECT_TRUE(validate_target(*t, s));
    } else {
      ASSERT_FALSE(t) << c.slide;
      EXPECT_EQ(t.error().to_string(), c.error) << c.slide;
    }
  }
}

TEST_F(SlideFrameTest, ALateResultIsRefusedWhenTheSlideOrItsPictureChanged) {
  struct Case {
    const char* what;
    // Runs between check_target and validate_target, in place of what a person might do while the
    // frame is being drawn. The target is the After picture of slide 2 in all cases.
    std::function<void(EditorState&)> change;
    const char* error;
  } cases[] = {
      {"picture replaced", [](EditorState& x) { x.project.slides[1].after_image = "other.png"; }, kFrameChanged},
      {"clip deleted",
       [](EditorState& x) {
         // Index 2 holds slide 2's clip. The slide itself stays in the project, so this shows that
         // a lost clip alone is enough to refuse the result.
         auto slices = x.project.slices;
         slices.erase(slices.begin() + 2);
         x.set_slices(std::move(slices), false, 0);
       },
       kFrameChanged},
      {"another project", [](EditorState& x) { ++x.session_number; }, kFrameChanged},
      {"kind changed", [](EditorState& x) { x.project.slides[1].template_ = SlideTemplate::Image; },
       "The After picture is available on Before / After slides"},
      {"an unrelated edit", [](EditorState& x) { x.set_playhead_clamped(500); }, nullptr},
  };
  for (const auto& c : cases) {
    // Reopened for each case, so one case's change cannot cause the next one's refusal.
    open(picture_slides());
    auto target = check_target(s, 2, true);
    ASSERT_TRUE(target);
    c.change(s);
    auto checked = validate_target(*target, s);
    if (c.error) {
      ASSERT_FALSE(checked) << c.what;
      EXPECT_EQ(checked.error().to_string(), c.error) << c.what;
    } else {
      EXPECT_TRUE(checked) << c.what;
    }
  }
}

TEST_F(SlideFrameTest, AnAppliedFrameIsOneStepAndLandsUnderAssets) {
  open(picture_slides());
  // Set before check_target, so the target is taken with this picture in place. Set afterwards, it
  // would count as a changed picture and the frame would be refused.
  s.project.slides[1].after_image = "assets/slides/old.png";
  auto target = check_target(s, 2, true);
  ASSERT_TRUE(target);
  fs::path picture;
  auto stage = staged_frame(picture);
  // Copied now because the stage is moved away below, and the test still has to look for its
  // folder afterwards.
  const fs::path staging = stage.staging();
  const auto steps_before = steps();
  ASSERT_EQ(error_of(apply_frame_capture(s, *target, picture, std::move(stage))), "(ok)");
  EXPECT_EQ(steps(), steps_before + 1);
  EXPECT_EQ(head_label(), "Use recording frame");
  const auto& kept = s.project.slides[1].after_image;
  ASSERT_TRUE(kept);
  // The project keeps a path relative to its own folder, so it has to be joined with folder()
  // before the file can be found.
  EXPECT_TRUE(kept->is_relative());
  EXPECT_EQ(kept->filename(), "recording-frame.png");
  EXPECT_EQ(*kept->begin(), "assets");
  EXPECT_TRUE(fs::exists(folder() / *kept));
  EXPECT_FALSE(fs::exists(staging)) << "no stage left";
  EXPECT_EQ(s.agent_stage, nullptr);
  EXPECT_FALSE(s.project.slides[1].image) << "the Before picture is untouched";
  s.undo();
  // Undo brings back the earlier path, not merely an empty picture.
  EXPECT_EQ(s.project.slides[1].after_image, fs::path("assets/slides/old.png"));
}

TEST_F(SlideFrameTest, ARefusedFrameLeavesTheProjectAndNoFiles) {
  open(picture_slides());
  auto target = check_target(s, 1, false);
  ASSERT_TRUE(target);
  s.project.slides[0].image = "assets/slides/by-hand.png";  // changed while the frame was drawn
  fs::path picture;
  auto stage = staged_frame(picture);
  const auto steps_before = steps();
  // Taken after the change made by hand, so the comparison below also proves that the refusal
  // keeps the person's own picture.
  const Project before = s.project;
  EXPECT_EQ(error_of(apply_frame_capture(s, *target, picture, std::move(stage))), kFrameChanged);
  EXPECT_EQ(steps(), steps_before);
  EXPECT_EQ(s.project.slides, before.slides);
  EXPECT_EQ(files_in(folder() / "assets"), 0u);
  // A leftover stage would show up in the project folder as an entry with ".agent-" in its name.
  // The refused call was given the stage, so it has to clear it away as well.
  for (const auto& e : fs::directory_iterator(folder())) {
    EXPECT_EQ(e.path().filename().string().find(".agent-"), std::string::npos) << e.path();
  }
}

TEST_F(SlideFrameTest, InsideAnOpenGroupTheFrameJoinsItsStep) {
  open(picture_slides());
  s.begin_edit_group();
  s.pending_label = "Move slide elements";
  // The first change in the group. The captured frame on slide 2 has to join it, not start a step
  // of its own.
  edits::use_frame_on_slide(s, 1, false, "assets/slides/a.png");
  auto target = check_target(s, 2, false);
  ASSERT_TRUE(target);
  fs::path picture;
  auto stage = staged_frame(picture);
  ASSERT_EQ(error_of(apply_frame_capture(s, *target, picture, std::move(stage))), "(ok)");
  // Applying must neither close nor seal a group that it did not open, or whatever the person does
  // next in the same gesture would become a separate step.
  EXPECT_TRUE(s.journal.group_open());
  EXPECT_FALSE(s.journal.sealed);
  s.end_edit_group();
  // Both slides' pictures end up in the single step written when the group ends.
  EXPECT_EQ(steps(), 1u);
}

TEST_F(SlideFrameTest, TheCaptureFileIsNeverReplaced) {
  Scene scene;
  const fs::path folder = dir_.path() / "agent" / "frames";
  fs::create_directories(folder);
  test::write_text(folder / "recording-frame.png", "taken");
  // A file already has the capture's name, so reserving it must fail and leave the content as it
  // was; a later capture could otherwise overwrite a picture that is in use.
  auto refused = slide_frame::reserve_capture_path(scene, 0, folder);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "The frame capture destination is already in use");
  EXPECT_EQ(test::read_text(folder / "recording-frame.png"), "taken");
}

// A real recording drawn by the "slide-recording-frame" job.
TEST(SlideFrameCapture, TheCapturedPictureIsTheExportStillOfThatFrame) {
  test::TempDir dir{"slideframe"};
  const fs::path recording = dir.path() / "recording";
  test::write_one_session(recording, 320, 180, 2);
  test::write_test_recording(recording / "session-0", 320, 180, 30, 60);
  Project p = Project::create(recording, 2000, {});
  p.slides = {framed_slide(1, SlideTemplate::Image)};
  Slice c;
  c.slide = SlideRef{1, 3000, false};
  p.slices.push_back(c);
  const fs::path folder = dir.path() / "demo.palvoro";
  ASSERT_TRUE(Project::save(p, folder));
  auto opened = EditorState::open(folder);
  ASSERT_TRUE(opened) << opened.error().to_string();
  EditorState& s = *opened;
  // The output size is set to the recording's own 320 by 180 before the scene is taken, so the
  // capture and the still below share it.
  s.style.width = 320;
  s.style.height = 180;

  auto target = check_target(s, 1, false);
  ASSERT_TRUE(target);
  auto stage = projects::create_agent_stage(folder);
  ASSERT_TRUE(stage);
  // The worker and the still below draw from this one constant scene, so a difference between the
  // two files can't come from an edit to the project in between.
  auto scene = std::make_shared<const Scene>(slide_frame::capture_scene(s));
  // The time is 1000 ms here and 1.0 s in the render_to_file call below: the same moment in two
  // units.
  auto started = slide_frame::start_worker(scene, 1000, std::move(*stage), *target, {});
  ASSERT_TRUE(started) << started.error().to_string();
  // Waits up to a minute for the job, so a stuck capture fails the test and doesn't hang it. The
  // result is read only after the job has settled and its one answer has been delivered.
  ASSERT_TRUE((*started)->jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  EXPECT_EQ((*started)->jobs.answer_ready(), 1u);
  std::optional<slide_frame::CaptureResult>& got = (*started)->result;
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->picture) << got->picture.error().to_string();
  ASSERT_TRUE(got->stage);

  const fs::path still = dir.path() / "still.png";
  const auto drawn = exporting::render_to_file(*scene, 1.0, still, CancelFlag{});
  ASSERT_FALSE(std::holds_alternative<Error>(drawn));
  // Compares the files byte for byte, so the encoding has to match as well as the pixels. This
  // must come before the apply, which takes the stage and removes the folder holding the captured
  // picture.
  EXPECT_EQ(test::read_text(*got->picture), test::read_text(still));

  ASSERT_TRUE(apply_frame_capture(s, *target, *got->picture, std::move(*got->stage)));
  ASSERT_TRUE(s.project.slides[0].image);
  // Reads the project's own copy, showing that the picture came through the move out of the stage
  // unchanged.
  EXPECT_EQ(test::read_text(folder / *s.project.slides[0].image), test::read_text(still));
}

}  // namespace
}  // namespace palvoro
