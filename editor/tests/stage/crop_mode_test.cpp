// Crop mode on a real recording: its rules as tables, the draft dragged and
// typed on the stage, Done and Discard, and the still frame read on its
// thread against ffmpeg's decoding of the same frame.

#include "editor/src/stage/crop_mode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "base/testing/testing.h"
#include "compositor/testing/scene_recording.h"
#include "editor/src/stage/stage.h"
#include "editor/src/state/edits/look_edits.h"
#include "editor/src/state/editor_state.h"
#include "recording-format/src/folder.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/src/frame/hosted_bodies.h"

namespace palvoro::crop_mode {
namespace {

using crop_geometry::CropHandle;
using ui_kit::Rect;
using ui_kit::Vec2;

TEST(CropMode, BucketsPictureAndHandles) {
  // Buckets are 100 wide and round down, so -1 falls in bucket -1 and not in 0. NaN and values
  // beyond the integer range need their own answers, because converting them directly is undefined
  // in C++.
  EXPECT_EQ(bucket_of(1299), 12);
  EXPECT_EQ(bucket_of(-1), -1);
  EXPECT_EQ(bucket_of(std::nan("")), 0);
  EXPECT_EQ(bucket_of(1e300), std::numeric_limits<std::int64_t>::max());

  // A wide source in a tall stage: width-limited, centred, whole points.
  const Rect pic = picture_rect(Rect::from_size({0, 0}, {856, 700}), 1920, 1080);
  // 800 by 450 is exactly 16:9, and the 56 points left of the 856 are split evenly, which puts the
  // left edge at 28.
  EXPECT_EQ(pic.width(), 800);
  EXPECT_EQ(pic.height(), 450);
  EXPECT_EQ(pic.min.x, 28);
  // A source without a size still gives a rectangle 2 points wide, not an empty one.
  EXPECT_EQ(picture_rect(Rect::from_size({0, 0}, {10, 10}), 0, 0).width(), 2);

  // The rectangle spans 100 to 300 across and 100 to 200 down. Handles reach 12 points outwards,
  // measured on each axis: (88, 88) still takes the corner though it is about 17 points away in a
  // straight line. They also reach inwards, so 8 points below the top edge is Top, not Body.
  const Rect c = Rect::from_size({100, 100}, {200, 100});
  struct Case {
    Vec2 at;
    std::optional<CropHandle> want;
  };
  const Case cases[] = {
      {{87, 150}, std::nullopt},             // 13 outside
      {{88, 88}, CropHandle::TopLeft},       // 12 out on the corner's diagonal
      {{305, 205}, CropHandle::BottomRight},
      {{200, 150}, CropHandle::Body},
      {{95, 150}, CropHandle::Left},
      {{200, 108}, CropHandle::Top},
      {{306, 150}, CropHandle::Right},
  };
  for (const Case& k : cases) EXPECT_EQ(handle_at(c, k.at), k.want) << k.at.x << ", " << k.at.y;
}

// Runs the real stage against a recording written to a temporary folder, with no window: tests
// feed pointer input to frame() and read the draft from the state, or the drawn shapes from the
// host.
class CropOnStage : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kW = 320, kH = 180;
  void SetUp() override {
    ASSERT_TRUE(test::write_scene_recording(dir.path(), kW, kH, 30, 60));
    auto opened = EditorState::open(dir.path());
    ASSERT_TRUE(opened) << opened.error().to_string();
    state.emplace(std::move(*opened));
    ui_kit::install(host);
  }
  std::vector<EditorEffect> frame(ui_kit::FrameInput in = {}) {
    // Time and screen are overwritten on each call, so callers set only pointer and click fields.
    // The clock moves on by a sixtieth of a second per frame.
    in.time = time += 1.0 / 60;
    in.screen = {900, 700};
    ui_kit::Ui ui = host.begin_frame(in);
    stage::StageInput si;
    const HostedBodies hosted = frame::hosted_bodies();
    si.hosted = &hosted;
    si.editor = &*state;
    si.quality = &quality;
    si.place_zoom = &place_zoom;
    auto out = stage::draw_stage(stage_state, ui, Rect::from_size({0, 0}, {900, 700}), si);
    host.end_frame();
    return out;
  }
  std::vector<EditorEffect> drag(Vec2 from, Vec2 to) {
    std::vector<EditorEffect> all;
    // Five frames: hover, press, a nudge of 4 points, the jump to the target, release. The hover
    // lets the handle see the pointer before the press, and the nudge makes movement begin near
    // the start. With equal ends the gesture serves as a click.
    for (auto [p, down] : {std::pair{from, false}, {from, true}, {Vec2{from.x + 4, from.y + 4}, true}, {to, true},
                           {to, false}}) {
      ui_kit::FrameInput in;
      in.pointer = p;
      in.primary_down = down;
      for (auto& e : frame(in)) all.push_back(std::move(e));
    }
    return all;
  }
  // The stage leaves the picture's and the crop's rectangles in the host under this id. The result
  // is dereferenced unchecked, so a frame with a crop draft must have been drawn first.
  std::pair<Rect, Rect> probe() { return *host.get<std::pair<Rect, Rect>>(ui_kit::make_id("crop-mode-probe")); }
  bool shows_text(std::string_view t) const {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Text && s.text.find(t) != std::string::npos) return true;
    return false;
  }

  test::TempDir dir{"crop-mode"};
  std::optional<EditorState> state;
  ui_kit::Host host;
  stage::StageState stage_state;
  editor::Quality quality = editor::Quality::Full;
  bool place_zoom = false;
  double time = 1;
};

