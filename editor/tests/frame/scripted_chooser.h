#pragma once
// A chooser back end that answers every chooser with the paths a test gives
// it, and remembers the titles it was asked with.

#include <atomic>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "editor/src/choosers/pending_chooser.h"

namespace palvoro::test {

using choosers::ChooserRequest;
using choosers::ChosenPaths;

// The chooser back end answers with the paths the test gives it.
class ScriptedChooser {
 public:
  explicit ScriptedChooser(ChosenPaths answer) : answer_(std::move(answer)) {
    choosers::set_backend([this](const ChooserRequest& r, const std::atomic<bool>&) -> ChosenPaths {
      std::lock_guard lock(mutex_);
      asked_.push_back(r.title);
      folders_.push_back(r.start_folder);
      return answer_;
    });
  }
  ~ScriptedChooser() {
    choosers::close_all();
    choosers::set_backend({});
  }
  std::vector<std::string> asked() {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  // The folder each chooser was asked to open in.
  std::vector<std::optional<std::filesystem::path>> folders() {
    std::lock_guard lock(mutex_);
    return folders_;
  }

 private:
  std::mutex mutex_;
  ChosenPaths answer_;
  std::vector<std::string> asked_;
  std::vector<std::optional<std::filesystem::path>> folders_;
};

}  // namespace palvoro::test
