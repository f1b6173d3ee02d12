#include "app/src/agents/projects.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.h"

#include "agent/src/wire/paths.h"
#include "app/src/agents/bridge.h"
#include "base/src/dirs.h"
#include "editor/src/projects/projects.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents::projects {

namespace fs = std::filesystem;

namespace {


std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

json::Value seconds_since_change(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return nullptr;
  const auto age = fs::file_time_type::clock::now() - t;
  if (age < fs::file_time_type::duration::zero()) return nullptr;
  return std::chrono::duration_cast<std::chrono::seconds>(age).count();
}

std::optional<fs::path> newest_openable(const std::vector<fs::path>& recent) {
  for (const fs::path& p : recent)
    if (home::is_openable_path(p)) return p;
  return std::nullopt;
}

}  // namespace

Reply list(Host& host, std::string_view label, const json::Value& args) {
  std::size_t limit = 20;
  if (args.is_object() && args.contains("limit")) {
    const json::Value& l = args["limit"];
    if (l.is_number_unsigned() || (l.is_number_integer() && l.get<std::int64_t>() >= 0))
      limit = std::clamp<std::uint64_t>(l.get<std::uint64_t>(), 1, 200);
  }
  const auto open = host.open_project_folder();
  const auto& s = host.settings();
  json::Value entries = json::Value::array();
  for (const fs::path& p : s.recent) {
    if (entries.size() >= limit) break;
    if (!home::is_openable_path(p)) continue;
    const bool yours = std::any_of(s.agent_projects.begin(), s.agent_projects.end(), [&](const auto& a) {
      return a.agent == label && wire::same_path_components(a.path, p);
    });
    entries.push_back(json::Value::object({{"changed_seconds_ago", seconds_since_change(p)},
                                           {"name", home::project_label(p)},
                                           {"open", open.has_value() && wire::same_path_components(*open, p)},
                                           {"path", p.string()},
                                           {"yours", yours}}));
  }
  const std::size_t n = entries.size();
  return ok_reply(ui_kit::words::for_windows_owned(fmt::format(
                      "{} recent project{}, newest first. open_project opens one by its path; yours are the ones you "
                      "recorded (delete_project can move them to the Trash).",
                      n, n == 1 ? "" : "s")),
                  json::Value::object({{"projects", std::move(entries)}}));
}

Opening open(Host& host, const json::Value& args) {
  const json::Value* given = args.is_object() && args.contains("path") ? &args["path"] : nullptr;
  const std::string text = given && given->is_string() ? std::string(unicode::trim(given->get<std::string>())) : std::string();
  fs::path path;
  if (text.empty() || lower(text) == "latest") {
    auto newest = newest_openable(host.settings().recent);
    if (!newest)
      return Reply::error("no_projects", "There are no projects yet: the person records one in Palvoro first.");
    path = *newest;
  } else if (lower(text) == "new") {
    // The editor has no blank project to make yet.
    return Reply::error("open_failed", "Couldn't make a blank project.");
  } else {
    if (text.rfind("~/", 0) == 0) {
      auto home = home_dir();
      path = home ? *home / text.substr(2) : fs::path();
    } else {
      path = text;
    }
    if (!path.is_absolute())
      return Reply::error_with_text(
          "bad_arguments",
          fmt::format("{} isn't a Palvoro project, recording folder, video (.mp4, .mov) or PDF by its absolute path, "
                      "\"latest\" or \"new\". list_projects lists the projects.",
                      json::Value(text).dump()));
    if (auto why = home::why_not_openable(path))
      return Reply::error_with_text(
          "bad_arguments", fmt::format("{} open_project takes a Palvoro project, recording folder, video (.mp4, .mov) "
                                       "or PDF by its absolute path, \"latest\" or \"new\". list_projects lists the "
                                       "projects.",
                                       *why));
  }
  if (!host.recorder_idle()) return Reply::error("busy", "The person is recording; try again when they stop.");
  ProjectOpen wanted{path, host.open_project_folder(), std::chrono::steady_clock::now() + kOpenDeadline};
  if (auto already = host.open_editor_path(); already && wire::same_path_components(*already, path)) {
    host.open_path(path);  // brings the editor to the front
    if (auto r = check(host, wanted)) return *r;
    Reply failed;
    failed.text = "Couldn't open it.";
    return failed;
  }
  if (auto busy = host.editor_busy()) return Reply::error_with_text("busy", std::move(*busy));
  host.open_path(path);
  if (auto r = check(host, wanted)) return *r;
  return wanted;
}

std::optional<Reply> check(Host& host, const ProjectOpen& wanted) {
  auto open = host.open_editor_path();
  if (open && wire::same_path_components(*open, wanted.path)) {
    json::Value summary = nullptr;
    std::string name = "the project";
    if (auto folder = host.open_project_folder()) {
      name = home::project_label(*folder);
      summary = json::Value::object({{"name", name}, {"path", folder->string()}});
    }
    // What opening could not read is said, so that an agent knows when the
    // last save stood in for a damaged file.
    std::string said;
    for (const std::string& notice : host.open_notices()) said += " " + notice;
    return ok_reply(fmt::format("Opened {}.{} Read it with get_timeline.", name, said),
                    json::Value::object({{"project", std::move(summary)}}));
  }
  if (auto why = host.open_refusal(wanted.path))
    return Reply::error_with_text("open_failed", fmt::format("Couldn't open {}. {}", wanted.path.string(), *why));
  if (open || host.editor_busy()) return std::nullopt;
  return Reply::error_with_text("open_failed", fmt::format("Couldn't open {}.", wanted.path.string()));
}

}  // namespace palvoro::agents::projects
