// The timeline inside whole editor frames with scripted pointer input:
// scrubbing, trimming a clip's end, moving a clip, splitting from the
// header, a box selection, each undone as one step.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <cstdlib>

#include "compositor/testing/export_fixture.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/music_lane.h"
#include "editor/src/timeline/view.h"
#include "ui-kit/src/widgets/toast.h"
#include "editor/src/timeline/volume_line.h"
#include "base/src/unicode.h"
#include "project/src/wav.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/common/song_lengths.h"

namespace palvoro::test {
namespace {

using namespace std::chrono_literals;

class TimelineFrames : public FrameFixture {
 protected:
  // The project opened with its recording's measurement finished: a sound
  // lane shows while it runs, so lanes measured before it ends could move
  // under the pointer when it does.
  void open_project(double duration_ms = 10000) {
    FrameFixture::open_project(duration_ms);
    if (editor.project) s().wait_for_waveform();
  }
  void open_project_with(const Project& p) {
    FrameFixture::open_project_with(p);
    if (editor.project) s().wait_for_waveform();
  }
  timeline::TimelineView& view() { return *editor.timeline; }
  ui_kit::Rect row(std::string_view id) {
    for (const auto& r : view().rows)
      if (r.id == id) return r.body;
    ADD_FAILURE() << "no lane " << id;
    return {};
  }
  ui_kit::FrameInput at(ui_kit::Vec2 p, bool down, bool shift = false) {
    ui_kit::FrameInput in;
    in.pointer = p;
    in.primary_down = down;
    in.shift_held = shift;
    return in;
  }
  // A press at `from`, moved in steps to `to`, released there.
  void drag(ui_kit::Vec2 from, ui_kit::Vec2 to, int steps = 6, bool shift = false) {
    frame(at(from, false, shift));
    frame(at(from, true, shift));
    for (int i = 1; i <= steps; ++i) {
      const float f = static_cast<float>(i) / static_cast<float>(steps);
      frame(at({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, true, shift));
      advance(16ms);
    }
    frame(at(to, false, shift));
    frame(at(to, false, shift));
  }
  EditorState& s() { return *editor.project; }
  // After an undo the timeline fits the longer edit again over a few
  // frames; a person aims at the clips once they stand still.
  void settle() {
    const auto& vp = view().vp;
    for (int i = 0; i < 120; ++i) {
      const double before = vp.px_per_ms, left = vp.x_of(0);
      advance(16ms);
      frame();
      if (vp.px_per_ms == before && vp.x_of(0) == left) return;
    }
    ADD_FAILURE() << "the timeline kept moving";
  }
};

TEST_F(TimelineFrames, ScrubbingTheRulerMovesThePlayheadWithinTheEdit) {
  open_project(10000);
  frame();
  frame();
  const auto& v = view();
  const float y = v.ruler_rect.center().y;
  drag({v.vp.x_of(1000), y}, {v.vp.x_of(6000), y});
  EXPECT_NEAR(s().playhead_ms, 6000, 1000 / v.vp.px_per_ms / 1000 + 20);
  drag({v.vp.x_of(2000), y}, {v.ruler_rect.max.x + 300, y});  // past the end holds at the end
  EXPECT_DOUBLE_EQ(s().playhead_ms, 10000);
  EXPECT_TRUE(view().drag.idle());
  EXPECT_EQ(s().journal.entries.size(), 0u);  // a scrub commits nothing
}

TEST_F(TimelineFrames, TrimmingAClipEndIsOneUndoStep) {
  open_project_with(project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)}));
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  // The first clip's end, dragged 1.5 s to the left.
  // Above the join's chip, which sits over the middle of the handle.
  const float edge = vp.x_of(4000) - 7.5f;  // inside the first clip's end handle only
  const float y = clips.min.y + 5;
  drag({edge, y}, {vp.x_of(2500) - 7.5f, y});
  ASSERT_EQ(s().project.slices.size(), 2u);
  EXPECT_NEAR(s().project.slices[0].source_end_ms, 2500, 2 / vp.px_per_ms);
  EXPECT_NEAR(s().playhead_ms, s().project.slices[0].source_end_ms - 1, 1e-6);  // the new last frame
  EXPECT_EQ(s().journal.entries.size(), 1u);
  EXPECT_EQ(*s().journal.head_label(), "Trim clip");
  ASSERT_TRUE(s().undo());
  EXPECT_DOUBLE_EQ(s().project.slices[0].source_end_ms, 4000);
}

// The tip that follows the pointer while an end is dragged is painted over
// every lane: inside its box only its own surface shows, whatever lane the
// pointer is above: a clip's end dragged, and a zoom moved.
TEST_F(TimelineFrames, TheDragTipShowsAboveEveryLaneWhileAnEndIsDragged) {
  Project p = project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)});
  ZoomItem z;
  z.id = 1;
  z.source_start_ms = 1000;
  z.source_end_ms = 3000;
  p.zooms = {z};
  open_project_with(p);
  frame();
  frame();
  const auto& vp = view().vp;
  struct Case {
    const char* what;
    ui_kit::Vec2 from, to;
    const char* tip;
  };
  const ui_kit::Rect clips = row("clips"), zooms = row("zoom");
  const Case cases[] = {
      {"clip end", {vp.x_of(4000) - 7.5f, clips.min.y + 5}, {vp.x_of(3000) - 7.5f, clips.min.y + 5}, "end \xC2\xB7 "},
      {"zoom moved", {vp.x_of(2000), zooms.center().y}, {vp.x_of(3600), zooms.center().y}, " \xE2\x80\x93 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frame(at(c.from, false));
    frame(at(c.from, true));
    for (int i = 1; i <= 6; ++i) {
      const float f = static_cast<float>(i) / 6;
      frame(at({c.from.x + (c.to.x - c.from.x) * f, c.from.y + (c.to.y - c.from.y) * f}, true));
      advance(16ms);
    }
    const ui_kit::Shape* text = nullptr;
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.layer == ui_kit::Layer::Tooltip &&
          sh.text.find(c.tip) != std::string::npos)
        text = &sh;
    if (!text) {
      std::string seen;
      for (const ui_kit::Shape& sh : host.shapes())
        if (sh.kind == ui_kit::ShapeKind::Text && sh.layer == ui_kit::Layer::Tooltip) seen += "[" + sh.text + "]";
      FAIL() << "no tip on the tooltip layer while dragging; it holds " << seen;
    }
    const ui_kit::Shape* box = nullptr;
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Rect && sh.layer == text->layer && sh.rect.contains(text->rect.min) &&
          sh.rect.contains({text->rect.min.x - 6, text->rect.center().y}))
        box = &sh;
    ASSERT_TRUE(box) << "no box under the tip";
    const ui_kit::Color surface = box->fill;
    // The box reaches 7 px left of its text; the strip between shows the
    // tip's surface and nothing drawn over it.
    const std::vector<std::uint8_t> rgb = ui_kit::testing::rasterise_frame(host, 1280, 800);
    const int y = static_cast<int>(text->rect.center().y);
    for (int x = static_cast<int>(text->rect.min.x) - 5; x < static_cast<int>(text->rect.min.x) - 1; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 3;
      EXPECT_NEAR(rgb[i], surface.r, 3) << x << "," << y;
      EXPECT_NEAR(rgb[i + 1], surface.g, 3) << x << "," << y;
      EXPECT_NEAR(rgb[i + 2], surface.b, 3) << x << "," << y;
    }
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800,
                                                 (gallery() / (std::string("drag-tip-") + c.what + ".png")).string()));
    frame(at(c.to, false));
    frame(at(c.to, false));
  }
}

