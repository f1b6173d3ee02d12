/*
 * Sample bytes go through a buffered side file in call order, while each sample's offset, size and
 * duration are kept in memory. Both tracks share one running byte count, so their samples may
 * interleave freely. On finishing, the tables become a moov box placed ahead of the copied
 * samples, which means its size must be known before its offsets can be. The codec configuration
 * and the audio edit are read only at that point and have to be set earlier. Owning the data file
 * is what marks a writer as still open: without it, appending and finishing both fail.
 */
#include "media/src/mp4_writer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/rescale.h"

namespace palvoro {

namespace fs = std::filesystem;

namespace {

// Serves both as the limit of buffered bytes and as the chunk size when one file is copied into
// another.
constexpr std::size_t kBufferSize = 1 << 20;

}  // namespace

// A file written through a 1 MiB buffer. Errors are system errors without
// context; callers add theirs.
class Mp4Writer::DataFile {
 public:
  // Write-only is enough here, since this file is never read back; an existing file at the path is
  // emptied.
  static Result<std::unique_ptr<DataFile>> create(const fs::path& path) {
    PV_TRY_ASSIGN(File file, File::open(path, O_WRONLY | O_CREAT | O_TRUNC, fsutil::kPrivateFileMode));
    return wrap(std::move(file));
  }

  // A file without a name in `path`'s folder, read back by `copy_from`: it
  // goes with its descriptor, so a movie that is never finished leaves no
  // file behind however its process ends (a quit that cannot wait for the
  // encoder, a kill). Where the file system has no unnamed files, `path` is
  // created and unlinked at once.
  static Result<std::unique_ptr<DataFile>> create_unnamed(const fs::path& path) {
    // A bare file name has an empty parent path, but an unnamed file needs a folder to be opened
    // in.
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    auto file = File::open(folder, O_TMPFILE | O_RDWR, fsutil::kPrivateFileMode);
    if (!file) {
      // Any failure of the unnamed open leads here, so a missing folder is reported by this second
      // open. O_EXCL refuses a path that already exists instead of taking over, and then
      // unlinking, another file.
      PV_TRY_ASSIGN(File named, File::open(path, O_RDWR | O_CREAT | O_EXCL, fsutil::kPrivateFileMode));
      if (::unlink(path.c_str()) != 0) return fail(Error::system(errno, "unlinking"));
      file = std::move(named);
    }
    return wrap(std::move(*file));
  }

