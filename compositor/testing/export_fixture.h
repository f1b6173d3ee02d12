/*
 * Builds input for export tests in two ways. The recording helper paints each frame with a
 * brightness derived from its index, so a decoded frame can be recognised. The box helpers return
 * MP4 bytes as strings that nest by concatenation, with big-endian numbers, and check nothing, so
 * malformed structures can be built as easily as valid ones.
 */
#pragma once
// Recordings for the export tests: a small real one written by the segment
// writer, and hand-made MP4 boxes for the cases a writer never produces.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "compositor/testing/camera_recording.h"

namespace palvoro::test {

// What a shell command writes to its standard output.
inline std::string run_command(const std::string& command) {
  // A command that cannot be started gives an empty string, the same as one that prints nothing;
  // the exit status is dropped.
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  return out;
}

// The luma value painted into frame i of a test recording.
inline int test_frame_luma(std::uint32_t i) { return 16 + 2 * static_cast<int>(i % 100); }

// `frames` frames at `fps` in one-second segments; frame i is a flat picture
// of luma `test_frame_luma(i)`.
inline void write_test_recording(const std::filesystem::path& folder, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t fps, std::uint32_t frames) {
  write_camera_recording(folder, width, height, fps, frames, [&](double t, std::vector<std::uint8_t>& nv12) {
    // Frame times are cut down to 100 ns steps, so at 30 fps frame 1 comes back as about 0.999999.
    // Rounding gives 1 where truncation would give 0.
    const auto i = static_cast<std::uint32_t>(std::lround(t * fps));
    // Fills the luma plane only; the chroma bytes keep the neutral 128 they were created with.
    std::fill(nv12.begin(), nv12.begin() + std::size_t{width} * height, static_cast<std::uint8_t>(test_frame_luma(i)));
  });
}

namespace mp4box {

inline std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
// The size counts its own four bytes and the four of the type, so an empty payload gives 8.
inline std::string box(const std::string& type, const std::string& payload) {
  return be32(static_cast<std::uint32_t>(payload.size() + 8)) + type + payload;
}
inline std::string full(std::uint8_t version, std::uint32_t flags) {
  return be32((std::uint32_t{version} << 24) | (flags & 0xffffff));
}
// The view owns nothing; the string must outlive it.
inline std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

inline std::string sample_entry(const std::string& type, std::uint16_t w, std::uint16_t h,
                                const std::string& children) {
  std::string p(78, '\0');
  // Width and height sit at offsets 24 and 26 of the 78 fixed bytes of a visual sample entry;
  // child boxes follow those.
  p.replace(24, 2, be16(w));
  p.replace(26, 2, be16(h));
  return box(type, p + children);
}
inline std::string colr_nclx(std::uint16_t primaries, std::uint16_t transfer, std::uint16_t matrix, bool full_range) {
  return box("colr", "nclx" + be16(primaries) + be16(transfer) + be16(matrix) +
                         std::string(1, static_cast<char>(full_range ? 0x80 : 0)));
}

// The plain names drop the box itself, while the Payload ones keep a box that is cut short: mdhd
// with nothing inside, stsd without its entry count.
enum class Omit { Nothing, Mdhd, MdhdPayload, Stsd, StsdPayload };

// "ftyp" and a "moov" with track defaults (duration 3000, size 7, non-key
// flags) and one video track of timescale 90000 holding `entry`.
inline std::string init_segment(const std::string& entry, Omit omit = Omit::Nothing) {
  const std::string trex = box("trex", full(0, 0) + be32(1) + be32(1) + be32(3000) + be32(7) + be32(0x10000));
  std::string mdhd = box("mdhd", full(0, 0) + be32(0) + be32(0) + be32(90000) + be32(0));
  if (omit == Omit::Mdhd) mdhd.clear();
  if (omit == Omit::MdhdPayload) mdhd = box("mdhd", "");
  const std::string hdlr = box("hdlr", full(0, 0) + be32(0) + "vide" + std::string(12, '\0'));
  std::string stsd = box("stsd", full(0, 0) + be32(1) + entry);
  if (omit == Omit::StsdPayload) stsd = box("stsd", full(0, 0));
  const std::string minf = box("minf", omit == Omit::Stsd ? box("stbl", "") : box("stbl", stsd));
  const std::string sound = box("trak", box("mdia", box("hdlr", full(0, 0) + be32(0) + "soun")));
  // The sound track comes before the video track, so a reader has to go by the handler type and
  // not take the first track.
  return box("ftyp", "iso6") +
         box("moov", box("mvex", trex) + sound + box("trak", box("mdia", mdhd + hdlr + minf)));
}

// The flags say which optional fields are present, and the caller must pass matching fields,
// already encoded and in order.
inline std::string tfhd(std::uint32_t flags, std::initializer_list<std::string> fields) {
  std::string p = full(0, flags) + be32(1);
  for (const auto& f : fields) p += f;
  return box("tfhd", p);
}
inline std::string tfdt(std::uint32_t t) { return box("tfdt", full(0, 0) + be32(t)); }
inline std::string trun(std::uint8_t version, std::uint32_t flags, std::uint32_t count,
                        std::initializer_list<std::string> words) {
  // The count is written as given and not compared with the words that follow.
  std::string p = full(version, flags) + be32(count);
  for (const auto& w : words) p += w;
  return box("trun", p);
}
template <class... Boxes>
std::string traf(const Boxes&... children) {
  // The empty string that starts the fold makes a call without children valid.
  return box("traf", (std::string() + ... + children));
}
inline std::string moof(std::initializer_list<std::string> trafs) {
  std::string p = box("mfhd", full(0, 0) + be32(1));
  for (const auto& t : trafs) p += t;
  return box("moof", p);
}

}  // namespace mp4box
}  // namespace palvoro::test
