#include "agent/src/wire/pipe.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace palvoro {

namespace ppipe = platform::pipe;

namespace wire {

std::string pipe_name() {
  if (const char* v = std::getenv("PALVORO_AGENT_SOCKET"); v && *v) return v;
  const char* user = std::getenv("USERNAME");
  if (!user) user = std::getenv("USER");
  std::string suffix;
  for (const char* p = user ? user : ""; *p; ++p) {
    const char c = *p;
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_';
    if (keep) suffix.push_back(c);
  }
  return (ppipe::default_folder() / ("palvoro-agent-" + suffix)).string();
}

}  // namespace wire

struct PipeConnection::State {
  ppipe::Endpoint endpoint;
  bool server_side = false;
  std::atomic<std::uint32_t> read_timeout{kNoTimeout};
  std::atomic<std::uint32_t> write_timeout{kNoTimeout};
  std::atomic<bool> interrupted{false};
};

namespace {

Error timed_out() { return Error("timed out", ErrorKind::TimedOut); }
Error broken_pipe() { return Error("broken pipe", ErrorKind::Other); }

// The errors that mean the other end is gone.
bool peer_gone(const Error& e) {
  const int v = e.code().value();
  return e.code() && (v == EPIPE || v == ECONNRESET || v == ENOTCONN || v == ESHUTDOWN);
}

bool would_block(const Error& e) { return e.kind() == ErrorKind::WouldBlock; }

Result<std::uint32_t> timeout_ms(std::optional<std::chrono::nanoseconds> timeout) {
  if (!timeout) return PipeConnection::kNoTimeout;
  if (timeout->count() <= 0) return fail("cannot set a 0 duration timeout", ErrorKind::InvalidInput);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*timeout).count();
  // A set time-out never reads as "none".
  if (ms < 1) return 1u;
  if (ms > 0xFFFFFFFEll) return 0xFFFFFFFEu;
  return static_cast<std::uint32_t>(ms);
}

enum class Waited : std::uint8_t { Ready, Interrupted, TimedOut };

// Waits in 50 ms steps until the pipe is ready, the connection is
// interrupted, or the steps add up to the time-out.
Result<Waited> wait_ready(const ppipe::Endpoint& ep, const std::atomic<bool>& interrupted, bool writing,
                          std::uint32_t timeout, std::uint32_t& waited) {
  for (;;) {
    auto w = ep.wait(writing, PipeConnection::kPollStep);
    if (interrupted.load(std::memory_order_acquire)) return Waited::Interrupted;
    if (!w) return fail(std::move(w.error()));
    if (*w == ppipe::Endpoint::Ready::Io) return Waited::Ready;
    if (*w == ppipe::Endpoint::Ready::Woken) return Waited::Interrupted;
    if (timeout != PipeConnection::kNoTimeout) {
      const auto step = static_cast<std::uint32_t>(PipeConnection::kPollStep.count());
      waited = waited > PipeConnection::kNoTimeout - step ? PipeConnection::kNoTimeout : waited + step;
      if (waited >= timeout) return Waited::TimedOut;
    }
  }
}

}  // namespace

Result<PipeConnection> wrap_connection(ppipe::Endpoint endpoint, bool server_side) {
  auto state = std::make_shared<PipeConnection::State>();
  state->endpoint = std::move(endpoint);
  state->server_side = server_side;
  return PipeConnection(std::move(state));
}

Status PipeConnection::set_read_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  PV_TRY_ASSIGN(const std::uint32_t ms, timeout_ms(timeout));
  state_->read_timeout.store(ms);
  return ok();
}

Status PipeConnection::set_write_timeout(std::optional<std::chrono::nanoseconds> timeout) {
  PV_TRY_ASSIGN(const std::uint32_t ms, timeout_ms(timeout));
  state_->write_timeout.store(ms);
  return ok();
}

std::uint32_t PipeConnection::read_timeout_ms() const { return state_->read_timeout.load(); }
std::uint32_t PipeConnection::write_timeout_ms() const { return state_->write_timeout.load(); }

Result<PipeConnection> PipeConnection::try_clone() const { return PipeConnection(state_); }

Result<std::size_t> PipeConnection::read(std::span<std::uint8_t> buffer) {
  State& s = *state_;
  if (buffer.empty() || s.interrupted.load(std::memory_order_acquire)) return std::size_t{0};
  buffer = buffer.first(std::min(buffer.size(), kMaxChunk));
  const std::uint32_t timeout = s.read_timeout.load();
  std::uint32_t waited = 0;
  for (;;) {
    auto n = s.endpoint.read_some(buffer);
    if (n) return n;
    if (!would_block(n.error())) {
      if (peer_gone(n.error())) return std::size_t{0};
      return fail(std::move(n.error()));
    }
    PV_TRY_ASSIGN(const Waited w, wait_ready(s.endpoint, s.interrupted, false, timeout, waited));
    if (w == Waited::Interrupted) return std::size_t{0};
    if (w == Waited::TimedOut) return fail(timed_out());
  }
}

