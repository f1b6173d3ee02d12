#pragma once
// The body of the sheets that move projects to the Trash (the home screen's
// and the editor's): the choice to move recordings along, what happens to
// recordings other projects use, and which projects stay because they are
// open.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/projects/projects.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::cells {

struct TrashBody {
  std::optional<std::string> choice_label;  // the check box, when a recording may go along
  bool* choice = nullptr;
  std::vector<home::TrashNote> notes;
  std::size_t busy = 0;  // requested projects open in the editor
};

// The check box label for a request of `pending_count` projects with at
// least one recording that may go along; nothing without one.
std::optional<std::string> trash_choice_label(const std::vector<home::TrashEntry>& analysis,
                                              std::size_t pending_count);

void trash_body(ui_kit::Ui& body, const TrashBody& b);

}  // namespace palvoro::cells
