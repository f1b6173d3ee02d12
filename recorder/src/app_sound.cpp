/*
 * Finds the running processes of chosen applications, captures each one's sound and mixes the
 * captures into a single 48000 Hz stereo stream for the system track. app_sound_thread runs the
 * loop: about once a second it lists the processes, reduces them to roots and opens or stops
 * captures to match. On every turn it drains the captures into one AppSoundMixer and then flushes
 * the part that is old enough. Times are in units of 100 ns on the media clock, and the mixer
 * turns them into frame positions counted from its first packet.
 */
#include "recorder/src/app_sound.h"

#include "base/src/rescale.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "media/src/audio_capture.h"
#include "media/src/media_clock.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

// Runs the system capture on the calling thread, so app_sound_thread hands over its sink and stop
// flag and has nothing left to do afterwards.
void fall_back_to_system_sound(const AudioSink& system_track, const std::string& message,
                               const std::atomic<bool>& stop, AudioWarnings& warnings) {
  warnings.push(message);
  SoundSource system{AudioKind::System, std::nullopt, std::nullopt, "the computer's sound"};
  audio_capture_thread(system, system_track, stop, warnings);
}

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// and a plain char may be negative for non-ASCII bytes.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// (time × 48000 / 10⁷), halves up, without overflow.
std::int64_t frames_at(std::int64_t t100ns) { return rescale(t100ns, 48000, 10'000'000, Rounding::nearest); }

}  // namespace

std::vector<ProcessEntry> list_processes() {
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Only all-digit entries of /proc are processes; others, such as "self" or "meminfo", would
    // make std::stoul throw.
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    ProcessEntry e;
    e.pid = static_cast<std::uint32_t>(std::stoul(name));
    std::ifstream stat(it->path() / "stat");
    std::string line;
    // A process may exit between the directory listing and this read; it is then left out.
    if (!std::getline(stat, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and brackets.
    const auto close = line.rfind(')');
    // In "812 (my app) S 1 ..." the state letter stands at close + 2 and the parent id starts at
    // close + 4, so a shorter line has no parent to read.
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    unsigned long ppid = 0;
    if (std::sscanf(line.c_str() + close + 2, "%*c %lu", &ppid) != 1) continue;
    e.parent = static_cast<std::uint32_t>(ppid);
    std::error_code link_ec;
    const fs::path exe = fs::read_symlink(it->path() / "exe", link_ec);
    // The link can't be read for kernel threads or, without the rights, for other users'
    // processes; the name between the brackets serves instead.
    if (!link_ec) {
      e.name = lower(exe.filename().string());
    } else {
      const auto open = line.find('(');
      e.name = lower(line.substr(open + 1, close - open - 1));
    }
    out.push_back(std::move(e));
  }
  return out;
}

// Takes two passes because a child may be listed before its parent: the full set of matches must
// exist before parents are tested. With 100 (parent 1) and 101 (parent 100) both matching, only
// 100 is returned. An excluded process isn't in the set, so its matching child can still be a
// root.
std::vector<std::uint32_t> app_sound_roots(const std::vector<ProcessEntry>& processes,
                                           const std::vector<std::string>& apps,
                                           const std::vector<std::int32_t>& excluded) {
  std::set<std::string> wanted;
  for (const std::string& a : apps) wanted.insert(lower(a));
  std::set<std::uint32_t> matching;
  for (const ProcessEntry& p : processes) {
    if (!wanted.count(p.name)) continue;
    if (std::find(excluded.begin(), excluded.end(), static_cast<std::int32_t>(p.pid)) != excluded.end()) continue;
    matching.insert(p.pid);
  }
  std::vector<std::uint32_t> roots;
  for (const ProcessEntry& p : processes) {
    if (matching.count(p.pid) && !matching.count(p.parent)) roots.push_back(p.pid);
  }
  std::sort(roots.begin(), roots.end());
  return roots;
}

// The samples are taken as interleaved stereo at 48000 Hz. The position is relative to the
// buffer's start: with 4800 frames flushed, a packet 1,500,000 units after the origin belongs at
// frame 7200, so it goes to buffer frame 2400, index 4800.
void AppSoundMixer::add(std::int64_t time, std::span<const float> samples) {
  if (!origin) origin = time;
  std::int64_t p = frames_at(time - *origin) - static_cast<std::int64_t>(flushed);
  // This part of the packet lies before what was already handed on. At p = -100, a 480-frame
  // packet loses its first 200 floats and the other 380 frames are mixed in at the buffer's start.
  if (p < 0) {
    const std::size_t drop = std::min<std::size_t>(static_cast<std::size_t>(-p) * 2, samples.size());
    samples = samples.subspan(drop);
    p = 0;
  }
  const std::size_t at = static_cast<std::size_t>(p) * 2;
  if (buffer.size() < at + samples.size()) buffer.resize(at + samples.size(), 0.0f);
  for (std::size_t i = 0; i < samples.size(); ++i) buffer[at + i] += samples[i];
}

// Hands on everything up to 150 ms before `now`. At 2,500,000 units after the origin, ready is
// 4800 frames, less those flushed earlier. Nothing is returned before the first packet or while
// the delay hasn't passed.
std::optional<std::pair<std::vector<float>, std::int64_t>> AppSoundMixer::flush(std::int64_t now) {
  if (!origin) return std::nullopt;
  const std::int64_t ready = frames_at(now - *origin - 1'500'000);
  const std::int64_t n = ready - static_cast<std::int64_t>(flushed);
  if (n <= 0) return std::nullopt;
  // The block has its full length even when the buffer is shorter; the rest stays silent, so the
  // output has no holes while the applications are quiet.
  std::vector<float> block(static_cast<std::size_t>(n) * 2, 0.0f);
  const std::size_t have = std::min(block.size(), buffer.size());
  // Clamping waits until the block leaves, because the sum is only complete once every packet for
  // it has been added.
  for (std::size_t i = 0; i < have; ++i) block[i] = std::clamp(buffer[i], -1.0f, 1.0f);
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(have));
  // Must be computed before `flushed` advances, as it is the time of the block's first frame.
  const std::int64_t time = *origin + static_cast<std::int64_t>(flushed) * 10'000'000 / 48000;
  flushed += static_cast<std::uint64_t>(n);
  return std::make_pair(std::move(block), time);
}

