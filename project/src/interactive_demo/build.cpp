#include "project/src/interactive_demo/build.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "project/src/transcript/fillers.h"

namespace palvoro::demo {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Sentence {
  std::string text;
  double start = 0;
  bool used = false;
};

char32_t last_char(std::string_view text) {
  if (text.empty()) return 0;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return unicode::next_code_point(text, pos);
}

void pop_last_char(std::string& text) {
  if (text.empty()) return;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  text.resize(start);
}

bool closes_sentence(std::string_view text) {
  // Closing quotes and brackets after the mark still end the sentence.
  std::string t(text);
  for (;;) {
    char32_t c = last_char(t);
    if (c == U'"' || c == U'\'' || c == U')' || c == U'\u00BB' || c == U'\u2019' || c == U'\u201D') {
      pop_last_char(t);
      continue;
    }
    return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026' || c == U'\u3002' || c == U'\uFF01' ||
           c == U'\uFF1F';
  }
}

bool is_final_mark(char32_t c) { return c == U'.' || c == U'!' || c == U'?' || c == U'\u2026'; }

std::vector<Sentence> sentences(const DemoInput& in, const timeline::Layout& layout) {
  auto lang = fillers::parse_language(in.language);
  std::vector<std::size_t> filler_list = fillers::filler_indices(lang, in.words, false);
  std::sort(filler_list.begin(), filler_list.end());
  auto is_filler = [&](std::size_t i) { return std::binary_search(filler_list.begin(), filler_list.end(), i); };

  std::vector<std::pair<double, std::size_t>> timed;
  for (std::size_t i = 0; i < in.words.size(); ++i) {
    const Word& w = in.words[i];
    if (w.kind != WordKind::Speech || w.hidden || unicode::trim(w.text).empty()) continue;
    auto mid = layout.try_source_to_output_ms((w.start_ms + w.end_ms) / 2);
    if (!mid) continue;
    auto start = layout.try_source_to_output_ms(w.start_ms);
    timed.emplace_back(start && *start <= *mid ? *start : *mid, i);
  }
  std::stable_sort(timed.begin(), timed.end(),
                   [](const auto& a, const auto& b) { return timeline::total_less(a.first, b.first); });

  std::vector<Sentence> out;
  std::vector<std::size_t> collected;
  double start = 0;
  auto close = [&] {
    std::vector<std::string> kept;
    for (std::size_t i : collected) {
      std::string text(unicode::trim(in.words[i].text));
      if (!is_filler(i)) {
        kept.push_back(std::move(text));
        continue;
      }
      if (kept.empty()) continue;
      std::string& prev = kept.back();
      char32_t mark = last_char(text);
      if (mark == U',' && !prev.empty() && prev.back() == ',') {
        prev.pop_back();
      } else if (is_final_mark(mark)) {
        while (!prev.empty() && prev.back() == ',') prev.pop_back();
        unicode::append_utf8(prev, mark);
      }
    }
    std::string joined;
    for (const auto& k : kept) {
      if (!joined.empty()) joined += ' ';
      joined += k;
    }
    if (!joined.empty()) out.push_back({std::move(joined), start, false});
    collected.clear();
  };
  double end = -kInf;
  for (const auto& [time, i] : timed) {
    if (time - end > 1200 && !collected.empty()) close();
    if (collected.empty()) start = time;
    collected.push_back(i);
    const Word& w = in.words[i];
    bool closes = closes_sentence(unicode::trim(w.text));
    end = time + std::max(w.end_ms - w.start_ms, 0.0);
    if (closes) close();
  }
  if (!collected.empty()) close();
  return out;
}

bool zoomed_at(std::span<const ZoomItem> zooms, double source_ms) {
  return std::any_of(zooms.begin(), zooms.end(), [&](const ZoomItem& z) {
    return !z.disabled && !z.slide && z.level > 1.000000001 && z.source_start_ms <= source_ms &&
           source_ms < z.source_end_ms;
  });
}

double picture_ms(const timeline::Layout& layout, double m, double lead) {
  double pic = m - lead;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout.start_of(i) <= m && m < layout.end_of(i)) {
      pic = std::max(m - lead, layout.start_of(i));
      break;
    }
  }
  return std::max(pic, 0.0);
}

