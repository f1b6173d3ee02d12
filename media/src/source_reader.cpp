/*
 * Opens outside video files through the platform's source reader and hands out upright BGRA
 * pictures and float audio chunks. Opening a file first walks its MP4 boxes directly and refuses
 * sample tables whose counts could not fit, before the demuxer gets to see them. Probing gathers
 * sizes, rate, rotation and audio streams with a reader of its own; the video reader probes first,
 * then opens a second reader that decodes to NV12. Each decoded picture is cropped, converted with
 * the colour matrix of the current format and turned by the rotation found at opening. Platform
 * times are 100 ns counts and leave here as seconds.
 */
#include "media/src/source_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "platform/src/media/ffmpeg_decoder.h"
#include "recording-format/src/mp4_box.h"
#include "media/src/pixels.h"
#include "media/src/runtime.h"

namespace palvoro {

namespace media = platform::media;

namespace {

// Bounds what `read_payload` allocates for one box, since the size in a box header is only the
// file's own claim.
constexpr uint64_t kMaxMoov = 0x10000000;  // 256 MiB, header included

// MP4 fields are big-endian, so they are put together byte by byte, whatever the host's byte order
// or the pointer's alignment.
uint32_t be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

using mp4box::fourcc;

// The rotation in a video track's `tkhd`, or nothing.
std::optional<uint32_t> tkhd_rotation(std::span<const uint8_t> tkhd) {
  if (tkhd.empty()) return std::nullopt;
  // The display matrix starts at byte 40 of the payload, or at 52 in version 1, whose two times
  // and duration take 8 bytes each instead of 4. Only the first two matrix entries are read, hence
  // the 8 bytes required below.
  const size_t at = tkhd[0] == 1 ? 52 : 40;
  if (tkhd.size() < at + 8) return std::nullopt;
  // The entries are signed 16.16 fixed point: 0x00010000 is 1.0. With a = 0 and b = 1 the angle is
  // 90; with a = 0 and b = -1 it is -90, which becomes 270 below.
  const double a = static_cast<int32_t>(be32(tkhd.data() + at)) / 65536.0;
  const double b = static_cast<int32_t>(be32(tkhd.data() + at + 4)) / 65536.0;
  double deg = std::round(std::atan2(b, a) * 180.0 / M_PI);
  int64_t whole = 0;
  if (!std::isnan(deg)) {
    deg = std::clamp(deg, static_cast<double>(std::numeric_limits<int32_t>::min()),
                     static_cast<double>(std::numeric_limits<int32_t>::max()));
    whole = static_cast<int64_t>(deg);
  }
  int64_t r = whole % 360;
  // The remainder keeps the sign of the dividend in C++, so a negative angle is lifted into 0 to
  // 359.
  if (r < 0) r += 360;
  // Rounds down to a quarter turn, so 135 gives 90. Callers get only 0, 90, 180 or 270 from here.
  return static_cast<uint32_t>(r - r % 90);
}

// The rotation of the first video track of a `moov` payload.
std::optional<uint32_t> moov_rotation(std::span<const uint8_t> moov) {
  // The first track whose handler is video decides alone: if it has no `tkhd`, the answer is
  // nothing, and later video tracks are not tried.
  for (const mp4box::Box& trak : mp4box::Boxes(moov)) {
    if (!trak.is("trak")) continue;
    bool video = false;
    if (auto mdia = mp4box::find(trak.payload, "mdia")) {
      if (auto hdlr = mp4box::find(mdia->payload, "hdlr")) {
        // The handler type sits after 4 bytes of version and flags and 4 more bytes, so the
        // payload must hold at least 12 bytes before it is read.
        video = hdlr->payload.size() > 11 && be32(hdlr->payload.data() + 8) == fourcc("vide");
      }
    }
    if (!video) continue;
    if (auto tkhd = mp4box::find(trak.payload, "tkhd")) return tkhd_rotation(tkhd->payload);
    return std::nullopt;
  }
  return std::nullopt;
}

// Calls `fn` with the header and offset of every top-level box of an open
// MP4 file until it returns false; a box that does not fit ends the walk.
template <class Fn>
void walk_file_boxes(std::ifstream& f, uint64_t end, Fn&& fn) {
  uint64_t at = 0;
  // `end >= 8` is tested first because `end - 8` is unsigned and would wrap round for a shorter
  // file, letting the loop run past its end.
  while (end >= 8 && at <= end - 8) {
    uint8_t head[16];
    // A box header takes 8 bytes, or 16 with a 64-bit size. Near the end of the file fewer than 16
    // may remain, and asking for more would make the read fall short.
    const size_t have = static_cast<size_t>(std::min<uint64_t>(16, end - at));
    // `fn` may read from the same stream and move it or leave it failed, so each round clears the
    // state and seeks to its own offset.
    f.clear();
    f.seekg(static_cast<std::streamoff>(at));
    f.read(reinterpret_cast<char*>(head), static_cast<std::streamsize>(have));
    if (static_cast<size_t>(f.gcount()) != have) return;
    const auto h = mp4box::read_header(std::span<const uint8_t>(head, have), end - at);
    if (!h || !fn(*h, at)) return;
    at += h->size;
  }
}

// The payload of a top-level box read into memory, or none when it cannot
// be read or is larger than `limit`.
std::optional<std::vector<uint8_t>> read_payload(std::ifstream& f, const mp4box::Header& h, uint64_t at,
                                                  uint64_t limit) {
  // The limit is tested before the buffer is allocated. It applies to the whole box, header
  // included, while the buffer holds only the payload.
  if (h.size > limit) return std::nullopt;
  std::vector<uint8_t> payload(static_cast<size_t>(h.size - h.length));
  f.clear();
  f.seekg(static_cast<std::streamoff>(at + h.length));
  f.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
  if (static_cast<size_t>(f.gcount()) != payload.size()) return std::nullopt;
  return payload;
}

// Sample tables (and fragments' track runs) claim counts that the demuxer
// sizes its index and tables by before reading a single sample. A count
// that the file cannot hold is refused here, so that a small file cannot
// make the reader allocate and fill gigabytes.
struct Claims {
  uint64_t file_size = 0;
  std::optional<std::string> refusal;

