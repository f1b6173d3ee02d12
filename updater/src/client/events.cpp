/*
 * Turns an update event into compact JSON and posts it from a job, so the caller never waits for
 * the network. send_event hands the event to the job, report_worker serialises and posts it there,
 * and a failed post ends as a log line without a second try.
 */
#include "updater/src/client/events.h"

#include <fmt/format.h>

#include "base/src/json/json.h"
#include "base/src/window_jobs.h"
#include "base/src/unicode.h"
#include "updater/src/client/workers.h"

#include <nlohmann/json.hpp>

namespace palvoro::updater {

std::string UpdateEvent::to_json() const {
  json::OValue o = json::OValue::object();
  o["platform"] = std::string(platform_name());
  o["device"] = device;
  o["event"] = event;
  o["build"] = build;
  if (from_build) o["from_build"] = *from_build;
  o["version"] = version;
  o["channel"] = channel;
  o["os"] = os;
  o["arch"] = arch;
  // An error set on any other event is left out. Trimming comes before the cut, so leading blanks
  // don't use up the 500 characters.
  if (event == "failed" && error) o["error"] = std::string(unicode::first_chars(unicode::trim(*error), 500));
  return json::dump_compact(o);
}

Status post_event(HttpTransport& transport, const Reporter& reporter, const std::string& body) {
  std::vector<Header> headers;
  if (reporter.access_token) headers.push_back({"apikey", *reporter.access_token});
  return transport.post(reporter.events_url, headers, body);
}

void report_worker(std::shared_ptr<HttpTransport> transport, const Reporter& reporter, const UpdateEvent& event) {
  if (auto st = post_event(*transport, reporter, event.to_json()); !st) {
    log_line(fmt::format("updater: the {} report wasn't sent: {}", event.event, st.error().to_string()));
  }
}

void send_event(WindowJobs& jobs, std::shared_ptr<HttpTransport> transport, const Reporter& reporter,
                UpdateEvent event) {
  // The job owns its event and reporter and shares the transport, since it can outlast the updater
  // that sent it.
  const bool started = jobs.run("update-report", AtQuit::Stop,
                                [transport = std::move(transport), reporter, event = std::move(event)](const CancelFlag&) {
                                  report_worker(transport, reporter, event);
                                });
  if (!started) log_line("updater: couldn't start the report worker");
}

}  // namespace palvoro::updater