TEST_F(CropOnStage, TheDraftIsDraggedPresetAndKeptOrDiscarded) {
  edits::begin_crop(*state);
  ASSERT_TRUE(state->crop_draft);
  frame();
  const auto [pic, crop] = probe();
  EXPECT_EQ(crop, pic) << "the draft starts as the whole recording";
  EXPECT_TRUE(shows_text("Aspect"));
  for (const char* box : {"W", "H", "X", "Y"}) EXPECT_TRUE(host.find_access(box)) << "the box labelled " << box;

  // The bottom-right corner pulled to the picture's middle halves the draft.
  auto out = drag(crop.max, pic.center());
  // The drag is in stage points but the draft is in the recording's pixels: half of 320 by 180 is
  // 160 by 90. One pixel is allowed for rounding.
  EXPECT_NEAR(state->crop_draft->x1, kW / 2.0, 1.0);
  EXPECT_NEAR(state->crop_draft->y1, kH / 2.0, 1.0);
  EXPECT_EQ(state->crop_draft->x0, 0);
  // Dragging touches the draft alone; nothing is handed to the editor to carry out until the crop
  // is kept.
  EXPECT_TRUE(out.empty());

  // The body moves it; the size stays.
  const double w = state->crop_draft->x1 - state->crop_draft->x0;
  // Probed again, since the rectangle read before the first drag no longer matches the draft.
  const Rect now = probe().second;
  // A quarter of the picture is about 80 pixels, so the 160 wide draft ends near 240, short of the
  // right edge at 320.
  drag(now.center(), {now.center().x + pic.width() / 4, now.center().y});
  EXPECT_NEAR(state->crop_draft->x1 - state->crop_draft->x0, w, 0.5);
  EXPECT_GT(state->crop_draft->x0, 0);

  // A 1:1 preset refits the rectangle to a square.
  set_crop_preset(*state, crop_geometry::CropPreset::R1x1);
  EXPECT_NEAR(state->crop_draft->x1 - state->crop_draft->x0, state->crop_draft->y1 - state->crop_draft->y0, 1.0);

  // A double-click inside keeps it (the editor runs crop mode's command).
  ui_kit::FrameInput dbl;
  dbl.pointer = probe().second.center();
  dbl.double_click = true;
  out = frame(dbl);
  // The stage only returns the command and does not run it, so the draft is still there for
  // Discard below.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].command.is(MenuCommand::CropMode));

  // Discard leaves the look and the journal as they were.
  const std::size_t steps = state->journal.entries.size();
  const Rect01 before = state->style.output.crop;
  // The button is found by its drawn text. The break has to follow the click at once, because
  // drag() draws new frames and so replaces the shapes this loop walks.
  for (const ui_kit::Shape& s : host.shapes())
    if (s.kind == ui_kit::ShapeKind::Text && s.text == "Discard") {
      drag(s.rect.center(), s.rect.center());
      break;
    }
  EXPECT_FALSE(state->crop_draft);
  EXPECT_EQ(state->style.output.crop, before);
  EXPECT_EQ(state->journal.entries.size(), steps);
}

TEST_F(CropOnStage, TheStillFrameIsTheRecordingsOwn) {
  // The frame at 1.1 s, read on "crop-frame" as the stage shows it...
  state->playhead_ms = 1100;
  edits::begin_crop(*state);
  frame();
  // The first frame only starts the read; the picture is made on another thread and picked up by
  // the frame drawn after it has settled.
  ASSERT_TRUE(stage_state.crop.pending) << "no read started";
  // The reader has made its picture.
  ASSERT_TRUE(stage_state.crop.pending->jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  frame();
  const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("crop-mode-frame"));
  ASSERT_NE(pic, nullptr) << "no frame arrived";
  ASSERT_EQ(pic->width, int(kW));
  ASSERT_EQ(pic->height, int(kH));
  EXPECT_FALSE(shows_text("Loading the frame"));

  // ...against ffmpeg's own decoding of the same frame.
  const auto joined = dir.path() / "joined.mp4";
  {
    std::ofstream out(joined, std::ios::binary);
    // File 0 is the init part and file n is segment n - 1. Joined in that order they form one
    // playable MP4, and the first name that cannot be opened ends the loop.
    for (std::uint64_t n = 0;; ++n) {
      const auto part = n == 0 ? dir.path() / "session-0" / "init.mp4"
                               : dir.path() / "session-0" / video_segment_file_name(n - 1);
      std::ifstream in(part, std::ios::binary);
      if (!in) break;
      out << in.rdbuf();
    }
  }
  const auto raw = dir.path() / "frame.rgba";
  // Raw RGBA has no header, so the file should hold 320 × 180 × 4 = 230400 bytes in the same
  // layout as the stage's picture.
  test::run_command("ffmpeg -v error -y -ss 1.1 -i '" + joined.string() + "' -frames:v 1 -f rawvideo -pix_fmt rgba '" +
                    raw.string() + "'");
  std::ifstream in(raw, std::ios::binary);
  const std::string want((std::istreambuf_iterator<char>(in)), {});
  // Equal sizes also keep the loop below, which indexes both buffers with one counter, inside the
  // second one.
  ASSERT_EQ(want.size(), pic->rgba.size()) << "ffmpeg gave no frame";
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i + 3 < want.size(); i += 4) {
    // Alpha is left out. The cast matters where char is signed: a byte of 200 would otherwise read
    // as -56.
    for (int c = 0; c < 3; ++c) sum += std::abs(double(std::uint8_t(want[i + c])) - double(pic->rgba[i + c]));
    n += 3;
  }
  EXPECT_LE(sum / double(n), 2.0) << "mean difference per channel";
}

}  // namespace
}  // namespace palvoro::crop_mode
