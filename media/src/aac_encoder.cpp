#include "media/src/aac_encoder.h"

#include <cmath>

#include "base/src/rescale.h"
#include "media/src/mp4_boxes.h"

namespace palvoro {

namespace media = platform::media;

namespace aac {

std::uint32_t bytes_per_second_for(std::uint32_t requested) {
  static constexpr std::uint32_t kRates[] = {96000, 128000, 160000, 192000};
  std::uint32_t best = kRates[0];
  std::uint64_t best_distance = UINT64_MAX;
  for (std::uint32_t r : kRates) {
    const std::uint64_t d = r > requested ? r - requested : requested - r;
    if (d < best_distance) {  // strict: a tie keeps the lower rate
      best = r;
      best_distance = d;
    }
  }
  return best / 8;
}

std::vector<std::uint8_t> config_from_type(media::Transform& transform, std::uint32_t sample_rate,
                                           std::uint32_t channels) {
  if (auto type = transform.output_current_type(0)) {
    if (auto blob = type->get_blob(media::attr::user_data); blob && blob->size() > 12) {
      return std::vector<std::uint8_t>(blob->begin() + 12, blob->end());
    }
  }
  return audio_specific_config(sample_rate, channels);
}

std::int16_t to_pcm16(float sample) {
  if (std::isnan(sample)) return 0;
  const float v = std::clamp(sample, -1.0f, 1.0f) * 32767.0f;
  return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0f, 32767.0f));
}

}  // namespace aac

AacEncoder::AacEncoder(AacEncoder&& o) noexcept { *this = std::move(o); }

AacEncoder& AacEncoder::operator=(AacEncoder&& o) noexcept {
  if (this != &o) {
    close();
    config_ = std::move(o.config_);
    transform_ = std::move(o.transform_);
    output_size_ = o.output_size_;
    output_alignment_ = o.output_alignment_;
    frames_fed_ = o.frames_fed_;
    sample_rate_ = o.sample_rate_;
    channels_ = o.channels_;
    bitrate_ = o.bitrate_;
  }
  return *this;
}

AacEncoder::~AacEncoder() { close(); }

void AacEncoder::close() {
  if (!transform_) return;
  (void)transform_->process_message(media::Message::NotifyEndStreaming);
  transform_.reset();
}

Result<AacEncoder> AacEncoder::open(std::uint32_t sample_rate, std::uint32_t channels, std::uint32_t bitrate) {
  PV_TRY(media_runtime::ensure_started());
  const std::uint32_t bytes_per_second = aac::bytes_per_second_for(bitrate);

  PV_TRY_ASSIGN(auto candidates, media_runtime::enum_transforms({media::guid::audio_encoder, media::enum_flags::sync,
                                                      media::guid::pcm, media::guid::aac}));
  if (candidates.empty()) return fail("this computer has no AAC encoder");
  auto activated = candidates.front()->activate();
  candidates.clear();
  if (!activated) return fail(media_runtime::platform_error(activated.error()).context("activating"));
  std::unique_ptr<media::Transform> transform = std::move(*activated);

  media::MediaType output;
  PV_TRY(media_runtime::plain(output.set_guid(media::attr::major_type, media::guid::audio)));
  PV_TRY(media_runtime::plain(output.set_guid(media::attr::subtype, media::guid::aac)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::audio_bits_per_sample, 16)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::audio_samples_per_second, sample_rate)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::audio_num_channels, channels)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::audio_avg_bytes_per_second, bytes_per_second)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::aac_payload_type, 0)));
  PV_TRY(media_runtime::plain(output.set_u32(media::attr::aac_profile_level, 0x29)));

  media::MediaType input;
  PV_TRY(media_runtime::plain(input.set_guid(media::attr::major_type, media::guid::audio)));
  PV_TRY(media_runtime::plain(input.set_guid(media::attr::subtype, media::guid::pcm)));
  PV_TRY(media_runtime::plain(input.set_u32(media::attr::audio_bits_per_sample, 16)));
  PV_TRY(media_runtime::plain(input.set_u32(media::attr::audio_samples_per_second, sample_rate)));
  PV_TRY(media_runtime::plain(input.set_u32(media::attr::audio_num_channels, channels)));
  PV_TRY(media_runtime::plain(input.set_u32(media::attr::audio_block_alignment, channels * 2)));
  PV_TRY(media_runtime::plain(input.set_u32(media::attr::audio_avg_bytes_per_second, sample_rate * channels * 2)));

  if (auto r = transform->set_output_type(0, output); !r) {
    return fail(media_runtime::platform_error(r.error()).context("setting the AAC output type"));
  }
  if (auto r = transform->set_input_type(0, input); !r) {
    return fail(media_runtime::platform_error(r.error()).context("setting the AAC input type"));
  }
  auto info = transform->output_stream_info(0);
  if (!info) return fail(media_runtime::platform_error(info.error()).context("reading the AAC output"));

  AacEncoder e;
  e.output_size_ = std::max<std::uint32_t>(info->size, 8192);
  e.output_alignment_ = info->alignment;
  e.config_ = aac::config_from_type(*transform, sample_rate, channels);
  if (auto r = transform->process_message(media::Message::NotifyBeginStreaming); !r) {
    return fail(media_runtime::platform_error(r.error()).context("starting the AAC encoder"));
  }
  (void)transform->process_message(media::Message::NotifyStartOfStream);
  e.transform_ = std::move(transform);
  e.frames_fed_ = 0;
  e.sample_rate_ = sample_rate;
  e.channels_ = channels;
  e.bitrate_ = bytes_per_second * 8;
  return e;
}