std::string hint(const DemoStep& s) {
  if (s.right_click) return "Right-click here";
  if (s.double_click) return "Double-click here";
  if (s.element_kind == 2) return "Type here";
  return "Click here";
}

std::string key_of(double source_ms) {
  double r = std::nearbyint(source_ms);
  if (r == 0) r = 0;  // no "-0"
  return fmt::format("{:.0f}", r);
}

std::optional<std::string> joined_sentences(const std::vector<Sentence>& list, std::uint64_t limit) {
  std::string text;
  for (const auto& s : list) {
    if (!text.empty()) text += ' ';
    text += s.text;
  }
  std::string out = shorten(text, limit);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

std::string shorten(std::string_view text, std::uint64_t limit) {
  auto words = unicode::split_white_space(text);
  static constexpr std::string_view kOpeners[] = {"so", "ok", "um", "uh", "and", "then", "okay", "well", "alright"};
  std::size_t first = 0;
  while (words.size() - first >= 2) {
    std::string w(words[first]);
    for (;;) {
      char32_t c = last_char(w);
      if (c == U',' || c == U'.' || c == U'!' || c == U'\u2026') {
        pop_last_char(w);
      } else {
        break;
      }
    }
    w = unicode::to_lower(w);
    if (std::find(std::begin(kOpeners), std::end(kOpeners), w) == std::end(kOpeners)) break;
    ++first;
  }
  std::string out;
  for (std::size_t i = first; i < words.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += words[i];
  }
  if (!out.empty()) {
    std::size_t p = 0;
    char32_t c = unicode::next_code_point(out, p);
    std::string head;
    unicode::append_utf8(head, c);
    std::string upper = unicode::to_upper(head);
    if (upper != head && unicode::to_lower(upper) == head) out = upper + out.substr(p);
  }
  limit = std::max<std::uint64_t>(limit, 8);
  if (unicode::count_scalars(out) > limit) {
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i + 1 < limit; ++i) unicode::next_code_point(out, pos);
    std::string cut = out.substr(0, pos);
    std::size_t space = cut.rfind(' ');
    if (space != std::string::npos && static_cast<double>(space) > static_cast<double>(limit) / 2) cut.resize(space);
    for (;;) {
      char32_t c = last_char(cut);
      if (c == U' ' || c == U',' || c == U'-' || c == U':' || c == U';' || c == U'\u2013' || c == U'\u2014') {
        pop_last_char(cut);
      } else {
        break;
      }
    }
    out = cut + "\u2026";
  }
  return out;
}

namespace {

// A recorded click at its place on output time.
struct Placed {
  const DemoClick* click;
  double out_ms;
};

// Steps from the project's click callouts, in output order.
std::vector<DemoStep> callout_steps(const DemoInput& in, const DemoOptions& opt, const timeline::Layout& layout) {
  std::vector<DemoStep> steps;
  for (const auto& c : in.callouts) {
    if (!c.click_ms || c.disabled) continue;
    auto out_ms = layout.try_source_to_output_ms(*c.click_ms);
    if (!out_ms) continue;
    const DemoClick* click = nullptr;
    double nearest = 0;
    for (const auto& k : in.clicks) {
      double d = std::abs(k.source_ms - *c.click_ms);
      if (d <= 50 && (!click || d < nearest)) {
        click = &k;
        nearest = d;
      }
    }
    if (click && click->button == 2) click = nullptr;
    DemoStep s;
    s.kind = StepKind::Callout;
    s.kind_id = c.id;
    s.key = "callout-" + std::to_string(c.id);
    s.output_ms = *out_ms;
    s.source_ms = *c.click_ms;
    s.picture_ms = picture_ms(layout, *out_ms, opt.picture_lead_ms);
    s.x = c.point[0] * in.width;
    s.y = c.point[1] * in.height;
    s.clicks = 1;
    s.right_click = click && click->button == 1;
    s.double_click = click && click->click_count >= 2;
    s.element_kind = click ? click->element_kind : 0;
    s.in_zoom = zoomed_at(in.zooms, *c.click_ms);
    std::string text(unicode::trim(c.text));
    s.has_caption = !text.empty();
    s.caption = s.has_caption ? text : hint(s);
    steps.push_back(std::move(s));
  }
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return timeline::total_less(a.output_ms, b.output_ms); });
  return steps;
}

