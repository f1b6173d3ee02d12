#include "editor/src/state/callout_labelling.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "editor/src/state/workers.h"

namespace palvoro::callout_labels {

std::int64_t click_key(double click_ms) {
  if (!std::isfinite(click_ms)) return 0;
  return static_cast<std::int64_t>(std::llround(std::clamp(click_ms, -9.0e18, 9.0e18)));
}

std::string request_text(const Request& r) {
  std::string out = "Callout: " + r.text + "\nSaid around the click: " + r.words;
  if (!r.role.empty() || !r.name.empty()) out += "\nClicked: " + r.role + (r.name.empty() ? "" : " \u201c" + r.name + "\u201d");
  return out;
}

bool Labelling::collect() {
  if (!receiver_) return false;
  auto got = receiver_->try_receive();
  if (!got) {
    if (got.error() == RecvError::Empty) return false;
    receiver_.reset();  // the worker ended without an answer
    return false;
  }
  receiver_.reset();
  thread_ = Thread();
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
    asked_.insert(r.key);
    texts.push_back(request_text(r));
    ids.push_back(static_cast<std::uint64_t>(r.key));
  }
  auto [tx, rx] = channel<Labels>();
  auto started = start(std::move(tx), std::move(texts), std::move(ids), no_model());
  if (!started) {
    log::line("editor", "couldn't start the callout labels: " + started.error().to_string());
    return;
  }
  thread_ = std::move(*started);
  receiver_ = std::move(rx);
}

}  // namespace palvoro::callout_labels
