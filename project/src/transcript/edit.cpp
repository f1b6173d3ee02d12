#include "project/src/transcript/edit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/src/unicode.h"
#include "project/src/launch/cue_sentence.h"
#include "project/src/takes.h"
#include "project/src/transcript/cuts.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::edit {

namespace {

// Paragraphs: a pause this long always starts a new one (unless the word says
// otherwise); after a sentence end a shorter pause does; and without a pause
// a paragraph that holds this many sentences ends at the next sentence end.
constexpr double kParagraphPauseMs = 2000;
constexpr double kSentencePauseMs = 1200;
constexpr std::size_t kSentencesPerParagraph = 4;

// Restoring cut words: a word or a kept slice that ends (or starts) within
// this much of a restored range is its neighbour, and the range grows to meet
// it.
constexpr double kNeighbourGapMs = 60;

std::string encode(std::u32string_view chars) {
  std::string out;
  for (char32_t c : chars) unicode::append_utf8(out, c);
  return out;
}

bool keeps_at_edge(char32_t c) { return unicode::is_alphanumeric(c) || c == U'-' || c == U'\''; }

bool same_key(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;

// LCS lengths of a against every prefix of b (size |b| + 1), two rows at a time.
std::vector<std::uint32_t> lcs_row(std::span<const std::string> a, std::span<const std::string> b, bool reversed) {
  const std::size_t nb = b.size();
  std::vector<std::uint32_t> prev(nb + 1, 0), cur(nb + 1, 0);
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string& x = reversed ? a[a.size() - 1 - i] : a[i];
    cur[0] = 0;
    for (std::size_t j = 1; j <= nb; ++j) {
      const std::string& y = reversed ? b[nb - j] : b[j - 1];
      cur[j] = same_key(x, y) ? prev[j - 1] + 1 : std::max(prev[j], cur[j - 1]);
    }
    std::swap(prev, cur);
  }
  return prev;
}

void common_into(std::span<const std::string> a, std::span<const std::string> b, std::size_t oa, std::size_t ob,
                 Pairs& out) {
  if (a.empty() || b.empty()) return;
  const std::size_t na = a.size(), nb = b.size();
  if ((na + 1) * (nb + 1) <= 1048576) {
    // L[i][j]: the common-subsequence length of a[i..] and b[j..].
    std::vector<std::uint32_t> l((na + 1) * (nb + 1), 0);
    auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return l[i * (nb + 1) + j]; };
    for (std::size_t i = na; i-- > 0;) {
      for (std::size_t j = nb; j-- > 0;) {
        at(i, j) = same_key(a[i], b[j]) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
      }
    }
    std::size_t i = 0, j = 0;
    while (i < na && j < nb) {
      if (same_key(a[i], b[j])) {
        out.emplace_back(oa + i, ob + j);
        ++i;
        ++j;
      } else if (at(i + 1, j) >= at(i, j + 1)) {
        ++i;
      } else {
        ++j;
      }
    }
    return;
  }
  if (na == 1) {
    for (std::size_t j = 0; j < nb; ++j) {
      if (same_key(a[0], b[j])) {
        out.emplace_back(oa, ob + j);
        break;
      }
    }
    return;
  }
  // Too large for a full table: split the old list in half (Hirschberg).
  const std::size_t h = na / 2;
  const std::vector<std::uint32_t> f = lcs_row(a.first(h), b, false);
  const std::vector<std::uint32_t> back = lcs_row(a.subspan(h), b, true);
  std::size_t best_k = 0;
  std::uint64_t best = 0;
  for (std::size_t k = 0; k <= nb; ++k) {
    const std::uint64_t v = std::uint64_t{f[k]} + back[nb - k];
    if (k == 0 || v > best) {
      best = v;
      best_k = k;
    }
  }
  common_into(a.first(h), b.first(best_k), oa, ob, out);
  common_into(a.subspan(h), b.subspan(best_k), oa + h, ob + best_k, out);
}

std::size_t char_count(std::span<const Word> words, std::size_t i) {
  return i < words.size() ? unicode::count_scalars(words[i].text) : 0;
}

std::pair<SelectionEnd, SelectionEnd> ordered(SelectionEnd a, SelectionEnd b) {
  if (b.word < a.word || (b.word == a.word && b.offset < a.offset)) std::swap(a, b);
  return {a, b};
}

}  // namespace

