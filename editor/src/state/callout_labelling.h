#pragma once
// Short labels for drafted click callouts, asked of the label service in the
// background from the words spoken around each click. Each click is asked
// about once per editor session; the answers come back as a job's answer and
// are taken without waiting.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/src/latest_job.h"

namespace palvoro::callout_labels {

// The key of a click: its time in whole milliseconds.
std::int64_t click_key(double click_ms);

// One label asked for: the click, the draft's text, the words spoken around
// the click and what the recording says of the clicked element.
struct Request {
  std::int64_t key = 0;
  std::string text;
  std::string words;
  std::string role;
  std::string name;
};
// What the label service reads for a request.
std::string request_text(const Request& r);

class Labelling {
 public:
  // Takes the answer when it has come; true when it brought labels.
  bool collect();
  std::optional<std::string> label(std::int64_t key) const;
  bool asked(std::int64_t key) const { return asked_.count(key) != 0; }
  bool busy() const { return job_.running(); }
  // Starts the "callout-labels" job with the requests; their clicks count
  // as asked from now on, whatever the answer. Nothing starts while a job
  // runs or without requests. This platform has no on-device label
  // service, so every answer is empty and the drafts keep the words of the
  // clicked element.
  void ask(std::vector<Request> requests);
  // Lets the running job go without its answer; it ends behind the window.
  void let_go() { job_.drop(); }

 private:
  std::map<std::int64_t, std::string> labels_;
  std::set<std::int64_t> asked_;
  LatestJob<std::vector<std::pair<std::uint64_t, std::string>>> job_;
};

}  // namespace palvoro::callout_labels
