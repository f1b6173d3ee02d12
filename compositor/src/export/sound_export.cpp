#include "compositor/src/export/sound_export.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/export/export_driver.h"
#include "compositor/src/soundtrack/export_soundtrack.h"
#include "compositor/src/export/output_temps.h"
#include "media/src/aac_encoder.h"
#include "media/src/mp4_writer.h"

namespace palvoro::exporting {

namespace {

constexpr std::uint32_t kAacFrame = 1024;

}  // namespace

ExportOutcome export_sound(const Scene& scene, const std::filesystem::path& path,
                           std::optional<std::pair<double, double>> range, const Progress& progress,
                           const CancelFlag& cancel) {
  if (cancel.is_cancelled()) return ExportCancelled{};
  // The same stretch a video export at the scene's frame rate would cover.
  const std::uint32_t fps = std::max<std::uint32_t>(scene.style.fps, 1);
  auto frames = frame_range(scene.duration_s, fps, range);
  if (!frames) return std::move(frames.error());
  auto prepared = prepare_audio(scene, std::pair(double(frames->first) / fps, double(frames->end) / fps));
  if (!prepared) return std::move(prepared.error());
  if (!*prepared) return Error("the project has no sound to export");
  ExportAudio& audio = **prepared;

  auto encoder = AacEncoder::open(kSoundRate, 2, scene.style.audio.bitrate);
  if (!encoder) return std::move(encoder.error()).context("writing " + path.string());
  sweep_output_folder(path.parent_path());
  auto writer = Mp4Writer::create_audio_only(
      path, Mp4AudioTrack{encoder->audio_specific_config(), kSoundRate, encoder->bitrate(), 2});
  if (!writer) return std::move(writer.error()).context("writing " + path.string());

  auto store = [&](const std::vector<std::vector<std::uint8_t>>& packets) -> Status {
    for (const auto& p : packets) {
      PV_TRY(with_context(writer->write_audio_sample(p, kAacFrame), "writing " + path.string()));
    }
    return ok();
  };
  // A second of sound at a time, with progress and the cancel flag between.
  const std::size_t block = std::size_t{kSoundRate} * 2;
  const std::size_t total = audio.samples.size();
  const auto seconds = static_cast<std::uint64_t>((total / 2 + kSoundRate - 1) / kSoundRate);
  std::uint64_t done = 0;
  for (std::size_t at = 0; at < total; at += block) {
    // An unfinished writer leaves nothing behind.
    if (cancel.is_cancelled()) return ExportCancelled{};
    const std::size_t n = std::min(block, total - at);
    auto packets = encoder->encode(std::span<const float>(audio.samples).subspan(at, n));
    if (!packets) return std::move(packets.error());
    if (auto s = store(*packets); !s) return std::move(s.error());
    if (progress) progress(done++, seconds);
  }
  auto last = encoder->finish();
  if (!last) return std::move(last.error());
  if (auto s = store(*last); !s) return std::move(s.error());
  writer->set_audio_edit(AacEncoder::kPrimingFrames, encoder->frames_fed());
  if (cancel.is_cancelled()) return ExportCancelled{};
  if (auto s = writer->finish(); !s) return std::move(s.error()).context("finishing the M4A");

  ExportSummary summary;
  summary.notes = std::move(audio.notes);
  summary.files = {path};
  return summary;
}

}  // namespace palvoro::exporting
