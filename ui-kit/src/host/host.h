// The kit host: a thin immediate-mode layer with memory kept per widget id.
//
// Widgets and screens call the host, never the toolkit underneath. The host
// owns one toolkit context, takes each frame's pointer, keys and time as
// input (a real window or a script in tests), hands out responses per widget,
// moves keyboard focus with Tab, paints through per-layer draw lists and
// records every shape and accessibility record of the frame, so widgets can
// be checked by geometry, role and label without looking at pixels.
#pragma once

#include <algorithm>
#include <any>
#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/src/function_ref.h"
#include "ui-kit/src/host/id_table.h"

struct ImGuiContext;
struct ImDrawList;
struct ImFont;

namespace palvoro::ui_kit {

using Id = std::uint32_t;

// An id made from a text; the same text always gives the same id.
Id make_id(std::string_view text, Id seed = 0);

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

// Outside values (a caller's size, a layout's factor) are checked with these
// before they reach the geometry.
inline float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline bool finite_point(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct Rect {
  Vec2 min;
  Vec2 max;
  static Rect from_size(Vec2 pos, Vec2 size) { return {pos, {pos.x + size.x, pos.y + size.y}}; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  Rect intersect(const Rect& o) const;
  Rect shrink(float by) const { return {{min.x + by, min.y + by}, {max.x - by, max.y - by}}; }
  Rect expand(float by) const { return shrink(-by); }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// An 8-bit sRGB colour with premultiplied alpha, as stored in palettes.
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;
  static constexpr Color rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
  }
  // Scales all four premultiplied bytes, as a fade does.
  Color scaled(float factor) const;
  friend bool operator==(const Color&, const Color&) = default;
};

// The toolkit wants straight alpha; this is the one place the conversion happens.
std::uint32_t to_draw_color(Color c);

// 1 + (t - 1)^3: quick to respond, gentle to settle; the curve of the eased
// on/off animations.
float ease_out_cubic(float t);

// Logical keys. The first twelve are the ones widgets react to most; the
// rest complete the keyboard for shortcuts and text editing.
enum class Key {
  Tab, Space, Enter, Escape, Left, Right, Up, Down, Home, End, Backspace, Delete,
  PageUp, PageDown, Insert,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18, F19, F20,
  F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  Colon, Comma, Backslash, Slash, Pipe, Questionmark, Exclamationmark, OpenBracket, CloseBracket,
  OpenCurlyBracket, CloseCurlyBracket, Backtick, Minus, Period, Plus, Equals, Semicolon, Quote,
  Copy, Cut, Paste,
};

// Where a key press came among the frame's typed characters: the count of
// text bytes typed before it. The window always says; `kAfterText` (a press
// made up by a caller) keeps no place, and each field reads it as before:
// the one-line editor after the frame's characters, the several-line one
// before them.
inline constexpr std::size_t kAfterText = static_cast<std::size_t>(-1);

struct KeyPress {
  Key key;
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool command = false;  // the other platform's command key; reads as Ctrl here
  std::size_t text_at = kAfterText;
};

// The families a text can be set in; see fonts.h for their fallback lists.
enum class FontFamily { Proportional, Medium, SemiBold, Bold, ExtraBold, Monospace, MonoMedium, Icons, IconsFill };

// A font choice: a family and a size in points.
struct FontChoice {
  FontFamily family = FontFamily::Proportional;
  float size = 13;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

struct FontDefinitions;
struct TextLayout;
struct Galley;
class GlyphPage;
class Ui;
class Host;

// What one frame gets from the window or from a test script.
struct FrameInput {
  double time = 0;  // seconds, input time
  Vec2 screen{800, 600};
  Vec2 pointer{-1e6f, -1e6f};
  bool primary_down = false;
  std::vector<KeyPress> keys;
  std::string text;  // characters typed this frame
  bool dark = true;
  Vec2 scroll;       // wheel movement this frame, in points (positive: content moves down)
  // Modifier keys held down now (presses carry their own flags).
  bool shift_held = false;
  bool ctrl_held = false;
  bool alt_held = false;
  // The other buttons, held down now; presses and double-clicks this frame.
  bool secondary_down = false;
  bool middle_down = false;
  bool double_click = false;
  // Paths of files dropped on the window this frame, in the order given.
  std::vector<std::string> dropped_files;
  bool maximised = false;  // the window fills the work area
};

// What a frame asks of its window (a title bar drawn by the program).
enum class WindowCommand : std::uint8_t { StartMove, Maximise, Restore, Minimise, Focus };

// Text: a pointer target that joins the focus order without Space/Enter
// clicks (an editable text). Absorb: a pointer target that takes presses and
// reports clicks but never takes focus (a panel, a backdrop).
enum class Sense { Hover, Click, Drag, ClickAndDrag, Focus, Text, Absorb };

// What a focused widget takes from the keyboard beyond Space and Enter
// (`Host::focus_takes_keys`); bits.
namespace KeyUse {
inline constexpr std::uint8_t Value = 1;
inline constexpr std::uint8_t Number = 2;
}  // namespace KeyUse

// What a widget learns about itself in this frame.
struct Response {
  Id id = 0;
  Rect rect;
  bool hovered = false;
  bool pressed = false;     // the pointer button went down on it this frame
  bool held = false;        // the button is down and the press began on it
  bool clicked = false;     // by pointer release on it, or by Space/Enter while focused
  bool clicked_by_key = false;
  bool drag_started = false;
  bool dragged = false;
  bool drag_stopped = false;
  Vec2 drag_delta;          // pointer movement since the last frame while dragged
  bool has_focus = false;
  bool gained_focus = false;
  bool changed = false;     // set by the widget when its value changed
  bool enabled = true;
};

// The pointer's shape over the window; widgets ask for one each frame.
// Hidden shows no system pointer at all, for a widget that draws its own.
enum class CursorShape : std::uint8_t {
  Arrow, Text, Hand, Crosshair, ResizeColumn, ResizeRow, ResizeDiagonalDown, ResizeDiagonalUp, Grab, Grabbing, Hidden,
};

// Paint order, bottom to top. Areas in the modal and popup layers shut the
// pointer out of everything beneath them.
enum class Layer { Background, Middle, Foreground, Modal, Popup, Tooltip };
inline constexpr int kLayerCount = 6;

enum class Role { None, Label, Button, CheckBox, Toggle, RadioButton, Slider, TextField, ComboBox, MenuItem, Tab, ProgressBar, Image, Dialog, Tooltip, Group, CollapsingHeader, MenuItemCheckBox, Status, Heading, ListItem };

struct AccessNode {
  Id id = 0;
  Role role = Role::None;
  std::string label;
  std::string value;
  bool checked = false;
  bool selected = false;
  bool disabled = false;
  bool focused = false;
  Rect rect;
};

// What the host keeps beside each record: the layer it was drawn in and the
// hover text, when that says more than the name.
struct AccessValue {
  double minimum = 0;
  double maximum = 0;
  double step = 0;  // 0: any
  double current = 0;
  bool typed = false;  // a number box: typed in and stepped, not dragged along a rail
};
// Where an edited text's characters lie and where its caret is: a box for
// each character as it is drawn (points, in the frame; one not drawn, such
// as a line break, an empty box where it stands), the caret and the
// selection in characters.
struct AccessText {
  std::vector<Rect> characters;
  std::int32_t caret = 0;
  std::int32_t selection_start = 0;
  std::int32_t selection_end = 0;
  bool operator==(const AccessText&) const = default;
};
struct AccessExtra {
  Layer layer = Layer::Middle;
  std::string description;
  std::optional<AccessValue> value;  // a slider's or a number box's
  std::optional<AccessText> text;    // a text field's
  // What of the frame the record's area was clipped to: a row scrolled out
  // of its list is not seen, whatever its rectangle.
  Rect clip{{-1e9f, -1e9f}, {1e9f, 1e9f}};
  // The label record that names it (a row's label naming its group of
  // choices); 0: none.
  Id labelled_by = 0;
  // The keys that do what its action does, as the desktop writes an
  // accelerator ("<Control>z"); empty: none.
  std::string key_binding;
  // The tab whose page it is (a tab's page lies under its tab); 0: none.
  Id page_of = 0;
  // The sheet or popup it was drawn in (0: the window itself): it lies in
  // that one, whatever of the window beneath its rectangle falls on.
  Id holder = 0;
  // A status that belongs to its screen (`Ui::access_standing`).
  bool standing = false;
};


// Where a popup goes relative to the rectangle it is opened from.
enum class PopupPlace { Below, Above, Right, Left };

// How a popup is placed and framed.
struct PopupStyle {
  float width = 0;           // 0: the anchor's width
  PopupPlace place = PopupPlace::Below;
  float gap = 4;             // between the anchor and the popup
  Vec2 padding{0, 0};        // around the body, inside the frame
  // Paints the frame beneath the body once the body's size is known.
  std::function<void(Ui&, Rect)> frame;
};

// Options of an editable text.
struct TextEditOptions {
  FontChoice font;
  Color color{235, 235, 235, 255};
  Color selection{97, 52, 35, 97};
  std::string label;         // the accessibility name
  std::string hint;          // shown dimmed while the text is empty
  Color hint_color{120, 120, 120, 255};
  bool password = false;
  bool select_all_on_focus = false;
  std::size_t max_bytes = 0;  // 0: no limit
  // Decides on each typed or pasted character; false refuses it. Control
  // characters (and line breaks: the text is one line) are always refused.
  std::function<bool(char32_t)> accept;
};

// What an editable text reports, beside its widget response.
struct TextEditResponse {
  Response response;
  bool changed = false;     // the text changed this frame
  bool submitted = false;   // Enter: editing ends, the field keeps the focus
  bool cancelled = false;   // Escape while editing (focus is dropped)
  bool lost_focus = false;  // editing ended this frame, by any way
  bool editing = false;     // the field has the keyboard after this frame
};

enum class ShapeKind { Rect, Circle, Line, Text, Shadow, Path, Picture };

// One painted shape as recorded for tests and accessibility tools.
struct Shape {
  ShapeKind kind = ShapeKind::Rect;
  Layer layer = Layer::Middle;
  Rect rect;          // bounds; for a line its two ends as min and max
  Rect clip;
  float rounding = 0;
  Color fill;
  Color stroke;
  float stroke_width = 0;
  float blur = 0;     // shadows
  bool gradient = false;  // rects: fill runs from `fill_top` at the top to `fill` at the bottom
  Color fill_top;
  std::string text;
  float font_size = 0;
  FontChoice font;
  std::vector<Vec2> points;  // an open polyline
  const Galley* galley = nullptr;  // while a laid-out text is being painted
  float angle = 0;  // text turned by this many radians (clockwise) about `pivot`
  Vec2 pivot;
  Id picture = 0;   // pictures: which one (its name is the text)
};

class Host;

// A widget area: a region with a layout cursor, a clip, a layer, an opacity
// and the style mode in effect. Cheap to copy; children are made per region.
class Ui {
 public:
  enum class Flow { TopDown, LeftToRight, RightToLeft };
  enum class Align { Start, Center, End, Justify };

  Ui(Host& host, Rect max_rect);

  Host& host() const { return *host_; }
  Rect max_rect() const { return max_rect_; }
  Rect clip() const { return clip_; }
  Layer layer() const { return layer_; }
  float opacity() const { return opacity_; }
  bool dark() const { return dark_; }
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled) { enabled_ = enabled_ && enabled; }
  Vec2 spacing() const { return spacing_; }
  Vec2 cursor() const { return cursor_; }
  Rect used() const { return used_; }
  Id id_seed() const { return seed_; }

  void set_dark(bool dark) { dark_ = dark; }
  void set_spacing(Vec2 spacing) { spacing_ = spacing; }
  void set_layer(Layer layer) { layer_ = layer; }
  void multiply_opacity(float factor);
  void set_clip(Rect clip);
  // Keeps what is made in this area (and its children) out of the frame's
  // accessibility records: for an area laid out but not shown.
  void unlist() { listed_ = false; }
  // The focusable widgets made in this area (and its children) are one Tab
  // stop, as a set of radios or page tabs is: Tab lands on the chosen one,
  // else on the one that last had the focus, else on the first; the arrows
  // move the focus within the set and press the one they land on. Radios
  // and tabs recorded one after another with nothing focusable between them
  // make such a set by themselves; an area of its own keeps two sets apart.
  void set_focus_group(Id group) { focus_group_ = group; }

  // An id for a widget in this area from a text.
  Id id(std::string_view text) const { return make_id(text, seed_); }
  // The id of a widget of `kind` named `name` (its label, or a key the
  // caller gives) in this area's id scope. Memory kept under it follows the
  // widget wherever the layout puts it. A further widget of the same kind
  // and name in the same scope gets the next id of a run within the frame,
  // so twins never share memory. Called once per widget and frame.
  Id widget_id(std::string_view kind, std::string_view name) const;
  // The same for a kind and name the caller hashed itself, in pieces:
  // `named` is make_id(name, make_id(kind, id_seed())).
  Id widget_id_hashed(Id named) const;
  // Scopes the ids of the widgets made later in this area under `key`, as
  // a caller does for each item of a repeated group.
  void push_id(std::string_view key) { seed_ = make_id(key, seed_); }
  void push_id(Id id);
  // Takes space for one item of the given size and returns where it goes.
  Rect allocate(Vec2 size);
  // A child area for a fixed rectangle (not allocated in this one).
  Ui child(Rect rect, Flow flow = Flow::TopDown, Align align = Align::Start) const;
  // A nested layout allocated in this area; the child's used size is
  // allocated here when the function returns. The body is only borrowed
  // for the call, so a lambda of any size is passed without a copy.
  Rect layout(Flow flow, Align align, FunctionRef<void(Ui&)> body, std::string_view salt = {});
  // The same with a stored function, which may be empty (no content).
  template <class F>
    requires std::same_as<std::remove_cvref_t<F>, std::function<void(Ui&)>>
  Rect layout(Flow flow, Align align, F&& body, std::string_view salt = {}) {
    if (body) return layout(flow, align, FunctionRef<void(Ui&)>(body), salt);
    return layout(flow, align, FunctionRef<void(Ui&)>([](Ui&) {}), salt);
  }

  Response interact(Rect rect, Id id, Sense sense);

  // Painting in this area's layer, clip and opacity.
  void fill_rect(Rect rect, float rounding, Color fill);
  // The stroke lies inside the rectangle's edge.
  void stroke_rect(Rect rect, float rounding, float width, Color stroke);
  void rect(Rect rect, float rounding, Color fill, float stroke_width, Color stroke);
  void gradient_rect(Rect rect, float rounding, Color top, Color bottom);
  void circle(Vec2 center, float radius, Color fill, float stroke_width = 0, Color stroke = {});
  void line(Vec2 a, Vec2 b, float width, Color color);
  void polyline(std::vector<Vec2> points, float width, Color color);
  void shadow(Rect rect, float rounding, float blur, Vec2 offset, Color color);
  // The size text would take, unwrapped.
  Vec2 measure_text(std::string_view text, float size) const;
  bool is_visible(Rect rect) const;
  // The painted glyphs' bounds relative to the text's top left; empty when
  // nothing would be painted.
  Rect ink_bounds(std::string_view text, float size) const;
  Rect ink_bounds(std::string_view text, FontChoice font) const;
  // Text at a position (top left); returns its size.
  Vec2 text(Vec2 pos, std::string_view text, float size, Color color);
  // The same in a chosen font.
  Vec2 text(Vec2 pos, std::string_view text, FontChoice font, Color color);
  Vec2 measure_text(std::string_view text, FontChoice font) const;
  // A glyph (or short text) with its ink centred on `center`, turned by
  // `angle` radians clockwise about that point; returns the unturned ink rect.
  Rect glyph(Vec2 center, std::string_view glyph, FontChoice font, float angle, Color color);
  // Lays a text out (sections, letter spacing, wrapping, row limit, "…"
  // overflow); see fonts.h.
  Galley layout_text(const TextLayout& layout) const;
  // Paints a laid-out text with its top left at `pos`; `color` when not
  // fully transparent replaces every section's colour.
  void galley(Vec2 pos, const Galley& galley, Color color = {});

  void access(AccessNode node, std::string description = {}, std::optional<AccessValue> value = std::nullopt);
  // A text field's record with where its characters lie and its caret.
  void access(AccessNode node, AccessText text);
  // The keys that press the record just made (a menu row's shortcut).
  void access_key_binding(std::string keys);
  // Says that the groups and buttons recorded from the `first` record on
  // are labelled by the label record `label` (a row's label over its
  // choices and buttons).
  void access_labelled_by(std::size_t first, Id label);
  // Says that the record just made is the page of the tab `tab`.
  void access_page_of(Id tab);
  // Says that the status record just made belongs to its screen (a
  // project's "Saved"): readers find it where it shows, and are not told
  // of it as it comes with the screen, as they are told of a toast.
  void access_standing();

  // ---- popups, modal layer, tooltips
  // Shows the popup `id` while it is open: a child area placed beside
  // `anchor` as the style says (flipped when the screen has no room, kept
  // on screen), with the style's frame painted beneath its body, in the popup layer above everything and shutting the
  // pointer out of what lies beneath. Escape (not consumed by the body) and
  // a press outside both the popup and the anchor close it. The body lays
  // out top-down; the popup takes the height it used. Returns whether it is
  // still open after this frame.
  bool popup(Id id, Rect anchor, const PopupStyle& style, const std::function<void(Ui&)>& body);
  // In a popup's body: the control that takes the keyboard when the popup
  // opens with it (a list's chosen option), instead of the first one.
  void prefer_focus(Id id);
  // The popup's rectangle in the last frame it was shown (empty when never).
  Rect popup_rect(Id id) const;

  // A modal layer over the whole screen: paints `backdrop`, shuts the
  // pointer and keyboard out of lower layers and returns an area covering
  // the screen in the modal layer. `backdrop_clicked` is set when a click
  // lands on the backdrop itself, not on anything drawn over it later in
  // the frame: a panel in the modal layer should `interact` with its own
  // rectangle so that presses on its empty parts do not reach the backdrop.
  Ui modal(Id id, Color backdrop, bool* backdrop_clicked);
  // Shuts the pointer out of the layers beneath this area's layer within
  // `rect`, as an open popup does (for things drawn above a modal layer).
  void shut_out_beneath(Rect rect);

  // After the widget has been hovered with the pointer still for the
  // tooltip delay, or at once within the grace time after another tooltip
  // closed, runs `body` in a tooltip area near the pointer (at most
  // `max_width` wide) in the tooltip layer. Returns whether it showed.
  bool tooltip(const Response& r, float max_width, const std::function<void(Ui&)>& body);

  // ---- text input
  // An editable one-line text filling `rect` (the caller paints the field
  // around it): the toolkit's editor with selection, undo and the host's
  // clipboard. A press on it, focus arriving by Tab or by request, or Enter
  // while focused starts editing; Enter, Escape, Tab or a press elsewhere
  // ends it.
  TextEditResponse text_edit(Rect rect, Id id, std::string& text, const TextEditOptions& options);

 private:
  friend struct TextEditRun;
  friend class Host;
  Host* host_;
  Rect max_rect_;
  Rect clip_;
  Vec2 cursor_;
  Rect used_;
  Vec2 spacing_{8, 6};
  Flow flow_ = Flow::TopDown;
  Align align_ = Align::Start;
  Layer layer_ = Layer::Middle;
  float opacity_ = 1;
  bool dark_ = true;
  bool enabled_ = true;
  bool listed_ = true;
  bool any_item_ = false;
  Id seed_ = 0;
  Id holder_ = 0;  // the sheet or popup this area draws in; 0: none
  // The widgets of a row laid out from the right are walked by Tab from
  // the left all the same: they share this tag (0: not in such a row).
  std::uint32_t focus_row_ = 0;
  Id focus_group_ = 0;
  Id popup_ = 0;  // the popup this area lies in
};

// ---- the host's jobs, each kept in a small record of its own

// The pointer's button as widgets see it: the widget a press began on, the
// drag under way, and which widget lies on top where widgets overlap.
// Presses are settled at the end of the frame, once every widget is known;
// hover follows the topmost widget of the previous frame.
struct PressState {
  bool have_prev = false;   // a frame came before this one
  Vec2 prev_pointer;
  bool prev_down = false;
  bool pressed = false;     // the button went down this frame
  bool released = false;    // the button went up this frame
  Id active = 0;            // the widget the current press began on
  bool press_fresh = false; // `active` was set by the press of the last frame
  bool dragging = false;    // `active` is being dragged
  Vec2 press_pos;
  Id top_hit = 0;           // the last widget under the pointer this frame
  Id prev_top_hit = 0;
  Id pending_press = 0;     // a widget that saw this frame's press
};

// Keyboard focus: the focusable widgets of this frame in order, the one
// that has the keyboard, a pending request and the widget that last
// reported having it (so focus that comes back counts as gained again).
struct FocusState {
  Id focused = 0;
  Id requested = 0;
  std::optional<Id> last;
  std::vector<Id> order;
  // Beside each widget of `order`: the row laid out from the right it was
  // made in, where it starts, its focus group, whether Space and Enter
  // press it, and, for a radio or a tab, which of the two it is and whether
  // it is the chosen one.
  struct Place {
    std::uint32_t row = 0;
    float left = 0;
    Id group = 0;
    bool presses = false;
    std::uint8_t choice = 0;  // 1 a radio, 2 a page tab
    bool chosen = false;
    bool drags = false;  // the pointer drags it (a handle, an edge, a move band)
    std::uint8_t keys = 0;  // KeyUse bits
    Id popup = 0;  // the popup it is drawn in (0: none)
    Id modal = 0;  // the modal layer it is drawn in (0: none)
  };
  std::vector<Place> places;
  std::uint32_t rows = 0;  // row tags handed out this frame
  // The member of each group that last had the focus.
  std::unordered_map<Id, Id> group_last;
  // What the focused widget took from the keyboard when last drawn: Space
  // and Enter as a press, the arrows as moves within its group.
  bool focused_presses = false;
  bool focused_in_group = false;
  std::uint8_t focused_keys = 0;
  bool focused_in_popup = false;
  // The modal layer the focused widget (`focused_modal_of`) was drawn in.
  Id focused_modal = 0, focused_modal_of = 0;
  // The focus was moved by the keyboard at the end of the last frame; the
  // widget it went to is drawn at `stepped_to` this frame.
  bool stepped = false;
  std::optional<Rect> stepped_to;
  // The focus was moved during the frame (into a popup that opened): it
  // counts as stepped at the end of it.
  bool step_pending = false;
  // Puts the widgets of each row laid out from the right back into their
  // order on screen, left to right.
  void order_rows();
  // Radios (or tabs) recorded one after another with no group of their
  // own become one.
  void group_choices();
  // Drops the widgets the pointer drags that published no record this
  // frame (a resize edge, the band that moves the window): no key works
  // them, and the focus would rest there with nothing to tell.
  void drop_silent_drags(const std::vector<AccessNode>& records);
  // A radio's or tab's record came for a widget of this frame.
  void note_choice(Id id, std::uint8_t kind, bool chosen);
  // One Tab stop per group: this frame's order with each group stood for
  // by one member.
  std::vector<Id> stops() const;
  // Tab took the focus out of a text being typed in, and since then only
  // more Tabs and typing came (no other key, no press, no request).
  bool from_typing = false;
  // Where the focused widget was last drawn.
  Rect rect;
  // One step along this frame's order, backwards with Shift; from outside
  // the order to its first (or last) widget. Inside an open popup the
  // steps go round its own widgets.
  void step(bool backwards);
  // The widgets drawn in popup `popup` this frame, in order.
  std::vector<Id> members_of(Id popup) const;
};

// Popups, the modal layer and the areas that shut the pointer out of the
// layers beneath them: this frame's and the last frame's (a widget painted
// before a popup in the same frame must already be shut out).
struct LayerState {
  struct Blocker {
    Rect rect;
    Layer layer;
  };
  std::vector<Blocker> blockers, prev_blockers;
  std::vector<Id> open_popups;
  std::unordered_map<Id, Rect> popup_rects;
  // A popup opened while a control had the keyboard takes it: the focus
  // goes to its first control once drawn, and back to the control that had
  // it when the popup closes with the focus inside.
  struct PopupFocus {
    Id opener = 0;
    bool placed = false;
    Id preferred = 0;  // the control to start on, when not the first
    std::vector<Id> members;  // its focusable widgets when last drawn
  };
  std::unordered_map<Id, PopupFocus> popup_focus;
  // The control that had the keyboard as each modal layer shown now first
  // showed: when the layer goes with the focus on one of its own controls,
  // that control gets the keyboard back.
  std::unordered_map<Id, Id> modal_openers;
  // For a layer opened from a control of another one: the controls that
  // one gives the keyboard back to (nearest first), for when its own
  // opener went with it.
  std::unordered_map<Id, std::vector<Id>> modal_fallbacks;
  std::vector<Id> modals_shown;
  bool modal_now = false, modal_prev = false;
  bool blocked(Layer layer, Vec2 p) const;
  void block(Rect rect, Layer layer) { blockers.push_back({rect, layer}); }
};

// Tooltip timing, the tooltip shown now and in the last frame, and the size
// each tooltip had when last shown (to place it before its body is drawn).
struct TooltipState {
  float delay = 0.45f, grace = 0.3f;
  Id hover = 0;              // the widget the pointer rests on
  bool hover_seen = false;   // it asked for its tooltip under the pointer this frame
  double since = 0;          // since when it rests there, still
  double closed_at = -1e9;
  Id shown = 0, shown_prev = 0;
  std::unordered_map<Id, Vec2> sizes;
  Vec2 padding{8, 6};
  std::function<void(Ui&, Rect)> frame;
};

// The clipboard: the system's when a window installs it, else one of the
// host's own.
struct ClipboardBridge {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  std::string own;
  std::string handed_out;  // keeps the text handed to the toolkit alive
  std::string text() const { return get ? get() : own; }
  void put(const std::string& text) {
    if (set) set(text);
    else own = text;
  }
};

// The editable text that has the keyboard, if any.
struct TextInputState {
  Id field = 0;
  std::uint32_t toolkit_id = 0;
  bool seen = false;   // the field was drawn this frame
  std::string text;    // the edited text as the editor last left it
};

// The fonts baked into the toolkit atlas; its toolkit types live with the
// atlas's own code.
struct FontAtlas;
struct PictureStore;
struct PictureVertex;

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Starts a frame; returns the root area covering the screen.
  Ui begin_frame(const FrameInput& input);
  // Ends the frame: applies a pending focus move and finishes tessellation.
  void end_frame();

  const FrameInput& input() const { return input_; }
  // How far the pointer moved since the last frame.
  Vec2 pointer_delta() const {
    return press_.have_prev ? Vec2{input_.pointer.x - press_.prev_pointer.x, input_.pointer.y - press_.prev_pointer.y}
                              : Vec2{};
  }
  double time() const { return input_.time; }
  float dt() const { return dt_; }
  // Frames begun so far: 1 during the first frame, 0 before it.
  std::uint64_t frame_count() const;

  // Per-id typed memory kept across frames. A stored value of another type
  // counts as absent.
  template <class T>
  T* get(Id id) {
    auto it = memory_.find(id);
    if (it == memory_.end()) return nullptr;
    return std::any_cast<T>(&it->second);
  }
  template <class T>
  T& get_or(Id id, T initial) {
    if (T* found = get<T>(id)) return *found;
    auto& slot = memory_[id];
    slot = std::move(initial);
    return *std::any_cast<T>(&slot);
  }
  template <class T>
  void put(Id id, T value) { memory_[id] = std::move(value); }
  void forget(Id id) {
    memory_.erase(id);
    animations_.erase(id);
  }

  // Keys pressed this frame that no widget consumed yet.
  bool key_pressed(Key key) const;
  // Marks the key press as used; returns whether it was there to take.
  bool consume_key(Key key);
  // Takes the first unconsumed press the predicate accepts.
  bool consume_key_if(const std::function<bool(const KeyPress&)>& match);
  // The same for a press that runs a command: the character it typed goes
  // with it, so a field that takes the keyboard this frame does not get it.
  bool consume_command_key_if(const std::function<bool(const KeyPress&)>& match);
  // A press of this frame is left for a shortcut to take.
  bool any_key_left() const {
    return std::any_of(keys_.begin(), keys_.end(), [](const auto& k) { return !k.second; });
  }
  // Typed text not yet consumed; taking it empties it.
  std::string take_text();
  // Whether typing that came too fast for one frame waits for the next one.
  bool typing_held() const { return !held_typing_.keys.empty() || !held_typing_.text.empty(); }
  // Drops what waits for the next frame: the words it was meant for went.
  void drop_held_typing() { held_typing_ = {}; }

  // Focus: widgets that sense focus join this frame's order.
  Id focused() const { return focus_.focused; }
  // Whether an editable text has the keyboard (it takes typed keys and the
  // standard edit shortcuts).
  bool text_field_active() const { return text_input_.field != 0; }
  // The editable text that has the keyboard now (0: none).
  Id text_field() const { return text_input_.field; }
  // Whether a text drawn in this frame so far edits (one that was not drawn
  // lets the keyboard go when the frame ends).
  bool text_field_editing() const { return text_input_.field != 0 && text_input_.seen; }
  // A field that edits by itself (not through the toolkit's editor) takes
  // the keyboard for this frame, or lets it go.
  void hold_keyboard(Id field);
  void release_keyboard(Id field);
  // The primary button went down this frame.
  bool primary_pressed() const { return press_.pressed; }
  // Gives the widget the keyboard; it reports `gained_focus` when it next
  // interacts, even if it had the focus before.
  void request_focus(Id id) {
    focus_.focused = id;
    focus_.requested = id;
    focus_.from_typing = false;
  }
  // Clicks the widget in the next frame, as Space or Enter on it would
  // (assistive technology pressing it); widgets under an open modal layer
  // stay out of reach.
  void activate(Id id) { activation_ = id; }
  // A value assistive technology set on a slider, taken by the widget in
  // the next frame it draws.
  void request_value(Id id, double value) { value_request_ = {id, value}; }
  std::optional<double> take_value_request(Id id) {
    if (!value_request_ || value_request_->first != id) return std::nullopt;
    repaint_ = true;  // what the value changes is drawn in the next frame
    return std::exchange(value_request_, std::nullopt)->second;
  }
  void clear_focus() {
    focus_.focused = 0;
    focus_.from_typing = false;
  }
  // The widget with the focus takes this key itself when it comes (Space
  // and Enter on a control that presses, the arrows inside a set of radios
  // or tabs): a shortcut on the plain key leaves it to the widget. Known
  // from the last frame the widget was drawn in, so it holds for code that
  // reads keys before the widgets draw.
  // With `modified` (Shift or Alt held) only a widget that steps a value
  // takes the key: Shift and Alt change its step.
  bool focus_takes_key(Key key, bool modified = false) const;
  // The widget `id`, already interacted with this frame, takes more keys
  // while it has the focus: a value's arrows, Page Up and Down, Home and
  // End (`KeyUse::Value`), and the digits and signs that start typing a
  // number into it (`KeyUse::Number`).
  void focus_takes_keys(Id id, std::uint8_t uses);
  // Where the widget the keyboard just moved the focus to is drawn, in the
  // frame it first draws with it: a scroll area brings it into view.
  std::optional<Rect> focus_stepped_to() const { return focus_.stepped_to; }
  // Whether the focused widget was drawn in a popup (known from the last
  // frame): there Up and Down walk the popup's controls, past a slider's
  // rail, which keeps Left and Right.
  bool focus_in_popup() const { return focus_.focused_in_popup; }
  // How many focusable widgets this frame drew so far: an area that scrolls
  // notes it before and after its body, and follows the focus only when
  // `focus_drawn_between` says the focused widget is its own (not one of a
  // popup opened from it, drawn over it).
  std::size_t focus_mark() const { return focus_.order.size(); }
  bool focus_drawn_between(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to && i < focus_.order.size(); ++i)
      if (focus_.order[i] == focus_.focused) return focus_.places[i].popup == 0;
    return false;
  }
  // Where the focus ring is when Tab moved it out of a text being typed in
  // onto a control that takes no typing, and the person has only typed
  // since: what they type next was meant as words, not as one-key commands.
  std::optional<Rect> ring_after_typing() const {
    if (!focus_.from_typing || focus_.focused == 0 || text_input_.field != 0) return std::nullopt;
    return focus_.rect;
  }
  // Takes this frame's typing (the presses that only type a character, and
  // the characters): nothing acts on it.
  void consume_typing();
  // Hands every press no widget took yet, and the characters, to the next
  // frame (which comes at once), ahead of what already waits: a field that
  // is about to take the keyboard gets them all, in order.
  void hold_typing();
  // The same for the field `field`, which is about to take the keyboard
  // (the focus is on it, or goes to it now): no frame reads these presses,
  // nor any that follow them, until the field holds the keyboard, which
  // then gets them all, in the order they came. A press of the pointer or
  // the focus gone elsewhere before then drops them: they were typed for a
  // field that did not come, and run as nothing else.
  void hold_typing_for(Id field);
  // The field the held typing waits for (0: none, or whatever comes next).
  Id typing_held_for() const { return held_typing_.owner; }
  // Leaves this frame the first press no widget took yet (with the
  // characters before the next one) and hands the rest to the next frame:
  // a press that runs a command which opens a field for typing is read
  // before the keys after it, so they reach the field and not the commands.
  void hold_after_first_press();
  // The same after the first press of `key`: a key that ends the typing
  // (Escape) is read before the keys after it, which then reach the
  // commands and not the field it left.
  void hold_after_key(Key key);

