#include "recorder/src/capture_activities.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <unistd.h>

#include "platform/src/screen/screen_grabber.h"
#include "recording-format/src/folder.h"
#include "recorder/src/recover.h"
#include <cmath>
#include "media/src/media_clock.h"
#include "base/src/log_print.h"

namespace palvoro {

void CaptureActivities::stop_and_join() {
  stop.cancel();
  for (OwnedThread& t : threads) t.end();
}

CaptureSettings CaptureSettings::from_config(const RecorderConfig& config) {
  CaptureSettings s;
  s.fps = std::max<std::uint32_t>(config.fps, 1);
  s.show_cursor = config.show_cursor;
  s.capture_system_audio = config.capture_system_audio;
  s.capture_microphone = config.capture_microphone;
  s.microphone_device_id = config.microphone_device_id;
  s.system_audio_apps = config.system_audio_apps.value_or(std::vector<std::string>{});
  s.exclude_process_ids = config.exclude_process_ids;
  s.hide_desktop_icons = config.hide_desktop_icons;
  s.own_windows.exclude_window_ids = config.exclude_window_ids;
  const auto self = static_cast<std::int32_t>(::getpid());
  s.own_windows.own_process_excluded =
      std::find(config.exclude_process_ids.begin(), config.exclude_process_ids.end(), self) !=
      config.exclude_process_ids.end();
  s.own_windows.keep_excluded_normal_windows = config.keep_excluded_normal_windows;
  return s;
}

CaptureController::CaptureController(CaptureSettings settings, CaptureSource source,
                                     std::shared_ptr<CaptureShared> shared)
    : settings_(std::move(settings)),
      source_(std::move(source)),
      shared_(std::move(shared)),
      own_windows_(settings_.own_windows) {
  // The pictures are made without the icons; the desktop itself is not
  // touched, so nothing is left to undo should the program end early.
  hid_desktop_icons_ = settings_.hide_desktop_icons && source_.kind == CaptureKind::Display &&
                       platform::screen::desktop_icons_shown();
  own_windows_.keep_own_windows_out();
}

CaptureController::~CaptureController() {
  if (!activities_) return;
  // The take never stopped: its writers go unfinished and the threads end.
  FinishedCapture dropped = shared_->take_for_finish();
  if (dropped.screen_writer) dropped.screen_writer->cancel();
  if (dropped.camera) dropped.camera->writer.cancel();
  activities_->stop_and_join();
  activities_.reset();
}

namespace {

Status start_sound_thread(CaptureActivities& activities, const std::shared_ptr<CaptureShared>& shared,
                          SoundSource source, std::string thread_name,
                          const std::shared_ptr<AudioWarnings>& warnings) {
  return activities.start(std::move(thread_name), [shared, source = std::move(source), stop = activities.stop,
                                                   warnings]() {
    const AudioKind kind = source.kind;
    AudioSink sink = [&shared, kind](const AudioBlock& block, std::int64_t time) {
      shared->add_audio(kind, block, time);
    };
    audio_capture_thread(source, sink, *stop.watched(), *warnings);
  });
}

}  // namespace

Status CaptureController::start_capture_activities(std::uint64_t session, std::optional<std::uint64_t> retake_of) {
  if (activities_) return ok();
  {
    std::lock_guard guard(shared_->lock);
    CaptureState& st = shared_->state;
    st.session = session;
    st.retake_of = retake_of;
    if (st.screen_writer) st.screen_writer->cancel();
    st.screen_writer.reset();
    st.geometry_log.reset();
    st.audio_tracks.clear();
    if (st.camera) st.camera->writer.cancel();
    st.camera.reset();
    st.first_frame_time.reset();
    st.camera_failed = false;
    st.stop_reason.reset();
    st.running = true;
  }
  shared_->status->captured_frames.store(0);
  shared_->status->held_frames.store(0);

  CaptureActivities activities;
  auto fail_start = [&](Error e) -> Status {
    activities.stop_and_join();
    std::lock_guard guard(shared_->lock);
    shared_->state.running = false;
    return fail(std::move(e));
  };

  auto [started_tx, started_rx] = channel<Status>();
  ScreenCaptureJob job;
  job.source = source_;
  job.fps = settings_.fps;
  job.show_cursor = settings_.show_cursor;
  job.leave_out_desktop_icons = hid_desktop_icons_;
  job.session = session;
  job.shared = shared_;
  job.stop = activities.stop;
  job.started = std::move(started_tx);
  if (auto screen = activities.start("screen-capture", [job = std::move(job)]() mutable {
        screen_capture_thread(std::move(job));
      });
      !screen)
    return fail_start(std::move(screen.error()));
  auto started = started_rx.receive_for(std::chrono::seconds(10));
  if (!started) return fail_start(Error("the screen capture didn't start").context("starting screen capture"));
  if (!*started) return fail_start(std::move(started->error()).context("starting screen capture"));

  if (settings_.capture_microphone) {
    SoundSource mic{AudioKind::Microphone, settings_.microphone_device_id, std::nullopt, "the microphone"};
    if (auto s = start_sound_thread(activities, shared_, mic, "audio-mic-capture", warnings_); !s) {
      return fail_start(std::move(s.error()));
    }
  }
  if (settings_.capture_system_audio && settings_.system_audio_apps.empty()) {
    SoundSource system{AudioKind::System, std::nullopt, std::nullopt, "the computer's sound"};
    if (auto s = start_sound_thread(activities, shared_, system, "audio-system-capture", warnings_); !s) {
      return fail_start(std::move(s.error()));
    }
  }
  if (settings_.capture_system_audio && !settings_.system_audio_apps.empty()) {
    auto apps = activities.start("app-sound-capture", [shared = shared_, apps = settings_.system_audio_apps,
                                                       excluded = settings_.exclude_process_ids,
                                                       stop = activities.stop, warnings = warnings_]() {
      AudioSink system_track = [&shared](const AudioBlock& block, std::int64_t time) {
        shared->add_audio(AudioKind::System, block, time);
      };
      app_sound_thread(system_track, apps, excluded, *stop.watched(), *warnings);
    });
    if (!apps) return fail_start(std::move(apps.error()));
  }
  activities_ = std::move(activities);
  return ok();
}

Result<RecordingClock::Reading> CaptureController::stop_capture_activities() {
  if (!activities_) return shared_->clock.now();
  FinishedCapture taken = shared_->take_for_finish();
  activities_->stop_and_join();
  activities_.reset();
  shared_->status->mic_level_value.store(0.0f);

  const double age_ms = static_cast<double>(media_clock_now() - taken.stop_time) / 10'000.0;
  const RecordingClock::Reading end = shared_->clock.aged(age_ms);

  std::lock_guard guard(shared_->lock);
  CaptureState& st = shared_->state;
  if (!taken.screen_writer) {
    // No frame was ever handed over: the take has no entry.
    if (taken.camera) taken.camera->writer.cancel();
    return end;
  }
  const std::uint64_t session = st.session;
  auto finished = taken.screen_writer->finish(taken.stop_time);
  auto entry = std::find_if(st.metadata.sessions.begin(), st.metadata.sessions.end(),
                            [&](const Session& s) { return s.index == session; });
  const double duration_s =
      static_cast<double>(taken.stop_time - taken.first_frame_time.value_or(taken.stop_time)) * 1e-7;
  bool entry_has_segments = false;
  if (entry != st.metadata.sessions.end()) {
    entry->frame_count = taken.screen_writer->frames_sent();
    if (finished) {
      entry->segment_count = *finished;
      entry->end_unix_ms = end.unix_ms;
      entry->end_process_ms = end.process_ms;
      entry->finalized = true;
    } else {
      // The writer did not close the take: measure what reached the disk.
      const auto [segments, seconds] =
          recover::segmented_duration(shared_->folder / entry->dir, shared_->segment_seconds);
      const double d = std::isnan(std::min(seconds, duration_s)) ? seconds : std::min(seconds, duration_s);
      entry->segment_count = segments;
      entry->end_unix_ms = entry->start_unix_ms + d * 1000;
      entry->end_process_ms = entry->start_process_ms + d * 1000;
      entry->finalized = entry->recovered = segments != 0;
    }
    entry_has_segments = entry->segment_count != 0;

    std::optional<std::string> track_failure;
    for (AudioTrackWriter& track : taken.audio_tracks) {
      auto info = track.finish(duration_s);
      if (info) {
        entry->audio_tracks.push_back(std::move(*info));
      } else {
        track_failure = info.error().to_string();
      }
    }
    std::stable_sort(entry->audio_tracks.begin(), entry->audio_tracks.end(),
                     [](const AudioTrackInfo& a, const AudioTrackInfo& b) { return a.kind < b.kind; });
    if (taken.camera) {
      auto camera_segments = taken.camera->writer.finish(taken.stop_time);
      if (!camera_segments) {
        palvoro::log::print("recorder: session %llu: camera: %s\n", static_cast<unsigned long long>(session),
                     camera_segments.error().to_string().c_str());
      } else {
        CameraTrackInfo camera;
        camera.dir = session_dir_name(session) + "/" + std::string(kCameraFolder);
        camera.width = taken.camera->width;
        camera.height = taken.camera->height;
        camera.frame_count = taken.camera->writer.frames_sent();
        camera.segment_count = *camera_segments;
        camera.start_offset_ms = static_cast<double>(static_cast<std::int64_t>(taken.camera->start_offset_s * 1000.0));
        entry->camera = std::move(camera);
      }
    }
    if (track_failure && !st.stop_reason) st.stop_reason = std::move(track_failure);
  }
  if (taken.screen_writer->frames_dropped() > 0) {
    palvoro::log::print("recorder: session %llu: dropped %llu frames (encoder busy)\n",
                 static_cast<unsigned long long>(session),
                 static_cast<unsigned long long>(taken.screen_writer->frames_dropped()));
  }
  if (!finished) {
    if (!st.stop_reason) st.stop_reason = finished.error().to_string();
    if (!entry_has_segments) {
      std::erase_if(st.metadata.sessions, [&](const Session& s) { return s.index == session; });
    }
  }
  if (auto written = st.metadata.write(shared_->folder); !written) return fail(written.error());
  if (auto reason = std::exchange(st.stop_reason, std::nullopt)) return fail(Error(*reason));
  return end;
}

}  // namespace palvoro
