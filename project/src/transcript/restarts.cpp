/*
 * Finds places where a speaker broke off or repeated a line and began again, and works out which
 * words of the earlier attempt to cut. The detector reduces the words still in the edit to tokens
 * and splits them into segments at long gaps and at given cut times. Within a segment it looks for
 * false starts first, then compares neighbouring lines without the tokens those false starts drop.
 * detect_restarts turns the token positions back into word indices and times and leaves out
 * dismissed results, and cut_restarts removes the words from the slices.
 */
#include "project/src/transcript/restarts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/src/unicode.h"
#include "project/src/transcript/cuts.h"
#include "project/src/transcript/edit.h"
#include "project/src/transcript/fillers.h"

namespace palvoro {

namespace {

// --- Text rules ---------------------------------------------------------------

bool is_closing_mark(char32_t c) { return c == U'\u2019' || c == U'\u201D' || c == U'"' || c == U'\'' || c == U')'; }

// Trailing white space, then trailing closing characters, removed.
std::u32string strip_closing(std::string_view text) {
  // White space is trimmed once, before the closing marks go, so a space that stood in front of a
  // closing quote is still at the end of the result.
  std::u32string s = unicode::code_points(unicode::trim_end(text));
  while (!s.empty() && is_closing_mark(s.back())) s.pop_back();
  return s;
}

// A cut-off word such as "wor-" counts as well, which makes the break after it a hesitation. Two
// dots are not enough, and a closing quote after the dash hides it.
bool trails_off(std::string_view text) {
  const std::string_view t = unicode::trim_end(text);
  if (t.size() >= 3 && t.ends_with("...")) return true;
  const std::u32string s = unicode::code_points(t);
  if (s.empty()) return false;
  const char32_t c = s.back();
  return c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'\u2026';
}

bool contains(const std::vector<std::string>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// --- Lexicons -------------------------------------------------------------------

RestartLexicon english() {
  RestartLexicon l;
  // These weigh less when lines are compared, and they may stand between two attempts without
  // blocking a false start.
  l.function_words = {"a",      "an",    "the",   "this",   "that",    "these", "those", "it",    "its",   "it's",
                      "is",     "are",   "was",   "were",   "be",      "been",  "being", "am",    "i",     "i'm",
                      "you",    "you're", "we",   "we're",  "they",    "they're", "he",   "she",   "me",    "us",
                      "them",   "my",    "your",  "our",    "their",   "his",   "her",   "of",    "to",    "for",
                      "with",   "at",    "by",    "from",   "as",      "into",  "onto",  "and",   "or",    "but",
                      "so",     "if",    "then",  "there",  "there's", "here",  "here's", "what", "what's", "which",
                      "who",    "how",   "when",  "where",  "do",      "does",  "did",   "can",   "will",  "would",
                      "should", "could", "just",  "really", "very",    "going", "gonna", "let's", "lets",  "that's",
                      "have",   "has",   "had",   "get",    "got",     "some",  "any",   "all",   "also",  "now",
                      "well",   "okay",  "ok",    "like",   "kind",    "sort",  "about", "over",  "one"};
  l.openers = {"so", "and", "but", "now", "well"};
  l.conjunctions = {"and", "then", "but", "or", "because", "after", "before", "when", "while", "until", "than", "so"};
  l.interjections = {"sorry", "oops", "whoops", "okay", "ok", "alright", "wait"};
  l.cue_phrases = {{"sorry"},
                   {"oops"},
                   {"whoops"},
                   {"let", "me", "try", "that", "again"},
                   {"let", "me", "say", "that", "again"},
                   {"let", "me", "start", "over"},
                   {"let", "me", "rephrase"},
                   {"start", "over"},
                   {"try", "again"},
                   {"scratch", "that"},
                   {"one", "more", "time"},
                   {"take", "two"}};
  // Words that show the repetition is meant, as in "we tried it again"; near a repeat they veto
  // the restart.
  l.repeat_markers = {"again", "too", "also", "twice", "another"};
  l.number_words = {"zero", "one", "two",    "three",  "four",  "five",    "six",     "seven",
                    "eight", "nine", "ten", "eleven", "twelve", "twenty", "hundred", "thousand"};
  return l;
}

// The other lists stay empty, which changes the rules elsewhere: function words are judged by
// length, numbers by digits alone, no line counts as a cue, and a false start with words left
// between its attempts is refused.
RestartLexicon markers_only(std::vector<std::string> markers) {
  RestartLexicon l;
  l.repeat_markers = std::move(markers);
  return l;
}

// --- Working records ------------------------------------------------------------

enum class Break : std::uint8_t { None, Pause, Hesitation };

// One spoken word that takes part in the comparison. Filler sounds, hidden words and bare
// punctuation get no token, so a token's position is not its word index; the word field leads
// back.
struct Token {
  std::string key;
  bool has_stem = false;  // the word was cut off; the key is its stem
  std::size_t word = 0;
  double start = 0;
  double end = 0;
  // Equal keys share an id within one detector, so comparing ids is enough to compare words.
  std::uint32_t id = 0;
  bool function = false;
  bool number = false;
  bool opener = false;
  bool conjunction = false;
  bool interjection = false;
  bool repeat_marker = false;
  bool ends_sentence = false;
  bool trails_off = false;
  bool filler_before = false;
  // How strongly this token is set off from the one before it. The enumerators rise in strength
  // and are compared with ">", so their order matters.
  Break brk = Break::None;
  double mid() const { return (start + end) * 0.5; }
};

// A cut-off word matches a whole word that begins with its stem: "wor-" matches both "world" and
// "work", though these two do not match each other. Two stems, or two whole words, need the same
// id.
bool match(const Token& a, const Token& b) {
  if (a.id == b.id) return true;
  if (a.has_stem == b.has_stem) return false;
  const Token& stem = a.has_stem ? a : b;
  const Token& other = a.has_stem ? b : a;
  return other.key.starts_with(stem.key);
}

// Token positions: abandon up to but not including kept is dropped, and end is the last token of
// the kept attempt that still repeats the earlier one.
struct Record {
  std::size_t abandon = 0;
  std::size_t kept = 0;
  std::size_t end = 0;
  std::uint32_t attempts = 2;
  RestartKind kind = RestartKind::FalseStart;
  // The four positions below mean something only when this is set.
  bool has_spans = false;
  std::size_t a_first = 0, a_last = 0, b_first = 0, b_last = 0;
};

// Holds views of the caller's words, ranges and cut times, which must outlive it. run() has to
// come before tokens() and be called once, as make_tokens() appends to the list.
class Detector {
 public:
  Detector(std::span<const Word> words, std::span<const TimeRange> kept, std::span<const double> cut_times,
           std::string_view language, const RestartOptions& options)
      : words_(words),
        kept_(kept),
        cut_times_(cut_times),
        lex_(restarts::lexicon_for(language)),
        sounds_(fillers::profile_for(language).sounds),
        opt_(options) {}

  std::vector<Record> run() {
    make_tokens();
    std::vector<Record> out;
    if (tokens_.size() < 2) return out;
    std::size_t seg_start = 0;
    for (std::size_t k = 1; k <= tokens_.size(); ++k) {
      // The loop goes one past the last token to close the final segment. The size test has to
      // come first, because starts_segment(k) reads token k.
      if (k == tokens_.size() || starts_segment(k)) {
        auto recs = segment(seg_start, k);
        out.insert(out.end(), recs.begin(), recs.end());
        seg_start = k;
      }
    }
    return out;
  }

  const std::vector<Token>& tokens() const { return tokens_; }

  bool inside_kept(const Word& w) const {
    // The midpoint decides, and a range excludes its end: a word from 900 to 1100 belongs to the
    // range starting at 1000, not to the one ending there. Touching ranges therefore never both
    // claim a word through that point.
    const double m = (w.start_ms + w.end_ms) * 0.5;
    return std::any_of(kept_.begin(), kept_.end(), [&](const TimeRange& r) { return r.start <= m && m < r.end; });
  }

 private:
  // Measures the pause as it is heard in the edit, without the time cut out. From 1000 to 3000,
  // with 0 to 1200 and 2900 to 5000 kept, it is 200 + 100 = 300 ms. Overlapping words give 0.
  double kept_gap(double a, double b) const {
    if (a >= b || kept_.empty()) return 0;
    double sum = 0;
    for (const auto& s : kept_) sum += std::fmax(0.0, std::fmin(b, s.end) - std::fmax(a, s.start));
    return sum;
  }

  void make_tokens() {
    std::unordered_map<std::string, std::uint32_t> ids;
    // These remember what was skipped since the last token, so that the next token's break can
    // reflect it.
    bool filler_seen = false, hidden_seen = false;
    for (std::size_t wi = 0; wi < words_.size(); ++wi) {
      const Word& w = words_[wi];
      if (w.kind != WordKind::Speech || !inside_kept(w)) continue;
      std::string norm = edit::match_key(w.text);
      const std::u32string chars = unicode::code_points(norm);
      if (chars.empty() || std::none_of(chars.begin(), chars.end(), unicode::is_alphanumeric)) continue;
      // Tested before hidden, so that a hidden filler still counts as a hesitation; a hidden word
      // of another sort makes just a pause.
      if (contains(sounds_, norm)) {
        filler_seen = true;
        continue;
      }
      if (w.hidden) {
        hidden_seen = true;
        continue;
      }
      Token t;
      if (norm.ends_with('-')) {
        std::string stem = norm;
        while (!stem.empty() && stem.back() == '-') stem.pop_back();
        if (!stem.empty()) {
          t.key = std::move(stem);
          t.has_stem = true;
        } else {
          t.key = norm;
        }
      } else {
        t.key = norm;
      }
      t.word = wi;
      t.start = w.start_ms;
      t.end = w.end_ms;
      // Ids count up in order of first appearance. try_emplace leaves a known key's id as it is.
      t.id = ids.try_emplace(t.key, static_cast<std::uint32_t>(ids.size())).first->second;
      // Without a word list, keys under three characters stand in for function words. Characters
      // are counted, not bytes, so "né" counts as two.
      t.function = lex_.function_words.empty() ? unicode::count_scalars(t.key) < 3 : contains(lex_.function_words, t.key);
      // "1,000" and "3.5" are numbers, "3rd" is not; at least one digit is required.
      const bool digits = std::any_of(t.key.begin(), t.key.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                          std::all_of(t.key.begin(), t.key.end(),
                                      [](char c) { return (c >= '0' && c <= '9') || c == ',' || c == '.'; });
      t.number = digits || contains(lex_.number_words, t.key);
      t.opener = contains(lex_.openers, t.key);
      t.conjunction = contains(lex_.conjunctions, t.key);
      t.interjection = contains(lex_.interjections, t.key);
      t.repeat_marker = contains(lex_.repeat_markers, t.key);
      // The marks are read from the word's own text, because the key has lost its outer
      // punctuation.
      t.ends_sentence = restarts::ends_sentence(w.text);
      t.trails_off = trails_off(w.text);
      t.filler_before = filler_seen;
      if (!tokens_.empty()) {
        const Token& p = tokens_.back();
        const double gap = kept_gap(p.end, t.start);
        // A long gap is a hesitation only in mid-sentence: 600 ms after "the" is one, while 600 ms
        // after "done." is an ordinary pause.
        if (filler_seen || p.trails_off || (gap >= 500 && !p.ends_sentence)) {
          t.brk = Break::Hesitation;
        } else {
          const std::u32string ptext = strip_closing(words_[p.word].text);
          const bool punct = !ptext.empty() && (ptext.back() == U',' || ptext.back() == U':' || ptext.back() == U';');
          if (gap >= 250 || hidden_seen || punct || p.ends_sentence) t.brk = Break::Pause;
        }
      }
      tokens_.push_back(std::move(t));
      // Cleared once a token has taken them up; otherwise a single filler would mark the tokens
      // after it as well.
      filler_seen = hidden_seen = false;
    }
  }

  bool starts_segment(std::size_t k) const {
    const Token& a = tokens_[k - 1];
    const Token& b = tokens_[k];
    if (kept_gap(a.end, b.start) >= opt_.segment_gap_ms) return true;
    // A cut belongs to the gap between two midpoints, the later one included. With midpoints at
    // 1000 and 1400, a cut at 1400 splits before the second word and not again after it.
    return std::any_of(cut_times_.begin(), cut_times_.end(), [&](double t) { return a.mid() < t && t <= b.mid(); });
  }

  // Records of one segment, positions counted from the whole token list.
  std::vector<Record> segment(std::size_t from, std::size_t to) {
    const std::span<const Token> seg(tokens_.data() + from, to - from);
    if (seg.size() < 2) return {};
    std::vector<Record> starts = false_starts(seg);
    std::vector<Record> lines = lines_said_twice(seg, starts);
    for (auto& p : lines) {
      for (const auto& r : starts) {
        if (r.kept == p.abandon) {
          p.abandon = r.abandon;
          break;
        }
      }
    }
    std::vector<Record> out = lines;
    // A false start inside the stretch a repeated line drops would report the same words twice.
    for (const auto& r : starts) {
      const bool inside = std::any_of(lines.begin(), lines.end(),
                                      [&](const Record& p) { return r.abandon >= p.abandon && r.kept <= p.kept; });
      if (!inside) out.push_back(r);
    }
    // Both searches count from the segment's first token, while detect_restarts indexes the whole
    // list: in a segment starting at 20, position 3 becomes 23.
    for (auto& r : out) {
      r.abandon += from;
      r.kept += from;
      r.end += from;
      r.a_first += from;
      r.a_last += from;
      r.b_first += from;
      r.b_last += from;
    }
    return out;
  }

  std::vector<Record> false_starts(std::span<const Token> t) const {
    const std::size_t n = t.size();
    std::vector<Record> recs;
    // Where the scan went on after an accepted repeat; n when it did not.
    std::size_t chain_at = n;
    std::size_t i = 0;
    while (i + 1 < n) {
      // A cut-off word followed by its completion.
      if (t[i].has_stem && !t[i + 1].has_stem && t[i + 1].key.starts_with(t[i].key)) {
        recs.push_back(Record{i, i + 1, i + 1, 2, RestartKind::FalseStart});
        chain_at = n;
        i += 1;
        continue;
      }
      struct Candidate {
        std::size_t m, j;
      };
      std::vector<Candidate> cands;
      // A repeat needs two matching words and the attempts may not overlap, so j = i + 1 could
      // never qualify.
      for (std::size_t j = i + 2; j < n; ++j) {
        // Written as a negated "<=" so that a time that is not a number ends the search too.
        if (!(t[j].start - t[i].start <= opt_.max_false_start_ms)) break;
        if (!match(t[j], t[i])) continue;
        // The run is capped at j - i, which keeps the first attempt from reaching into the second.
        std::size_t m = 0;
        while (j + m < n && m < j - i && match(t[i + m], t[j + m])) ++m;
        if (m >= 2 && j - i - m <= 4) cands.push_back({m, j});
      }
      // The longest repeat is tried first, the nearest one on a tie; later candidates get their
      // turn only if the earlier ones are refused.
      std::stable_sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
        return a.m != b.m ? a.m > b.m : a.j < b.j;
      });
      bool taken = false;
      for (const auto& [m, j] : cands) {
        auto r = accept_false_start(t, i, m, j);
        if (!r) continue;
        // The scan arrived here straight from an accepted repeat, so this is a further attempt at
        // the same words, and the record grows instead of a second one starting.
        if (chain_at == i && !recs.empty()) {
          recs.back().kept = *r;
          recs.back().end = j + m - 1;
          recs.back().attempts += 1;
        } else {
          recs.push_back(Record{i, *r, j + m - 1, 2, RestartKind::FalseStart});
        }
        chain_at = j;
        i = j;
        taken = true;
        break;
      }
      if (!taken) {
        // n stands for no chain, as i stays below it in the loop.
        chain_at = n;
        i += 1;
      }
    }
    return recs;
  }

  // The kept position when the candidate passes every test.
  std::optional<std::size_t> accept_false_start(std::span<const Token> t, std::size_t i, std::size_t m,
                                                std::size_t j) const {
    const std::size_t n = t.size();
    bool same_id = true, all_numbers = true;
    for (std::size_t k = i; k < i + m; ++k) {
      same_id = same_id && t[k].id == t[i].id;
      all_numbers = all_numbers && t[k].number;
    }
    // One word said over and over ("very very") or a run of numbers is taken for emphasis or
    // counting.
    if (same_id || all_numbers) return std::nullopt;
    // The last token of the run is left out of this test: the first attempt may end or trail off
    // there, but not earlier.
    for (std::size_t k = i; k + 1 < i + m; ++k) {
      if (t[k].ends_sentence || t[k].trails_off) return std::nullopt;
    }
    // An opener ("so", "and") said before the second attempt belongs to it.
    std::size_t r = j;
    Break b = t[j].brk;
    // In "we should, and we should go" the pause lies before "and", so the kept attempt starts at
    // "and". The position test makes sure the opener lies between the attempts and is not part of
    // the first.
    if (j >= i + m + 1 && t[j - 1].opener && t[j - 1].brk > b) {
      r = j - 1;
      b = t[j - 1].brk;
    }
    // The same for two openers in a row, as in "we should, and so we should go".
    if (j >= i + m + 2 && t[j - 2].opener && t[j - 1].opener && t[j - 2].brk > b) {
      r = j - 2;
      b = t[j - 2].brk;
    }
    if (r == i + m) {
      // Attempts that follow each other directly need a break between them, unless four or more
      // words repeat.
      if (m < 4 && b == Break::None) return std::nullopt;
    } else {
      if (lex_.function_words.empty() || m < 3) return std::nullopt;
      const std::span<const Token> x = t.subspan(i + m, r - (i + m));
      const bool interjected = std::any_of(x.begin(), x.end(), [](const Token& k) { return k.interjection; });
      if (!interjected && b != Break::Hesitation) return std::nullopt;
      // A content word in between was said in the first attempt alone, and cutting it would lose
      // something.
      if (std::any_of(x.begin(), x.end(),
                      [](const Token& k) { return !k.function && !k.has_stem && !k.interjection; })) {
        return std::nullopt;
      }
      // A conjunction just before the second attempt ties it to the first, so both belong to one
      // sentence.
      if (x.back().conjunction && !x.back().interjection) return std::nullopt;
    }
    // The second attempt has to go on differently at some point. If it matches up to the segment's
    // end, nothing shows that the speaker corrected anything, and it is not a false start.
    bool never_departs = true;
    for (std::size_t k = 0; j + k < n; ++k) {
      if (!match(t[i + k], t[j + k])) {
        never_departs = false;
        break;
      }
    }
    if (never_departs) return std::nullopt;
    for (std::size_t k = std::min(j + m, n); k < std::min(j + m + 3, n); ++k) {
      if (t[k].repeat_marker) return std::nullopt;
    }
    return r;
  }

  double weight(const Token& t) const { return t.function ? 0.4 : 1.0; }

  // A short line holding one of the cue phrases anywhere in it, such as "okay let me try that
  // again". Keys have to be equal here; a cut-off stem does not stand in for a word.
  bool is_cue_line(std::span<const Token> t, const std::vector<std::size_t>& line) const {
    if (line.size() > 6) return false;
    for (const auto& phrase : lex_.cue_phrases) {
      for (std::size_t s = 0; s + phrase.size() <= line.size(); ++s) {
        bool all = true;
        for (std::size_t k = 0; k < phrase.size() && all; ++k) all = t[line[s + k]].key == phrase[k];
        if (all) return true;
      }
    }
    return false;
  }

  std::vector<Record> lines_said_twice(std::span<const Token> t, const std::vector<Record>& starts) const {
    const std::size_t n = t.size();
    // Tokens a false start already drops are left out, so that lines are compared as they will
    // read after that cut.
    std::vector<bool> covered(n, false);
    for (const auto& r : starts) {
      for (std::size_t k = r.abandon; k < r.kept && k < n; ++k) covered[k] = true;
    }
    std::vector<std::vector<std::size_t>> lines;
    std::optional<std::size_t> prev;
    for (std::size_t x = 0; x < n; ++x) {
      if (covered[x]) continue;
      // With no previous token a line is opened at once, which the back() below relies on. The gap
      // runs from the last uncovered token, so the time of covered ones in between counts towards
      // it.
      if (!prev || t[*prev].ends_sentence || t[*prev].trails_off || kept_gap(t[*prev].end, t[x].start) >= 700) {
        lines.emplace_back();
      }
      lines.back().push_back(x);
      prev = x;
    }

    std::vector<Record> recs;
    std::size_t c = 0;
    while (c + 1 < lines.size()) {
      const auto& a = lines[c];
      const auto* b = &lines[c + 1];
      bool h;
      std::size_t next_c;
      // A cue line is stepped over and the line behind it is compared with the one before it. The
      // cue also sets h, which allows one more missing content word. A cue with nothing after it
      // is compared like an ordinary line.
      if (is_cue_line(t, *b) && c + 2 < lines.size()) {
        b = &lines[c + 2];
        h = true;
        next_c = c + 2;
      } else {
        h = t[a.back()].trails_off || t[b->front()].filler_before;
        next_c = c + 1;
      }
      if (auto rec = compare_lines(t, a, *b, h)) {
        // A third take of the line extends the record. The stored spans describe two takes, so
        // they are switched off.
        if (!recs.empty() && recs.back().kept == a.front()) {
          recs.back().kept = b->front();
          recs.back().end = rec->end;
          recs.back().attempts += 1;
          recs.back().has_spans = false;
        } else {
          recs.push_back(*rec);
        }
        c = next_c;
      } else {
        c += 1;
      }
    }
    return recs;
  }

  // Pairs the words of two lines in order, by a common subsequence in which content words weigh
  // more, then refuses the pair if too much of the earlier line is missing from the later one.
  // Here a is the earlier line and b the later.
  std::optional<Record> compare_lines(std::span<const Token> t, const std::vector<std::size_t>& a,
                                      const std::vector<std::size_t>& b, bool h) const {
    const std::size_t min_words = opt_.min_line_words;
    // A line ending in "and" or "because" goes on in the next one and is no finished attempt.
    if (t[a.back()].conjunction) return std::nullopt;
    if (!(t[b.front()].start - t[a.front()].start <= opt_.max_line_ms)) return std::nullopt;
    if (a.size() > 40 || a.size() < min_words || b.size() < min_words) return std::nullopt;
    // A long second line is looked at only so far as it could repeat the first: for 5 words, its
    // first 12.
    const std::size_t na = a.size(), nb = std::min(b.size(), 2 * na + 2);
    auto ta = [&](std::size_t k) -> const Token& { return t[a[k]]; };
    auto tb = [&](std::size_t k) -> const Token& { return t[b[k]]; };

    // Cell (x, y) holds the weight paired between a from x on and b from y on. The extra row and
    // column stay 0, and filling from the end lets the pairs be read off from the front.
    std::vector<double> d((na + 1) * (nb + 1), 0.0);
    auto at = [&](std::size_t x, std::size_t y) -> double& { return d[x * (nb + 1) + y]; };
    for (std::size_t x = na; x-- > 0;) {
      for (std::size_t y = nb; y-- > 0;) {
        at(x, y) = match(ta(x), tb(y)) ? at(x + 1, y + 1) + weight(ta(x)) : std::max(at(x + 1, y), at(x, y + 1));
      }
    }
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    std::size_t x = 0, y = 0;
    while (x < na && y < nb) {
      // The small tolerance takes up rounding in the summed weights.
      if (match(ta(x), tb(y)) && std::abs(at(x, y) - at(x + 1, y + 1) - weight(ta(x))) < 1e-9) {
        pairs.emplace_back(x, y);
        ++x;
        ++y;
      } else if (at(x + 1, y) >= at(x, y + 1)) {
        ++x;
      } else {
        ++y;
      }
    }
    if (pairs.size() < min_words) return std::nullopt;
    // The repeat has to begin within the first three words of both lines.
    if (pairs.front().first > 2 || pairs.front().second > 2) return std::nullopt;
    const std::size_t last_b = pairs.back().second;
    // Keeps the second take from being stretched too far: for 6 words the last pair may lie at
    // index 10 at most, as 6 + 3 + 2 = 11.
    if (last_b >= na + na / 2 + 2) return std::nullopt;

    std::vector<bool> a_paired(na, false), b_paired(nb, false);
    double paired_weight = 0;
    std::size_t paired_content = 0;
    for (const auto& [pa, pb] : pairs) {
      a_paired[pa] = b_paired[pb] = true;
      paired_weight += weight(ta(pa));
      if (!ta(pa).function) ++paired_content;
    }
    double weight_a = 0, weight_b = 0;
    std::size_t content_a = 0, unpaired_content = 0;
    for (std::size_t k = 0; k < na; ++k) {
      weight_a += weight(ta(k));
      if (!ta(k).function) {
        ++content_a;
        if (!a_paired[k]) ++unpaired_content;
      }
      // A number missing from the second line means other content, as in "chapter two" and
      // "chapter three".
      if (ta(k).number && !a_paired[k]) return std::nullopt;
    }
    // Counts b up to its last paired word, so that a second take which goes on further is not
    // marked down for it.
    for (std::size_t k = 0; k <= last_b; ++k) weight_b += weight(tb(k));
    if (paired_weight < opt_.min_line_overlap * std::max(weight_a, weight_b)) return std::nullopt;
    if (paired_content < 2) return std::nullopt;
    // The division drops the remainder: five content words allow no loss, or one with h set, and
    // twelve allow two.
    const std::size_t allowed = content_a / 6 + (h ? 1 : 0);
    if (unpaired_content > allowed) return std::nullopt;
    // A marker found in both lines is paired and does no harm; one that is new in the second line,
    // such as "again", shows the repetition is meant.
    for (std::size_t k = 0; k <= last_b; ++k) {
      if (tb(k).repeat_marker && !b_paired[k]) return std::nullopt;
    }
    for (std::size_t k = last_b + 1; k < std::min(last_b + 4, nb); ++k) {
      if (tb(k).repeat_marker) return std::nullopt;
    }
    Record r;
    r.abandon = a.front();
    r.kept = b.front();
    // The last paired word, whereas b_last below is the end of the whole line.
    r.end = b[last_b];
    r.attempts = 2;
    r.kind = RestartKind::RepeatedLine;
    r.has_spans = true;
    r.a_first = a.front();
    r.a_last = a.back();
    r.b_first = b.front();
    r.b_last = b.back();
    return r;
  }

  std::span<const Word> words_;
  std::span<const TimeRange> kept_;
  std::span<const double> cut_times_;
  // This and sounds_ refer to tables that live until the program ends.
  const RestartLexicon& lex_;
  const std::vector<std::string>& sounds_;
  RestartOptions opt_;
  std::vector<Token> tokens_;
};

// Limits the value before the cast, since converting a double outside the integer's range is
// undefined. The upper constant rounds to 2^63 as a double, hence ">=".
std::int64_t rounded_ms(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::round(v);
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace

std::vector<Restart> detect_restarts(std::span<const Word> words, std::span<const TimeRange> kept,
                                     std::span<const double> cut_times, std::string_view language,
                                     std::span<const std::string> dismissed, const RestartOptions& options) {
  Detector det(words, kept, cut_times, language, options);
  const std::vector<Record> records = det.run();
  const auto& tokens = det.tokens();

  // Goes back from tokens to words, so fillers and hidden words between two attempts are cut along
  // with them.
  auto kept_speech = [&](std::size_t from, std::size_t to_exclusive) {
    std::vector<std::size_t> out;
    for (std::size_t w = from; w < to_exclusive && w < words.size(); ++w) {
      if (words[w].kind == WordKind::Speech && det.inside_kept(words[w])) out.push_back(w);
    }
    return out;
  };

  std::vector<Restart> out;
  for (const auto& rec : records) {
    Restart r;
    const std::size_t wa = tokens[rec.abandon].word, wk = tokens[rec.kept].word;
    r.cut_words = kept_speech(wa, wk);
    // cut_words.back() is read below and needs at least one word.
    if (r.cut_words.empty()) continue;
    if (rec.has_spans) {
      r.first_words = kept_speech(tokens[rec.a_first].word, tokens[rec.a_last].word + 1);
      r.second_words = kept_speech(tokens[rec.b_first].word, tokens[rec.b_last].word + 1);
    }
    // Built from rounded times, so that a dismissed restart is known again on a later run: starts
    // of 1200.4 and 3449.6 give "restart-1200-3450". Another format would no longer match keys
    // already dismissed.
    r.key = "restart-" + std::to_string(rounded_ms(words[wa].start_ms)) + "-" +
            std::to_string(rounded_ms(words[wk].start_ms));
    if (std::find(dismissed.begin(), dismissed.end(), r.key) != dismissed.end()) continue;
    r.cut_start_ms = words[wa].start_ms;
    r.cut_end_ms = words[r.cut_words.back()].end_ms;
    r.kept_start_ms = words[wk].start_ms;
    r.kept_end_ms = words[tokens[rec.end].word].end_ms;
    r.attempts = rec.attempts;
    r.kind = rec.kind;
    out.push_back(std::move(r));
  }
  // Within a segment the repeated lines come before the false starts, so the list is not yet in
  // time order.
  std::stable_sort(out.begin(), out.end(), [](const Restart& a, const Restart& b) {
    return timeline::total_less(a.cut_start_ms, b.cut_start_ms);
  });
  return out;
}

namespace restarts {

// Stricter than edit::ends_sentence about an ellipsis but tolerant of trailing white space:
// "Wait..." does not end a sentence here, "Done. " does.
bool ends_sentence(std::string_view text) {
  const std::u32string s = strip_closing(text);
  std::u32string t = s;
  while (!t.empty() && unicode::is_white_space(t.back())) t.pop_back();
  const std::size_t n = t.size();
  // Tested before the single period, which three dots would otherwise pass as.
  if (n >= 3 && t[n - 1] == U'.' && t[n - 2] == U'.' && t[n - 3] == U'.') return false;
  if (n > 0) {
    const char32_t c = t.back();
    if (c == U'\u2013' || c == U'\u2014' || c == U'\u2026' || c == U'-') return false;
  }
  if (s.empty()) return false;
  return s.back() == U'.' || s.back() == U'?' || s.back() == U'!';
}

const RestartLexicon& lexicon_for(std::string_view language) {
  static const RestartLexicon kEnglish = english();
  static const RestartLexicon kGerman = markers_only({"nochmal", "nochmals", "wieder", "erneut", "auch"});
  static const RestartLexicon kFrench = markers_only({"encore", "aussi", "nouveau"});
  static const RestartLexicon kSpanish = markers_only({"otra", "nuevo", "nuevamente", "también"});
  static const RestartLexicon kPortuguese = markers_only({"novamente", "outra", "novo", "também"});
  static const RestartLexicon kItalian = markers_only({"ancora", "nuovo", "anche"});
  static const RestartLexicon kPolish = markers_only({"znowu", "jeszcze", "ponownie", "też", "także"});
  static const RestartLexicon kDutch = markers_only({"nog", "weer", "opnieuw", "ook"});
  static const RestartLexicon kNone;
  const auto lang = fillers::parse_language(language);
  // An unknown language gets empty lists, not an error; detection still runs, with the length rule
  // for function words and no markers to veto.
  if (!lang) return kNone;
  switch (*lang) {
    case FillerLanguage::En:
      return kEnglish;
    case FillerLanguage::De:
      return kGerman;
    case FillerLanguage::Fr:
      return kFrench;
    case FillerLanguage::Es:
      return kSpanish;
    case FillerLanguage::Pt:
      return kPortuguese;
    case FillerLanguage::It:
      return kItalian;
    case FillerLanguage::Pl:
      return kPolish;
    case FillerLanguage::Nl:
      return kDutch;
  }
  return kNone;
}

std::vector<Slice> cut_restarts(std::span<const Slice> slices, std::span<const Word> words,
                                std::span<const Restart> restarts) {
  std::vector<std::size_t> all;
  for (const auto& r : restarts) all.insert(all.end(), r.cut_words.begin(), r.cut_words.end());
  // Restarts may share words, so the indices are sorted and made distinct before the cut.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  if (all.empty()) return {slices.begin(), slices.end()};
  return transcript::cut_words(slices, words, all);
}

}  // namespace restarts
}  // namespace palvoro