  // Moves a value linearly towards a target over `duration` seconds of input
  // time; the first call returns the target at once. With the animation
  // time at 0 or below every animation jumps. While the value is on its way
  // each call asks for the next frame (`request_repaint`); one at its target
  // asks for none.
  float animate_value(Id id, float target, float duration);
  // 0 → 1 for true, eased out.
  float animate_bool(Id id, bool target, float duration);
  float animation_time() const { return animation_time_; }
  // Something moves: the window should paint another frame soon.
  void request_repaint() { repaint_ = true; }
  bool repaint_requested() const { return repaint_; }
  // Another frame after `seconds` even when nothing else happens; the
  // earliest of this frame's requests wins.
  void request_repaint_after(double seconds) {
    if (seconds <= 0) {
      repaint_ = true;
      return;
    }
    if (!repaint_after_ || seconds < *repaint_after_) repaint_after_ = seconds;
  }
  std::optional<double> repaint_after() const { return repaint_after_; }
  // The pointer shape for this frame; the last request wins, the arrow
  // when none came.
  void request_cursor(CursorShape shape) { cursor_ = shape; }
  // Window commands of this frame, carried out by the window after it.
  void request_window(WindowCommand command) { window_commands_.push_back(command); }
  std::vector<WindowCommand> take_window_commands() { return std::exchange(window_commands_, {}); }
  CursorShape cursor() const { return cursor_; }
  // Any pointer button held down now.
  bool any_button_held() const { return input_.primary_down || input_.secondary_down || input_.middle_down; }
  void set_animation_time(float seconds) { animation_time_ = seconds; }

