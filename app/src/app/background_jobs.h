#pragma once
// Bodies of the application's one-shot background jobs besides the
// recording ones and the quick export: each runs as one of the app's jobs
// behind the window and returns its outcome, which the job's answer takes
// up on the window thread.

#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "base/src/error.h"

namespace palvoro::app {

// Packing a project with its recording into one ZIP file: the packer is
// given the project folder and answers with the ZIP's path or the failure.
using ZipPacker = std::function<Result<std::filesystem::path>(const std::filesystem::path& project)>;
// The ZIP's path, or the failure with its causes.
using ZipOutcome = tl::expected<std::filesystem::path, std::string>;
ZipOutcome zip_project_job(const ZipPacker& packer, const std::filesystem::path& project);

}  // namespace palvoro::app
