#include "transcribe/src/lib/words.h"

#include <algorithm>
#include <array>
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

// The index of a 10 ms block for a time in milliseconds, within 0..n.
std::size_t block_at(double ms, std::size_t n) {
  const double b = std::floor(ms / 10.0);
  if (!(b > 0)) return 0;
  if (b >= static_cast<double>(n)) return n;
  return static_cast<std::size_t>(b);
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

void refine_word_starts(std::vector<Word>& words, std::span<const float> samples) {
  constexpr std::size_t kBlock = 160;
  if (samples.empty()) return;
  std::vector<float> envelope;
  envelope.reserve(samples.size() / kBlock + 1);
  for (std::size_t i = 0; i < samples.size(); i += kBlock) {
    const std::size_t len = std::min(kBlock, samples.size() - i);
    double sum = 0;
    for (std::size_t j = 0; j < len; ++j) sum += static_cast<double>(samples[i + j]) * samples[i + j];
    envelope.push_back(static_cast<float>(std::sqrt(sum / static_cast<double>(len))));
  }
  const std::size_t n = envelope.size();
  std::vector<float> sorted = envelope;
  std::sort(sorted.begin(), sorted.end(), [](float a, float b) { return a < b || (std::isnan(b) && !std::isnan(a)); });
  const float floor = sorted[n / 10];
  const float threshold = std::max(4.0f * floor, 0.005f);

  double previous_end = 0;
  for (Word& w : words) {
    double s = w.start_ms;
    double e = w.end_ms;
    if (e - s > 700) {
      const std::size_t from = block_at(std::max(s, previous_end), n);
      const std::size_t to = block_at(e + 300, n);
      for (std::size_t b = from; b < to; ++b) {
        if (envelope[b] > threshold) {
          s = static_cast<double>(b) * 10.0;
          e = std::max(e, s + 150);
          break;
        }
      }
    }
    s = std::max(s, previous_end);
    e = std::max(e, s);
    w.start_ms = s;
    w.end_ms = e;
    previous_end = e;
  }
}

}  // namespace palvoro::transcribe
