#pragma once
// Judging exported files from outside, as a person's own tools would: other
// programs started and waited for, FFmpeg's command-line tools reading the
// movie, plain measurements of its pictures and sound.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/error.h"

namespace palvoro::e2e {

// A program run to its end; its output is kept in files under `scratch`.
struct ProgramRun {
  int status = -1;  // exit status, 128 + signal, or -1 when it could not start
  std::string out;
  std::string err;
};
ProgramRun run_program(const std::vector<std::string>& args, const std::filesystem::path& scratch);
// A program run for at most `limit` (then killed, status -2), its standard
// output kept in a file of its own under `scratch`, its errors dropped: for
// the desktop tools a program test drives (xdotool, xprop).
ProgramRun run_bounded(const std::vector<std::string>& args, const std::filesystem::path& scratch,
                       std::chrono::seconds limit);

// True when `name` is an executable file on the PATH.
bool have_program(std::string_view name);

// What ffprobe says about a file.
struct Stream {
  std::string type;   // "video", "audio"
  std::string codec;  // "h264", "aac", "gif"
  int width = 0;
  int height = 0;
  int frames = 0;  // frames read when counted, else 0
  double duration_s = 0;
};
struct Probe {
  std::vector<Stream> streams;
  double duration_s = 0;
};
// `count_frames` decodes the whole file to count each stream's frames.
Result<Probe> probe(const std::filesystem::path& file, const std::filesystem::path& scratch, bool count_frames = false);

// What FFmpeg reports while decoding every stream of the file whole; empty
// when it decodes without a word.
std::string decode_errors(const std::filesystem::path& file, const std::filesystem::path& scratch);

// A picture as packed BGRA rows.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
};

// The frame shown at `seconds` of a movie.
Result<Picture> frame_at(const std::filesystem::path& movie, double seconds, const std::filesystem::path& scratch);

// Writes a picture as a PNG (through FFmpeg), scaled to `width` when given.
Status write_png(const Picture& picture, const std::filesystem::path& png, const std::filesystem::path& scratch,
                 int width = 0);

// The longest horizontal run of pixels within `tolerance` of a colour, in any
// row; gaps of up to two pixels inside a run are bridged (compression).
int widest_run(const Picture& picture, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance);

// A rectangle of a picture.
Picture crop(const Picture& picture, int x, int y, int width, int height);

// The integrated loudness FFmpeg's ebur128 filter measures, in LUFS.
Result<double> integrated_loudness(const std::filesystem::path& movie, const std::filesystem::path& scratch);

// The sound of a movie as 48 kHz mono samples.
Result<std::vector<float>> sound_of(const std::filesystem::path& movie, const std::filesystem::path& scratch);

// Root-mean-square of each 50 ms window of 48 kHz samples.
std::vector<double> window_levels(const std::vector<float>& samples);

// Lower case, every run of white space made one space, trimmed.
std::string normalized(std::string_view text);

// The fewest single-character edits that turn `needle` into some stretch of
// `haystack`.
std::size_t edits_to_find(std::string_view needle, std::string_view haystack);

}  // namespace palvoro::e2e
