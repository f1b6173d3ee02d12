#pragma once
// Reports of update events to the backend: one small JSON post per event on
// a short-lived thread; the outcome is only logged.

#include <memory>
#include <optional>
#include <string>

#include "updater/src/client/config.h"
#include "updater/src/client/transport.h"

namespace palvoro {
class WindowJobs;
}

namespace palvoro::updater {

struct UpdateEvent {
  std::string device;
  std::string event;  // "downloaded", "installed" or "failed"
  std::string build;
  std::optional<std::string> from_build;  // "installed" only
  std::string version;
  std::string channel;  // "stable" or "beta"
  std::string os;
  std::string arch = "x86_64";
  std::optional<std::string> error;  // "failed" only

  // Compact JSON, keys in the order of the report; the error of a "failed"
  // event trimmed and cut to 500 characters, dropped for other events.
  std::string to_json() const;
};

struct Reporter {
  std::string events_url;
  std::optional<std::string> access_token;  // never logged
};

// Posts one report; the error text on failure.
Status post_event(HttpTransport& transport, const Reporter& reporter, const std::string& body);

// The body of the "update-report" thread.
void report_worker(std::shared_ptr<HttpTransport> transport, const Reporter& reporter, const UpdateEvent& event);

// Starts "update-report" for one event as a job of `jobs` that the quit
// stops (its exchange ends with the transport's `shut_down`); when no thread
// can start the event is dropped with a line on standard error.
void send_event(WindowJobs& jobs, std::shared_ptr<HttpTransport> transport, const Reporter& reporter,
                UpdateEvent event);

}  // namespace palvoro::updater
