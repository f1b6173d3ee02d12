// The editor's benchmarks run with the allocator set as the program sets
// it at start-up, before any of them starts a thread.
#include "editor/src/frame/playback.h"

namespace {

[[maybe_unused]] const bool heap_policy_set = [] {
  palvoro::frame::set_heap_policy();
  return true;
}();

}  // namespace
