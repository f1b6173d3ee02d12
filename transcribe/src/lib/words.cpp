#include "transcribe/src/lib/words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>

#include "base/src/unicode.h"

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

// How long a word is to say, in letters: a digit is said as a word of its
// own, and a word takes a moment more than its letters.
double spoken_length(std::string_view text) {
  double n = 1;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9') {
      n += 3;
    } else if ((c < 0x80 && std::isalpha(c)) || c >= 0xc0) {
      n += 1;  // a letter, or the first byte of a character outside ASCII
    }
  }
  return n;
}

// How far a word's share of a stretch of speech may stray from its share by
// letters.
constexpr double kShareLeeway = 2;
// A run of sound longer than this is not one phrase (music or noise under
// the speech hides its pauses): its words keep the alignment's shares.
constexpr double kLongestPhraseMs = 12000;

// Inside one stretch of speech the alignment now and then falls behind and
// catches up at once: one word holds the time of the next few, which get
// almost none. Each word's share of the stretch [from, to] is kept within a
// factor of kShareLeeway of its share by letters; what one word gives up
// goes to the others in proportion to the room they have, so the words keep
// their order and the stretch its bounds.
void even_out(std::vector<Word>& words, std::span<const std::size_t> in_run, double from, double to) {
  const std::size_t n = in_run.size();
  const double total = to - from;
  if (n < 2 || !(total > 0) || total > kLongestPhraseMs) return;
  std::vector<double> bound(n + 1), length(n), share(n);
  bound[0] = from;
  for (std::size_t i = 1; i < n; ++i) bound[i] = std::clamp(words[in_run[i]].start_ms, bound[i - 1], to);
  bound[n] = to;
  double letters = 0;
  for (std::size_t i = 0; i < n; ++i) letters += length[i] = spoken_length(words[in_run[i]].text);
  double given = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = total * length[i] / letters;
    share[i] = std::clamp(bound[i + 1] - bound[i], expected / kShareLeeway, expected * kShareLeeway);
    given += share[i];
  }
  const double rest = total - given;
  double room = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = total * length[i] / letters;
    room += rest > 0 ? expected * kShareLeeway - share[i] : share[i] - expected / kShareLeeway;
  }
  double at = from;
  for (std::size_t i = 0; i < n; ++i) {
    const double expected = total * length[i] / letters;
    const double r = rest > 0 ? expected * kShareLeeway - share[i] : share[i] - expected / kShareLeeway;
    if (room > 0) share[i] += rest * r / room;
    Word& w = words[in_run[i]];
    w.start_ms = at;
    at = i + 1 < n ? at + share[i] : to;
    w.end_ms = at;
  }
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

std::vector<SoundRun> sound_runs(std::span<const float> samples) {
  std::vector<SoundRun> runs;
  if (samples.empty()) return runs;
  std::vector<float> envelope;
  envelope.reserve(samples.size() / kLoudnessBlock + 1);
  for (std::size_t i = 0; i < samples.size(); i += kLoudnessBlock) {
    const std::size_t len = std::min(kLoudnessBlock, samples.size() - i);
    double sum = 0;
    for (std::size_t j = 0; j < len; ++j) {
      const double v = std::isfinite(samples[i + j]) ? samples[i + j] : 0.0;
      sum += v * v;
    }
    envelope.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(len))));
  }
  const std::size_t n = envelope.size();
  std::vector<float> sorted = envelope;
  std::sort(sorted.begin(), sorted.end());
  // Louder than the quiet between words, and never so high that the
  // quieter half of speech counts as silence when a recording has hardly a
  // pause in it.
  const float floor = sorted[n / 10];
  const float loud = sorted[n - 1 - n / 10];
  const float threshold = std::max(std::min(4.0f * floor, 0.1f * loud), kLeastSound);

  for (std::size_t b = 0; b < n;) {
    if (!(envelope[b] > threshold)) {
      ++b;
      continue;
    }
    std::size_t e = b;
    while (e < n && envelope[e] > threshold) ++e;
    const double from = static_cast<double>(b) * kLoudnessBlockMs;
    const double to = static_cast<double>(e) * kLoudnessBlockMs;
    if (!runs.empty() && from - runs.back().end_ms < kBridgeMs) {
      runs.back().end_ms = to;
    } else {
      runs.push_back({from, to});
    }
    b = e;
  }
  std::erase_if(runs, [](const SoundRun& r) { return r.end_ms - r.start_ms < kLeastRunMs; });
  return runs;
}

void place_words_on_sound(std::vector<Word>& words, std::span<const float> samples) {
  if (samples.empty()) return;
  const std::vector<SoundRun> runs = sound_runs(samples);
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // For each speech word, the run of sound it starts in.
  std::vector<std::size_t> run_of(words.size(), kNone);
  std::size_t last_run = kNone;
  for (std::size_t i = 0; i < words.size(); ++i) {
    Word& w = words[i];
    if (w.kind != WordKind::Speech) continue;
    const auto r = std::upper_bound(runs.begin(), runs.end(), w.start_ms,
                                    [](double t, const SoundRun& run) { return t < run.end_ms; });
    if (r == runs.end()) continue;
    const auto k = static_cast<std::size_t>(r - runs.begin());
    // A word does not start in silence, and the sound at the start of a run
    // is the first word's that starts in it.
    if (w.start_ms < r->start_ms || k != last_run) {
      const double moved_by = r->start_ms - w.start_ms;
      const double length = w.end_ms - w.start_ms;
      w.start_ms = r->start_ms;
      if (moved_by > 0 && w.end_ms <= w.start_ms) w.end_ms = std::min(r->end_ms, w.start_ms + std::max(length, 0.0));
    }
    run_of[i] = k;
    last_run = k;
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
      even_out(words, in_run, words[in_run.front()].start_ms, words[in_run.back()].end_ms);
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