// A press a couple of pixels inside a clip's edge trims that clip, not the
// clip on the other side of the join, at any height in the clip (the join's
// chip takes the middle of the edge, below these).
TEST_F(TimelineFrames, APressJustInsideAClipsEdgeTrimsIt) {
  open_project_with(project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)}));
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  for (float below : {2.f, 5.f, 8.f, 12.f}) {
    const float y = clips.min.y + below;
    const double playhead = s().playhead_ms;
    drag({vp.x_of(4000) - 3, y}, {vp.x_of(3000) - 3, y});
    EXPECT_NEAR(s().project.slices[0].source_end_ms, 3000, 3 / vp.px_per_ms) << below << " px below the top";
    EXPECT_DOUBLE_EQ(s().project.slices[1].source_start_ms, 6000) << "the neighbour was trimmed instead, " << below;
    EXPECT_NE(s().playhead_ms, playhead);
    ASSERT_TRUE(s().undo());
    settle();
  }
}

// A press a few pixels inside a clip's start trims that start: at any
// height for the clip that opens the edit (the opening's chip lies clear of
// the handle), and above and below the join's chip for a clip after a join.
TEST_F(TimelineFrames, APressAFewPixelsInsideAClipsStartTrimsIt) {
  open_project_with(project_with(10000, {Slice::source(0, 4000), Slice::source(6000, 10000)}));
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  struct Case {
    std::size_t clip;
    double edge_ms, source_start_ms;
    std::vector<float> heights;
  };
  for (const Case& c : {Case{0, 0, 0, {3.f, clips.height() / 2 + 4, clips.height() - 3}},
                        Case{1, 4000, 6000, {3.f, clips.height() - 3}}}) {
    for (float inside : {2.f, 4.f, 6.f}) {
      for (float below : c.heights) {
        const float x = vp.x_of(c.edge_ms) + inside, y = clips.min.y + below;
        drag({x, y}, {x + float(1000 * vp.px_per_ms), y});
        const std::string where = "clip " + std::to_string(c.clip) + ", " + std::to_string(inside) + " px inside, " +
                                  std::to_string(below) + " px below the top";
        ASSERT_EQ(s().project.slices.size(), 2u) << where;
        EXPECT_NEAR(s().project.slices[c.clip].source_start_ms, c.source_start_ms + 1000, 3 / vp.px_per_ms) << where;
        const auto done = s().journal.head_label();
        EXPECT_EQ(done ? *done : std::string("nothing"), "Trim clip") << where;
        if (done) {
          ASSERT_TRUE(s().undo());
        }
        settle();
      }
    }
  }
}

TEST_F(TimelineFrames, AClipDraggedPastItsNeighbourMovesThereAndBackIsNothing) {
  open_project_with(project_with(10000, {Slice::source(0, 3000), Slice::source(3000, 10000)}));
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  drag({vp.x_of(1500), clips.center().y}, {vp.x_of(1600), clips.center().y});  // dropped on its own place
  EXPECT_EQ(s().journal.entries.size(), 0u);
  drag({vp.x_of(1500), clips.center().y}, {vp.x_of(9000), clips.center().y});
  ASSERT_EQ(s().project.slices.size(), 2u);
  EXPECT_DOUBLE_EQ(s().project.slices[1].source_start_ms, 0);
  EXPECT_EQ(s().journal.entries.size(), 1u);
  ASSERT_TRUE(s().undo());
  EXPECT_DOUBLE_EQ(s().project.slices[0].source_start_ms, 0);
}

TEST_F(TimelineFrames, TheHeaderSplitsAtThePlayheadAndTheSummaryFollows) {
  open_project(10000);
  frame();
  s().set_playhead_clamped(4000);
  frame();
  const ui_kit::AccessNode* split = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label.starts_with("Split") && n.role == ui_kit::Role::Button) split = &n;
  ASSERT_NE(split, nullptr) << "no split button";
  const ui_kit::Vec2 c = split->rect.center();
  frame(at(c, false));
  frame(at(c, true));
  frame(at(c, false));
  frame();
  ASSERT_EQ(s().project.slices.size(), 2u);
  EXPECT_DOUBLE_EQ(s().project.slices[0].source_end_ms, 4000);
  bool summary = false;
  for (const auto& shape : host.shapes()) summary = summary || shape.text == "2 clips \xC2\xB7 0:10";
  EXPECT_TRUE(summary);
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(s().project.slices.size(), 1u);
}

TEST_F(TimelineFrames, ABoxAcrossLanesSelectsClipsAndZooms) {
  Project p = project_with(10000, {Slice::source(0, 5000), Slice::source(5000, 10000)});
  ZoomItem z;
  z.id = 40;
  z.source_start_ms = 1000;
  z.source_end_ms = 2000;
  z.level = 2;
  p.zooms = {z};
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect clips = row("clips"), zooms = row("zoom");
  const auto& vp = view().vp;
  // From empty zoom-lane space after the zoom up over both clips' tops;
  // Shift makes it a box selection instead of a new zoom.
  drag({vp.x_of(9800), zooms.center().y}, {vp.x_of(500), clips.min.y + 3}, 6, true);
  const auto sel = s().selection_list();
  EXPECT_EQ(s().project.zooms.size(), 1u);
  EXPECT_EQ(sel.size(), 3u);
  EXPECT_NE(std::find(sel.begin(), sel.end(), SelectedItem{SelectionKind::Zoom, 40}), sel.end());
}

