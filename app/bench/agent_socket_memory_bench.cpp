// The resident memory that silent connections to the agent socket leave
// behind: the application's end of the pipe, in this process, takes a wave
// of connections that send nothing (as a stuck or hostile client would
// open them) and closes each after its deadline or to make room. Counters
// in MB: before the wave, the largest reading during it, and a second after
// every connection is gone (no other client arriving meanwhile); `left_mb`
// is what the wave left, `threads_held` the connection threads not yet
// joined then. The anchor is a wave
// of 10 connections in the same run (`anchor_left_mb`), so `ratio` is how
// much more 200 leave than 10 (flat is 1 or below).
//
// PALVORO_AGENT_SOCKET_BENCH_COUNT=N opens N connections instead of 200.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "agent/src/wire/pipe.h"
#include "app/bench/program_runs.h"
#include "app/src/agents/server.h"
#include "base/testing/testing.h"

namespace palvoro::agent_socket_memory_bench {

using namespace std::chrono_literals;

struct Wave {
  double before = 0, peak = 0, after = 0;
  std::size_t held = 0;  // connection threads not joined once the wave is gone
};

// Opens `count` silent connections, holds each until the application closes
// it, and reads this process's resident size around the wave.
Wave silent_wave(agents::AgentServer& server, const std::string& name, std::size_t count) {
  Wave w;
  w.before = w.peak = bench::resident_mb(::getpid());
  std::vector<PipeConnection> open;
  for (std::size_t i = 0; i < count; ++i) {
    auto c = pipe::connect_client(name);
    if (!c) break;
    open.push_back(std::move(*c));
    if (i % 10 == 0) w.peak = std::max(w.peak, bench::resident_mb(::getpid()));
  }
  const auto end = std::chrono::steady_clock::now() + 6 * agents::kLineTimeout;
  while (server.live_connections() > 0 && std::chrono::steady_clock::now() < end) {
    w.peak = std::max(w.peak, bench::resident_mb(::getpid()));
    std::this_thread::sleep_for(100ms);
  }
  open.clear();
  // No other client comes: what the wave left is read as it stands.
  std::this_thread::sleep_for(1s);
  w.held = (server.held_threads());
  w.after = bench::resident_mb(::getpid());
  return w;
}

void BM_SilentAgentConnections(benchmark::State& state) {
  std::size_t count = 200;
  if (const char* n = std::getenv("PALVORO_AGENT_SOCKET_BENCH_COUNT")) count = std::max(1, std::atoi(n));
  test::TempDir dir;
  const std::string name = (dir / "agent.sock").string();
  auto started = agents::AgentServer::start_on(name, [] {});
  if (!started) {
    state.SkipWithError(started.error().c_str());
    return;
  }
  Wave anchor, wave;
  for (auto _ : state) {
    anchor = silent_wave(**started, name, 10);
    wave = silent_wave(**started, name, count);
  }
  const double anchor_left = std::max(0.1, anchor.after - anchor.before);
  state.counters["anchor_left_mb"] = anchor.after - anchor.before;
  state.counters["before_mb"] = wave.before;
  state.counters["peak_mb"] = wave.peak;
  state.counters["threads_held"] = double(wave.held);
  state.counters["after_mb"] = wave.after;
  state.counters["left_mb"] = wave.after - wave.before;
  state.counters["ratio"] = std::max(0.0, wave.after - wave.before) / anchor_left;
  (*started)->stop();
}
BENCHMARK(BM_SilentAgentConnections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace palvoro::agent_socket_memory_bench
