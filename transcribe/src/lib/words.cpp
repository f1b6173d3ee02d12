#include "transcribe/src/lib/words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <optional>

#include "base/src/unicode.h"
#include "project/src/launch/cue_sentence.h"

namespace palvoro::transcribe {
namespace {

constexpr std::string_view kMusic = "\u266a";
constexpr std::array<std::string_view, 5> kNothingHeard = {"blank_audio", "blank audio", "silence", "no speech",
                                                           "pause"};

struct Run {
  std::string text;
  double start_ms = 0;
  double end_ms = 0;
  float confidence = 0;
  std::string_view close;
};

// The closing text of a segment that opens a note, or nothing.
std::optional<std::string_view> opener_close(std::string_view text) {
  if (text.starts_with('(')) return std::string_view(")");
  if (text.starts_with('[')) return std::string_view("]");
  if (text.starts_with(kMusic)) return kMusic;
  return std::nullopt;
}

Word make_word(std::string text, double start_ms, double end_ms, float confidence, WordKind kind) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start_ms;
  w.end_ms = end_ms;
  w.confidence = confidence;
  w.kind = kind;
  return w;
}

bool is_note_char(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

// The text with white space, brackets and music signs removed at both ends.
std::string_view note_inner(std::string_view text) {
  for (;;) {
    text = unicode::trim(text);
    if (text.empty()) return text;
    if (is_note_char(text.front())) {
      text.remove_prefix(1);
    } else if (text.starts_with(kMusic)) {
      text.remove_prefix(kMusic.size());
    } else if (is_note_char(text.back())) {
      text.remove_suffix(1);
    } else if (text.ends_with(kMusic)) {
      text.remove_suffix(kMusic.size());
    } else {
      return text;
    }
  }
}

// Each pair of spaces, found from the left without overlap, becomes one.
std::string collapse_space_pairs(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  return out;
}

// The sound is judged in blocks of 10 ms.
constexpr std::size_t kLoudnessBlock = 160;
constexpr double kLoudnessBlockMs = 10;
// The quietest block that can be speech, whatever the noise floor.
constexpr float kLeastSound = 0.005f;
// A silence shorter than this inside speech is the closure of a consonant
// or a breath between words, not a pause.
constexpr double kBridgeMs = 150;
// A sound shorter than this is a click, not a word.
constexpr double kLeastRunMs = 40;
// A quiet inside a run of sound at least this long can be where the voice
// stops for a comma or a sentence's end (a consonant's closure is shorter:
// up to about 90 ms in the voices measured).
constexpr double kLeastPauseMs = 120;
// How far from where the alignment has it a phrase's end is looked for in
// the sound: the alignment strays up to about 0.8 s inside long stretches,
// and a little further where the model left words out (the words after
// them start where the words it heard end, as much as 0.96 s early).
constexpr double kPinReachMs = 1000;
// The least time a word is given when a stretch is cut at a pause.
constexpr double kLeastWordMs = 50;

// The letters of a whole number as it is said ("450": four hundred and
// fifty), roughly: what matters is its length beside the words around it.
double number_letters(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 12) return 4.0 * static_cast<double>(digits.size());  // read digit by digit
  if (digits.size() > 3) {
    // Each group of three is said with its scale's name after it but the
    // last; a group of zeros is not said at all ("1,000,005": one million
    // five).
    double n = 0;
    std::size_t at = 0;
    for (std::size_t size = digits.size() % 3 ? digits.size() % 3 : 3; at < digits.size(); at += size, size = 3) {
      const std::string_view group = digits.substr(at, size);
      if (group.find_first_not_of('0') == std::string_view::npos) continue;
      n += number_letters(group) + (at + size < digits.size() ? 8 : 0);
    }
    return n;
  }
  const int v = std::atoi(std::string(digits).c_str());
  const int hundreds = v / 100, rest = v % 100;
  double n = hundreds > 0 ? 4 + 7 + (rest > 0 ? 3 : 0) : 0;
  if (rest == 0) return hundreds > 0 ? n : 4;
  if (rest < 13) return n + 4;
  if (rest < 20) return n + 8;
  return n + 6 + (rest % 10 > 0 ? 4 : 0);
}

// What a written short form is said as, in letters: a title, an
// abbreviation or a unit is said in full ("Dr." doctor, "kg" kilograms).
// Those that are also words ("no", "st", "m") count only with their stop
// or after a number.
struct ShortForm {
  std::string_view written;
  double letters;
  bool alone;  // known without a stop or a number before it
};
constexpr std::array<ShortForm, 62> kShortForms = {{
    {"dr", 6, false},     {"mr", 6, true},      {"mrs", 6, true},    {"ms", 3, false},     {"prof", 9, false},
    {"st", 5, false},     {"jr", 6, false},     {"sr", 6, false},    {"vs", 6, true},      {"etc", 8, true},
    {"inc", 12, false},   {"ltd", 7, false},    {"co", 7, false},    {"no", 6, false},     {"approx", 13, true},
    {"dept", 10, false},  {"fig", 6, false},    {"mt", 5, false},    {"rev", 8, false},    {"sgt", 8, false},
    {"capt", 7, false},   {"lt", 10, false},    {"mon", 6, false},   {"tue", 7, false},    {"tues", 7, false},
    {"wed", 9, false},    {"thu", 8, false},    {"thurs", 8, false}, {"fri", 6, false},    {"sat", 8, false},
    {"sun", 6, false},    {"jan", 7, false},    {"feb", 8, false},   {"aug", 6, false},    {"sept", 9, false},
    {"oct", 7, false},    {"nov", 8, false},    {"dec", 8, false},   {"p", 4, false},      {"pp", 5, false},
    {"vol", 6, false},    {"kg", 9, true},      {"km", 10, true},    {"cm", 11, true},     {"mm", 11, true},
    {"mg", 10, true},     {"kw", 9, true},      {"kwh", 13, true},   {"mph", 12, true},    {"kph", 16, true},
    {"ft", 4, false},     {"lb", 6, false},     {"lbs", 6, true},    {"gb", 9, true},      {"mb", 9, true},
    {"ghz", 9, true},     {"mhz", 9, true},     {"hz", 5, true},     {"m", 6, false},      {"g", 5, false},
    {"s", 7, false},      {"h", 5, false},
}};

// How long a word is to say, in letters: a number, a title, an
// abbreviation and a unit as they are said, a word written in capitals
// ("US", "PDF") letter by letter, and a moment more than the letters.
// `previous` is the word said before it.
double spoken_length(std::string_view text, std::string_view previous, std::string_view next) {
  text = unicode::trim(text);
  // A short form that is also a word ("no", "sat") is read as its long form
  // by its stop only where something is said after it: the last word of a
  // run ends its sentence.
  const bool stop =
      (text.ends_with(".") || text.find(".,") != std::string_view::npos) && !unicode::trim(next).empty();
  std::string bare;
  std::size_t capitals = 0, dots = 0, inner_dots = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80 && std::isalpha(c)) {
      bare += static_cast<char>(std::tolower(c));
      if (std::isupper(c)) ++capitals;
    } else if (c == '.' && !bare.empty()) {
      ++dots;
      if (i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) ++inner_dots;
    }
  }
  const bool has_digit = std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!has_digit && !bare.empty()) {
    const std::string_view before = unicode::trim(previous);
    const bool after_number = !before.empty() && before.back() >= '0' && before.back() <= '9';
    for (const ShortForm& f : kShortForms) {
      if (bare == f.written && (f.alone || stop || after_number)) return 1 + f.letters;
    }
    if (bare == "eg") return 1 + 10;  // for example
    if (bare == "ie") return 1 + 6;   // that is
    // "a.m.", "U.S.": letter by letter; "US", "PDF" too. A sentence's own
    // stop ("it.") makes no word lettered.
    const bool lettered = dots + 1 >= bare.size() && inner_dots > 0 && bare.size() <= 5;
    if (lettered || (capitals == bare.size() && bare.size() >= 2 && bare.size() <= 5)) {
      return 1 + 2.5 * static_cast<double>(bare.size());
    }
  }
  double n = 1;
  std::string digits;
  auto end_number = [&] {
    if (!digits.empty()) n += number_letters(digits);
    digits.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= '0' && c <= '9') {
      digits += static_cast<char>(c);
    } else if (c == ',' && !digits.empty() && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      // "1,200": one number
    } else if ((c == '.' || c == ':') && !digits.empty() && i + 1 < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      end_number();
      n += 5;  // point; a time's colon is said as nothing, about as long
    } else {
      end_number();
      if (c == '%') {
        n += 7;
      } else if ((c < 0x80 && std::isalpha(c)) || c >= 0xc0) {
        n += 1;  // a letter, or the first byte of a character outside ASCII
      }
    }
  }
  end_number();
  return n;
}

