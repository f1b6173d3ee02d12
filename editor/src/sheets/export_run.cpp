// The export's run: its start on the UI thread, the job "export" and the
// reports it sends back.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/export/clipboard_exports.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/sound_export.h"
#include "compositor/src/export/video_export.h"
#include "compositor/src/scene/scene.h"
#include "base/src/fsutil.h"
#include "editor/src/session/editor.h"
#include "editor/src/sheets/export_sheet.h"
#include "editor/src/sheets/export_texts.h"
#include "editor/src/sheets/output_commit.h"
#include "editor/src/state/editor_state.h"
#include "base/src/log.h"

namespace palvoro::export_prep {

std::optional<std::string> analyze_camera(const Scene& scene, const CancelFlag& cancel,
                                          const std::function<void(std::string)>& report,
                                          const std::function<void(double)>& share, std::optional<double> around) {
  if (!scene.camera) return std::nullopt;
  const CameraStyle& c = scene.style.camera;
  const bool light = c.light.fix || c.touch_up.amount > 0 || c.touch_up.even_tone || c.touch_up.reduce_shine;
  // A single picture needs only the camera's blocks near its moment (the
  // file time of each source at it, give or take the face track's smoothing).
  constexpr double kNear = 2.0;
  const std::optional<double> camera_at = around ? std::optional<double>(scene.camera_time_at(*around)) : std::nullopt;
  std::vector<std::pair<std::shared_ptr<webcam::CameraAnalysis>, std::uint32_t>> work;
  for (const CameraSource& source : scene.camera->sources) {
    if (!source.analysis) continue;
    std::optional<double> file_at;
    if (camera_at) {
      const double f = (*camera_at - source.start) * source.speed;
      if (!std::isfinite(f) || f < -kNear || f > source.length + kNear) continue;
      file_at = f;
    }
    for (std::uint32_t block : source.analysis->missing_blocks(light)) {
      if (file_at && (source.analysis->block_end(block) < *file_at - kNear ||
                      source.analysis->block_start(block) > *file_at + kNear))
        continue;
      work.emplace_back(source.analysis, block);
    }
  }
  // With a network here the camera is being cut out: the bar says so and
  // how far, as the share moves.
  const bool cutting = !work.empty() && !webcam::available_matte_network().empty();
  int said = -1;
  auto cut_text = [&](double done) {
    const int percent = static_cast<int>(std::floor(std::clamp(done, 0.0, 1.0) * 100));
    if (percent == said) return;
    said = percent;
    report(fmt::format("Cutting out the camera: {} %", percent));
  };
  for (std::size_t i = 0; i < work.size(); ++i) {
    if (cancel.is_cancelled()) return std::string(export_sheet::kCancelled);
    const double n = static_cast<double>(work.size());
    // The bar and the text say one figure, from the block's start on.
    if (cutting) cut_text(static_cast<double>(i) / n);
    else report(fmt::format("Analyzing the camera\u2026 {} of {}", i + 1, work.size()));
    if (share) share(static_cast<double>(i) / n);
    webcam::BlockProgress block_share;
    if (share || cutting) {
      block_share = [&share, &cut_text, cutting, i, n](double done) {
        const double all = (static_cast<double>(i) + done) / n;
        if (cutting) cut_text(all);
        if (share) share(all);
      };
    }
    if (Status st = webcam::detect_faces(*work[i].first, work[i].second, cancel, block_share); !st) {
      if (cancel.is_cancelled()) return std::string(export_sheet::kCancelled);
      return st.error().to_string();
    }
  }
  const MusicSettings& music = scene.style.audio.music;
  const bool music_plays = music.path && !music.path->empty() && !music.muted && music.volume > 0;
  if (!work.empty() || music_plays) report("Preparing the audio\u2026");
  return std::nullopt;
}

}  // namespace palvoro::export_prep

