#pragma once
// The agent server's side of the pipe: one `AgentClient` per connection
// sends calls and waits for their replies, optionally ending early through a
// `Cancellation`; `wire::hold_presence` announces an agent on a connection of
// its own. `agent_work` limits how much background agent work runs at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "agent/src/wire/messages.h"
#include "agent/src/wire/pipe.h"
#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro {

// A shared cancelled flag plus an optional deadline. Copies share the flag;
// derived copies may carry an earlier deadline of their own.
class Cancellation {
 public:
  using Clock = std::chrono::steady_clock;

  Cancellation();

  // True once the flag is set, or once the deadline (if any) is reached.
  bool is_done() const;
  // Sets the shared flag for good.
  void cancel() const;
  // A copy whose deadline is the earlier of its own and now + `timeout`.
  Cancellation with_timeout(Clock::duration timeout) const;
  // A copy whose deadline is the earlier of its own and `deadline`.
  Cancellation with_deadline(Clock::time_point deadline) const;
  std::optional<Clock::time_point> deadline() const { return deadline_; }

 private:
  CancelFlag flag_;
  std::optional<Clock::time_point> deadline_;
};

class AgentClient;
namespace wire {
Status hold_presence(AgentClient client, const AgentInfo& agent);
}

class AgentClient {
 public:
  // How long a call waits for its reply line at most.
  static constexpr std::chrono::seconds kReadTimeout{900};
  // The hard limit of a cancellable call, whatever its cancellation says.
  static constexpr std::chrono::seconds kCallLimit{540};
  // How often a cancellable call looks at its cancellation.
  static constexpr std::chrono::milliseconds kWatchStep{20};

  // Opens the client end of `pipe_name`. Calls carry `catalog_fingerprint`
  // (this program's tool catalog) so that the application can tell an agent
  // server of another build.
  static Result<AgentClient> connect(const std::string& pipe_name, std::string catalog_fingerprint);

  // Sends one call and returns the reply with its id, whatever its `ok`.
  // Replies with other ids are skipped. The application closing the
  // connection first gives "Palvoro closed the connection".
  // With `progress`, the call asks for progress lines and each one's text
  // is handed to it before the answer comes.
  using Progress = std::function<void(const std::string& text)>;
  Result<Reply> call(const AgentInfo& agent, std::string_view tool, json::Value args, const Progress& progress = {});

  // The same, ending early once `cancellation` is done (or after 540 s): the
  // pipe is then interrupted, the call ends with "Palvoro closed the
  // connection" and this client is done for. A cancellation that is done
  // before the call sends nothing and fails with "request cancelled".
  Result<Reply> call_cancellable(const AgentInfo& agent, std::string_view tool, json::Value args,
                                 const Cancellation& cancellation, const Progress& progress = {});

  // The id the next call will carry.
  std::uint64_t next_id() const { return next_id_; }
  PipeConnection& connection() { return writer_; }

 private:
  friend Status wire::hold_presence(AgentClient client, const AgentInfo& agent);
  AgentClient(PipeConnection writer, std::unique_ptr<wire::BufferedReader> reader, std::string catalog);

  PipeConnection writer_;
  std::unique_ptr<wire::BufferedReader> reader_;
  std::uint64_t next_id_ = 1;
  std::string catalog_;
};

namespace wire {

// Announces `agent` with the tool "presence" and holds the connection until
// it ends: the end of the stream is success, a refusing reply (ok false) an
// error of kind PermissionDenied with the reply's text. The connection has
// no read time-out meanwhile.
Status hold_presence(AgentClient client, const AgentInfo& agent);

}  // namespace wire

namespace agent_work {

inline constexpr int kSlots = 16;

// One taken background work slot; it is given back when the holder is
// destroyed (or on `release`), whether the work ran or not.
class Slot {
 public:
  Slot(Slot&& other) noexcept : held_(other.held_) { other.held_ = false; }
  Slot& operator=(Slot&& other) noexcept;
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  ~Slot() { release(); }
  void release();

 private:
  friend std::optional<Slot> try_take_slot();
  Slot() = default;
  bool held_ = true;
};

// Takes one of the 16 process-wide slots; none when all are taken.
std::optional<Slot> try_take_slot();
// Slots taken now.
int slots_in_use();

}  // namespace agent_work
}  // namespace palvoro
