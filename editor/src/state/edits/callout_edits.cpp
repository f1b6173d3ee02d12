#include "editor/src/state/edits/callout_edits.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"
#include "compositor/src/overlays/visible_callouts.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/state/role_words.h"
#include "project/src/callout_words.h"

namespace palvoro::edits {

std::vector<Callout> edit_callout_in(std::vector<Callout> list, std::uint64_t id, FunctionRef<void(Callout&)> change) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Callout& c) { return c.id == id; });
  if (it == list.end()) return list;
  const Callout before = *it;
  change(*it);
  // Field by field: a NaN never equals, so a NaN written counts as a change.
  if (!(*it == before)) it->drafted = false;
  return list;
}

void set_callout_end_to(Callout& c, double end_ms) {
  const double shortest = c.source_start_ms + 600;
  c.source_end_ms = std::isnan(end_ms) ? shortest : std::max(end_ms, shortest);
}

void set_callout_line_to(Callout& c, std::optional<CalloutLine> line) {
  c.line = line;
  if (line == CalloutLine::Nub && c.click_ms) c.pinned.reset();
}

void move_callout_point_to(Callout& c, Point2 point) {
  c.point = point;
  c.tail = true;
  if (c.target) {
    auto& t = *c.target;
    t[0] = point[0] - t[2] / 2;
    t[1] = point[1] - t[3] / 2;
  }
}

void set_callout_spotlight_to(Callout& c, Rect4 shown) {
  // The drawn spotlight pads the element by 0.006 on each side; store the
  // element itself so the drawing stays where the person left it.
  const auto [x, y, w, h] = shown;
  c.target = Rect4{x + 0.006, y + 0.006, std::max(w - 0.012, 0.002), std::max(h - 0.012, 0.002)};
  c.spot_scale = 1;
  if (!c.click_ms) c.point = {x + w / 2, y + h / 2};
}

void put_callout_look(Callout& c, const CalloutStyle& style, CalloutLook default_look) {
  if (!c.number && c.look.value_or(default_look) == CalloutLook::Steps) c.number = true;
  c.look = style.look == CalloutLook::Steps ? CalloutLook::Label : style.look;
  c.size = style.size;
  c.color = style.color;
  c.line = style.line;
  c.line_end = style.line_end;
  c.motion = style.motion;
}

CalloutMotion look_default_motion(CalloutLook look) {
  // The look's own motion is what the renderer plays for a card motion of pop.
  CardStyle cards;
  cards.look = look;
  cards.motion = CalloutMotion::Pop;
  return callouts::effective_motion(cards, Callout{});
}

CardStyle cards_with_look(CardStyle cards, const CalloutStyle& style) {
  cards.look = style.look == CalloutLook::Steps ? CalloutLook::Label : style.look;
  cards.color = style.color;
  cards.line = style.line;
  if (style.line_end) cards.line_end = *style.line_end;
  if (style.motion) cards.motion = *style.motion == look_default_motion(style.look) ? CalloutMotion::Pop : *style.motion;
  const double size = cards.size * style.size;
  cards.size = std::isnan(size) ? cards.size : std::clamp(size, 0.6, 1.8);
  return cards;
}

bool look_shows_words(CalloutLook look) {
  switch (look) {
    case CalloutLook::Label:
    case CalloutLook::Steps:
    case CalloutLook::Tooltip:
    case CalloutLook::Tag:
    case CalloutLook::Bubble:
    case CalloutLook::Glass:
    case CalloutLook::Sticky:
    case CalloutLook::Leader:
    case CalloutLook::Banner:
      return true;
    default:
      return false;
  }
}