  // ---- fonts
  // Gives the host the kit's fonts (replacing any earlier set). Faces are
  // baked into the toolkit atlas per family and size when first used;
  // characters a text meets that no baked face has are added between
  // frames. Without this call text uses the toolkit's built-in font. The
  // faces' bytes must last as long as the process (as `build_fonts` keeps
  // them): a bake dropped by a later call may still read them behind the
  // window.
  void set_fonts(const FontDefinitions& definitions);
  bool has_fonts() const;
  // Bakes these faces, and these characters into every face, with the next
  // atlas build (at once when no frame is open), so that a screen's first
  // frames find them ready instead of rebuilding the atlas as they meet them.
  void prepare_fonts(std::span<const FontChoice> faces, std::u32string_view characters = {});
  // Bumped whenever the atlas is rebuilt; a window uploads what changed.
  std::uint64_t font_atlas_generation() const;
  // The texels the atlas's glyphs are drawn from: glyphs keep their place
  // there from one rebuild to the next, and a rebuild says which part of it
  // changed (`GlyphPage::changed_since` the generation a window uploaded).
  const GlyphPage& font_page() const;
  // From now on the faces and characters met while drawing are baked on a
  // thread of their own rather than before the next frame (a big atlas takes
  // a good part of a second to bake); `wake` runs on that thread when the
  // bake is done, and the frame after takes the new atlas in. Until then
  // the nearest baked size stands in. `prepare_fonts` and `set_fonts` still
  // bake at once; an empty `wake` goes back to baking before the next frame.
  void bake_fonts_in_background(std::function<void()> wake);
  // The toolkit font for a choice (baking it when new), for text drawing.
  ImFont* toolkit_font(FontChoice font);

