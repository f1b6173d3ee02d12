#include "editor/src/projects/raw_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>

#include "base/src/fsutil.h"
#include "editor/src/projects/projects.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/metadata.h"
#include "media/src/aac_encoder.h"
#include "media/src/mp4_writer.h"

namespace palvoro::home {

namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kAacFrame = 1024;
}

struct M4aWriter::Impl {
  Impl(AacEncoder e, Mp4Writer w, fs::path p) : encoder(std::move(e)), writer(std::move(w)), path(std::move(p)) {}
  AacEncoder encoder;
  Mp4Writer writer;
  fs::path path;
  std::uint32_t out_rate = 48000, out_channels = 1, in_channels = 1, in_rate = 48000;
  double ratio = 0;  // input rate / 48000 when converted
  // Linear-interpolation state across calls: the last input frame and the
  // position of the next output frame in input frames after it.
  std::vector<float> last;
  double pos = 0;
  bool have_last = false;
  std::vector<float> mixed, converted;
  bool finished = false;  // the file is written: nothing more goes in

  Status store(const std::vector<std::vector<std::uint8_t>>& packets) {
    for (const auto& p : packets)
      if (auto s = writer.write_audio_sample(p, kAacFrame); !s) return fail(std::move(s.error()).context("writing " + path.string()));
    return ok();
  }
};

M4aWriter::M4aWriter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
M4aWriter::M4aWriter(M4aWriter&&) noexcept = default;
M4aWriter& M4aWriter::operator=(M4aWriter&&) noexcept = default;
M4aWriter::~M4aWriter() = default;

Result<M4aWriter> M4aWriter::create(const fs::path& path, std::uint32_t channels, std::uint32_t sample_rate) {
  const std::uint32_t rate = sample_rate == 0 ? 1 : sample_rate;
  const std::uint32_t out_rate = rate == 44100 || rate == 48000 ? rate : 48000;
  const std::uint32_t out_channels = channels >= 2 ? 2 : 1;
  const std::uint32_t bitrate = out_channels == 1 ? 128000 : 192000;
  auto encoder = AacEncoder::open(out_rate, out_channels, bitrate);
  if (!encoder) return fail(std::move(encoder.error()).context("writing " + path.string()));
  auto writer = Mp4Writer::create_audio_only(
      path, Mp4AudioTrack{encoder->audio_specific_config(), out_rate, encoder->bitrate(), std::uint16_t(out_channels)});
  if (!writer) return fail(std::move(writer.error()).context("writing " + path.string()));
  auto impl = std::make_unique<Impl>(std::move(*encoder), std::move(*writer), path);
  impl->out_rate = out_rate;
  impl->out_channels = out_channels;
  impl->in_channels = std::max<std::uint32_t>(channels, 1);
  impl->in_rate = rate;
  impl->ratio = out_rate == rate ? 0 : double(rate) / 48000.0;
  return M4aWriter(std::move(impl));
}

std::uint32_t M4aWriter::output_rate() const { return impl_->out_rate; }
std::uint32_t M4aWriter::output_channels() const { return impl_->out_channels; }
std::uint32_t M4aWriter::input_channels() const { return impl_->in_channels; }
std::uint32_t M4aWriter::bitrate() const { return impl_->encoder.bitrate(); }
double M4aWriter::resample_ratio() const { return impl_->ratio; }

