#include "ai/src/narration/speech_cache.h"

#include <map>
#include <mutex>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "project/src/wav.h"

namespace palvoro::speech_cache {
namespace {

// Two calls for the same line would write the same two files: the second
// waits for the first and then finds its result on disk.
std::shared_ptr<std::mutex> line_lock(const std::filesystem::path& wav) {
  static std::mutex guard;
  static std::map<std::string, std::weak_ptr<std::mutex>> locks;
  std::lock_guard lock(guard);
  auto& slot = locks[wav.string()];
  auto m = slot.lock();
  if (!m) {
    m = std::make_shared<std::mutex>();
    slot = m;
  }
  for (auto it = locks.begin(); it != locks.end();) {
    it = it->second.expired() ? locks.erase(it) : std::next(it);
  }
  return m;
}

}  // namespace

Result<NarrationAudio> speak(const std::shared_ptr<const SpeechProvider>& provider,
                             const std::filesystem::path& base_folder, std::string_view voice_id,
                             std::string_view model_id, std::string_view text) {
  if (voice_id.empty()) return fail("choose a narrator voice at the top of the Narration tab");
  const std::string key = narration::audio_key(voice_id, model_id, text);
  const std::filesystem::path wav = narration::audio_path(base_folder, key);
  auto held = line_lock(wav);
  std::lock_guard lock(*held);
  if (auto cached = narration::load_cached_audio(base_folder, key)) return std::move(*cached);

  PV_TRY_ASSIGN(Speech speech, provider->speak(text, voice_id, model_id));
  PV_TRY(narration::write_wav(wav, speech.sample_rate, speech.samples));
  const double duration_ms = static_cast<double>(speech.samples.size()) * 1000.0 / speech.sample_rate;

  json::OValue timings = json::OValue::array();
  timings.push_back(std::isfinite(duration_ms) ? json::OValue(duration_ms) : json::OValue(nullptr));
  timings.push_back(json::to_ordered(speech.words, json::WriteOpts{false, false}));
  const std::filesystem::path sidecar = narration::audio_sidecar_path(base_folder, key);
  auto written = fsutil::write_file(sidecar, json::dump_compact(timings));
  if (!written) {
    return fail(Error(written.error().cause(), written.error().kind()).context("writing timings next to " + wav.string()));
  }
  NarrationAudio audio;
  audio.key = key;
  audio.duration_ms = duration_ms;
  audio.words = std::move(speech.words);
  return audio;
}

}  // namespace palvoro::speech_cache