namespace {

// The same key for text that is all ASCII, without decoding or case tables.
std::optional<std::string> ascii_match_key(std::string_view text) {
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto keeps = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '\'';
  };
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  std::size_t lo = 0, hi = text.size();
  while (lo < hi && space(text[lo])) ++lo;
  while (hi > lo && space(text[hi - 1])) --hi;
  while (lo < hi && !keeps(text[lo])) ++lo;
  while (hi > lo && !keeps(text[hi - 1])) --hi;
  std::string key(text.substr(lo, hi - lo));
  for (char& c : key) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

}  // namespace

std::string match_key(std::string_view text) {
  if (auto key = ascii_match_key(text)) return std::move(*key);
  const std::u32string chars = unicode::code_points(unicode::trim(text));
  std::size_t lo = 0, hi = chars.size();
  while (lo < hi && !keeps_at_edge(chars[lo])) ++lo;
  while (hi > lo && !keeps_at_edge(chars[hi - 1])) --hi;
  return unicode::to_lower(encode(std::u32string_view(chars).substr(lo, hi - lo)));
}

bool ends_sentence(std::string_view text) {
  const std::u32string chars = unicode::code_points(text);
  std::size_t n = chars.size();
  auto closing = [](char32_t c) {
    return c == U'"' || c == U'\'' || c == U')' || c == U'\u00BB' || c == U'\u2019' || c == U'\u201D';
  };
  while (n > 0 && closing(chars[n - 1])) --n;
  if (n == 0) return false;
  switch (chars[n - 1]) {
    case U'.':
    case U'?':
    case U'!':
    case U'\u2026':
    case U'\u3002':
    case U'\uFF1F':
    case U'\uFF01':
      return true;
    default:
      return false;
  }
}

std::vector<std::size_t> paragraph_starts(std::span<const Word> words) {
  std::vector<std::size_t> out;
  if (words.empty()) return out;
  out.push_back(0);
  // A full stop that belongs to a title, an initial or an abbreviation
  // ("Mr." "Clark") ends no paragraph, as it ends no caption.
  auto closes = [&](std::size_t i) {
    if (!ends_sentence(words[i].text)) return false;
    std::string next;
    for (std::size_t j = i + 1; j < words.size() && j <= i + captions::kWordsLookedAhead; ++j) {
      if (!next.empty()) next += ' ';
      next += unicode::trim(words[j].text);
    }
    return captions::cue_may_end_between(unicode::trim(words[i].text), next);
  };
  std::size_t count = closes(0) ? 1 : 0;
  bool prev_ends = count == 1;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const Word& prev = words[i - 1];
    const Word& cur = words[i];
    const double gap = cur.start_ms - prev.end_ms;
    const std::optional<bool> flag = cur.paragraph;
    bool brk;
    if (gap >= kParagraphPauseMs) {
      brk = flag != false;
    } else if (!prev_ends) {
      brk = flag == true;
    } else if (gap >= kSentencePauseMs) {
      brk = flag != false;
    } else {
      brk = flag ? *flag : count >= kSentencesPerParagraph;
    }
    if (brk) {
      out.push_back(i);
      count = 0;
    }
    prev_ends = closes(i);
    if (prev_ends) ++count;
  }
  return out;
}

std::optional<std::pair<std::size_t, std::size_t>> selection_words(std::span<const Word> words, SelectionEnd a,
                                                                   SelectionEnd b) {
  if (words.empty() || a == b) return std::nullopt;
  const auto [lo, hi] = ordered(a, b);
  std::size_t first = lo.word;
  if (lo.word < hi.word && lo.offset >= char_count(words, lo.word)) first = lo.word + 1;
  std::size_t last = hi.word;
  if (lo.word < hi.word && hi.offset == 0) last = hi.word - 1;
  if (last >= words.size() || first > last) return std::nullopt;
  return std::make_pair(first, last);
}