  // For tables laid out as version and flags, a 32-bit count, then entries of one fixed size. With
  // 8-byte entries, a count of 100 needs 800 bytes after the count.
  void table(const mp4box::Box& b, size_t entry_size) {
    mp4box::Cursor c(b.payload);
    uint8_t version = 0;
    uint32_t flags = 0, count = 0;
    if (!c.version_flags(version, flags) || !c.u32(count)) return;  // the demuxer refuses those itself
    if (!c.holds(count, entry_size)) too_many(b, count);
  }

  void sizes(const mp4box::Box& b) {
    mp4box::Cursor c(b.payload);
    uint8_t version = 0;
    uint32_t flags = 0, size = 0, count = 0;
    if (!c.version_flags(version, flags) || !c.u32(size) || !c.u32(count)) return;
    if (b.is("stz2")) {
      const uint32_t bits = size & 0xFF;
      // Compact sizes are counted in bits, in 64-bit arithmetic so that the product can't
      // overflow. With 4-bit entries and 5 bytes left, 10 entries fit (40 bits) and 11 are refused
      // (44 bits).
      if (bits != 0 && uint64_t{count} * bits > uint64_t{c.left()} * 8) too_many(b, count);
      return;
    }
    // A size of 0 means that each sample has its own 4-byte entry. Otherwise all samples share one
    // size and no table follows, so the count is held against the file instead: 1000-byte samples
    // in a 10,500-byte file allow at most 10. The division avoids overflow, and `size` is not 0 in
    // that branch.
    if (size == 0 ? !c.holds(count, 4) : uint64_t{count} > file_size / size) too_many(b, count);
  }