  // ---- popups and tooltips
  void open_popup(Id id);
  void close_popup(Id id);
  void toggle_popup(Id id);
  bool popup_open(Id id) const;
  bool any_popup_open() const { return !layers_.open_popups.empty(); }
  // The open popups with where each was last shown.
  std::vector<std::pair<Id, Rect>> open_popup_rects() const;
  // Closes every open popup (a sheet that opens over them).
  void close_all_popups();
  // Whether a modal layer was shown in the last frame.
  bool modal_open() const { return layers_.modal_prev; }
  // Tooltip timing in seconds (the theme's delay; grace after one closes).
  void set_tooltip_timing(float delay, float grace) {
    tooltips_.delay = delay;
    tooltips_.grace = grace;
  }
  float tooltip_delay() const { return tooltips_.delay; }
  float tooltip_grace() const { return tooltips_.grace; }
  // The frame painted beneath every tooltip's body, with the padding
  // between the two (the kit's installation sets it from the theme).
  void set_tooltip_frame(Vec2 padding, std::function<void(Ui&, Rect)> frame) {
    tooltips_.padding = padding;
    tooltips_.frame = std::move(frame);
  }

  // ---- clipboard
  // Headless hosts keep a clipboard of their own; a window installs the
  // system's.
  void set_clipboard(std::function<std::string()> get, std::function<void(const std::string&)> set);
  std::string clipboard() const;
  void set_clipboard_text(const std::string& text);
  // The clipboard's text, kept alive until the next call (for the toolkit).
  const char* clipboard_for_toolkit();