// Steps from the recorded clicks: clicks close in time and space with the
// same button form one step, and each step is scored by the speech before it,
// the time around it, a zoom and a described element.
std::vector<DemoStep> click_steps(const DemoInput& in, const DemoOptions& opt, const timeline::Layout& layout,
                                  const std::vector<Sentence>& said) {
  const double window = opt.caption_window_ms;
  std::vector<DemoStep> steps;
  std::vector<Placed> placed;
  for (const auto& k : in.clicks) {
    if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.source_ms)) continue;
    if (k.x < -1 || k.x > in.width + 1 || k.y < -1 || k.y > in.height + 1 || k.button == 2) continue;
    if (auto t = layout.try_source_to_output_ms(k.source_ms)) placed.push_back({&k, *t});
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return timeline::total_less(a.out_ms, b.out_ms); });
  const double reach = opt.merge_distance * std::sqrt(in.width * in.width + in.height * in.height);
  std::vector<std::vector<Placed>> groups;
  for (const auto& p : placed) {
    if (!groups.empty()) {
      auto& g = groups.back();
      const DemoClick& head = *g.front().click;
      bool near_in_time = std::abs(p.click->source_ms - g.back().click->source_ms) <= opt.merge_ms;
      bool near_in_space = std::hypot(p.click->x - head.x, p.click->y - head.y) <= reach;
      if (near_in_time && p.click->button == head.button && near_in_space) {
        g.push_back(p);
        continue;
      }
    }
    groups.push_back({p});
  }
  const double total = layout.total_ms();
  for (std::size_t gi = 0; gi < groups.size(); ++gi) {
    const auto& g = groups[gi];
    const DemoClick& head = *g.front().click;
    DemoStep s;
    s.kind = StepKind::Click;
    s.key = key_of(head.source_ms);
    s.output_ms = g.front().out_ms;
    s.source_ms = head.source_ms;
    s.x = head.x;
    s.y = head.y;
    s.clicks = g.size();
    s.right_click = head.button == 1;
    bool element = false;
    for (std::size_t i = 0; i < g.size(); ++i) {
      const DemoClick& k = *g[i].click;
      if (k.click_count >= 2) s.double_click = true;
      if (i > 0 && std::abs(k.source_ms - g[i - 1].click->source_ms) <= 500) s.double_click = true;
      if (k.element_kind != 0) {
        if (!element) s.element_kind = k.element_kind;
        element = true;
      }
    }
    s.in_zoom = zoomed_at(in.zooms, head.source_ms);
    s.picture_ms = picture_ms(layout, s.output_ms, opt.picture_lead_ms);

    const double m = s.output_ms;
    const double p = gi == 0 ? -kInf : groups[gi - 1].front().out_ms;
    const double n = gi + 1 < groups.size() ? groups[gi + 1].front().out_ms : std::max(m, total);
    double score = 0;
    if (std::any_of(said.begin(), said.end(),
                    [&](const Sentence& x) { return x.start > p + window && x.start <= m + window; }))
      score += 2;
    double b = (gi == 0 ? m : std::max(0.0, m - p)) / 1000;
    score += b > 8 ? 3 : 1 + 0.25 * b;
    double a = std::max(0.0, n - m) / 1000;
    score += a > 8 ? 1.2 : 0.15 * a;
    if (s.in_zoom) score += 1.5;
    if (element) score += 0.3;
    s.score = score;
    steps.push_back(std::move(s));
  }
  return steps;
}

