/*
 * Builds the bytes of a fragmented MP4: an initialisation segment that describes the track, then
 * media segments that carry the samples. FragmentBuilder holds back the newest sample until the
 * next one, or the end time, shows how long it lasts, and collects the completed ones. A key
 * sample that arrives once the target is reached sends them through write_media_segment. The
 * sequence number and base decode time carry on from flush to flush, so samples must be pushed in
 * decode order.
 */
#include "media/src/fmp4_writer.h"

namespace palvoro {
namespace fmp4 {

ByteList write_init_segment(const Mp4VideoTrack& track) {
  using fmp4::full_box;
  using fmp4::plain_box;
  const ByteList matrix = unity_matrix();

  ByteList ftyp;
  ByteWriter(ftyp).text("iso6").u32(0).text("iso6").text("mp41");

  ByteList mvhd;
  ByteWriter(mvhd)
      .u32(0)
      .u32(0)
      .u32(track.timescale)
      .u32(0)
      .u32(0x00010000)
      .u16(0x0100)
      .zeros(10)
      .bytes(matrix)
      .zeros(24)
      .u32(2);

  ByteList tkhd;
  ByteWriter(tkhd)
      .u32(0)
      .u32(0)
      .u32(1)
      .u32(0)
      .u32(0)
      .zeros(8)
      .u16(0)
      .u16(0)
      .u16(0)
      .u16(0)
      .bytes(matrix)
      .u32(track.width << 16)
      .u32(track.height << 16);

  ByteList mdhd;
  ByteWriter(mdhd).u32(0).u32(0).u32(track.timescale).u32(0).u16(0x55C4).u16(0);
  ByteList hdlr;
  ByteWriter(hdlr).u32(0).text("vide").zeros(12).text("VideoHandler").u8(0);
  ByteList vmhd(8, 0);

  ByteList stsd;
  ByteWriter(stsd).u32(1).bytes(visual_sample_entry(track));
  // The sample tables stay empty because each media segment lists its own samples in `trun`. Four
  // zero bytes are an entry count of 0; `stsz` needs eight, for a size and a count.
  ByteList zero_count(4, 0);
  ByteList stsz(8, 0);
  const ByteList stbl = plain_box(
      "stbl", concat({full_box("stsd", 0, 0, stsd), full_box("stts", 0, 0, zero_count),
                      full_box("stsc", 0, 0, zero_count), full_box("stco", 0, 0, zero_count),
                      full_box("stsz", 0, 0, stsz)}));
  const ByteList minf = plain_box("minf", concat({full_box("vmhd", 0, 1, vmhd), data_information(), stbl}));
  const ByteList mdia = plain_box("mdia", concat({full_box("mdhd", 0, 0, mdhd), full_box("hdlr", 0, 0, hdlr), minf}));
  const ByteList trak = plain_box("trak", concat({full_box("tkhd", 0, 3, tkhd), mdia}));

  ByteList trex;
  ByteWriter(trex).u32(1).u32(1).u32(0).u32(0).u32(0x01010000);
  const ByteList mvex = plain_box("mvex", full_box("trex", 0, 0, trex));
  const ByteList moov = plain_box("moov", concat({full_box("mvhd", 0, 0, mvhd), trak, mvex}));
  return concat({plain_box("ftyp", ftyp), moov});
}

ByteList write_media_segment(std::uint32_t sequence_number, std::uint64_t base_decode_time,
                             const std::vector<FragmentSample>& samples) {
  ByteList mfhd;
  ByteWriter(mfhd).u32(sequence_number);
  ByteList tfhd;
  ByteWriter(tfhd).u32(1);
  ByteList tfdt;
  ByteWriter(tfdt).u64(base_decode_time);

  ByteList trun;
  trun.reserve(8 + 12 * samples.size());
  ByteWriter tw(trun);
  tw.u32(static_cast<std::uint32_t>(samples.size())).u32(0);  // data offset, filled in below
  std::size_t data_bytes = 0;
  for (const FragmentSample& s : samples) {
    tw.u32(s.duration).u32(static_cast<std::uint32_t>(s.bytes.size())).u32(s.key ? 0x02000000 : 0x01010000);
    data_bytes += s.bytes.size();
  }
  const ByteList traf = plain_box(
      "traf", concat({full_box("tfhd", 0, 0x020000, tfhd), full_box("tfdt", 1, 0, tfdt), full_box("trun", 0, 0x000701, trun)}));
  ByteList moof = plain_box("moof", concat({full_box("mfhd", 0, 0, mfhd), traf}));

  // The data offset counts from the first byte of `moof` to the first sample
  // byte, past the 8-byte `mdat` header.
  const std::uint32_t offset = static_cast<std::uint32_t>(moof.size() + 8);
  // `trun` is the last box in `moof`, so the offset field sits just before its 12-byte sample
  // entries: with two samples it starts 28 bytes from the end. A box added after `trun`, or a
  // field between the offset and the entries, would make these writes hit other bytes.
  const std::size_t at = moof.size() - 12 * samples.size() - 4;
  moof[at] = static_cast<std::uint8_t>(offset >> 24);
  moof[at + 1] = static_cast<std::uint8_t>(offset >> 16);
  moof[at + 2] = static_cast<std::uint8_t>(offset >> 8);
  moof[at + 3] = static_cast<std::uint8_t>(offset);

  ByteList out = std::move(moof);
  out.reserve(out.size() + 8 + data_bytes);
  ByteWriter(out).u32(static_cast<std::uint32_t>(data_bytes + 8)).text("mdat");
  for (const FragmentSample& s : samples) out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  return out;
}

}  // namespace fmp4

FragmentBuilder::FragmentBuilder(std::uint64_t target) : target_(target == 0 ? 1 : target) {}

void FragmentBuilder::complete_held(std::uint64_t next_time) {
  if (!held_) return;
  // The gap to the next sample is the duration, kept between 1 and the 32-bit maximum: times 100
  // and 150 give 50, equal or falling times give 1.
  const std::uint64_t duration =
      next_time > held_->time ? std::min<std::uint64_t>(next_time - held_->time, 0xFFFFFFFFu) : 1;
  samples_.push_back(FragmentSample{std::move(held_->bytes), static_cast<std::uint32_t>(duration), held_->key});
  held_.reset();
}

std::optional<ByteList> FragmentBuilder::push(ByteList bytes, std::uint64_t decode_time, bool key) {
  std::optional<ByteList> segment;
  if (held_) {
    complete_held(decode_time);
    if (key) {
      std::uint64_t total = 0;
      for (const auto& s : samples_) total += s.duration;
      // Flushing before the new sample is held makes the key sample open the next segment. With a
      // target of 100, two collected samples of 50 and then a key sample cause a cut; a non-key
      // sample there just lengthens the segment.
      if (total >= target_) segment = flush();
    }
  }
  held_ = Held{std::move(bytes), decode_time, key};
  return segment;
}

std::optional<ByteList> FragmentBuilder::finish(std::uint64_t end_time) {
  if (held_) {
    complete_held(end_time);
    return flush();
  }
  if (!samples_.empty()) return flush();
  return std::nullopt;
}

ByteList FragmentBuilder::flush() {
  ++sequence_;
  // The segment gets the base time before its own durations are added: if the first one lasts 100,
  // the bases are 0 and then 100. Sequence numbers start at 1.
  ByteList segment = fmp4::write_media_segment(sequence_, next_decode_time_, samples_);
  for (const auto& s : samples_) next_decode_time_ += s.duration;
  samples_.clear();
  return segment;
}

}  // namespace palvoro