std::vector<Callout> callouts_following(std::vector<Callout> list, const CalloutStyle& style, CalloutLook old_default) {
  for (auto& c : list) {
    if (!c.number && Callout::is_numbered(c, old_default)) c.number = true;
    const bool wordless = unicode::trim(callouts::display_text(c.text)).empty();
    if (wordless && look_shows_words(style.look)) {
      c.look = c.look.value_or(old_default);
    } else {
      c.look.reset();
    }
    c.size = 1;
    c.color = CalloutColor{};
    c.line.reset();
    c.line_end.reset();
    c.motion.reset();
  }
  return list;
}

bool every_click_callout_numbered(std::span<const Callout> list, CalloutLook default_look) {
  bool any = false;
  for (const auto& c : list) {
    if (!c.click_ms) continue;
    any = true;
    if (!Callout::is_numbered(c, default_look)) return false;
  }
  return any;
}

std::optional<NoteSpan> note_span_at(std::span<const Slice> slices, double t, double source_duration_ms) {
  if (!std::isfinite(t)) return std::nullopt;
  if (auto slide = timeline::slide_at(slices, t)) {
    const double start = t - slide->start;
    const double end = std::max(std::min(t + 3000, slide->end) - slide->start, start + 600);
    return NoteSpan{start, end, slide->ref.id};
  }
  auto shown = timeline::shows_recording_at(slices, t);
  if (!shown) return std::nullopt;
  const double start = *shown;
  double end = source_time_at(slices, t + 3000).value_or(start);
  if (std::isfinite(source_duration_ms)) end = std::min(end, source_duration_ms);
  end = std::max(end, start + 600);
  return NoteSpan{start, end, std::nullopt};
}

// ---- Over the editor state

void set_callouts(EditorState& s, std::vector<Callout> callouts, const std::string& label) {
  commit(s, label, ProjectChange::callouts(s.project, std::move(callouts)));
}

void edit_callout(EditorState& s, std::uint64_t id, const std::string& label, FunctionRef<void(Callout&)> change) {
  set_callouts(s, edit_callout_in(s.project.callouts, id, change), label);
}

void edit_callout_position(EditorState& s, std::uint64_t id, const std::string& label) {
  edit_callout(s, id, label, [](Callout& c) { c.pinned.reset(); });
}

void hide_callout_pointer(EditorState& s, std::uint64_t id, const std::string& label) {
  edit_callout(s, id, label, [](Callout& c) { c.tail = false; });
}

void set_callout_colour(EditorState& s, std::uint64_t id, const std::string& label, CalloutColor color) {
  edit_callout(s, id, label, [&](Callout& c) { c.color = color; });
}

void set_callout_style(EditorState& s, std::uint64_t id, const std::string& label, std::optional<CalloutLook> look) {
  edit_callout(s, id, label, [&](Callout& c) { c.look = look; });
}

void set_callout_size(EditorState& s, std::uint64_t id, const std::string& label, double size) {
  edit_callout(s, id, label, [&](Callout& c) { c.size = size; });
}

void set_callout_mark_size(EditorState& s, std::uint64_t id, const std::string& label, double percent) {
  // A mark size that is not a number keeps the one there: the list holds no NaN.
  edit_callout(s, id, label, [&](Callout& c) {
    if (std::isfinite(percent)) c.spot_scale = percent / 100;
  });
}

void set_callout_line_end(EditorState& s, std::uint64_t id, const std::string& label, std::optional<LineEnd> end) {
  edit_callout(s, id, label, [&](Callout& c) { c.line_end = end; });
}

void set_callout_placement(EditorState& s, std::uint64_t id, const std::string& label, Placement placement) {
  edit_callout(s, id, label, [&](Callout& c) {
    c.placement = placement;
    c.pinned.reset();
  });
}

void set_callout_number(EditorState& s, std::uint64_t id, const std::string& label, std::optional<bool> number) {
  edit_callout(s, id, label, [&](Callout& c) { c.number = number; });
}

void set_callout_motion(EditorState& s, std::uint64_t id, const std::string& label,
                        std::optional<CalloutMotion> motion) {
  edit_callout(s, id, label, [&](Callout& c) { c.motion = motion; });
}

