#pragma once
// Small pieces the editor's screens share: the callout label worker, the
// runner that hands a queue of requests to a provider one by one, the frame
// statistics switch and the countdown badge shown before a take.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/thread.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

namespace callout_labels {

using Labels = std::vector<std::pair<std::uint64_t, std::string>>;
// The on-device language model's batch labelling: a label per request, or
// none when no model is there (always so on this platform).
using Labeller = std::function<std::optional<std::vector<std::string>>(const std::vector<std::string>& requests)>;
Labeller no_model();

// Pairs each id with its label, as many as both lists have.
Labels pair_labels(const std::vector<std::uint64_t>& ids, const std::vector<std::string>& labels);
// The body of "callout-labels": asks for every label at once and sends the
// pairs (an empty list without a model); a closed channel drops them.
void worker(Sender<Labels> sender, std::vector<std::string> requests, std::vector<std::uint64_t> ids,
            const Labeller& labeller);
// Starts the thread.
Result<Thread> start(Sender<Labels> sender, std::vector<std::string> requests, std::vector<std::uint64_t> ids,
                     Labeller labeller = no_model());

}  // namespace callout_labels

namespace speech_workers {

// Hands the requests to `provide` in order and sends each with its outcome;
// stops at once when the receiver has gone, and calls `wake` after each send.
template <class Request, class Value>
void request_runner(std::vector<Request> requests, const std::function<Result<Value>(const Request&)>& provide,
                    const std::function<void()>& wake, Sender<std::pair<Request, Result<Value>>>& sender) {
  for (Request& r : requests) {
    Result<Value> got = provide(r);
    if (!sender.send({std::move(r), std::move(got)})) return;
    if (wake) wake();
  }
}

}  // namespace speech_workers

namespace editor_start {
// PALVORO_FRAME_STATS: on when set to anything but "0" (empty counts as on).
bool frame_stats_switch();
}  // namespace editor_start

namespace stage {
// 65 points of an arc of `radius` around `centre` from the top, clockwise on
// screen over `sweep` radians.
std::vector<ui_kit::Vec2> arc_points(ui_kit::Vec2 centre, float radius, double sweep);
// The countdown before a take: a ring whose arc empties once a second around
// the number; asks for repaints while shown.
void countdown_badge(ui_kit::Ui& ui, int number);
}  // namespace stage

}  // namespace palvoro
