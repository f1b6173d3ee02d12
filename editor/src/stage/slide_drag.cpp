/*
 * Lets the parts of the slide at the playhead be dragged on the video, with snapping, guide lines,
 * a menu and a way into typing their words. show() runs once per UI frame: it gets the card's
 * layout from card_facts, adds the slide's own offsets with moved_box, and turns a pointer move
 * into card pixels, which pass through snap_part and keep_on_card before they are stored as
 * fractions of the card. The host keeps the CardFacts and the Anchor of a drag between frames. A
 * drag is measured from its Anchor and not from the frame before, so snapping never adds up.
 */
#include "editor/src/stage/slide_drag.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "compositor/src/cards/geometry.h"
#include "compositor/src/pictures/picture_cache.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/state/edits/stage_edits.h"
#include "editor/src/stage/stage_tools.h"
#include "editor/src/stage/type_on_video.h"
#include "project/src/timeline.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::slide_drag {

using ui_kit::Color;
using ui_kit::CursorShape;
using ui_kit::Id;
using ui_kit::Rect;
using ui_kit::Sense;
using SVec = ui_kit::Vec2;

const char* part_name(SlidePart part) {
  switch (part) {
    case SlidePart::Logo: return "Logo";
    case SlidePart::Title: return "Headline";
    case SlidePart::Body: return "Line under it";
    case SlidePart::Bar: return "Accent bar";
    case SlidePart::Picture: return "Picture";
    case SlidePart::Points: return "Points";
  }
  return "Part";
}

// Decides who gets "Edit words" and the double-click to type, so it must name the same parts that
// text_slot_at knows a kind for.
bool has_words(SlidePart part) {
  return part == SlidePart::Title || part == SlidePart::Body || part == SlidePart::Points;
}

namespace {

// One axis of snapping: the shift that brings the nearest reference line
// onto a candidate, and the candidate.
struct AxisSnap {
  // Can be set while guide is empty: a snap to the home place draws no line. best means something
  // only once shift is set.
  std::optional<double> shift;
  std::optional<double> guide;
  double best = 0;

  // Keeps the nearest candidate strictly inside the threshold. On an equal distance the earlier
  // offer stays, and the negated comparisons also turn away NaN.
  void offer(double candidate, double reference, double threshold, bool with_guide) {
    const double d = candidate - reference;
    if (!(std::abs(d) < threshold)) return;
    if (shift && !(std::abs(d) < best)) return;
    shift = d;
    best = std::abs(d);
    guide = with_guide ? std::optional(candidate) : std::nullopt;
  }
};

// Home is offered first, so it wins a tie, and only the part's start is compared with it. Other
// candidates are tried against start, middle and end: with start 97, size 40 and threshold 6, a
// candidate at 120 meets the middle at 117 and gives a shift of 3.
AxisSnap snap_axis(double start, double size, double home, std::span<const double> candidates, double threshold) {
  AxisSnap snap;
  snap.offer(home, start, threshold, false);
  const double refs[3] = {start, start + size / 2, start + size};
  for (double c : candidates)
    for (double r : refs) snap.offer(c, r, threshold, true);
  return snap;
}

}  // namespace

// Works in card pixels, each axis on its own, so a part can snap across and stay free down. The
// margin gives lines on the x axis only: a card 1000 wide with margin 50 offers 500, 50 and 950,
// then the edges and middles of the other parts.
Snapped snap_part(PartBox moving, PartBox home, std::span<const PartBox> others, double card_w, double card_h,
                  double margin, double threshold) {
  std::vector<double> xs{card_w / 2, margin, card_w - margin};
  std::vector<double> ys{card_h / 2};
  for (const PartBox& o : others) {
    xs.insert(xs.end(), {o.x, o.x + o.w / 2, o.x + o.w});
    ys.insert(ys.end(), {o.y, o.y + o.h / 2, o.y + o.h});
  }
  Snapped out{moving.x, moving.y, std::nullopt, std::nullopt};
  const AxisSnap sx = snap_axis(moving.x, moving.w, home.x, xs, threshold);
  if (sx.shift) out.x += *sx.shift, out.guide_x = sx.guide;
  const AxisSnap sy = snap_axis(moving.y, moving.h, home.y, ys, threshold);
  if (sy.shift) out.y += *sy.shift, out.guide_y = sy.guide;
  return out;
}