// A block too narrow for its name shows as much of it as fits, ending in
// an ellipsis, never cut mid-letter at the block's edge.
TEST_F(TimelineFrames, ANameLongerThanItsBlockEndsInAnEllipsis) {
  Project p = project_with(60000, {Slice::source(0, 60000)});
  ZoomItem narrow, wide;
  narrow.id = 41;
  narrow.source_start_ms = 1000;
  narrow.source_end_ms = 3500;
  narrow.level = 2;
  wide = narrow;
  wide.id = 42;
  wide.source_start_ms = 20000;
  wide.source_end_ms = 50000;
  p.zooms = {narrow, wide};
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect lane = row("zoom");
  const auto& vp = view().vp;
  const float narrow_width = vp.x_of(3500) - vp.x_of(1000);
  std::vector<std::string> names;
  for (const ui_kit::Shape& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.rect.center().y > lane.min.y && sh.rect.center().y < lane.max.y &&
        sh.rect.min.x >= vp.x_of(0))
      names.push_back(sh.text);
  ASSERT_EQ(names.size(), 2u) << "both zooms are named";
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
  const std::string ellipsis = "\xE2\x80\xA6";
  EXPECT_GT(narrow_width, 24 + 10) << "the block is wide enough for a name";
  EXPECT_TRUE(names[0].size() >= ellipsis.size() &&
              names[0].compare(names[0].size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0)
      << names[0];
  EXPECT_EQ(names[0].rfind(names[1].substr(0, 2), 0), 0u) << names[0] << " / " << names[1];
  EXPECT_EQ(names[1].find(ellipsis), std::string::npos) << names[1];
}

// Names given in any script are painted whole, or cut between whole
// characters and ended with "…": never with a character's bytes cut in
// two, which the screen shows as "?" ("Pick a demo ?"). Callouts named with
// an emoji, in Hebrew and with an emoji made of joined ones, seen at widths
// that cut them at each of their characters as the timeline is zoomed in
// step by step; a slide whose title is Hebrew on its short clip.
TEST_F(TimelineFrames, NamesInEveryScriptArePaintedWholeOrCutBetweenCharacters) {
  const std::vector<std::string> names = {"Pick a demo \U0001F449", "\u05D1\u05D7\u05E8\u05D5 \u05D3\u05DE\u05D5",
                                          "Team \U0001F469\u200D\U0001F4BB demo"};
  Project p = project_with_slide(30000, 9, 1500);
  p.slides[0].title = names[1];
  for (std::size_t i = 0; i < names.size(); ++i) {
    Callout c = Callout::new_note(500 + i, 700.0 * double(i), 700.0 * double(i) + 600, {0.5, 0.5});
    c.text = names[i];
    p.callouts.push_back(c);
  }
  screen = {1920, 1080};
  open_project_with(p);
  frame();
  frame();
  const auto whole_characters_of = [](const std::string& name, const std::string& head) {
    std::string joined;
    for (std::string_view g : unicode::graphemes(name)) {
      if (joined == head) break;
      joined += g;
    }
    return joined == head;
  };
  const std::string ellipsis = "\xE2\x80\xA6";
  std::set<std::string> seen;
  for (int step = 0; step < 64; ++step) {
    if (step > 0) view().vp.zoom_by_at_once(1.025, view().vp.left);
    frame();
    frame();
    if (step == 36) {
      EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1920, 1080, (gallery() / "timeline-names.png").string()));
    }
    for (const char* lane : {"callouts", "clips"}) {
      const ui_kit::Rect r = row(lane);
      for (const ui_kit::Shape& sh : host.shapes())
        if (sh.kind == ui_kit::ShapeKind::Text && !sh.text.empty() && sh.rect.center().y > r.min.y &&
            sh.rect.center().y < r.max.y && sh.rect.min.x >= view().vp.x_of(0))
          seen.insert(std::string(lane) + ": " + sh.text);
    }
  }
  std::map<std::string, int> cuts;
  for (const std::string& shown : seen) {
    SCOPED_TRACE(shown);
    EXPECT_TRUE(unicode::is_valid_utf8(shown));
    EXPECT_EQ(shown.find("\uFFFD"), std::string::npos) << "a character's bytes were cut in two";
    if (!shown.starts_with("callouts: ")) continue;
    const std::string text = shown.substr(10);
    if (std::find(names.begin(), names.end(), text) != names.end()) continue;
    if (!text.ends_with(ellipsis)) {
      ADD_FAILURE() << "neither the whole name nor a cut one";
      continue;
    }
    const std::string head = text.substr(0, text.size() - ellipsis.size());
    const auto name = std::find_if(names.begin(), names.end(),
                                   [&](const std::string& n) { return n.starts_with(head) && whole_characters_of(n, head); });
    if (name == names.end()) {
      ADD_FAILURE() << "not cut between whole characters of a name";
      continue;
    }
    ++cuts[*name];
  }
  for (const std::string& name : names) {
    EXPECT_TRUE(seen.contains("callouts: " + name)) << name << " is never shown whole";
    EXPECT_GE(cuts[name], 4) << name << " is cut at few places";
  }
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A busy edit drawn at 1920×1080 to a picture to look at: clips at two
// speeds, a slide and a hold, zooms, markers, marks and both waveforms.
TEST_F(TimelineFrames, DrawsABusyTimeline) {
  Project p = project_with_slide(60000, 9, 4000);
  p.slices = {Slice::source(0, 12000), Slice::source(12000, 30000), p.slices.back(), Slice::source(30000, 60000)};
  p.slices[1].time_scale = 0.5;
  Slice hold;
  hold.source_start_ms = 30000;
  hold.source_end_ms = 30000;
  hold.slide = SlideRef{77, 2500, true};
  p.slices.insert(p.slices.begin() + 3, hold);
  for (std::uint64_t i = 0; i < 4; ++i) {
    ZoomItem z;
    z.id = 100 + i;
    z.source_start_ms = 3000 + 12000.0 * static_cast<double>(i);
    z.source_end_ms = z.source_start_ms + 4000;
    z.level = 2;
    p.zooms.push_back(z);
    Marker m;
    m.id = 200 + i;
    m.source_ms = 6000 + 13000.0 * static_cast<double>(i);
    m.label = i == 0 ? "" : "Step " + std::to_string(i);
    p.markers.push_back(m);
  }
  // A voiceover take over the sped-up clip, and a muted one whose file is gone.
  VoiceoverTake vo;
  vo.id = 300;
  vo.file = "take-1.wav";
  vo.file_ms = 9000;
  vo.duration_ms = 9000;
  vo.pieces = {CameraPiece{9000, 0, 9000, 1.0, std::nullopt}};
  vo.refresh_from_pieces();
  VoiceoverTake gone;
  gone.id = 301;
  gone.file = "gone.wav";
  gone.file_ms = gone.duration_ms = 3000;
  gone.anchor_source_ms = 40000;
  gone.muted = true;
  p.voiceovers = {vo, gone};
  // A camera take over the sped-up clip and the slide.
  CameraTake cam;
  cam.id = 400;
  cam.folder = "take-1";
  cam.file_ms = 60000;
  cam.voice = false;
  cam.pieces = {CameraPiece{14000, 0, 20000, 1.0, std::nullopt}};
  p.camera_takes = {cam};
  open_project_with(p);
  // Shortcuts pressed along the recording, and a song under the video.
  KeyPress key;
  key.characters = "z";
  key.key_code = 6;  // letter keys: named by their characters
  key.modifiers = {"command"};
  for (double at : {2000.0, 2600.0, 9000.0, 40000.0}) {
    key.time_ms = at;
    s().recording.keys.push_back(key);
  }
  key.characters = "s";
  key.time_ms = 41000;
  s().recording.keys.push_back(key);
  const auto song = dir.path() / "Morning walk.wav";
  run_command("ffmpeg -v error -y -f lavfi -i sine=frequency=220:sample_rate=48000:duration=25 -ac 2 '" +
              song.string() + "'");
  Style look = s().style;
  look.overlays.shortcuts.enabled = true;
  look.overlays.shortcuts.hidden = {"\xE2\x8C\x98S"};
  look.audio.music.path = song;
  look.audio.music.repeat = true;
  s().set_style(look, "Look");
  (void)pieces::cached_song_length(song);
  pieces::wait_for_measurements();
  std::filesystem::create_directories(folder / "voiceover");
  std::vector<std::int16_t> voice(48000 * 9);
  for (std::size_t i = 0; i < voice.size(); ++i)
    voice[i] = static_cast<std::int16_t>(12000 * std::sin(static_cast<double>(i) / 48000 * 3) * std::sin(i * 0.05));
  ASSERT_TRUE(narration::write_wav(folder / "voiceover" / "take-1.wav", 48000, voice));
  s().wait_for_waveform();
  s().poll_background_work();
  levels::TrackLevels mic, sys;
  mic.kind = AudioKind::Microphone;
  sys.kind = AudioKind::System;
  for (int i = 0; i < 6000; ++i) {
    mic.peaks.push_back(i > 3000 ? 0.3f + 0.3f * std::sin(static_cast<float>(i) * 0.05f) : 0.01f);
    sys.peaks.push_back(0.15f + 0.1f * std::sin(static_cast<float>(i) * 0.013f));
  }
  s().waveform = WaveformLevels{{mic, sys}, s().waveform.generation + 1};
  editor.all_tracks = true;
  editor.project->in_mark = 20000;
  editor.project->out_mark = 31000;
  s().set_playhead_clamped(16500);
  ui_kit::FrameInput in;
  in.screen = {1920, 1080};
  in.pointer = {1100, 900};
  for (int i = 0; i < 3; ++i) {
    in.time = input_time;
    input_time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(editor, ui, window);
    host.end_frame();
  }
  const auto& v = view();
  EXPECT_FALSE(v.hits.empty());
  EXPECT_FALSE(v.waves.meshes.empty());
  for (const char* lane : {"camera", "music", "shortcuts"})
    EXPECT_TRUE(std::any_of(v.rows.begin(), v.rows.end(), [&](const auto& r) { return r.id == lane; })) << lane;
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1920, 1080, (out / "timeline-busy.png").string()));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(TimelineFrames, TheBladeCutsWhatLiesUnderItOrSaysWhy) {
  open_project(10000);
  editor.blade_mode = true;
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  auto click = [&](ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, true));
    frame(at(p, false));
  };
  editor.snapping = false;
  click({vp.x_of(3000), clips.center().y});
  ASSERT_EQ(s().project.slices.size(), 2u);
  EXPECT_NEAR(s().project.slices[0].source_end_ms, 3000, 1 / vp.px_per_ms);
  EXPECT_EQ(s().journal.entries.size(), 1u);
  // The zoom lane holds nothing there: nothing to cut.
  const std::size_t before = s().project.slices.size();
  click({vp.x_of(6000), row("zoom").center().y + 0});
  bool nothing = false;
  for (const auto& t : toast_titles()) nothing = nothing || t == "Nothing to cut here";
  // Every lane at x counts unless Shift is held: the clip at 6 s is cut too.
  EXPECT_EQ(s().project.slices.size(), before + 1);
  // A toast takes a press on it, as it does a person's: the ones of the cuts
  // above go before the press that lands where they show.
  host.forget(ui_kit::make_id("ui_kit::toasts"));
  ui_kit::FrameInput shift = at({vp.x_of(8000), row("zoom").center().y}, false);
  shift.shift_held = true;
  frame(shift);
  shift.primary_down = true;
  frame(shift);
  shift.primary_down = false;
  frame(shift);
  frame();
  for (const auto& t : toast_titles()) nothing = nothing || t == "Nothing to cut here";
  EXPECT_TRUE(nothing);
  EXPECT_EQ(s().project.slices.size(), before + 1);
}