// How far a word's share of a stretch of speech may stray from its share by
// letters. Inside a phrase the alignment lags behind the voice for a few
// words at a time and catches up at its end: with twice the share allowed,
// three or four words in a row each near that bound carried the lag to
// 0.3 to 0.54 s (up to 4 % of the words of long runs). Closer to the
// letters than 1.7 times, a word the model heard shorter than it was said
// ("setting" for "settings") pulls the words after it early.
constexpr double kShareLeeway = 1.7;
// Where the alignment gives a word no length of its own it has lost the
// voice for a moment: the word's sound is held by the words before it, which
// the alignment stretches over it (at 185 words a minute, "makes the" over
// "makes the search box" when the model left out "box", putting "search"
// 0.58 s late). That word and the two before it keep closer to their share
// by letters.
constexpr double kLostShareLeeway = 1.3;
constexpr std::size_t kLostWordsBefore = 2;
// One step of the alignment (20 ms): a word aligned over less has no
// length of its own.
constexpr double kLeastAlignedMs = 20.0;
// A run of sound longer than this is not one phrase (music or noise under
// the speech hides its pauses): its words keep the alignment's shares.
constexpr double kLongestPhraseMs = 12000;

// Inside one stretch of speech the alignment now and then falls behind and
// catches up at once: one word holds the time of the next few, which get
// almost none. Each word's share of the stretch [from, to] is kept within a
// factor of kShareLeeway of its share by letters (kLostShareLeeway where
// the alignment lost the voice); what one word gives up goes to the others
// in proportion to the room they have, so the words keep their order and
// the stretch its bounds.
void even_out(std::vector<Word>& words, std::span<const std::size_t> in_run, double from, double to) {
  const std::size_t n = in_run.size();
  const double total = to - from;
  if (n < 2 || !(total > 0) || total > kLongestPhraseMs) return;
  std::vector<double> bound(n + 1), length(n), share(n);
  bound[0] = from;
  for (std::size_t i = 1; i < n; ++i) bound[i] = std::clamp(words[in_run[i]].start_ms, bound[i - 1], to);
  bound[n] = to;
  double letters = 0;
  for (std::size_t i = 0; i < n; ++i)
    letters += length[i] = spoken_length(words[in_run[i]].text, i > 0 ? words[in_run[i - 1]].text : std::string(),
                                         i + 1 < n ? words[in_run[i + 1]].text : std::string());
  std::vector<double> leeway(n, kShareLeeway);
  for (std::size_t i = 0; i < n; ++i) {
    if (bound[i + 1] - bound[i] >= kLeastAlignedMs) continue;
    for (std::size_t j = i - std::min(i, kLostWordsBefore); j <= i; ++j) leeway[j] = kLostShareLeeway;
  }
  double given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = total * length[i] / letters;
    share[i] = std::clamp(bound[i + 1] - bound[i], expected / leeway[i], expected * leeway[i]);
    given += share[i];
  }
  const double rest = total - given;
  // How far each word can still give or take within its bound.
  const auto room_of = [&](std::size_t i) {
    const double expected = total * length[i] / letters;
    return rest > 0 ? expected * leeway[i] - share[i] : share[i] - expected / leeway[i];
  };
  double room = 0;
  for (std::size_t i = 0; i < n; ++i) room += room_of(i);
  double at = from;
  for (std::size_t i = 0; i < n; ++i) {
    if (room > 0) share[i] += rest * room_of(i) / room;
    Word& w = words[in_run[i]];
    w.start_ms = at;
    at = i + 1 < n ? at + share[i] : to;
    w.end_ms = at;
  }
}

