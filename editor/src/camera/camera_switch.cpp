/*
 * Shows a small menu of camera layouts and applies the one picked to a layout item, a slide or the
 * recording from a moment on. The open functions only store a request in the host's memory;
 * camera_switch_menu reads it each frame, works out the target afresh, draws the card and hands a
 * pick to the matching edit. The request stays until a pick, Escape, a press outside or a target
 * that no longer exists removes it. The cards and their pictures share one fixed order, so an
 * index from the chooser leads straight back to a layout.
 */
#include "editor/src/camera/camera_switch.h"

#include <algorithm>
#include <vector>

#include "editor/src/session/editor.h"
#include "editor/src/state/edits/camera_edits.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/cells/choice_cards.h"
#include "editor/src/state/time_labels.h"
#include "project/src/camera_layouts.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::takes_ui {

using ui_kit::Color;
using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

// camera_switch_position centres the card with 170, half of this width, so the two have to change
// together.
constexpr float kCardWidth = 340;
constexpr float kInner = 12;
constexpr float kTileHeight = 44;

// A small picture of the layout: the screen as a light panel, the person
// as a head and shoulders.
void layout_miniature(Ui& ui, Rect tile, std::size_t card) {
  // `card` is the index choice_cards passes for the option, which matches layout_cards() because
  // layout_choices adds the options in that order.
  const CameraLayout layout = layout_cards()[card].layout;
  const Color screen = ui.dark() ? Color::rgb(0x3A3A3E) : Color::rgb(0xD9D5CF);
  const Color person = ui.dark() ? Color::rgb(0x8FB99C) : Color::rgb(0x5E9A70);
  const Rect r = tile.shrink(5);
  // The figure scales with its box. In one 40 wide and 30 high the head has radius 6.6 and its
  // centre 11.4 below the top; the shoulders are 26.4 wide and run from about 20 down to the
  // bottom edge.
  auto figure = [&](Rect box) {
    const float head = std::min(box.width(), box.height()) * 0.22f;
    const Vec2 c{(box.min.x + box.max.x) / 2, box.min.y + box.height() * 0.38f};
    ui.circle(c, head, person);
    ui.fill_rect({{c.x - head * 2, c.y + head * 1.3f}, {c.x + head * 2, box.max.y}}, head, person);
  };
  switch (layout) {
    case CameraLayout::Hidden:
      ui.fill_rect(r, 3, screen);
      break;
    case CameraLayout::Bubble:
      ui.fill_rect(r, 3, screen);
      ui.circle({r.max.x - 8, r.max.y - 8}, 6, person);
      break;
    case CameraLayout::SideBySide: {
      // The screen takes 58 percent of the width, and the offsets around `split` leave a gap of 3
      // between the two panels.
      const float split = r.min.x + r.width() * 0.58f;
      ui.fill_rect({r.min, {split - 2, r.max.y}}, 3, screen);
      const Rect cam{{split + 1, r.min.y}, r.max};
      ui.stroke_rect(cam, 3, 1, person);
      figure(cam.shrink(2));
      break;
    }
    case CameraLayout::Cutout:
      ui.fill_rect(r, 3, screen);
      figure({{r.max.x - r.height() * 0.9f, r.min.y + r.height() * 0.25f}, r.max});
      break;
    case CameraLayout::Fullscreen:
      ui.stroke_rect(r, 3, 1, person);
      figure(r.shrink(2));
      break;
  }
}

// Entries in the recording's camera list may be empty, so a list with elements isn't enough: one
// of them has to hold a value.
bool has_camera(const EditorState& s) {
  if (!s.project.camera_takes.empty()) return true;
  const auto& cams = s.recording.cameras;
  return std::any_of(cams.begin(), cams.end(), [](const auto& c) { return c.has_value(); });
}

}  // namespace

const std::array<LayoutCard, 5>& layout_cards() {
  // Built once, on the first call, so the reference returned stays good for the rest of the run.
  static const std::array<LayoutCard, 5> kCards = [] {
    constexpr CameraLayout order[] = {CameraLayout::Hidden, CameraLayout::Bubble, CameraLayout::SideBySide,
                                      CameraLayout::Cutout, CameraLayout::Fullscreen};
    std::array<LayoutCard, 5> cards;
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const auto label = camera_layouts::choice_label(order[i]);
      // data() passes on no length, so each label has to be null-terminated where its view ends.
      cards[i] = {order[i], label.name.data(), label.description.data()};
    }
    return cards;
  }();
  return kCards;
}

std::optional<CameraLayout> layout_choices(Ui& ui, std::string_view id_source, std::optional<CameraLayout> current) {
  const auto& cards = layout_cards();
  std::vector<ChoiceOption> options;
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    options.push_back({cards[i].name, cards[i].description});
    // Without a current layout, or with one that no card has, `selected` stays empty and no card
    // is marked.
    if (current && cards[i].layout == *current) selected = i;
  }
  if (auto k = choice_cards(ui, id_source, options, selected, kTileHeight, 1, layout_miniature)) return cards[*k].layout;
  return std::nullopt;
}