  // Keeps the buffer within its reserved size. With 1,000,000 bytes waiting, another 100,000 would
  // pass 1,048,576, so the old bytes are flushed and the new ones buffered. The flush also comes
  // before a direct write of a large block, which would otherwise land ahead of older bytes.
  Status write(std::span<const std::uint8_t> bytes) {
    if (buffer_.size() + bytes.size() > kBufferSize) {
      PV_TRY(flush());
      if (bytes.size() >= kBufferSize) return file_.write_all(bytes);
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return ok();
  }

  // The buffer is cleared only after a successful write. Neither sync nor close calls this, so
  // callers must flush first or the buffered tail is not in the file.
  Status flush() {
    PV_TRY(file_.write_all(buffer_));
    buffer_.clear();
    return ok();
  }

  Status sync() { return file_.sync(); }

  Status close() { return file_.close(); }

  // Copies the whole of `from` (written through it and flushed) behind what
  // was written here.
  Status copy_from(const DataFile& from) {
    const File& in = from.file_;
    // Writing left the position at the end, where a read would find nothing.
    PV_TRY(in.seek(0));
    // The chunks below bypass the buffer, so headers still waiting in it must reach the file
    // first.
    PV_TRY(flush());
    std::vector<std::uint8_t> chunk(kBufferSize);
    for (;;) {
      // A read may return less than a full chunk; only those n bytes are written, and zero means
      // the end.
      PV_TRY_ASSIGN(const std::size_t n, in.read_some(std::span(chunk)));
      if (n == 0) return ok();
      PV_TRY(file_.write_all(std::span(chunk).first(n)));
    }
  }

 private:
  DataFile() = default;

  // Reserving the whole buffer up front spares the writes any reallocation.
  static std::unique_ptr<DataFile> wrap(File file) {
    auto f = std::unique_ptr<DataFile>(new DataFile());
    f->file_ = std::move(file);
    f->buffer_.reserve(kBufferSize);
    return f;
  }

  File file_;
  std::vector<std::uint8_t> buffer_;
};

// The members start out empty, so the discard inside the assignment has nothing to drop.
Mp4Writer::Mp4Writer(Mp4Writer&& other) noexcept { *this = std::move(other); }
Mp4Writer& Mp4Writer::operator=(Mp4Writer&& other) noexcept {
  if (this != &other) {
    // Drops this writer's own unfinished movie before taking the other's. The other is left
    // without a data file, so its later appends fail.
    discard();
    final_path_ = std::move(other.final_path_);
    data_path_ = std::move(other.data_path_);
    movie_temp_path_ = std::move(other.movie_temp_path_);
    video_samples_ = std::move(other.video_samples_);
    audio_samples_ = std::move(other.audio_samples_);
    data_file_ = std::move(other.data_file_);
    video_ = std::move(other.video_);
    audio_ = std::move(other.audio_);
    audio_edit_ = other.audio_edit_;
    data_bytes_ = other.data_bytes_;
    other.data_path_.clear();
  }
  return *this;
}

Mp4Writer::~Mp4Writer() { discard(); }

// The data file has no name: closing it frees it.
void Mp4Writer::discard() { data_file_.reset(); }

Result<Mp4Writer> Mp4Writer::create(const fs::path& final_path, std::optional<Mp4VideoTrack> video,
                                    std::optional<Mp4AudioTrack> audio) {
  Mp4Writer w;
  w.final_path_ = final_path;
  const fs::path data_path = fsutil::temp_path(final_path);
  // Only the side file is opened here; the final path is not touched until the rename in finish.
  auto file = DataFile::create_unnamed(data_path);
  if (!file) return fail(std::move(file.error()).context("creating " + data_path.string()));
  w.data_path_ = data_path;
  w.movie_temp_path_ = fsutil::temp_path(final_path);
  w.data_file_ = std::move(*file);
  w.video_ = std::move(video);
  w.audio_ = std::move(audio);
  return w;
}

Result<Mp4Writer> Mp4Writer::create_audio_only(const fs::path& final_path, Mp4AudioTrack audio) {
  return create(final_path, std::nullopt, std::move(audio));
}

Status Mp4Writer::append(std::span<const std::uint8_t> bytes) {
  // Also catches a writer that was moved from.
  if (!data_file_) return fail("the movie is finished");
  if (auto r = data_file_->write(bytes); !r) return fail(std::move(r.error()).context("writing " + data_path_.string()));
  return ok();
}

Status Mp4Writer::write_video_sample(std::span<const std::uint8_t> bytes, std::uint32_t duration, bool key) {
  // Appending comes first, so a failed write records no sample. The offset is the byte count
  // before this sample: samples of 500 and 300 bytes get offsets 0 and 500 and leave the count at
  // 800. A duration of 0 is raised to 1.
  PV_TRY(append(bytes));
  video_samples_.push_back({data_bytes_, static_cast<std::uint32_t>(bytes.size()), std::max(duration, 1u), key});
  data_bytes_ += bytes.size();
  return ok();
}

Status Mp4Writer::write_audio_sample(std::span<const std::uint8_t> bytes, std::uint32_t duration) {
  PV_TRY(append(bytes));
  // Every sound sample counts as a key sample. Its offset continues from whatever was written
  // last, in either track.
  audio_samples_.push_back({data_bytes_, static_cast<std::uint32_t>(bytes.size()), std::max(duration, 1u), true});
  data_bytes_ += bytes.size();
  return ok();
}

void Mp4Writer::set_video_config(ByteList config) {
  // Has an effect only before finish, which reads the record while building the moov box.
  if (video_) video_->codec_config = std::move(config);
}

// The first three length bytes carry the continuation bit 0x80, even when their group is zero, so
// the header is five bytes for any payload. A length of 200 becomes 80 80 81 48 in hex. Four
// groups hold lengths below 2^28.
ByteList Mp4Writer::descriptor(std::uint8_t tag, std::span<const std::uint8_t> payload) {
  const std::size_t len = payload.size();
  ByteList out;
  out.reserve(5 + len);
  out.push_back(tag);
  out.push_back(static_cast<std::uint8_t>((len >> 21) | 0x80));
  out.push_back(static_cast<std::uint8_t>((len >> 14) | 0x80));
  out.push_back(static_cast<std::uint8_t>((len >> 7) | 0x80));
  out.push_back(static_cast<std::uint8_t>(len & 0x7F));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

ByteList Mp4Writer::audio_sample_entry(const Mp4AudioTrack& track) {
  // Descriptors nest, 5 inside 4 and then 4 and 6 inside 3, and each stores its payload's length,
  // so the innermost is built first.
  ByteList dsi = descriptor(5, track.audio_specific_config);
  ByteList dcd_payload;
  ByteWriter(dcd_payload).u8(0x40).u8(0x15).u24(6144).u32(track.bit_rate).u32(track.bit_rate).bytes(dsi);
  const ByteList dcd = descriptor(4, dcd_payload);
  const std::uint8_t sl[] = {0x02};
  ByteList es_payload;
  ByteWriter(es_payload).u16(1).u8(0).bytes(dcd).bytes(descriptor(6, sl));
  const ByteList esds = fmp4::full_box("esds", 0, 0, descriptor(3, es_payload));

  ByteList payload;
  // The rate field is 16.16 fixed point and cannot hold more than 65535 Hz: 48000 fits, 96000 is
  // stored as 65535. The track's timescale still carries the full rate.
  ByteWriter(payload)
      .zeros(6)
      .u16(1)
      .zeros(8)
      .u16(track.channels)
      .u16(16)
      .u16(0)
      .u16(0)
      .u32(std::min<std::uint32_t>(track.sample_rate, 65535) << 16)
      .bytes(esds);
  return fmp4::plain_box("mp4a", payload);
}

ByteList Mp4Writer::sample_table(std::span<const std::uint8_t> sample_entry, const std::vector<Mp4Sample>& samples,
                                 std::uint64_t data_offset, bool video) {
  using fmp4::full_box;
  ByteList stsd;
  ByteWriter(stsd).u32(1).bytes(sample_entry);

  // Equal neighbouring durations collapse into one run: 1024, 1024, 500 becomes (2, 1024), (1,
  // 500).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // count, delta
  for (const Mp4Sample& s : samples) {
    if (!runs.empty() && runs.back().second == s.duration) {
      ++runs.back().first;
    } else {
      runs.emplace_back(1, s.duration);
    }
  }
  ByteList stts;
  ByteWriter tw(stts);
  tw.u32(static_cast<std::uint32_t>(runs.size()));
  for (auto [count, delta] : runs) tw.u32(count).u32(delta);

  ByteList stss;
  // Without an stss box each sample counts as a key sample, so the box is left out when that is
  // true, which includes an empty track; the empty list then vanishes in concat.
  const bool all_key = std::all_of(samples.begin(), samples.end(), [](const Mp4Sample& s) { return s.key; });
  if (video && !all_key) {
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Sample numbers in the box start at 1: keys at positions 0 and 30 are written as 1 and 31.
      if (samples[i].key) keys.push_back(static_cast<std::uint32_t>(i + 1));
    }
    ByteList payload;
    ByteWriter pw(payload);
    pw.u32(static_cast<std::uint32_t>(keys.size()));
    for (std::uint32_t k : keys) pw.u32(k);
    stss = full_box("stss", 0, 0, payload);
  }

  ByteList stsc;
  // A single entry: from chunk 1 on, each chunk holds one sample with description 1. That is why
  // co64 below has an offset per sample, and why the tracks may interleave in any pattern.
  ByteWriter(stsc).u32(1).u32(1).u32(1).u32(1);

  ByteList stsz;
  ByteWriter zw(stsz);
  // The leading 0 says there is no common size, so each sample's size is listed.
  zw.u32(0).u32(static_cast<std::uint32_t>(samples.size()));
  for (const Mp4Sample& s : samples) zw.u32(s.size);

  ByteList co64;
  // Offsets are absolute in the final file and take 8 bytes whatever their value. The box's size
  // thus does not depend on data_offset, which finish relies on.
  ByteWriter cw(co64);
  cw.u32(static_cast<std::uint32_t>(samples.size()));
  for (const Mp4Sample& s : samples) cw.u64(data_offset + s.offset);

  return fmp4::plain_box("stbl", fmp4::concat({full_box("stsd", 0, 0, stsd), full_box("stts", 0, 0, stts), stss,
                                               full_box("stsc", 0, 0, stsc), full_box("stsz", 0, 0, stsz),
                                               full_box("co64", 0, 0, co64)}));
}

ByteList Mp4Writer::file_type() const {
  ByteList ftyp;
  if (video_) {
    ByteWriter(ftyp).text("isom").u32(512).text("isom").text("iso2").text("avc1").text("mp41");
  } else {
    ByteWriter(ftyp).text("M4A ").u32(0).text("M4A ").text("mp42").text("isom");
  }
  return fmp4::plain_box("ftyp", ftyp);
}

void Mp4Writer::set_audio_edit(std::uint32_t priming, std::uint64_t frames) {
  // Stored as given; build_moov limits it to what the samples hold.
  if (audio_) audio_edit_ = AudioEdit{priming, frames};
}

ByteList Mp4Writer::build_moov(std::uint64_t data_offset) const {
  using fmp4::full_box;
  using fmp4::plain_box;
  auto total = [](const std::vector<Mp4Sample>& samples) {
    std::uint64_t sum = 0;
    for (const Mp4Sample& s : samples) sum += s.duration;
    return sum;
  };
  auto to_ms = [](std::uint64_t ticks, std::uint32_t timescale) {
    // The conversion takes a signed value, hence the cap, and a timescale of 0 counts as 1.
    // Results round down: 100 ticks at timescale 30 give 3333 ms.
    const auto whole = static_cast<std::int64_t>(std::min<std::uint64_t>(ticks, INT64_MAX));
    return static_cast<std::uint64_t>(rescale(whole, 1000, std::max<std::uint32_t>(timescale, 1), Rounding::down));
  };
  const std::uint64_t video_ticks = video_ ? total(video_samples_) : 0;
  const std::uint64_t audio_ticks = audio_ ? total(audio_samples_) : 0;
  const std::uint64_t video_ms = video_ ? to_ms(video_ticks, video_->timescale) : 0;
  // With an edit, the sound track lasts as long as the sound that was fed
  // (never past what the samples hold).
  std::optional<AudioEdit> edit;
  // If the samples hold no more than the priming there would be nothing left to play, so no edit
  // is made and the track keeps its full length.
  if (audio_ && audio_edit_ && audio_ticks > audio_edit_->priming) {
    // With 48 samples of 1024 and a priming of 1024, 48128 frames remain; 48000 fed frames stay
    // 48000, while 50000 would be cut to 48128.
    edit = AudioEdit{audio_edit_->priming, std::min(audio_edit_->frames, audio_ticks - audio_edit_->priming)};
  }
  // In that example the track lasts 1000 ms with the edit and 1024 ms without it.
  const std::uint64_t audio_ms =
      audio_ ? (edit ? to_ms(edit->frames, audio_->sample_rate) : to_ms(audio_ticks, audio_->sample_rate)) : 0;
  // Doubles as the sound track's id, 2 beside a video and 1 alone; the movie header gives the next
  // free id as one more.
  const std::uint32_t tracks = (video_ ? 1 : 0) + (audio_ ? 1 : 0);
  const ByteList matrix = fmp4::unity_matrix();

  ByteList mvhd;
  // Version 1 of the box, with 64-bit times. The movie timescale is 1000, so durations at this
  // level are milliseconds, and the longer track sets the movie's length.
  ByteWriter(mvhd)
      .u64(0)
      .u64(0)
      .u32(1000)
      .u64(std::max(video_ms, audio_ms))
      .u32(0x00010000)
      .u16(0x0100)
      .zeros(10)
      .bytes(matrix)
      .zeros(24)
      .u32(tracks + 1);
  ByteList moov_payload = full_box("mvhd", 1, 0, mvhd);

  // Takes the length twice because two clocks are in use: ms for the track header and the edit,
  // ticks of the track's own timescale for the media header.
  auto trak = [&](bool video, std::uint32_t id, std::uint64_t ms, std::uint32_t timescale, std::uint64_t ticks,
                  std::span<const std::uint8_t> entry, const std::vector<Mp4Sample>& samples, std::uint32_t width,
                  std::uint32_t height) {
    ByteList tkhd;
    // Width and height are 16.16 fixed point, so 1920 is written as 0x07800000; a sound track has
    // 0 for both.
    ByteWriter(tkhd)
        .u64(0)
        .u64(0)
        .u32(id)
        .u32(0)
        .u64(ms)
        .zeros(8)
        .u16(0)
        .u16(video ? 0 : 1)
        .u16(video ? 0 : 0x0100)
        .u16(0)
        .bytes(matrix)
        .u32(video ? width << 16 : 0)
        .u32(video ? height << 16 : 0);
    ByteList mdhd;
    // Holds the full sum of sample durations, priming included, even when an edit shortens what is
    // played.
    ByteWriter(mdhd).u64(0).u64(0).u32(timescale).u64(ticks).u16(0x55C4).u16(0);
    ByteList hdlr;
    ByteWriter(hdlr).u32(0).text(video ? "vide" : "soun").zeros(12).text(video ? "VideoHandler" : "SoundHandler").u8(0);
    const ByteList media_header = video ? full_box("vmhd", 0, 1, ByteList(8, 0)) : full_box("smhd", 0, 0, ByteList(4, 0));
    const ByteList minf = plain_box(
        "minf", fmp4::concat({media_header, fmp4::data_information(), sample_table(entry, samples, data_offset, video)}));
    const ByteList mdia =
        plain_box("mdia", fmp4::concat({full_box("mdhd", 1, 0, mdhd), full_box("hdlr", 0, 0, hdlr), minf}));
    if (!video && edit) {
      // One edit: the movie's first `ms` play the media from the end of the
      // priming on, at normal rate.
      ByteList elst;
      // The two times use different units: the length is in movie milliseconds, the start in the
      // track's own timescale. One second of 48 kHz sound after 1024 priming frames is written as
      // 1000 and 1024.
      ByteWriter(elst).u32(1).u64(ms).u64(edit->priming).u16(1).u16(0);
      const ByteList edts = plain_box("edts", full_box("elst", 1, 0, elst));
      return plain_box("trak", fmp4::concat({full_box("tkhd", 1, 3, tkhd), edts, mdia}));
    }
    return plain_box("trak", fmp4::concat({full_box("tkhd", 1, 3, tkhd), mdia}));
  };

  if (video_) {
    const ByteList entry = fmp4::visual_sample_entry(*video_);
    const ByteList t = trak(true, 1, video_ms, video_->timescale, video_ticks, entry, video_samples_, video_->width,
                            video_->height);
    moov_payload.insert(moov_payload.end(), t.begin(), t.end());
  }
  if (audio_) {
    const ByteList entry = audio_sample_entry(*audio_);
    const ByteList t = trak(false, tracks, audio_ms, audio_->sample_rate, audio_ticks, entry, audio_samples_, 0, 0);
    moov_payload.insert(moov_payload.end(), t.begin(), t.end());
  }
  return plain_box("moov", moov_payload);
}

Status Mp4Writer::finish() {
  if (!data_file_) return fail("the movie is finished");
  // From here on no sample can be added, whatever happens.
  std::unique_ptr<DataFile> data = std::move(data_file_);
  // copy_from reads the file and not its buffer, so the last samples have to be written out first.
  if (Status flushed = data->flush(); !flushed)
    return fail(std::move(flushed.error()).context("writing " + data_path_.string()));

  const ByteList ftyp = file_type();
  // The offsets depend on the size of the box that contains them. A first build with offset 0
  // gives that size, which the second build shares. With a 32-byte ftyp and a 10000-byte moov,
  // samples start at 10048 after the 16-byte mdat header, and one at offset 500 is listed at
  // 10548.
  const std::uint64_t moov_size = build_moov(0).size();
  const ByteList moov = build_moov(ftyp.size() + moov_size + 16);

  const fs::path temp = movie_temp_path_;
  auto out = DataFile::create(temp);
  if (!out) return fail(std::move(out.error()).context("creating " + temp.string()));
  ByteList mdat_header;
  // A size of 1 announces a 64-bit size after the type. This form is used even for small movies,
  // so the header is 16 bytes as counted above; 800 sample bytes give 816.
  ByteWriter(mdat_header).u32(1).text("mdat").u64(data_bytes_ + 16);
  // Each step runs only if the ones before it succeeded, so the first error is the one reported.
  Status written = (*out)->write(ftyp);
  if (written) written = (*out)->write(moov);
  if (written) written = (*out)->write(mdat_header);
  if (written) written = (*out)->copy_from(*data);
  if (written) written = (*out)->flush();
  // Must precede the rename, or a crash could leave the final name on a file whose contents never
  // reached the disk.
  if (written) written = (*out)->sync();
  if (written) {
    // Closing can still report a write error, so its result decides too whether the rename
    // happens.
    written = (*out)->close();
  }
  out->reset();
  data.reset();
  if (!written) {
    std::error_code ec;
    // A failed removal is ignored, so the caller sees the error that stopped the writing.
    fs::remove(temp, ec);
    return fail(std::move(written.error()).context("writing " + final_path_.string()));
  }
  // Reached only with a complete, closed file; until here an earlier movie at the final path is
  // untouched.
  if (auto r = fsutil::rename_with_retry(temp, final_path_); !r) {
    return fail(std::move(r.error()).context("writing " + final_path_.string()));
  }
  return ok();
}

}  // namespace palvoro