// Whether a word ends a phrase in the text: a comma, a colon, a sentence's
// end, after any closing quote or bracket. The stop of a title, an initial
// or an abbreviation ("Dr." "Morgan", "e.g.", "a.m." "on") ends none: the
// voice runs on through it, and a quiet found there is a consonant's.
bool ends_phrase(std::string_view text, std::string_view next) {
  text = unicode::trim(text);
  while (!text.empty() && (text.back() == '"' || text.back() == '\'' || text.back() == ')' || text.back() == ']'))
    text.remove_suffix(1);
  if (text.ends_with("\u2026") || text.ends_with("\u201d") || text.ends_with("\u2019")) return true;
  if (text.empty()) return false;
  const char c = text.back();
  if (c == '.') return captions::cue_sentence_ends(text, unicode::trim(next));
  return c == ',' || c == ';' || c == ':' || c == '!' || c == '?';
}

// Whether a word leads into the words after it ("and", "the", "of",
// "because"): the voice seldom stops after one without a hesitation of its
// own.
bool leads_phrase(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kLeading = {"a",  "an", "and", "because", "but",
                                                               "of", "or", "the", "to"};
  const std::string lower = unicode::to_lower(unicode::trim(text));
  return std::find(kLeading.begin(), kLeading.end(), lower) != kLeading.end();
}
// A quiet between two runs of sound shorter than this is as likely a
// word's own quiet sound (the "s" of "settings" under the loudness
// threshold) as a pause.
constexpr double kLongestCatchMs = 250;