TEST_F(TimelineFrames, VolumePointsAreAddedMovedAndRemovedOneStepEach) {
  open_project(10000);
  s().wait_for_waveform();
  s().poll_background_work();
  levels::TrackLevels mic;
  mic.kind = AudioKind::Microphone;
  mic.peaks.assign(1000, 0.2f);
  s().waveform = WaveformLevels{{mic}, s().waveform.generation + 1};
  editor.volume_lines_mode = true;
  frame();
  frame();
  // The header bar says how the mode works.
  bool told = false;
  for (const ui_kit::Shape& sh : host.shapes())
    told = told || (sh.kind == ui_kit::ShapeKind::Text &&
                    sh.text == "Click a line to add a point \u00b7 drag across a lane for a section");
  EXPECT_TRUE(told);
  const ui_kit::Rect lane = row("audio-mic");
  const auto& vp = view().vp;
  const float unity = lane.min.y + 2 + 3 + 0.3f * (lane.height() - 4 - 6);
  auto line = [&] { return volume::line_points(s().project.volume_lines, VolumeTrack::Microphone); };
  auto click = [&](ui_kit::Vec2 p, bool twice) {
    ui_kit::FrameInput in = at(p, false);
    frame(in);
    // The window reports a double-click with the second press.
    in.primary_down = true;
    in.double_click = twice;
    frame(in);
    in.primary_down = false;
    in.double_click = false;
    frame(in);
    frame(at(p, false));
    advance(400ms);
  };
  click({vp.x_of(5000), unity}, false);
  ASSERT_EQ(line().size(), 1u);
  EXPECT_NEAR(line()[0].at_ms, 5000, 2 / vp.px_per_ms);
  EXPECT_DOUBLE_EQ(line()[0].gain, 1);
  const std::size_t after_add = s().journal.entries.size();
  // The point dragged to the bottom: silent, one step.
  drag({vp.x_of(line()[0].at_ms), unity}, {vp.x_of(7000), lane.max.y - 5});
  ASSERT_EQ(line().size(), 1u);
  EXPECT_NEAR(line()[0].gain, 0, 1e-9);
  EXPECT_NEAR(line()[0].at_ms, 7000, 2 / vp.px_per_ms);
  EXPECT_EQ(s().journal.entries.size(), after_add + 1);
  EXPECT_EQ(*s().journal.head_label(), "Move volume point");
  // Double-clicked: gone.
  click({vp.x_of(line()[0].at_ms), lane.max.y - 5}, true);
  EXPECT_TRUE(line().empty());
  // A drag across the lane gives the section one volume.
  drag({vp.x_of(2000), lane.min.y + 4}, {vp.x_of(6000), lane.max.y - 5});
  EXPECT_GE(line().size(), 2u);
  EXPECT_EQ(*s().journal.head_label(), "Change volume of a section");
  EXPECT_NEAR(volume::gain_at(line(), 4000), 0, 1e-9);
  EXPECT_NEAR(volume::gain_at(line(), 500), 1, 1e-9);
  ASSERT_TRUE(s().undo());
  EXPECT_TRUE(line().empty());
  ASSERT_TRUE(s().redo());
  frame();
  // A click inside the quiet section adds a point that keeps the line's
  // gain there, wherever in the lane the click falls.
  const std::size_t drawn = line().size();
  click({vp.x_of(3000), unity}, false);
  const std::vector<VolumePoint> points = line();
  ASSERT_EQ(points.size(), drawn + 1);
  EXPECT_EQ(*s().journal.head_label(), "Add volume point");
  const auto added = std::find_if(points.begin(), points.end(), [&](const VolumePoint& p) {
    return std::abs(p.at_ms - 3000) <= 2 / vp.px_per_ms;
  });
  ASSERT_NE(added, points.end());
  EXPECT_NEAR(added->gain, 0, 1e-9);
  EXPECT_NEAR(volume::gain_at(points, 500), 1, 1e-9);
  // The line's menu resets it in one step.
  const std::size_t before_reset = s().journal.entries.size();
  const ui_kit::Vec2 on{vp.x_of(4000), unity};
  frame(at(on, false));
  ui_kit::FrameInput press = at(on, false);
  press.secondary_down = true;
  frame(press);
  frame(at(on, false));
  const ui_kit::AccessNode* reset = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.role == ui_kit::Role::MenuItem && n.label == "Reset volume line") reset = &n;
  ASSERT_NE(reset, nullptr);
  const ui_kit::Vec2 c = reset->rect.center();
  click(c, false);
  EXPECT_TRUE(line().empty());
  EXPECT_EQ(*s().journal.head_label(), "Reset volume line");
  EXPECT_EQ(s().journal.entries.size(), before_reset + 1);
  ASSERT_TRUE(s().undo());
  EXPECT_GE(line().size(), 2u);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(TimelineFrames, TheAddMenuRowQueuesItsCommandAndTheOptionsMenuSwitchesModes) {
  open_project(10000);
  frame();
  frame();
  auto node = [&](std::string_view label, ui_kit::Role role) -> std::optional<ui_kit::Rect> {
    for (const auto& n : host.access_nodes())
      if (n.label == label && n.role == role) return n.rect;
    return std::nullopt;
  };
  auto click = [&](ui_kit::Vec2 p) {
    frame(at(p, false));
    frame(at(p, true));
    frame(at(p, false));
    frame(at(p, false));
  };
  const auto add = node("Add", ui_kit::Role::Button);
  ASSERT_TRUE(add);
  click(add->center());
  const auto marker = node("Marker", ui_kit::Role::MenuItem);
  ASSERT_TRUE(marker) << "the Add menu did not open";
  click(marker->center());
  EXPECT_EQ(s().project.markers.size(), 1u);
  EXPECT_FALSE(node("Marker", ui_kit::Role::MenuItem));  // closed

  const auto options = node("Timeline options", ui_kit::Role::Button);
  ASSERT_TRUE(options);
  click(options->center());
  std::optional<ui_kit::Rect> snapping;
  for (const auto& n : host.access_nodes())
    if (n.label.starts_with("Snapping")) snapping = n.rect;
  ASSERT_TRUE(snapping) << "the options menu did not open";
  EXPECT_TRUE(editor.snapping);
  click(snapping->center());
  EXPECT_FALSE(editor.snapping);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(TimelineFrames, MutedSoundTurnsBackOnOneStepPerTrack) {
  open_project(10000);
  s().wait_for_waveform();
  s().poll_background_work();
  levels::TrackLevels mic, sys;
  mic.kind = AudioKind::Microphone;
  sys.kind = AudioKind::System;
  mic.peaks.assign(1000, 0.2f);
  sys.peaks.assign(1000, 0.2f);
  s().waveform = WaveformLevels{{mic, sys}, s().waveform.generation + 1};
  edits::set_track_volume(s(), 0, 1, true);
  s().seal();
  edits::set_track_volume(s(), 1, 0.5, true);
  s().seal();
  const std::size_t steps = s().journal.entries.size();
  frame();
  frame();
  std::optional<ui_kit::Rect> turn_on;
  for (const auto& n : host.access_nodes())
    if (n.label.starts_with("Muted")) turn_on = n.rect;
  ASSERT_TRUE(turn_on) << "no way back from muted sound";
  const ui_kit::Vec2 c = turn_on->center();
  frame(at(c, false));
  frame(at(c, true));
  frame(at(c, false));
  frame();
  // The frame undoes a press-to-release gesture as one step: both tracks at once.
  EXPECT_EQ(s().journal.entries.size(), steps + 1);
  for (const AudioTrackSettings& t : s().project.audio_tracks) EXPECT_FALSE(t.muted) << t.kind;
  for (const AudioTrackSettings& t : s().project.audio_tracks) {
    if (t.kind == edits::track_key(1)) {
      EXPECT_DOUBLE_EQ(t.volume, 0.5);  // the volume stays
    }
  }
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A marker added with M shows on the ruler in the next frames (no reopening),
// and a second one asked for at the same spot is not added.
TEST_F(TimelineFrames, AnAddedMarkerShowsOnTheRulerAndOneSpotHoldsOne) {
  open_project(20000);
  frame();
  const auto flags = [&] {
    std::size_t n = 0;
    for (const auto& shape : host.shapes())
      n += shape.kind == ui_kit::ShapeKind::Line && shape.stroke == ui_kit::Color::rgb(0xCFC8BE);
    return n;
  };
  const auto press_m = [&] {
    ui_kit::FrameInput in;
    in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::M});
    frame(in);
    frame();
    frame();
  };
  ASSERT_EQ(flags(), 0u);
  s().set_playhead_clamped(10000);
  press_m();
  ASSERT_EQ(s().project.markers.size(), 1u);
  EXPECT_EQ(view().model.markers.size(), 1u);
  EXPECT_EQ(flags(), 1u) << "the new marker is not on the ruler";
  s().set_playhead_clamped(4000);  // the playhead's pill off the flag, for the picture
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "timeline-marker-added.png").string()));
  s().set_playhead_clamped(10000);
  frame();

  const std::size_t steps = s().journal.entries.size();
  press_m();
  EXPECT_EQ(s().project.markers.size(), 1u) << "two markers at one spot";
  EXPECT_EQ(s().journal.entries.size(), steps);
  // Another spot takes its own.
  s().set_playhead_clamped(14000);
  press_m();
  EXPECT_EQ(s().project.markers.size(), 2u);
  EXPECT_EQ(flags(), 2u);
}