void set_callout_end(EditorState& s, std::uint64_t id, const std::string& label, double end_ms) {
  edit_callout(s, id, label, [&](Callout& c) { set_callout_end_to(c, end_ms); });
}

void set_callout_hold(EditorState& s, std::uint64_t id, const std::string& label, bool hold) {
  edit_callout(s, id, label, [&](Callout& c) { c.hold = hold; });
}

void set_callout_words(EditorState& s, std::uint64_t id, const std::string& label, std::string text) {
  edit_callout(s, id, label, [&](Callout& c) { c.text = std::move(text); });
}

void set_callout_detail(EditorState& s, std::uint64_t id, const std::string& label, std::string detail) {
  edit_callout(s, id, label, [&](Callout& c) { c.detail = std::move(detail); });
}

void set_callout_shown(EditorState& s, std::uint64_t id, const std::string& label, bool shown) {
  edit_callout(s, id, label, [&](Callout& c) { c.disabled = !shown; });
}

void set_callout_line(EditorState& s, std::uint64_t id, const std::string& label, std::optional<CalloutLine> line) {
  edit_callout(s, id, label, [&](Callout& c) { set_callout_line_to(c, line); });
}

void set_callout_bend(EditorState& s, std::uint64_t id, const std::string& label, double bend) {
  edit_callout(s, id, label, [&](Callout& c) {
    if (std::isfinite(bend)) c.bend = bend;
  });
}

void move_callout_point(EditorState& s, std::uint64_t id, const std::string& label, Point2 point) {
  edit_callout(s, id, label, [&](Callout& c) { move_callout_point_to(c, point); });
}

void set_callout_spotlight(EditorState& s, std::uint64_t id, const std::string& label, Rect4 shown) {
  if (!std::all_of(shown.begin(), shown.end(), [](double v) { return std::isfinite(v); })) {
    s.pending_label.reset();
    return;
  }
  edit_callout(s, id, label, [&](Callout& c) { set_callout_spotlight_to(c, shown); });
}

void pin_callout(EditorState& s, std::uint64_t id, const std::string& label, Point2 pin) {
  edit_callout(s, id, label, [&](Callout& c) { c.pinned = pin; });
}

void replace_callout(EditorState& s, std::uint64_t id, const std::string& label, Callout callout) {
  edit_callout(s, id, label, [&](Callout& c) { c = std::move(callout); });
}

void set_callout_look(EditorState& s, std::uint64_t id, const CalloutStyle& style, const std::string& label) {
  const CalloutLook default_look = s.style.cards.look;
  edit_callout(s, id, label, [&](Callout& c) { put_callout_look(c, style, default_look); });
}

void paste_callout_style(EditorState& s, std::span<const std::uint64_t> ids, const CalloutStyle& style) {
  s.begin_edit_group();
  for (auto id : ids) set_callout_look(s, id, style, "Paste callout style");
  s.end_edit_group();
}

void apply_callout_style_to_all(EditorState& s, const CalloutStyle& style) {
  static const std::string kLabel = "Use on every callout";
  s.begin_edit_group();
  const CalloutLook old_default = s.style.cards.look;
  Style next = s.style;
  next.cards = cards_with_look(next.cards, style);
  s.set_style(std::move(next), kLabel);
  set_callouts(s, callouts_following(s.project.callouts, style, old_default), kLabel);
  s.end_edit_group();
}

std::pair<bool, std::optional<std::uint64_t>> add_callout_at_playhead(EditorState& s) {
  if (s.slice_preview) return {false, std::nullopt};
  const double t = s.playhead_ms;
  auto span = note_span_at(s.project.slices, t, s.project.source_duration_ms);
  if (!span) return {false, std::nullopt};
  return {true, add_note_callout(s, *span, t)};
}