// The words of one run of sound. The alignment is right where the sound
// pins it (the run's start and end) and strays in between, the further the
// longer the run: so where the text ends a phrase and the voice stops for a
// moment near where the alignment has the phrase's end, the next word
// starts after that stop and the phrase's words end before it. Each stretch
// between such stops is then placed on its own: when the alignment runs on
// past the stretch's sound (it fell behind the voice), its words are drawn
// back over the sound in proportion, and the shares are evened out.
// `aligned_end` holds each word's end as the alignment had it.
void place_run(std::vector<Word>& words, std::span<const std::size_t> in_run, std::span<const double> aligned_end,
               std::span<const SoundRun> pauses) {
  const std::size_t n = in_run.size();
  const double run_end = words[in_run.back()].end_ms;
  std::size_t first = 0;
  auto finish_stretch = [&](std::size_t end, double to) {
    const std::span<const std::size_t> stretch = in_run.subspan(first, end - first);
    const double from = words[stretch.front()].start_ms;
    // A last word that the alignment starts after the sound has ended
    // (its end running on into a pause is as usual).
    const double ran_to = aligned_end[stretch.back()];
    if (words[stretch.back()].start_ms >= to && ran_to > to && to > from) {
      const double k = (to - from) / (ran_to - from);
      for (std::size_t i : stretch.subspan(1)) words[i].start_ms = from + (words[i].start_ms - from) * k;
    }
    even_out(words, stretch, from, to);
    for (std::size_t i : stretch) {
      words[i].end_ms = std::min(words[i].end_ms, to);
      words[i].start_ms = std::min(words[i].start_ms, words[i].end_ms);
    }
    words[stretch.back()].end_ms = to;
  };
  for (std::size_t k = 1; k < n; ++k) {
    const Word& before = words[in_run[k - 1]];
    const double aligned = words[in_run[k]].start_ms;
    if (!ends_phrase(before.text, words[in_run[k]].text)) continue;
    const double earliest = words[in_run[first]].start_ms + static_cast<double>(k - first) * kLeastWordMs;
    const double latest = run_end - static_cast<double>(n - k) * kLeastWordMs;
    // The stop nearest to where the alignment has the next word start.
    const SoundRun* best = nullptr;
    for (const SoundRun& p : pauses) {
      if (p.start_ms < earliest || p.end_ms > latest) continue;
      if (std::abs(p.end_ms - aligned) > kPinReachMs) continue;
      if (!best || std::abs(p.end_ms - aligned) < std::abs(best->end_ms - aligned)) best = &p;
    }
    if (!best) continue;
    finish_stretch(k, best->start_ms);
    Word& after = words[in_run[k]];
    after.start_ms = best->end_ms;
    after.end_ms = std::max(after.end_ms, after.start_ms);
    first = k;
  }
  finish_stretch(n, run_end);
}

}  // namespace