TEST_F(TimelineFrames, BrokenTimesAreLeftOutAndManyMarkersAreCulled) {
  Project p = project_with(60000);
  ZoomItem nan_zoom, reversed;
  nan_zoom.id = 1;
  nan_zoom.source_start_ms = std::nan("");
  nan_zoom.source_end_ms = 2000;
  reversed.id = 2;
  reversed.source_start_ms = 5000;
  reversed.source_end_ms = 3000;
  p.zooms = {nan_zoom, reversed};
  open_project_with(p);
  // Straight into the session: the project reader would mend them.
  s().project.zooms = {nan_zoom, reversed};
  std::vector<Marker> many(100000);
  for (std::size_t i = 0; i < many.size(); ++i) {
    many[i].id = 10 + i;
    many[i].source_ms = 0.6 * static_cast<double>(i);
  }
  s().project.markers = many;
  s().pending_label = "Markers";
  s().after_change();
  frame();
  frame();
  timeline::TimelineView& v = view();
  EXPECT_TRUE(v.model.zooms.empty());
  EXPECT_EQ(v.model.markers.size(), 100000u);
  // Zoomed in all the way, as Ctrl and the wheel do, then scrolled to 30 s.
  v.vp.zoom_by_at_once(v.vp.max_scale() / v.vp.px_per_ms, v.vp.left);
  v.vp.scroll_by((30000 - v.vp.width * 0.5 / v.vp.px_per_ms - v.vp.start_ms) * v.vp.px_per_ms);
  frame();
  std::size_t flags = 0;
  for (const auto& shape : host.shapes()) flags += shape.kind == ui_kit::ShapeKind::Line && shape.stroke == ui_kit::Color::rgb(0xCFC8BE);
  EXPECT_GT(flags, 0u);
  EXPECT_LT(flags, 5000u);  // only the markers in view are drawn
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

TEST_F(TimelineFrames, NarrationLinesStackAndADraggedLineMovesAsOneStep) {
  Project p = project_with(20000);
  for (std::uint64_t i = 0; i < 3; ++i) {
    NarrationClip n;
    n.id = 70 + i;
    n.text = "A line the narrator says over this part of the video";
    n.anchor_source_ms = i == 2 ? 12000 : 2000 + 500.0 * static_cast<double>(i);
    p.narration.push_back(n);
  }
  open_project_with(p);
  editor.tab = InspectorTab::Narrator;
  frame();
  frame();
  frame();
  const ui_kit::Rect lane = row("narration");
  EXPECT_EQ(lane.height(), 50);  // two rows: 22 + 28
  const auto& vp = view().vp;
  const auto& lines = view().model.narration;
  ASSERT_EQ(lines.size(), 3u);
  const double start = lines[2].start_ms;
  const float y = lane.min.y + 10;  // the first row
  drag({vp.x_of(start + 200), y}, {vp.x_of(start + 3200), y});
  const auto* moved = &s().project.narration[2];
  EXPECT_NEAR(*moved->output_start_ms(s().project.slices), start + 3000, 2 / vp.px_per_ms);
  EXPECT_EQ(*s().journal.head_label(), "Move narration");
  const std::size_t steps = s().journal.entries.size();
  EXPECT_EQ(steps, 1u);
  ASSERT_TRUE(s().undo());
  EXPECT_NEAR(*s().project.narration[2].output_start_ms(s().project.slices), start, 1e-6);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// The block lanes: a zoom drawn on an empty stretch, then moved and
// stretched, each gesture one undo step; a short press draws nothing.
TEST_F(TimelineFrames, AZoomIsDrawnMovedAndStretchedOneStepEach) {
  open_project_with(project_with(20000, {Slice::source(0, 20000)}));
  frame();
  frame();
  const ui_kit::Rect lane = row("zoom");
  const auto& vp = view().vp;
  const float y = lane.center().y;
  const double slack = 3 / vp.px_per_ms;  // a pointer step and the snap

  drag({vp.x_of(3000), y}, {vp.x_of(3000) + 2, y});  // under 4 px: a click
  EXPECT_TRUE(s().project.zooms.empty());
  EXPECT_EQ(s().journal.entries.size(), 0u);
  EXPECT_NEAR(s().playhead_ms, 3000, slack);

  drag({vp.x_of(4000), y}, {vp.x_of(8000), y});
  ASSERT_EQ(s().project.zooms.size(), 1u);
  const std::uint64_t id = s().project.zooms[0].id;
  EXPECT_NEAR(s().project.zooms[0].source_start_ms, 4000, slack);
  EXPECT_NEAR(s().project.zooms[0].source_end_ms, 8000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Add zoom");
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::Zoom, id}));
  frame();
  EXPECT_EQ(editor.tab, InspectorTab::Zoom);  // a new zoom opens its tab

  drag({vp.x_of(6000), y}, {vp.x_of(9000), y});  // grabbed in the middle: 3 s later
  EXPECT_NEAR(s().project.zooms[0].source_start_ms, 7000, slack);
  EXPECT_NEAR(s().project.zooms[0].source_end_ms - s().project.zooms[0].source_start_ms, 4000, 1e-3);
  EXPECT_EQ(*s().journal.head_label(), "Move zoom");
  EXPECT_EQ(s().journal.entries.size(), 2u);
  frame();

  const float end_x = vp.x_of(s().project.zooms[0].source_end_ms) - 2;  // inside the end handle
  drag({end_x, y}, {vp.x_of(15000), y});
  EXPECT_NEAR(s().project.zooms[0].source_end_ms, 15000, slack);
  EXPECT_NEAR(s().project.zooms[0].source_start_ms, 7000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Resize zoom");
  EXPECT_EQ(s().journal.entries.size(), 3u);

  ASSERT_TRUE(s().undo());
  EXPECT_NEAR(s().project.zooms[0].source_end_ms, 11000, slack);
  ASSERT_TRUE(s().undo());
  EXPECT_NEAR(s().project.zooms[0].source_start_ms, 4000, slack);
  ASSERT_TRUE(s().undo());
  EXPECT_TRUE(s().project.zooms.empty());
}

// Pulling an edge back over the block keeps the kind's least length: a
// zoom keeps 100 ms, and one shorter than that keeps what it had.
TEST_F(TimelineFrames, AResizedZoomKeepsItsLeastLength) {
  struct Case {
    double start, end;
    double kept;
    double magnify;
  };
  for (const Case c : {Case{2000, 6000, 100, 1}, Case{2000, 2050, 50, 20}}) {
    Project p = project_with(20000, {Slice::source(0, 20000)});
    ZoomItem z;
    z.id = 9;
    z.source_start_ms = c.start;
    z.source_end_ms = c.end;
    p.zooms = {z};
    open_project_with(p);
    frame();
    frame();
    if (c.magnify > 1) view().vp.zoom_by_at_once(c.magnify, view().vp.x_of(c.start));
    frame();
    const ui_kit::Rect lane = row("zoom");
    const auto& vp = view().vp;
    drag({vp.x_of(c.end) + 1, lane.center().y}, {vp.x_of(500), lane.center().y});
    EXPECT_NEAR(s().project.zooms[0].source_end_ms - s().project.zooms[0].source_start_ms, c.kept, 1e-6)
        << c.start << ".." << c.end;
    EXPECT_DOUBLE_EQ(s().project.zooms[0].source_start_ms, c.start);
  }
}

// Overlapping zooms stack in rows and the lane grows the frame after.
TEST_F(TimelineFrames, OverlappingZoomsStackAndTheLaneGrows) {
  Project p = project_with(20000, {Slice::source(0, 20000)});
  for (auto [id, a, b] : {std::tuple{1ull, 0.0, 3000.0}, {2ull, 2000.0, 5000.0}, {3ull, 2999.6, 4000.0}}) {
    ZoomItem z;
    z.id = id;
    z.source_start_ms = a;
    z.source_end_ms = b;
    p.zooms.push_back(z);
  }
  open_project_with(p);
  frame();
  frame();
  frame();
  EXPECT_EQ(row("zoom").height(), 48);
  std::map<std::uint64_t, float> top;
  for (const auto& h : view().hits)
    if (h.key.kind == SelectionKind::Zoom) top[h.key.id] = h.rect.min.y;
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[1], top[3]);
  EXPECT_LT(top[1], top[2]);
}