std::uint64_t add_note_callout(EditorState& s, const NoteSpan& span, double t) {
  const std::uint64_t id = callouts::next_id(s.project.callouts);
  Callout note = Callout::new_note(id, span.start_ms, span.end_ms, note_spot_at(s, t));
  note.text.clear();
  note.slide = span.slide;
  auto list = s.project.callouts;
  list.push_back(std::move(note));
  set_callouts(s, std::move(list), "Add callout");
  seal_unless_grouped(s);
  s.select_item(SelectionKind::Callout, id);
  s.stage_text_target = SelectedItem{SelectionKind::Callout, id};
  return id;
}

std::optional<NoteSpan> callout_placement(std::span<const Slice> slices, double s, double e,
                                          double source_duration_ms) {
  if (!std::isfinite(s) || std::isnan(e)) return std::nullopt;
  if (auto slide = timeline::slide_at(slices, s)) {
    const double start = s - slide->start;
    const double end = std::max(std::min(e, slide->end) - slide->start, start + 600);
    return NoteSpan{start, end, slide->ref.id};
  }
  const auto shown = timeline::shows_recording_at(slices, s);
  if (!shown) return std::nullopt;
  const double start = *shown;
  double end = output_end_to_source_ms(slices, e).value_or(start);
  end = at_most(end, source_duration_ms);
  end = std::max(end, start + 600);
  return NoteSpan{start, end, std::nullopt};
}

void number_steps(EditorState& s) {
  auto list = s.project.callouts;
  for (auto& c : list) {
    if (c.click_ms) c.number = true;
  }
  set_callouts(s, std::move(list), "Number the steps");
  seal_unless_grouped(s);
}

std::size_t remove_all_callouts(EditorState& s) {
  const std::size_t count = s.project.callouts.size();
  if (count == 0) return 0;
  set_callouts(s, {}, "Remove all callouts");
  seal_unless_grouped(s);
  return count;
}