void push_non_speech(std::vector<Word>& words, std::string_view text, double start_ms, double end_ms,
                     float confidence) {
  const std::string inner = unicode::to_lower(note_inner(text));
  if (inner.empty()) {
    if (text.find(kMusic) != std::string_view::npos) {
      words.push_back(make_word("[music]", start_ms, end_ms, confidence, WordKind::SoundLabel));
    }
    return;
  }
  if (std::find(kNothingHeard.begin(), kNothingHeard.end(), inner) != kNothingHeard.end()) return;
  words.push_back(make_word(collapse_space_pairs(text), start_ms, end_ms, confidence, WordKind::SoundLabel));
}

std::vector<Word> segments_to_words(std::span<const WhisperSegment> segments) {
  std::vector<Word> words;
  std::optional<Run> run;
  auto finish = [&](const Run& r) { push_non_speech(words, r.text, r.start_ms, r.end_ms, r.confidence); };
  for (const WhisperSegment& seg : segments) {
    const std::string_view text = unicode::trim(seg.text);
    if (text.empty()) continue;
    if (run) {
      run->text += ' ';
      run->text += text;
      run->end_ms = std::max(run->end_ms, seg.end_ms);
      run->confidence = std::min(run->confidence, seg.confidence);
      // A note that never closes is cut off so that it cannot swallow speech.
      if (text.ends_with(run->close) || run->text.size() >= 61) {
        finish(*run);
        run.reset();
      }
      continue;
    }
    const auto close = opener_close(text);
    if (!close) {
      words.push_back(make_word(std::string(text), seg.start_ms, seg.end_ms, seg.confidence, WordKind::Speech));
      continue;
    }
    Run r{std::string(text), seg.start_ms, seg.end_ms, seg.confidence, *close};
    if (text.ends_with(*close)) {
      finish(r);
    } else {
      run = std::move(r);
    }
  }
  if (run) finish(*run);
  return words;
}

namespace {

// The loudness of each 10 ms block and the least loudness that is sound.
struct Loudness {
  std::vector<float> envelope;
  float threshold = 0;
};

Loudness loudness(std::span<const float> samples) {
  Loudness out;
  if (samples.empty()) return out;
  out.envelope.reserve(samples.size() / kLoudnessBlock + 1);
  for (std::size_t i = 0; i < samples.size(); i += kLoudnessBlock) {
    const std::size_t len = std::min(kLoudnessBlock, samples.size() - i);
    double sum = 0;
    for (std::size_t j = 0; j < len; ++j) {
      const double v = std::isfinite(samples[i + j]) ? samples[i + j] : 0.0;
      sum += v * v;
    }
    out.envelope.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(len))));
  }
  const std::size_t n = out.envelope.size();
  std::vector<float> sorted = out.envelope;
  std::sort(sorted.begin(), sorted.end());
  // Louder than the quiet between words, and never so high that the
  // quieter half of speech counts as silence when a recording has hardly a
  // pause in it.
  const float floor = sorted[n / 10];
  const float loud = sorted[n - 1 - n / 10];
  out.threshold = std::max(std::min(4.0f * floor, 0.1f * loud), kLeastSound);
  return out;
}

// The stretches of blocks louder than the threshold, in order.
std::vector<SoundRun> loud_stretches(const Loudness& l) {
  std::vector<SoundRun> out;
  const std::size_t n = l.envelope.size();
  for (std::size_t b = 0; b < n;) {
    if (!(l.envelope[b] > l.threshold)) {
      ++b;
      continue;
    }
    std::size_t e = b;
    while (e < n && l.envelope[e] > l.threshold) ++e;
    out.push_back({static_cast<double>(b) * kLoudnessBlockMs, static_cast<double>(e) * kLoudnessBlockMs});
    b = e;
  }
  return out;
}

