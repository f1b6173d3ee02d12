#pragma once
// The launch pack: one edited project into a folder of ready-to-publish
// files (the full demo, a short cut and a vertical clip, a looping GIF, a
// thumbnail, the chapters text and a captions file). Planning turns the
// launch plan and the chosen outputs into jobs, each with its own scene;
// running renders them one after the other under one progress stream and
// moves the finished files into place only when every job has run.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "compositor/src/export/export_plan.h"
#include "compositor/src/export/export_settings.h"
#include "compositor/src/export/gif_export.h"
#include "compositor/src/scene/scene.h"
#include "project/src/launch/output.h"
#include "project/src/launch/plan.h"

namespace palvoro::launch {

// What planning reads of the project being exported.
struct LaunchContext {
  const LoadedRecording* recording = nullptr;
  const Project* project = nullptr;
  const Scene* scene = nullptr;  // the whole edit with the project's style
  std::vector<KeyPress> keys;    // source time
  std::optional<Transcript> transcript;
  std::optional<std::filesystem::path> project_folder;
  std::string base_name;  // the files' common name
};

struct RenderVideo {
  Scene scene;
  exporting::ExportSettings settings;  // normalised
};
struct RenderGif {
  Scene scene;
  exporting::GifRequest request;
};
struct RenderStill {
  double at = 0;  // output seconds
  Scene scene;
};
struct WriteText {
  std::string text;  // UTF-8
};

struct LaunchJob {
  std::variant<RenderVideo, RenderGif, RenderStill, WriteText> work;
  std::filesystem::path path;  // where the finished file goes
  Output output = Output::Full;
};

struct LaunchJobPlan {
  std::vector<LaunchJob> jobs;                            // in output order
  std::vector<std::pair<Output, std::string>> skipped;  // with the reason, in output order
};

struct LaunchProgress {
  std::size_t index = 0;  // of the job in the job list
  std::size_t count = 0;
  std::uint64_t done = 0;  // the job's own units
  std::uint64_t total = 0;
  double fraction = 0;  // of the whole pack, 0..1
  Output output = Output::Full;
};

struct LaunchOutcome {
  Output output = Output::Full;
  std::variant<std::filesystem::path, std::string> result;  // the file made, or the error text
  std::vector<std::string> warnings;
};

struct LaunchCancelled {};
using LaunchRun = std::variant<std::vector<LaunchOutcome>, LaunchCancelled, Error>;

// A base name for the pack's files must be a plain file name: not empty, no
// folder separators, not "." or "..", no control characters. The files then
// stay inside the chosen folder whoever named them.
Status check_base_name(std::string_view name);

// The scene an output renders, or none when there is nothing to cut (an
// empty edit, or no planned ranges for the output). Errors are none.
std::optional<Scene> scene_for_output(const LaunchContext& context, const LaunchPlan& plan, Output output);

// Jobs for the chosen outputs (values outside the list and repeats have no
// effect) and the outputs that cannot be made, each with its reason. Renders
// nothing and touches no file; fails only for a base name that is not a
// plain file name.
Result<LaunchJobPlan> plan_jobs(const LaunchContext& context, const LaunchPlan& plan,
                                std::span<const std::uint8_t> chosen, const std::filesystem::path& folder);

// The hidden sibling a job writes before it is moved into place:
// "." + stem + ".partial-" + process id + "-" + a process-wide counter + "." +
// extension; a stem too long for that keeps as much of its start as fits.
std::filesystem::path partial_path(const std::filesystem::path& final_path);

// Runs the jobs in order. A failing job becomes an outcome with its error
// text and the others still run; cancel removes every file made so far;
// finished files are moved over their final names only at the end.
// Outcomes come back in output order.
LaunchRun run_jobs(std::span<const LaunchJob> jobs, const std::function<void(const LaunchProgress&)>& progress,
                   const CancelFlag& cancel);

}  // namespace palvoro::launch
