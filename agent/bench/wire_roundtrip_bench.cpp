// One Call/Reply round trip over the agent pipe to an in-process echo
// server, as the agent server makes it for every tool call. The p50 and p99
// counters are per call.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "agent/src/wire/client.h"
#include "base/src/thread.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

void BM_CallReplyRoundTrip(benchmark::State& state) {
  // The process id keeps two runs of the benchmark at the same time from sharing a socket or
  // deleting each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("pv-wire-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "agent.sock").string();
  auto server = PipeServer::bind(name);
  if (!server) {
    state.SkipWithError(server.error().to_string().c_str());
    return;
  }
  // A second handle on the server's end of the connection, kept so that this thread can end the
  // echo thread's blocked read. The mutex is needed because the echo thread fills it in.
  std::optional<PipeConnection> served;
  std::mutex mutex;
  // Serves a single connection and answers calls strictly in turn. The thread ends when accepting
  // fails, when a read fails or finds the end of the stream, or when a reply can't be written.
  auto echo = Thread::spawn("echo", [&] {
    auto conn = server->accept();
    if (!conn) return;
    {
      std::lock_guard lock(mutex);
      served = *conn;
    }
    wire::BufferedReader reader([c = *conn](std::span<std::uint8_t> b) mutable { return c.read(b); });
    for (;;) {
      auto call = wire::read_line_message<Call>(reader, wire::kCallLineLimit);
      if (!call || !call->has_value()) return;
      Reply r;
      r.id = (*call)->id;
      r.ok = true;
      r.text = "Recording: idle.";
      // The arguments travel back as data, so each round trip carries them in both directions.
      r.data = (*call)->args;
      if (!r.write_line(*conn)) return;
    }
  });

  auto client = AgentClient::connect(name, "00112233aabbccdd");
  if (!client) {
    state.SkipWithError(client.error().to_string().c_str());
    return;
  }
  const AgentInfo agent{"claude-code", "2.1.0", std::string(64, 'a')};
  const json::Value args = json::parse(R"({"what": "recording", "detail": true, "limit": 20})").value();
  std::vector<double> micros;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto reply = client->call(agent, "status", args);
    const auto t1 = std::chrono::steady_clock::now();
    if (!reply) {
      // Leaves the loop without returning, so that the interrupt, the join and the removal of the
      // directory below still happen.
      state.SkipWithError(reply.error().to_string().c_str());
      break;
    }
    // The library reports only totals and averages, so each call is also timed by hand to get
    // percentiles.
    micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    // Both indexes stay inside the sorted list for any size above zero: 200 samples give 100 and
    // 198, a single sample gives 0 and 0.
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
  {
    std::lock_guard lock(mutex);
    // Has to come before the join: the client is still open at this point, so the echo thread
    // would otherwise stay blocked waiting for another call.
    if (served) served->interrupt();
  }
  echo->join();
  fs::remove_all(dir);
}
// Wall-clock time is used because much of a round trip is spent waiting for the echo thread, which
// this thread's CPU time would leave out.
BENCHMARK(BM_CallReplyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Writing and reading back one typical call line, without the pipe.
void BM_CallLineEncodeDecode(benchmark::State& state) {
  // Built once, so parsing the arguments is not timed; each iteration only writes the line and
  // reads it back.
  Call call{42, {"codex-mcp-client", "0.30.0", std::string(64, 'b')}, "click",
            json::parse(R"({"element": "Save", "role": "button", "window": {"app": "Notes"}})").value(),
            "00112233aabbccdd"};
  for (auto _ : state) {
    const std::string line = call.to_line();
    auto back = wire::parse_line<Call>(line);
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_CallLineEncodeDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// How long a read blocked on one thread takes to end after another thread
// interrupts the connection.
void BM_InterruptBlockedRead(benchmark::State& state) {
  // The prefix differs from that of the round-trip benchmark, which runs in the same process and
  // so has the same process id.
  const fs::path dir = fs::temp_directory_path() / ("pv-wire-bench-int-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "agent.sock").string();
  auto server = PipeServer::bind(name);
  if (!server) {
    state.SkipWithError(server.error().to_string().c_str());
    return;
  }
  std::vector<double> micros;
  for (auto _ : state) {
    // Every iteration needs a new connection, since the interrupt uses up the old one. Setting it
    // up is kept out of the measured time.
    state.PauseTiming();
    // Holds the server's end open during the read, so that the read ends because of the interrupt
    // and not because the peer closed. It is looked at only after the acceptor is joined, so it
    // needs no lock.
    std::optional<PipeConnection> accepted;
    auto acceptor = Thread::spawn("accept", [&] {
      if (auto c = server->accept()) accepted = *c;
    });
    auto client = pipe::connect_client(name);
    acceptor->join();
    if (!client || !accepted) {
      state.SkipWithError("no connection");
      break;
    }
    std::atomic<bool> reading{false};
    std::chrono::steady_clock::time_point ended;
    auto reader = Thread::spawn("read", [&, c = *client]() mutable {
      std::uint8_t buf[16];
      // Set just before the read, so it shows that the thread is about to block, not that it has.
      // The 5 ms sleep below gives it time to get there.
      reading = true;
      (void)c.read(buf);
      ended = std::chrono::steady_clock::now();
    });
    while (!reading) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    client->interrupt();
    reader->join();
    // Measures up to the moment the read returned, without the end of the thread and the join,
    // which the library's own figure includes. `ended` is a plain variable and may be read only
    // after the join.
    micros.push_back(std::chrono::duration<double, std::micro>(ended - t0).count());
  }
  if (!micros.empty()) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["max_us"] = micros.back();
  }
  fs::remove_all(dir);
}
// The count is fixed because the library would otherwise choose it from the short timed part
// alone, while each iteration also sleeps 5 ms untimed; 200 iterations make about one second of
// sleep.
BENCHMARK(BM_InterruptBlockedRead)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(200);

}  // namespace
}  // namespace palvoro
