#pragma once
// The frame under the playhead written as a PNG file beside the project, on
// its own thread ("export-frame"), under a name that neither an existing
// file nor another running frame export holds. The picture is rendered into
// a hidden partial file and renamed into place only once it is whole.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/thread.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;
struct EditorState;

namespace frame_export {

// "Demo frame 1m05.250s": the project's name and the time to the millisecond.
std::string file_stem(std::string_view project_name, std::int64_t ms);
// Where the picture goes: the folder holding the project folder, else the one
// holding its recording, else the current folder.
std::filesystem::path output_folder(const EditorState& state);
// The still's shorter side: the output's, made smaller where the picture
// would be more than 2160 pixels high.
std::uint32_t still_short_side(std::uint32_t width, std::uint32_t height);

// What a finished thread leaves: the final path, or the error's text
// ("cancelled" when the render was stopped).
using Answer = std::variant<std::filesystem::path, std::string>;

struct Running {
  std::filesystem::path path;  // the final name, held while the thread writes
  std::shared_ptr<std::mutex> lock;
  std::shared_ptr<std::optional<Answer>> answer;
  Thread thread;
};

// The session's running frame exports (held by `Editor::frame_exports`).
struct FrameExports {
  FrameExports() = default;
  FrameExports(const FrameExports&) = delete;
  FrameExports& operator=(const FrameExports&) = delete;
  // Tells every running render to stop; each thread ends at its next check.
  ~FrameExports();

  CancelFlag cancel;
  std::vector<Running> running;
  // Toasts whose "Reveal" shows a file, by toast id.
  std::vector<std::pair<std::uint64_t, std::filesystem::path>> reveal_toasts;

  std::vector<std::filesystem::path> paths_in_use() const;
};

// The "Export current frame as PNG" command: starts the thread, or says why
// it could not. Does nothing while an export runs or no project is open.
void export_current_frame(Editor& editor);
// Once per frame: finished exports are told with a toast (their threads
// joined, the names set free once none is left running); a click on a
// toast's "Reveal" shows its file in the file manager.
void poll(Editor& editor, ui_kit::Host& host);

}  // namespace frame_export
}  // namespace palvoro
