/*
 * Splits callout text into plain, emphasised and key-cap runs, words a click on a screen element,
 * and drafts callouts from recorded clicks. from_clicks drives the second half: it walks the
 * clicks in time order, asks click_text for a sentence built on short_label, and sets the end of
 * the callout from reading_ms. A click that gets no sentence becomes a numbered ring instead. The
 * functions share no state, and markup is parsed from the text again on each call.
 */
#include "project/src/callout_words.h"

#include <algorithm>
#include <cmath>

#include "base/src/unicode.h"

namespace palvoro::callouts {

namespace {

// Works in code points so that text_runs can index and look ahead by character; encode turns a
// half-open range of them back into UTF-8.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t pos = 0;
  while (pos < text.size()) out.push_back(unicode::next_code_point(text, pos));
  return out;
}

std::string encode(const std::vector<char32_t>& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) unicode::append_utf8(out, cps[i]);
  return out;
}

bool is_modifier(char32_t c) { return c == U'\u2303' || c == U'\u2318' || c == U'\u2325' || c == U'\u21E7'; }

bool is_key_char(char32_t c) {
  return c == U'\u21A9' || c == U'\u232B' || c == U'\u21E5' || c == U'\u238B' || (c >= U'\u2190' && c <= U'\u2193') ||
         (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::vector<TextRun> text_runs(std::string_view text) {
  const auto cps = decode(text);
  std::vector<TextRun> runs;
  std::string plain;
  auto close_plain = [&] {
    if (!plain.empty()) runs.push_back({TextRunKind::Plain, std::move(plain)});
    // A moved-from string has an unspecified value, so it is cleared before the next plain run is
    // gathered.
    plain.clear();
  };
  std::size_t i = 0;
  const std::size_t n = cps.size();
  while (i < n) {
    char32_t c = cps[i];
    if (c == '*') {
      std::size_t close = i + 1;
      while (close < n && cps[close] != '*') ++close;
      // A star opens emphasis only if another star follows, with something between them and no
      // white space right after the first. "*now*" is emphasised, while in "2 * 3 * 4" both stars
      // stay plain text.
      bool opens = close < n && close != i + 1 && !unicode::is_white_space(cps[i + 1]);
      if (opens) {
        close_plain();
        runs.push_back({TextRunKind::Emphasis, encode(cps, i + 1, close)});
        i = close + 1;
        continue;
      }
      unicode::append_utf8(plain, c);
      ++i;
      continue;
    }
    if (is_modifier(c)) {
      close_plain();
      // Each modifier becomes a key of its own, followed by at most one named key or single
      // character. "⌘⇧k" gives the keys ⌘, ⇧ and K, and in "⌘Ab" the "b" is plain text again.
      while (i < n && is_modifier(cps[i])) {
        std::string k;
        unicode::append_utf8(k, cps[i]);
        runs.push_back({TextRunKind::Key, std::move(k)});
        ++i;
      }
      static constexpr std::string_view kNames[] = {"Space", "Esc", "Tab", "Return", "Delete", "Enter", "Home", "End"};
      // Eight characters are enough for the longest name, which has six. The comparison is
      // case-sensitive, so "⌘tab" gives the keys ⌘ and T and then plain "ab".
      std::string ahead = encode(cps, i, std::min(n, i + 8));
      bool named = false;
      for (auto name : kNames) {
        if (ahead.compare(0, name.size(), name) == 0) {
          runs.push_back({TextRunKind::Key, std::string(name)});
          i += name.size();  // key names are ASCII: one character per byte
          named = true;
          break;
        }
      }
      if (!named && i < n && is_key_char(cps[i])) {
        char32_t k = cps[i];
        if (k >= 'a' && k <= 'z') k = k - 'a' + 'A';
        std::string s;
        unicode::append_utf8(s, k);
        runs.push_back({TextRunKind::Key, std::move(s)});
        ++i;
      }
      continue;
    }
    unicode::append_utf8(plain, c);
    ++i;
  }
  close_plain();
  return runs;
}

// Drops the stars that mark emphasis and shows key letters as capitals: "*Save* with ⌘s" becomes
// "Save with ⌘S".
std::string display_text(std::string_view text) {
  std::string out;
  for (const auto& r : text_runs(text)) out += r.text;
  return out;
}

std::string short_label(std::string_view name) {
  std::string collapsed;
  for (auto word : unicode::split_white_space(name)) {
    if (!collapsed.empty()) collapsed += ' ';
    collapsed += word;
  }
  std::string_view t = collapsed;
  while (!t.empty() && t.back() == ':') t.remove_suffix(1);
  // Trims again because a space may have stood before the removed colons, as in "Name :".
  std::string label(unicode::trim(t));
  if (unicode::count_scalars(label) <= 34) return label;
  std::string shorter;
  std::size_t chars = 0;
  std::size_t start = 0;
  // Adds whole words while the result stays within 33 characters, which leaves room for the
  // ellipsis in the limit of 34. Words of 20, 12 and 5 characters make a label of 39: the first
  // two join to 33, the third does not fit, and the result has 34.
  while (start <= label.size()) {
    std::size_t end = label.find(' ', start);
    if (end == std::string::npos) end = label.size();
    std::string_view word(label.data() + start, end - start);
    std::size_t wc = unicode::count_scalars(word);
    std::size_t joined = chars + (shorter.empty() ? 0 : 1) + wc;
    // The words so far plus this word's characters stay within 32.
    if (chars + wc > 32 || joined > 33) break;
    if (!shorter.empty()) shorter += ' ';
    shorter += word;
    chars = joined;
    start = end + 1;
  }
  // The first word alone is over the limit, so it is cut after 33 code points.
  if (shorter.empty()) {
    std::size_t pos = 0, count = 0;
    while (pos < label.size() && count < 33) {
      unicode::next_code_point(label, pos);
      ++count;
    }
    shorter = label.substr(0, pos);
  }
  return shorter + "\u2026";
}

bool is_container_role(std::string_view role) {
  static constexpr std::string_view kRoles[] = {"AXWebArea", "AXWindow", "AXScrollArea", "AXGroup",
                                                "AXSplitGroup", "AXLayoutArea", "AXApplication", "AXUnknown",
                                                "AXList", "AXTable", "AXOutline", "AXBrowser"};
  return std::find(std::begin(kRoles), std::end(kRoles), role) != std::end(kRoles);
}

std::optional<std::string> click_text(const LabelledClick& click, bool right_button, bool typing_followed) {
  std::string_view name, role, subrole;
  if (click.element) {
    name = click.element->name;
    role = click.element->role;
    subrole = click.element->subrole;
  }
  std::string label = short_label(name);
  bool has_word = false;
  std::size_t pos = 0;
  while (pos < label.size()) {
    char32_t c = unicode::next_code_point(label, pos);
    if (unicode::is_alphanumeric(c)) {
      has_word = true;
      break;
    }
  }
  // A click without an element has an empty label and ends here too, as does a name made only of
  // symbols.
  if (!has_word) return std::nullopt;
  // The order of the tests matters: a right click wins over the tab subrole, and both win over the
  // verbs chosen by role.
  if (right_button) return "Right-click " + label;
  if (subrole == "AXTabButton") return "Open the " + label + " tab";
  auto is = [&](std::initializer_list<std::string_view> roles) {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
  };
  std::string verb;
  if (is({"AXSwitch"})) {
    verb = "Switch ";
  } else if (is({"AXMenuItem", "AXMenuBarItem"})) {
    verb = "Choose ";
  } else if (is({"AXComboBox", "AXPopUpButton", "AXMenuButton", "AXLink"})) {
    verb = "Open ";
  } else if (is({"AXCheckBox"})) {
    verb = subrole == "AXSwitch" ? "Switch " : "Tick ";
  } else if (is({"AXRadioButton"})) {
    verb = "Pick ";
  } else if (is({"AXTextField", "AXTextArea", "AXSearchField"}) || subrole == "AXSearchField") {
    verb = typing_followed ? "Type in " : "Click ";
  } else if (is({"AXSlider"})) {
    verb = "Drag ";
  } else if (is({"AXDisclosureTriangle"})) {
    verb = "Expand ";
  } else if (is({"AXRow", "AXCell", "AXOutlineRow", "AXStaticText"})) {
    verb = "Select ";
  } else {
    verb = "Click ";
  }
  return verb + label;
}

double reading_ms(std::string_view text) {
  double words = static_cast<double>(unicode::split_white_space(text).size());
  // Two words come to 1460 ms and are raised to 1600, five words give 2300, and twelve come to
  // 4260 and are lowered to 4000.
  return std::clamp(900 + 280 * words, 1600.0, 4000.0);
}

std::vector<Callout> from_clicks(std::span<const LabelledClick> clicks, std::span<const Slice> slices,
                                 std::span<const Callout> existing, std::uint64_t first_id) {
  // Sorts pointers, so the caller's clicks stay as they are; the pointers are valid only while
  // that span is. Clicks at the same time keep their given order.
  std::vector<const LabelledClick*> order;
  for (const auto& c : clicks) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const LabelledClick* a, const LabelledClick* b) { return a->source_ms < b->source_ms; });
  timeline::Layout layout(slices);
  std::vector<Callout> made;
  std::optional<std::string> last_text;
  double last_text_click = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const LabelledClick& click = *order[k];
    const double time = click.source_ms;
    if (click.pass_over || !layout.try_source_to_output_ms(time)) continue;
    // A callout already tied to a click less than 120 ms away covers this one, so drafting again
    // over earlier drafts does not double them.
    bool near_existing = std::any_of(existing.begin(), existing.end(), [&](const Callout& c) {
      return c.click_ms && std::abs(*c.click_ms - time) < 120;
    });
    if (near_existing) continue;
    Callout c;
    // Counts the callouts made, not the clicks seen, so skipped clicks leave no gaps in the ids.
    // The caller must pick `first_id` so that the range is free.
    c.id = first_id + made.size();
    c.click_ms = time;
    c.point = click.point;
    c.drafted = true;
    c.source_start_ms = std::max(time - 350, 0.0);
    std::optional<std::string> text;
    if (click.element && !is_container_role(click.element->role)) {
      text = click_text(click, click.right_button, click.typing_followed);
    }
    if (text) {
      // The time runs from the last click that got this text, not from a dropped repeat. With
      // equal texts at 0, 3000 and 5000 ms, the second is dropped and the third is kept.
      if (last_text && *last_text == *text && time - last_text_click < 4000) continue;
      std::optional<double> bound;
      // The callout should end where that of the next click on an element would start, 350 ms
      // ahead of it. For a click at 1000 ms with a two-word text, reading would end at 2600; a
      // next click at 2000 brings the end to 1650. The end still stays at least 600 ms after the
      // start.
      for (std::size_t j = k + 1; j < order.size(); ++j) {
        if (!order[j]->pass_over && order[j]->element) {
          bound = order[j]->source_ms - 350;
          break;
        }
      }
      double reading_end = time + reading_ms(*text);
      c.source_end_ms = bound ? std::max(std::min(reading_end, *bound), c.source_start_ms + 600) : reading_end;
      c.target = click.element->frame;
      c.text = *text;
      last_text = *text;
      last_text_click = time;
    } else {
      c.source_end_ms = time + 1800;
      c.look = CalloutLook::Ring;
      c.number = true;
    }
    made.push_back(std::move(c));
  }
  return made;
}

}  // namespace palvoro::callouts
