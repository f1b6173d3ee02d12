// The takes strip drawn headless over a project of three takes: rows in
// playing order with names and colours, drag to reorder, rename in place,
// taking a part out and putting an unused take back, and the transition
// look cards. Every change is one undo step with its label.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/cells/choice_cards.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/state/edits/slide_timing_edits.h"
#include "editor/src/takes/takes_strip.h"
#include "editor/src/takes/record_yourself.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/state/edits/part_edits.h"

namespace palvoro::takes_ui {
namespace {

class TakesStrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three takes of 2 s; the timeline shows take 0, take 2, then take 0 again.
    Project p = Project::create("/nonexistent/recording", 6000, {});
    p.slices = {Slice::source(0, 1000), Slice::source(4000, 6000), Slice::source(1000, 2000)};
    LoadedRecording r;
    r.duration_s = 6;
    r.session_ranges = {{0, 0, 2000}, {1, 2000, 4000}, {2, 4000, 6000}};
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir / "demo.palvoro"));
    ui_kit::install(host);
  }

  // One frame of the strip alone, in a 420-point column.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {420, 1200};
    ui_kit::Ui root = host.begin_frame(in);
    ui_kit::Ui column = root.child(root.max_rect().shrink(10));
    takes_strip(editor, state, column);
    host.end_frame();
    time += 1.0 / 60;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes()) out.push_back(n.label);
    return out;
  }
  bool shows(const std::string& label) const {
    const auto l = labels();
    return std::find(l.begin(), l.end(), label) != l.end();
  }
  ui_kit::Vec2 centre_of(const std::string& label) const {
    for (const auto& n : host.access_nodes())
      if (n.label == label) return {(n.rect.min.x + n.rect.max.x) / 2, (n.rect.min.y + n.rect.max.y) / 2};
    ADD_FAILURE() << "no " << label;
    return {};
  }
  void click(ui_kit::Vec2 at, bool twice = false) {
    test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at, twice);
  }
  // Takes of the timeline's slices, in order.
  std::vector<double> starts() const {
    std::vector<double> out;
    for (const Slice& s : editor.project->project.slices) out.push_back(s.source_start_ms);
    return out;
  }
  std::string head_label() const {
    const std::string* l = editor.project->journal.head_label();
    return l ? *l : std::string();
  }
  std::size_t steps() const { return editor.project->journal.entries.size(); }

  test::TempDir dir{"takes-strip"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  TakesUiState state;
  double time = 1;
};

TEST_F(TakesStrip, ListsThePartsWithTheirNamesAndTheTakeLeftOut) {
  frame();
  EXPECT_TRUE(shows("In the video · 3"));
  EXPECT_TRUE(shows("Part 1"));
  EXPECT_TRUE(shows("Part 3"));
  EXPECT_TRUE(shows("Part 1, continued"));  // the third part is take 0 again
  EXPECT_TRUE(shows("Not in the video · 1"));
  EXPECT_TRUE(shows("Part 2"));
  // Two parts of one take share its colour; other takes differ.
  EXPECT_EQ(take_color(0), take_color(8));
  EXPECT_FALSE(take_color(0) == take_color(2));
}

TEST_F(TakesStrip, DraggingAPartMovesItAsOneStepAndItsOwnPlaceChangesNothing) {
  frame();
  const ui_kit::Vec2 first = centre_of("Part 1");
  const ui_kit::Vec2 third = centre_of("Part 1, continued");
  const float handle_x = 10 + 11;
  struct Case {
    const char* name;
    float to_y;
    std::vector<double> order;
  };
  const std::vector<Case> cases = {
      {"onto itself", first.y, {0, 4000, 1000}},
      {"just below itself", (first.y + centre_of("Part 3").y) / 2 + 8, {0, 4000, 1000}},
      {"below the last", third.y + 60, {4000, 1000, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = steps();
    ui_kit::FrameInput in;
    in.pointer = {handle_x, first.y};
    frame(in);
    in.primary_down = true;
    frame(in);
    for (float y = first.y; std::abs(y - c.to_y) > 1; y += (c.to_y > y ? 1 : -1) * std::min(8.0f, std::abs(c.to_y - y))) {
      in.pointer.y = y;
      frame(in);
    }
    in.pointer.y = c.to_y;
    frame(in);
    in.primary_down = false;
    frame(in);
    frame();
    EXPECT_EQ(starts(), c.order);
    EXPECT_EQ(steps(), before + (c.order == std::vector<double>{0, 4000, 1000} ? 0 : 1));
  }
  EXPECT_EQ(head_label(), "Move part");
}

TEST_F(TakesStrip, RenamingInPlaceStoresTheTrimmedNameAndEscapeChangesNothing) {
  frame();
  click(centre_of("Part 3"), true);
  ASSERT_TRUE(state.rename.buffer);
  EXPECT_EQ(*state.rename.buffer, "");  // the default name is not copied in
  frame();
  ui_kit::FrameInput typing;
  typing.text = "  Intro  ";
  frame(typing);
  ui_kit::FrameInput enter;
  enter.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter});
  frame(enter);
  frame();
  EXPECT_EQ(editor.project->project.takes, (std::vector<TakeLabel>{{2, "Intro", false}}));
  EXPECT_EQ(head_label(), "Rename take");
  EXPECT_TRUE(shows("Intro"));

  // Escape leaves the name as it was, with no new step.
  const std::size_t before = steps();
  click(centre_of("Intro"), true);
  frame();
  ui_kit::FrameInput other;
  other.text = "Other";
  frame(other);
  ui_kit::FrameInput escape;
  escape.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Escape});
  frame(escape);
  frame();
  EXPECT_FALSE(state.rename.buffer);
  EXPECT_EQ(steps(), before);
  EXPECT_TRUE(shows("Intro"));
}