void open_camera_switch_for_item(ui_kit::Host& host, std::uint64_t item, double time_ms, Rect anchor) {
  gui_memory::CameraSwitchMenu m;
  m.layout_item = item;
  m.anchor = anchor;
  m.block = anchor;
  m.time_ms = time_ms;
  m.anchored = true;
  gui_memory::put_camera_switch_menu(host, m);
}

void open_camera_switch_at(ui_kit::Host& host, double time_ms) {
  gui_memory::CameraSwitchMenu m;
  m.time_ms = time_ms;
  gui_memory::put_camera_switch_menu(host, m);
}

// An anchored card sits above its anchor, centred and held 8 from the left and top. In a window
// ending at 1200, an anchor centred at 500 puts it at x 330, one at 1150 is held at 828, and one
// at 100 at 8. The inner max keeps that right-hand limit from dropping below 8 in a narrow window.
// `height` matters only in the anchored case.
Vec2 camera_switch_position(const gui_memory::CameraSwitchMenu& request, Rect window, float height) {
  if (!request.anchored) return {window.center().x - 170, window.center().y - 64};
  const float centre = (request.anchor.min.x + request.anchor.max.x) / 2;
  return {std::min(std::max(8.0f, centre - 170), std::max(8.0f, window.max.x - 372)),
          std::max(8.0f, request.anchor.min.y - height)};
}

std::optional<CameraSwitchTarget> camera_switch_target(const Editor& e, const gui_memory::CameraSwitchMenu& request) {
  if (!e.project) return std::nullopt;
  const EditorState& s = *e.project;
  CameraSwitchTarget t;
  // An item id of 0 means the request is about a time. A nonzero id that is no longer in the
  // project gives no target, which closes the menu, for instance after the item was deleted while
  // the menu was open.
  if (request.layout_item != 0) {
    const auto& items = s.project.camera_layouts;
    auto it = std::find_if(items.begin(), items.end(), [&](const LayoutItem& i) { return i.id == request.layout_item; });
    if (it == items.end()) return std::nullopt;
    t.kind = CameraSwitchTarget::Kind::Item;
    t.id = it->id;
    t.current = it->layout;
  }
  if (!has_camera(s)) return std::nullopt;
  if (t.kind == CameraSwitchTarget::Kind::Item) return t;

  const SlideItem* slide = nullptr;
  // A slide marked as a hold isn't a target of its own; the request then goes on to the test for
  // the recording.
  if (auto at = timeline::slide_at(s.live_slices(), request.time_ms); at && !at->ref.hold) {
    auto it = std::find_if(s.project.slides.begin(), s.project.slides.end(),
                           [&](const SlideItem& i) { return i.id == at->ref.id; });
    if (it != s.project.slides.end()) slide = &*it;
  }
  if (slide) {
    t.kind = CameraSwitchTarget::Kind::Slide;
    t.id = slide->id;
    // The same lookup just succeeded with the same time, so `at` holds a value here.
    const auto at = timeline::slide_at(s.live_slices(), request.time_ms);
    // Both comparisons are strict, so a source that merely touches the slide doesn't count: with a
    // slide at 5000–9000, a take ending at 5000 leaves camera_plays false. The recording's own
    // camera is left out.
    for (const camera_timeline::Source& src : camera_timeline::sources(s))
      if (src.kind != camera_timeline::Source::Recording && src.start < at->end && src.end > at->start)
        t.camera_plays = true;
    if (slide->camera)
      t.current = *slide->camera;
    else if (slide->template_ == SlideTemplate::Title || slide->template_ == SlideTemplate::EndCard)
      t.current = CameraLayout::Fullscreen;
    else
      t.current = edits::camera_layout_at_output(s, request.time_ms);
    return t;
  }
  // Outside slides, a change needs the recording on screen at that time; otherwise there is no
  // target and the menu closes.
  if (!timeline::shows_recording_at(s.live_slices(), request.time_ms)) return std::nullopt;
  t.kind = CameraSwitchTarget::Kind::Time;
  t.from_ms = request.time_ms;
  t.current = edits::camera_layout_at_output(s, request.time_ms);
  return t;
}

MenuHeader menu_header(const CameraSwitchTarget& t, double asked_ms) {
  // Item and Slide return from inside the switch, while Time breaks out to the wording below it.
  switch (t.kind) {
    case CameraSwitchTarget::Kind::Item:
      return {"Camera for this stretch", "Pick how the camera shows here"};
    case CameraSwitchTarget::Kind::Slide:
      return {"Camera on this slide", t.camera_plays ? "How you show while this slide plays"
                                                     : "Shows when you record yourself or the AI presenter speaks here"};
    case CameraSwitchTarget::Kind::Time:
      break;
  }
  // A change asked for over a slide lands where the recording carries on.
  return {"Camera from " + timeline::format_clock_centis(t.from_ms),
          t.from_ms > asked_ms + 0.5 ? "Slides show no camera: it changes where the video carries on"
                                     : "It stays this way until the next change"};
}