std::vector<SoundRun> runs_of(std::span<const SoundRun> loud) {
  std::vector<SoundRun> runs;
  for (const SoundRun& s : loud) {
    if (!runs.empty() && s.start_ms - runs.back().end_ms < kBridgeMs) {
      runs.back().end_ms = s.end_ms;
    } else {
      runs.push_back(s);
    }
  }
  std::erase_if(runs, [](const SoundRun& r) { return r.end_ms - r.start_ms < kLeastRunMs; });
  return runs;
}

// The quiets of `kLeastPauseMs` or more between the loud stretches `loud`
// that lie inside one of the runs made of them.
std::vector<SoundRun> pauses_in(std::span<const SoundRun> loud, std::span<const SoundRun> runs) {
  std::vector<SoundRun> out;
  std::size_t r = 0;
  for (std::size_t i = 1; i < loud.size(); ++i) {
    const SoundRun gap{loud[i - 1].end_ms, loud[i].start_ms};
    if (gap.end_ms - gap.start_ms < kLeastPauseMs) continue;
    while (r < runs.size() && runs[r].end_ms < gap.end_ms) ++r;
    if (r < runs.size() && runs[r].start_ms <= gap.start_ms) out.push_back(gap);
  }
  return out;
}

}  // namespace

std::vector<SoundRun> sound_runs(std::span<const float> samples) {
  if (samples.empty()) return {};
  return runs_of(loud_stretches(loudness(samples)));
}

RunsAndPauses runs_and_pauses(std::span<const float> samples) {
  RunsAndPauses out;
  if (samples.empty()) return out;
  const std::vector<SoundRun> loud = loud_stretches(loudness(samples));
  out.runs = runs_of(loud);
  out.pauses = pauses_in(loud, out.runs);
  return out;
}

