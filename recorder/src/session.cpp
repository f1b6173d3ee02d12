#include "recorder/src/session.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "platform/src/screen/screen_grabber.h"
#include "platform/src/screen/screen_stream.h"
#include "project/src/markers.h"
#include "recorder/src/camera.h"
#include "recorder/src/capture_activities.h"
#include "recorder/src/click_elements.h"
#include "recorder/src/cursor_capture.h"
#include "recorder/src/desktop_stream.h"
#include "recorder/src/disk_watch.h"
#include "recorder/src/display.h"
#include "recorder/src/input_hooks.h"
#include "recording-format/src/folder.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

void log_line(const std::string& text) { palvoro::log::print("recorder: %s\n", text.c_str()); }

RecorderMessage warning(std::string text) { return RecorderWarning{std::move(text)}; }

class MarkerWriter {
 public:
  explicit MarkerWriter(fs::path folder) : folder_(std::move(folder)) {
    if (auto log = MarkerLog::read(folder_)) counter_ = log->markers.size();
  }

  void add(CaptureShared& shared, RecordingClock::Reading at, std::optional<std::string> label,
           const MessageSink& sink) {
    auto log = MarkerLog::read(folder_);
    if (!log) {
      sink(warning("adding a marker failed: " + log.error().to_string()));
      return;
    }
    std::uint64_t n = counter_;
    auto taken = [&](std::uint64_t k) {
      const std::string id = "m-" + std::to_string(k);
      return std::any_of(log->markers.begin(), log->markers.end(), [&](const auto& m) { return m.id == id; });
    };
    while (taken(n)) ++n;
    RecordedMarker marker{"m-" + std::to_string(n), at.unix_ms, at.process_ms, std::move(label)};
    if (auto added = MarkerLog::add(folder_, marker); !added) {
      sink(warning("adding a marker failed: " + added.error().to_string()));
      return;
    }
    counter_ = n + 1;
    std::lock_guard guard(shared.lock);
    if (!shared.state.metadata.markers_file) {
      shared.state.metadata.markers_file = std::string(kDefaultMarkersFile);
      if (auto written = shared.state.metadata.write(shared.folder); !written) {
        sink(warning("listing markers in the metadata failed: " + written.error().to_string()));
      }
    }
    shared.status->markers_added_count.fetch_add(1);
  }

 private:
  fs::path folder_;
  std::uint64_t counter_ = 0;
};

// Passes presses to the click describer once it exists.
struct PressForwarder {
  std::mutex mutex;
  ClickElements* clicks = nullptr;
  void press(double process_ms, double x, double y) {
    std::lock_guard guard(mutex);
    if (clicks) clicks->request(ClickRequest{process_ms, x, y});
  }
  void set(ClickElements* c) {
    std::lock_guard guard(mutex);
    clicks = c;
  }
};

enum class Outcome { Nothing, TakeBegan, FinishRequested };

struct Run {
  Run(RecorderConfig c, const MessageSink& s) : config(std::move(c)), sink(s) {}
  RecorderConfig config;
  const MessageSink& sink;
  fs::path folder;     // as configured: files are opened under it
  fs::path canonical;  // reported to the application
  std::shared_ptr<CaptureShared> shared;
  std::unique_ptr<CaptureController> controller;
  std::shared_ptr<EventLog> writer;
  std::shared_ptr<PressForwarder> presses = std::make_shared<PressForwarder>();
  std::unique_ptr<ClickElements> clicks;
  std::unique_ptr<InputHooks> hooks;
  std::unique_ptr<PointerPoll> poll;
  std::unique_ptr<CursorCapture> cursor;
  std::unique_ptr<CameraRecording> camera;
  std::optional<MarkerWriter> markers;
  DiskWatch disk;
  FrameRateWatch frames;
  bool cursor_warned = false;

  std::optional<std::uint64_t> pending_retake_of;
  std::optional<std::uint64_t> current_retake_of;
  std::optional<std::uint64_t> last_ended;
  std::uint64_t next_session = 0;
  // The sessions of the attempt under way: from the start of the recording
  // or the last restart, across its pauses. A restart throws them all away.
  std::vector<std::uint64_t> attempt;
  std::vector<std::uint64_t> thrown_away;