void app_sound_thread(const AudioSink& system_track, const std::vector<std::string>& apps,
                      const std::vector<std::int32_t>& excluded, const std::atomic<bool>& stop,
                      AudioWarnings& warnings) {
  struct Capture {
    std::uint32_t pid;
    AudioCapture capture;
  };
  std::vector<Capture> captures;
  // Processes whose capture couldn't be started; they aren't tried again, which would otherwise
  // happen at each scan.
  std::set<std::uint32_t> failed;
  bool warned = false, started_once = false;
  std::optional<std::chrono::steady_clock::time_point> last_scan;
  AppSoundMixer mixer;
  while (!stop.load()) {
    const auto now = std::chrono::steady_clock::now();
    if (!last_scan || now - *last_scan >= std::chrono::seconds(1)) {
      last_scan = now;
      const std::vector<std::uint32_t> roots = app_sound_roots(list_processes(), apps, excluded);
      // Captures whose process is no longer a root are stopped first, so the loop below only has
      // to add the missing ones.
      std::erase_if(captures, [&](Capture& c) {
        if (std::find(roots.begin(), roots.end(), c.pid) != roots.end()) return false;
        c.capture.stop();
        return true;
      });
      for (std::uint32_t pid : roots) {
        if (failed.count(pid) ||
            std::any_of(captures.begin(), captures.end(), [&](const Capture& c) { return c.pid == pid; })) {
          continue;
        }
        auto opened = AudioCapture::open(capture_source::AppSound{pid});
        Status started = opened ? opened->start() : Status(fail(opened.error()));
        if (opened && started) {
          captures.push_back(Capture{pid, std::move(*opened)});
          started_once = true;
          continue;
        }
        const Error& e = opened ? started.error() : opened.error();
        // Until one capture has started, a failure is taken to mean that capturing single
        // applications doesn't work here. After a success it concerns only this process, and just
        // the first such failure is reported.
        if (!started_once) {
          for (Capture& c : captures) c.capture.stop();
          captures.clear();
          fall_back_to_system_sound(system_track,
                                    "This system couldn't record just the chosen apps (" + e.to_string() +
                                        "), so the sound of every app is being recorded.",
                                    stop, warnings);
          return;
        }
        failed.insert(pid);
        if (!warned) {
          warned = true;
          warnings.push("Some of the chosen apps' sound isn't being recorded: " + e.to_string());
        }
      }
    }
    if (!captures.empty()) {
      captures.front().capture.wait(10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    AudioSink into_mixer = [&mixer](const AudioBlock& block, std::int64_t time) { mixer.add(time, block.samples); };
    // A capture that can't be drained is dropped without being marked as failed, so the next scan
    // opens it again if its process is still a root.
    std::erase_if(captures, [&](Capture& c) {
      if (drain_audio_packets(c.capture.capture_client(), into_mixer)) return false;
      c.capture.stop();
      return true;
    });
    // Flushing follows the draining so that packets just collected are in the mix. It runs without
    // captures too, and silence then keeps the track going.
    if (auto block = mixer.flush(media_clock_now())) {
      if (system_track) system_track(AudioBlock{block->first, 48000, 2}, block->second);
    }
  }
  for (Capture& c : captures) c.capture.stop();
}

}  // namespace palvoro
