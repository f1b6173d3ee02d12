/*
 * Runs ffprobe, ffmpeg and other programs as child processes and turns what they print or write
 * into values a test can compare: stream lists, pictures, samples and loudness. The media
 * functions all go through run_program, look at its status first, and read the output only when
 * that is 0. They pass data through fixed file names in the caller's scratch directory, so calls
 * that share a directory must not overlap. The remaining functions compute on pictures, samples
 * and text in memory and start no process.
 */
#include "app/tests/end_to_end/outside_checks.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

// POSIX leaves this declaration to the program; passing it to the spawn calls gives children the
// parent's environment.
extern char** environ;

namespace palvoro::e2e {

namespace fs = std::filesystem;

namespace {

// A file that can't be opened yields an empty string, the same as an empty file, so callers judge
// success by exit status or size.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Needs at least one argument, the program name. Error output is cut to 2000 characters to keep
// messages readable.
std::string describe(const ProgramRun& run, const std::vector<std::string>& args) {
  std::string what = args.front() + " exited with " + std::to_string(run.status);
  if (!run.err.empty()) what += ": " + run.err.substr(0, 2000);
  return what;
}

// Fixed notation with four decimals, so 1.5 becomes "1.5000" and tiny values never turn into
// exponents.
std::string seconds_text(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", s);
  return buf;
}

}  // namespace

// Sends both outputs to files instead of pipes, so a talkative child can't block on a full pipe
// while the parent waits. Each call truncates the files of the one before. There is no time limit;
// run_bounded has one. If the spawn fails, the result keeps its initial values.
ProgramRun run_program(const std::vector<std::string>& args, const fs::path& scratch) {
  ProgramRun run;
  const fs::path out = scratch / "program.out";
  const fs::path err = scratch / "program.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // argv needs writable char pointers, so they point into a local copy, which must stay unchanged
  // until the spawn call returns.
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int wstatus = 0;
  // A signal handled by the parent can interrupt the wait, which is then repeated.
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // Follows the shell's convention for death by signal: SIGKILL, number 9, gives 137.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = read_all(out);
  run.err = read_all(err);
  return run;
}

// Polls the child instead of blocking, so that it can be stopped after the limit. Error output is
// discarded, so err is never filled in.
ProgramRun run_bounded(const std::vector<std::string>& args, const fs::path& scratch, std::chrono::seconds limit) {
  static std::atomic<int> counter{0};
  // The atomic counter gives each call in this process its own output file, even when threads
  // share a scratch directory.
  const fs::path out_file = scratch / ("run-" + std::to_string(++counter) + ".out");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ProgramRun r;
  const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    // Checked after the wait above, so a child that has already ended keeps its own status even if
    // the limit has passed. The blocking wait after the kill reaps the child.
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // Negative, so it can't be confused with an exit code or with 128 plus a signal. Whatever
      // was printed before the kill is still read below.
      r.status = -2;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  r.out = read_all(out_file);
  return r;
}

bool have_program(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream ss(path);
  for (std::string dir; std::getline(ss, dir, ':');) {
    // Empty PATH entries, which by convention mean the current directory, are skipped.
    if (!dir.empty() && ::access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

Result<Probe> probe(const fs::path& file, const fs::path& scratch, bool count_frames) {
  std::vector<std::string> args = {"ffprobe", "-v", "error"};
  if (count_frames) args.push_back("-count_frames");
  args.insert(args.end(),
              {"-show_entries", "stream=codec_type,codec_name,width,height,duration,nb_read_frames:format=duration",
               "-of", "json", file.string()});
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return tl::unexpected(Error(describe(run, args)));
  Probe p;
  try {
    const auto doc = nlohmann::json::parse(run.out);
    for (const auto& s : doc.value("streams", nlohmann::json::array())) {
      Stream st;
      st.type = s.value("codec_type", "");
      st.codec = s.value("codec_name", "");
      st.width = s.value("width", 0);
      st.height = s.value("height", 0);
      // ffprobe writes frame counts and durations as JSON strings, unlike width and height, hence
      // the text conversion. Without count_frames the field is absent and the count is 0.
      st.frames = std::atoi(s.value("nb_read_frames", "0").c_str());
      st.duration_s = std::atof(s.value("duration", "0").c_str());
      p.streams.push_back(st);
    }
    // at() throws when "format" is missing, which becomes an error below, whereas missing streams
    // merely give an empty list.
    p.duration_s = std::atof(doc.at("format").value("duration", "0").c_str());
  } catch (const std::exception& e) {
    return tl::unexpected(Error(std::string("reading ffprobe's answer: ") + e.what()));
  }
  return p;
}

// An empty result means ffmpeg decoded the whole file without complaint. Error output is returned
// even on exit status 0, because ffmpeg can report damaged data and still finish normally.
std::string decode_errors(const fs::path& file, const fs::path& scratch) {
  const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"};
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return describe(run, args);
  return run.err;
}

Result<Picture> frame_at(const fs::path& movie, double seconds, const fs::path& scratch) {
  const fs::path raw = scratch / "frame.bgra";
  std::error_code ec;
  // Removes an earlier call's frame so it can't pass for this one. The error code overload keeps a
  // failed removal from throwing.
  fs::remove(raw, ec);
  auto p = probe(movie, scratch);
  if (!p) return tl::unexpected(p.error());
  Picture pic;
  for (const Stream& s : p->streams) {
    if (s.type == "video") {
      pic.width = s.width;
      pic.height = s.height;
      break;
    }
  }
  if (pic.width <= 0 || pic.height <= 0) return tl::unexpected(Error(movie.string() + " has no video stream"));
  // An input seek is exact: FFmpeg decodes from the key frame before the
  // time and drops the frames before it.
  const std::vector<std::string> args = {
      "ffmpeg", "-nostdin", "-v",       "error", "-ss", seconds_text(seconds), "-i", movie.string(), "-frames:v", "1",
      "-f",     "rawvideo", "-pix_fmt", "bgra",  "-y",  raw.string()};
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return tl::unexpected(Error(describe(run, args)));
  const std::string bytes = read_all(raw);
  // Four bytes per pixel: a 1920x1080 frame must be exactly 8294400 bytes. A time past the end
  // yields no frame and is caught here.
  if (bytes.size() != static_cast<std::size_t>(pic.width) * pic.height * 4) {
    return tl::unexpected(Error("no frame at " + seconds_text(seconds) + " s of " + movie.string()));
  }
  pic.bgra.assign(bytes.begin(), bytes.end());
  return pic;
}

Status write_png(const Picture& picture, const fs::path& png, const fs::path& scratch, int width) {
  const fs::path raw = scratch / "picture.bgra";
  {
    // The enclosing block closes the stream, flushing it to disk before ffmpeg opens the file.
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(picture.bgra.data()), static_cast<std::streamsize>(picture.bgra.size()));
    if (!out) return tl::unexpected(Error("writing " + raw.string()));
  }
  std::vector<std::string> args = {"ffmpeg",      "-nostdin",
                                   "-v",          "error",
                                   "-f",          "rawvideo",
                                   "-pix_fmt",    "bgra",
                                   "-video_size", std::to_string(picture.width) + "x" + std::to_string(picture.height),
                                   "-i",          raw.string()};
  // Zero or less keeps the original size. The -2 lets ffmpeg pick an even height that keeps the
  // proportions: 1920x1080 at width 640 becomes 640x360.
  if (width > 0) {
    args.insert(args.end(), {"-vf", "scale=" + std::to_string(width) + ":-2:flags=lanczos"});
  }
  args.insert(args.end(), {"-frames:v", "1", "-pix_fmt", "rgb24", "-y", png.string()});
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return tl::unexpected(Error(describe(run, args)));
  return {};
}

// Finds the longest horizontal stretch of a colour within any single row, in pixels, or 0 if
// nothing matches.
int widest_run(const Picture& picture, std::uint8_t r, std::uint8_t g, std::uint8_t b, int tolerance) {
  int best = 0;
  for (int y = 0; y < picture.height; ++y) {
    const std::uint8_t* row = &picture.bgra[static_cast<std::size_t>(y) * picture.width * 4];
    int start = -1;
    int last = -1;
    for (int x = 0; x < picture.width; ++x) {
      const std::uint8_t* p = row + x * 4;
      // Bytes are in BGRA order, so red is p[2]. Each channel must be within the tolerance by
      // itself; alpha is ignored.
      const bool near =
          std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance;
      if (!near) continue;
      // Gaps of up to two other pixels are bridged and counted: matches at 10 and 13 form a run of
      // 4, while 10 and 14 start separate runs.
      if (start < 0 || x - last > 3) start = x;
      last = x;
      best = std::max(best, last - start + 1);
    }
  }
  return best;
}

Picture crop(const Picture& picture, int x, int y, int width, int height) {
  Picture out;
  // The origin is clamped first because the size limits depend on it. In a picture 100 wide, x 90
  // with width 30 gives 10 columns; x -10 moves to 0 and keeps all 30.
  x = std::clamp(x, 0, picture.width);
  y = std::clamp(y, 0, picture.height);
  out.width = std::clamp(width, 0, picture.width - x);
  out.height = std::clamp(height, 0, picture.height - y);
  out.bgra.reserve(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int row = y; row < y + out.height; ++row) {
    const auto* from = &picture.bgra[(static_cast<std::size_t>(row) * picture.width + x) * 4];
    out.bgra.insert(out.bgra.end(), from, from + static_cast<std::ptrdiff_t>(out.width) * 4);
  }
  return out;
}

// The ebur128 filter logs its results at info level to the error output, hence the verbosity and
// the reading of run.err.
Result<double> integrated_loudness(const fs::path& movie, const fs::path& scratch) {
  const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-nostats", "-v", "info", "-i", movie.string(),
                                         "-vn",    "-af",      "ebur128",  "-f", "null", "-"};
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return tl::unexpected(Error(describe(run, args)));
  // The summary at the end: "Integrated loudness:" then "I:  -16.0 LUFS".
  const auto summary = run.err.rfind("Integrated loudness:");
  if (summary == std::string::npos) return tl::unexpected(Error("ebur128 printed no summary"));
  static const std::regex kIntegrated(R"(I:\s*(-?[0-9.]+|-inf)\s*LUFS)");
  std::smatch m;
  // The filter's running log lines also contain "I:" values, so the search covers only the text
  // from the summary on.
  const std::string tail = run.err.substr(summary);
  if (!std::regex_search(tail, m, kIntegrated)) return tl::unexpected(Error("ebur128's summary has no I: line"));
  if (m[1] == "-inf") return -std::numeric_limits<double>::infinity();
  return std::atof(m[1].str().c_str());
}

// Returns the audio mixed to one channel at 48000 samples per second.
Result<std::vector<float>> sound_of(const fs::path& movie, const fs::path& scratch) {
  const fs::path raw = scratch / "sound.f32";
  const std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-i", movie.string(), "-vn", "-ac", "1",
                                         "-ar",    "48000",    "-f", "f32le", "-y", raw.string()};
  const ProgramRun run = run_program(args, scratch);
  if (run.status != 0) return tl::unexpected(Error(describe(run, args)));
  const std::string bytes = read_all(raw);
  std::vector<float> samples(bytes.size() / sizeof(float));
  // Copies raw bytes, which relies on the host's floats being little-endian like f32le. An
  // incomplete trailing sample is dropped by the division above.
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Gives the root mean square of consecutive windows, 50 ms each at sound_of's rate. A partial last
// window is left out: 5000 samples give two levels.
std::vector<double> window_levels(const std::vector<float>& samples) {
  std::vector<double> out;
  constexpr std::size_t kWindow = 2400;
  for (std::size_t at = 0; at + kWindow <= samples.size(); at += kWindow) {
    double sum = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    out.push_back(std::sqrt(sum / kWindow));
  }
  return out;
}

std::string normalized(std::string_view text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A space is only noted here and written when another character follows, which trims both
      // ends and collapses runs: "  Hello \n World " becomes "hello world".
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// Finding "cat" in "a cut b" takes 1 edit. An empty needle costs 0, and an empty haystack costs
// the needle's length. Bytes are compared exactly, so case and spacing count unless both texts
// went through normalized first.
std::size_t edits_to_find(std::string_view needle, std::string_view haystack) {
  // Edit distance where the match may start and end anywhere in the haystack.
  std::vector<std::size_t> prev(haystack.size() + 1, 0), cur(haystack.size() + 1);
  for (std::size_t i = 1; i <= needle.size(); ++i) {
    // The first row is all zeros, making any start free, but needle characters matched against
    // nothing cost one each.
    cur[0] = i;
    for (std::size_t j = 1; j <= haystack.size(); ++j) {
      const std::size_t sub = prev[j - 1] + (needle[i - 1] == haystack[j - 1] ? 0 : 1);
      // The cheapest of matching or replacing, skipping a needle character, and skipping a
      // haystack character.
      cur[j] = std::min({sub, prev[j] + 1, cur[j - 1] + 1});
    }
    std::swap(prev, cur);
  }
  // Taking the minimum over the whole last row lets the match end anywhere.
  return *std::min_element(prev.begin(), prev.end());
}

}  // namespace palvoro::e2e