namespace palvoro::export_sheet {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::function<void(std::uint64_t, std::uint64_t)> frame_reporter(std::function<void(ExportProgress)> send) {
  auto last = std::make_shared<Clock::time_point>(Clock::now() - std::chrono::seconds(1));
  return [send = std::move(send), last](std::uint64_t index, std::uint64_t count) {
    const auto now = Clock::now();
    if (now - *last < std::chrono::milliseconds(50) && index + 1 != count) return;
    *last = now;
    send(msg::Progress{index + 1, count});
  };
}

namespace {

// The stage's text, kept so that the share of the stage done goes out with
// it, at most once every 50 ms.
struct StageState {
  std::string text;
  Clock::time_point last = Clock::now() - std::chrono::seconds(1);
};

struct StageReporters {
  std::function<void(std::string)> text;
  std::function<void(double)> share;
};

StageReporters stage_reporters(const std::function<void(ExportProgress)>& send) {
  auto state = std::make_shared<StageState>();
  StageReporters r;
  r.text = [send, state](std::string text) {
    state->text = text;
    send(msg::Stage{std::move(text), std::nullopt});
  };
  r.share = [send, state](double share) {
    const auto now = Clock::now();
    if (now - state->last < std::chrono::milliseconds(50)) return;
    state->last = now;
    send(msg::Stage{state->text, share});
  };
  return r;
}

}  // namespace

void sweep_clipboard_folder(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : it) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".mp4" && ext != ".gif" && ext != ".png") continue;
    std::error_code tec;
    const auto written = entry.last_write_time(tec);
    if (tec) continue;
    if (now - written > std::chrono::hours(24)) fs::remove(entry.path(), tec);
  }
}

ExportResult run_export_job(const Scene& scene, const ExportSettings& settings, const fs::path& final_path,
                            const fs::path& staged_path, bool to_clipboard, const std::vector<std::string>& notes,
                            const CancelFlag& cancel, const std::function<void(ExportProgress)>& send) {
  const StageReporters stage = stage_reporters(send);
  if (auto failed = export_prep::analyze_camera(scene, cancel, stage.text, stage.share))
    return tl::unexpected(std::move(*failed));
  if (cancel.is_cancelled()) return tl::unexpected(std::string(kCancelled));
  const auto progress = frame_reporter(send);
  const fs::path folder = final_path.parent_path();

  if (to_clipboard) {
    // The file pasted from the clipboard carries the project's name: it is
    // written beside its staged name and put in place like any export, one
    // codec only, and replaces an earlier copy of the same project.
    if (auto made = fsutil::create_private_dirs(folder); !made)
      return tl::unexpected(std::move(made.error()).context("creating " + folder.string()).to_string());
    ExportSettings one = settings;
    if (one.codec == exporting::VideoCodec::Both) one.codec = exporting::VideoCodec::H264;
    exporting::ExportOutcome got = exporting::run_export(scene, staged_path, one, progress, cancel);
    if (std::holds_alternative<exporting::ExportCancelled>(got)) {
      std::error_code ec;
      fs::remove(staged_path, ec);
      return tl::unexpected(std::string(kCancelled));
    }
    if (const Error* e = std::get_if<Error>(&got)) {
      std::error_code ec;
      fs::remove(staged_path, ec);
      return tl::unexpected(export_progress::explain_disk_full(folder, e->to_string()));
    }
    const fs::path staged[] = {staged_path};
    const fs::path finals[] = {final_path};
    if (auto failed = export_files::commit_outputs(staged, finals, true)) return tl::unexpected(std::move(*failed));
    if (auto copied = clipboard::copy_file(final_path); !copied) return tl::unexpected(copied.error().to_string());
    return ExportDone{final_path, {}, notes, true};
  }

  // A GIF is one file at its path, like any single-codec movie.
  const exporting::VideoCodec codec =
      settings.format == exporting::ExportFormat::Gif ? exporting::VideoCodec::H264 : settings.codec;
  std::vector<fs::path> staged, finals;
  for (auto& [c, p] : exporting::plan_outputs(staged_path, codec)) staged.push_back(p);
  for (auto& [c, p] : exporting::plan_outputs(final_path, codec)) finals.push_back(p);

  ExportResult result = tl::unexpected(std::string(kCancelled));
  exporting::ExportOutcome got = exporting::run_export(scene, staged_path, settings, progress, cancel);
  if (const Error* e = std::get_if<Error>(&got)) {
    // The staged file's name is ours alone: a refusal says which folder.
    if (export_files::write_refused(*e)) {
      log::line("editor", "export failed: " + e->to_string());
      result = tl::unexpected(export_files::unwritable_folder_text(folder));
    } else {
      result = tl::unexpected(export_progress::explain_disk_full(folder, e->to_string()));
    }
  } else if (auto* summary = std::get_if<exporting::ExportSummary>(&got)) {
    if (auto failed = export_files::commit_outputs(staged, finals, true)) {
      result = tl::unexpected(std::move(*failed));
    } else {
      ExportDone done;
      done.main = finals.front();
      done.others.assign(finals.begin() + 1, finals.end());
      done.notes = summary->notes;
      done.notes.insert(done.notes.end(), notes.begin(), notes.end());
      result = std::move(done);
    }
  }
  if (!result) {
    std::error_code ec;
    for (const fs::path& p : staged) fs::remove(p, ec);
  }
  return result;
}

