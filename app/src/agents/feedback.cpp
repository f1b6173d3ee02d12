// send_feedback: what the person wants the makers to know, passed on by an
// agent through the program's own feedback client.

#include <atomic>
#include <memory>

#include "agent/src/wire/client.h"
#include "app/src/agents/bridge.h"
#include "base/src/thread.h"
#include "base/src/unicode.h"

namespace palvoro::agents {

namespace {

// The most characters a message may have (Unicode scalar values).
constexpr std::size_t kMessageLimit = 5000;

}  // namespace

// Checks the message, its length, the sender and a free work slot in that order, and answers at
// once when one fails. Otherwise the sending runs as a background job and its reply arrives later
// through `start_call_job`.
void Bridge::send_feedback(AgentRequest request) {
  // Moves `request` away, so nothing may use it, or `args` which points into it, afterwards; hence
  // every use returns directly.
  auto refuse = [&](Reply reply) { report_call(std::move(request), std::move(reply)); };
  const json::Value& args = request.call.args;
  std::string message;
  if (args.is_object()) {
    auto it = args.find("message");
    // A missing message, one that is not a string and one of blanks alone all end up empty and get
    // the same refusal.
    if (it != args.end() && it->is_string()) message = std::string(unicode::trim(it->get_ref<const std::string&>()));
  }
  if (message.empty()) {
    return refuse(
        Reply::error("no_message", "send_feedback needs a message: what the person wants the Palvoro team to know."));
  }
  // Counts characters, not bytes: 5000 letters "é" take 10000 bytes in UTF-8 and still pass, while
  // 5001 characters of any kind do not.
  if (unicode::code_points(message).size() > kMessageLimit) {
    return refuse(Reply::error_with_text("too_long",
                                         "Keep the message under " + std::to_string(kMessageLimit) + " characters."));
  }
  auto sender = host_.feedback_sender();
  if (!sender) {
    return refuse(Reply::error("unavailable",
                               "This build of Palvoro can't send feedback: the person can press Report a problem on "
                               "Palvoro's projects screen, choose Copy the details and send them with a report of "
                               "their own."));
  }

  json::Value body = json::Value::object({{"agent_name", request.label()},
                                          {"message", message},
                                          {"screen", "agent"},
                                          {"source", "agent"}});
  auto include = args.is_object() ? args.find("include_details") : args.end();
  // The details go along unless `include_details` is exactly the boolean false; leaving it out, or
  // giving the text "false" or 0, still sends them.
  if (!(args.is_object() && include != args.end() && include->is_boolean() && !include->get<bool>())) {
    body["app"] = host_.feedback_details();
  }

  // Taken after all the other checks, so a refused call does not use up a slot.
  auto slot = agent_work::try_take_slot();
  if (!slot) return refuse(Reply::error("busy", "Background work is at capacity; retry shortly."));
  // `std::function` needs a callable that can be copied, so the slot sits behind a shared pointer
  // and all copies share the one slot.
  auto work = [send = std::move(*sender), body = std::move(body), call = request.cancellation,
               slot = std::make_shared<agent_work::Slot>(std::move(*slot))]() -> std::optional<Reply> {
    std::optional<Reply> reply;
    // A call cancelled before the job gets here sends nothing and returns no reply.
    if (!call.is_done()) {
      reply.emplace();
      auto sent = send(body);
      if (sent) {
        // No one signs in to this program, so there is never an address to
        // answer the person at.
        reply->ok = true;
        reply->text = "Sent to the Palvoro team. The person isn't signed in, so there's no address to reply to.";
        reply->data = json::Value::object({{"id", *sent}});
      } else {
        reply->text = sent.error().message();
      }
    }
    slot->release();
    return reply;
  };
  // One request to the makers' server that cannot be interrupted.
  start_call_job(request, "agent-feedback", AtQuit::Abandon, std::move(work));
}

// Takes over `request` in both cases: on success it waits in `waiting_` with its pending answer,
// on failure it has already been answered. The caller must not report it again after false.
bool Bridge::start_call_job(AgentRequest& request, const char* name, AtQuit at_quit,
                            std::function<std::optional<Reply>()> work) {
  auto [giving, reply] = kept_answer<Reply>();
  WindowJob job = workers_.start(
      name, at_quit, [work = std::move(work)](const CancelFlag&) { return work(); },
      [giving = std::move(giving)](std::optional<Reply> answer) mutable {
        // Work that returns none, as a cancelled call does, gives no answer.
        if (answer) (void)giving.give(std::move(*answer));
      });
  if (!job) {
    Reply failed;
    failed.text = std::string("Couldn't start: no thread for ") + name;
    report_call(std::move(request), std::move(failed));
    return false;
  }
  waiting_.push_back({std::move(request), WorkerResult{Pending{std::move(reply), nullptr, std::move(job)}}});
  return true;
}

}  // namespace palvoro::agents
