/*
 * Walks through the note phrases in order and finds where each was spoken. align_notes reduces the
 * transcript to tokens, runs align_phrase on a window around a moving cursor, and records the
 * phrase as matched or skipped; word_fixes then proposes spellings from the notes, and tokens no
 * phrase covered become unscripted. apply_fixes is a separate step that edits a copy of the words.
 * Three kinds of index are in play: positions in the window, positions among the spoken tokens,
 * and indices into the transcript words, which are what the results hold.
 */
#include "project/src/speaker_notes/align.h"

#include <algorithm>
#include <limits>

#include "base/src/unicode.h"
#include "project/src/transcript/edit.h"

namespace palvoro::align {

namespace {

constexpr double kMatchSim = 0.7;   // a spoken word stands for a note word
constexpr double kJoinSim = 0.75;   // two words joined stand for one
// A mismatch costs more than one gap but less than two (0.8 against 1.2), so a badly recognised
// word is lined up with its note word rather than left as an extra and a missing one.
constexpr double kMismatch = -0.8;
constexpr double kGap = -0.6;
constexpr std::size_t kWindowBack = 60;
constexpr std::size_t kWindowAhead = 900;

bool is_upper_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= 0xC0 && unicode::is_uppercase(c)); }

// Records which neighbouring cell a score came from; None marks where an alignment begins and ends
// the walk back.
enum class Dir : std::uint8_t { None, Pair, Extra, Missing, Merge, Split };

}  // namespace

// Tokens leave out sound labels, rejected words and hesitations, so token positions differ from
// word indices. If word 0 is a hesitation, token 0 may carry word 1.
std::vector<SpokenToken> spoken_tokens(std::span<const Word> words, FunctionRef<bool(std::size_t)> keep) {
  std::vector<SpokenToken> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].kind == WordKind::SoundLabel || !keep(i)) continue;
    std::string norm = speaker_notes::normalize_word(words[i].text);
    if (norm.empty() || speaker_notes::is_hesitation(norm)) continue;
    out.push_back({std::move(norm), i});
  }
  return out;
}

