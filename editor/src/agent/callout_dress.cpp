// Reading a callout's dress from an agent's words and putting it on
// callouts and styles.

#include "editor/src/agent/callout_dress.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/unicode.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/agent/slide_content.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/common/texts.h"

namespace palvoro::agents {

namespace {

constexpr std::string_view kLookWords =
    "pill, tooltip, tag, bubble, glass, sticky, leader, banner, ring, spotlight, frame, beacon, circle, arrow, underline, "
    "marker";

bool is_reset_word(const std::string& w) {
  return w.empty() || w == "auto" || w == "video" || w == "videos" || w == "default" || w == "inherit";
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string tidy_name(std::string_view name) {
  std::string out;
  bool blank = false;
  for (const char ch : unicode::trim(name)) {
    const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
    if (space) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += ch;
  }
  return out;
}

struct Alias {
  std::string_view word;
  std::string_view reads_as;
};

// The word after its alias, else itself.
std::string aliased(const std::string& word, std::initializer_list<Alias> aliases) {
  for (const auto& a : aliases) {
    if (word == a.word) return std::string(a.reads_as);
  }
  return word;
}

template <class E>
std::variant<std::optional<E>, std::string> read_setting(std::string_view label, std::string_view choices,
                                                          const std::string& given, bool resets,
                                                          std::initializer_list<Alias> aliases) {
  const std::string w = catalog::camel_case_word(given);
  if (resets && is_reset_word(w)) return std::optional<E>{};
  auto value = json::from_value<E>(json::Value(aliased(w, aliases)));
  if (!value) return words::not_one_of(label, given, choices);
  return std::optional<E>{*value};
}

std::variant<double, std::string> read_size(EditBatch& b, const CalloutSize& size) {
  constexpr std::string_view kBadNumber = "size must be S, M, L, XL or a number from 0.5 to 2.5";
  if (const auto* n = std::get_if<double>(&size.size)) {
    if (!std::isfinite(*n)) return std::string(kBadNumber);
    const double kept = std::clamp(*n, 0.5, 2.5);
    if (kept != *n) {
      report::add_note(b, fmt::format("Callout sizes go from {} to {}; {} was kept in range.", 0.5, 2.5, *n));
    }
    return kept;
  }
  const std::string& text = std::get<std::string>(size.size);
  const std::string w = catalog::camel_case_word(text);
  if (w == "small") return 0.8;
  if (w == "medium" || w == "normal" || w == "auto" || w == "default") return 1.0;
  if (w == "large" || w == "big") return 1.3;
  if (w == "extraLarge" || w == "xLarge" || w == "huge") return 1.7;
  std::string upper(unicode::trim(text));
  for (auto& ch : upper) ch = ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
  if (upper == "S") return 0.8;
  if (upper == "M") return 1.0;
  if (upper == "L") return 1.3;
  if (upper == "XL") return 1.7;
  const std::string trimmed(unicode::trim(text));
  char* end = nullptr;
  const double n = trimmed.empty() ? NAN : std::strtod(trimmed.c_str(), &end);
  if (end && *end == '\0' && std::isfinite(n)) return std::clamp(n, 0.5, 2.5);
  return words::not_one_of("size", text, "S, M, L, XL (or a number from 0.5 to 2.5)");
}

std::variant<CalloutColor, std::string> read_color(const std::string& given) {
  const std::string w = catalog::camel_case_word(given);
  std::string as = aliased(w, {{"dark", "ink"},
                               {"black", "ink"},
                               {"navy", "midnight"},
                               {"blue", "midnight"},
                               {"brand", "apricot"},
                               {"orange", "apricot"},
                               {"accent", "apricot"},
                               {"white", "paper"},
                               {"light", "paper"},
                               {"cream", "paper"},
                               {"peach", "glow"},
                               {"video", "auto"},
                               {"theme", "auto"},
                               {"default", "auto"}});
  auto c = callouts::parse_color(as == w ? given : as);
  if (!c) {
    return words::not_one_of("color", given, "auto, ink, paper, apricot, glow, midnight, or \"#RRGGBB\"");
  }
  return *c;
}

// The callout's look as the notes judge it: its own, else the video's; steps
// counts as the pill.
CalloutLook effective_look(const Callout& c, CalloutLook style_look) {
  const CalloutLook look = c.look.value_or(style_look);
  return look == CalloutLook::Steps ? CalloutLook::Label : look;
}

bool shows_detail(CalloutLook look) {
  switch (look) {
    case CalloutLook::Label:
    case CalloutLook::Steps:
    case CalloutLook::Tooltip:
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

bool shows_line(CalloutLook look) {
  switch (look) {
    case CalloutLook::Label:
    case CalloutLook::Steps:
    case CalloutLook::Tooltip:
    case CalloutLook::Glass:
    case CalloutLook::Sticky:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::variant<CalloutPatch, std::string> read_callout_dress(EditBatch& b, const CalloutDress& d) {
  CalloutPatch p;
  if (d.style) {
    const std::string name = tidy_name(*d.style);
    if (!name.empty()) {
      for (auto it = b.deferred.rbegin(); it != b.deferred.rend() && !p.saved; ++it) {
        if (ascii_iequal(it->style.name, name)) p.saved = it->style;
      }
      if (!p.saved) {
        const auto saved = callout_looks::saved_styles();
        for (const auto& st : saved) {
          if (ascii_iequal(st.name, name)) {
            p.saved = st;
            break;
          }
        }
        if (!p.saved) {
          std::vector<std::string> names;
          for (const auto& x : b.deferred) names.push_back(x.style.name);
          for (const auto& st : saved) names.push_back(st.name);
          if (names.empty()) {
            return fmt::format("there is no saved callout style {} (none are saved yet; save_callout_style saves one)",
                               name);
          }
          return fmt::format("there is no saved callout style {} (saved: {})", name, fmt::join(names, ", "));
        }
      }
    }
  }
  if (d.look) {
    const std::string w = catalog::camel_case_word(*d.look);
    if (is_reset_word(w)) {
      p.look = std::optional<CalloutLook>{};
    } else {
      auto look = json::from_value<CalloutLook>(json::Value(w));
      // The stored name of the pill is not one of the agents' words.
      if (!look || w == "label") return words::not_one_of("look", *d.look, kLookWords);
      p.look = std::optional<CalloutLook>{*look};
      if (*look == CalloutLook::Steps && !d.number) p.number = true;
    }
  }
  if (d.size) {
    auto size = read_size(b, *d.size);
    if (auto* why = std::get_if<std::string>(&size)) return std::move(*why);
    p.size = std::get<double>(size);
  }
  if (d.color) {
    auto color = read_color(*d.color);
    if (auto* why = std::get_if<std::string>(&color)) return std::move(*why);
    p.color = std::get<CalloutColor>(color);
  }
  if (d.line) {
    auto line = read_setting<CalloutLine>("line", "none, nub, straight, curved, elbow", *d.line, true,
                                          {{"no", "none"},
                                           {"off", "none"},
                                           {"false", "none"},
                                           {"tail", "nub"},
                                           {"point", "nub"},
                                           {"pointer", "nub"},
                                           {"line", "straight"},
                                           {"bent", "curved"},
                                           {"curve", "curved"},
                                           {"angled", "elbow"},
                                           {"corner", "elbow"},
                                           {"rightAngle", "elbow"}});
    if (auto* why = std::get_if<std::string>(&line)) return std::move(*why);
    p.line = std::get<std::optional<CalloutLine>>(line);
  }
  if (d.line_end) {
    auto end = read_setting<LineEnd>("line_end", "dot, arrow, none", *d.line_end, true,
                                     {{"off", "plain"},
                                      {"none", "plain"},
                                      {"nothing", "plain"},
                                      {"head", "arrow"},
                                      {"arrowhead", "arrow"},
                                      {"point", "dot"},
                                      {"circle", "dot"}});
    if (auto* why = std::get_if<std::string>(&end)) return std::move(*why);
    p.line_end = std::get<std::optional<LineEnd>>(end);
  }
  if (d.motion) {
    auto motion = read_setting<CalloutMotion>("motion", "pop, fade, rise, type, draw, cut", *d.motion, true,
                                              {{"grow", "pop"},
                                               {"scale", "pop"},
                                               {"up", "rise"},
                                               {"slide", "rise"},
                                               {"slideUp", "rise"},
                                               {"off", "cut"},
                                               {"none", "cut"},
                                               {"instant", "cut"},
                                               {"noMotion", "cut"},
                                               {"typing", "type"},
                                               {"typeOn", "type"},
                                               {"typewriter", "type"},
                                               {"write", "draw"},
                                               {"drawOn", "draw"}});
    if (auto* why = std::get_if<std::string>(&motion)) return std::move(*why);
    p.motion = std::get<std::optional<CalloutMotion>>(motion);
  }
  if (d.side) {
    auto side = read_setting<Placement>("side", "auto, above, below, left, right", *d.side, false,
                                        {{"up", "above"}, {"top", "above"}, {"down", "below"}, {"under", "below"},
                                         {"bottom", "below"}});
    if (auto* why = std::get_if<std::string>(&side)) return std::move(*why);
    p.side = *std::get<std::optional<Placement>>(side);
  }
  if (d.target) {
    auto [x, y, w, h] = *d.target;
    if (!std::isfinite(w) || w <= 0 || !std::isfinite(h) || h <= 0) {
      return std::string("target is [x, y, w, h], 0..1 of the recording, with a width and height");
    }
    x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.5;
    y = std::isfinite(y) ? std::clamp(y, 0.0, 1.0) : 0.5;
    p.target = Rect4{x, y, std::max(std::min(w, 1 - x), 0.002), std::max(std::min(h, 1 - y), 0.002)};
  }
  if (d.point) {
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5; };
    p.point = Point2{unit((*d.point)[0]), unit((*d.point)[1])};
  }
  if (d.detail) p.detail = text_limit::limit_chars(*d.detail, 120, "callout's detail", &b);
  if (d.number) p.number = *d.number;
  if (d.hold) p.hold = *d.hold;
  return p;
}

bool CalloutPatch::is_empty() const {
  return !saved && !look && !size && !color && !line && !line_end && !motion && !number && !hold && !side && !target &&
         !point && !detail;
}

void CalloutPatch::apply_to_callout(Callout& c, CalloutLook style_look, std::vector<std::string>& notes) const {
  if (saved) {
    if (c.look.value_or(style_look) == CalloutLook::Steps && !c.number) c.number = true;
    c.look = saved->look == CalloutLook::Steps ? CalloutLook::Label : saved->look;
    c.size = saved->size;
    c.color = saved->color;
    c.line = saved->line;
    c.line_end = saved->line_end;
    c.motion = saved->motion;
  }
  if (look) c.look = *look;
  const bool own_click = c.click_ms.has_value();
  if (target) {
    c.target = *target;
    if (!own_click) {
      c.tail = true;
      c.point = Point2{(*target)[0] + (*target)[2] / 2, (*target)[1] + (*target)[3] / 2};
      c.pinned.reset();
    }
  } else if (point) {
    c.point = *point;
    c.target.reset();
    if (!own_click) {
      c.tail = true;
      c.pinned.reset();
    }
  }
  if (number) c.number = *number;
  if (hold) c.hold = *hold;
  if (side) {
    c.placement = *side;
    if (own_click) c.pinned.reset();
  }
  if (size) c.size = *size;
  if (color) c.color = *color;
  if (line) c.line = *line;
  if (line_end) c.line_end = *line_end;
  if (motion) c.motion = *motion;
  const CalloutLook shown = effective_look(c, style_look);
  if (detail) {
    c.detail = *detail;
    if (!detail->empty() && !shows_detail(shown)) {
      notes.push_back(fmt::format("A {} callout shows no detail line; it is kept for looks that do.",
                                  pieces::callout_look_name(shown)));
    }
  }
  if (line && *line && **line != CalloutLine::None && !shows_line(shown)) {
    notes.push_back(fmt::format("A {} callout points its own way; its line shows on Pill, Tooltip, Glass and Sticky.",
                                pieces::callout_look_name(shown)));
  }
}

void CalloutPatch::apply_to_style(CalloutStyle& style) const {
  if (saved) style = *saved;
  if (look && *look) style.look = **look;
  if (size) style.size = *size;
  if (color) style.color = *color;
  if (line_end) style.line_end = *line_end;
  if (line) style.line = *line;
  if (motion) style.motion = *motion;
}

}  // namespace palvoro::agents