// Limits a position to the card without making a part jump that began outside it. With card 1000
// and part 200 the range is 0 to 800, but a start of 850 widens it to 0 to 850. A part of 1200
// gives room -200 and so a range of -200 to 0, which lets it slide while it covers the card. A
// position that is not finite falls back to the start.
double keep_on_card(double position, double start, double card, double part) {
  const double room = card - part;
  const double lo = std::min({0.0, start, room}), hi = std::max({0.0, start, room});
  return std::isfinite(position) ? std::clamp(position, lo, hi) : start;
}

// Finds the words to open for a part: the slot under the pointer, with 4 points of slack, else the
// first slot of that kind. Points can have several rows, so the pointer picks the row. Parts
// without words, or without a slot, give none.
std::optional<ScreenSlot> text_slot_at(std::span<const ScreenSlot> slots, SlidePart part, SVec pointer) {
  std::int64_t kind = -1;
  if (part == SlidePart::Title) kind = 0;
  if (part == SlidePart::Body) kind = 1;
  if (part == SlidePart::Points) kind = 2;
  if (kind < 0) return std::nullopt;
  std::optional<ScreenSlot> first;
  for (const ScreenSlot& s : slots) {
    if (s.part != kind) continue;
    if (s.rect.expand(4).contains(pointer)) return s;
    if (!first) first = s;
  }
  return first;
}