  void run(const mp4box::Box& b) {
    mp4box::Cursor c(b.payload);
    uint8_t version = 0;
    uint32_t flags = 0, count = 0;
    if (!c.version_flags(version, flags) || !c.u32(count)) return;
    // Each of these four flags adds one 4-byte field to every sample of the run. Flags 0x300, for
    // example, mean 8 bytes a sample.
    const size_t per_sample = 4 * size_t(((flags & 0x100) != 0) + ((flags & 0x200) != 0) + ((flags & 0x400) != 0) +
                                         ((flags & 0x800) != 0));
    // With no per-sample fields the run has no table to measure, so the count is limited to one
    // sample per byte of the file.
    if (per_sample > 0 ? !c.holds(count, per_sample) : count > file_size) too_many(b, count);
  }

  void too_many(const mp4box::Box& b, uint32_t count) {
    // Keeps the first refusal; `walk` goes on through the rest of the box, and later findings must
    // not replace the message.
    if (!refusal) {
      refusal = fmt::format("its '{}' table claims {} entries, more than a file of {} bytes holds",
                            mp4box::type_text(b.type), count, file_size);
    }
  }

  void walk(std::span<const uint8_t> container) {
    for (const mp4box::Box& b : mp4box::Boxes(container)) {
      // Only containers on the way to sample tables are entered, and other boxes are skipped.
      // `check_claims` passes in the payload of a `moov` or `moof`, so the same walk serves both.
      if (b.is("trak") || b.is("mdia") || b.is("minf") || b.is("stbl") || b.is("traf") || b.is("moof")) {
        walk(b.payload);
      } else if (b.is("stts") || b.is("ctts")) {
        table(b, 8);
      } else if (b.is("stsc")) {
        table(b, 12);
      } else if (b.is("stco") || b.is("stss")) {
        table(b, 4);
      } else if (b.is("co64")) {
        table(b, 8);
      } else if (b.is("stsz") || b.is("stz2")) {
        sizes(b);
      } else if (b.is("trun")) {
        run(b);
      }
    }
  }
};

// Refuses an MP4 or MOV file whose tables claim more samples than it can
// hold; other files, and MP4 files too damaged to walk, are left to the
// demuxer.
Status check_claims(const std::filesystem::path& path) {
  std::error_code ec;
  const uint64_t end = std::filesystem::file_size(path, ec);
  // A file that can't be measured or opened here passes the check, so that the error comes from
  // the step that really opens it.
  if (ec) return ok();
  std::ifstream f(path, std::ios::binary);
  if (!f) return ok();
  Claims claims;
  claims.file_size = end;
  walk_file_boxes(f, end, [&](const mp4box::Header& h, uint64_t at) {
    // Returning true moves on to the next top-level box. Fragmented files have many `moof` boxes,
    // and each is checked until one is refused.
    if (h.type != fourcc("moov") && h.type != fourcc("moof")) return true;
    auto payload = read_payload(f, h, at, kMaxMoov);
    if (!payload) {
      claims.refusal = fmt::format("its '{}' box of {} bytes is larger than this system reads",
                                   mp4box::type_text(h.type), h.size);
      return false;
    }
    claims.walk(*payload);
    return !claims.refusal;
  });
  if (claims.refusal) return fail(*claims.refusal, ErrorKind::InvalidData);
  return ok();
}

Error reader_step(const char* step, const media::PlatformError& e) { return Error(media_runtime::step_message(step, e)); }

// A file whose own tables promise samples past its end was cut short: that is
// an error, not the end of the stream, or an import would quietly come out
// short or empty.
Error ends_early(const std::filesystem::path& path, int64_t timestamp) {
  // The timestamp counts 100 ns units, so 12,500,000 prints as 1.250 s.
  return Error(fmt::format("{} ends early at {:.3f} s", path.string(), static_cast<double>(timestamp) / 10'000'000.0),
               ErrorKind::UnexpectedEof);
}

}  // namespace

namespace reader {

Result<std::unique_ptr<media::SourceReader>> open(const std::filesystem::path& path, bool advanced_video_processing) {
  PV_TRY(media_runtime::ensure_started());
  // Must come before `open_source_reader`, because the demuxer sizes its tables from these counts
  // while it opens the file.
  if (auto claims = check_claims(path); !claims) {
    return fail(std::move(claims.error()).context(path.string() + " can't be read"));
  }
  media::Attributes settings;
  if (advanced_video_processing) PV_TRY(media_runtime::plain(settings.set_u32(media::kAdvancedVideoProcessing, 1)));
  auto r = media::open_source_reader(path.string(), settings);
  if (!r) return fail(reader_step("opening the file", r.error()).context(path.string() + " can't be read"));
  return std::move(*r);
}

std::optional<uint32_t> mp4_rotation(const std::filesystem::path& path) {
  std::error_code ec;
  const uint64_t end = std::filesystem::file_size(path, ec);
  if (ec) return std::nullopt;
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::optional<uint32_t> rotation;
  walk_file_boxes(f, end, [&](const mp4box::Header& h, uint64_t at) {
    if (h.type != fourcc("moov")) return true;
    if (auto payload = read_payload(f, h, at, kMaxMoov)) rotation = moov_rotation(*payload);
    // Stops at the first `moov`, whether or not a rotation was read from it.
    return false;
  });
  return rotation;
}

Result<VideoInfo> probe(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(auto r, open(path, false));
  VideoInfo info;
  // A missing duration is no failure: the field keeps its default of 0. The frame rate likewise
  // stays at 30 when it is absent or its denominator is 0.
  if (auto d = r->duration()) info.duration = static_cast<double>(*d) / 10'000'000.0;
  auto type = r->native_media_type(media::reader_stream::first_video, 0);
  if (!type) {
    return fail(reader_step("reading the video track", type.error()).context(path.string() + " has no video track"));
  }
  // Width and height share one 64-bit value, width in the high half. The frame rate is packed the
  // same way as numerator and denominator: 30000 and 1001 give about 29.97.
  PV_TRY_ASSIGN(uint64_t size, media_runtime::plain(type->get_u64(media::attr::frame_size)));
  info.width = media::high32(size);
  info.height = media::low32(size);
  if (auto rate = type->get_u64(media::attr::frame_rate); rate && media::low32(*rate) != 0) {
    info.frame_rate = static_cast<double>(media::high32(*rate)) / media::low32(*rate);
  }
  const uint32_t stored = type->get_u32(media::attr::video_rotation).value_or(0) % 360;
  // A stored rotation of 0 can't be told from a missing one, so the track header is consulted in
  // both cases.
  info.rotation = stored != 0 ? stored : mp4_rotation(path).value_or(0);
  // The size so far is that of the stored picture. A quarter turn swaps it, so 1920 × 1080 with
  // rotation 90 is reported as 1080 × 1920.
  if (info.rotation == 90 || info.rotation == 270) std::swap(info.width, info.height);
  // Stream numbers run without gaps from 0, so the first one without a media type ends the search;
  // 64 is the upper bound.
  for (uint32_t i = 0; i < 64; ++i) {
    auto t = r->native_media_type(i, 0);
    if (!t) break;
    if (t->get_guid(media::attr::major_type).value_or(media::Guid{}) == media::guid::audio) {
      info.audio_streams.push_back(i);
    }
  }
  return info;
}

}  // namespace reader

// ---------------------------------------------------------------------------

VideoReader::VideoReader(VideoReader&&) noexcept = default;
// Defaulted here and not in the header, where `SourceReader` is only declared: the `unique_ptr`
// member needs the complete type to destroy it.
VideoReader& VideoReader::operator=(VideoReader&&) noexcept = default;
VideoReader::~VideoReader() = default;

Result<VideoReader> VideoReader::open(const std::filesystem::path& path) {
  PV_TRY_ASSIGN(VideoInfo info, reader::probe(path));
  VideoReader v;
  v.path_ = path;
  v.rotation_ = info.rotation;
  PV_TRY_ASSIGN(v.reader_, reader::open(path, true));
  // Everything is deselected first, so that only the first video stream is read and decoded.
  PV_TRY(media_runtime::plain(v.reader_->set_stream_selection(media::reader_stream::all, false)));
  PV_TRY(media_runtime::plain(v.reader_->set_stream_selection(media::reader_stream::first_video, true)));
  media::MediaType nv12;
  PV_TRY(media_runtime::plain(nv12.set_guid(media::attr::major_type, media::guid::video)));
  PV_TRY(media_runtime::plain(nv12.set_guid(media::attr::subtype, media::guid::nv12)));
  PV_TRY(media_runtime::with_step(v.reader_->set_current_media_type(media::reader_stream::first_video, nv12),
                       "decoding the video"));
  // Needs the output type set just above, since it reads the sizes and colour data of the current
  // type. `next_frame` relies on those fields from its first picture on.
  PV_TRY(v.refresh_format());
  return v;
}

// Takes the sizes and colours from the reader's current output type. It runs at opening and again
// whenever the reader reports a new type, so the display size and matrix can change in mid-stream,
// while the rotation stays as probed.
Status VideoReader::refresh_format() {
  PV_TRY_ASSIGN(auto type, media_runtime::plain(reader_->current_media_type(media::reader_stream::first_video)));
  PV_TRY_ASSIGN(uint64_t size, media_runtime::plain(type.get_u64(media::attr::frame_size)));
  coded_width_ = media::high32(size);
  coded_height_ = media::low32(size);
  uint32_t w = coded_width_, h = coded_height_;
  // The decoder may pad its pictures to whole blocks, for example 1088 coded rows for 1080 visible
  // ones. Bytes 8 to 15 of the area hold the visible width and height, little-endian. They are
  // capped at the coded size, and an area with a zero side is ignored.
  if (auto area = type.get_blob(media::attr::minimum_display_aperture); area && area->size() == 16) {
    auto le32 = [&](size_t at) {
      return uint32_t{(*area)[at]} | (uint32_t{(*area)[at + 1]} << 8) | (uint32_t{(*area)[at + 2]} << 16) |
             (uint32_t{(*area)[at + 3]} << 24);
    };
    const uint32_t aw = le32(8), ah = le32(12);
    if (aw >= 1 && ah >= 1) {
      w = std::min(coded_width_, aw);
      h = std::min(coded_height_, ah);
    }
  }
  const uint32_t unrounded_height = h;
  // NV12 stores one chroma sample for each 2 × 2 pixels, so both sides are made even, and at least
  // 2: 1081 becomes 1080, and 0, 1 and 3 become 2.
  auto even = [](uint32_t v) {
    v &= ~1u;
    return v < 4 ? 2u : v;
  };
  display_width_ = even(w);
  display_height_ = even(h);
  // The fallback for untagged video depends on the height before rounding, so that making it even
  // can't tip the choice of matrix.
  const YuvMatrix m = yuv_matrix(matrix_code_of_platform(type.get_u32(media::attr::yuv_matrix).value_or(0)), false,
                                 unsignalled_outside(unrounded_height));
  kr_ = m.kr;
  kb_ = m.kb;
  full_range_ = type.get_u32(media::attr::nominal_range).value_or(0) == 1;
  return ok();
}

namespace {

// Turns a BGRA picture of w × h: 90 clockwise, 180, or anything else
// counter-clockwise.
std::vector<uint8_t> rotate(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, uint32_t degrees, uint32_t& out_w,
                            uint32_t& out_h) {
  // `degrees` must not be 0, which would be turned counter-clockwise; `next_frame` calls this only
  // for a rotation other than 0.
  const bool quarter = degrees != 180;
  out_w = quarter ? h : w;
  out_h = quarter ? w : h;
  std::vector<uint8_t> out(in.size());
  const auto* src = reinterpret_cast<const uint32_t*>(in.data());
  auto* dst = reinterpret_cast<uint32_t*>(out.data());
  for (uint32_t r = 0; r < out_h; ++r) {
    for (uint32_t c = 0; c < out_w; ++c) {
      size_t from;
      if (degrees == 90) {
        // Output rows are input columns read from the bottom up. For a picture of 3 × 2, output
        // pixel (0, 0) comes from index (2 - 1 - 0) * 3 + 0 = 3, the bottom left one.
        from = size_t{h - 1 - c} * w + r;
      } else if (degrees == 180) {
        from = size_t{h - 1 - r} * w + (w - 1 - c);
      } else {
        // Output rows are input columns read from the right. For the same 3 × 2 picture, output
        // pixel (0, 0) comes from index 2, the top right one.
        from = size_t{c} * w + (w - 1 - r);
      }
      dst[size_t{r} * out_w + c] = src[from];
    }
  }
  return out;
}

}  // namespace

Result<std::optional<DecodedPicture>> VideoReader::next_frame() {
  media::ReaderSample s;
  // A read may succeed without carrying a sample, for example with only a change of type; the loop
  // goes on until a picture, the end or an error comes.
  for (;;) {
    auto read = reader_->read_sample(media::reader_stream::first_video);
    if (!read) return fail(reader_step("decoding the video", read.error()));
    s = std::move(*read);
    if (s.flags & media::reader_flags::end_of_stream) return std::optional<DecodedPicture>();
    if (s.flags & media::reader_flags::error) {
      if (s.flags & media::reader_flags::ends_early) return fail(ends_early(path_, s.timestamp));
      return fail("decoding the video failed");
    }
    // Must happen before the sample is used, because a sample that arrives with this flag already
    // has the new layout.
    if (s.flags & media::reader_flags::current_media_type_changed) PV_TRY(refresh_format());
    if (s.sample) break;
  }
  auto buffer = s.sample->contiguous_buffer();
  // A missing buffer counts as length 0. The display size is at least 2 × 2, so the check below
  // then fails, and `*buffer` is not touched after it.
  const uint64_t length = buffer ? (*buffer)->bytes.size() : 0;
  const uint64_t pitch = coded_width_;
  const uint64_t rows = std::max(coded_height_, display_height_);
  // Chroma follows all coded rows, not just the visible ones. For 1920 × 1088 coded and 1080
  // visible, it starts at 1920 * 1088 = 2,088,960, and 1920 * (1088 + 540) = 3,125,760 bytes are
  // needed. Chroma rows past the visible part are not required.
  const uint64_t needed = pitch * (rows + display_height_ / 2);
  // The pitch can be smaller than the display width when the coded width is below 2, since the
  // display width is raised to 2.
  if (pitch < display_width_ || length < needed) {
    return fail("decoded frame is smaller than expected (" + std::to_string(length) + " < " + std::to_string(needed) +
                " bytes)");
  }
  const uint8_t* base = (*buffer)->bytes.data();
  std::span<const uint8_t> luma(base, static_cast<size_t>(pitch * display_height_));
  std::span<const uint8_t> chroma(base + pitch * rows, static_cast<size_t>(pitch * (display_height_ / 2)));
  PV_TRY_ASSIGN(auto bgra, yuv::nv12_to_bgra(yuv::SampleWidth::Nv12, luma, pitch, chroma, pitch, display_width_,
                                             display_height_, YuvMatrix{kr_, kb_, full_range_}));
  DecodedPicture p;
  p.time = static_cast<double>(s.timestamp) / 10'000'000.0;
  if (rotation_ != 0) {
    // Also sets the width and height of the result, swapped for a quarter turn.
    p.bgra = rotate(bgra, display_width_, display_height_, rotation_, p.width, p.height);
  } else {
    p.bgra = std::move(bgra);
    p.width = display_width_;
    p.height = display_height_;
  }
  return std::optional<DecodedPicture>(std::move(p));
}

// ---------------------------------------------------------------------------

AudioReader::AudioReader(AudioReader&&) noexcept = default;
AudioReader& AudioReader::operator=(AudioReader&&) noexcept = default;
AudioReader::~AudioReader() = default;

Result<AudioReader> AudioReader::open(const std::filesystem::path& path, uint32_t stream, uint32_t sample_rate,
                                      uint32_t channels) {
  AudioReader a;
  a.path_ = path;
  PV_TRY_ASSIGN(a.reader_, reader::open(path, false));
  a.stream_ = stream;
  PV_TRY(media_runtime::plain(a.reader_->set_stream_selection(media::reader_stream::all, false)));
  PV_TRY(media_runtime::plain(a.reader_->set_stream_selection(stream, true)));
  media::MediaType wanted;
  PV_TRY(media_runtime::plain(wanted.set_guid(media::attr::major_type, media::guid::audio)));
  PV_TRY(media_runtime::plain(wanted.set_guid(media::attr::subtype, media::guid::float_pcm)));
  // Copied before the rate and channels are set: this type asks only for float samples and serves
  // as the fallback below.
  media::MediaType plain = wanted;
  PV_TRY(media_runtime::plain(wanted.set_u32(media::attr::audio_samples_per_second, sample_rate)));
  PV_TRY(media_runtime::plain(wanted.set_u32(media::attr::audio_num_channels, channels)));
  PV_TRY(media_runtime::plain(wanted.set_u32(media::attr::audio_bits_per_sample, 32)));
  // A block is one 4-byte float for each channel. Stereo at 48,000 Hz gives 8 bytes a block and
  // 384,000 bytes a second, and these fields must agree with each other.
  PV_TRY(media_runtime::plain(wanted.set_u32(media::attr::audio_block_alignment, channels * 4)));
  PV_TRY(media_runtime::plain(wanted.set_u32(media::attr::audio_avg_bytes_per_second, sample_rate * channels * 4)));
  if (!a.reader_->set_current_media_type(stream, wanted)) {
    // The decoder keeps the file's own rate and channels.
    PV_TRY(media_runtime::with_step(a.reader_->set_current_media_type(stream, plain), "decoding the audio"));
  }
  // Read back instead of taken from the arguments, since after the fallback the stream may run at
  // another rate or channel count.
  PV_TRY_ASSIGN(auto current, media_runtime::plain(a.reader_->current_media_type(stream)));
  PV_TRY_ASSIGN(a.sample_rate_, media_runtime::plain(current.get_u32(media::attr::audio_samples_per_second)));
  PV_TRY_ASSIGN(a.channels_, media_runtime::plain(current.get_u32(media::attr::audio_num_channels)));
  // Keeps the reported channel count at 1 or more, so callers can divide by it.
  if (a.channels_ == 0) a.channels_ = 1;
  return a;
}

// Works like `VideoReader::next_frame`: reads without a sample are skipped, and an empty optional
// means only the end of the stream.
Result<std::optional<AudioChunk>> AudioReader::next_chunk() {
  for (;;) {
    auto read = reader_->read_sample(stream_);
    if (!read) return fail(reader_step("decoding audio", read.error()));
    if (read->flags & media::reader_flags::end_of_stream) return std::optional<AudioChunk>();
    if (read->flags & media::reader_flags::error) {
      if (read->flags & media::reader_flags::ends_early) return fail(ends_early(path_, read->timestamp));
      return fail("decoding audio failed");
    }
    if (!read->sample) continue;
    PV_TRY_ASSIGN(auto bytes, media_runtime::sample_bytes(*read->sample));
    AudioChunk chunk;
    // Bytes after the last whole float are left out.
    chunk.samples.resize(bytes.size() / 4);
    for (size_t i = 0; i < chunk.samples.size(); ++i) {
      // The samples are little-endian floats, rebuilt as an integer first so that the host's byte
      // order doesn't matter: bytes 00 00 80 3F give 0x3F800000, which is 1.0. `memcpy` then
      // carries the bits over without a conversion of the value.
      const uint32_t v = uint32_t{bytes[4 * i]} | (uint32_t{bytes[4 * i + 1]} << 8) |
                         (uint32_t{bytes[4 * i + 2]} << 16) | (uint32_t{bytes[4 * i + 3]} << 24);
      std::memcpy(&chunk.samples[i], &v, 4);
    }
    chunk.time = static_cast<double>(read->timestamp) / 10'000'000.0;
    return std::optional<AudioChunk>(std::move(chunk));
  }
}

}  // namespace palvoro