SelectionText replace_selection_text(std::span<const Word> words, SelectionEnd a, SelectionEnd b,
                                     std::string_view typed) {
  const auto [lo, hi] = ordered(a, b);
  SelectionText out;
  out.first = lo.word;
  out.last = words.empty() ? 0 : std::min(hi.word, words.size() - 1);
  if (lo.word >= words.size()) return out;
  const std::u32string head = unicode::code_points(words[lo.word].text);
  const std::size_t kept = std::min(lo.offset, head.size());
  for (std::size_t i = 0; i < kept; ++i) unicode::append_utf8(out.text, head[i]);
  out.text += typed;
  if (hi.word < words.size()) {
    const std::u32string tail = unicode::code_points(words[hi.word].text);
    const std::size_t from = std::max(std::min(hi.offset, tail.size()), lo.word == hi.word ? kept : std::size_t(0));
    for (std::size_t i = from; i < tail.size(); ++i) unicode::append_utf8(out.text, tail[i]);
  }
  return out;
}

std::pair<SelectionEnd, SelectionEnd> typed_over_span(std::span<const Word> words, SelectionEnd a, SelectionEnd b) {
  auto [lo, hi] = ordered(a, b);
  if (lo == hi) return {lo, hi};
  if (lo.word < words.size()) {
    const std::u32string head = unicode::code_points(words[lo.word].text);
    std::size_t lead = 0;
    while (lead < head.size() && !unicode::is_alphanumeric(head[lead])) ++lead;
    const bool takes_letters = hi.word > lo.word || hi.offset > lead;
    if (lo.offset < lead && lead < head.size() && takes_letters) lo.offset = lead;
  }
  if (hi.word < words.size()) {
    const std::u32string tail = unicode::code_points(words[hi.word].text);
    std::size_t letters_end = tail.size();
    while (letters_end > 0 && !unicode::is_alphanumeric(tail[letters_end - 1])) --letters_end;
    const bool takes_letters = lo.word < hi.word || lo.offset < letters_end;
    if (hi.offset > letters_end && letters_end > 0 && takes_letters) hi.offset = letters_end;
  }
  return {lo, hi};
}

std::vector<Word> spread_words(const Word& templ, double start_ms, double end_ms,
                               std::span<const std::string> tokens) {
  std::vector<Word> out;
  out.reserve(tokens.size());
  double total = 0;
  for (const auto& t : tokens) total += static_cast<double>(unicode::count_scalars(t)) + 1.0;
  const double duration = end_ms - start_ms > 0 ? end_ms - start_ms : 0.0;
  double cursor = start_ms;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    Word w;
    w.text = tokens[i];
    w.start_ms = cursor;
    if (i + 1 == tokens.size()) {
      w.end_ms = std::max(end_ms, start_ms);
    } else {
      const double weight = static_cast<double>(unicode::count_scalars(tokens[i])) + 1.0;
      w.end_ms = cursor + duration * weight / total;
    }
    cursor = w.end_ms;
    w.confidence = 1.0f;
    w.kind = WordKind::Speech;
    w.hidden = templ.hidden;
    if (i == 0) w.paragraph = templ.paragraph;
    out.push_back(std::move(w));
  }
  return out;
}

Word word_with_text(const Word& word, std::string_view text) {
  Word w = word;
  if (w.text != text) {
    w.confidence = 1.0f;
    w.kind = WordKind::Speech;
    w.text = std::string(text);
  }
  return w;
}

std::vector<std::pair<std::size_t, std::size_t>> common_words(std::span<const std::string> a,
                                                              std::span<const std::string> b) {
  Pairs out;
  common_into(a, b, 0, 0, out);
  return out;
}

