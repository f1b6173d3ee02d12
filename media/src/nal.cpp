#include "media/src/nal.h"

namespace palvoro {

namespace {

const char kEndedEarly[] = "parameter set ended early";

void put_u16(ByteList& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void put_u32(ByteList& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

void append(ByteList& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The records keep unit lengths in 16 bits; encoders never make parameter
// sets that large, and a record that cannot hold one is refused rather than
// written wrong.
Status check_length(ByteView unit) {
  if (unit.size() > 0xFFFF) return fail("parameter set too large for the configuration record");
  return ok();
}

}  // namespace

// --- bit reader ------------------------------------------------------------

Result<std::uint32_t> BitReader::read_bit() {
  if (pos_ >= bytes_.size() * 8) return fail(kEndedEarly);
  const std::uint32_t bit = (bytes_[pos_ / 8] >> (7 - pos_ % 8)) & 1u;
  ++pos_;
  return bit;
}

Result<std::uint32_t> BitReader::read_bits(unsigned count) {
  std::uint64_t v = 0;
  for (unsigned i = 0; i < count; ++i) {
    PV_TRY_ASSIGN(std::uint32_t bit, read_bit());
    v = (v << 1) | bit;
  }
  return static_cast<std::uint32_t>(v);
}

Status BitReader::skip_bits(std::size_t count) {
  if (count > bytes_.size() * 8 - std::min(pos_, bytes_.size() * 8)) return fail(kEndedEarly);
  pos_ += count;
  return ok();
}

Result<std::uint32_t> BitReader::read_ue() {
  unsigned zeros = 0;
  for (;;) {
    PV_TRY_ASSIGN(std::uint32_t bit, read_bit());
    if (bit == 1) break;
    if (++zeros == 32) return fail("bad Exp-Golomb code");
  }
  PV_TRY_ASSIGN(std::uint32_t b, read_bits(zeros));
  return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + b);
}

// --- units -------------------------------------------------------------------

namespace nal {

std::vector<ByteView> split_annex_b(ByteView b) {
  std::vector<ByteView> units;
  const std::size_t n = b.size();
  if (n < 3) return units;
  std::vector<std::size_t> starts;
  std::size_t j = 0;
  for (;;) {
    if (b[j] == 0 && b[j + 1] == 0 && b[j + 2] == 1) {
      starts.push_back(j);
      if (j + 6 <= n) {
        j += 3;
      } else {
        break;
      }
    } else if (j + 4 <= n) {
      ++j;
    } else {
      break;
    }
  }
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t begin = starts[i] + 3;
    std::size_t end = i + 1 < starts.size() ? starts[i + 1] : n;
    while (end > begin && b[end - 1] == 0) --end;
    if (end > begin) units.push_back(b.subspan(begin, end - begin));
  }
  return units;
}

LengthPrefixed to_length_prefixed(VideoCodec codec, ByteView access_unit, ParameterSets& sets) {
  LengthPrefixed out;
  out.sample.reserve(access_unit.size() + 16);
  for (ByteView unit : split_annex_b(access_unit)) {
    bool write = true;
    if (codec == VideoCodec::H264) {
      switch (unit[0] & 0x1F) {
        case 7: sets.sps = ByteList(unit.begin(), unit.end()); write = false; break;
        case 8: sets.pps = ByteList(unit.begin(), unit.end()); write = false; break;
        case 9: write = false; break;
        case 5: out.key = true; break;
        default: break;
      }
    } else {
      const unsigned type = (unit[0] >> 1) & 0x3F;
      switch (type) {
        case 32: sets.vps = ByteList(unit.begin(), unit.end()); write = false; break;
        case 33: sets.sps = ByteList(unit.begin(), unit.end()); write = false; break;
        case 34: sets.pps = ByteList(unit.begin(), unit.end()); write = false; break;
        case 35: write = false; break;
        default:
          if (type >= 16 && type <= 21) out.key = true;
          break;
      }
    }
    if (write) {
      put_u32(out.sample, static_cast<std::uint32_t>(unit.size()));
      append(out.sample, unit);
    }
  }
  return out;
}

Status to_annex_b(ByteView sample, unsigned s, ByteList& out) {
  std::size_t offset = 0;
  while (offset < sample.size()) {
    if (offset + s > sample.size()) return fail("truncated NAL length");
    std::size_t len = 0;
    for (unsigned i = 0; i < s; ++i) len = (len << 8) | sample[offset + i];
    if (len > sample.size() - offset - s) return fail("NAL unit runs past the sample");
    static constexpr std::uint8_t kStart[] = {0, 0, 0, 1};
    append(out, kStart);
    append(out, sample.subspan(offset + s, len));
    offset += s + len;
  }
  return ok();
}

ByteList strip_emulation_prevention(ByteView bytes) {
  ByteList out;
  out.reserve(bytes.size());
  unsigned zeros = 0;
  for (std::uint8_t b : bytes) {
    if (b == 3 && zeros >= 2) {
      zeros = 0;
      continue;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

Result<ByteList> avc_config(ByteView sps, ByteView pps) {
  if (sps.size() < 4) return fail("short SPS");
  PV_TRY(check_length(sps));
  PV_TRY(check_length(pps));
  const ByteList rbsp = strip_emulation_prevention(sps.subspan(1));
  if (rbsp.size() < 3) return fail(kEndedEarly);
  BitReader r(rbsp, 24);
  PV_TRY(r.read_ue());  // seq_parameter_set_id

  ByteList out;
  out.reserve(11 + sps.size() + pps.size() + 4);
  out.push_back(1);
  out.push_back(sps[1]);
  out.push_back(sps[2]);
  out.push_back(sps[3]);
  out.push_back(0xFF);
  out.push_back(0xE1);
  put_u16(out, sps.size());
  append(out, sps);
  out.push_back(1);
  put_u16(out, pps.size());
  append(out, pps);

  switch (rbsp[0]) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: {
      PV_TRY_ASSIGN(std::uint32_t chroma, r.read_ue());
      if (chroma == 3) PV_TRY(r.read_bit());  // separate_colour_plane_flag
      PV_TRY_ASSIGN(std::uint32_t luma_depth, r.read_ue());
      PV_TRY_ASSIGN(std::uint32_t chroma_depth, r.read_ue());
      out.push_back(static_cast<std::uint8_t>(chroma | 0xFC));
      out.push_back(static_cast<std::uint8_t>(luma_depth | 0xF8));
      out.push_back(static_cast<std::uint8_t>(chroma_depth | 0xF8));
      out.push_back(0);
      break;
    }
    default:
      break;
  }
  return out;
}

Result<ByteList> hevc_config(ByteView vps, ByteView sps, ByteView pps) {
  if (sps.size() < 4) return fail("short SPS");
  PV_TRY(check_length(vps));
  PV_TRY(check_length(sps));
  PV_TRY(check_length(pps));
  const ByteList rbsp = strip_emulation_prevention(sps.subspan(2));
  if (rbsp.size() <= 12) return fail(kEndedEarly);
  const unsigned max_sub_layers = (rbsp[0] >> 1) & 7;

  BitReader r(rbsp, 104);
  if (max_sub_layers > 0) {
    bool profile_present[8] = {};
    bool level_present[8] = {};
    for (unsigned i = 0; i < max_sub_layers; ++i) {
      PV_TRY_ASSIGN(std::uint32_t p, r.read_bit());
      PV_TRY_ASSIGN(std::uint32_t l, r.read_bit());
      profile_present[i] = p != 0;
      level_present[i] = l != 0;
    }
    r = BitReader(rbsp, 120);
    if (rbsp.size() * 8 < 120) return fail(kEndedEarly);
    for (unsigned i = 0; i < max_sub_layers; ++i) {
      if (profile_present[i]) PV_TRY(r.skip_bits(88));
      if (level_present[i]) PV_TRY(r.skip_bits(8));
    }
  }
  PV_TRY(r.read_ue());  // sps_seq_parameter_set_id
  PV_TRY_ASSIGN(std::uint32_t chroma, r.read_ue());
  if (chroma == 3) PV_TRY(r.read_bit());
  PV_TRY(r.read_ue());  // width
  PV_TRY(r.read_ue());  // height
  PV_TRY_ASSIGN(std::uint32_t window, r.read_bit());
  if (window) {
    for (int i = 0; i < 4; ++i) PV_TRY(r.read_ue());
  }
  PV_TRY_ASSIGN(std::uint32_t luma_depth, r.read_ue());
  PV_TRY_ASSIGN(std::uint32_t chroma_depth, r.read_ue());

  ByteList out;
  out.reserve(23 + 15 + vps.size() + sps.size() + pps.size());
  out.push_back(1);
  out.insert(out.end(), rbsp.begin() + 1, rbsp.begin() + 13);
  out.push_back(0xF0);
  out.push_back(0x00);
  out.push_back(0xFC);
  out.push_back(static_cast<std::uint8_t>(chroma | 0xFC));
  out.push_back(static_cast<std::uint8_t>(luma_depth | 0xF8));
  out.push_back(static_cast<std::uint8_t>(chroma_depth | 0xF8));
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<std::uint8_t>((rbsp[0] * 4 + 0x0B) & 0x3F));
  out.push_back(3);
  const std::pair<std::uint8_t, ByteView> arrays[] = {{0xA0, vps}, {0xA1, sps}, {0xA2, pps}};
  for (const auto& [header, unit] : arrays) {
    out.push_back(header);
    put_u16(out, 1);
    put_u16(out, unit.size());
    append(out, unit);
  }
  return out;
}

namespace {

// Reads `count` units of 16-bit length and bytes from `record` at `offset`.
Status read_units(ByteView record, std::size_t& offset, std::size_t count, ByteList& out) {
  static constexpr std::uint8_t kStart[] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < count; ++i) {
    if (record.size() - offset < 2) return fail("truncated parameter set length");
    const std::size_t len = (std::size_t{record[offset]} << 8) | record[offset + 1];
    offset += 2;
    if (record.size() - offset < len) return fail("truncated parameter set");
    append(out, kStart);
    append(out, record.subspan(offset, len));
    offset += len;
  }
  return ok();
}

}  // namespace

Result<ConfigRecord> parse_config_record(VideoCodec codec, ByteView record) {
  ConfigRecord out;
  if (codec == VideoCodec::Hevc) {
    if (record.size() < 23) return fail("short hvcC");
    out.nal_length_size = static_cast<std::uint8_t>((record[21] & 3) + 1);
    const unsigned arrays = record[22];
    std::size_t offset = 23;
    for (unsigned a = 0; a < arrays; ++a) {
      if (record.size() - offset < 3) return fail("truncated hvcC array");
      const std::size_t count = (std::size_t{record[offset + 1]} << 8) | record[offset + 2];
      offset += 3;
      PV_TRY(read_units(record, offset, count, out.annex_b));
    }
    return out;
  }
  if (record.size() < 7) return fail("short avcC");
  out.nal_length_size = static_cast<std::uint8_t>((record[4] & 3) + 1);
  std::size_t offset = 6;
  PV_TRY(read_units(record, offset, record[5] & 0x1F, out.annex_b));
  if (offset >= record.size()) return fail("avcC has no PPS count");
  const std::size_t pps_count = record[offset];
  ++offset;
  PV_TRY(read_units(record, offset, pps_count, out.annex_b));
  return out;
}

}  // namespace nal

Result<ByteList> ParameterSets::config_record(VideoCodec codec) const {
  if (!sps || !pps) return fail("the encoder gave no parameter sets");
  if (codec == VideoCodec::Hevc) {
    if (!vps) return fail("the HEVC encoder gave no VPS");
    return nal::hevc_config(*vps, *sps, *pps);
  }
  return nal::avc_config(*sps, *pps);
}

}  // namespace palvoro
