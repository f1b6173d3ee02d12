/*
 * Serialises MP4 boxes bottom-up: a payload is built as a byte list first, then wrapped in a box
 * whose size is taken from that finished payload. A parent therefore takes its children as ready
 * bytes, and nothing is patched afterwards. The functions hold no state, so equal input gives
 * equal bytes.
 */
#include "media/src/mp4_boxes.h"

namespace palvoro {
namespace fmp4 {

ByteList plain_box(std::string_view type, std::span<const std::uint8_t> payload) {
  ByteList out;
  out.reserve(payload.size() + 8);
  ByteWriter(out).u32(static_cast<std::uint32_t>(payload.size() + 8)).text(type).bytes(payload);
  return out;
}

ByteList full_box(std::string_view type, std::uint8_t version, std::uint32_t flags,
                  std::span<const std::uint8_t> payload) {
  ByteList out;
  out.reserve(payload.size() + 12);
  // The 12 bytes are size, type, version and flags; the mask keeps stray high bits out of the
  // three-byte flags field.
  ByteWriter(out)
      .u32(static_cast<std::uint32_t>(payload.size() + 12))
      .text(type)
      .u8(version)
      .u24(flags & 0xFFFFFF)
      .bytes(payload);
  return out;
}

ByteList unity_matrix() {
  ByteList out;
  // The first two ones are 16.16 fixed point, the last is 2.30, hence 0x40000000.
  ByteWriter(out).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x00010000).u32(0).u32(0).u32(0).u32(0x40000000);
  return out;
}

ByteList data_information() {
  ByteList dref_payload;
  // Flag 1 says the media lies in the same file, so the entry carries no address.
  ByteWriter(dref_payload).u32(1).bytes(full_box("url ", 0, 1, {}));
  return plain_box("dinf", full_box("dref", 0, 0, dref_payload));
}

ByteList visual_sample_entry(const Mp4VideoTrack& track) {
  ByteList colr;
  ByteWriter(colr).text("nclx").u16(1).u16(1).u16(1).u8(track.full_range ? 0x80 : 0x00);
  ByteList pasp;
  ByteWriter(pasp).u32(1).u32(1);

  ByteList payload;
  // 121 is 78 bytes of fixed fields, 8 of configuration box header, 19 of colr and 16 of pasp.
  payload.reserve(121 + track.codec_config.size());
  ByteWriter w(payload);
  w.zeros(6);   // reserved
  w.u16(1);     // data_reference_index
  w.zeros(16);  // pre_defined, reserved, pre_defined[3]
  w.u16(static_cast<std::uint16_t>(track.width));   // width
  w.u16(static_cast<std::uint16_t>(track.height));  // height
  w.u32(0x00480000);  // horizresolution: 72 dpi, 16.16 fixed point
  w.u32(0x00480000);  // vertresolution
  w.u32(0);           // reserved
  w.u16(1);           // frame_count
  w.u8(7).text("Palvoro").zeros(24);  // compressorname: length byte, name, padding to 32 bytes
  w.u16(0x0018);  // depth: colour with no alpha
  w.u16(0xFFFF);  // pre_defined: -1
  w.bytes(plain_box(track.hevc ? "hvcC" : "avcC", track.codec_config));
  w.bytes(plain_box("colr", colr));
  w.bytes(plain_box("pasp", pasp));
  return plain_box(track.hevc ? "hvc1" : "avc1", payload);
}

// Empty parts add nothing, so a caller can pass an empty list for an optional box.
ByteList concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::size_t n = 0;
  for (auto p : parts) n += p.size();
  ByteList out;
  out.reserve(n);
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fmp4

namespace aac {

ByteList audio_specific_config(std::uint32_t sample_rate, std::uint32_t channels) {
  static constexpr std::uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                             22050, 16000, 12000, 11025, 8000,  7350};
  std::uint32_t index = 3;
  for (std::uint32_t i = 0; i < std::size(kRates); ++i) {
    if (kRates[i] == sample_rate) index = i;
  }
  // Five bits of object type, four of rate index, four of channel count: 48000 Hz stereo gives
  // 0x1190, the bytes 0x11 and 0x90.
  const std::uint32_t v = (2u << 11) | (index << 7) | ((channels & 15) << 3);
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

}  // namespace aac
}  // namespace palvoro