void place_words_on_sound(std::vector<Word>& words, std::span<const float> samples) {
  if (samples.empty()) return;
  const RunsAndPauses sound = runs_and_pauses(samples);
  const std::vector<SoundRun>& runs = sound.runs;
  const std::vector<SoundRun>& pauses = sound.pauses;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // For each speech word, the run of sound it starts in (a word that starts
  // in a silence, the run after it).
  std::vector<std::size_t> run_of(words.size(), kNone);
  std::vector<double> aligned_end(words.size());
  std::size_t previous_run = kNone;
  for (std::size_t i = 0; i < words.size(); ++i) {
    aligned_end[i] = words[i].end_ms;
    if (words[i].kind != WordKind::Speech) continue;
    const auto r = std::upper_bound(runs.begin(), runs.end(), words[i].start_ms,
                                    [](double t, const SoundRun& run) { return t < run.end_ms; });
    if (r == runs.end()) continue;
    std::size_t at = static_cast<std::size_t>(r - runs.begin());
    // The alignment can give a word no length at all: the mark before it
    // ("is... um...") took the word's sound along with the pause, and the
    // word sits at the end of that pause. Its sound is the run before the
    // pause, when no word has claimed that run.
    const bool in_silence = words[i].start_ms < r->start_ms;
    const bool no_length = words[i].end_ms - words[i].start_ms < kLeastAlignedMs;
    if (in_silence && no_length && at > 0 && (previous_run == kNone || previous_run < at - 1)) --at;
    run_of[i] = at;
    previous_run = at;
  }
  // Where the voice pauses the text usually ends a phrase. When the
  // alignment puts the pause between two words of one phrase, and a word
  // within reach of the pause ends one (the alignment fell behind or ran
  // ahead of the voice), the pause goes after that word instead.
  std::size_t before = kNone, before_that = kNone;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (run_of[i] == kNone) continue;
    const std::size_t p = before, before_p = before_that;
    before_that = before;
    before = i;
    if (p == kNone || run_of[p] == run_of[i] || ends_phrase(words[p].text, words[i].text)) continue;
    const std::size_t earlier = run_of[p], later = run_of[i];
    const double pause_end = runs[later].start_ms;
    std::size_t best = kNone;
    double best_off = kPinReachMs;
    // The phrase's end among the words after the pause: those before it
    // go back before the pause.
    for (std::size_t q = i + 1, last = i; q < words.size(); ++q) {
      if (run_of[q] == kNone) continue;
      if (run_of[q] != later) break;
      const double off = std::abs(words[q].start_ms - pause_end);
      if (off > kPinReachMs) break;
      if (ends_phrase(words[last].text, words[q].text) && off < best_off) {
        best = q;
        best_off = off;
      }
      last = q;
    }
    // Or among the words before it: those after it go past the pause, so
    // that phrase's end comes where the pause begins.
    const double pause_start = runs[earlier].end_ms;
    for (std::size_t q = p, next = i; q != kNone && q < words.size(); --q) {
      if (run_of[q] == kNone) continue;
      if (run_of[q] != earlier) break;
      // (The word before the pause ends no phrase, or it would be kept.)
      if (next != i) {
        const double off = std::abs(words[next].start_ms - pause_start);
        if (off > kPinReachMs) break;
        if (ends_phrase(words[q].text, words[next].text) && off < best_off) {
          best = next;
          best_off = off;
        }
      }
      next = q;
      if (q == 0) break;
    }
    if (best == kNone) {
      // With no phrase's end near, a word that leads into the next ones
      // ("setting and" | "choose") is said after a short quiet, not
      // before it, when the run before keeps a word of its own.
      if (leads_phrase(words[p].text) && before_p != kNone && run_of[before_p] == earlier &&
          runs[later].start_ms - runs[earlier].end_ms < kLongestCatchMs) {
        run_of[p] = later;
      }
      continue;
    }
    for (std::size_t q = std::min(best, i); q < std::max(best, i); ++q) {
      if (run_of[q] != kNone) run_of[q] = best > i ? earlier : later;
    }
  }
  // A word does not start in silence, and the sound at the start of a run
  // is the first word's that starts in it.
  std::size_t last_run = kNone;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (run_of[i] == kNone) continue;
    Word& w = words[i];
    const SoundRun& r = runs[run_of[i]];
    if (w.start_ms < r.start_ms || run_of[i] != last_run) {
      const double moved_by = r.start_ms - w.start_ms;
      const double length = w.end_ms - w.start_ms;
      w.start_ms = r.start_ms;
      if (moved_by > 0 && w.end_ms <= w.start_ms) w.end_ms = std::min(r.end_ms, w.start_ms + std::max(length, 0.0));
    }
    last_run = run_of[i];
  }
  // A word ends where its sound ends: no later than the run it starts in,
  // and with that run's end when no later word starts in it.
  std::size_t next_run = kNone;
  for (std::size_t i = words.size(); i-- > 0;) {
    if (run_of[i] == kNone) continue;
    const SoundRun& r = runs[run_of[i]];
    Word& w = words[i];
    if (w.end_ms > r.end_ms || next_run != run_of[i]) w.end_ms = r.end_ms;
    next_run = run_of[i];
  }
  std::vector<std::size_t> in_run;
  for (std::size_t i = 0; i <= words.size(); ++i) {
    if (i < words.size() && run_of[i] == kNone) continue;
    if (!in_run.empty() && (i == words.size() || run_of[i] != run_of[in_run.front()])) {
      place_run(words, in_run, aligned_end, pauses);
      in_run.clear();
    }
    if (i < words.size()) in_run.push_back(i);
  }
  double previous_end = 0;
  for (Word& w : words) {
    w.start_ms = std::max(w.start_ms, previous_end);
    w.end_ms = std::max(w.end_ms, w.start_ms);
    previous_end = w.end_ms;
  }
}

void align_segments(std::vector<WhisperSegment>& segments) {
  std::optional<double> previous_next;
  for (WhisperSegment& seg : segments) {
    if (!seg.aligned_end_ms) continue;
    const double end = *seg.aligned_end_ms;
    double start = previous_next ? *previous_next : seg.start_ms;
    if (start > end) start = std::min(seg.start_ms, end);
    seg.start_ms = start;
    seg.end_ms = end;
    previous_next = std::max(end, seg.aligned_next_ms.value_or(end));
  }
}

}  // namespace palvoro::transcribe