ExportResult run_sound_job(const Scene& scene, std::optional<std::pair<double, double>> range, const fs::path& final_path,
                           const fs::path& staged_path, const CancelFlag& cancel,
                           const std::function<void(ExportProgress)>& send) {
  const StageReporters stage = stage_reporters(send);
  if (auto failed = export_prep::analyze_camera(scene, cancel, stage.text, stage.share))
    return tl::unexpected(std::move(*failed));
  if (cancel.is_cancelled()) return tl::unexpected(std::string(kCancelled));
  const fs::path folder = final_path.parent_path();
  ExportResult result = tl::unexpected(std::string(kCancelled));
  exporting::ExportOutcome got = exporting::export_sound(scene, staged_path, range, frame_reporter(send), cancel);
  if (const Error* e = std::get_if<Error>(&got)) {
    if (export_files::write_refused(*e)) {
      log::line("editor", "sound export failed: " + e->to_string());
      result = tl::unexpected(export_files::unwritable_folder_text(folder));
    } else {
      result = tl::unexpected(export_progress::explain_disk_full(folder, e->to_string()));
    }
  } else if (auto* summary = std::get_if<exporting::ExportSummary>(&got)) {
    const fs::path staged[] = {staged_path};
    const fs::path finals[] = {final_path};
    if (auto failed = export_files::commit_outputs(staged, finals, true)) {
      result = tl::unexpected(std::move(*failed));
    } else {
      result = ExportDone{final_path, {}, summary->notes, false};
    }
  }
  if (!result) {
    std::error_code ec;
    fs::remove(staged_path, ec);
  }
  return result;
}

namespace {

// The selection in output ms, ordered and clamped; none when 1 ms or less.
std::optional<std::pair<double, double>> selection(const EditorState& e) {
  if (!e.in_mark || !e.out_mark) return std::nullopt;
  const double length = std::max(0.0, e.length_ms());
  const double a = std::clamp(std::min(*e.in_mark, *e.out_mark), 0.0, length);
  const double b = std::clamp(std::max(*e.in_mark, *e.out_mark), 0.0, length);
  if (!(b - a > 1)) return std::nullopt;
  return std::pair{a, b};
}

}  // namespace

std::optional<std::pair<double, double>> selection_ms(const EditorState& e) { return selection(e); }