TEST_F(TakesStrip, TakingOutAndPuttingBackAreOneStepEach) {
  frame();
  // The part's remove button is the rightmost of its row.
  const ui_kit::Vec2 name = centre_of("Part 3");
  click({420 - 10 - 8 - 14, name.y});
  EXPECT_EQ(starts(), (std::vector<double>{0, 1000}));
  EXPECT_EQ(head_label(), "Remove part");
  frame();
  EXPECT_TRUE(shows("Not in the video · 2"));
  click(centre_of("Add"));
  EXPECT_EQ(head_label(), "Add part");
  EXPECT_EQ(editor.project->project.slices.size(), 3u);
  editor.project->undo();
  editor.project->undo();
  EXPECT_EQ(starts(), (std::vector<double>{0, 4000, 1000}));
}

TEST_F(TakesStrip, ALookCardSetsTheTransitions) {
  frame();
  click(centre_of("Cuts"));
  EXPECT_EQ(head_label(), "Transitions");
  frame();
  EXPECT_TRUE(shows("Cuts: straight cuts everywhere."));
  EXPECT_FALSE(parts::transition_speed(*editor.project));  // every join is a cut
  click(centre_of("Gentle"));
  frame();
  EXPECT_TRUE(parts::transition_speed(*editor.project).has_value());
  EXPECT_TRUE(shows("Speed"));
  // Every length follows the speed, as one step.
  const std::size_t before = steps();
  parts::set_transition_speed(*editor.project, 1200);
  EXPECT_EQ(parts::transition_speed(*editor.project), 1200);
  EXPECT_EQ(head_label(), "Transition speed");
  EXPECT_EQ(steps(), before + 1);
}

// Each part offers recording yourself or your voice over exactly its span,
// and recording its take again (the frame then asks which part it replaces);
// a take left out of the video previews alone and stops; the slide
// defaults are one click away.
TEST_F(TakesStrip, RecordingOverAPartPreviewingATakeAndTheSlideDefaults) {
  frame();
  std::vector<ui_kit::Rect> voice;
  for (const auto& n : host.access_nodes())
    if (n.label == "Record your voice over this part") voice.push_back(n.rect);
  ASSERT_EQ(voice.size(), 3u);
  EXPECT_TRUE(shows("Record yourself over this part"));
  RecordYourself& flow = takes::record_yourself_of(editor);
  click(voice[1].center());  // the second part plays 1..3 s of the output
  ASSERT_TRUE(flow.setup()) << "the record-yourself sheet is up";
  EXPECT_TRUE(flow.setup()->voice_only);
  EXPECT_EQ(flow.setup()->scope, (record_scope::RecordScope{record_scope::scope::Range{1000, 3000}}));
  flow.cancel();

  std::vector<ui_kit::Rect> again;
  for (const auto& n : host.access_nodes())
    if (n.label == "Record this part again") again.push_back(n.rect);
  ASSERT_EQ(again.size(), 3u);
  editor.effects.clear();
  click(again[1].center());  // the second part is the third take's
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects.back().kind, EffectKind::RecordPartAgain);
  EXPECT_EQ(editor.effects.back().item_id, editor.project->take_spans()[2].id);
  editor.effects.clear();

  // Take 2 is not in the video: it plays alone, and the playhead and
  // selection come back when the preview stops.
  editor.project->playhead_ms = 2500;
  click(centre_of("Preview this recording"));
  ASSERT_TRUE(editor.project->slice_preview);
  EXPECT_EQ(editor.project->previewed_take(), 1u);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 0);
  ASSERT_EQ(editor.project->live_slices().size(), 1u);
  EXPECT_DOUBLE_EQ(editor.project->live_slices()[0].source_start_ms, 2000);
  frame();
  click(centre_of("Stop previewing"));
  EXPECT_FALSE(editor.project->slice_preview);
  EXPECT_DOUBLE_EQ(editor.project->playhead_ms, 2500);
  EXPECT_EQ(editor.project->project.slices.size(), 3u) << "a preview changes no edit";

  editor.effects.clear();
  click(centre_of("Slide defaults\u2026"));
  ASSERT_FALSE(editor.effects.empty());
  EXPECT_EQ(editor.effects.back().kind, EffectKind::OpenSlideDefaults);
}