std::vector<Word> replace_words(std::span<const Word> words, std::size_t first, std::size_t last,
                                std::string_view text) {
  const std::size_t n = words.size();
  if (n == 0) return {};
  last = std::min(last, n - 1);
  if (last < first) return {};
  std::vector<std::string> tokens;
  for (std::string_view t : unicode::split_white_space(text)) tokens.emplace_back(t);
  if (tokens.empty()) return {};

  const std::span<const Word> old = words.subspan(first, last - first + 1);
  const std::size_t m = old.size(), k = tokens.size();
  std::vector<Word> out;
  if (k == m) {
    for (std::size_t i = 0; i < m; ++i) out.push_back(word_with_text(old[i], tokens[i]));
    return out;
  }

  std::vector<std::string> old_keys, new_keys;
  for (const auto& w : old) old_keys.push_back(match_key(w.text));
  for (const auto& t : tokens) new_keys.push_back(match_key(t));
  const std::size_t shorter = std::min(m, k);
  std::size_t p = 0;
  while (p < shorter && same_key(old_keys[p], new_keys[p])) ++p;
  std::size_t s = 0;
  while (s < shorter - p && same_key(old_keys[m - 1 - s], new_keys[k - 1 - s])) ++s;

  Pairs pairs;
  for (std::size_t i = 0; i < p; ++i) pairs.emplace_back(i, i);
  const std::span<const std::string> ok(old_keys), nk(new_keys);
  for (const auto& [i, j] : common_words(ok.subspan(p, m - s - p), nk.subspan(p, k - s - p)))
    pairs.emplace_back(p + i, p + j);
  for (std::size_t j = 0; j < s; ++j) pairs.emplace_back(m - s + j, k - s + j);
  pairs.emplace_back(m, k);

  std::size_t ow = 0, tw = 0;
  for (const auto& [o, t] : pairs) {
    std::optional<std::pair<double, double>> timing;
    const std::span<const std::string> gap(tokens.data() + tw, t - tw);
    if (!gap.empty()) {
      if (o > ow) {
        auto spread = spread_words(old[ow], old[ow].start_ms, old[o - 1].end_ms, gap);
        out.insert(out.end(), spread.begin(), spread.end());
      } else if (!out.empty()) {
        // The new words follow a word already placed and share its span.
        const Word prev = out.back();
        out.pop_back();
        std::vector<std::string> joined{prev.text};
        joined.insert(joined.end(), gap.begin(), gap.end());
        auto spread = spread_words(prev, prev.start_ms, prev.end_ms, joined);
        spread[0].text = prev.text;
        spread[0].confidence = prev.confidence;
        spread[0].kind = prev.kind;
        spread[0].hidden = prev.hidden;
        spread[0].paragraph = prev.paragraph;
        out.insert(out.end(), spread.begin(), spread.end());
      } else if (o < m) {
        // The new words come before the first kept word and share its span.
        std::vector<std::string> joined(gap.begin(), gap.end());
        joined.push_back(tokens[t]);
        auto spread = spread_words(old[o], old[o].start_ms, old[o].end_ms, joined);
        timing = std::make_pair(spread.back().start_ms, spread.back().end_ms);
        spread.pop_back();
        out.insert(out.end(), spread.begin(), spread.end());
      }
    }
    if (o < m) {
      Word w = word_with_text(old[o], tokens[t]);
      if (timing) {
        w.start_ms = timing->first;
        w.end_ms = timing->second;
      }
      out.push_back(std::move(w));
      ow = o + 1;
      tw = t + 1;
    }
  }
  return out;
}

SelectionEnd caret_after_word(std::span<const Word> words, std::size_t i) {
  return SelectionEnd{i, char_count(words, i)};
}

// --- Restoring cut words -----------------------------------------------------

std::vector<TimeRange> restore_ranges(std::span<const Slice> slices, std::span<const Word> words,
                                      std::span<const std::size_t> indices) {
  std::vector<std::size_t> kept;
  for (std::size_t i : indices) {
    if (i < words.size() && !transcript::word_in_slices(slices, words[i])) kept.push_back(i);
  }
  std::vector<TimeRange> ranges = transcript::word_cut_ranges(words, kept);
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (auto& r : ranges) {
    double lo = r.start, hi = r.end;
    const double t = (lo + hi) / 2;
    double v = -kInf, u = kInf;
    for (const auto& s : slices) {
      if (s.source_end_ms <= t) v = std::max(v, s.source_end_ms);
      if (s.source_start_ms >= t) u = std::min(u, s.source_start_ms);
    }
    for (std::size_t i = words.size(); i-- > 0;) {
      const Word& w = words[i];
      if (w.kind == WordKind::Speech && w.start_ms < lo && w.end_ms <= lo + kNeighbourGapMs) {
        if (transcript::word_in_slices(slices, w)) lo = std::min(lo, std::max(w.end_ms, v));
        break;
      }
    }
    for (const auto& w : words) {
      if (w.kind == WordKind::Speech && w.start_ms >= hi - kNeighbourGapMs && w.end_ms > hi) {
        if (transcript::word_in_slices(slices, w)) hi = std::max(hi, std::min(w.start_ms, u));
        break;
      }
    }
    r = TimeRange{lo, hi};
  }
  return ranges;
}