Result<std::size_t> PipeConnection::write(std::span<const std::uint8_t> bytes) {
  State& s = *state_;
  if (s.interrupted.load(std::memory_order_acquire)) return fail(broken_pipe());
  if (bytes.empty()) return std::size_t{0};
  bytes = bytes.first(std::min(bytes.size(), kMaxChunk));
  const std::uint32_t timeout = s.write_timeout.load();
  std::uint32_t waited = 0;
  for (;;) {
    auto n = s.endpoint.write_some(bytes);
    if (n) return n;
    if (!would_block(n.error())) {
      if (peer_gone(n.error())) return fail(broken_pipe());
      return fail(std::move(n.error()));
    }
    PV_TRY_ASSIGN(const Waited w, wait_ready(s.endpoint, s.interrupted, true, timeout, waited));
    if (w == Waited::Interrupted) return fail(broken_pipe());
    if (w == Waited::TimedOut) return fail(timed_out());
  }
}

Status PipeConnection::write_all(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    auto n = write(bytes);
    if (!n) {
      if (n.error().kind() == ErrorKind::Interrupted) continue;
      return fail(std::move(n.error()));
    }
    if (*n == 0) return fail("write zero", ErrorKind::Other);
    bytes = bytes.subspan(*n);
  }
  return ok();
}

void PipeConnection::interrupt() {
  State& s = *state_;
  s.interrupted.store(true, std::memory_order_release);
  s.endpoint.wake();
  if (s.server_side) s.endpoint.disconnect();
}

bool PipeConnection::interrupted() const { return state_->interrupted.load(std::memory_order_acquire); }

bool PipeConnection::peer_is_same_user() const {
  auto peer = state_->endpoint.peer_user();
  return peer && *peer == ppipe::current_user();
}

std::optional<int> PipeConnection::peer_process() const {
  auto pid = state_->endpoint.peer_process();
  if (!pid || *pid <= 0) return std::nullopt;
  return *pid;
}

bool PipeConnection::server_side() const { return state_->server_side; }

// ---------------------------------------------------------------------------

namespace {
Error serves_already() { return Error("another process serves this pipe", ErrorKind::AlreadyExists); }
}  // namespace

Result<PipeServer> PipeServer::bind(const std::string& name) {
  PV_TRY(ppipe::prepare_folder(name, true));
  // A live server answers the probe (it sees a connection that closes at
  // once); a busy one or one of another user refuses it.
  if (auto probe = ppipe::open(name)) return fail(serves_already());
  else if (probe.error().kind() == ErrorKind::PermissionDenied || would_block(probe.error())) {
    return fail(serves_already());
  }
  auto listener = ppipe::Listener::create(name);
  if (!listener) {
    if (listener.error().kind() == ErrorKind::AlreadyExists) return fail(serves_already());
    return fail(std::move(listener.error()));
  }
  PipeServer server;
  server.name_ = name;
  server.listener_ = std::move(*listener);
  return server;
}

Result<PipeConnection> PipeServer::accept() {
  PV_TRY_ASSIGN(ppipe::Endpoint ep, listener_.accept());
  return wrap_connection(std::move(ep), true);
}

Result<std::optional<PipeConnection>> PipeServer::accept_or_wake(int wake_fd) {
  PV_TRY_ASSIGN(std::optional<ppipe::Endpoint> ep, listener_.accept_or_wake(wake_fd));
  if (!ep) return std::optional<PipeConnection>();
  PV_TRY_ASSIGN(PipeConnection c, wrap_connection(std::move(*ep), true));
  return std::optional<PipeConnection>(std::move(c));
}

namespace pipe {

Result<PipeConnection> connect_client(const std::string& name) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyRetry;
  for (;;) {
    auto ep = ppipe::open(name);
    if (ep) {
      PV_TRY_ASSIGN(PipeConnection conn, wrap_connection(std::move(*ep), false));
      if (!conn.peer_is_same_user()) {
        return fail("agent pipe belongs to another user", ErrorKind::PermissionDenied);
      }
      return conn;
    }
    if (!would_block(ep.error()) || std::chrono::steady_clock::now() >= deadline) return fail(std::move(ep.error()));
    ppipe::wait_for_instance(name, std::chrono::milliseconds(1000));
  }
}

}  // namespace pipe


}  // namespace palvoro
