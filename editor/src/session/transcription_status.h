#pragma once
// The status line the editor shows while takes are transcribed: each report
// of the transcription step becomes one line sent to the UI thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/channel.h"

namespace palvoro::transcription {

struct Report {
  std::int32_t phase = 0;  // -1: the speech model is being downloaded
  std::int32_t progress = 0;
  std::uint64_t take = 0;  // zero-based, while transcribing
  std::uint64_t takes = 0;
};

struct Status {
  std::string line;
  std::int32_t phase = 0;
  std::int32_t progress = 0;
  bool operator==(const Status&) const = default;
};

std::string status_line(const Report& report);

// Owns the sending end behind a lock, so reports from several threads
// arrive whole; copies share it, and the last copy dropped closes it.
class StatusReporter {
 public:
  explicit StatusReporter(Sender<Status> sender);
  // A send to a closed channel is dropped.
  void operator()(const Report& report) const;

 private:
  struct Shared {
    explicit Shared(Sender<Status> s) : sender(std::move(s)) {}
    std::mutex lock;
    Sender<Status> sender;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace palvoro::transcription