// "CAM" marks the parts during which the camera shows.
TEST_F(TakesStrip, TheCameraBadgeMarksThePartsThatShowTheCamera) {
  frame();
  EXPECT_FALSE(shows("CAM")) << "no camera in this project";
  CameraTake take;
  take.id = 50;
  take.folder = "take-50";
  take.file_ms = 800;
  take.pieces = {CameraPiece{4200, 0, 800, 1, std::nullopt}};  // inside the second part
  editor.project->project.camera_takes = {take};
  editor.project->style.camera.enabled = true;
  editor.project->style.camera.default_layout = CameraLayout::Bubble;
  frame();
  std::size_t badges = 0;
  for (const auto& n : host.access_nodes()) badges += n.label == "CAM";
  EXPECT_EQ(badges, 3u) << "the corner camera shows over the whole video";
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 420, 600, ((gallery ? std::filesystem::path(gallery) : dir.path()) / "takes-strip-camera.png").string()));
  editor.project->style.camera.default_layout = CameraLayout::Hidden;
  frame();
  EXPECT_FALSE(shows("CAM")) << "hidden everywhere";
}

// A take left out plays alone from its start; the timeline's playhead,
// selection and marks come back when the preview stops or a part is
// clicked.
TEST_F(TakesStrip, ATakeLeftOutIsPreviewedAloneAndTheTimelineComesBack) {
  EditorState& s = *editor.project;
  s.playhead_ms = 2500;
  s.in_mark = 200;
  NarrationClip line;
  line.id = 9;
  line.text = "Hello";
  s.project.narration.push_back(line);
  s.select_item(SelectionKind::NarrationClip, 9);
  const SelectedItem chosen = s.selected;
  frame();
  click(centre_of("Preview this recording"));
  ASSERT_EQ(s.previewed_take(), 1u);
  ASSERT_EQ(s.live_slices().size(), 1u);
  EXPECT_EQ(s.live_slices()[0].source_start_ms, 2000);
  EXPECT_EQ(s.live_slices()[0].source_end_ms, 4000);
  EXPECT_EQ(s.playhead_ms, 0);
  EXPECT_FALSE(s.in_mark);
  EXPECT_EQ(s.selected.kind, SelectionKind::None);
  EXPECT_TRUE(std::any_of(editor.effects.begin(), editor.effects.end(), [](const EditorEffect& e) {
    return e.kind == EffectKind::RunCommand && e.command.code == static_cast<std::uint8_t>(CommandTag::Play);
  }));
  EXPECT_EQ(s.project.slices.size(), 3u) << "the project's timeline stays as it was";
  frame();
  EXPECT_FALSE(shows("Preview this recording"));
  click(centre_of("Stop previewing"));
  EXPECT_FALSE(s.previewed_take());
  EXPECT_EQ(s.playhead_ms, 2500);
  EXPECT_EQ(s.in_mark, 200);
  EXPECT_EQ(s.selected, chosen);

  // A click on a part ends the preview and moves the timeline's playhead.
  frame();
  click(centre_of("Preview this recording"));
  ASSERT_TRUE(s.previewed_take());
  frame();
  click(centre_of("Part 3"));
  EXPECT_FALSE(s.previewed_take());
  EXPECT_EQ(s.playhead_ms, 1000);
}

// A slide part shows the slide's own picture; until it can be drawn, the
// numbered chip.
TEST_F(TakesStrip, ASlidePartShowsItsPicture) {
  SlideItem slide = edits::blank_slide(SlideTemplate::Title, 41);
  slide.title = "Welcome";
  editor.project->project.slides.push_back(slide);
  Slice card;
  card.slide = SlideRef{41, 2000, false};
  editor.project->project.slices.insert(editor.project->project.slices.begin(), card);
  ASSERT_TRUE(slide_pictures::wait_for_card_context(std::chrono::seconds(60)));
  frame();
  // The picture is drawn on its own thread and shown by the next frame.
  ASSERT_TRUE(slide_pictures::wait_for_pictures(std::chrono::seconds(60)));
  frame();
  EXPECT_TRUE(shows("Slide \u00b7 Welcome"));
  const auto pictures = [&] {
    std::size_t n = 0;
    for (const ui_kit::Shape& shape : host.shapes()) n += shape.kind == ui_kit::ShapeKind::Picture;
    return n;
  };
  EXPECT_EQ(pictures(), 1u);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 1200, (out / "takes-strip-slide.png").string()));
}

TEST_F(TakesStrip, DrawsThePicture) {
  editor.project->playhead_ms = 1500;
  editor.project->style.motion = MotionStyle::defaults();
  frame();
  frame();
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 1200, (out / "takes-strip.png").string()));
}

TEST(ChoiceCards, CardsShareTheWidthInWholePointsWithEightPointGaps) {
  EXPECT_EQ(choice_card_width(400, 4), 94);
  EXPECT_EQ(choice_card_width(100, 5), 13);
  EXPECT_EQ(choice_card_width(10, 4), 0);
}

}  // namespace
}  // namespace palvoro::takes_ui
