#pragma once
// The application's end of the agent pipe. A listener thread ("agent-pipe")
// accepts connections from the agent server; each admitted connection gets a
// reader ("agent-read") that turns its `Call` lines into requests for the UI
// thread, and a writer ("agent-write") that sends the replies back, one line
// each. A connection whose first call is "presence" is an agent session: it
// is held open for as long as that agent server runs.
//
// Only calls in progress take places: at most `kMaxBusyConnections`
// connections have one. A call beyond them waits for a place in its caller's
// queue (a caller is the process at the other end, with its agent), and a
// place that comes free goes to the waiting caller with the fewest calls in
// progress, callers taking turns among equals: one agent that keeps every
// place busy never keeps another out. A call that waits `kTurnWait`, or that
// finds `kMaxWaitingPerCaller` calls of its caller waiting already, is
// answered with the reason (`busy_text`). A connection without a call in
// progress must send a whole line within `kLineTimeout` or is closed, so
// silent connections never keep agents out.
//
// Every call ends with `report_call`, which records its outcome for the UI
// thread and hands the reply to the connection it came from.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "base/src/channel.h"
#include "base/src/error.h"
#include "base/src/owned_thread.h"

namespace palvoro::agents {

// Limits of the application's end.
inline constexpr std::size_t kMaxBusyConnections = 16;  // connections with a call in progress
inline constexpr std::size_t kMaxIdleConnections = 64;  // connections with none; a new one ends the longest idle
inline constexpr std::size_t kMaxLiveConnections = 256; // request connections of any kind, closing ones included
inline constexpr std::uint64_t kMaxSessions = 64;       // presence connections
inline constexpr std::size_t kRequestQueue = 64;        // requests on their way to the UI thread
inline constexpr std::size_t kReplyQueue = 64;          // replies on their way to one writer
// Calls of one caller waiting for a place: an agent's burst of a couple of
// hundred calls waits its turn whole, and with its busy places it still
// leaves 48 live connections for other callers.
inline constexpr std::size_t kMaxWaitingPerCaller = 192;
static_assert(kMaxWaitingPerCaller + kMaxBusyConnections + 48 <= kMaxLiveConnections);
// The longest a call waits for a place before it is refused.
inline constexpr std::chrono::seconds kTurnWait{20};
// A connection with no call in progress that sends no complete line this
// long after it opened, or after its last call ended, is closed.
inline constexpr std::chrono::seconds kLineTimeout{5};
// The longest a connection waits with a call in progress.
inline constexpr std::chrono::seconds kReadTimeout{540};
inline constexpr std::chrono::seconds kWriteTimeout{10};
inline constexpr std::chrono::seconds kPresenceTimeout{5};
inline constexpr std::size_t kPresenceLineLimit = 65536;

// The outcome of one finished call.
struct CallEvent {
  std::string label;  // the caller's installation label; empty when it has none
  std::string text;   // the reply's text
  std::optional<std::string> result_path;
  std::uint64_t connection = 0;
  std::uint64_t call = 0;
  bool ok = false;
};

// An agent session opening or closing.
struct SessionOpened {
  std::string label;
  std::uint64_t connection = 0;
  bool catalog_differs = false;
};
struct SessionClosed {
  std::uint64_t connection = 0;
};
using SessionEvent = std::variant<SessionOpened, SessionClosed>;

// A call's place among the calls in progress: its connection counts as busy
// until the last copy of the place is gone.
class CallPlace;

// The refusal when every place is taken.
std::string busy_text(std::size_t calls);

// One call on its way to the UI thread. It carries its own way back.
struct AgentRequest {
  Sender<Reply> reply;
  Sender<CallEvent> events;
  Call call;
  Cancellation cancellation;
  std::uint64_t connection = 0;
  std::shared_ptr<CallPlace> place = nullptr;

  // The caller's installation label, or empty.
  std::string label() const;
  bool is_from(std::string_view label) const { return this->label() == label; }
};

// A successful reply with its text and data.
Reply ok_reply(std::string text, json::Value data = nullptr);

// Finishes a call: its `CallEvent`, then its reply (with the call's id) to
// its connection. Never fails: a closed channel drops what it was given.
void report_call(AgentRequest request, Reply reply);

// Tells a waiting call's caller what it waits for, when the call takes
// progress lines; the call goes on waiting.
void report_progress(AgentRequest& request, std::string text);

// The file an export or a finished job produced, from the reply's data.
std::optional<std::string> result_path_of(std::string_view tool, const Reply& reply);

// Reads one line of at most `limit` bytes (line feed included) and parses
// it; none at the end of the stream.
Result<std::optional<Call>> read_call_line(wire::BufferedReader& reader, std::size_t limit);

struct ServerShared;

// A running listener. Destroying it (or `stop`) ends the listener and every
// connection thread; requests not yet taken are dropped.
class AgentServer {
 public:
  // Asks the UI thread to run soon; callable from any thread.
  using Wake = std::function<void()>;

  // Serves `wire::pipe_name()`. The person-facing sentence on failure.
  static tl::expected<std::unique_ptr<AgentServer>, std::string> start(Wake wake);
  static tl::expected<std::unique_ptr<AgentServer>, std::string> start_on(const std::string& name, Wake wake);
  ~AgentServer();
  AgentServer(const AgentServer&) = delete;
  AgentServer& operator=(const AgentServer&) = delete;

  Receiver<AgentRequest>& requests() { return requests_; }
  Receiver<SessionEvent>& session_events() { return sessions_; }
  Receiver<CallEvent>& call_events() { return calls_; }
  const std::string& name() const { return name_; }

  // Connection threads now running (the listener not counted), and those
  // not yet joined, ended ones included (each keeps its stack until then).
  std::size_t live_threads() const;
  std::size_t held_threads() const;
  // Live request connections (busy or idle), those of them with a call in
  // progress, and presence connections.
  std::uint64_t live_connections() const;
  std::uint64_t busy_connections() const;
  // Calls waiting for a place.
  std::uint64_t waiting_calls() const;
  std::uint64_t live_sessions() const;

  void stop();

 private:
  AgentServer() = default;
  Receiver<AgentRequest> requests_;
  Receiver<SessionEvent> sessions_;
  Receiver<CallEvent> calls_;
  std::string name_;
  std::shared_ptr<ServerShared> shared_;
  OwnedThread listener_;
};

}  // namespace palvoro::agents