  bool take_runs() const { return controller && controller->has_activities(); }

  Status begin_take(std::optional<std::uint64_t> retake_of) {
    const std::uint64_t session = next_session;
    PV_TRY(controller->start_capture_activities(session, retake_of));
    writer->set_capturing(true);
    // Where the pointer stands as the take begins. Where the desktop's
    // stream gives the pointer's places they are the stream's own (a
    // window's stream: the window's), and the stream's track writes the
    // first it has; the X server's place is then none of the take's. A place
    // nobody knows is not made up either: (0, 0) would pin the pointer to
    // the take's corner until it moved.
    if (!shared->pointer_events) {
      if (const auto pos = current_pointer_position()) writer->write(input::MouseMove{pos->first, pos->second, false});
    }
    const RecordingClock::Reading now = shared->clock.now();
    sink(RecordingResumed{session, now.unix_ms, now.process_ms, retake_of});
    current_retake_of = retake_of;
    ++next_session;
    return ok();
  }

  // Whether the ended take reached the metadata, with its index.
  Result<std::pair<bool, std::uint64_t>> end_take() {
    // Clicks and keys made before the take ends may still wait unread.
    if (hooks) hooks->catch_up();
    writer->set_capturing(false);
    std::uint64_t session;
    {
      std::lock_guard guard(shared->lock);
      session = shared->state.session;
    }
    PV_TRY_ASSIGN(RecordingClock::Reading end, controller->stop_capture_activities());
    sink(RecordingPaused{session, end.unix_ms, end.process_ms});
    std::lock_guard guard(shared->lock);
    const auto& sessions = shared->state.metadata.sessions;
    const bool stored =
        std::any_of(sessions.begin(), sessions.end(), [&](const Session& s) { return s.index == session; });
    if (stored) attempt.push_back(session);
    return std::make_pair(stored, session);
  }

  // Ends the running take and notes what a retake would replace.
  Status end_for_retake() {
    PV_TRY_ASSIGN(auto ended, end_take());
    if (ended.first) last_ended = ended.second;
    pending_retake_of = ended.first ? std::optional<std::uint64_t>(ended.second) : current_retake_of;
    throw_attempt_away();
    return ok();
  }

  // The new take replaces the last one it ended (its retakeOf); the earlier
  // sessions of the same attempt go with it.
  void throw_attempt_away() {
    for (std::uint64_t s : attempt)
      if (std::find(thrown_away.begin(), thrown_away.end(), s) == thrown_away.end()) thrown_away.push_back(s);
    attempt.clear();
  }

  Result<Outcome> begin_with_pending() {
    PV_TRY(begin_take(std::exchange(pending_retake_of, std::nullopt)));
    return Outcome::TakeBegan;
  }

  Result<Outcome> handle_take_command(const RecorderCommand& command) {
    const bool running = take_runs();
    auto end_plain = [&]() -> Status {
      PV_TRY_ASSIGN(auto ended, end_take());
      if (ended.first) last_ended = ended.second;
      return ok();
    };
    if (std::holds_alternative<command::Resume>(command)) {
      if (running) return Outcome::Nothing;
      return begin_with_pending();
    }
    if (std::holds_alternative<command::Pause>(command)) {
      if (running) PV_TRY(end_plain());
      return Outcome::Nothing;
    }
    if (std::holds_alternative<command::TogglePause>(command)) {
      if (running) {
        PV_TRY(end_plain());
        return Outcome::Nothing;
      }
      return begin_with_pending();
    }
    if (std::holds_alternative<command::Retake>(command)) {
      if (running) {
        PV_TRY(end_for_retake());
      } else {
        if (last_ended) pending_retake_of = last_ended;
        throw_attempt_away();
      }
      return begin_with_pending();
    }
    if (std::holds_alternative<command::PrepareRetake>(command)) {
      if (running) {
        PV_TRY(end_for_retake());
      } else {
        if (last_ended) pending_retake_of = last_ended;
        throw_attempt_away();
      }
      return Outcome::Nothing;
    }
    if (std::holds_alternative<command::NextTake>(command)) {
      if (running) PV_TRY(end_plain());
      pending_retake_of.reset();
      attempt.clear();
      return begin_with_pending();
    }
    if (std::holds_alternative<command::Finish>(command)) {
      if (running) PV_TRY(end_plain());
      return Outcome::FinishRequested;
    }
    return Outcome::Nothing;
  }