// Local alignment by dynamic programming: H(i, j) is the best score of an alignment ending at
// spoken token i and note token j, never below 0, so it may begin and end anywhere in both. The
// returned score is not that value but the note weight that was matched. None when either side is
// empty or nothing scores above 0.
std::optional<PhraseAlignment> align_phrase(std::span<const NoteToken> n, std::span<const SpokenToken> s) {
  const std::size_t nn = n.size(), k = s.size();
  if (nn == 0 || k == 0) return std::nullopt;
  using speaker_notes::similarity;
  const std::size_t cols = nn + 1;
  std::vector<double> h((k + 1) * cols, 0.0);
  std::vector<Dir> d((k + 1) * cols, Dir::None);
  auto H = [&](std::size_t i, std::size_t j) -> double& { return h[i * cols + j]; };
  auto D = [&](std::size_t i, std::size_t j) -> Dir& { return d[i * cols + j]; };
  constexpr double kUnavailable = std::numeric_limits<double>::lowest();

  // Joined texts are made once per row and column, not once per cell.
  std::vector<std::string> joined_spoken(k + 1), joined_notes(nn + 1);
  // Entry i joins the two tokens that end at row i, which are s[i - 2] and s[i - 1] because rows
  // count from 1.
  for (std::size_t i = 2; i <= k; ++i) joined_spoken[i] = s[i - 2].text + s[i - 1].text;
  for (std::size_t j = 2; j <= nn; ++j) joined_notes[j] = n[j - 2].norm + n[j - 1].norm;

  double best = 0;
  std::size_t bi = 0, bj = 0;
  bool any = false;
  for (std::size_t i = 1; i <= k; ++i) {
    for (std::size_t j = 1; j <= nn; ++j) {
      const double w = n[j - 1].weight;
      const double sim = similarity(s[i - 1].text, n[j - 1].norm);
      // A match earns twice its similarity times the note word's weight: 0.9 at weight 1 gives
      // 1.8. Below the threshold the pair costs 0.8 but remains possible.
      const double pair = (sim >= kMatchSim ? sim * 2 * w : kMismatch) + H(i - 1, j - 1);
      const double extra = H(i - 1, j) + kGap;
      const double missing = H(i, j - 1) + kGap;
      double merge = kUnavailable, split = kUnavailable;
      // A minor note word may not absorb two spoken words.
      if (i >= 2 && !speaker_notes::is_minor_word(n[j - 1].norm)) {
        const double c = similarity(joined_spoken[i], n[j - 1].norm);
        if (c >= kJoinSim) merge = c * 2 * w + H(i - 2, j - 1);
      }
      if (j >= 2) {
        const double c = similarity(s[i - 1].text, joined_notes[j]);
        if (c >= kJoinSim) split = c * 2 * (n[j - 2].weight + w) + H(i - 1, j - 2);
      }
      double v = 0;
      Dir dir = Dir::None;
      // Pair is tried first and later choices must be strictly better, so ties go to the earlier
      // one in this order.
      if (pair > 0) {
        v = pair;
        dir = Dir::Pair;
      }
      if (extra > v) v = extra, dir = Dir::Extra;
      if (missing > v) v = missing, dir = Dir::Missing;
      if (merge > v) v = merge, dir = Dir::Merge;
      if (split > v) v = split, dir = Dir::Split;
      H(i, j) = v;
      D(i, j) = dir;
      // The strict comparison keeps the first of several equally good end cells, the one reached
      // earliest in the speech.
      if (!any || v > best) {
        best = v;
        bi = i;
        bj = j;
        any = true;
      }
    }
  }
  if (!(best > 0)) return std::nullopt;

  PhraseAlignment out;
  std::size_t i = bi, j = bj;
  // The walk goes from the best cell back to where its score started. Merge and Split are set only
  // from row or column 2 on, so subtracting 2 cannot wrap around.
  while (i > 0 && j > 0 && D(i, j) != Dir::None) {
    switch (D(i, j)) {
      case Dir::Pair:
        out.steps.push_back({AlignStep::Kind::Pair, i - 1, j - 1});
        --i;
        --j;
        break;
      case Dir::Extra:
        // The 0 for the note is a filler, as is the spoken 0 of a Missing step; neither is a real
        // position.
        out.steps.push_back({AlignStep::Kind::Extra, i - 1, 0});
        --i;
        break;
      case Dir::Missing:
        out.steps.push_back({AlignStep::Kind::Missing, 0, j - 1});
        --j;
        break;
      case Dir::Merge:
        out.steps.push_back({AlignStep::Kind::Merge, i - 2, j - 1});
        i -= 2;
        j -= 1;
        break;
      case Dir::Split:
        out.steps.push_back({AlignStep::Kind::Split, i - 1, j - 2});
        i -= 1;
        j -= 2;
        break;
      case Dir::None:
        break;
    }
  }
  std::reverse(out.steps.begin(), out.steps.end());
  // Adds up the weight of the note words that were really matched. A mismatched pair stays among
  // the steps but adds nothing, which lets align_notes divide by the phrase's total weight to get
  // coverage.
  for (const auto& st : out.steps) {
    switch (st.kind) {
      case AlignStep::Kind::Pair:
        if (similarity(s[st.spoken].text, n[st.note].norm) >= kMatchSim) out.score += n[st.note].weight;
        break;
      case AlignStep::Kind::Merge:
        out.score += n[st.note].weight;
        break;
      case AlignStep::Kind::Split:
        out.score += n[st.note].weight + n[st.note + 1].weight;
        break;
      default:
        break;
    }
  }
  return out;
}

// Decides whether a note word is telling enough to overwrite a spoken one. A capital after the
// first letter counts anywhere, but a leading capital does not count at the phrase start, where it
// may just open a sentence: "Anna" passes at k = 2 and not at k = 0. Otherwise six characters are
// needed.
bool is_distinctive(std::span<const NoteToken> phrase, std::size_t k) {
  const NoteToken& t = phrase[k];
  const std::u32string r = unicode::code_points(speaker_notes::trim_to_alphanumeric(t.raw));
  if (speaker_notes::is_minor_word(t.norm) || r.size() < 3) return false;
  if (std::any_of(r.begin() + 1, r.end(), is_upper_letter)) return true;
  if (k > 0 && is_upper_letter(r[0])) return true;
  return r.size() >= 6;
}

