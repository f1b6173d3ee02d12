/*
 * Builds the text, choices and small pieces of remembered state that editor panels draw from. The
 * shortcuts guide gathers entries into titled sections, filters them again on each draw from the
 * query kept in its view, and reports a wish to close through a flag. The presenter functions turn
 * a job, a clip and an engine choice into one status row with an optional button, whose request
 * the caller has to carry out. The remaining helpers read and write values kept in the UI host
 * under string keys, and pick pastes and key presses out of the input.
 */
#include "editor/src/state/editor_ui.h"

#include <cmath>

#include "ai/src/heygen/records.h"
#include "base/src/unicode.h"
#include "editor/src/sidebar/blocks.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/icons.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro {

namespace {
std::string lower(std::string_view s) { return unicode::to_lower(s); }
using unicode::trim;
}  // namespace

namespace shortcuts_guide {

// Sections keep the order in which their titles first appear, and entries the order in which they
// are added. Titles are compared exactly, so a difference in case starts a new section.
void add_entry(std::vector<Section>& sections, const std::string& title, Entry entry) {
  for (auto& s : sections) {
    if (s.title == title) {
      s.entries.push_back(std::move(entry));
      return;
    }
  }
  sections.push_back(Section{title, {std::move(entry)}});
}

// Every word must occur somewhere in the entry's combined text, in any order and also inside
// longer words. The words must already be lower case, as query_words leaves them.
bool matches(std::span<const std::string> words, std::string_view title, const Entry& entry) {
  if (words.empty()) return true;
  const std::string shortcut = entry.shortcut_text ? std::string(ui_kit::words::for_windows(*entry.shortcut_text))
                                                   : ui_kit::shortcut_text(entry.chord);
  std::string text = lower(entry.label) + " " + lower(title) + " " + lower(shortcut) + " ";
  // The extra words are added without lowering, so they have to be stored in lower case to be
  // found.
  for (std::size_t i = 0; i < entry.extra_words.size(); ++i) {
    if (i) text += ' ';
    text += entry.extra_words[i];
  }
  for (const auto& w : words) {
    if (text.find(w) == std::string::npos) return false;
  }
  return true;
}

std::vector<std::string> query_words(std::string_view query) {
  std::vector<std::string> out;
  for (auto word : unicode::split_white_space(query)) out.push_back(lower(word));
  return out;
}

// Rebuilding through add_entry means a section without a matching entry never appears, and
// sections that share a title are merged. A blank query yields no words, which keeps every entry.
std::vector<Section> filtered(std::span<const Section> all, std::string_view query) {
  const auto words = query_words(query);
  std::vector<Section> out;
  for (const auto& s : all) {
    for (const auto& e : s.entries) {
      if (matches(words, s.title, e)) add_entry(out, s.title, e);
    }
  }
  return out;
}

std::string empty_message(std::string_view query) { return "Nothing matches “" + std::string(trim(query)) + "”"; }

void content(GuideView& view, ui_kit::Ui& ui, std::span<const Section> all, bool& close_requested) {
  using namespace ui_kit;
  const auto palette = theme(ui);
  auto& host = ui.host();
  // Escape works in two steps: with text in the query it clears the text, and only with an empty
  // query does it ask to close. Doing this before the filter runs lets the list follow the cleared
  // query in the same pass.
  if (host.consume_key(Key::Escape)) {
    if (view.query.empty()) {
      close_requested = true;
    } else {
      view.query.clear();
    }
  }
  const float width = ui.max_rect().max.x - ui.max_rect().min.x;
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Start, [&](Ui& row) {
    auto field = search_field(view.query);
    field.hint = "Search shortcuts";
    // Leaves 36 units of the row for the close button, so a width of 300 gives a field of 264. The
    // clamp keeps a very narrow panel from producing a negative width.
    field.width = std::max(0.0f, width - 36);
    field.id = make_id("shortcuts-guide-search");
    search_field_ui(std::move(field), row);
    if (button_ui(row, KitButton::icon_button(icons::kX, "Close")).clicked) close_requested = true;
  });
  ui.allocate({width, 12});
  const auto sections = filtered(all, view.query);
  if (sections.empty()) {
    ui.allocate({width, 24});
    const ui_kit::Rect r = ui.allocate({width, 18});
    paint_text(ui, empty_message(view.query), FontChoice{FontFamily::Proportional, 13}, palette.text_secondary, r.min.x,
               (r.min.y + r.max.y) / 2, 0);
    return;
  }
  // The list scrolls under the header row.
  const ui_kit::Rect list{{ui.max_rect().min.x, ui.cursor().y}, ui.max_rect().max};
  inspector::scroll_area(ui, list, "shortcuts-guide-list", [&](Ui& rows) {
    for (const auto& section : sections) {
      const ui_kit::Rect title = rows.allocate({width, 14});
      paint_text(rows, section.title, FontChoice{FontFamily::SemiBold, 11}, palette.text, title.min.x,
                 (title.min.y + title.max.y) / 2, 0);
      rows.allocate({width, 4});
      for (const auto& e : section.entries) {
        const ui_kit::Rect row = rows.allocate({width, 26});
        paint_text(rows, e.label, FontChoice{FontFamily::Proportional, 13}, palette.text, row.min.x,
                   (row.min.y + row.max.y) / 2, 0);
        Keycaps caps = e.shortcut_text ? Keycaps{{std::string(words::for_windows(*e.shortcut_text))}, false}
                                       : Keycaps::from_shortcut(e.chord);
        // The total is needed before drawing because the caps are aligned to the right edge: each
        // key counts its text width plus 12, and the sum is taken off row.max.x.
        float caps_width = 0;
        for (const auto& k : caps.keys) caps_width += rows.measure_text(k, 12).x + 12;
        keycaps_in_rect(rows, ui_kit::Rect{{row.max.x - caps_width, row.min.y + 3}, {row.max.x, row.max.y - 3}}, caps);
      }
      rows.allocate({width, 12});
    }
  });
  // Reserves the list's full height in the outer layout, whatever the length of the scrolled
  // content.
  ui.allocate({width, list.height()});
}

}  // namespace shortcuts_guide