  RecordingResult finish() {
    Metadata copy;
    {
      std::lock_guard guard(shared->lock);
      copy = shared->state.metadata;
    }
    sink(RecordingStopped{canonical.string(), copy.sessions.size()});
    release();
    return RecordingResult{canonical, std::move(copy), thrown_away};
  }

  // Lets go of the run's pieces in order. The click describer is joined, so
  // the last presses are described before the run reports its end.
  void release() {
    markers.reset();
    camera.reset();
    cursor.reset();
    hooks.reset();
    poll.reset();
    presses->set(nullptr);
    clicks.reset();
    writer.reset();
    controller.reset();
  }
};

}  // namespace

std::uint64_t next_session_index(const std::optional<Metadata>& metadata, const fs::path& folder) {
  if (!metadata) return 0;
  std::uint64_t n = 0;
  for (const Session& s : metadata->sessions) n = std::max(n, s.index + 1);
  std::error_code ec;
  while (fs::symlink_status(folder / session_dir_name(n), ec).type() != fs::file_type::not_found && !ec) ++n;
  return n;
}

std::uint64_t default_bitrate(std::uint32_t width, std::uint32_t height, std::uint32_t fps) {
  const double bits = static_cast<double>(width) * height * fps * 0.08;
  return static_cast<std::uint64_t>(std::clamp(bits, 8'000'000.0, 60'000'000.0));
}

bool HeldCondition::update(bool holds, std::uint64_t key, Clock::time_point now) {
  if (!holds) {
    since_.reset();
    return false;
  }
  if (!since_ || key != key_) {
    key_ = key;
    since_ = now;
    return false;
  }
  if (!fired_ && now - *since_ >= std::chrono::seconds(3)) {
    fired_ = true;
    return true;
  }
  return false;
}

std::optional<std::string> FrameRateWatch::check(bool take_runs, std::uint64_t kept, std::uint32_t fps,
                                                 Clock::time_point now) {
  if (!take_runs || fps == 0 || (!samples_.empty() && kept < samples_.back().second)) {
    // A new take counts from 0 again.
    samples_.clear();
    if (!take_runs) return std::nullopt;
  }
  samples_.emplace_back(now, kept);
  constexpr auto kWindow = std::chrono::seconds(3);
  while (samples_.size() >= 2 && now - samples_[1].first >= kWindow) samples_.pop_front();
  const double seconds = std::chrono::duration<double>(now - samples_.front().first).count();
  if (seconds < 3.0) return std::nullopt;
  const double rate = double(kept - samples_.front().second) / seconds;
  if (rate >= 0.9 * fps) return std::nullopt;
  if (last_said_ && now - *last_said_ < std::chrono::seconds(8)) return std::nullopt;
  last_said_ = now;
  return fmt::format(
      "Frames are being dropped: this computer keeps {:.0f} of the {} frames a second the video asks for, so it may "
      "stutter. A lower frame rate (Settings \u203a Recording) helps.",
      std::floor(rate), fps);
}

std::optional<std::string> dropped_frames_note(const Metadata& metadata) {
  if (metadata.fps == 0) return std::nullopt;
  double expected = 0;
  std::uint64_t kept = 0;
  for (const Session& s : metadata.sessions) {
    if (s.placeholder || s.recovered || !s.end_process_ms) continue;
    const double seconds = (*s.end_process_ms - s.start_process_ms) / 1000.0;
    if (!(seconds > 0) || !std::isfinite(seconds)) continue;
    expected += seconds * metadata.fps;
    kept += s.frame_count + s.held_frames;
  }
  // Less than a second's worth missing is not worth a word.
  if (!(expected > 0) || double(kept) >= 0.9 * expected || expected - double(kept) < metadata.fps) return std::nullopt;
  const auto missing = static_cast<std::uint64_t>(std::llround(expected - double(kept)));
  return fmt::format(
      "About {} of the {} frames the recording asked for were dropped: this computer was busy, so the video may "
      "stutter there. A lower frame rate (Settings \u203a Recording) helps.",
      missing, static_cast<std::uint64_t>(std::llround(expected)));
}