  // Everything painted and described in the current (or last) frame.
  const std::vector<Shape>& shapes() const { return shapes_; }
  const std::vector<AccessNode>& access_nodes() const { return access_; }
  // Beside each of `access_nodes`, in the same order.
  const std::vector<AccessExtra>& access_extras() const { return access_extra_; }
  const AccessNode* find_access(std::string_view label) const;
  // Puts a reader's focus on the record `id` of this frame (already
  // recorded), away from the widget that has the keyboard: a list whose
  // highlight the keys move while a field keeps them.
  void mark_access_focus(Id id);
  // Draw lists in layer order, for a renderer.
  std::vector<const ImDrawList*> draw_lists() const;
  // Vertices produced by tessellation this frame.
  std::size_t vertex_count() const;

  ImGuiContext* context() const { return ctx_; }

  // Pictures the window keeps as textures (picture.h).
  PictureStore& pictures() { return *pictures_; }
  const PictureStore& pictures() const { return *pictures_; }

 private:
  friend class Ui;
  friend struct TextEditRun;
  friend struct GalleyBuilder;
  friend Galley layout_galley(Host&, const TextLayout&);
  friend std::shared_ptr<const Galley> cached_galley(Host&, const TextLayout&);
  friend void paint_picture(Ui&, Id, const std::vector<PictureVertex>&, const std::vector<std::uint32_t>&, Color);
  Response interact(const Ui& ui, Rect rect, Id id, Sense sense);
  void record(const Ui& ui, Shape&& shape);
  // A layer's list for painting into it directly (the clip a run of
  // recorded shapes left on it is taken off first).
  ImDrawList& list(Layer layer);
  // Takes the clip recorded shapes left on a layer's list (all of them).
  void release_clip(Layer layer) const;
  void release_clips() const;
  Id claim_id(Id base);
  // Rebuilds the atlas when faces or characters were asked for since the
  // last build: at once, or (`may_wait`, while baking in the background) on
  // the bake thread, taking a finished bake in first.
  void rebuild_fonts_if_needed(bool may_wait = false);
  // Drops a background bake without waiting for it: its thread ends behind
  // the window with what it made.
  void cancel_font_bake();
  // Hands the keyboard back from a popup that closed.
  void popup_closed(Id id);
  // Remembers characters of `text` that the font lacks, for the next rebuild.
  void note_missing(ImFont* font, FontChoice choice, std::string_view text);
  // The text's size in the face; texts met before are not walked again.
  Vec2 text_extent(ImFont* font, FontChoice choice, std::string_view text);
  void paint_galley(ImDrawList& dl, const Shape& s);
  void reset_toolkit_keys();
  void install_toolkit_io();
  void end_editing();