Status M4aWriter::write(std::span<const float> samples) {
  Impl& m = *impl_;
  if (m.finished) return fail("the file is finished");
  const std::size_t ic = m.in_channels, oc = m.out_channels;
  const std::size_t frames = samples.size() / ic;
  m.mixed.resize(frames * oc);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::size_t c = 0; c < oc; ++c) m.mixed[f * oc + c] = samples[f * ic + std::min(c, ic - 1)];
  std::span<const float> out = m.mixed;
  if (m.ratio > 0 && frames > 0) {
    // Output frame k lies `ratio` input frames after frame k - 1.
    m.converted.clear();
    auto at = [&](std::ptrdiff_t i, std::size_t c) {
      return i < 0 ? m.last[c] : m.mixed[std::size_t(i) * oc + c];
    };
    if (!m.have_last) {
      m.last.assign(m.mixed.begin(), m.mixed.begin() + std::ptrdiff_t(oc));
      m.have_last = true;
      m.pos = 1;  // the first output frame is the first input frame
    }
    // Positions are counted from the kept last frame (index -1).
    while (m.pos <= double(frames)) {
      const double p = m.pos - 1;
      const auto i = std::ptrdiff_t(std::floor(p));
      const double t = p - double(i);
      for (std::size_t c = 0; c < oc; ++c) {
        const float a = at(i, c);
        const float b = i + 1 < std::ptrdiff_t(frames) ? at(i + 1, c) : a;
        m.converted.push_back(float(a + (b - a) * t));
      }
      m.pos += m.ratio;
    }
    m.pos -= double(frames);
    m.last.assign(m.mixed.end() - std::ptrdiff_t(oc), m.mixed.end());
    out = m.converted;
  }
  if (out.empty()) return ok();
  auto packets = m.encoder.encode(out);
  if (!packets) return fail(std::move(packets.error()).context("writing " + m.path.string()));
  return m.store(*packets);
}

Status M4aWriter::finish() {
  Impl& m = *impl_;
  if (m.finished) return fail("the file is finished");
  m.finished = true;
  auto last = m.encoder.finish();
  if (!last) return fail(std::move(last.error()).context("writing " + m.path.string()));
  if (auto s = m.store(*last); !s) return s;
  m.writer.set_audio_edit(AacEncoder::kPrimingFrames, m.encoder.frames_fed());
  if (auto s = m.writer.finish(); !s) return fail(std::move(s.error()).context("finishing the M4A"));
  return ok();
}

// ---- joining and reading the recorder's files

Status join_session_video(const fs::path& folder, const fs::path& destination) {
  fs::path partial = destination;
  partial.replace_extension("mp4.partial");
  auto failed = [&](Error e) {
    std::error_code ec;
    fs::remove(partial, ec);
    return fail(std::move(e).context("joining " + folder.string()));
  };
  // Made owner-only first: the stream keeps the mode of a file that is there.
  if (auto made = fsutil::write_file(partial, {}); !made) return failed(std::move(made.error()));
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  if (!out) return failed(Error::system(errno, "creating " + partial.string()));
  std::vector<char> buf(1 << 16);
  auto append = [&](const fs::path& file) -> Status {
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail(Error::system(errno, "reading " + file.string()));
    while (in) {
      in.read(buf.data(), std::streamsize(buf.size()));
      const std::streamsize n = in.gcount();
      if (n > 0 && !out.write(buf.data(), n)) return fail(Error::system(errno, "writing " + partial.string()));
      if (in.bad()) return fail(Error::system(errno, "reading " + file.string()));
    }
    return ok();
  };
  if (auto s = append(folder / "init.mp4"); !s) return failed(std::move(s.error()));
  for (std::uint64_t n = 0;; ++n) {
    const fs::path seg = folder / video_segment_file_name(n);
    std::error_code ec;
    if (!fs::exists(seg, ec)) break;
    if (auto s = append(seg); !s) return failed(std::move(s.error()));
  }
  out.flush();
  out.close();
  if (!out) return failed(Error::system(errno, "writing " + partial.string()));
  std::error_code ec;
  fs::rename(partial, destination, ec);
  if (ec) return failed(Error::from_code(ec, "renaming " + partial.string()));
  return ok();
}

Status append_audio_chunks(const fs::path& recording, const AudioTrackInfo& track,
                           const std::function<Status(std::span<const float>)>& sink) {
  const fs::path folder = recording / track.dir;
  const std::size_t frame = std::size_t(std::max<std::uint32_t>(track.channels, 1)) * 4;
  std::vector<std::uint8_t> bytes;
  std::vector<float> samples;
  for (std::uint64_t n = 0;; ++n) {
    const fs::path chunk = folder / audio_chunk_file_name(n);
    std::error_code ec;
    if (!fs::exists(chunk, ec)) {
      if (ec) return fail(Error::from_code(ec, "reading " + folder.string()));
      return ok();
    }
    std::ifstream in(chunk, std::ios::binary);
    if (!in) return fail(Error::system(errno, "reading " + folder.string()));
    const std::size_t kept = bytes.size();
    const auto size = fs::file_size(chunk, ec);
    if (ec) return fail(Error::from_code(ec, "reading " + folder.string()));
    bytes.resize(kept + std::size_t(size));
    in.read(reinterpret_cast<char*>(bytes.data() + kept), std::streamsize(size));
    if (std::size_t(in.gcount()) != size) return fail(Error("the chunk ended early").context("reading " + folder.string()));
    const std::size_t whole = bytes.size() / frame * frame;
    if (whole > 0) {
      samples.resize(whole / 4);
      std::memcpy(samples.data(), bytes.data(), whole);  // little-endian floats, as this machine keeps them
      if (auto s = sink(samples); !s) return s;
    }
    bytes.erase(bytes.begin(), bytes.begin() + std::ptrdiff_t(whole));
  }
}