// Keeps the first step and the best scored others up to `max_steps` (at
// least one), in their order; returns how many were left out.
std::size_t keep_best_steps(std::vector<DemoStep>& steps, std::uint64_t max_steps) {
  const std::size_t cap = static_cast<std::size_t>(std::max<std::uint64_t>(max_steps, 1));
  if (steps.size() > cap) {
    std::vector<std::size_t> others(steps.size() - 1);
    for (std::size_t i = 0; i < others.size(); ++i) others[i] = i + 1;
    std::stable_sort(others.begin(), others.end(), [&](std::size_t x, std::size_t y) {
      return timeline::total_less(steps[y].score, steps[x].score);
    });
    others.resize(cap - 1);
    std::sort(others.begin(), others.end());
    std::vector<DemoStep> kept{steps.front()};
    for (std::size_t i : others) kept.push_back(steps[i]);
    const std::size_t left_out = steps.size() - kept.size();
    steps = std::move(kept);
    return left_out;
  }
  return 0;
}

// Each click step takes the last unused sentence that starts after the
// previous step's caption window and within its own; others get a hint.
void caption_from_speech(std::vector<DemoStep>& steps, std::vector<Sentence>& said, const DemoOptions& opt) {
  const double window = opt.caption_window_ms;
  double prev = -kInf;
  for (auto& s : steps) {
    double lo = prev + window, hi = s.output_ms + window;
    for (std::size_t k = said.size(); k-- > 0;) {
      if (said[k].used || !(said[k].start > lo && said[k].start <= hi)) continue;
      said[k].used = true;
      s.caption = shorten(said[k].text, opt.caption_chars);
      s.has_caption = true;
      break;
    }
    if (!s.has_caption) s.caption = hint(s);
    prev = s.output_ms;
  }
}

// Steps for the slides on the timeline.
void add_slide_steps(const DemoInput& in, const timeline::Layout& layout, std::vector<DemoStep>& steps) {
  for (std::size_t i = 0; i < layout.size(); ++i) {
    const Slice& slice = in.slices[i];
    if (!slice.is_slide()) continue;
    auto it = std::find_if(in.slides.begin(), in.slides.end(),
                           [&](const SlideItem& sl) { return sl.id == slice.slide->id; });
    if (it == in.slides.end()) continue;
    DemoStep s;
    s.kind = StepKind::Slide;
    s.kind_id = it->id;
    s.key = "slide-" + std::to_string(it->id);
    s.caption = SlideItem::label(*it);
    s.has_caption = true;
    double start = layout.start_of(i);
    s.output_ms = start + slice.slide->len_ms;
    s.picture_ms = std::max(s.output_ms - 100, start);
    s.source_ms = slice.source_start_ms;
    steps.push_back(std::move(s));
  }
}

// The sentences not used as captions before the first step and after the
// last (all of them, with no steps) become the introduction and the ending.
void set_intro_outro(DemoOutline& outline, const std::vector<DemoStep>& steps, const std::vector<Sentence>& said,
                     const DemoOptions& opt) {
  const double window = opt.caption_window_ms;
  if (steps.empty()) {
    outline.intro = joined_sentences(said, opt.intro_chars);
  } else {
    std::vector<Sentence> intro, outro;
    double first = steps.front().output_ms + window, last = steps.back().output_ms + window;
    for (const auto& s : said) {
      if (s.used) continue;
      if (s.start <= first) intro.push_back(s);
      if (s.start > last) outro.push_back(s);
    }
    outline.intro = joined_sentences(intro, opt.intro_chars);
    outline.outro = joined_sentences(outro, opt.intro_chars);
  }
}

}  // namespace

DemoOutline build(const DemoInput& in, const DemoOptions& opt) {
  DemoOutline outline;
  timeline::Layout layout(in.slices);
  auto said = sentences(in, layout);

  std::vector<DemoStep> steps = callout_steps(in, opt, layout);
  if (steps.empty()) {
    steps = click_steps(in, opt, layout, said);
    outline.left_out = keep_best_steps(steps, opt.max_steps);
    caption_from_speech(steps, said, opt);
  }
  add_slide_steps(in, layout, steps);
  std::stable_sort(steps.begin(), steps.end(),
                   [](const DemoStep& a, const DemoStep& b) { return timeline::total_less(a.output_ms, b.output_ms); });
  set_intro_outro(outline, steps, said, opt);
  outline.steps = std::move(steps);
  return outline;
}

}  // namespace palvoro::demo
