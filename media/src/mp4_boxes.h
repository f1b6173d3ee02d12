#pragma once
// The building blocks both MP4 writers share: boxes built in memory children
// first, the unity matrix, the data-information box, the video sample entry,
// the two track descriptions and the AAC AudioSpecificConfig. Every
// multi-byte integer is big-endian.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace palvoro {

using ByteList = std::vector<std::uint8_t>;

struct Mp4VideoTrack {
  ByteList codec_config;  // the avcC or hvcC payload
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t timescale = 0;
  bool hevc = false;
  bool full_range = false;
};

struct Mp4AudioTrack {
  ByteList audio_specific_config;
  std::uint32_t sample_rate = 0;  // also the track's timescale
  std::uint32_t bit_rate = 0;
  std::uint16_t channels = 0;
};

// Appends big-endian integers and raw bytes to a byte list.
class ByteWriter {
 public:
  explicit ByteWriter(ByteList& out) : out_(out) {}
  ByteWriter& u8(std::uint8_t v) {
    out_.push_back(v);
    return *this;
  }
  ByteWriter& u16(std::uint16_t v) { return be(v, 2); }
  ByteWriter& u24(std::uint32_t v) { return be(v, 3); }
  ByteWriter& u32(std::uint32_t v) { return be(v, 4); }
  ByteWriter& u64(std::uint64_t v) { return be(v, 8); }
  ByteWriter& zeros(std::size_t n) {
    out_.insert(out_.end(), n, 0);
    return *this;
  }
  ByteWriter& bytes(std::span<const std::uint8_t> b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  // Four characters (or any text) as bytes.
  ByteWriter& text(std::string_view t) {
    out_.insert(out_.end(), t.begin(), t.end());
    return *this;
  }

 private:
  ByteWriter& be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  ByteList& out_;
};

namespace fmp4 {

// size u32 = payload + 8, the type, the payload.
ByteList plain_box(std::string_view type, std::span<const std::uint8_t> payload);
// size u32 = payload + 12, the type, version, 24-bit flags, the payload.
ByteList full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
                  std::span<const std::uint8_t> payload);
// The 36 bytes of the unity transformation matrix.
ByteList unity_matrix();
// `dinf` holding a `dref` with one self-contained `url ` entry.
ByteList data_information();
// The `avc1` or `hvc1` sample entry with its codec configuration, colour and
// pixel-aspect boxes.
ByteList visual_sample_entry(const Mp4VideoTrack& track);

// Concatenates boxes.
ByteList concat(std::initializer_list<std::span<const std::uint8_t>> parts);

}  // namespace fmp4

namespace aac {

// The two-byte AudioSpecificConfig of AAC-LC; unknown rates take the 48000 Hz
// index.
ByteList audio_specific_config(std::uint32_t sample_rate, std::uint32_t channels);

}  // namespace aac
}  // namespace palvoro
