#pragma once
// H.264 and HEVC NAL units: between the encoders' Annex-B access units
// (units after start codes, parameter sets in band) and the MP4 form
// (length-prefixed units, parameter sets once in an avcC or hvcC record).
// Pure byte work, no platform calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "media/src/runtime.h"

namespace palvoro {

using ByteView = std::span<const std::uint8_t>;
using ByteList = std::vector<std::uint8_t>;

// The latest parameter sets of a stream, each a whole NAL unit (header
// included); each writer keeps its own.
struct ParameterSets {
  std::optional<ByteList> vps;  // HEVC only
  std::optional<ByteList> sps;
  std::optional<ByteList> pps;

  // The avcC or hvcC payload (box contents without the box header).
  Result<ByteList> config_record(VideoCodec codec) const;
};

// A configuration record read back: its parameter sets as Annex-B bytes (each
// after 00 00 00 01, in record order) and the NAL length size of the samples.
struct ConfigRecord {
  ByteList annex_b;
  std::uint8_t nal_length_size = 4;
};

// Reads an RBSP most significant bit first.
class BitReader {
 public:
  explicit BitReader(ByteView bytes, std::size_t bit_position = 0) : bytes_(bytes), pos_(bit_position) {}

  Result<std::uint32_t> read_bit();
  Result<std::uint32_t> read_bits(unsigned count);  // at most 32
  Status skip_bits(std::size_t count);
  // One unsigned Exp-Golomb value.
  Result<std::uint32_t> read_ue();

  std::size_t position() const { return pos_; }

 private:
  ByteView bytes_;
  std::size_t pos_;
};

struct LengthPrefixed {
  ByteList sample;
  bool key = false;
};

namespace nal {

// The NAL units of Annex-B bytes, without start codes and trailing zero
// bytes; views into the input.
std::vector<ByteView> split_annex_b(ByteView bytes);

// One access unit as a length-prefixed MP4 sample (4-byte lengths): parameter
// sets move into `sets`, delimiters are dropped; tells whether it is a key
// frame.
LengthPrefixed to_length_prefixed(VideoCodec codec, ByteView access_unit, ParameterSets& sets);

// Appends each unit of a length-prefixed sample to `out` after 00 00 00 01.
Status to_annex_b(ByteView sample, unsigned length_size, ByteList& out);

Result<ByteList> avc_config(ByteView sps, ByteView pps);
Result<ByteList> hevc_config(ByteView vps, ByteView sps, ByteView pps);
Result<ConfigRecord> parse_config_record(VideoCodec codec, ByteView record);

// The RBSP of a NAL payload: emulation-prevention bytes removed.
ByteList strip_emulation_prevention(ByteView bytes);

}  // namespace nal
}  // namespace palvoro