// Blurs and loupes move in recording time, held off slides; a blur drawn
// over the recording is one "Add mask" step.
TEST_F(TimelineFrames, ABlurIsDrawnAndMovedInRecordingTime) {
  Project p = project_with(20000, {Slice::source(0, 8000), Slice::source(12000, 20000)});
  Mask old;  // a blur already there keeps the lane shown
  old.id = 500;
  old.source_start_ms = 19000;
  old.source_end_ms = 19500;
  p.masks = {old};
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect lane = row("masks");
  const auto& vp = view().vp;
  const float y = lane.center().y;
  const double slack = 3 / vp.px_per_ms;
  auto drawn = [&]() -> const Mask* {
    for (const Mask& m : s().project.masks)
      if (m.id != 500) return &m;
    return nullptr;
  };
  drag({vp.x_of(1000), y}, {vp.x_of(3000), y});
  ASSERT_EQ(s().project.masks.size(), 2u);
  EXPECT_EQ(*s().journal.head_label(), "Add mask");
  EXPECT_NEAR(drawn()->source_start_ms, 1000, slack);
  frame();
  // The selected blur takes the inspector to its tab, which may order the
  // lanes anew: find the blur's lane again.
  const float moved_y = row("masks").center().y;
  // Moved 9 s on in output time: past the cut, into the second clip.
  drag({vp.x_of(2000), moved_y}, {vp.x_of(11000), moved_y});
  EXPECT_NEAR(drawn()->source_start_ms, 10000 + 4000, slack);
  EXPECT_NEAR(drawn()->source_end_ms, 12000 + 4000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Move mask");
  EXPECT_EQ(s().journal.entries.size(), 2u);
}

// Callouts move in output time too, labelled by the gesture; the drawn one
// is a note of at least 600 ms.
TEST_F(TimelineFrames, ACalloutIsDrawnMovedAndLengthened) {
  Project p = project_with(20000, {Slice::source(0, 20000)});
  p.callouts = {Callout::new_note(900, 18000, 19000, {0.5, 0.5})};  // keeps the lane shown
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect lane = row("callouts");
  const auto& vp = view().vp;
  const float y = lane.center().y;
  const double slack = 3 / vp.px_per_ms;
  auto drawn = [&]() -> const Callout* {
    for (const Callout& c : s().project.callouts)
      if (c.id != 900) return &c;
    return nullptr;
  };
  drag({vp.x_of(2000), y}, {vp.x_of(5000), y});
  ASSERT_NE(drawn(), nullptr);
  EXPECT_EQ(*s().journal.head_label(), "Add callout");
  EXPECT_NEAR(drawn()->source_start_ms, 2000, slack);
  const double length = drawn()->source_end_ms - drawn()->source_start_ms;
  EXPECT_GE(length, 600);
  frame();
  drag({vp.x_of(2000 + length / 2), y}, {vp.x_of(6000 + length / 2), y});
  EXPECT_NEAR(drawn()->source_start_ms, 6000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Move callout");
  frame();
  drag({vp.x_of(drawn()->source_end_ms) - 2, y}, {vp.x_of(12000), y});
  EXPECT_NEAR(drawn()->source_end_ms, 12000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Callout length");
  EXPECT_EQ(s().journal.entries.size(), 3u);
}

// A voiceover take laid by one piece over a cut plays as two bars; only the
// take's own ends trim it, the middle and the inner edge move it, and each
// gesture is one undo step.
TEST_F(TimelineFrames, AVoiceoverTakeCutInTwoIsMovedAndTrimmedAtItsRealEnds) {
  Project p = project_with(20000, {Slice::source(0, 8000), Slice::source(12000, 20000)});
  VoiceoverTake take;
  take.id = 4;
  take.file = "take-1.wav";
  take.file_ms = 8000;
  take.duration_ms = 8000;
  take.pieces = {CameraPiece{6000, 0, 8000, 1.0, std::nullopt}};  // source 6..14 s, 8..12 s cut
  take.refresh_from_pieces();
  p.voiceovers = {take};
  open_project_with(p);
  // The file beside the project; a second take's file is missing.
  std::filesystem::create_directories(folder / "voiceover");
  ASSERT_TRUE(narration::write_wav(folder / "voiceover" / "take-1.wav", 48000, std::vector<std::int16_t>(48000 * 8, 9000)));
  frame();
  frame();
  std::vector<ui_kit::Rect> bars;
  for (const auto& h : view().hits)
    if (h.key == SelectedItem{SelectionKind::VoiceoverTake, 4}) bars.push_back(h.rect);
  ASSERT_EQ(bars.size(), 2u);
  const auto& vp = view().vp;
  EXPECT_NEAR(bars[0].min.x, vp.x_of(6000), 1);
  EXPECT_NEAR(bars[1].max.x, vp.x_of(10000), 1);
  const float y = bars[0].center().y;
  const double slack = 3 / vp.px_per_ms;

  // The inner edge at the cut is no end of the take: pulling it moves the take.
  drag({bars[0].max.x - 1, y}, {bars[0].max.x - 1 - static_cast<float>(1000 * vp.px_per_ms), y});
  ASSERT_EQ(s().project.voiceovers.size(), 1u);
  EXPECT_NEAR(s().project.voiceovers[0].output_span(s().project.slices)->start, 5000, slack);
  EXPECT_NEAR(s().project.voiceovers[0].output_span(s().project.slices)->end -
                  s().project.voiceovers[0].output_span(s().project.slices)->start,
              4000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Move voiceover");
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::VoiceoverTake, 4}));
  frame();

  // The real end pulled 1.5 s in.
  const double end = s().project.voiceovers[0].output_span(s().project.slices)->end;
  drag({vp.x_of(end) - 1, y}, {vp.x_of(end - 1500) - 1, y});
  const auto span = s().project.voiceovers[0].output_span(s().project.slices);
  ASSERT_TRUE(span);
  EXPECT_NEAR(span->end, end - 1500, slack);
  EXPECT_NEAR(span->start, 5000, slack);
  EXPECT_EQ(*s().journal.head_label(), "Trim voiceover");
  EXPECT_EQ(s().journal.entries.size(), 2u);

  ASSERT_TRUE(s().undo());
  EXPECT_NEAR(s().project.voiceovers[0].output_span(s().project.slices)->end, end, 1e-6);
  ASSERT_TRUE(s().undo());
  EXPECT_EQ(s().project.voiceovers[0], take);
}

// A take whose file is gone still shows, selects and can be deleted from
// its menu, with a notice.
TEST_F(TimelineFrames, AVoiceoverTakeWithoutItsFileStillShowsAndIsDeletedFromItsMenu) {
  Project p = project_with(10000, {Slice::source(0, 10000)});
  VoiceoverTake take;
  take.id = 2;
  take.file = "gone.wav";
  take.file_ms = 2000;
  take.duration_ms = 2000;
  take.anchor_source_ms = 3000;
  p.voiceovers = {take};
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect lane = row("voiceover");
  const auto& vp = view().vp;
  const ui_kit::Vec2 on{vp.x_of(4000), lane.center().y};
  frame(at(on, false));
  ui_kit::FrameInput press = at(on, false);
  press.secondary_down = true;
  frame(press);
  frame(at(on, false));
  EXPECT_EQ(s().selected, (SelectedItem{SelectionKind::VoiceoverTake, 2}));
  const ui_kit::AccessNode* del = nullptr;
  bool mute = false;
  for (const auto& n : host.access_nodes()) {
    if (n.role != ui_kit::Role::MenuItem) continue;
    mute = mute || n.label == "Mute";
    if (n.label == "Delete") del = &n;
  }
  EXPECT_TRUE(mute);
  ASSERT_NE(del, nullptr) << "no Delete in the take's menu";
  const ui_kit::Vec2 c = del->rect.center();
  frame(at(c, false));
  frame(at(c, true));
  frame(at(c, false));
  frame();
  EXPECT_TRUE(s().project.voiceovers.empty());
  EXPECT_EQ(*s().journal.head_label(), "Delete voiceover take");
}

TEST(VoiceoverLaneTexts, TheTooltipTellsLengthMutedAndVolume) {
  struct Case {
    double ms;
    bool muted;
    double volume;
    const char* text;
  };
  for (const Case c : {Case{2340, false, 1, "Voiceover take \u00b7 2.3s"},
                       Case{2340, true, 1.5, "Voiceover take \u00b7 2.3s \u00b7 muted \u00b7 150 %"},
                       Case{75000, false, 1.0000001, "Voiceover take \u00b7 1:15"},
                       Case{500, false, 0.25, "Voiceover take \u00b7 0.5s \u00b7 25 %"}})
    EXPECT_EQ(timeline::voiceover_tooltip(c.ms, c.muted, c.volume), c.text) << c.ms;
}

TEST(VoiceoverLaneTexts, LevelsArePerTenMillisecondsAgainstTheLoudest) {
  TempDir dir{"vo-levels"};
  // 10 ms at a quarter of the loudest, then 10 ms at the loudest, then 5 ms of silence.
  std::vector<std::int16_t> samples(480, 4000);
  samples.resize(960, -16000);
  samples.resize(1200, 0);
  ASSERT_TRUE(narration::write_wav(dir / "t.wav", 48000, samples));
  const auto levels = timeline::voiceover_levels(dir / "t.wav");
  ASSERT_TRUE(levels);
  ASSERT_EQ(levels->size(), 3u);
  EXPECT_NEAR((*levels)[0], 0.5, 1e-3);
  EXPECT_NEAR((*levels)[1], 1.0, 1e-6);
  EXPECT_EQ((*levels)[2], 0.f);
  EXPECT_FALSE(timeline::voiceover_levels(dir / "missing.wav"));
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// A click on a join chip opens its card above it; a tile sets the join's
// move; a click on the same chip closes the card again.
TEST_F(TimelineFrames, AJoinChipOpensItsCard) {
  Project p = project_with(20000);
  p.slices = {Slice::source(0, 5000), Slice::source(8000, 20000)};
  open_project_with(p);
  frame();
  frame();
  const ui_kit::Rect clips = row("clips");
  const auto& vp = view().vp;
  const ui_kit::Vec2 chip{vp.x_of(5000), clips.center().y + 4};
  auto click = [&](ui_kit::Vec2 at_) {
    frame(at(at_, false));
    frame(at(at_, true));
    frame(at(at_, false));
    frame(at(at_, false));
  };
  click(chip);
  ASSERT_TRUE(view().join_card.open);
  ui_kit::Rect card;
  {
    ui_kit::FrameInput in = at(chip, false);
    in.time = input_time;
    in.screen = {1280, 800};
    ui_kit::Ui ui = host.begin_frame(in);
    card = ui.popup_rect(ui_kit::make_id("join-card"));
    ui::draw_editor(editor, ui, window);
    host.end_frame();
    input_time += 1.0 / 60;
  }
  ASSERT_GT(card.width(), 300.f);
  EXPECT_LT(card.max.y, chip.y);  // above the chip
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (out / "timeline-join-card.png").string()));

  // The fourth of six tiles (Cut, Smooth, Dissolve, Float, ...) is Float.
  const float w = std::floor((312.f - 30) / 6);
  const ui_kit::Vec2 tile{card.min.x + 12 + 3 * (w + 6) + w / 2, card.min.y + 12 + 18 + 8 + 24 + 8 + 20};
  click(tile);
  ASSERT_TRUE(s().project.slices[1].transition);
  EXPECT_EQ(s().project.slices[1].transition->move, Move::Float);
  EXPECT_TRUE(view().join_card.open);
  click(chip);
  EXPECT_FALSE(view().join_card.open);
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// The music line outside the volume-lines mode says what it is under the
// pointer, while a click on the lane still moves the playhead; in the mode
// the flat line is the music volume and a new point keeps the level heard.
TEST_F(TimelineFrames, TheMusicLineTellsWhatItIsAndKeepsTheLevelHeard) {
  open_project(10000);
  Style st = s().style;
  st.audio.music.path = dir / "song.m4a";
  st.audio.music.volume = 0.5;
  s().set_style(st, "Music");
  s().seal();
  frame();
  frame();
  const ui_kit::Rect lane = row("music");
  const ui_kit::Rect band{{lane.min.x, lane.min.y + 2}, {lane.max.x, lane.max.y - 2}};
  const auto& vp = view().vp;
  auto y_of = [&](double gain) { return timeline::volume_line::y_of_gain(gain, band); };
  auto music_line = [&] { return volume::line_points(s().project.volume_lines, VolumeTrack::Music); };
  // Rests the pointer there until a tooltip would have shown; a long tip
  // wraps into lines, so the frame's texts are read as one, without spaces.
  auto squeezed = [](std::string_view text) {
    std::string out;
    for (char c : text)
      if (c != ' ' && c != '\n') out += c;
    return out;
  };
  auto tip_at = [&](ui_kit::Vec2 p) {
    for (int i = 0; i < 90; ++i) frame(at(p, false));
    std::string texts;
    for (const ui_kit::Shape& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text) texts += squeezed(sh.text);
    for (auto k : {timeline::volume_line::Hit::Kind::Point, timeline::volume_line::Hit::Kind::Line,
                   timeline::volume_line::Hit::Kind::Elsewhere})
      if (texts.find(squeezed(timeline::volume_line::music_tip(k))) != std::string::npos)
        return std::string(timeline::volume_line::music_tip(k));
    return std::string();
  };
  EXPECT_EQ(tip_at({vp.x_of(3000), y_of(0.5)}),
            "Drag up or down to change the music volume (the Sound tab\u2019s slider moves with it)")
      << "the flat line stands at the music volume";
  EXPECT_EQ(tip_at({vp.x_of(3000), y_of(1.9)}), "Click to add a volume point \u00b7 drag across to set a section's volume");

  // In the mode, dragging the flat line sets the music volume.
  editor.volume_lines_mode = true;
  frame();
  drag({vp.x_of(3000), y_of(0.5)}, {vp.x_of(3200), y_of(0.8)});
  EXPECT_TRUE(music_line().empty());
  EXPECT_NEAR(s().style.audio.music.volume, 0.8, 0.03);
  EXPECT_EQ(*s().journal.head_label(), "Music volume");
  const double volume = s().style.audio.music.volume;
  // A click on it adds a point at the level heard: gain 1, the volume kept.
  frame(at({vp.x_of(5000), y_of(volume)}, false));
  frame(at({vp.x_of(5000), y_of(volume)}, true));
  frame(at({vp.x_of(5000), y_of(volume)}, false));
  frame();
  ASSERT_EQ(music_line().size(), 1u);
  EXPECT_DOUBLE_EQ(music_line()[0].gain, 1);
  EXPECT_DOUBLE_EQ(s().style.audio.music.volume, volume);
  advance(400ms);

  editor.volume_lines_mode = false;
  frame();
  EXPECT_EQ(tip_at({vp.x_of(music_line()[0].at_ms), y_of(volume)}),
            "Drag to change the volume here \u00b7 double-click to remove");
  // Outside the mode the music line still does what it says: a click
  // elsewhere on it adds a point.
  const ui_kit::Vec2 elsewhere{vp.x_of(2000), y_of(1.9)};
  frame(at(elsewhere, false));
  frame(at(elsewhere, true));
  frame(at(elsewhere, false));
  frame();
  EXPECT_EQ(music_line().size(), 2u);
}

// The header's zoom slider is the value slider with its hover text: a
// press along it zooms the timeline in, and resting on it names it.
TEST_F(TimelineFrames, TheZoomSliderZoomsAndSaysWhatItIs) {
  open_project(60000);
  frame();
  frame();
  const ui_kit::AccessNode* slider = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.role == ui_kit::Role::Slider && n.label == "Timeline zoom") slider = &n;
  ASSERT_NE(slider, nullptr);
  const ui_kit::Rect rail = slider->rect;
  EXPECT_NEAR(rail.width(), 84, 0.5);
  EXPECT_NEAR(view().vp.slider_position(), 0, 1e-6) << "fitted";
  const ui_kit::Vec2 on{rail.min.x + rail.width() * 0.8f, rail.center().y};
  for (int i = 0; i < 90; ++i) frame(at(on, false));
  bool named = false;
  for (const ui_kit::Shape& sh : host.shapes()) named = named || (sh.kind == ui_kit::ShapeKind::Text && sh.text == "Timeline zoom");
  EXPECT_TRUE(named) << "its hover text";
  drag(on, {rail.max.x - 2, rail.center().y});
  EXPECT_GT(view().vp.slider_position(), 0.5);
  EXPECT_FALSE(view().vp.fitted);
}