std::vector<Slice> restore_words(std::span<const Slice> slices, std::span<const TakeSpan> takes,
                                 std::span<const Word> words, std::span<const std::size_t> indices) {
  const std::vector<TimeRange> ranges = restore_ranges(slices, words, indices);
  std::vector<Slice> out(slices.begin(), slices.end());
  for (const auto& r : ranges) out = restore_range(out, takes, r.start, r.end);
  return out;
}

namespace {

constexpr double kTiny = 1e-6;

bool same_cursor(const Slice& a, const Slice& b) {
  return std::abs(a.time_scale - b.time_scale) < 1e-9 && a.cursor_style == b.cursor_style &&
         a.hide_cursor == b.hide_cursor && a.disable_cursor_smoothing == b.disable_cursor_smoothing;
}

const TakeSpan* take_holding(std::span<const TakeSpan> takes, double m) {
  for (const auto& t : takes) {
    if (t.source_start_ms <= m && m < t.source_end_ms) return &t;
  }
  if (!takes.empty() && std::abs(takes.back().source_end_ms - m) <= kTiny) return &takes.back();
  return nullptr;
}

}  // namespace

std::vector<Slice> restore_range(std::span<const Slice> slices, std::span<const TakeSpan> takes, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  std::vector<Slice> out(slices.begin(), slices.end());

  // The parts of [lo, hi] that no source slice shows.
  std::vector<TimeRange> shown;
  for (const auto& s : out) {
    if (s.is_source()) shown.push_back({s.source_start_ms, s.source_end_ms});
  }
  std::stable_sort(shown.begin(), shown.end(), [](const TimeRange& x, const TimeRange& y) { return x.start < y.start; });
  std::vector<TimeRange> holes;
  double cursor = lo;
  for (const auto& r : shown) {
    if (r.start < hi && r.end > cursor) {
      if (r.start > cursor) holes.push_back({cursor, std::min(r.start, hi)});
      cursor = std::max(cursor, r.end);
    }
  }
  if (cursor < hi) holes.push_back({cursor, hi});

  // A hole that spans takes is restored take by take.
  std::vector<TimeRange> pieces;
  for (const auto& h : holes) {
    double s = h.start;
    for (const auto& t : takes) {
      if (t.source_start_ms > s && t.source_start_ms < h.end) {
        pieces.push_back({s, t.source_start_ms});
        s = t.source_start_ms;
      }
    }
    pieces.push_back({s, h.end});
  }

  for (const auto& piece : pieces) {
    const double s = piece.start, e = piece.end;
    if (e - s < kTiny) continue;
    const TakeSpan* take = take_holding(takes, (s + e) / 2);
    auto same_take = [&](const Slice& sl) {
      if (!sl.is_source()) return false;
      if (!take) return true;
      const double mid = (sl.source_start_ms + sl.source_end_ms) / 2;
      return take->source_start_ms <= mid && mid < take->source_end_ms;
    };
    std::optional<std::size_t> left, right;
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (!same_take(out[i])) continue;
      const Slice& sl = out[i];
      if (!left && sl.source_end_ms >= s - kNeighbourGapMs && sl.source_end_ms <= s + kTiny) left = i;
      if (!right && sl.source_start_ms >= e - kTiny && sl.source_start_ms < e + kNeighbourGapMs) right = i;
    }
    if (left && right) {
      if (*right == *left + 1 && same_cursor(out[*left], out[*right])) {
        out[*left].source_end_ms = out[*right].source_end_ms;
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(*right));
      } else {
        out[*left].source_end_ms = e;
      }
    } else if (left) {
      out[*left].source_end_ms = e;
    } else if (right) {
      out[*right].source_start_ms = s;
    } else {
      std::optional<std::size_t> before, after;
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (!same_take(out[i])) continue;
        if (out[i].source_end_ms <= s && (!before || out[i].source_end_ms >= out[*before].source_end_ms)) before = i;
        if (out[i].source_start_ms >= e && (!after || out[i].source_start_ms < out[*after].source_start_ms)) after = i;
      }
      if (before) {
        Slice copy = out[*before];
        copy.source_start_ms = s;
        copy.source_end_ms = e;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*before + 1), copy);
      } else if (after) {
        Slice copy = out[*after];
        copy.source_start_ms = s;
        copy.source_end_ms = e;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(*after), copy);
      }
    }
  }
  return out;
}

}  // namespace palvoro::edit
