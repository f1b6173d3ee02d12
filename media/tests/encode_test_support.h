#pragma once
// Shared helpers of the encoding tests: temporary folders, synthetic
// pictures, and FFmpeg's command-line tools as an independent judge of the
// files we write.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace palvoro::testing {

namespace fs = std::filesystem;

struct CommandResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

inline CommandResult run_command(const std::string& command) {
  CommandResult r;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  r.status = ::pclose(p);
  return r;
}

inline std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

inline bool have_ffmpeg_tools() {
  return run_command("command -v ffprobe >/dev/null && command -v ffmpeg >/dev/null").status == 0;
}

// What ffprobe says about the first video and audio streams of a file.
struct Probe {
  bool ok = false;
  std::string error;
  std::string video_codec;
  int width = 0;
  int height = 0;
  long long video_frames = 0;
  long long key_frames = 0;
  double duration = 0;
  double video_duration = 0;
  std::string audio_codec;
  int sample_rate = 0;
  int channels = 0;
  std::string format;
};

inline Probe probe(const fs::path& file) {
  Probe p;
  auto r = run_command(
      "ffprobe -v error -count_frames -show_entries "
      "'format=format_name,duration:stream=index,codec_type,codec_name,width,height,nb_read_frames,duration,"
      "sample_rate,channels:packet=stream_index,flags' -of json " +
      quoted(file));
  if (r.status != 0) {
    p.error = r.output;
    return p;
  }
  auto j = nlohmann::json::parse(r.output, nullptr, false);
  if (j.is_discarded()) {
    p.error = "unreadable ffprobe output: " + r.output;
    return p;
  }
  p.ok = true;
  p.format = j["format"].value("format_name", "");
  p.duration = std::stod(j["format"].value("duration", "0"));
  int video_index = -1;
  for (const auto& s : j["streams"]) {
    const std::string type = s.value("codec_type", "");
    if (type == "video" && p.video_codec.empty()) {
      video_index = s.value("index", 0);
      p.video_codec = s.value("codec_name", "");
      p.width = s.value("width", 0);
      p.height = s.value("height", 0);
      p.video_frames = std::stoll(s.value("nb_read_frames", "0"));
      p.video_duration = std::stod(s.value("duration", "0"));
    } else if (type == "audio" && p.audio_codec.empty()) {
      p.audio_codec = s.value("codec_name", "");
      p.sample_rate = std::stoi(s.value("sample_rate", "0"));
      p.channels = s.value("channels", 0);
    }
  }
  if (j.contains("packets")) {
    for (const auto& pk : j["packets"]) {
      if (pk.value("stream_index", -1) == video_index && pk.value("flags", "").find('K') != std::string::npos) {
        ++p.key_frames;
      }
    }
  }
  return p;
}

// Decodes the whole file with FFmpeg; the text of any complaint, or "".
inline std::string decode_errors(const fs::path& file) {
  auto r = run_command("ffmpeg -nostdin -v error -i " + quoted(file) + " -f null -");
  if (r.status != 0 && r.output.empty()) return "ffmpeg exited with status " + std::to_string(r.status);
  return r.output;
}

// The decoded frames of a file as packed NV12.
inline std::vector<std::uint8_t> decode_nv12(const fs::path& file) {
  const fs::path raw = file.string() + ".nv12";
  run_command("ffmpeg -nostdin -v error -y -i " + quoted(file) + " -f rawvideo -pix_fmt nv12 " + quoted(raw));
  std::ifstream in(raw, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  fs::remove(raw);
  return bytes;
}

// A moving picture: smooth gradients and a bright square that moves with `t`.
inline std::vector<std::uint8_t> synthetic_bgra(std::uint32_t w, std::uint32_t h, std::uint32_t t) {
  std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
  const std::uint32_t sx = (t * 7) % (w > 16 ? w - 16 : 1), sy = (t * 3) % (h > 16 ? h - 16 : 1);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(std::size_t{y} * w + x) * 4];
      const bool square = x >= sx && x < sx + 16 && y >= sy && y < sy + 16;
      p[0] = square ? 240 : static_cast<std::uint8_t>((x * 255) / w);
      p[1] = square ? 240 : static_cast<std::uint8_t>((y * 255) / h);
      p[2] = square ? 40 : static_cast<std::uint8_t>(((x + y + t * 4) * 255) / (w + h));
      p[3] = 255;
    }
  }
  return px;
}

inline double psnr(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

inline std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// The boxes of an MP4 byte list, for checking layouts: the box at a path of
// four-character types separated by "/" (the first of each type at each
// level), as its whole bytes (header included); empty when absent. Containers
// whose children do not start right after the header (stsd, sample entries)
// are not walked.
inline std::span<const std::uint8_t> find_box(std::span<const std::uint8_t> bytes, const std::string& path) {
  std::size_t slash = path.find('/');
  const std::string head = path.substr(0, slash);
  std::size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    std::uint64_t size = (std::uint64_t{bytes[pos]} << 24) | (bytes[pos + 1] << 16) | (bytes[pos + 2] << 8) | bytes[pos + 3];
    std::size_t header = 8;
    if (size == 1) {
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | bytes[pos + 8 + i];
      header = 16;
    }
    if (size < header || pos + size > bytes.size()) return {};
    const std::string type(reinterpret_cast<const char*>(&bytes[pos + 4]), 4);
    if (type == head) {
      auto box = bytes.subspan(pos, size);
      if (slash == std::string::npos) return box;
      return find_box(box.subspan(header), path.substr(slash + 1));
    }
    pos += size;
  }
  return {};
}

inline std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}
inline std::uint64_t be64(std::span<const std::uint8_t> b, std::size_t at) {
  return (std::uint64_t{be32(b, at)} << 32) | be32(b, at + 4);
}
inline std::uint16_t be16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

inline std::string hex_of(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (auto b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace palvoro::testing
