#pragma once
// A file or folder chooser that runs while the frame loop goes on. The
// chooser shows on a thread of its own ("file-chooser"); its owner keeps the
// `PendingChooser` and polls it once per frame. When the person answers,
// the waker ends the loop's wait, so the answer is taken on the next frame
// even when nothing else moves.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/src/shell/file_chooser.h"

namespace palvoro {

namespace choosers {

using platform::shell::ChooserKind;
using platform::shell::ChooserRequest;
using platform::shell::ChosenPaths;
using platform::shell::FileFilter;

// Wakes the GUI's loop; called from the chooser's thread.
using Waker = std::function<void()>;

// What shows the chooser and waits for its answer: the desktop's, or a
// script (tests). It must give up soon after `stop` rises.
using Backend = std::function<ChosenPaths(const ChooserRequest&, const std::atomic<bool>& stop)>;
// Replaces the process's back end; an empty one restores the desktop's.
void set_backend(Backend backend);

// Ends every chooser still open and waits for their threads (at exit).
void close_all();

}  // namespace choosers

class PendingChooser {
 public:
  // Starts the chooser. Never fails: a chooser that cannot be shown
  // answers nothing chosen.
  static PendingChooser start(choosers::ChooserRequest request, choosers::Waker waker);

  PendingChooser(PendingChooser&&) noexcept = default;
  PendingChooser& operator=(PendingChooser&&) noexcept;
  PendingChooser(const PendingChooser&) = delete;
  PendingChooser& operator=(const PendingChooser&) = delete;
  // Dropping an open chooser closes it and abandons its answer; its thread
  // is joined later, never waited for here.
  ~PendingChooser();

  // None while the chooser is open; once it closed, its answer: the chosen
  // paths (in the chooser's order), or none when nothing was chosen. An
  // answer is given once; later polls give none.
  std::optional<choosers::ChosenPaths> poll();
  // The first chosen path of an answer (single choosers).
  static std::optional<std::filesystem::path> first(const choosers::ChosenPaths& answer);

  const choosers::ChooserRequest& request() const;

  struct Shared;

 private:
  PendingChooser() = default;
  void abandon();
  std::shared_ptr<Shared> shared_;
  bool answered_ = false;
};

// One type serves both names the editor uses for a running chooser.
using PendingChoice = PendingChooser;

}  // namespace palvoro