void start_export(ExportSheetState& s, Editor& editor, bool to_clipboard, bool use_chosen) {
  if (!editor.project) return;
  EditorState& state = *editor.project;
  (void)s.remember();

  ExportSettings settings = run_settings(s, state);
  const bool sound = sound_only(s);
  const bool gif = !sound && settings.format == exporting::ExportFormat::Gif;
  const std::string ext = sound ? "m4a" : gif ? "gif" : "mp4";
  if (sound && to_clipboard) return;  // the clipboard takes movies and pictures
  if (sound && !has_sound(state)) {
    s.phase = phase::Failed{"This video has no sound to export: record or add some (narration, music or a voiceover) "
                            "first."};
    return;
  }

  fs::path output;
  if (to_clipboard) {
    auto folder = clipboard::exports_folder();
    const fs::path dir = folder ? *folder : fs::temp_directory_path() / "Palvoro";
    sweep_clipboard_folder(dir);
    output = dir / fmt::format("{}.{}", state.name(), ext);
  } else {
    output = file_output_path(s, state, use_chosen);
  }
  const fs::path folder = output.parent_path();
  // A folder that takes no files is said before any frame is drawn, and is
  // not offered again.
  if (!to_clipboard && !export_files::folder_takes_files(folder)) {
    s.unwritable_folders.push_back(folder);
    if (s.chosen_output && fsutil::same_path(s.chosen_output->parent_path(), folder)) s.chosen_output.reset();
    if (s.remembered_folder && fsutil::same_path(*s.remembered_folder, folder)) s.remembered_folder.reset();
    s.folder_note = export_files::unwritable_folder_text(folder);
    s.phase = phase::Failed{*s.folder_note, true};
    s.folder_note.reset();  // the failure says it; the settings show where the file goes now
    return;
  }

  Scene scene = state.build_scene_at(state.style.width, state.style.height);
  // The space check needs only the estimate's low end: what the sheet has
  // measured of the project as it stands counts, a screen's change not
  // measured yet counts as none, so Export never waits for a decode.
  exporting::StretchMeasures measures = current_measures(s, state);
  const exporting::SizeEstimate est = exporting::estimate_size(
      settings, scene, settings.audio && !gif && has_sound(state), measures, exporting::ScreenChange::KnownOnly);
  double low = std::max(0.0, (1 - est.uncertainty) * double(est.total));
  if (sound) low = sound_bytes(state.style.audio.bitrate, est.seconds);
  const std::uint64_t needed = low >= 1.8e19 ? UINT64_MAX : std::uint64_t(low);
  if (auto free = disk::free_bytes(folder); free && *free < needed) {
    s.phase = phase::Failed{fmt::format(
        "There isn\u2019t enough space on this disk for the export: it needs about {} and {} is free. Free up space "
        "or choose another folder, then try again.",
        export_texts::format_size(double(needed)), export_texts::format_size(double(*free)))};
    return;
  }
  const fs::path staged = export_files::partial_path(output, ext);

  double end = std::max(0.0, state.length_ms() / 1000);
  double begin = 0;
  if (settings.range) {
    end = std::min(end, settings.range->second);
    begin = std::max(0.0, settings.range->first);
  }

  RunRecord run;
  auto shared_scene = std::make_shared<Scene>(std::move(scene));
  if (!s.run_jobs) s.run_jobs = std::make_unique<WindowJobs>(s.wake);
  // The quit stops a run between two frames, and its staged files go as a
  // cancel's do; the person's Cancel is the same stop, and the run still
  // answers that it was cancelled.
  run.job = s.run_jobs->stream<ExportProgress>(
      "export", AtQuit::Stop, run.cancel,
      [shared_scene, settings, output, staged, to_clipboard, sound](
          const CancelFlag& cancel, const Reports<ExportProgress>& reports) -> ExportResult {
        give_way_to_the_window();
        // A sheet that went away takes no more reports; the stop ends the run.
        const auto send = [&reports](ExportProgress m) { (void)reports.send(std::move(m)); };
        try {
          if (sound) return run_sound_job(*shared_scene, settings.range, output, staged, cancel, send);
          return run_export_job(*shared_scene, settings, output, staged, to_clipboard, {}, cancel, send);
        } catch (const std::exception& e) {
          std::error_code ec;
          fs::remove(staged, ec);
          return tl::unexpected(std::string(e.what()));
        }
      },
      [reports = run.reports](ExportProgress m) { reports->push_back(std::move(m)); },
      [outcome = run.outcome](ExportResult result) { *outcome = std::move(result); });
  if (!run.job) {
    s.phase = phase::Failed{"couldn\u2019t start the export: no thread could start"};
    return;
  }
  if (use_chosen && !to_clipboard) {
    s.remembered_folder = folder;
    s.chosen_output.reset();
    s.folder_note.reset();
  }
  run.output = output;
  run.started = Clock::now();
  run.length = std::max(0.0, end - begin);
  run.to_clipboard = to_clipboard;
  run.sound = sound;
  s.phase = std::move(run);
}

}  // namespace palvoro::export_sheet