namespace {

// 1. An existing recording is only added to on request; its capture choices
// then stand for the new takes.
Result<std::optional<Metadata>> read_existing(RecorderConfig& config, const fs::path& folder) {
  std::optional<Metadata> existing;
  std::error_code ec;
  if (fs::exists(folder / std::string(kMetadataFile), ec)) {
    if (!config.append) {
      return fail(Error(fmt::format("{} already contains a recording (use append to add takes)", folder.string())));
    }
    PV_TRY_ASSIGN(Metadata m, Metadata::read(folder));
    existing = std::move(m);
    config.apply_choices(CaptureChoices::read(folder));
  }
  return existing;
}

// 2. Device takes: the device a take records, if any. A recording stays of
// screens or of one device.
Result<std::optional<std::string>> device_to_record(const RecorderConfig& config,
                                                    const std::optional<Metadata>& existing) {
  const bool device_target = std::holds_alternative<capture_target::Device>(config.capture);
  if (device_target && existing &&
      std::any_of(existing->sessions.begin(), existing->sessions.end(),
                  [](const Session& s) { return s.display.display_id != 0; })) {
    return fail(Error("this recording is of a screen; device takes cannot be added to it"));
  }
  std::optional<std::string> device_id;
  if (device_target) device_id = std::get<capture_target::Device>(config.capture).device_id;
  if (existing && existing->external_device && !device_target) {
    const ExternalDeviceInfo& dev = *existing->external_device;
    const char* kind = dev.kind == DeviceKind::IPhone ? "Phone" : dev.kind == DeviceKind::IPad ? "Tablet" : "Device";
    if (std::holds_alternative<capture_target::Display>(config.capture) && !config.display_id) {
      if (!dev.device_id) {
        return fail(Error(fmt::format("this recording is of {} ({}); add takes to it by recording that device "
                                      "(recorder --device ID; --list-devices shows the IDs)",
                                      dev.name, kind)));
      }
      device_id = dev.device_id;
    } else {
      return fail(Error(fmt::format("this recording is of {} ({}); screen takes cannot be added to it", dev.name, kind)));
    }
  }
  return device_id;
}

// What a take is recorded as: the display, what is captured of it, the
// picture's size and its encoding.
struct TakeFormat {
  std::uint32_t display_id = 0;
  CaptureSource source;
  DisplayInfo display;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  VideoCodec codec = VideoCodec::H264;
  std::uint64_t bitrate = 0;
};

// `stream_size`: the size of the pictures of the desktop's stream of a
// window, which the take keeps (the desktop tells no window's frame).
Result<TakeFormat> take_format(const RecorderConfig& config, const std::optional<Metadata>& existing,
                               std::optional<std::pair<std::uint32_t, std::uint32_t>> stream_size) {
  // 8, 9. The display and what is captured of it.
  std::uint32_t display_id;
  if (config.display_id) {
    display_id = *config.display_id;
  } else if (existing && !existing->sessions.empty()) {
    display_id = existing->sessions.front().display.display_id;
  } else {
    display_id = display::primary_id();
  }
  PV_TRY_ASSIGN(CaptureSource source, resolve_capture_source(display_id, config.capture));
  const DisplayInfo display_info = display::info(display_id);
  // 10. The output size.
  std::uint32_t width = display_info.pixel_width, height = display_info.pixel_height;
  if (source.capture_bounds) {
    auto side = [&](double logical) {
      double v = std::round(logical * display_info.scale_factor);
      if (!std::isfinite(v)) v = 0;
      v = std::clamp(v, 0.0, 4294967295.0);
      if (v < 3) v = 2;
      return static_cast<std::uint32_t>(v);
    };
    width = side(source.capture_bounds->width);
    height = side(source.capture_bounds->height);
  } else if (source.kind == CaptureKind::Window && stream_size && stream_size->first >= 2 &&
             stream_size->second >= 2) {
    width = stream_size->first;
    height = stream_size->second;
    // The desktop's stream of one window places the pointer from the
    // window's top-left: the take's events are in the window's own space.
    const double scale = display_info.scale_factor > 0 ? display_info.scale_factor : 1.0;
    source.capture_bounds = Rect{0, 0, width / scale, height / scale};
  }
  width &= ~1u;
  height &= ~1u;
  // 11.
  if (existing && !existing->sessions.empty()) {
    const Session& first = existing->sessions.front();
    if (first.video_width != width || first.video_height != height) {
      log_line(fmt::format("display {} captures {}x{}; the recording's first take is {}x{} (this take keeps its own "
                           "size)",
                           display_id, width, height, first.video_width, first.video_height));
    }
  }
  // 12. Codec, 13. bitrate.
  const bool hevc = needs_hevc(config.codec == VideoCodec::Hevc, width, height);
  const VideoCodec codec = hevc ? VideoCodec::Hevc : VideoCodec::H264;
  if (hevc && config.codec == VideoCodec::H264) {
    log_line(fmt::format("{}x{} is bigger than H.264 takes; recording in HEVC", width, height));
  }
  const std::uint64_t bitrate = config.bitrate.value_or(default_bitrate(width, height, config.fps));
  return TakeFormat{display_id, std::move(source), display_info, width, height, codec, bitrate};
}

// 14, 15, 16. The metadata: the existing recording's, or a new one with
// the capture choices stored beside it.
Result<Metadata> start_metadata(const RecorderConfig& config, const std::optional<Metadata>& existing,
                                const fs::path& folder, const RecordingClock& clock, VideoCodec codec) {
  Metadata metadata;
  if (existing) {
    metadata = *existing;
  } else {
    metadata.version = 1;
    metadata.recorder = "recorder 0.3.3";
    metadata.process_start_unix_ms = clock.process_start_unix_ms();
    metadata.fps = config.fps;
    metadata.codec = codec;
    metadata.cursor_images_folder = std::string(kDefaultCursorFolder);
    metadata.cursors_info_file = std::string(kDefaultCursorsFile);
  }
  PV_TRY(metadata.write(folder));
  // 16.
  if (!existing) {
    if (auto written = CaptureChoices::from_config(config).write(folder); !written) {
      log_line("storing the capture choices: " + written.error().to_string());
    }
  }
  return metadata;
}

// 17. What every capture thread shares.
void share_capture(Run& run, const RecorderConfig& config, const RecordingClock& clock, const TakeFormat& format,
                   std::shared_ptr<RecorderStatus> status, Metadata metadata) {
  run.shared = std::make_shared<CaptureShared>();
  CaptureShared& shared = *run.shared;
  shared.folder = run.folder;
  shared.clock = clock;
  shared.bit_rate = format.bitrate;
  shared.segment_seconds = config.segment_duration_secs;
  shared.fps = config.fps;
  shared.codec = format.codec;
  shared.output_width = format.width;
  shared.output_height = format.height;
  shared.strict_size = format.source.kind == CaptureKind::Window;
  shared.display = format.display;
  shared.capture_bounds = format.source.capture_bounds;
  shared.status = status;
  shared.state.metadata = std::move(metadata);
  shared.state.session = run.next_session;
}

// 20 to 24. The inputs: the events writer, click elements, the input hooks
// (else the pointer poll), cursor shapes and the camera.
Status start_inputs(Run& run, const RecorderConfig& config, bool take_hotkeys, const RecordingClock& clock,
                    const DisplayInfo& display_info, Sender<TakeHotkey> hotkey_tx) {
  const MessageSink& sink = run.sink;
  const fs::path& folder = run.folder;
  // 20. The events writer.
  EventLog::Options options;
  options.on_press = [presses = run.presses](double process_ms, double x, double y) {
    presses->press(process_ms, x, y);
  };
  options.password_focused = password_focus_probe();
  PV_TRY_ASSIGN(auto writer, EventLog::open(folder, clock, std::move(options)));
  run.writer = std::shared_ptr<EventLog>(std::move(writer));
  // On Wayland the pointer's places come with the desktop's pictures.
  if (run.shared && platform::screen::pictures_from_stream()) run.shared->pointer_events = run.writer;
  // 21. Click elements.
  if (config.describe_clicks) {
    if (auto clicks = ClickElements::start(folder)) {
      run.clicks = std::move(*clicks);
      run.presses->set(run.clicks.get());
    } else {
      log_line("click elements: " + clicks.error().to_string());
    }
  }
  // 22. Input hooks, else the pointer poll.
  if (auto hooks = InputHooks::start(run.writer, config.record_key_characters, take_hotkeys, std::move(hotkey_tx))) {
    run.hooks = std::move(*hooks);
  } else if (auto poll = PointerPoll::start(run.writer)) {
    run.poll = std::move(*poll);
    // Under X the poll sees the buttons too. Where the desktop's pictures
    // come from its stream (Wayland), the X server sees a button only over
    // its own windows, so no click is recorded and none is promised.
    sink(warning(platform::screen::pictures_from_stream()
                     ? "The keyboard and mouse can't be read here: the pointer's path is recorded; clicks, keystrokes "
                       "and the Ctrl+Alt+Shift take hotkeys are not"
                     : "The keyboard and mouse hooks couldn't start: clicks and the pointer are recorded, keystrokes "
                       "and the Ctrl+Alt+Shift take hotkeys are not"));
  } else {
    sink(warning("mouse and keyboard events will not be recorded and the take hotkeys are off: " +
                 hooks.error().to_string() + "; " + poll.error().to_string()));
  }
  // 23. Cursor shapes.
  PV_TRY_ASSIGN(run.cursor, CursorCapture::create(folder, run.writer, display_info.scale_factor));
  // 24. The camera.
  if (config.capture_camera) {
    auto camera = CameraRecording::start(config.camera_device_id, config.camera_max_height.value_or(720), run.shared);
    if (camera) {
      run.camera = std::move(*camera);
    } else {
      sink(warning("camera will not be recorded: " + camera.error().to_string()));
    }
  }
  return ok();
}

// 28. The forwarder of the take hotkeys; it ends when the hooks let go of
// the hotkey channel.
Result<Thread> start_hotkey_forwarder(Receiver<TakeHotkey> hotkey_rx, Sender<RecorderCommand> command_sender,
                                      bool take_hotkeys) {
  return Thread::spawn("take-hotkeys", [rx = std::move(hotkey_rx), tx = std::move(command_sender),
                                        take_hotkeys]() mutable {
    while (auto code = rx.receive()) {
      if (!take_hotkeys) continue;
      RecorderCommand command = command::Finish{};
      switch (*code) {
        case 0: command = command::Retake{}; break;
        case 1: command = command::NextTake{}; break;
        case 2: command = command::TogglePause{}; break;
        case 3: command = command::Finish{}; break;
        case 4: command = command::AddMarker{}; break;
        default: continue;
      }
      if (!tx.send(std::move(command))) break;
    }
  });
}

// A command from the application while the run lasts: a marker, or a take
// command. A value when the run ends with it.
std::optional<Result<RecordingResult>> on_command(Run& run, const RecorderCommand& received,
                                                  const RecordingClock& clock, HeldCondition& camera_held) {
  if (const auto* marker = std::get_if<command::AddMarker>(&received)) {
    if (run.take_runs()) run.markers->add(*run.shared, clock.now(), marker->label, run.sink);
    return std::nullopt;
  }
  auto outcome = run.handle_take_command(received);
  if (!outcome) {
    run.release();
    return fail(std::move(outcome.error()));
  }
  if (*outcome == Outcome::FinishRequested) return run.finish();
  if (*outcome == Outcome::TakeBegan) {
    run.cursor->reset();
    camera_held.reset();
  }
  return std::nullopt;
}

// The checks between commands: injected events, the capture threads'
// warnings, the pointer's shape, a silent microphone or camera, the disk,
// and a capture that stopped by itself. A value when the run ends with them.
std::optional<Result<RecordingResult>> run_checks(Run& run, RecorderStatus& status, HeldCondition& camera_held) {
  CaptureShared& shared = *run.shared;
  const MessageSink& sink = run.sink;
  const fs::path& folder = run.folder;
  for (InputEventKind& e : status.take_injected_events()) run.writer->write(std::move(e));
  for (std::string& w : run.controller->audio_warnings().take()) sink(warning(std::move(w)));
  run.controller->refresh_own_windows();
  if (run.take_runs()) {
    if (auto polled = run.cursor->poll(); !polled && !run.cursor_warned) {
      run.cursor_warned = true;
      sink(warning("cursor capture: " + polled.error().to_string()));
    }
  }
  // A window's take keeps no frames while the window is hidden: only the
  // screen's and an area's frames are counted.
  const bool counted = run.take_runs() && !std::holds_alternative<capture_target::Window>(run.config.capture);
  // Frame times the desktop let pass without a new picture are held, not
  // dropped.
  const std::uint64_t kept = status.captured_frames.load() + status.held_frames.load();
  if (auto said = run.frames.check(counted, kept, shared.fps, FrameRateWatch::Clock::now()))
    sink(warning(std::move(*said)));
  if (shared.microphone_silent_once()) {
    sink(warning("The microphone is silent. Check that the right input device is chosen and not muted in the "
                 "sound settings."));
  }
  if (run.camera) {
    const auto received = shared.camera_frames_received();
    if (camera_held.update(received.has_value(), received.value_or(0), HeldCondition::Clock::now())) {
      shared.warn_camera_silent();
    }
  }
  for (std::string& w : shared.take_warnings()) sink(warning(std::move(w)));
  // The person stopped sharing from the desktop's own indicator: the
  // recording ends and is kept, as Stop ends it.
  if (shared.desktop && shared.desktop->stream() && shared.desktop->stream()->ended_by_desktop()) {
    log_line("the desktop stopped sharing the screen; the recording ends there");
    status.stopped_by_desktop.store(true);
    {
      // What the capture thread made of the stream's end is no failure.
      std::lock_guard guard(shared.lock);
      shared.state.stop_reason.reset();
    }
    if (auto finished = run.handle_take_command(command::Finish{}); !finished) {
      run.release();
      return fail(std::move(finished.error()));
    }
    return run.finish();
  }
  if (auto disk = run.disk.check(folder, run.take_runs(), DiskWatch::Clock::now())) {
    if (disk->kind == DiskCheck::Kind::Warning) {
      log_line(disk->text);
      sink(warning(disk->text));
    } else {
      log_line(disk->text);
      sink(warning(disk->text));
      auto finished = run.handle_take_command(command::Finish{});
      if (!finished) {
        run.release();
        return fail(std::move(finished.error()));
      }
      return run.finish();
    }
  }
  if (auto reason = shared.poll_stop_reason()) {
    // Writing failed because the disk filled up between two looks of the
    // watch: the take ends as the watch would have ended it, with what was
    // written kept.
    if (auto full = disk_full_stop(folder)) {
      log_line(*full + " (" + *reason + ")");
      sink(warning(*full));
      if (auto finished = run.handle_take_command(command::Finish{}); !finished) {
        run.release();
        return fail(Error(*full));
      }
      return run.finish();
    }
    sink(warning(*reason));
    (void)run.handle_take_command(command::Finish{});
    run.writer->set_capturing(false);
    run.release();
    return fail(Error(*reason));
  }
  return std::nullopt;
}

}  // namespace

