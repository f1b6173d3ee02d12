#pragma once
// The lane interface: every row of the timeline is one `Lane`, asked each
// frame whether it shows, how tall it is, which section it belongs to and
// what its header says, then drawn with the `LaneCtx` of the frame. A lane
// starts drags by storing a `TimelineDrag` with its own key and continues
// only drags that carry that key.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "editor/src/session/editor.h"
#include "editor/src/timeline/coords.h"
#include "editor/src/timeline/model.h"
#include "project/src/camera_takes.h"
#include "project/src/voiceover.h"
#include "project/src/volume.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::timeline {

class Thumbnails;

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Response;
using ui_kit::Sense;
using ui_kit::Rect;
using ui_kit::Vec2;
using SelectionItem = SelectedItem;

enum class LaneSection : std::uint8_t { Video = 0, Sound = 1, Moments = 2, Words = 3 };
// 0 shown in both views, 1 only in the simple timeline, 2 only with all tracks.
enum class LaneTrackMode : std::uint8_t { Both = 0, SimpleOnly = 1, AllTracksOnly = 2 };

// An item drawn this frame and where it lies on screen.
struct ItemHit {
  SelectionItem key;
  Rect rect;
};

// A lane's body rectangle this frame.
struct LaneRow {
  std::string id;
  Rect body;
};

// The one drag in progress on the timeline.
struct ScrubDrag {};
struct BoxDrag {
  std::vector<SelectionItem> saved;
  double start_ms = 0;
  float start_y = 0;
  bool additive = false;
};
struct ClipMoveDrag {
  std::size_t index = 0;
  float grab_offset = 0;
};
struct ClipTrimDrag {
  std::size_t index = 0;
  bool end_edge = false;
  double grab_ms = 0;
  double source_edge = 0;   // the edge's source time (source clips) or the slide's end (slides, holds)
  double time_scale = 1;
  double out_start = 0;
  double source_start = 0;
};
// A volume-line gesture on one recorded track: a point dragged, or a
// section drawn across the lane.
struct VolumeDrag {
  enum class Grip : std::uint8_t { Point, Stretch, MusicVolume, Section };
  std::uint8_t track = 0;
  Grip grip = Grip::Point;
  std::size_t point = 0;
  std::vector<std::size_t> indices;    // stretch: the one or two points held
  std::vector<VolumePoint> points;     // stretch and section: the line at the press
  double press_ms = 0;                 // section: output time of the press
};
// A narration line moved along the timeline.
struct NarrationMoveDrag {
  std::uint64_t id = 0;
  double grab_offset = 0;  // pointer time at the press − the line's start
  double length = 0;
};
// A block of a block lane moved, one of its edges pulled, or a new block
// drawn from an anchor.
struct BlockMoveDrag {
  std::uint64_t id = 0;
  double grab_offset = 0;
  double length = 0;
};
struct BlockResizeDrag {
  std::uint64_t id = 0;
  bool end_edge = false;
  double s0 = 0, e0 = 0;                // output span at the press
  double source_s0 = 0, source_e0 = 0;  // recording span at the press (loupes, blurs)
};
struct BlockCreateDrag {
  double anchor = 0;
};
// A voiceover take moved or one of its ends trimmed; every frame starts
// again from the take as it was at the press.
struct VoiceoverDrag {
  enum class Edge : std::uint8_t { Move, Start, End };
  VoiceoverTake take;
  double grab_ms = 0;  // pointer time at the press
  double real_start = 0;
  double real_length = 0;
  Edge edge = Edge::Move;
};
// A camera take moved or one of its outer ends trimmed; every frame starts
// again from the take as it was at the press.
struct CameraTakeDrag {
  enum class Mode : std::uint8_t { TrimStart, TrimEnd, Move };
  CameraTake take;
  double grab_ms = 0;
  double span_start = 0;
  double span_length = 0;
  Mode mode = Mode::Move;
};
using DragKind = std::variant<std::monostate, ScrubDrag, BoxDrag, ClipMoveDrag, ClipTrimDrag, VolumeDrag, NarrationMoveDrag,
                              BlockMoveDrag, BlockResizeDrag, BlockCreateDrag, VoiceoverDrag, CameraTakeDrag>;

