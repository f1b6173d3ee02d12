#include "agent/src/wire/ended_jobs.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/fsutil.h"
#include "base/src/json/json.h"

namespace palvoro::wire {

namespace {

std::int64_t now_unix_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The notes still young enough; a missing or unreadable record holds none.
std::vector<EndedJob> read_notes(const std::filesystem::path& record) {
  std::vector<EndedJob> out;
  auto text = fsutil::read_file(record);
  if (!text) return out;
  auto parsed = json::parse(*text);
  if (!parsed || !parsed->is_object()) return out;
  auto list = parsed->find("jobs");
  if (list == parsed->end() || !list->is_array()) return out;
  const std::int64_t oldest = now_unix_ms() - std::chrono::milliseconds(kEndedJobsKept).count();
  for (const auto& j : *list) {
    if (!j.is_object()) continue;
    EndedJob e;
    e.id = j.value("id", "");
    e.owner = j.value("owner", "");
    e.text = j.value("text", "");
    e.state = j.value("state", "stopped");
    e.unix_ms = j.value("ended_unix_ms", std::int64_t{0});
    if (e.id.empty() || e.text.empty() || e.unix_ms < oldest) continue;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

std::filesystem::path ended_jobs_path(std::string_view pipe) { return std::string(pipe) + "-ended-jobs.json"; }

Status note_ended_jobs(const std::filesystem::path& record, std::span<const EndedJob> jobs) {
  std::vector<EndedJob> notes = read_notes(record);
  for (const EndedJob& job : jobs) {
    std::erase_if(notes, [&](const EndedJob& e) { return e.id == job.id && e.owner == job.owner; });
    notes.push_back(job);
  }
  json::Value list = json::Value::array();
  for (const EndedJob& e : notes)
    list.push_back({{"id", e.id}, {"owner", e.owner}, {"text", e.text}, {"state", e.state}, {"ended_unix_ms", e.unix_ms}});
  fsutil::AtomicOptions o;
  o.mode = fsutil::kPrivateFileMode;
  o.exact_mode = true;
  return fsutil::write_atomic(record, json::Value::object({{"jobs", std::move(list)}}).dump(), o);
}

std::optional<EndedJob> find_ended_job(const std::filesystem::path& record, std::string_view owner,
                                       std::string_view id) {
  std::optional<EndedJob> found;
  for (EndedJob& e : read_notes(record))
    if (e.id == id && e.owner == owner) found = std::move(e);
  return found;
}

}  // namespace palvoro::wire