namespace {

void apply_choice(Editor& e, const CameraSwitchTarget& t, double time_ms, CameraLayout k) {
  EditorState& s = *e.project;
  const std::string name(edits::camera_layout_name(k));
  switch (t.kind) {
    case CameraSwitchTarget::Kind::Item:
      // Picking the layout already in place makes no edit and so leaves no undo step, though the
      // menu still closes.
      if (k == t.current) return;
      // The label is set before the edit so that it is there when the step is recorded.
      s.pending_label = "Camera layout";
      edits::set_camera_layout_kind(s, t.id, k);
      edits::seal_unless_grouped(s);
      return;
    case CameraSwitchTarget::Kind::Slide:
      if (k == t.current || !camera_edits::set_camera_on_slide(s, t.id, k)) return;
      s.seal();
      e.push_effect(EditorEffect::edit_notice(name + " on this slide"));
      return;
    case CameraSwitchTarget::Kind::Time: {
      // Unlike the other two kinds, this doesn't compare with the current layout first; the paint
      // result says whether anything changed.
      const auto [result, id] = edits::paint_camera_layout(s, time_ms, k);
      (void)id;
      if (result == edits::PaintResult::Nothing) return;
      const std::string when = timeline::format_clock_centis(time_ms);
      // CutOnly gets its own wording because the pick returned the camera to a layout it already
      // had, so the notice says "Back to".
      e.push_effect(EditorEffect::edit_notice(result == edits::PaintResult::CutOnly
                                                  ? "Back to " + name + " from " + when
                                                  : name + " from " + when));
      return;
    }
  }
}

}  // namespace

void camera_switch_menu(Editor& e, Ui& ui) {
  ui_kit::Host& host = ui.host();
  const auto request = gui_memory::get_camera_switch_menu(host);
  if (!request) return;
  // The target is worked out again every frame, so the title and the marked card follow edits made
  // while the menu is open.
  const auto target = camera_switch_target(e, *request);
  if (!target) {
    gui_memory::remove_camera_switch_menu(host);
    return;
  }

  // The header's wrapped text decides the height: last frame's measure.
  float& header_h = host.get_or<float>(ui_kit::make_id("camera-switch-menu-header"), 58.0f);
  const float card_h = header_h + kTileHeight + 22 + 2 * kInner;
  const Vec2 at = camera_switch_position(*request, ui.max_rect(), card_h);
  const Rect card = Rect::from_size(at, {kCardWidth, card_h});
  Ui area = ui.child(card);
  area.set_layer(ui_kit::Layer::Foreground);
  const ui_kit::Palette p = ui_kit::theme(ui);
  // The menu's own card: #242427 or white, a hairline in the second line
  // colour, radius 8 and a deep soft shadow.
  const Color fill = ui.dark() ? Color::rgb(0x242427) : Color::rgb(0xFFFFFF);
  const Color shade = ui.dark() ? Color{0, 0, 0, 115} : Color{0, 0, 0, 41};
  area.shadow(card, 8, 28, {0, 10}, shade);
  area.rect(card, 8, fill, 1, p.border);
  (void)area.interact(card, ui_kit::make_id("camera-switch-menu-area"), ui_kit::Sense::Click);
  Ui body = area.child(card.shrink(kInner));
  body.set_layer(ui_kit::Layer::Foreground);

  const MenuHeader header = menu_header(*target, request->time_ms);
  const float top = body.cursor().y;
  const ui_kit::FontChoice title_font{ui_kit::FontFamily::SemiBold, 13};
  ui_kit::wrapped_text(body, header.title, title_font, p.text);
  ui_kit::wrapped_text(body, header.text, ui_kit::FontChoice{ui_kit::FontFamily::Proportional, 12}, p.text_secondary);
  (void)body.allocate({1, 8});
  // Measured after the 8 of spacing, so the stored height includes the gap above the cards.
  header_h = body.cursor().y - top;
  const auto chosen = layout_choices(body, "camera-switch-cards", target->current);
  if (chosen) apply_choice(e, *target, request->time_ms, *chosen);

  const ui_kit::FrameInput& in = host.input();
  // When this entry is first made it takes the button's present state, so a button already held as
  // the menu appears isn't taken for a new press outside it.
  bool& was_down = host.get_or<bool>(ui_kit::make_id("camera-switch-menu-down"), in.primary_down);
  const bool pressed = in.primary_down && !was_down;
  was_down = in.primary_down;
  bool outside = pressed && in.pointer.x > -1e5f && !card.contains(in.pointer);
  // A press on the anchor doesn't count as outside, so the menu isn't closed here while whatever
  // sits at the anchor handles that same press.
  if (outside && request->anchored && request->anchor.contains(in.pointer)) outside = false;
  // Removal comes last, after the pick has been applied and the whole card drawn for this frame.
  if (chosen || host.key_pressed(ui_kit::Key::Escape) || outside) gui_memory::remove_camera_switch_menu(host);
}

}  // namespace palvoro::takes_ui