// Keeps the innermost cause and its first sentence: "Upload failed: Server: Quota used up. Try
// later." becomes "Quota used up". The last colon is cut first, so the sentence search sees only
// what follows it.
std::string short_error(std::string_view error) {
  if (const auto colon = error.rfind(": "); colon != std::string_view::npos) error.remove_prefix(colon + 2);
  if (const auto stop = error.find(". "); stop != std::string_view::npos) error = error.substr(0, stop);
  while (!error.empty() && error.back() == '.') error.remove_suffix(1);
  // Length is counted in code points, so the cut can't split a UTF-8 sequence. A text of 61
  // becomes 59 plus the ellipsis, which is 60 again.
  const auto chars = unicode::code_points(error);
  if (chars.size() <= 60) return std::string(error);
  std::string out;
  for (std::size_t i = 0; i < 59; ++i) unicode::append_utf8(out, chars[i]);
  return out + "…";
}

namespace {
std::string duration_text(double seconds) {
  // Rounding comes before the split into minutes, so 59.6 reads "1 min" and not "60 s". Negative
  // and non-finite values count as 0, and 90 gives "1 min 30 s".
  const auto s = static_cast<long long>(std::llround(std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0));
  if (s < 60) return std::to_string(s) + " s";
  if (s % 60 == 0) return std::to_string(s / 60) + " min";
  return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
}
}  // namespace

std::string presenter_cost_text(const std::optional<std::string>& engine, double seconds) {
  const auto& e = heygen::parse_avatar_engine(engine);
  return "about " + heygen::presenter_cost_text(e, seconds) + " on HeyGen for " + duration_text(seconds) +
         " of video with " + std::string(e.label);
}