Result<RecordingResult> run_session(RecorderConfig config, bool start_recording, bool take_hotkeys,
                                    const MessageSink& sink, Receiver<RecorderCommand>& commands,
                                    Sender<RecorderCommand> command_sender, std::shared_ptr<RecorderStatus> status) {
  // Without a listener the messages are dropped; the recording still runs.
  const MessageSink quiet = [](const RecorderMessage&) {};
  Run run(config, sink ? sink : quiet);
  run.folder = config.output_dir;
  const fs::path& folder = run.folder;

  PV_TRY_ASSIGN(const std::optional<Metadata> existing, read_existing(config, folder));
  PV_TRY_ASSIGN(const std::optional<std::string> device_id, device_to_record(config, existing));
  std::error_code ec;
  // 3. The screen must be recordable.
  if (!device_id) PV_TRY(display::ensure_screen_capture_supported());
  // 4, 5. The folder (the owner's alone: it holds the screen, the sound and
  // every key), narrowed when it is already there, and its canonical path.
  if (auto made = fsutil::open_private_dir(folder); !made) {
    return fail(std::move(made.error()).context("creating " + folder.string()));
  }
  sweep_recording_temps(folder);
  run.canonical = fs::canonical(folder, ec);
  if (ec) return fail(Error::from_code(ec));
  // 6. The clock continues an appended recording's axis.
  const RecordingClock clock = existing ? RecordingClock::for_existing_folder(existing->process_start_unix_ms)
                                        : RecordingClock::for_new_folder();
  // 7.
  if (device_id) return fail(Error("recording a phone's screen isn't available on this system"));
  // On a desktop that sends its pictures (Wayland) the person is asked what
  // may be recorded before the recording is prepared, so that the time
  // they take over the desktop's dialog is their own (the countdown and the
  // take begin after it), and the first picture has come.
  std::shared_ptr<platform::screen::ScreenGrabber> desktop;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> stream_size;
  if (platform::screen::pictures_from_stream()) {
    const bool window = std::holds_alternative<capture_target::Window>(config.capture);
    PV_TRY_ASSIGN(auto opened,
                  open_desktop_grabber(window ? platform::screen::StreamSource::Window
                                              : platform::screen::StreamSource::Monitor,
                                       false, nullptr)
                      .map_error([&](Error e) {
                        // Cancelled on the desktop's dialog: the display can be recorded.
                        if (e.kind() == ErrorKind::Interrupted) return e;
                        return std::move(e).context(window ? "this window can't be recorded"
                                                           : "this display can't be recorded");
                      }));
    desktop = std::move(opened);
    if (window && desktop->stream()) {
      // The first picture is in: its size is the window's.
      if (auto first = desktop->stream()->wait_frame(0, std::chrono::milliseconds(0)); first && *first) {
        stream_size = std::make_pair((*first)->width, (*first)->height);
      }
    }
  }
  PV_TRY_ASSIGN(TakeFormat format, take_format(config, existing, stream_size));
  run.next_session = next_session_index(existing, folder);
  PV_TRY_ASSIGN(Metadata metadata, start_metadata(config, existing, folder, clock, format.codec));
  share_capture(run, config, clock, format, status, std::move(metadata));
  run.shared->desktop = std::move(desktop);
  // 18.
  run.controller = std::make_unique<CaptureController>(CaptureSettings::from_config(config), format.source, run.shared);
  // 19. Take hotkeys travel on their own channel.
  auto [hotkey_tx, hotkey_rx] = channel<TakeHotkey>();
  PV_TRY(start_inputs(run, config, take_hotkeys, clock, format.display, std::move(hotkey_tx)));
  // 25.
  sink(RecordingPrepared{run.canonical.string(), format.display});
  // 26.
  run.markers.emplace(folder);
  // 27.
  if (start_recording) {
    if (auto began = run.handle_take_command(command::Resume{}); !began) {
      run.release();
      return fail(std::move(began.error()));
    }
    run.cursor->reset();
  }
  auto forwarder = start_hotkey_forwarder(std::move(hotkey_rx), std::move(command_sender), take_hotkeys);
  if (!forwarder) {
    run.release();
    return fail(std::move(forwarder.error()));
  }

  // The loop.
  HeldCondition camera_held;
  for (;;) {
    auto received = commands.receive_for(std::chrono::milliseconds(33));
    if (!received && received.error() == RecvError::Closed) break;
    if (received) {
      if (auto ended = on_command(run, *received, clock, camera_held)) return std::move(*ended);
    }
    if (auto ended = run_checks(run, *status, camera_held)) return std::move(*ended);
  }
  return run.finish();
}

}  // namespace palvoro