std::vector<LabelledClick> labelled_clicks(const EditorState& s, bool recorded_order) {
  const LoadedRecording& rec = s.recording;
  std::vector<double> typed;  // source ms of keys that typed characters
  for (const KeyPress& k : rec.keys) {
    if (k.characters && !k.characters->empty()) typed.push_back(k.time_ms);
  }
  std::sort(typed.begin(), typed.end());
  std::vector<NormalizedClick> clicks = rec.clicks;
  if (!recorded_order)
    std::stable_sort(clicks.begin(), clicks.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
  const auto& secondary = rec.pointer.secondary_presses;
  std::vector<LabelledClick> out;
  out.reserve(clicks.size());
  for (std::size_t i = 0; i < clicks.size(); ++i) {
    const NormalizedClick& c = clicks[i];
    LabelledClick click;
    click.source_ms = c.t * 1000;
    click.point = {c.x, c.y};
    click.right_button = std::any_of(secondary.begin(), secondary.end(),
                                     [&](double t) { return std::abs(t - c.t) < 1e-6; });
    const double until = std::min(click.source_ms + 2000, i + 1 < clicks.size() ? clicks[i + 1].t * 1000 : 1e300);
    auto key = std::upper_bound(typed.begin(), typed.end(), click.source_ms);
    click.typing_followed = key != typed.end() && *key < until;
    if (auto at = rec.pointer.click_target_at(c.t)) {
      const ClickTarget& target = rec.pointer.click_targets[*at];
      ClickedElement element;
      element.role = target.role;
      element.subrole = target.subrole;
      element.name = target.label;
      if (target.has_rect && rec.input_width > 0 && rec.input_height > 0) {
        element.frame = Rect4{target.x / rec.input_width, target.y / rec.input_height,
                              target.width / rec.input_width, target.height / rec.input_height};
      }
      click.element = std::move(element);
    }
    out.push_back(std::move(click));
  }
  click_reading::fill_in(out, s.read_clicks.found());
  return out;
}

namespace {

// Known labels replace the drafts' words; clicks not asked about yet, with
// words spoken around them, are asked about in the background.
void label_drafts(const EditorState& s, std::vector<Callout>& drafts);

}  // namespace

const std::vector<Callout>& click_callout_drafts(const EditorState& s) {
  auto& cache = s.drafted_callouts;
  // What the pictures showed under clicks without words changes the drafts.
  if (s.read_clicks.collect()) cache.reset();
  if (s.callout_labels.collect()) cache.reset();
  const EditorState::DraftedCallouts key{{},
                                         s.clip_revision,
                                         s.project.callouts.size(),
                                         s.project.slices.size(),
                                         s.recording.clicks.size(),
                                         s.recording.pointer.click_targets.size()};
  const auto same_key = [&](const EditorState::DraftedCallouts& c) {
    return c.clip_revision == key.clip_revision && c.callouts == key.callouts && c.slices == key.slices &&
           c.clicks == key.clicks && c.named == key.named;
  };
  if (!cache || !same_key(*cache)) {
    cache = key;
    cache->drafts = draft_click_callouts(s);
    label_drafts(s, cache->drafts);
  }
  return cache->drafts;
}

namespace {

void label_drafts(const EditorState& s, std::vector<Callout>& drafts) {
  for (Callout& d : drafts) {
    if (!d.click_ms || d.text.empty()) continue;
    if (auto label = s.callout_labels.label(callout_labels::click_key(*d.click_ms))) d.text = std::move(*label);
  }
  if (s.callout_labels.busy() || !s.transcript) return;
  constexpr std::size_t kMostAsked = 16;
  std::vector<callout_labels::Request> requests;
  std::optional<std::vector<LabelledClick>> clicks;
  for (const Callout& d : drafts) {
    if (requests.size() >= kMostAsked) break;
    if (!d.click_ms || d.text.empty()) continue;
    const std::int64_t key = callout_labels::click_key(*d.click_ms);
    if (s.callout_labels.asked(key)) continue;
    std::vector<std::string_view> said;
    for (const Word& w : s.transcript->words)
      if (!w.hidden && w.start_ms >= *d.click_ms - 3000 && w.start_ms <= *d.click_ms + 2000) said.push_back(w.text);
    // Too few words to say more than the element does: asked again later.
    if (said.size() <= 2) continue;
    callout_labels::Request r;
    r.key = key;
    r.text = d.text;
    for (std::string_view w : said) r.words += (r.words.empty() ? "" : " ") + std::string(w);
    if (!clicks) clicks = labelled_clicks(s);
    for (const LabelledClick& c : *clicks)
      if (std::abs(c.source_ms - *d.click_ms) <= 1 && c.element) {
        r.role = agents::role_words(c.element->role);
        r.name = c.element->name;
        break;
      }
    requests.push_back(std::move(r));
  }
  s.callout_labels.ask(std::move(requests));
}

}  // namespace

std::vector<Callout> draft_click_callouts(const EditorState& s) {
  std::vector<LabelledClick> clicks = labelled_clicks(s);
  s.read_clicks.start(s.recording, clicks);
  // What the recording's folder kept from an earlier reading is had now.
  click_reading::fill_in(clicks, s.read_clicks.found());
  // A click on a named element gets its words; any other click a numbered
  // ring at the click point.
  return callouts::from_clicks(clicks, s.project.slices, s.project.callouts, callouts::next_id(s.project.callouts));
}

std::size_t add_click_callouts(EditorState& s) { return add_drafted_callouts(s, click_callout_drafts(s)); }

std::size_t add_drafted_callouts(EditorState& s, std::span<const Callout> drafts) {
  if (drafts.empty()) return 0;
  auto list = s.project.callouts;
  list.insert(list.end(), drafts.begin(), drafts.end());
  const std::size_t n = drafts.size();
  set_callouts(s, std::move(list), "Add " + std::to_string(n) + " callout" + (n == 1 ? "" : "s"));
  seal_unless_grouped(s);
  return n;
}

}  // namespace palvoro::edits
