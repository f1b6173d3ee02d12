#include "app/src/agents/projects.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/src/unicode.h"

#include "agent/src/wire/identity.h"
#include "agent/src/wire/paths.h"
#include "app/src/agents/bridge.h"
#include "base/src/dirs.h"
#include "editor/src/projects/projects.h"
#include "editor/src/sheets/editor_sheets.h"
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

// Takes every entry of the path out of the recent list and the agents' projects.
void forget_project(settings::Settings& s, const fs::path& path) {
  std::erase_if(s.recent, [&](const fs::path& p) { return home::same_path(p, path); });
  std::erase_if(s.agent_projects, [&](const auto& a) { return home::same_path(a.path, path); });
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
  // The projects the home screen shows: the recent ones, then the rest of
  // the projects folder.
  for (const fs::path& p : home::list_projects(s.recent, {})) {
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
  return ok_reply(ui_kit::words::in_desktop_words_owned(fmt::format(
                      "{} project{}, as the projects screen lists them: the recent ones newest first, then the rest "
                      "of the projects folder. open_project opens one by its path; yours are the ones you recorded "
                      "(delete_project can move them to the Trash).",
                      n, n == 1 ? "" : "s")),
                  json::Value::object({{"projects", std::move(entries)}}));
}

Opening open(Host& host, const json::Value& args) {
  const json::Value* given = args.is_object() && args.contains("path") ? &args["path"] : nullptr;
  const std::string text = given && given->is_string() ? std::string(unicode::trim(given->get<std::string>())) : std::string();
  fs::path path;
  bool fresh = false;
  if (text.empty() || lower(text) == "latest") {
    auto newest = newest_openable(host.settings().recent);
    if (!newest) newest = newest_openable(home::list_projects(host.settings().recent, {}));
    if (!newest)
      return Reply::error("no_projects", "There are no projects yet: the person records one in Palvoro first.");
    path = *newest;
  } else if (lower(text) == "new") {
    fresh = true;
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
  // A video or a PDF becomes a project of its own, as the person's import makes one.
  if (!fresh && home::is_openable_file(path)) fresh = true;
  ProjectOpen wanted{path, fresh, host.open_project_folder(), std::chrono::steady_clock::now() + kOpenDeadline};
  if (fresh) {
    if (auto busy = host.editor_busy()) return Reply::error_with_text("busy", std::move(*busy));
    if (host.importing()) return Reply::error("busy", "A video is being imported; try again in a moment.");
    // The question stands for the project made before it: a second one is
    // made only once the person has answered.
    if (host.asking_to_save())
      return Reply::error("busy", "The person is being asked whether to save the open project; try again once they "
                                  "have answered.");
    host.new_project(path);
    if (auto r = check(host, wanted)) return *r;
    return wanted;
  }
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
  bool there = !wanted.fresh && open && wire::same_path_components(*open, wanted.path);
  if (wanted.fresh) {
    if (host.importing()) return std::nullopt;
    const auto made = host.last_made_project();
    const auto folder = host.project_folder();
    there = made && wire::same_path_components(made->source, wanted.path) && folder &&
            wire::same_path_components(made->folder, *folder) &&
            !(wanted.previous && wire::same_path_components(*wanted.previous, made->folder));
  }
  if (there) {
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
  const std::string kept = wanted.previous ? home::project_label(*wanted.previous) : std::string("the open project");
  if (!wanted.fresh && host.open_withdrawn(wanted.path)) {
    return Reply::error_with_text(
        "cancelled", fmt::format("{} wasn't opened: asked whether to save the changes to \u201c{}\u201d first, the "
                                 "person cancelled and kept it open.",
                                 home::project_label(wanted.path), kept));
  }
  if (wanted.fresh) {
    // A new project is made before the open one is put away, so a Cancel
    // leaves it in the projects folder: the agent hears where, to open it
    // later or leave it to the person.
    const auto made = host.last_made_project();
    if (made && wire::same_path_components(made->source, wanted.path) && host.open_withdrawn(made->folder))
      return Reply::with_data(
          Reply::error_with_text(
              "cancelled",
              fmt::format("The new project wasn't opened: asked whether to save the changes to \u201c{}\u201d first, "
                          "the person cancelled and kept it open. The new project stays in the projects folder at "
                          "{}; open_project opens it.",
                          kept, made->folder.string())),
          json::Value::object({{"code", "cancelled"}, {"path", made->folder.string()}}));
  }
  if (auto why = host.open_refusal(wanted.path))
    // What is wrong comes first, in the words the person reads; the path
    // the agent asked for closes it.
    return Reply::error_with_text("open_failed", fmt::format("{} ({})", *why, wanted.path.string()));
  if (open || host.editor_busy() || host.opening_project()) return std::nullopt;
  if (wanted.path.empty()) return Reply::error("open_failed", "Couldn't make a blank project.");
  return Reply::error_with_text("open_failed", fmt::format("Couldn't open {}.", wanted.path.string()));
}

namespace {

// The agent's records let go of a project that went.
void forget_trashed(Host& host, const fs::path& recorded, const fs::path& path) {
  auto& s = host.settings();
  forget_project(s, recorded);
  forget_project(s, path);
  host.save_settings();
}

// The answer once the project is in the Trash.
Reply trashed_reply(Host& host, const fs::path& recorded, const fs::path& path,
                    const std::optional<fs::path>& recording_folder, const std::string& name, const std::string& suffix) {
  forget_trashed(host, recorded, path);
  std::error_code ec;
  json::Value recording_trashed = nullptr;
  if (recording_folder && !recording_folder->empty())
    recording_trashed = fs::symlink_status(*recording_folder, ec).type() == fs::file_type::not_found;
  return ok_reply(ui_kit::words::in_desktop_words_owned(fmt::format(
                      "Moved \u201c{}\u201d to the Trash{}. Restore it from the Trash.", name, suffix)),
                  json::Value::object({{"recording_trashed", recording_trashed}, {"trashed", path.string()}}));
}

}  // namespace

Removal remove(Host& host, std::string_view label, const json::Value& args) {
  const json::Value* given = args.is_object() && args.contains("path") ? &args["path"] : nullptr;
  if (!given || !given->is_string())
    return Reply::error("bad_arguments", "delete_project takes path: the project's path, \"latest\" or \"open\".");
  const std::string text(unicode::trim(given->get<std::string>()));
  auto& s = host.settings();
  std::error_code ec;
  fs::path path;
  if (text == "open") {
    auto folder = host.project_folder();
    if (!folder) return Reply::error("no_project", "No project is open (or the open recording has no project yet).");
    path = *folder;
  } else if (text == "latest") {
    const auto mine = std::find_if(s.agent_projects.begin(), s.agent_projects.end(), [&](const auto& a) {
      std::error_code e;
      return a.agent == label && fs::symlink_status(a.path, e).type() != fs::file_type::not_found && !e;
    });
    if (mine == s.agent_projects.end()) return Reply::error("not_found", "No project you recorded is still there.");
    path = mine->path;
  } else if (text.rfind("~/", 0) == 0) {
    auto home = home_dir();
    path = home ? *home / text.substr(2) : fs::path(text);
  } else {
    path = text;
  }
  const std::string name = home::project_label(path);
  const auto entry = std::find_if(s.agent_projects.begin(), s.agent_projects.end(),
                                  [&](const auto& a) { return home::same_path(a.path, path); });
  if (entry == s.agent_projects.end())
    return Reply::error_with_text(
        "not_yours", ui_kit::words::in_desktop_words_owned(fmt::format(
                         "You didn't record \u201c{}\u201d, so moving it to the Trash is the person's call: open it and "
                         "run_action delete-project to show them the Trash sheet.",
                         name)));
  if (entry->agent != label)
    return Reply::error_with_text(
        "not_yours", fmt::format("{} recorded \u201c{}\u201d, not you: open it and run_action delete-project to ask the "
                                 "person.",
                                 entry->agent, name));
  const fs::path recorded = entry->path;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found || ec) {
    forget_trashed(host, recorded, path);
    return Reply::error_with_text("not_found", fmt::format("\u201c{}\u201d isn't there any more.", name));
  }
  // Where its recording is, known before the move: afterwards the answer
  // says whether it is in the Trash too (inside the project, or moved on
  // its own), or stayed (another project plays from it).
  const sheets::TrashSheet sheet = sheets::trash_sheet_for(path);
  const std::optional<fs::path> recording_folder =
      sheet.analysis.empty() ? std::nullopt : std::optional<fs::path>(sheet.analysis.front().recording);
  if (auto open = host.project_folder(); open && home::same_path(*open, path)) {
    if (!host.recorder_idle()) return Reply::error("recording", "A recording is running into it; record_stop first.");
    if (!host.open_editor_path()) return Reply::error("no_project", "No project is open.");
    // The editor writes the project's edits first, behind the window: the
    // answer comes once they are on disk and the project moved.
    auto [giving, later] = kept_answer<Reply>();
    auto answer = std::make_shared<Answering<Reply>>(std::move(giving));
    Host* h = &host;
    host.trash_open_project(agent_label_short(label), [h, answer, recorded, path, recording_folder,
                                                       name](std::variant<fs::path, std::string> trashed) {
      if (auto* why = std::get_if<std::string>(&trashed)) {
        (void)answer->give(
            Reply::error_with_text("not_trashed", fmt::format("\u201c{}\u201d stayed: {}", name, *why)));
        return;
      }
      (void)answer->give(trashed_reply(*h, recorded, path, recording_folder, name, {}));
    });
    if (auto now = later.take()) return std::move(*now);
    return std::move(later);
  }
  if (home::is_project_busy(path))
    return Reply::error_with_text("open_elsewhere",
                                  fmt::format("\u201c{}\u201d is open in another Palvoro window, so it stays.", name));
  // The recording goes along only when it is a folder of its own that no
  // other known project uses.
  const std::optional<fs::path> recording = sheet.recording;
  if (auto moved = home::move_to_trash(path); !moved)
    return Reply::error_with_text("not_trashed",
                                  ui_kit::words::in_desktop_words_owned(fmt::format(
                                      "Couldn't move \u201c{}\u201d to the Trash: {}", name, moved.error().to_string())));
  std::string suffix;
  if (recording) {
    const bool moved = static_cast<bool>(home::move_to_trash(*recording));
    suffix = moved ? " with its recording" : " (its recording stayed: it couldn't be moved)";
  }
  host.notify(ui_kit::words::in_desktop_words_owned(
                  fmt::format("{} moved \u201c{}\u201d to the Trash", agent_identity(host.settings(), label).first, name)),
              ui_kit::words::in_desktop_words_owned("A take it recorded itself. Restore it from the Trash."));
  return trashed_reply(host, recorded, path, recording_folder, name, suffix);
}

}  // namespace palvoro::agents::projects
