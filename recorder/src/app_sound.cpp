#include "recorder/src/app_sound.h"

#include "recorder/src/screen_capture.h"

namespace palvoro {
namespace {

void fall_back_to_system_sound(const std::shared_ptr<CaptureShared>& shared, const std::string& message,
                               const std::atomic<bool>& stop, AudioWarnings& warnings) {
  warnings.push(message);
  SoundSource system{AudioKind::System, std::nullopt, std::nullopt, "the computer's sound"};
  AudioSink sink = [&shared](const AudioBlock& block, std::int64_t time) {
    shared->add_audio(AudioKind::System, block, time);
  };
  audio_capture_thread(system, sink, stop, warnings);
}

}  // namespace

void app_sound_thread(const std::shared_ptr<CaptureShared>& shared, const std::vector<std::string>&,
                      const std::vector<std::int32_t>&, const std::atomic<bool>& stop, AudioWarnings& warnings) {
  fall_back_to_system_sound(shared,
                            "This system can't record single apps yet, so the sound of every app is being recorded.",
                            stop, warnings);
}

}  // namespace palvoro