  ImGuiContext* ctx_ = nullptr;
  std::unique_ptr<ImDrawList> lists_[kLayerCount];
  FrameInput input_;
  bool frame_open_ = false;
  float dt_ = 0;
  std::vector<std::pair<KeyPress, bool>> keys_;  // with a consumed flag
  // Typing that a frame could not take in order: the next frame begins with it.
  struct HeldTyping {
    std::vector<KeyPress> keys;  // `text_at` counts bytes of `text`
    std::string text;
    // The field they were typed for, when one was named; since when
    // (frames begun, input time) they wait for it.
    Id owner = 0;
    std::uint64_t since_frame = 0;
    double since = 0;
  } held_typing_;
  void take_typing_in_order();
  // Whether typing held for a field keeps waiting for it in this frame
  // (the frame's own keys then wait behind it); drops it when its field
  // will not come.
  bool typing_waits_for_its_field();
  // A secondary press that came with the pointer's move onto its widget,
  // shown a frame late (see `begin_frame`).
  bool secondary_deferred_ = false;
  bool prev_secondary_down_ = false;
  void defer_secondary_after_a_jump();
  // Moves the presses from keys_[first] on that no widget took, and the
  // characters from byte `text_from` on, ahead of the held typing.
  void hold_from(std::size_t first, std::size_t text_from);
  // Hands the unconsumed presses after press `i` (and the text after it) to the next frame.
  void hold_after_press(std::size_t i);
  std::unordered_map<Id, std::any> memory_;
  IdTable<std::uint32_t> id_uses_;  // widget ids handed out this frame
  struct Animation {
    float from = 0, to = 0, value = 0;
    double start = 0;
  };
  IdTable<Animation> animations_;
  std::shared_ptr<void> shape_meshes_;  // rounded shapes tessellated once (host.cpp)
  float animation_time_ = 0.15f;
  bool repaint_ = false;
  std::optional<double> repaint_after_;
  CursorShape cursor_ = CursorShape::Arrow;
  std::vector<WindowCommand> window_commands_;
  void write_access_log() const;
  std::vector<Shape> shapes_;
  // The clip each layer's list holds for the shapes recorded into it: a run
  // of shapes in one area pushes it once, not once a shape.
  mutable std::array<std::optional<Rect>, kLayerCount> held_clips_;
  std::vector<AccessNode> access_;
  std::vector<AccessExtra> access_extra_;
  PressState press_;
  Id activation_ = 0;
  std::optional<std::pair<Id, double>> value_request_;
  FocusState focus_;
  LayerState layers_;
  TooltipState tooltips_;
  ClipboardBridge clipboard_;
  TextInputState text_input_;
  std::unique_ptr<FontAtlas> atlas_;
  std::unique_ptr<PictureStore> pictures_;
};

}  // namespace palvoro::ui_kit
