// A chooser's answer reaching the frame loop while it sleeps: from the
// chooser's end to the loop's return from its wait, against the loop woken
// by the kit window's own wake in the same run. Needs an X server (Xvfb).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "editor/src/choosers/dialogs.h"
#include "ui-kit/src/host/window.h"

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<ui_kit::Window> open_window(ui_kit::Host& host, benchmark::State& state) {
  auto window = ui_kit::Window::open(host, "chooser bench", {320, 240});
  if (!window) {
    state.SkipWithError(("no window: " + window.error().to_string()).c_str());
    return nullptr;
  }
  return std::move(*window);
}

// The loop sleeps in `poll`; another thread wakes it. The time counted is
// from just before the wake to the end of the wait.
template <class Wake>
void measure(benchmark::State& state, ui_kit::Window& window, Wake wake) {
  for (auto _ : state) {
    (void)window.poll(0);
    std::atomic<std::int64_t> woke_at{0};
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // lets the loop fall asleep first
      woke_at = Clock::now().time_since_epoch().count();
      wake();
    });
    (void)window.poll(5.0);
    const auto end = Clock::now().time_since_epoch().count();
    other.join();
    state.SetIterationTime(double(end - woke_at.load()) * 1e-9);
  }
}

void BM_LoopWokenByTheWindow(benchmark::State& state) {
  ui_kit::Host host;
  auto window = open_window(host, state);
  if (!window) return;
  measure(state, *window, [] { ui_kit::Window::wake(); });
}
BENCHMARK(BM_LoopWokenByTheWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_LoopWokenByAChooserAnswer(benchmark::State& state) {
  ui_kit::Host host;
  auto window = open_window(host, state);
  if (!window) return;
  // A chooser that answers as soon as it is asked; the answer's waker is the
  // window's wake, as in the program.
  choosers::set_backend([](const choosers::ChooserRequest&, const std::atomic<bool>&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the loop falls asleep first
    return choosers::ChosenPaths(std::vector<std::filesystem::path>{"/tmp"});
  });
  for (auto _ : state) {
    (void)window->poll(0);
    std::atomic<std::int64_t> answered_at{0};
    PendingChooser pending = dialogs::choose_project([&] {
      answered_at = Clock::now().time_since_epoch().count();
      ui_kit::Window::wake();
    });
    while (!pending.poll()) (void)window->poll(5.0);
    const auto end = Clock::now().time_since_epoch().count();
    state.SetIterationTime(double(end - answered_at.load()) * 1e-9);
  }
  choosers::close_all();
  choosers::set_backend({});
}
BENCHMARK(BM_LoopWokenByAChooserAnswer)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
