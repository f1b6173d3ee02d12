#include "transcribe/testing/spoken.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

namespace palvoro::transcribe::testing {
namespace {

struct Capture {
  std::vector<short> samples;
  std::vector<std::pair<int, int>> words;  // (character position from 1, audio ms)
};

int on_synth(short* wav, int count, espeak_EVENT* events) {
  // Every event of a call, the list's end included, carries the caller's
  // pointer.
  auto* capture = events ? static_cast<Capture*>(events->user_data) : nullptr;
  if (!capture) return 0;
  if (wav && count > 0) capture->samples.insert(capture->samples.end(), wav, wav + count);
  for (espeak_EVENT* e = events; e->type != espeakEVENT_LIST_TERMINATED; ++e) {
    if (e->type == espeakEVENT_WORD) capture->words.emplace_back(e->text_position, e->audio_position);
  }
  return 0;
}

std::mutex g_espeak;
int g_rate = 0;

// The 22,050 Hz speech brought to 16 kHz by linear interpolation, after a
// short low-pass against aliasing.
std::vector<float> to_16k(const std::vector<short>& in, int rate) {
  std::vector<float> smooth(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const float a = in[i > 0 ? i - 1 : i], b = in[i], c = in[i + 1 < in.size() ? i + 1 : i];
    smooth[i] = (0.25f * a + 0.5f * b + 0.25f * c) / 32768.0f;
  }
  const double step = static_cast<double>(rate) / 16000.0;
  std::vector<float> out(static_cast<std::size_t>(static_cast<double>(in.size()) / step));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double x = static_cast<double>(i) * step;
    const auto k = static_cast<std::size_t>(x);
    const double f = x - static_cast<double>(k);
    const float next = k + 1 < smooth.size() ? smooth[k + 1] : smooth[k];
    out[i] = static_cast<float>((1 - f) * smooth[k] + f * next);
  }
  return out;
}

}  // namespace

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '\'' || c >= 0x80) {
      cur.push_back(static_cast<char>(std::tolower(c)));
    } else if (!cur.empty()) {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

std::string joined(const std::vector<Word>& words) {
  std::string out;
  for (const Word& w : words) out += (out.empty() ? "" : " ") + w.text;
  return out;
}

namespace {

// The heard words one by one, each with the index of the heard word (a
// segment may hold several) it came from.
void heard_words_of(const std::vector<Word>& heard, std::vector<std::string>& h, std::vector<std::size_t>& h_index) {
  for (std::size_t i = 0; i < heard.size(); ++i) {
    for (auto& w : words_of(heard[i].text)) {
      h.push_back(w);
      h_index.push_back(i);
    }
  }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> matched(const std::vector<SpokenWord>& said,
                                                         const std::vector<Word>& heard) {
  std::vector<std::string> h;
  std::vector<std::size_t> h_index;
  heard_words_of(heard, h, h_index);
  const std::size_t n = said.size(), m = h.size();
  std::vector<std::vector<std::size_t>> l(n + 1, std::vector<std::size_t>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      l[i][j] = said[i].text == h[j] ? l[i + 1][j + 1] + 1 : std::max(l[i + 1][j], l[i][j + 1]);
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0, j = 0; i < n && j < m;) {
    if (said[i].text == h[j]) {
      out.emplace_back(i, h_index[j]);
      ++i;
      ++j;
    } else if (l[i + 1][j] >= l[i][j + 1]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

std::vector<AlignedWord> aligned(const std::vector<SpokenWord>& said, const std::vector<Word>& heard) {
  std::vector<std::string> h;
  std::vector<std::size_t> h_index;
  heard_words_of(heard, h, h_index);
  const std::size_t n = said.size(), m = h.size();
  // cost[i][j]: the edits to turn said[i..] into h[j..], then the fewest
  // substitutions among alignments of that many edits: with as many edits,
  // one substitution fewer is two more words heard as said.
  struct Cost {
    std::size_t edits = 0, substituted = 0;
    bool operator<(const Cost& o) const {
      return edits != o.edits ? edits < o.edits : substituted < o.substituted;
    }
    bool operator==(const Cost& o) const = default;
  };
  std::vector<std::vector<Cost>> cost(n + 1, std::vector<Cost>(m + 1));
  const auto diagonal = [&](std::size_t i, std::size_t j) {
    const std::size_t miss = said[i].text == h[j] ? 0 : 1;
    return Cost{cost[i + 1][j + 1].edits + miss, cost[i + 1][j + 1].substituted + miss};
  };
  const auto left_out = [&](std::size_t i, std::size_t j) {
    return Cost{cost[i + 1][j].edits + 1, cost[i + 1][j].substituted};
  };
  const auto put_in = [&](std::size_t i, std::size_t j) {
    return Cost{cost[i][j + 1].edits + 1, cost[i][j + 1].substituted};
  };
  for (std::size_t i = n + 1; i-- > 0;) {
    for (std::size_t j = m + 1; j-- > 0;) {
      if (i == n || j == m) {
        cost[i][j] = {(n - i) + (m - j), 0};
      } else {
        cost[i][j] = std::min({diagonal(i, j), left_out(i, j), put_in(i, j)});
      }
    }
  }
  // Walked from the start, a step is taken only when it keeps to a least
  // alignment; a pairing first, so that of two equal alignments the one
  // pairing the earlier words is chosen.
  std::vector<AlignedWord> out;
  std::size_t i = 0, j = 0;
  while (i < n && j < m) {
    if (diagonal(i, j) == cost[i][j]) {
      out.push_back({i, h_index[j], said[i].text == h[j]});
      ++i;
      ++j;
    } else if (left_out(i, j) == cost[i][j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return out;
}

double word_error_rate(std::string_view said, std::string_view heard) {
  const auto a = words_of(said);
  const auto b = words_of(heard);
  if (a.empty()) return b.empty() ? 0.0 : 1.0;
  std::vector<std::size_t> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(prev, cur);
  }
  return static_cast<double>(prev[b.size()]) / static_cast<double>(a.size());
}

Result<Spoken> speak(const std::vector<SpokenLine>& lines, int lead_ms) {
  std::lock_guard lock(g_espeak);
  if (g_rate == 0) {
    g_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (g_rate <= 0) {
      g_rate = 0;
      return fail("espeak-ng could not start (is espeak-ng-data installed?)");
    }
    espeak_SetSynthCallback(&on_synth);
  }
  Spoken out;
  out.samples.assign(static_cast<std::size_t>(lead_ms) * 16, 0.0f);
  for (const SpokenLine& line : lines) {
    if (espeak_SetVoiceByName(line.voice.c_str()) != EE_OK) return fail("espeak-ng has no voice " + line.voice);
    espeak_SetParameter(espeakRATE, line.words_per_minute, 0);
    Capture capture;
    if (espeak_Synth(line.text.c_str(), line.text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                     &capture) != EE_OK) {
      return fail("espeak-ng could not speak \"" + line.text + "\"");
    }
    espeak_Synchronize();
    const double at_ms = static_cast<double>(out.samples.size()) / 16.0;
    const auto samples = to_16k(capture.samples, g_rate);
    std::size_t sound_end = samples.size();
    while (sound_end > 0 && std::abs(samples[sound_end - 1]) < 0.01f) --sound_end;
    std::size_t sound_start = 0;
    while (sound_start < sound_end && std::abs(samples[sound_start]) < 0.01f) ++sound_start;
    out.lines.push_back({at_ms + static_cast<double>(sound_start) / 16.0, at_ms + static_cast<double>(sound_end) / 16.0});
    const std::size_t first_word = out.words.size();
    // Word events name the word by its first character (counted from 1);
    // the line is ASCII here, so characters are bytes.
    for (const auto& [pos, ms] : capture.words) {
      const std::size_t from = static_cast<std::size_t>(std::max(pos - 1, 0));
      const auto w = words_of(std::string_view(line.text).substr(std::min(from, line.text.size())));
      if (w.empty()) continue;
      out.words.push_back({w.front(), at_ms + ms, 0});
    }
    // The line's first word is told at the start of its audio, before the
    // quiet espeak-ng leads a line with: it begins with the sound.
    if (out.words.size() > first_word) {
      out.words[first_word].start_ms =
          std::max(out.words[first_word].start_ms, at_ms + static_cast<double>(sound_start) / 16.0);
    }
    for (std::size_t i = first_word; i < out.words.size(); ++i) {
      out.words[i].end_ms =
          i + 1 < out.words.size() ? out.words[i + 1].start_ms : at_ms + static_cast<double>(sound_end) / 16.0;
    }
    out.samples.insert(out.samples.end(), samples.begin(), samples.end());
    out.samples.insert(out.samples.end(), static_cast<std::size_t>(line.pause_after_ms) * 16, 0.0f);
    out.text += (out.text.empty() ? "" : " ") + line.text;
  }
  return out;
}

}  // namespace palvoro::transcribe::testing