Status AacEncoder::collect_output(std::vector<std::vector<std::uint8_t>>& packets) {
  for (;;) {
    media::OutputDataBuffer buffer;
    PV_TRY_ASSIGN(buffer.sample, media_runtime::output_sample(output_size_, output_alignment_));
    auto r = transform_->process_output(0, std::span<media::OutputDataBuffer>(&buffer, 1));
    if (!r) {
      if (r.error().code == media::code::need_more_input) return ok();
      return fail(media_runtime::platform_error(r.error()).context("taking encoded audio"));
    }
    if (!buffer.sample) continue;
    PV_TRY_ASSIGN(std::vector<std::uint8_t> bytes, media_runtime::sample_bytes(*buffer.sample));
    if (!bytes.empty()) packets.push_back(std::move(bytes));
  }
}

Result<std::vector<std::vector<std::uint8_t>>> AacEncoder::encode(std::span<const float> samples) {
  std::vector<std::vector<std::uint8_t>> packets;
  if (samples.empty()) return packets;
  std::vector<std::uint8_t> pcm(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<std::uint16_t>(aac::to_pcm16(samples[i]));
    pcm[2 * i] = static_cast<std::uint8_t>(v);
    pcm[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
  }
  const std::uint64_t frames = samples.size() / channels_;
  auto ticks = [&](std::uint64_t count) {
    const auto n = static_cast<std::int64_t>(std::min<std::uint64_t>(count, INT64_MAX));
    return rescale(n, 10'000'000, sample_rate_, Rounding::down);
  };
  const std::int64_t time = ticks(frames_fed_);
  const std::int64_t duration = ticks(frames);
  PV_TRY_ASSIGN(media::SamplePtr sample, media_runtime::sample_from_bytes(pcm, time, duration));
  frames_fed_ += frames;

  for (;;) {
    auto r = transform_->process_input(0, sample);
    if (r) {
      PV_TRY(collect_output(packets));
      return packets;
    }
    if (r.error().code != media::code::not_accepting) return fail("encoding audio failed: " + r.error().display());
    const std::size_t before = packets.size();
    PV_TRY(collect_output(packets));
    if (packets.size() == before) return fail("the AAC encoder takes no input and gives no output");
  }
}

Result<std::vector<std::vector<std::uint8_t>>> AacEncoder::finish() {
  std::vector<std::vector<std::uint8_t>> packets;
  (void)transform_->process_message(media::Message::NotifyEndOfStream);
  if (auto r = transform_->process_message(media::Message::CommandDrain); !r) {
    return fail(media_runtime::platform_error(r.error()).context("draining the AAC encoder"));
  }
  PV_TRY(collect_output(packets));
  return packets;
}

}  // namespace palvoro