// Takes leading punctuation from the first word and trailing punctuation from the last: "(foo" and
// "bar," with the text "foobar" give "(foobar,". Punctuation between the two is dropped.
std::string keep_punctuation(std::span<const Word> words, std::size_t first, std::size_t last, std::string_view text) {
  const std::u32string a = unicode::code_points(words[first].text), b = unicode::code_points(words[last].text);
  std::string out;
  for (char32_t c : a) {
    if (unicode::is_alphanumeric(c)) break;
    unicode::append_utf8(out, c);
  }
  out += text;
  std::size_t from = b.size();
  while (from > 0 && !unicode::is_alphanumeric(b[from - 1])) --from;
  for (std::size_t i = from; i < b.size(); ++i) unicode::append_utf8(out, b[i]);
  return out;
}

std::vector<WordFix> word_fixes(std::span<const NoteToken> phrase, std::span<const SpokenToken> window,
                                std::span<const Word> words, const PhraseAlignment& alignment) {
  using speaker_notes::trim_to_alphanumeric;
  const auto& steps = alignment.steps;
  // Equality of the normalized texts, stricter than the similarity that forms a Pair. Extra and
  // Missing steps fail it, so they also block a fix beside them.
  auto exact = [&](const AlignStep& st) {
    return st.kind == AlignStep::Kind::Pair && window[st.spoken].text == phrase[st.note].norm;
  };
  std::vector<WordFix> out;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    // Only a step between exact matches is trusted enough to fix.
    if (k > 0 && !exact(steps[k - 1])) continue;
    if (k + 1 < steps.size() && !exact(steps[k + 1])) continue;
    const AlignStep& st = steps[k];
    switch (st.kind) {
      case AlignStep::Kind::Pair: {
        const std::size_t w = window[st.spoken].word;
        const std::string_view spoken = trim_to_alphanumeric(words[w].text);
        const std::string_view note = trim_to_alphanumeric(phrase[st.note].raw);
        if (window[st.spoken].text == phrase[st.note].norm) {
          if (spoken == note) break;
          // With equal normalized forms only a difference in case is corrected, such as "dna" to
          // "DNA"; other differences in writing stay as spoken.
          if (unicode::to_lower(spoken) != unicode::to_lower(note)) break;
        } else if (speaker_notes::similarity(window[st.spoken].text, phrase[st.note].norm) < 0.6) {
          // Pairs under kMatchSim can be among the steps as mismatches; those from 0.6 up are
          // still close enough to be corrected.
          break;
        }
        if (is_distinctive(phrase, st.note)) out.push_back({keep_punctuation(words, w, w, note), w, w});
        break;
      }
      case AlignStep::Kind::Merge: {
        const std::size_t w1 = window[st.spoken].word, w2 = window[st.spoken + 1].word;
        // Tokens next to each other may have dropped words between them, such as a hesitation. The
        // fix replaces the whole range, so the words themselves must adjoin.
        if (w2 == w1 + 1 && is_distinctive(phrase, st.note)) {
          out.push_back({keep_punctuation(words, w1, w2, trim_to_alphanumeric(phrase[st.note].raw)), w1, w2});
        }
        break;
      }
      case AlignStep::Kind::Split: {
        const std::size_t w = window[st.spoken].word;
        // One distinctive half is enough, since both note words replace the single spoken one.
        if (is_distinctive(phrase, st.note) || is_distinctive(phrase, st.note + 1)) {
          std::string text(trim_to_alphanumeric(phrase[st.note].raw));
          text += ' ';
          text += trim_to_alphanumeric(phrase[st.note + 1].raw);
          out.push_back({keep_punctuation(words, w, w, text), w, w});
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

NotesAlignment align_notes(const SpeakerNotes& notes, std::span<const Word> words,
                           FunctionRef<bool(std::size_t)> keep) {
  NotesAlignment out;
  const std::vector<SpokenToken> spoken = spoken_tokens(words, keep);
  // Without note tokens the result stays entirely empty; spoken words are not listed as unscripted
  // either.
  if (notes.tokens.empty()) return out;
  const std::size_t total_spoken = spoken.size();
  std::vector<bool> covered(total_spoken, false);
  std::size_t cursor = 0;
  // Last word of the latest matched phrase, telling where a skipped phrase would have come; empty
  // until something matches.
  std::optional<std::size_t> previous;
  const std::span<const NoteToken> all_tokens(notes.tokens);

  for (std::size_t p = 0; p < notes.phrases.size(); ++p) {
    const NotePhrase& ph = notes.phrases[p];
    if (ph.token_start >= ph.token_end || ph.token_end > notes.tokens.size()) continue;
    const std::span<const NoteToken> toks = all_tokens.subspan(ph.token_start, ph.token_end - ph.token_start);
    // With the cursor at 100 the window runs from token 40 up to 1000. The cursor moves only on a
    // match, so skipped phrases do not push the window along.
    const std::size_t lo = cursor >= kWindowBack ? cursor - kWindowBack : 0;
    const std::size_t hi = std::min(total_spoken, cursor + kWindowAhead);
    std::optional<PhraseAlignment> al;
    std::span<const SpokenToken> window;
    if (lo < hi) {
      window = std::span<const SpokenToken>(spoken).subspan(lo, hi - lo);
      al = align_phrase(toks, window);
    }
    double total = 0;
    for (const auto& t : toks) total += t.weight;
    // Longer phrases need half their weight matched. One or two tokens need practically all of it,
    // so a two-word phrase of equal weights with one word found is skipped.
    const double threshold = toks.size() >= 3 ? 0.5 : 0.99;
    if (al && total > 0 && al->score / total >= threshold) {
      std::optional<std::size_t> first, last;
      for (const auto& st : al->steps) {
        std::size_t a, b;
        if (st.kind == AlignStep::Kind::Pair || st.kind == AlignStep::Kind::Split) {
          a = b = st.spoken;
        } else if (st.kind == AlignStep::Kind::Merge) {
          a = st.spoken;
          b = st.spoken + 1;
        } else {
          continue;
        }
        // Steps count within the window, so lo is added to get positions among all spoken tokens.
        if (!first) first = lo + a;
        last = lo + b;
      }
      if (!first) continue;
      // Marks the whole span, so extra words said inside a matched phrase are not reported as
      // unscripted.
      for (std::size_t t = *first; t <= *last; ++t) covered[t] = true;
      cursor = *last + 1;
      out.matched.push_back({p, al->score / total, spoken[*first].word, spoken[*last].word});
      auto fixes = word_fixes(toks, window, words, *al);
      out.fixes.insert(out.fixes.end(), fixes.begin(), fixes.end());
      previous = spoken[*last].word;
    } else {
      out.skipped.push_back({previous, ph.text, p});
    }
  }
  for (std::size_t t = 0; t < total_spoken; ++t) {
    if (!covered[t]) out.unscripted.push_back(spoken[t].word);
  }
  return out;
}

std::vector<Word> apply_fixes(std::span<const Word> words, std::span<const WordFix> fixes) {
  std::vector<Word> out(words.begin(), words.end());
  std::vector<const WordFix*> order;
  for (const auto& f : fixes) order.push_back(&f);
  // Works from the back so that a replacement with a different word count does not shift the
  // indices of fixes still to come.
  std::stable_sort(order.begin(), order.end(),
                   [](const WordFix* a, const WordFix* b) { return a->first_word > b->first_word; });
  std::size_t bound = std::numeric_limits<std::size_t>::max();
  for (const WordFix* f : order) {
    // Skips a fix that reaches into words already replaced: after one on 5 to 6 the bound is 5,
    // and one on 4 to 5 is left out. For the same first word, the earlier in the input wins.
    if (f->last_word >= bound || f->last_word >= out.size() || f->first_word > f->last_word) continue;
    std::vector<Word> repl = edit::replace_words(out, f->first_word, f->last_word, f->text);
    // An empty replacement leaves the original words in place.
    if (repl.empty()) continue;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(f->first_word),
              out.begin() + static_cast<std::ptrdiff_t>(f->last_word + 1));
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(f->first_word), repl.begin(), repl.end());
    bound = f->first_word;
  }
  return out;
}

}  // namespace palvoro::align