// ---- the export

Result<RawFiles> export_raw_files(const fs::path& recording, const fs::path& destination, const std::string& name,
                                  const RawProgress& progress, const CancelFlag& cancel) {
  auto meta = Metadata::read(recording);
  if (!meta) return fail(std::move(meta.error()));
  const fs::path out = unique_path(destination, name + " \u2014 raw files");
  std::error_code ec;
  fsutil::create_private_dirs(out, ec);
  if (ec) return fail(Error::from_code(ec, "creating " + out.string()));
  struct Remover {
    fs::path p;
    bool keep = false;
    ~Remover() {
      std::error_code e;
      if (!keep) fs::remove_all(p, e);
    }
  } remover{out};

  std::vector<fs::path> narration;
  for (fs::directory_iterator it(recording / "narration", ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".wav") narration.push_back(it->path());
  std::sort(narration.begin(), narration.end());

  std::vector<std::pair<fs::path, std::function<Status()>>> jobs;
  const bool several = meta->sessions.size() != 1;
  for (std::size_t i = 0; i < meta->sessions.size(); ++i) {
    const Session& s = meta->sessions[i];
    const std::string suffix = several ? fmt::format(" (take {})", i + 1) : std::string();
    const fs::path session = recording / s.dir;
    if (fs::exists(session / "init.mp4", ec)) {
      const fs::path f = out / ("Screen" + suffix + ".mp4");
      jobs.emplace_back(f, [=] { return join_session_video(session, f); });
    }
    if (s.camera) {
      const fs::path f = out / ("Camera" + suffix + ".mp4");
      const fs::path cam = recording / s.camera->dir;
      jobs.emplace_back(f, [=] { return join_session_video(cam, f); });
    }
    for (const AudioTrackInfo& t : s.audio_tracks) {
      std::string label = t.kind == AudioKind::Microphone ? "Microphone"
                          : t.kind == AudioKind::System  ? (meta->external_device ? "Device audio" : "System audio")
                                                         : "Device audio";
      const fs::path f = out / (label + suffix + ".m4a");
      jobs.emplace_back(f, [=, &cancel] {
        auto w = M4aWriter::create(f, std::max<std::uint32_t>(t.channels, 1), std::max<std::uint32_t>(t.sample_rate, 1));
        if (!w) return Status(fail(std::move(w.error())));
        if (auto r = append_audio_chunks(recording, t, [&](std::span<const float> samples) -> Status {
              if (cancel.is_cancelled()) return fail("cancelled");
              return w->write(samples);
            });
            !r)
          return r;
        return w->finish();
      });
    }
  }
  for (const fs::path& n : narration) {
    const fs::path f = out / "Narration" / n.filename();
    jobs.emplace_back(f, [=] {
      std::error_code e;
      fsutil::create_private_dirs(f.parent_path(), e);
      if (!e) fs::copy_file(n, f, e);
      if (e) return Status(fail(Error::from_code(e, "copying " + n.string())));
      return ok();
    });
  }

  RawFiles result{out, {}};
  const std::uint64_t total = jobs.size();
  if (progress) progress(0, total);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (cancel.is_cancelled()) return fail("cancelled");
    if (auto s = jobs[i].second(); !s) return fail(std::move(s.error()));
    result.files.push_back(jobs[i].first);
    if (progress) progress(i + 1, total);
  }
  remover.keep = true;
  return result;
}

}  // namespace palvoro::home
