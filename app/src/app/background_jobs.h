#pragma once
// Bodies of the application's one-shot background jobs besides the
// recording ones and the quick export: each runs on a worker thread that the
// starting side owns, sends exactly one outcome on its channel and then
// wakes the UI, which polls the other end once a frame.

#include <filesystem>
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "app/src/native/actions.h"
#include "base/src/channel.h"
#include "base/src/error.h"

namespace palvoro::app {

// Packing a project with its recording into one ZIP file: the packer is
// given the project folder and answers with the ZIP's path or the failure.
using ZipPacker = std::function<Result<std::filesystem::path>(const std::filesystem::path& project)>;
// The ZIP's path, or the failure with its causes.
using ZipOutcome = tl::expected<std::filesystem::path, std::string>;
void zip_project_job(ZipPacker packer, std::filesystem::path project, Sender<ZipOutcome> tx, actions::Wake wake);

}  // namespace palvoro::app
