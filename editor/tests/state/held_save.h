#pragma once
// A caller of a project writer's save that holds the writer's thread once
// that save is written and counted finished, as a slow disk would, until
// `let_go` (at the latest when the case ends, so that a failed case never
// leaves the writer waiting).

#include <future>
#include <memory>
#include <utility>

#include "editor/src/state/project_writer.h"

namespace palvoro::test {

struct HeldSave {
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  // Ready once the writer's thread is held: its save written, the saves
  // queued after it waiting.
  std::shared_ptr<std::promise<void>> entered = std::make_shared<std::promise<void>>();
  std::shared_future<void> writer_held = entered->get_future().share();
  bool released = false;
  // A caller of a save that holds the writer's thread until `let_go`.
  ProjectWriter::Written holding() const {
    return [held = held, entered = entered](const Status&) {
      entered->set_value();
      held.wait();
    };
  }
  void let_go() {
    if (!std::exchange(released, true)) release.set_value();
  }
  ~HeldSave() { let_go(); }
};

}  // namespace palvoro::test
