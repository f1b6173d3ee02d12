// Scenes built straight from a recording folder or a project folder.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "compositor/src/audio/device_sound.h"
#include "compositor/src/camera/camera_analysis.h"
#include "compositor/src/scene/auto_zoom.h"
#include "compositor/src/scene/scene.h"
#include "project/src/transcript/store.h"
#include "base/src/log_print.h"

namespace palvoro {
namespace {

// Works on its own copy of the project, so the caller's stored settings stay as they were. The
// recording is loaded from the path kept in the project, while `folder` is only passed on as the
// project's own folder.
Result<Scene> build_project_scene(const Project& stored, const Style& style, const std::filesystem::path& folder) {
  auto rec = LoadedRecording::load(stored.recording);
  if (!rec) return tl::unexpected(rec.error());
  // A cabled device's sound is recorded on the system track: settings an
  // older project keeps for that track belong to the device.
  Project project = stored;
  audio::migrate_device_sound_of_folder(project);
  // `recording` and `project` point at locals of this function, so these inputs must not be used
  // after it returns.
  ConstructionInputs in;
  in.recording = &*rec;
  in.project = &project;
  in.keys = rec->keys;
  in.project_folder = folder;
  return Scene::from_project(in, style);
}

// With `captions` false the transcript store is never opened, so a store that fails to load cannot
// fail the scene.
Result<Scene> from_project_folder(const std::filesystem::path& folder, const Style& style, bool captions) {
  auto project = Project::load(folder);
  if (!project) return tl::unexpected(project.error());
  auto scene = build_project_scene(*project, style, folder);
  if (!scene || !captions) return scene;
  auto transcript = transcript::load_store(folder);
  if (!transcript) return tl::unexpected(transcript.error());
  // The outer value is the load result and the inner one may be empty: a project with no stored
  // transcript still gives a scene, just without these captions.
  if (*transcript) scene->set_transcript_captions(**transcript);
  return scene;
}

}  // namespace

namespace compositor {

Result<Scene> prepare_project(const std::filesystem::path& folder, const Project& project,
                              const std::optional<json::Value>& style_value) {
  // The style is read first, so a bad value returns its error before the recording is loaded.
  auto style = load_project_style(style_value);
  if (!style) return tl::unexpected(style.error());
  return build_project_scene(project, *style, folder);
}

}  // namespace compositor

Result<Scene> Scene::for_recording(const std::filesystem::path& folder, const Style& style) {
  auto rec = LoadedRecording::load(folder);
  if (!rec) return tl::unexpected(rec.error());
  // Cameras whose analysis is incomplete are analysed now, so that the
  // export frames the faces in every block.
  for (std::size_t i = 0; i < rec->cameras.size(); ++i) {
    // An empty slot is skipped rather than removed, which keeps `i` equal to the session number in
    // the log line.
    if (!rec->cameras[i]) continue;
    const auto& analysis = rec->cameras[i]->analysis;
    if (!analysis || analysis->missing_blocks(false).empty()) continue;
    palvoro::log::print("compositor: analyzing camera of session %zu\n", i);
    // One failed analysis ends the whole build, and later cameras are not tried.
    if (Status st = analysis->analyze_missing(false); !st) return tl::unexpected(st.error());
  }
  const Project project = compositor::project_for_recording(*rec, {style.zoom});
  Scene sc = build_base(*rec, style, project.slices, project.zooms);
  // Masks and magnifiers are placed against the slices of the built scene, so `build_base` has to
  // run first.
  PlacedMasks placed = place_masks(project.masks, project.magnifiers, rec->keys, sc.slices());
  sc.masks = std::move(placed.masks);
  sc.magnifiers = std::move(placed.magnifiers);
  sc.key_presses = std::move(placed.key_presses);
  return sc;
}

Result<Scene> Scene::for_project_folder(const std::filesystem::path& folder, const Style& style) {
  return from_project_folder(folder, style, true);
}

Result<Scene> Scene::for_project_folder_plain(const std::filesystem::path& folder, const Style& style) {
  return from_project_folder(folder, style, false);
}

}  // namespace palvoro
