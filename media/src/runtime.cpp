#include "media/src/runtime.h"

#include <array>

#include "base/src/unicode.h"

namespace palvoro::media_runtime {

Error platform_error(const media::PlatformError& e) { return Error(e.display()); }

std::string step_message(std::string_view step, const media::PlatformError& e) {
  std::string m(step);
  m += " failed: ";
  m += e.display();
  m += " (";
  m += media::hex_code(e.code, false);
  m += ")";
  return m;
}

Status StartupCell::ensure(const std::function<media::PStatus()>& startup) {
  std::call_once(once_, [&] {
    if (!startup) {
      failure_ = "no start-up step";
      return;
    }
    auto r = startup();
    if (!r) failure_ = r.error().display();
  });
  if (failure_) return fail("starting the media libraries failed: " + *failure_);
  return ok();
}

Status ensure_started() {
  media::join_apartment();
  static StartupCell cell;
  return cell.ensure([] { return media::startup(); });
}

Result<media::MediaType> video_type(media::Guid subtype, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t frame_rate) {
  media::MediaType t;
  PV_TRY(plain(t.set_guid(media::attr::major_type, media::guid::video)));
  PV_TRY(plain(t.set_guid(media::attr::subtype, subtype)));
  PV_TRY(plain(t.set_u64(media::attr::frame_size, media::pack2(width, height))));
  if (frame_rate != 0) PV_TRY(plain(t.set_u64(media::attr::frame_rate, media::pack2(frame_rate, 1))));
  PV_TRY(plain(t.set_u32(media::attr::interlace_mode, 2)));
  PV_TRY(plain(t.set_u64(media::attr::pixel_aspect_ratio, media::pack2(1, 1))));
  return t;
}

Status set_bt709(media::MediaType& type) {
  PV_TRY(plain(type.set_u32(media::attr::nominal_range, 2)));
  PV_TRY(plain(type.set_u32(media::attr::yuv_matrix, 1)));
  PV_TRY(plain(type.set_u32(media::attr::video_primaries, 2)));
  PV_TRY(plain(type.set_u32(media::attr::transfer_function, 5)));
  return ok();
}

Result<std::vector<media::ActivatePtr>> enum_transforms(const TransformQuery& query) {
  const bool audio = query.category == media::guid::audio_decoder || query.category == media::guid::audio_encoder;
  const media::Guid major = audio ? media::guid::audio : media::guid::video;
  std::optional<media::TypeInfo> input, output;
  if (query.input_subtype) input = media::TypeInfo{major, *query.input_subtype};
  if (query.output_subtype) output = media::TypeInfo{major, *query.output_subtype};
  auto list = media::enum_transforms(query.category, query.flags | media::enum_flags::sort_and_filter,
                                     input ? &*input : nullptr, output ? &*output : nullptr);
  if (!list) return fail(platform_error(list.error()).context("listing the media codecs"));
  std::vector<media::ActivatePtr> found;
  for (auto& a : *list) {
    if (a) found.push_back(std::move(a));
  }
  return found;
}

std::optional<std::string> from_utf16(std::u16string_view text, bool lossy) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (!lossy) return std::nullopt;
      c = 0xFFFD;
    }
    unicode::append_utf8(out, c);
  }
  return out;
}

std::string transform_name(media::Activate& activate) {
  std::array<char16_t, 256> buffer{};
  auto n = activate.attributes().get_string_into(media::attr::friendly_name, buffer);
  if (!n) return "unnamed transform";
  return *from_utf16(std::u16string_view(buffer.data(), *n), true);
}

Result<media::SamplePtr> sample_from_bytes(std::span<const std::uint8_t> bytes, std::int64_t time,
                                           std::int64_t duration) {
  PV_TRY_ASSIGN(media::BufferPtr buffer, plain(media::create_memory_buffer(static_cast<std::uint32_t>(bytes.size()))));
  PV_TRY(plain(buffer->assign(bytes)));
  PV_TRY_ASSIGN(media::SamplePtr sample, plain(media::create_sample()));
  sample->add_buffer(std::move(buffer));
  sample->set_time(time);
  if (duration >= 1) sample->set_duration(duration);
  return sample;
}

Result<media::SamplePtr> sample_from_owned(std::vector<std::uint8_t> bytes, std::int64_t time,
                                           std::int64_t duration) {
  if (bytes.size() > UINT32_MAX) return fail("the sample is too large");
  auto buffer = std::make_shared<media::MediaBuffer>();
  buffer->max_length = static_cast<std::uint32_t>(bytes.size());
  buffer->bytes = std::move(bytes);
  PV_TRY_ASSIGN(media::SamplePtr sample, plain(media::create_sample()));
  sample->add_buffer(std::move(buffer));
  sample->set_time(time);
  if (duration >= 1) sample->set_duration(duration);
  return sample;
}

Result<media::SamplePtr> output_sample(std::uint32_t size, std::uint32_t alignment) {
  media::BufferPtr buffer;
  if (alignment < 2) {
    PV_TRY_ASSIGN(buffer, plain(media::create_memory_buffer(size)));
  } else {
    PV_TRY_ASSIGN(buffer, plain(media::create_aligned_memory_buffer(size, alignment - 1)));
  }
  PV_TRY_ASSIGN(media::SamplePtr sample, plain(media::create_sample()));
  sample->add_buffer(std::move(buffer));
  return sample;
}

Result<std::vector<std::uint8_t>> sample_bytes(const media::Sample& sample) {
  PV_TRY_ASSIGN(media::BufferPtr buffer, plain(sample.contiguous_buffer()));
  return buffer->bytes;
}

std::optional<VideoSourceEntry> video_source_entry(std::span<const media::ActivatePtr>& remaining) {
  while (!remaining.empty()) {
    const media::ActivatePtr& a = remaining.front();
    remaining = remaining.subspan(1);
    if (!a) continue;
    auto read = [&](media::Key key) -> std::optional<std::string> {
      auto text = a->attributes().get_string(key);
      if (!text) return std::nullopt;
      return from_utf16(*text, false);
    };
    auto link = read(media::attr::device_symbolic_link);
    if (!link) continue;
    return VideoSourceEntry{std::move(*link), read(media::attr::device_friendly_name).value_or("")};
  }
  return std::nullopt;
}

}  // namespace palvoro::media_runtime
