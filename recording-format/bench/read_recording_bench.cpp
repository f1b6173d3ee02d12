// Reading a long recording's metadata and logs into memory: 2 hours in 120
// sessions, 100,000 input events, 10,000 click elements and a geometry log.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "recording-format/src/capture_geometry.h"
#include "recording-format/src/click_elements.h"
#include "recording-format/src/folder.h"
#include "recording-format/src/input_events.h"
#include "recording-format/src/metadata.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

constexpr int kSessions = 120;           // one minute each: two hours
// Spread evenly over the 7,200,000 ms of the recording, so the events lie 72 ms apart.
constexpr int kEvents = 100'000;
constexpr int kElements = 10'000;
constexpr int kGeometry = 2'000;

// Builds the folder afresh and returns its path; removing it is left to the caller. The process id
// in the name keeps concurrent processes apart, but every call within one process gets the same
// path, so a second call wipes what the first one wrote.
fs::path make_recording() {
  const fs::path dir = fs::temp_directory_path() / ("palvoro-recording-bench-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The fixed seed repeats the same positions from run to run with a given standard library, so
  // timings compare like with like.
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> pos(0, 1920);

  Metadata m;
  m.recorder = "recorder 0.3.3";
  m.process_start_unix_ms = 1'700'000'000'000.0;
  m.cursor_images_folder = "cursors";
  m.cursors_info_file = "cursors.json";
  for (int i = 0; i < kSessions; ++i) {
    Session s;
    s.index = static_cast<std::uint64_t>(i);
    s.dir = session_dir_name(s.index);
    // Sessions join without a gap: session 1 runs from 60,000 to 120,000 ms, where session 2
    // starts.
    s.start_process_ms = i * 60'000.0;
    s.start_unix_ms = m.process_start_unix_ms + s.start_process_ms;
    s.end_process_ms = s.start_process_ms + 60'000.0;
    s.end_unix_ms = s.start_unix_ms + 60'000.0;
    s.display = DisplayInfo{1, Rect{0, 0, 1920, 1080}, 1.0, 60, 1920, 1080};
    s.video_width = 1920;
    s.video_height = 1080;
    s.frame_count = 3600;
    s.segment_count = 60;
    s.finalized = true;
    // Both paths are built from s.dir, which must be set by now; 2'880'000 is 48,000 times the 60
    // seconds of a session.
    s.audio_tracks = {AudioTrackInfo{AudioKind::Microphone, s.dir + "/audio-mic", 48000, 1, 0, 2'880'000, 0},
                      AudioTrackInfo{AudioKind::System, s.dir + "/audio-system", 48000, 2, 0, 2'880'000, 0}};
    m.sessions.push_back(std::move(s));
  }
  (void)m.write(dir);

  const double span_ms = kSessions * 60'000.0;
  {
    // Leaving the block closes the stream, which flushes the last buffered lines to the file.
    std::ofstream out(dir / "events.ndjson", std::ios::binary);
    for (int i = 0; i < kEvents; ++i) {
      // span_ms is a double, so nothing here is integer division: event 1 lies at 72 ms, and times
      // rise from line to line.
      const double t = span_ms * i / kEvents;
      InputEvent e{m.process_start_unix_ms + t, t, input::MouseMove{pos(rng), pos(rng), false}};
      // Remainders 0 to 6 stay moves, which makes 70,000 moves and 10,000 each of presses, keys
      // and scrolls.
      switch (i % 10) {
        case 7:
          e.kind = input::MouseDown{pos(rng), pos(rng), MouseButton::Left, 1};
          break;
        case 8:
          e.kind = input::KeyDown{8, {"control"}, std::nullopt, false};
          break;
        case 9:
          e.kind = input::Scroll{pos(rng), pos(rng), 0, -30};
          break;
        default:
          break;
      }
      out << input_event_line(e);
    }
  }
  {
    std::ofstream out(dir / "elements.ndjson", std::ios::binary);
    for (int i = 0; i < kElements; ++i) {
      const double t = span_ms * i / kElements;
      out << click_element_line(ClickElement{t, pos(rng), pos(rng), "AXButton", "", "Save changes",
                                             Rect{pos(rng), pos(rng), 120, 32}, "Text Editor", false});
    }
  }
  {
    std::ofstream out(dir / "geometry.ndjson", std::ios::binary);
    for (int i = 0; i < kGeometry; ++i) {
      const double t = span_ms * i / kGeometry;
      // The cast cuts the fraction off to get the session: record 17 lies at 61,200 ms, 1.02
      // minutes, so session 1. The last record, at 7,196,400 ms, gives 119, still a session that
      // exists.
      out << capture_geometry_line(CaptureGeometry{t, static_cast<std::uint64_t>(t / 60'000.0),
                                                   Rect{pos(rng), pos(rng), 800, 600}, Rect{0, 0, 1, 1}});
    }
  }
  return dir;
}

void BM_ReadRecording(benchmark::State& state) {
  // Made before the loop, so writing the files is not part of the measured time.
  const fs::path dir = make_recording();
  std::size_t records = 0;
  for (auto _ : state) {
    auto metadata = Metadata::read(dir);
    auto events = read_input_events(dir);
    auto elements = read_click_elements(dir);
    auto geometry = read_capture_geometry(dir);
    if (!metadata || !events || !elements || !geometry) {
      // Google Benchmark wants the loop left after SkipWithError; a break rather than a return
      // still reaches the remove_all below.
      state.SkipWithError("reading failed");
      break;
    }
    records = metadata->sessions.size() + events->size() + elements->size() + geometry->size();
    // Keeps the compiler from treating the count, and the reads behind it, as unused.
    benchmark::DoNotOptimize(records);
  }
  state.counters["events"] = kEvents;
  state.counters["records"] = static_cast<double>(records);
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadRecording)->Unit(benchmark::kMillisecond);

// Parses the event log alone, so its share of the whole read can be told from the others. The full
// folder is still built first, which costs set-up time only.
void BM_ReadInputEvents(benchmark::State& state) {
  const fs::path dir = make_recording();
  for (auto _ : state) {
    auto events = read_input_events(dir);
    benchmark::DoNotOptimize(events);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadInputEvents)->Unit(benchmark::kMillisecond);

void BM_ReadClickElements(benchmark::State& state) {
  const fs::path dir = make_recording();
  for (auto _ : state) {
    auto elements = read_click_elements(dir);
    benchmark::DoNotOptimize(elements);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadClickElements)->Unit(benchmark::kMillisecond);

// Takes the two small inputs together: 120 sessions and 2,000 geometry lines.
void BM_ReadMetadataAndGeometry(benchmark::State& state) {
  const fs::path dir = make_recording();
  for (auto _ : state) {
    auto metadata = Metadata::read(dir);
    auto geometry = read_capture_geometry(dir);
    benchmark::DoNotOptimize(metadata);
    benchmark::DoNotOptimize(geometry);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ReadMetadataAndGeometry)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace palvoro
