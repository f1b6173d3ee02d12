#include "recorder/src/recorder.h"

#include <mutex>

#include "recorder/src/session.h"

namespace palvoro {

// The recorder thread and what it returns.
struct RecorderHandle::Run {
  std::mutex mutex;
  std::optional<Result<RecordingResult>> result;  // set when the thread ends
  bool panicked = false;
  Thread thread;
  bool joined = false;

  Result<RecordingResult> join() {
    thread.join();
    joined = true;
    std::lock_guard guard(mutex);
    if (panicked || !result) return fail(Error("recorder thread panicked"));
    return std::move(*result);
  }
};

Result<RecorderHandle> start_recorder(RecorderConfig config, bool start_recording, bool take_hotkeys) {
  auto [command_tx, command_rx] = channel<RecorderCommand>();
  auto [message_tx, message_rx] = channel<RecorderMessage>();
  RecorderHandle handle;
  handle.status_ = std::make_shared<RecorderStatus>();
  handle.run_ = std::make_shared<RecorderHandle::Run>();
  auto run = handle.run_;
  Sender<RecorderCommand> second_sender = command_tx;
  auto thread = Thread::spawn(
      "recorder", [run, config = std::move(config), start_recording, take_hotkeys, rx = std::move(command_rx),
                   tx = std::move(second_sender), messages = std::move(message_tx), status = handle.status_]() mutable {
        std::mutex sink_mutex;
        MessageSink sink = [&](const RecorderMessage& message) {
          std::lock_guard guard(sink_mutex);
          messages.send(message);
        };
        Result<RecordingResult> result = fail(Error("recorder thread panicked"));
        bool panicked = false;
        try {
          result = run_session(std::move(config), start_recording, take_hotkeys, sink, rx, std::move(tx), status);
        } catch (...) {
          panicked = true;
        }
        std::lock_guard guard(run->mutex);
        run->result = std::move(result);
        run->panicked = panicked;
        // The message channel closes when this thread's sender goes.
        messages.reset();
      });
  if (!thread) return fail(std::move(thread.error()));
  run->thread = std::move(*thread);
  handle.commands_ = std::move(command_tx);
  handle.messages_ = std::move(message_rx);

  for (;;) {
    auto message = handle.messages_.receive();
    if (!message) {
      auto result = run->join();
      handle.run_.reset();
      if (!result) return fail(std::move(result.error()));
      return fail(Error("recorder stopped before capture started"));
    }
    const bool prepared = std::holds_alternative<RecordingPrepared>(*message);
    handle.start_queue_.push_back(std::move(*message));
    if (prepared) return handle;
  }
}

RecorderHandle::~RecorderHandle() {
  if (!run_ || run_->joined) return;
  send(command::Finish{});
  (void)run_->join();
}

void RecorderHandle::send(RecorderCommand command) { (void)commands_.send(std::move(command)); }
void RecorderHandle::resume() { send(command::Resume{}); }
void RecorderHandle::pause() { send(command::Pause{}); }
void RecorderHandle::retake() { send(command::Retake{}); }
void RecorderHandle::prepare_retake() { send(command::PrepareRetake{}); }
void RecorderHandle::next_take() { send(command::NextTake{}); }
void RecorderHandle::add_marker(std::optional<std::string> label) { send(command::AddMarker{std::move(label)}); }

std::optional<RecorderMessage> RecorderHandle::next_message() {
  if (!start_queue_.empty()) {
    RecorderMessage m = std::move(start_queue_.front());
    start_queue_.pop_front();
    return m;
  }
  auto m = messages_.try_receive();
  if (!m) return std::nullopt;
  return std::move(*m);
}

bool RecorderHandle::is_finished() const {
  if (!run_ || run_->joined) return true;
  std::lock_guard guard(run_->mutex);
  return run_->result.has_value();
}

Result<RecordingResult> RecorderHandle::finish() && {
  if (!run_ || run_->joined) return fail(Error("recorder thread panicked"));
  send(command::Finish{});
  return run_->join();
}

}  // namespace palvoro