// Music points are stored against the loudest: it becomes 1 and the music
// volume takes its level, so what is heard does not change.
TEST(MusicVolumeLine, TheLoudestPointCarriesTheMusicVolume) {
  EditorState s = EditorState::make(Project::create("/nonexistent/recording", 10000, {}), LoadedRecording{}, Style::defaults(), std::nullopt);
  timeline::volume_line::commit(s, VolumeTrack::Music, {{1000, 0.2}, {4000, 0.8}}, "Change volume");
  const auto line = volume::line_points(s.project.volume_lines, VolumeTrack::Music);
  ASSERT_EQ(line.size(), 2u);
  EXPECT_DOUBLE_EQ(line[0].gain, 0.25);
  EXPECT_DOUBLE_EQ(line[1].gain, 1);
  EXPECT_DOUBLE_EQ(s.style.audio.music.volume, 0.8);
  // All silent: the points go to 0 and the volume stays.
  timeline::volume_line::commit(s, VolumeTrack::Music, {{1000, 0}, {4000, 0}}, "Change volume");
  for (const VolumePoint& p : volume::line_points(s.project.volume_lines, VolumeTrack::Music)) EXPECT_EQ(p.gain, 0);
  EXPECT_DOUBLE_EQ(s.style.audio.music.volume, 0.8);
  // Other tracks keep their gains as given.
  timeline::volume_line::commit(s, VolumeTrack::Microphone, {{1000, 0.2}, {4000, 1.6}}, "Change volume");
  EXPECT_DOUBLE_EQ(volume::line_points(s.project.volume_lines, VolumeTrack::Microphone)[1].gain, 1.6);
}

}  // namespace
}  // namespace palvoro::test
