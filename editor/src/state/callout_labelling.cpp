/*
 * Turns click requests into texts for one background job and keeps the labels it answers with, by
 * click key. ask() starts the job, a later collect() moves its answer into labels_, and label()
 * reads from there. The job works on its own copies of the texts and keys, so it shares no state
 * with the object.
 */
#include "editor/src/state/callout_labelling.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "editor/src/state/workers.h"

namespace palvoro::callout_labels {

std::int64_t click_key(double click_ms) {
  if (!std::isfinite(click_ms)) return 0;
  // The clamp stays inside the 64-bit range, so rounding cannot overflow: 1234.6 gives 1235, and
  // 1e30 gives 9.0e18.
  return static_cast<std::int64_t>(std::llround(std::clamp(click_ms, -9.0e18, 9.0e18)));
}

std::string request_text(const Request& r) {
  std::string out = "Callout: " + r.text + "\nSaid around the click: " + r.words;
  if (!r.role.empty() || !r.name.empty()) out += "\nClicked: " + r.role + (r.name.empty() ? "" : " \u201c" + r.name + "\u201d");
  return out;
}

bool Labelling::collect() {
  auto got = job_.take();
  if (!got) return false;
  for (auto& [key, label] : *got) labels_[static_cast<std::int64_t>(key)] = std::move(label);
  return !got->empty();
}

std::optional<std::string> Labelling::label(std::int64_t key) const {
  const auto it = labels_.find(key);
  if (it == labels_.end()) return std::nullopt;
  return it->second;
}

void Labelling::ask(std::vector<Request> requests) {
  if (busy() || requests.empty()) return;
  std::vector<std::string> texts;
  std::vector<std::uint64_t> ids;
  for (const Request& r : requests) {
    // Marked before the start, so a job that fails to start also leaves its clicks asked.
    asked_.insert(r.key);
    texts.push_back(request_text(r));
    ids.push_back(static_cast<std::uint64_t>(r.key));
  }
  // One call to the label service, which cannot be cut short: the quit
  // leaves it at its bound.
  if (!job_.start("callout-labels", AtQuit::Abandon, {},
                  [texts = std::move(texts), ids = std::move(ids)](const CancelFlag&) {
                    return label_all(texts, ids, no_model());
                  }))
    log::line("editor", "couldn't start the callout labels");
}

}  // namespace palvoro::callout_labels