// The order of the checks sets the priority: a running job hides everything else, even an existing
// clip. After that a clip wins over a finished job, whose error is then not shown.
PresenterStatusRow presenter_status(const PresenterStatusInput& in) {
  using Row = PresenterStatusRow;
  Row row;
  if (in.job && in.job->running) {
    row.kind = Row::Kind::Running;
    row.text = in.job->status;
    return row;
  }
  if (!in.clip) {
    // A job that has stopped without leaving a clip counts as failed, even when it carries no
    // error; the text is then empty.
    if (in.job) {
      row.kind = Row::Kind::Failed;
      row.badge = "Presenter failed";
      row.text = short_error(in.job->error.value_or(""));
      row.button = Row::Button{"Retry", "Try again: " + presenter_cost_text(in.engine_to_use, in.audio_seconds),
                               Row::kMakeRequest};
      return row;
    }
    row.kind = Row::Kind::NoClip;
    row.text = "No presenter clip yet";
    row.button = Row::Button{"Make", "Have the avatar speak this line (uses HeyGen credit)", Row::kMakeRequest};
    return row;
  }
  row.kind = Row::Kind::Ready;
  const auto& made_with = in.clip->engine;
  row.text = made_with ? " Presenter clip ready · " + std::string(heygen::parse_avatar_engine(made_with).label)
                       : " Presenter clip ready";
  // Redo is offered when the chosen engine differs from the one recorded on the clip, and also
  // when just one of the two is set. If both are absent, or both hold the same string, the row has
  // no button.
  const bool redo = made_with ? (!in.engine_to_use || *in.engine_to_use != *made_with) : in.engine_to_use.has_value();
  if (redo) {
    const std::string name(heygen::parse_avatar_engine(in.engine_to_use).label);
    row.button = Row::Button{"Redo in " + name,
                             "Make this clip again with " + name + ": " +
                                 presenter_cost_text(in.engine_to_use, in.clip->duration_ms / 1000.0) +
                                 ". This one stays until the new one is ready.",
                             Row::kRedoRequest};
  }
  return row;
}

namespace gui_memory {

namespace {
// Reads, writes and removals all derive their id here, which is what lets a getter find the value
// its setter stored.
ui_kit::Id key_id(std::string_view key) { return ui_kit::make_id(key); }
}  // namespace

// Hands back a copy, so the caller's menu stays usable after the stored entry is removed or
// replaced.
std::optional<CameraSwitchMenu> get_camera_switch_menu(ui_kit::Host& host) {
  if (auto* v = host.get<CameraSwitchMenu>(key_id(kCameraSwitchMenu))) return *v;
  return std::nullopt;
}
bool is_camera_switch_menu_open(ui_kit::Host& host) { return get_camera_switch_menu(host).has_value(); }
void remove_camera_switch_menu(ui_kit::Host& host) { host.forget(key_id(kCameraSwitchMenu)); }
void put_camera_switch_menu(ui_kit::Host& host, CameraSwitchMenu menu) { host.put(key_id(kCameraSwitchMenu), menu); }

// The stored type is the optional itself, and the getter must ask for that same type. A stored
// empty rect and a key that was never written both come back as nullopt.
std::optional<ui_kit::Rect> get_rect(ui_kit::Host& host, std::string_view key) {
  if (auto* v = host.get<std::optional<ui_kit::Rect>>(key_id(key))) return *v;
  return std::nullopt;
}
void put_rect(ui_kit::Host& host, std::string_view key, std::optional<ui_kit::Rect> rect) {
  host.put(key_id(key), rect);
}

std::optional<DropArea> get_drop_area(ui_kit::Host& host) {
  if (auto* v = host.get<DropArea>(key_id(kSlideElementDropArea))) return *v;
  return std::nullopt;
}
void put_drop_area(ui_kit::Host& host, DropArea area) { host.put(key_id(kSlideElementDropArea), area); }

// Has three outcomes: nullopt means nothing is stored, which callers can tell apart from a stored
// false.
std::optional<bool> gradient_editor_hovered(ui_kit::Host& host) {
  if (auto* v = host.get<bool>(key_id(kGradientEditorHovered))) return *v;
  return std::nullopt;
}
void put_gradient_editor_hovered(ui_kit::Host& host, bool hovered) {
  host.put(key_id(kGradientEditorHovered), hovered);
}

}  // namespace gui_memory

namespace editor_input {

// Returns the first paste that starts with the prefix, with the prefix still on it; later matches
// are ignored.
std::optional<std::string> pasted_elements(std::span<const std::string> pastes) {
  for (const auto& p : pastes) {
    if (p.size() >= kElementsPrefix.size() && std::string_view(p).substr(0, kElementsPrefix.size()) == kElementsPrefix) {
      return p;
    }
  }
  return std::nullopt;
}

// Only the modifiers of m are read; the key comes from the separate argument. Ctrl and Command
// count as the same modifier, while Alt and Shift must match exactly, so a press with an extra
// Shift is left for another handler.
bool consume_shortcut(ui_kit::Host& host, const ui_kit::KeyPress& m, ui_kit::Key key) {
  return host.consume_key_if([&](const ui_kit::KeyPress& p) {
    return p.key == key && p.alt == m.alt && p.shift == m.shift && (p.ctrl || p.command) == (m.ctrl || m.command);
  });
}

}  // namespace editor_input
}  // namespace palvoro
