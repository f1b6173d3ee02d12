// Work of the session done behind the window, collected once per frame
// without blocking, and the render scene of the open project.

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/src/log.h"
#include "compositor/src/camera/person_matte.h"
#include "compositor/src/scene/camera_faces.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/state/workers.h"
#include "editor/src/state/editor_state.h"
#include "platform/src/files/folder_watch.h"
#include "project/src/narration.h"

namespace palvoro {

namespace fs = std::filesystem;

namespace {

// Work that is no longer wanted is held as `EndedBehind`: dropped, it is
// told to stop and joined on the retiring thread, since joining waits for
// the step under way (a camera frame or a download step, the measuring of a
// long recording's sound), which on a busy computer can take a minute, and
// the window must not wait for it.

void install_levels(EditorState& s, std::vector<levels::TrackLevels> tracks) {
  s.waveform = WaveformLevels{std::move(tracks), s.waveform.generation + 1};
}

// The measured levels once the waveform job answered.
void take_waveform(EditorState& s) {
  if (s.waveform_jobs) s.waveform_jobs->answer_ready();
  if (auto levels = std::exchange(*s.waveform_levels, std::nullopt)) install_levels(s, std::move(*levels));
}

}  // namespace

void EditorState::poll_background_work(const std::function<void()>& wake) {
  if (wake) background_wake->set(wake);
  take_waveform(*this);
  sync_camera_analysis(wake);

  if (speech_job) {
    speech_jobs->answer_ready();
    if (!*speech_job->heard) return;  // one job at a time
    auto& got = **speech_job->heard;
    if (got) {
      const bool heard = !got->empty();
      auto& words = speech_job->source.kind == 1 ? voiceover_words : camera_take_words;
      words[speech_job->source.path] = std::move(*got);
      // The words are stored with the take, where the slides' timing reads them.
      if (heard) ++edit_revision;
    } else {
      log::line("editor",
                "the words of " + speech_job->source.path.string() + " were not recognised: " + got.error());
    }
    speech_job.reset();
    speech_scan_revision.reset();  // the next take waiting for its words
  }
  // Looking for takes reads the disk: only after an edit or a finished job.
  if (speech_scan_revision == edit_revision) return;
  speech_scan_revision = edit_revision;
  // Nothing is downloaded to hear takes: without the model they wait.
  const transcribe::Engine engine = transcribe::Engine::default_engine();
  if (!recognise_take && !engine.is_installed()) return;
  const fs::path base = folder ? *folder : project.recording;
  for (const auto& ref : slide_voice::takes_without_words(base, project.slices, project.camera_takes, project.voiceovers)) {
    auto path = camera_takes::recorded_voice_path(base, ref);
    if (!path) continue;
    SpeechSource source{static_cast<std::uint8_t>(ref.kind == TakeRef::Kind::Voiceover ? 1 : 0), *path};
    if (speech_sources_seen.count(source)) continue;
    speech_sources_seen.insert(source);
    auto recognise = recognise_take ? recognise_take : speech_workers::engine_runner(engine);
    if (!speech_jobs) speech_jobs = std::make_unique<WindowJobs>([woken = background_wake] { (*woken)(); });
    auto heard = std::make_shared<std::optional<speech_workers::TakeMessage>>();
    // One recognition cannot be cut short: the quit gives it its bound and
    // then leaves it (the take is heard again next time).
    WindowJob job = speech_jobs->start(
        "take-speech", AtQuit::Abandon,
        [recognise = std::move(recognise), base, ref, prompt = speech_workers::prompt_words(project)](
            const CancelFlag& stop) mutable {
          return speech_workers::take_transcriber(base, std::move(ref), std::move(prompt), std::move(recognise),
                                                  stop);
        },
        [heard](speech_workers::TakeMessage m) { *heard = std::move(m); });
    if (!job) {
      // The take stays seen, so it is not retried while the project is open;
      // the next one is looked for next frame.
      speech_scan_revision.reset();
      log::line("editor", "could not start the speech job for " + path->string());
      return;
    }
    speech_job = SpeechJob{std::move(source), std::move(job), std::move(heard)};
    return;
  }
}

void EditorState::sync_camera_analysis(const std::function<void()>& wake) {
  // The matte network's folder is looked at while a camera is there to cut
  // out, at once when its watch says it changed and otherwise every two
  // seconds: another network there (one put in, one taken away) starts the
  // analyses again, which make what it lacks.
  const bool has_camera = !project.camera_takes.empty() ||
                          std::any_of(recording.cameras.begin(), recording.cameras.end(),
                                      [](const auto& cam) { return cam && cam->analysis; });
  const auto now = std::chrono::steady_clock::now();
  if (has_camera && !matte_folder_watch) {
    auto watch = platform::files::FolderWatch::start(
        webcam::own_matte_model_dir(), [changed = matte_folder_changed, wake = background_wake] {
          changed->store(true);
          (*wake)();
        });
    if (!watch) log::line("camera analysis", "the network folder is looked at only while the window is busy: " +
                                                 watch.error().to_string());
    // A watch that could not start is not tried again for this project.
    matte_folder_watch = std::make_unique<platform::files::FolderWatch>(
        watch ? std::move(*watch) : platform::files::FolderWatch());
  }
  const bool folder_changed = matte_folder_changed->exchange(false);
  if (has_camera && (folder_changed || now - matte_network_looked_at >= std::chrono::seconds(2))) {
    matte_network_looked_at = now;
    std::string stamp = webcam::matte_network_stamp();
    if (matte_network_seen && *matte_network_seen != stamp) {
      log::line("camera analysis", "the person matte network changed: the cameras are analysed again");
      recording_camera_inputs.reset();
      camera_analysis_inputs.reset();
    }
    matte_network_seen = std::move(stamp);
  }
  double position = 0;
  if (auto source = timeline::shows_recording_at(live_slices(), playhead_ms)) position = *source / 1000.0;
  // The cameras recorded with the takes: analysed in the background from
  // the project's opening on, the block under the playhead first.
  std::vector<fs::path> recorded;
  for (const auto& cam : recording.cameras) {
    if (cam && cam->analysis) recorded.push_back(cam->folder);
  }
  if (!(recording_camera_inputs && *recording_camera_inputs == recorded)) {
    recording_camera_analysis.reset();
    recording_camera_inputs = recorded;
    const auto pairs = recording.camera_pairs();
    if (!pairs.empty()) {
      // A project opened anew tries the matte network again at once.
      webcam::forget_matte_failure();
      recording_camera_analysis = std::make_unique<webcam::AnalysisThread>(camera_analysis::start(pairs, wake));
    }
  }
  if (recording_camera_analysis) camera_analysis::set_focus(*recording_camera_analysis, position);

  // Keyed by where the takes lie too: a renamed project's analyses read its
  // takes in the new folder.
  const fs::path base = folder ? *folder : project.recording;
  std::vector<std::string> inputs;
  for (const auto& t : project.camera_takes) inputs.push_back((base / t.folder).string());
  if (!(camera_analysis_inputs && *camera_analysis_inputs == inputs)) {
    camera_analysis.reset();
    camera_analysis_inputs.reset();
    camera_sources.clear();
    if (!project.camera_takes.empty()) {
      std::vector<webcam::AnalysisEntry> entries;
      for (const auto& t : project.camera_takes) {
        auto video = t.video_path(base);
        if (!video) continue;
        // Its cache is read on the analysis thread: a long camera's mattes
        // would hold the window.
        auto analysis = webcam::CameraAnalysis::unread(*video, t.file_ms / 1000.0);
        // Where the take's recording starts on the source track; a take
        // shown only on slides has no source time and is analysed from 0.
        const double offset = t.file_start_source_ms().value_or(0) / 1000.0;
        entries.push_back({offset, analysis, true});
        camera_sources.push_back(std::move(analysis));
      }
      webcam::forget_matte_failure();
      camera_analysis =
          std::make_unique<webcam::AnalysisThread>(webcam::AnalysisThread::start(std::move(entries), {}, {}, wake));
      camera_analysis_inputs = std::move(inputs);
    }
  }
  if (camera_analysis) camera_analysis->set_position(position);

  std::uint64_t progress = 0;
  for (const auto& a : camera_sources) progress += a->generation();
  for (const auto& cam : recording.cameras) {
    if (cam && cam->analysis) progress += cam->analysis->generation();
  }
  for (const auto& a : camera_look_sources) {
    if (a) progress += a->generation();
  }
  if (progress != camera_progress_seen) {
    camera_progress_seen = progress;
    ++camera_results;
  }
}

std::optional<EditorState::CameraWork> EditorState::camera_work() const {
  // The takes' cameras and the recording's: the first that works tells.
  for (const auto* job : {recording_camera_analysis.get(), camera_analysis.get()}) {
    if (!job) continue;
    const webcam::AnalysisProgress& p = job->progress();
    if (!p.working) continue;
    const double share = std::clamp(p.share.load(), 0.0, 1.0);
    const int percent = static_cast<int>(std::floor(share * 100));
    return CameraWork{fmt::format("{}: {} %", p.cutting ? "Cutting out the camera" : "Analyzing the camera", percent),
                      share};
  }
  return std::nullopt;
}

void EditorState::start_waveform() {
  std::vector<double> lengths;
  for (const auto& span : recording.sessions) lengths.push_back(span.length);
  if (!waveform_jobs) waveform_jobs = std::make_unique<WindowJobs>([woken = background_wake] { (*woken)(); });
  // A measurement of the recording as it was is of no use any more: the
  // newer one replaces it, and the older ends on its own behind the window.
  // One measurement cannot be cut short: the quit gives it its bound.
  waveform_levels->reset();
  waveform_job = waveform_jobs->start(
      "waveform", AtQuit::Abandon,
      [path = recording.folder, lengths](const CancelFlag&) {
        auto levels = levels::load_or_measure(path, lengths);
        return levels ? std::move(*levels) : std::vector<levels::TrackLevels>{};
      },
      [out = waveform_levels](std::vector<levels::TrackLevels> tracks) { *out = std::move(tracks); });
  if (!waveform_job) log::line("editor", "the waveform worker did not start");
}

void EditorState::let_workers_end() {
  waveform_job.drop();
  waveform_jobs.reset();
  // The take's words are not waited for: dropped, the job ends behind the
  // window.
  speech_job.reset();
  camera_analysis.reset();
  recording_camera_analysis.reset();
  matte_folder_watch.reset();
  // Both cancel their work when they go; the copy they leave behind has
  // what was found so far and runs nothing. The reading and the labelling
  // end on their own once let go.
  read_clicks = read_clicks.findings();
  callout_labels.let_go();
}

void EditorState::wait_for_waveform() {
  if (waveform_job.answer_by(std::chrono::steady_clock::now() + std::chrono::hours(1))) take_waveform(*this);
}

Scene EditorState::build_scene_at(std::uint32_t width, std::uint32_t height) {
  Style look = style;
  style_media::resolve_media_paths(look, folder);
  style_media::drop_missing_media(look, file_exists_cache);
  look.width = width;
  look.height = height;
  ConstructionInputs inputs;
  inputs.recording = &recording;
  inputs.project = &project;
  inputs.keys = recording.keys;
  inputs.transcript = transcript;
  inputs.project_folder = folder;
  inputs.presenter = true;
  return Scene::from_project(inputs, look);
}

}  // namespace palvoro