struct TimelineDrag {
  std::string lane;  // the key of the lane (or "view") that started it
  DragKind kind;

  bool idle() const { return std::holds_alternative<std::monostate>(kind); }
  template <class T>
  T* as(std::string_view owner) {
    return lane == owner ? std::get_if<T>(&kind) : nullptr;
  }
  template <class T>
  bool is() const {
    return std::holds_alternative<T>(kind);
  }
  void clear() {
    lane.clear();
    kind = std::monostate{};
  }
};

struct WaveCache;

// What every lane's draw receives.
struct LaneCtx {
  EditorState& state;
  const Viewport& view;
  const TimelineModel& model;
  TimelineDrag& drag;
  SnapState& snap;
  std::vector<EditorEffect>& actions;
  WaveCache& waves;
  std::vector<ItemHit>& hits;
  bool snapping = true;
  bool snap_bypass = false;  // Ctrl held: nothing snaps
  bool volume_lines = false;
  // This frame's pointer and modifiers.
  Vec2 pointer;
  bool pointer_known = false;
  bool shift = false;
  bool ctrl = false;
  bool released = false;  // a pointer button went up this frame
  Vec2 press;             // where the current press began
  bool secondary_pressed = false;  // the secondary button went down this frame
  Thumbnails* thumbs = nullptr;    // the recording's small pictures, when it has any

  double t_at(float x) const { return view.t_of(x); }
  float x_at(double t) const { return view.x_of(t); }
  double clamp_time(double t) const;
};

class Lane {
 public:
  virtual ~Lane() = default;
  virtual std::string_view id() const = 0;
  virtual std::string title(const EditorState& s) const = 0;
  virtual std::string_view icon() const = 0;
  virtual Color color(const ui_kit::Palette& p) const = 0;
  virtual float height(const EditorState& s) const = 0;
  virtual float min_height(const EditorState&) const { return 0; }
  virtual bool has_content(const EditorState&) const { return true; }
  virtual LaneSection section() const = 0;
  virtual LaneTrackMode track_mode() const { return LaneTrackMode::Both; }
  virtual bool quiet_in_simple(const EditorState&) const { return false; }
  // `tab`: the inspector's open tab, numbered from 1 (Words) to 8 (Callouts).
  virtual bool is_focused(std::uint8_t) const { return false; }
  virtual float header_width(const EditorState&) const { return 0; }
  virtual void draw_header(ui_kit::Ui&, LaneCtx&, Rect) {}
  virtual void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) = 0;
};

// Rows for spans that overlap: sorted by start, each takes the first row
// whose last span ends no later than 0.5 ms after its start. Returns the row
// of each input span (in input order) and the row count (at least 1).
struct StackedRows {
  std::vector<std::size_t> row_of;
  std::size_t rows = 1;
};
StackedRows stack_rows(const std::vector<std::pair<double, double>>& spans);

// The fifteen lanes in their fixed order.
std::vector<std::unique_ptr<Lane>> make_lanes();

// Which lanes show, their gaps and heights.
bool lane_is_shown(const Lane& lane, bool volume_lines, bool simple, const EditorState& s, std::uint8_t tab);
std::vector<float> lane_gaps(const std::vector<const Lane*>& shown);
struct LaneHeights {
  std::vector<float> heights;
  float overflow = 0;
};
LaneHeights lane_heights(const std::vector<const Lane*>& shown, const std::vector<float>& gaps, const EditorState& s,
                         float available, bool simple, bool volume_lines);

// A colour with all four channels scaled (premultiplied): `pct` of 100.
Color at_percent(Color c, double pct);
// Premultiplied white or black at an alpha.
Color white_a(std::uint8_t a);
Color black_a(std::uint8_t a);

}  // namespace palvoro::timeline
