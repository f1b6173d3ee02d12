#include "compositor/src/pictures/render_worker.h"

#include <fmt/format.h>

#include "base/src/channel.h"
#include "base/src/workers.h"

namespace palvoro::pictures {

namespace {

// Every drawing thread, owned here from its start to its join: one whose
// caller stopped waiting runs on to its end and is joined by a later
// drawing's start, the rest as the program ends.
Workers& drawings() {
  static Workers threads;
  return threads;
}

}  // namespace

Result<RgbaPicture> draw_with_deadline(std::string thread_name, std::string what, std::chrono::milliseconds deadline,
                                       DrawFn draw) {
  if (!draw) return fail("nothing to draw for " + what, ErrorKind::InvalidInput);
  auto [sender, receiver] = channel<Result<RgbaPicture>>();
  CancelFlag cancel;
  PV_TRY(drawings().spawn(std::move(thread_name), [draw = std::move(draw), out = std::move(sender), cancel]() mutable {
    if (cancel.is_cancelled()) return;
    try {
      out.send(draw(cancel));
    } catch (const std::exception& e) {
      out.send(fail(e.what()));
    }
  }));
  auto result = receiver.receive_for(deadline);
  if (!result) {
    cancel.cancel();
    receiver.reset();
    if (result.error() != RecvError::TimedOut) return fail(what + " could not be drawn");
    const auto seconds = std::chrono::duration<double>(deadline).count();
    return fail(fmt::format("{} took longer than {:g} seconds to draw", what, seconds), ErrorKind::TimedOut);
  }
  return std::move(*result);
}

std::size_t overrunning_draws() { return drawings().running(); }

}  // namespace palvoro::pictures
