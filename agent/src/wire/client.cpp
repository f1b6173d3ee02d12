#include "agent/src/wire/client.h"

#include <mutex>
#include <thread>

#include "base/src/condition.h"
#include "base/src/thread.h"

namespace palvoro {

// ---------------------------------------------------------------------------
// Cancellation

Cancellation::Cancellation() = default;

bool Cancellation::is_done() const {
  if (flag_.is_cancelled()) return true;
  return deadline_ && Clock::now() >= *deadline_;
}

void Cancellation::cancel() const { flag_.cancel(); }

Cancellation Cancellation::with_timeout(Clock::duration timeout) const {
  const auto now = Clock::now();
  // A time-out past the clock's end is no deadline at all.
  if (timeout > Clock::time_point::max() - now) return *this;
  return with_deadline(now + timeout);
}

Cancellation Cancellation::with_deadline(Clock::time_point deadline) const {
  Cancellation c = *this;
  if (!c.deadline_ || deadline < *c.deadline_) c.deadline_ = deadline;
  return c;
}

// ---------------------------------------------------------------------------
// AgentClient

namespace {

Error closed_by_app() { return Error("Palvoro closed the connection", ErrorKind::UnexpectedEof); }

std::unique_ptr<wire::BufferedReader> reader_over(PipeConnection conn) {
  return std::make_unique<wire::BufferedReader>(
      [conn](std::span<std::uint8_t> buffer) mutable { return conn.read(buffer); }, 8192);
}

}  // namespace

AgentClient::AgentClient(PipeConnection writer, std::unique_ptr<wire::BufferedReader> reader, std::string catalog)
    : writer_(std::move(writer)), reader_(std::move(reader)), catalog_(std::move(catalog)) {}

Result<AgentClient> AgentClient::connect(const std::string& pipe_name, std::string catalog_fingerprint) {
  PV_TRY_ASSIGN(PipeConnection conn, pipe::connect_client(pipe_name));
  PV_TRY(conn.set_read_timeout(kReadTimeout));
  PV_TRY_ASSIGN(PipeConnection reading, conn.try_clone());
  return AgentClient(std::move(conn), reader_over(std::move(reading)), std::move(catalog_fingerprint));
}

Result<Reply> AgentClient::call(const AgentInfo& agent, std::string_view tool, json::Value args,
                                const Progress& progress) {
  const std::uint64_t id = next_id_++;
  Call c;
  c.id = id;
  c.agent = agent;
  c.tool = std::string(tool);
  c.args = std::move(args);
  c.catalog = catalog_;
  c.progress = static_cast<bool>(progress);
  PV_TRY(c.write_line(writer_));
  for (;;) {
    PV_TRY_ASSIGN(std::optional<Reply> reply, wire::read_line_message<Reply>(*reader_, wire::kReplyLineLimit));
    if (!reply) return fail(closed_by_app());
    if (reply->id != id) continue;
    if (!reply->progress) return std::move(*reply);
    if (progress) progress(*reply->progress);
  }
}

Result<Reply> AgentClient::call_cancellable(const AgentInfo& agent, std::string_view tool, json::Value args,
                                            const Cancellation& cancellation, const Progress& progress) {
  // Refused before the watcher starts: a watcher that saw the cancellation
  // first would interrupt the connection, and the client must stay usable
  // after a call that sent nothing.
  if (cancellation.is_done()) return fail("request cancelled", ErrorKind::Interrupted);
  PV_TRY_ASSIGN(PipeConnection watched, writer_.try_clone());
  // The watcher looks at the cancellation every step; the end of the call
  // wakes it at once, so a quick call is not held up by a sleeping step.
  struct Finish {
    std::mutex mutex;
    Condition cv{"an agent call's reply"};
    bool done = false;
  };
  auto finish = std::make_shared<Finish>();
  PV_TRY_ASSIGN(Thread watcher, Thread::spawn("agent-call-watch", [watched, finish, cancellation]() mutable {
                  const auto limit = Cancellation::Clock::now() + kCallLimit;
                  std::unique_lock lock(finish->mutex);
                  while (!finish->done) {
                    if (cancellation.is_done() || Cancellation::Clock::now() >= limit) {
                      watched.interrupt();
                      return;
                    }
                    finish->cv.wait_for(lock, kWatchStep, [&] { return finish->done; });
                  }
                }));
  Result<Reply> result = call(agent, tool, std::move(args), progress);
  {
    std::lock_guard lock(finish->mutex);
    finish->done = true;
  }
  finish->cv.notify_all();
  watcher.join();
  return result;
}

namespace wire {

Status hold_presence(AgentClient client, const AgentInfo& agent) {
  Call c;
  c.id = client.next_id_;
  c.agent = agent;
  c.tool = "presence";
  c.args = json::Value::object();
  c.catalog = client.catalog_;
  PV_TRY(c.write_line(client.writer_));
  PV_TRY(client.writer_.set_read_timeout(std::nullopt));
  for (;;) {
    PV_TRY_ASSIGN(std::optional<Reply> reply, read_line_message<Reply>(*client.reader_, kReplyLineLimit));
    if (!reply) return ok();
    if (!reply->ok) return fail(reply->text, ErrorKind::PermissionDenied);
  }
}

}  // namespace wire

// ---------------------------------------------------------------------------
// Background work slots

namespace agent_work {
namespace {
std::atomic<int> g_in_use{0};
}  // namespace

Slot& Slot::operator=(Slot&& other) noexcept {
  if (this != &other) {
    release();
    held_ = other.held_;
    other.held_ = false;
  }
  return *this;
}

void Slot::release() {
  if (held_) g_in_use.fetch_sub(1, std::memory_order_acq_rel);
  held_ = false;
}

std::optional<Slot> try_take_slot() {
  int n = g_in_use.load(std::memory_order_acquire);
  while (n < kSlots) {
    if (g_in_use.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) return Slot();
  }
  return std::nullopt;
}

int slots_in_use() { return g_in_use.load(std::memory_order_acquire); }

}  // namespace agent_work
}  // namespace palvoro