namespace {

constexpr Color kAccent = Color::rgb(0xFF8A5C);
constexpr Color kOnAccent = Color::rgb(0x1E1E1E);

// Where the slide's card sits and its parts at their template places, kept
// while the slide (its moved parts aside) and the look stay.
struct CardFacts {
  // layout and look are what show() compares to tell whether these facts still hold.
  SlideItem layout;
  Style look;
  bool ok = false;
  // left and top are in pixels of the whole picture, and scale is picture pixels per card pixel.
  // The width, height and margin, like the parts and texts below, are in card pixels.
  double left = 0, top = 0, scale = 1, width = 1, height = 1, margin = 0;
  std::vector<PartRegion> parts;    // home places
  std::vector<EditableText> texts;  // at the home places
};

// Measures the card at the playhead. ok stays false when another slide, or none, is shown there or
// when the card has no place, and the numbers must not be used then.
CardFacts card_facts(EditorState& s, const SlideItem& layout) {
  CardFacts f;
  f.layout = layout;
  f.look = s.style;
  const double t = s.playhead_ms / 1000.0;
  // Built at the style's own size, at least 1 by 1, so the card's place comes out in the same
  // pixels that show() scales to the screen.
  const Scene scene = s.build_scene_at(std::max<std::uint32_t>(s.style.width, 1), std::max<std::uint32_t>(s.style.height, 1));
  const SlideItem* shown = scene.slide_shown_at(t);
  if (!shown || shown->id != layout.id) return f;
  CardContext context;
  const auto card = scene.slide_card_place_at(t);
  if (!card) return f;
  f.left = card->top_left.x;
  f.top = card->top_left.y;
  f.scale = card->scale;
  f.width = std::max<double>(card->width, 1);
  f.height = std::max<double>(card->height, 1);
  SlideItem home = *shown;
  // The offsets are cleared so that the geometry gives home places. moved_box adds them later, and
  // leaving them in would count them twice.
  home.moved = {};
  SharedPicture picture;
  if ((home.template_ == SlideTemplate::Image || home.template_ == SlideTemplate::TextImage) && home.image) {
    std::filesystem::path path = *home.image;
    // A relative image path is looked up in the project's folder when there is one, else used as
    // it stands.
    if (path.is_relative() && s.folder) path = *s.folder / path;
    picture = context.picture_full_size(path);
  }
  const auto theme = static_cast<std::uint8_t>(style_tone::card_theme(scene.style));
  SlideCardGeometry g = cards::slide_card_geometry(context, home, card->width, card->height, theme, picture);
  f.parts = std::move(g.parts);
  f.texts = std::move(g.texts);
  f.margin = g.unit;
  f.ok = true;
  return f;
}

// The anchor of a drag, kept while it lasts.
struct Anchor {
  std::uint64_t slide_id = 0;
  SlidePart part = SlidePart::Logo;
  double x = 0, y = 0;  // the part's place when the drag began, card pixels
  // The part's offset before the drag, as fractions of the card. Each frame of the drag adds its
  // whole movement to this.
  std::array<double, 2> offset{};
};

// Used for both the parts' boxes and the words' slots, so that the words stay with the part they
// belong to.
ShapeBounds moved_box(const ShapeBounds& home, const SlideItem& slide, SlidePart part, const CardFacts& f) {
  const auto d = SlideItem::part_offset(slide, part);
  const auto [dx, dy] = cards::moved_offset(home, {d[0], d[1]}, float(f.width), float(f.height));
  return {home.left + dx, home.top + dy, home.width, home.height};
}

void part_menu(ui_kit::Ui& ui, EditorState& editor, const SlideItem& slide, SlidePart part, Rect hit,
               std::span<const ScreenSlot> slots, bool secondary_pressed, bool hovered) {
  ui_kit::Host& host = ui.host();
  // The part fills the low three bits under the slide's id, so slide 5 with part 2 gives 42. Part
  // values must stay below 8, or two slides could share a menu.
  const Id menu_id = ui_kit::make_id("slide-part-menu", (slide.id << 3) ^ std::uint64_t(part));
  const std::optional<Rect> at = stage::pointer_menu(host, menu_id, hovered, secondary_pressed, hit);
  if (!at) return;
  const bool this_moved = slide.moved.offsets.contains(part);
  const bool any_moved = !slide.moved.offsets.empty();
  // The popup's body only notes the choice. The edit runs after the popup has been closed, outside
  // its drawing.
  enum class Pick { None, Words, Back, AllBack } pick = Pick::None;
  const ui_kit::Palette p = ui_kit::theme(ui);
  (void)ui.popup(menu_id, *at, ui_kit::menu::menu_popup_style(200), [&](ui_kit::Ui& m) {
    using ui_kit::menu::MenuItem;
    if (has_words(part) && ui_kit::menu::item(MenuItem("Edit words"), m).clicked) pick = Pick::Words;
    if (this_moved && ui_kit::menu::item(MenuItem("Put it back"), m).clicked) pick = Pick::Back;
    if (!any_moved) {
      const ui_kit::FontChoice f{ui_kit::FontFamily::Proportional, 12};
      const SVec ts = m.measure_text("Drag it anywhere on the slide", f);
      const Rect r = m.allocate({ts.x + 16, ts.y + 8});
      m.text({r.min.x + 8, r.min.y + 4}, "Drag it anywhere on the slide", f, p.text_secondary);
    }
    if (any_moved && ui_kit::menu::item(MenuItem("Put everything back"), m).clicked) pick = Pick::AllBack;
  });
  if (pick == Pick::None) return;
  host.close_popup(menu_id);
  const std::uint64_t id = slide.id;
  switch (pick) {
    case Pick::Words:
      (void)edits::select_slide_clip(editor, id);
      // The menu has no pointer position to go by, so the middle of the part picks the row.
      if (auto slot = text_slot_at(slots, part, hit.center())) editor.stage_slide_slot = SlideTextSlot{slot->part, slot->row, id};
      break;
    case Pick::Back: (void)stage_edits::put_back_on_slide(editor, id, part); break;
    case Pick::AllBack: (void)stage_edits::put_back_on_slide(editor, id, std::nullopt); break;
    case Pick::None: break;
  }
}

// The name tag of a hovered or dragged part, above it when that stays on
// the card, else below.
void name_tag(ui_kit::Ui& ui, SlidePart part, Rect hit, Rect card) {
  const ui_kit::FontChoice font{ui_kit::FontFamily::Medium, 11};
  const char* name = part_name(part);
  const SVec ts = ui.measure_text(name, font);
  const float h = ts.y + 4;
  // With a tag 18 high and the card's top at 0, a part at 30 gets its tag at 9, above it. A part
  // at 15 would put it at -6, so the tag goes below.
  const float y = hit.min.y - 3 - h >= card.min.y ? hit.min.y - 3 - h : hit.max.y + 3;
  const Rect tag = Rect::from_size({hit.min.x, y}, {ts.x + 10, h});
  ui.fill_rect(tag, 4, kAccent);
  ui.text({tag.min.x + 5, tag.min.y + 2}, name, font, kOnAccent);
}

std::string lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char other than EOF.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Handles one UI frame of the slide at the playhead. While words are open for typing it only
// places the text box and returns, so no part can be dragged then. Otherwise it handles each part
// in turn: input, the drag, the menu, then the outline.
void show(ui_kit::Ui& ui, EditorState& editor, Rect image, bool playing, std::optional<SVec> press,
          bool secondary_pressed, std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  const Id tool = ui.id("slide-drag");
  const Id anchor_id = ui_kit::make_id("anchor", tool);
  // Words opened for typing are typed on the slide where they stand.
  const bool typing = editor.stage_slide_slot && !playing && !editor.stage_text_target;
  // Playing or typing ends a drag, so its anchor must not be found again afterwards.
  if (playing || editor.stage_text_target || editor.stage_slide_slot) {
    host.forget(anchor_id);
    if (!typing) return;
  }
  // Leaves when there is no slide to work on here. An open text box is still called, without a
  // place, so that it knows its words are not on screen.
  const auto not_here = [&] {
    if (typing) type_on_video::slide_box(ui, editor, std::nullopt);
  };
  // While typing, the slide comes from the open slot and not from the selection.
  const auto selected_id = typing ? std::optional(editor.stage_slide_slot->slide_id) : edits::selected_slide(editor);
  const SlideItem* selected = selected_id ? edits::find_slide(editor, *selected_id) : nullptr;
  const auto at_playhead = timeline::slide_at(editor.live_slices(), editor.playhead_ms);
  if (!selected || !at_playhead || at_playhead->ref.hold || at_playhead->ref.id != selected->id) return not_here();
  // Made of elements: the element canvas has it.
  if (selected->template_ == SlideTemplate::Blank) return not_here();
  // A copy, so that edits made further down do not change the values this frame works with.
  const SlideItem slide = *selected;

  // The card's facts, kept while the slide's own layout and the look stay.
  SlideItem layout = slide;
  // A drag changes only the offsets. Leaving them out of the comparison keeps it from building the
  // scene and the card's geometry again on each frame.
  layout.moved = {};
  const Id facts_id = ui_kit::make_id("facts", tool);
  CardFacts* f = host.get<CardFacts>(facts_id);
  if (!f || f->layout != layout || !(f->look == editor.style)) {
    host.put(facts_id, card_facts(editor, layout));
    // Fetched again, since the pointer from before does not refer to the facts just stored.
    f = host.get<CardFacts>(facts_id);
  }
  if (!f || !f->ok) return not_here();

  // Screen points per picture pixel. An image 960 wide for a style of 1920 gives 0.5, and with a
  // card scale of 0.8 per_unit is 0.4.
  const double k = image.width() / std::max<double>(editor.style.width, 1);
  const double per_unit = std::max(k * f->scale, 1e-9);  // screen points per card pixel
  // From card pixels to picture pixels to the screen: with left 100, scale 0.8 and k 0.5, x 50
  // lands (100 + 40) * 0.5 = 70 points from the image's left edge.
  auto to_screen = [&](double x, double y) {
    return SVec{float(image.min.x + (f->left + x * f->scale) * k), float(image.min.y + (f->top + y * f->scale) * k)};
  };
  auto screen_rect = [&](const ShapeBounds& b) {
    return Rect{to_screen(b.left, b.top), to_screen(b.left + b.width, b.top + b.height)};
  };
  const Rect card = Rect{to_screen(0, 0), to_screen(f->width, f->height)};
  // Snapping reaches 6 points on screen at any zoom; at 0.4 points per card pixel that is 15 card
  // pixels.
  const double threshold = 6 / per_unit;

  // The words' slots on screen, moved with their parts.
  std::vector<ScreenSlot> slots;
  for (const EditableText& t : f->texts) {
    const SlidePart part = t.part == 0 ? SlidePart::Title : t.part == 1 ? SlidePart::Body : SlidePart::Points;
    // One slot per text in the same order: the typing branch below relies on slots[i] belonging to
    // f->texts[i].
    slots.push_back({t.part, t.row, screen_rect(moved_box(t.bounds, slide, part, *f))});
  }
  if (typing) {
    const SlideTextSlot& wanted = *editor.stage_slide_slot;
    std::optional<Rect> at;
    std::optional<type_on_video::SlideWordsLook> look;
    for (std::size_t i = 0; i < slots.size(); ++i) {
      const ScreenSlot& slot = slots[i];
      // The row counts only for points; for the headline and the line under it the kind alone is
      // enough.
      if (slot.part != wanted.part || (wanted.part == 2 && slot.row != wanted.row)) continue;
      at = slot.rect;
      const EditableText& t = f->texts[i];
      // The size and widths are turned into screen points here, while line height and weight are
      // passed on unscaled.
      look = type_on_video::SlideWordsLook{float(t.size * per_unit),
                                           t.line_height,
                                           t.weight,
                                           t.centred,
                                           t.wrap_width ? std::optional(float(*t.wrap_width * per_unit)) : std::nullopt,
                                           float(t.natural_width * per_unit),
                                           t.ink,
                                           t.background};
    }
    type_on_video::slide_box(ui, editor, at, look);
    return;
  }

  // Every part's place is worked out before the loop, so the snapping lines do not depend on which
  // part is handled first.
  std::vector<PartBox> current;
  for (const PartRegion& r : f->parts) {
    const ShapeBounds b = moved_box(r.home, slide, r.part, *f);
    current.push_back({b.left, b.top, b.width, b.height});
  }

  Anchor* anchor = host.get<Anchor>(anchor_id);
  const bool any_dragged = anchor && anchor->slide_id == slide.id;
  const SVec ptr = host.input().pointer;
  for (std::size_t i = 0; i < f->parts.size(); ++i) {
    const PartRegion& region = f->parts[i];
    const SlidePart part = region.part;
    const PartBox now = current[i];
    // Grown by 4 points to make thin parts easier to grab. Snapping works with the box as it is,
    // without this edge.
    const Rect hit = screen_rect({float(now.x), float(now.y), float(now.w), float(now.h)}).expand(4);
    const Id pid = ui_kit::make_id(fmt::format("{}:{}", slide.id, int(part)), tool);
    const ui_kit::Response r = ui.interact(hit, pid, Sense::ClickAndDrag);
    const bool dragging = anchor && anchor->slide_id == slide.id && anchor->part == part;
    if (r.hovered) host.request_cursor(dragging ? CursorShape::Grabbing : CursorShape::Grab);
    (void)ui_kit::hover_tooltip(ui, r, has_words(part) ? "Drag to move it; double-click to type" : "Drag to move it");
    // Said as what it is: a press selects its slide, as a click does.
    ui.access({r.id, ui_kit::Role::Button, std::string(part_name(part)) + " of the slide on the video", {}, false, false,
               false, r.has_focus, hit});
    if (r.clicked) (void)edits::select_slide_clip(editor, slide.id);
    if (r.drag_started) {
      (void)edits::select_slide_clip(editor, slide.id);
      // Records where the part stands now, its earlier offset included, so a second drag goes on
      // from there.
      host.put(anchor_id, Anchor{slide.id, part, now.x, now.y, SlideItem::part_offset(slide, part)});
      anchor = host.get<Anchor>(anchor_id);
    }
    // Worked out again, because the anchor may have been placed just above. That way the first
    // frame of a drag already moves the part.
    const bool held = anchor && anchor->slide_id == slide.id && anchor->part == part;
    if (held && (r.dragged || r.held)) {
      // Measured from where the button went down. Without a press position the movement is zero
      // and the part stays put.
      const SVec from = press ? *press : ptr;
      PartBox moving = now;
      // A pointer 40 points away from the press at 0.4 points per card pixel moves the part 100
      // card pixels.
      moving.x = anchor->x + (ptr.x - from.x) / per_unit;
      moving.y = anchor->y + (ptr.y - from.y) / per_unit;
      Snapped snapped{moving.x, moving.y, std::nullopt, std::nullopt};
      // Holding Alt turns off all snapping, the home place included.
      if (!host.input().alt_held) {
        // The part itself is left out, else it would keep snapping to where it already is.
        std::vector<PartBox> others;
        for (std::size_t j = 0; j < current.size(); ++j)
          if (j != i) others.push_back(current[j]);
        const PartBox home{region.home.left, region.home.top, region.home.width, region.home.height};
        snapped = snap_part(moving, home, others, f->width, f->height, f->margin, threshold);
      }
      // After snapping, so that a snap cannot carry the part out of its range.
      const double x = keep_on_card(snapped.x, anchor->x, f->width, now.w);
      const double y = keep_on_card(snapped.y, anchor->y, f->height, now.h);
      // Stores the whole offset and not a step: on a card 1000 wide, a part anchored at 200 with
      // offset 0.1 and now at 300 gets 0.1 + 100 / 1000 = 0.2.
      stage_edits::move_slide_part(editor, slide.id, part, anchor->offset[0] + (x - anchor->x) / f->width,
                                   anchor->offset[1] + (y - anchor->y) / f->height);
      ui.stroke_rect(screen_rect(region.home), 4, 1, kAccent.scaled(0.35f));
      if (snapped.guide_x) {
        const float gx = to_screen(*snapped.guide_x, 0).x;
        ui.line({gx, card.min.y}, {gx, card.max.y}, 1, kAccent.scaled(0.8f));
      }
      if (snapped.guide_y) {
        const float gy = to_screen(0, *snapped.guide_y).y;
        ui.line({card.min.x, gy}, {card.max.x, gy}, 1, kAccent.scaled(0.8f));
      }
    }
    if (held && r.drag_stopped) {
      host.forget(anchor_id);
      // Cleared along with the stored anchor, as the parts still to come in this loop read the
      // pointer. held keeps its value, so the outline stays for this frame.
      anchor = nullptr;
      if (!editor.journal.group_open()) editor.seal();
      out.push_back(EditorEffect::edit_notice("Moved the " + lower(part_name(part))));
    }
    if (r.hovered && host.input().double_click && has_words(part)) {
      (void)edits::select_slide_clip(editor, slide.id);
      // Opens the row under the pointer. The next call then takes the typing branch.
      if (auto slot = text_slot_at(slots, part, ptr)) editor.stage_slide_slot = SlideTextSlot{slot->part, slot->row, slide.id};
    }
    part_menu(ui, editor, slide, part, hit, slots, secondary_pressed, r.hovered);
    if (r.hovered || held) {
      ui.stroke_rect(hit, 6, 1.5f, kAccent.scaled(0.7f));
      name_tag(ui, part, hit, card);
    } else if (!any_dragged && slide.moved.offsets.contains(part)) {
      // Parts that have been moved keep a faint outline, hidden while a part of this slide is
      // being dragged.
      ui.stroke_rect(hit, 6, 1, kAccent.scaled(0.3f));
    }
  }
}

}  // namespace palvoro::slide_drag
