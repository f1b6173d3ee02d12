#include "compositor/src/audio/speech_spans.h"

#include <algorithm>

#include "compositor/src/audio/recording_audio.h"
#include "compositor/src/audio/speech_cache.h"

namespace palvoro::speech {

std::vector<Span> merge_spans(std::vector<Span> spans) {
  std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
  std::vector<Span> out;
  for (const Span& s : spans) {
    if (!out.empty() && s.first <= out.back().second) {
      out.back().second = std::max(out.back().second, s.second);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

Result<std::vector<Span>> speech_spans(const std::filesystem::path& recording, AudioKind kind) {
  auto audio = RecordingAudio::load(recording, {});
  if (!audio) return fail(std::move(audio.error()));
  auto intervals = detect(*audio, kind);
  if (!intervals) return fail(std::move(intervals.error()));
  return merge_spans(std::vector<Span>(intervals->begin(), intervals->end()));
}

}  // namespace palvoro::speech
