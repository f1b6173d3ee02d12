/*
 * Connects the program to the Linux desktop through files, helper programs and D-Bus. Registration
 * writes a desktop entry and makes it the handler of the program's links; later dock updates
 * rewrite that entry only if its Exec line still names this program, so registration has to come
 * first. The login item is a separate autostart file whose state is read back from disk each time.
 * Taskbar progress goes out as a signal on a cached bus connection, while the file chooser runs as
 * a background job that answers by posting actions. The permission checks try the devices
 * themselves and look at the error.
 */
#include "app/src/app/shell_integration.h"
#include "platform/src/shell/file_chooser.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <gio/gio.h>

#include "app/src/native/actions.h"
#include "app/src/native/menu_model.h"
#include "base/src/dirs.h"
#include "base/src/file.h"
#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "platform/src/audio/audio_system.h"
#include "platform/src/process.h"

// Handed to posix_spawnp so that the child gets this process's environment, PATH and the desktop's
// variables included.
extern char** environ;

namespace palvoro::app {

namespace fs = std::filesystem;

namespace {

// Runs a program with an argument vector and waits for it; its exit status,
// or -1 when it could not be started.
int run_and_wait(const std::vector<std::string>& argv, std::string* output = nullptr) {
  // The pointers refer into `argv`, which must outlive the spawn call. The vector needs at least
  // the program's name, since args[0] is what gets run.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::optional<Pipe> pipe;
  // If no pipe can be made the program still runs, with its output discarded and `output` left as
  // it was.
  if (output) {
    if (auto made = open_pipe()) pipe = std::move(*made);
  }
  // The child gets /dev/null for input and errors, so a helper can neither wait for typing nor
  // write to this program's terminal.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (pipe) {
    posix_spawn_file_actions_adddup2(&fa, pipe->write.fd(), 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end has to go before reading: while it is open, the read below
  // would never see the end of the output.
  if (pipe) pipe->write = File();
  if (rc != 0) return -1;
  if (pipe && output) {
    char buf[4096];
    // The size is checked before each read, so the text may pass 65536 by up to 4095 bytes; the
    // rest is not read.
    while (output->size() < 65536) {
      auto n = pipe->read.read_some(std::span<char>(buf, sizeof buf));
      if (!n || *n == 0) break;
      output->append(buf, *n);
    }
    // Closing the read end before waiting matters when reading stopped early: a child still
    // writing gets an error instead of blocking on a full pipe, which would leave waitpid waiting
    // forever.
    pipe->read = File();
  }
  int status = 0;
  // A signal handled by this thread can interrupt the wait; it is taken up again so that the child
  // is reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit status and also gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The base directory rules ask for absolute paths, so a relative or empty variable is ignored and
// the default under the home folder is used.
fs::path data_home() {
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') return x;
  return home_dir().value_or("/") / ".local" / "share";
}

// Same rule as data_home: only an absolute XDG_CONFIG_HOME counts.
fs::path config_home() {
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return x;
  return home_dir().value_or("/") / ".config";
}

// A desktop entry's Exec argument: quoted, with the characters the format
// reserves escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Failures of every kind become nullopt, so callers treat an unreadable file like a missing one.
std::optional<std::string> read_small(const fs::path& p) {
  auto t = fsutil::read_file(p, fsutil::own_file(1 << 20));
  if (!t) return std::nullopt;
  return *t;
}

// Gives the first Exec line, key included, or an empty string. In the entries written here the
// main group comes first, so this is the program's own command and not that of a desktop action.
std::string exec_line(const std::string& entry) {
  std::istringstream in(entry);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Exec=", 0) == 0) return line;
  return {};
}

}  // namespace

// True means that xdg-open was started, not that the target could be opened.
bool shell::open(const std::string& target) {
  return platform::start_detached("xdg-open", {target}).has_value();
}

// ---------------------------------------------------------------------------

namespace {

// A value of a desktop entry's key, escaped as the format asks.
std::string entry_value(const std::string& s) {
  // The backslash is escaped along with the control characters, otherwise a literal backslash
  // followed by n would be read back as a line break.
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else out.push_back(c);
  }
  return out;
}

// One argument of an Exec line. Plain words (a path of letters, digits and
// the usual punctuation, a link) stand unquoted: the desktop's launchers
// and xdg-open's own reading of the entry (which splits at spaces and knows
// no quotes) both run them. Anything else is quoted, with a per cent sign
// doubled so that it is not read as a field code.
std::string exec_argument(const std::string& s) {
  // An empty argument is not plain: unquoted it would vanish from the command line, so it becomes
  // a pair of quotes.
  const bool plain = !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._+,:@=-").find(c) != std::string_view::npos;
  });
  if (plain) return s;
  std::string out;
  for (char c : s) {
    if (c == '%') out.push_back('%');
    out.push_back(c);
  }
  // The two escapes belong to two layers and their order matters: quoting is undone last by the
  // reader, so it is applied first. The path /a b$ becomes "/a b\$" after quoting and "/a b\\$" as
  // the entry's value; /50% off becomes "/50%% off".
  return entry_value(quoted(std::as_const(out)));
}

// The lines of the main group the program wrote into its entry before it
// had an ID of its own, but Exec and Actions: an entry at the packaged
// entry's ID holding exactly these is one this program wrote.
constexpr std::string_view kOldEntryLines[] = {
    "Type=Application",
    "Name=Palvoro",
    "GenericName=Screen Recorder",
    "Comment=Record your screen and make product demos",
    "Icon=palvoro",
    "Terminal=false",
    "Categories=AudioVideo;Video;Recorder;",
    "MimeType=x-scheme-handler/palvoro;x-scheme-handler/dovizedadazora;",
    "StartupWMClass=palvoro",
    "StartupNotify=true",
};

// These names have to agree with the MimeType line in desktop_entry, which is how the entry claims
// the links it is made the default for.
constexpr std::string_view kSchemes[] = {"x-scheme-handler/palvoro", "x-scheme-handler/dovizedadazora"};

}  // namespace

// Builds the whole entry as text without touching the disk. The `action` helper fills two strings
// in step: `actions` lists the IDs for the main group, `bodies` holds one group per ID. Two recent
// files give "recent-1;recent-2;" followed by the tasks' words, and an ID without its group, or
// the reverse, would be a broken action.
std::string desktop_entry(const fs::path& program, const dock::Content& content) {
  const std::string exe = exec_argument(program.string());
  std::string actions, bodies;
  auto action = [&](const std::string& id, const std::string& name, const std::string& argument) {
    actions += id + ";";
    bodies += fmt::format("\n[Desktop Action {}]\nName={}\nExec={} {}\n", id, entry_value(name), exe,
                          exec_argument(argument));
  };
  for (std::size_t i = 0; i < content.recent.size(); ++i)
    action(fmt::format("recent-{}", i + 1), content.recent[i].label, content.recent[i].path.string());
  for (const dock::Task& t : content.tasks) {
    // The task's link word names its action.
    const std::string_view word = std::string_view(t.argument).substr(t.argument.rfind('/') + 1);
    // With no slash in the argument, rfind gives npos and npos + 1 wraps to 0, so the whole
    // argument becomes the ID.
    action(std::string(word), t.title, t.argument);
  }
  // The main group must stay first and Exec must start its line, because exec_line compares
  // entries by the first such line. The Name differs from the one in kOldEntryLines, so
  // is_old_own_entry does not take this entry for an old one.
  return fmt::format(
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Palvoro (source build)\n"
      "GenericName=Screen Recorder\n"
      "Comment=Record your screen and make product demos\n"
      "Exec={} %u\n"
      "Icon=palvoro\n"
      "Terminal=false\n"
      "Categories=AudioVideo;Video;Recorder;\n"
      "MimeType=x-scheme-handler/palvoro;x-scheme-handler/dovizedadazora;\n"
      "StartupWMClass=palvoro\n"
      "StartupNotify=true\n"
      "Actions={}\n"
      "{}",
      exe, actions, bodies);
}

// The form used for registration, with the dock content of a default NativeStatus. Its Exec line
// is the same as with real content, which is what update_dock relies on.
std::string desktop_entry(const fs::path& program) { return desktop_entry(program, dock_content(NativeStatus{})); }

fs::path desktop_entry_path() { return data_home() / "applications" / kOwnDesktopId; }

// Looks for the package's entry relative to the program: /usr/bin/palvoro leads to
// /usr/share/applications. A program outside a folder named bin never counts as packaged.
bool uses_packaged_entry(const fs::path& program) {
  const fs::path prefix = program.parent_path().parent_path();
  std::error_code ec;
  return program.parent_path().filename() == "bin" &&
         fs::is_regular_file(prefix / "share" / "applications" / kPackagedDesktopId, ec);
}

// Strict on purpose of telling the person's own edits apart: the main group must hold the known
// lines in the known order, with nothing added or missing. Exec is checked by its shape and
// Actions is skipped, because both vary between copies.
bool is_old_own_entry(std::string_view text) {
  std::vector<std::string_view> lines;
  bool exec_ok = false, in_main = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    // A last line without a line break ends at the end of the text; `at` then passes the size and
    // stops the loop.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.starts_with('[')) {
      // The next group ends the reading, so the contents of action groups play no part in the
      // decision.
      if (in_main) break;
      if (line != "[Desktop Entry]") return false;
      in_main = true;
      continue;
    }
    if (!in_main || line.empty()) continue;
    if (line.starts_with("Exec=")) {
      // The program's path in double quotes, then the link.
      exec_ok = line.size() > 16 && line.substr(5, 2) == "\"/" && line.ends_with("/Palvoro\" %u");
      continue;
    }
    if (line.starts_with("Actions=")) continue;
    lines.push_back(line);
  }
  return exec_ok && std::equal(lines.begin(), lines.end(), std::begin(kOldEntryLines), std::end(kOldEntryLines));
}

// Returns the list with `id` taken out of the lines for this program's schemes, in the default and
// added groups only. Other lines are copied as they are, so a text that never names `id` there
// normally comes back equal and the caller can skip writing.
std::string without_handler(std::string_view mimeapps, std::string_view id) {
  std::string out;
  bool in_group = false;
  for (std::size_t at = 0; at < mimeapps.size();) {
    std::size_t end = mimeapps.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) end = mimeapps.size();
    const std::string_view line = mimeapps.substr(at, end - at);
    at = end + 1;
    // Adds a line break only where the input had one, so a file without a final line break does
    // not gain one.
    auto keep = [&](std::string_view l) {
      out.append(l);
      if (!last) out.push_back('\n');
    };
    if (line.starts_with('[')) {
      in_group = line == "[Default Applications]" || line == "[Added Associations]";
      keep(line);
      continue;
    }
    const std::size_t eq = line.find('=');
    const bool ours = in_group && eq != std::string_view::npos &&
                      std::find(std::begin(kSchemes), std::end(kSchemes), line.substr(0, eq)) != std::end(kSchemes);
    if (!ours) {
      keep(line);
      continue;
    }
    // The handlers are rebuilt one by one without `id` and without empty pieces, each followed by
    // a semicolon. For the ID a.desktop, "a.desktop;b.desktop" becomes "b.desktop;".
    std::string rest;
    std::string_view ids = line.substr(eq + 1);
    while (!ids.empty()) {
      const std::size_t semi = ids.find(';');
      const std::string_view one = ids.substr(0, semi);
      if (!one.empty() && one != id) rest += std::string(one) + ";";
      if (semi == std::string_view::npos) break;
      ids.remove_prefix(semi + 1);
    }
    // When no handler remains the whole line goes, rather than leaving a key with an empty value.
    if (!rest.empty()) keep(std::string(line.substr(0, eq + 1)) + rest);
  }
  return out;
}

namespace {

// Takes an entry this program wrote at the packaged entry's ID, before it had
// one of its own, out of the person's folder (it would hide the package's),
// with the lines that made it the links' handler. An entry of the person's
// own making at that ID stays as it is.
void remove_old_own_entry() {
  const fs::path old = data_home() / "applications" / kPackagedDesktopId;
  const auto text = read_small(old);
  // Both conditions protect an entry the person made: it is removed only when its text could be
  // read and matches the old form.
  if (!text || !is_old_own_entry(*text)) return;
  std::error_code ec;
  // If the entry could not be removed, the handler lists stay untouched, so they do not lose an
  // entry that is still there.
  if (!fs::remove(old, ec)) return;
  for (const fs::path& list : {config_home() / "mimeapps.list", data_home() / "applications" / "mimeapps.list"}) {
    const auto before = read_small(list);
    if (!before) continue;
    const std::string after = without_handler(*before, kPackagedDesktopId);
    // The file belongs to the whole desktop, so it is written only when a line really changed, and
    // atomically so that readers never see half of it.
    if (after != *before) (void)fsutil::write_atomic(list, after);
  }
  (void)run_and_wait({"update-desktop-database", old.parent_path().string()});
}

}  // namespace

// Returns true only when a new entry was written. An old entry is cleared first, even for a
// packaged copy, since it would otherwise hide the package's.
bool register_url_scheme(const fs::path& program) {
  remove_old_own_entry();
  // An installed copy is the package's entry's: it writes none of its own.
  if (uses_packaged_entry(program)) return false;
  const fs::path path = desktop_entry_path();
  const std::string entry = desktop_entry(program);
  const auto existing = read_small(path);
  // Only the command is compared, so a start from the same place costs no helper programs.
  // Differences in the actions are left to update_dock.
  if (existing && exec_line(*existing) == exec_line(entry)) return false;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (!fsutil::write_atomic(path, entry)) return false;
  // Runs after the entry is on disk, as the default handler is named by that file's ID. Failures
  // are ignored: the entry itself already states the links it handles.
  for (std::string_view scheme : kSchemes)
    (void)run_and_wait({"xdg-mime", "default", kOwnDesktopId, std::string(scheme)});
  (void)run_and_wait({"update-desktop-database", path.parent_path().string()});
  return true;
}

bool update_dock(const fs::path& program, const dock::Content& content) {
  if (dock::unchanged(content)) return false;
  // Only this program's own registered entry is rewritten: another copy's,
  // or none at all (a build that was never registered), is left alone.
  const fs::path path = desktop_entry_path();
  const auto existing = read_small(path);
  const std::string entry = desktop_entry(program, content);
  // The Exec line carries the program's path, so a differing one means the entry belongs to a copy
  // elsewhere.
  if (!existing || exec_line(*existing) != exec_line(entry)) return false;
  // An entry that already has the right text is not rewritten but still counts as done. The
  // content is remembered only after this point, so a failed write is tried again on the next
  // call.
  if (*existing != entry && !fsutil::write_atomic(path, entry)) return false;
  dock::remember(content);
  return true;
}

// ---------------------------------------------------------------------------

bool login_item::supported(const fs::path& program) {
  // A program inside a CMake build tree is refused: each folder from the program up to the root is
  // searched for the build's cache file.
  if (program.empty()) return false;
  std::error_code ec;
  for (fs::path p = program.parent_path(); !p.empty(); p = p.parent_path()) {
    if (fs::exists(p / "CMakeCache.txt", ec)) return false;
    // The root is its own parent, so without this stop the loop would never end for an absolute
    // path.
    if (p == p.root_path()) break;
  }
  return true;
}

fs::path login_item::autostart_path() { return config_home() / "autostart" / "palvoro.desktop"; }

// Reads the answer from the autostart file each time, since the desktop's settings may change it.
// The order of the checks matters: a file naming another program is OtherCopy even if it is also
// switched off.
LoginItemState login_item::state(const fs::path& program) {
  if (!supported(program)) return LoginItemState::Unsupported;
  auto text = read_small(autostart_path());
  if (!text) return LoginItemState::Off;
  if (exec_line(*text).find(program.string()) == std::string::npos) return LoginItemState::OtherCopy;
  std::istringstream in(*text);
  std::string line;
  // Desktops can switch an entry off by a line inside it instead of deleting it; either of these
  // two lines counts.
  while (std::getline(in, line))
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return LoginItemState::TurnedOffElsewhere;
  return LoginItemState::On;
}

Result<LoginItemState> login_item::set(const fs::path& program, bool on) {
  if (!supported(program))
    return fail("Open at login works only for an installed Palvoro, not for a development build.");
  const fs::path path = autostart_path();
  if (on) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const std::string entry = fmt::format(
        "[Desktop Entry]\nType=Application\nName=Palvoro\nTryExec={}\nExec={} --at-login\nIcon=palvoro\n"
        "Terminal=false\nX-GNOME-Autostart-enabled=true\nStartupWMClass=palvoro\n",
        program.string(), quoted(program.string()));
    if (!fsutil::write_atomic(path, entry)) return fail("The desktop didn\u2019t change the startup app.");
  } else {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so turning the item off twice succeeds.
    fs::remove(path, ec);
    if (ec) return fail("The desktop didn\u2019t change the startup app.");
  }
  // The result is read back from disk rather than assumed from `on`, so the caller shows what the
  // desktop will find.
  return state(program);
}

// ---------------------------------------------------------------------------

namespace {
// The words are used both as folder names of the local help and in web addresses, so the two sets
// of pages need the same layout. Topic 0 and unknown topics give an empty word, which means the
// front page.
std::string_view topic_word(std::uint8_t topic) {
  switch (topic) {
    case 1: return "first-video";
    case 2: return "permissions";
    case 3: return "shortcuts";
    case 4: return "help";
    case 5: return "support";
    default: return {};
  }
}
}  // namespace

std::string help::online_page(std::uint8_t topic) {
  auto w = topic_word(topic);
  return w.empty() ? std::string(kDocsBase) : fmt::format("{}{}/", kDocsBase, w);
}

std::optional<fs::path> help::local_folder(const fs::path& program) {
  if (program.empty()) return std::nullopt;
  const fs::path candidate = program.parent_path() / "help";
  std::error_code ec;
  // A folder without a front page does not count as help, so the caller falls back to the online
  // pages.
  if (!fs::exists(candidate / "index.html", ec)) return std::nullopt;
  auto canonical = fs::canonical(candidate, ec);
  if (ec) return std::nullopt;
  return canonical;
}

fs::path help::local_page(std::uint8_t topic, const fs::path& folder) {
  auto w = topic_word(topic);
  return w.empty() ? folder / "index.html" : folder / std::string(w) / "index.html";
}

void open_help(std::uint8_t topic) {
  auto folder = help::local_folder(platform::current_program().value_or(fs::path()));
  if (!folder) {
    (void)shell::open(help::online_page(topic));
    return;
  }
  // Reached only with local help present; if the opener cannot be started for the page, the online
  // front page is tried instead of the topic.
  if (!shell::open(help::local_page(topic, *folder).string())) (void)shell::open(help::kDocsBase);
}

// ---------------------------------------------------------------------------

std::optional<fs::path> existing_ancestor(const fs::path& start) {
  std::error_code ec;
  for (fs::path p = start; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ec)) return p;
    if (p == p.root_path()) break;
  }
  return std::nullopt;
}

namespace {

using platform::shell::session_bus_address;

GDBusConnection* connect_session_bus(const std::string& address, std::string* error) {
  GError* err = nullptr;
  // The message-bus flag makes GLib register the connection with the bus daemon, which a bus needs
  // before it passes messages on. The caller owns the returned reference; on failure it gets null
  // and, if asked for, a text.
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  if (!c && error) *error = err ? err->message : "the session bus did not answer";
  g_clear_error(&err);
  return c;
}

// The session bus of the UI thread, kept while its address stays the same.
GDBusConnection* ui_session_bus() {
  // Plain statics without a lock, so this may be called from one thread only.
  static std::string address;
  static GDBusConnection* connection = nullptr;
  auto now = session_bus_address();
  if (!now) return nullptr;
  // A closed connection or a changed address drops the old reference and sets the pointer to null,
  // which leads into the reconnect below. A failed connect also leaves null, so the next call
  // tries again.
  if (connection && (*now != address || g_dbus_connection_is_closed(connection))) g_clear_object(&connection);
  if (!connection) {
    connection = connect_session_bus(*now, nullptr);
    address = *now;
  }
  return connection;
}

}  // namespace

TaskbarStatus taskbar_status(std::optional<double> finishing, std::optional<double> exporting,
                             std::optional<double> quick_export, std::uint64_t attention_count) {
  TaskbarStatus out;
  // One bar stands for three kinds of work, with finishing first, then exporting, then the quick
  // export: exporting at 0.4 beside a quick export at 0.9 shows 0.4. Values are held to 0..1, and
  // one that is not finite shows as 0 but keeps the bar visible.
  if (auto v = finishing ? finishing : exporting ? exporting : quick_export)
    out.progress = std::isfinite(*v) ? std::clamp(*v, 0.0, 1.0) : 0.0;
  if (attention_count > 0) {
    // The text is capped while the number is not: 99 gives "99", and 100 gives "99+" with a count
    // of 100.
    out.badge = attention_count < 100 ? std::to_string(attention_count) : std::string("99+");
    out.count = attention_count;
  }
  return out;
}

void Taskbar::apply(const TaskbarStatus& status) {
  // Cheap to call often: an unchanged status sends nothing.
  if (applied_ && *applied_ == status) return;
  applied_ = status;
  GDBusConnection* bus = ui_session_bus();
  if (!bus) return;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // Value and visibility travel separately, so a missing progress is sent as 0.0 and hidden, which
  // also clears a bar shown earlier.
  g_variant_builder_add(&props, "{sv}", "progress", g_variant_new_double(status.progress.value_or(0.0)));
  g_variant_builder_add(&props, "{sv}", "progress-visible", g_variant_new_boolean(status.progress.has_value()));
  // The signal's count is signed, so a larger unsigned value is held at the maximum instead of
  // turning negative.
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(std::int64_t(std::min<std::uint64_t>(
                                                     status.count, std::uint64_t(INT64_MAX)))));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(status.badge.has_value()));
  GError* err = nullptr;
  // With no destination the signal is a broadcast that docks may listen to. Building the message
  // consumes `props`, and the call takes over the floating message, so neither is freed here.
  const bool sent = g_dbus_connection_emit_signal(bus, nullptr, "/app/palvoro/Palvoro",
                                                  "com.canonical.Unity.LauncherEntry", "Update",
                                                  g_variant_new("(sa{sv})", "application://palvoro.desktop", &props),
                                                  &err);
  g_clear_error(&err);
  // Forgetting the status after a failed send makes the next call with the same status try again.
  if (!sent) applied_.reset();
}

// ---------------------------------------------------------------------------
// The folder chooser

namespace {

// What the chooser of an import purpose offers (the chooser matches the
// extensions in either case).
std::vector<platform::shell::FileFilter> import_filters(FolderPurpose purpose) {
  if (purpose == FolderPurpose::ImportPdf) return {{"PDF", {"pdf"}}};
  return {{"Videos", {"mp4", "mov", "m4v", "mkv", "webm", "avi"}}};
}

}  // namespace

namespace {

// The chooser's own set: it answers through the program's actions, so no
// frame need run its answers. It is never destroyed, as a chooser may still
// be open while the program's statics go.
struct Picker {
  // The mutex guards `open` and the check-then-start sequence, so two callers cannot both find no
  // chooser and each start one.
  WindowJobs jobs;
  std::mutex mutex;
  WindowJob open;  // the chooser that is showing
};

Picker& picker() {
  static Picker* p = new Picker();
  return *p;
}

}  // namespace

// Returns at once; the chosen path arrives later as an action, and a cancelled chooser posts
// nothing.
ChooserStart pick_folder_async(const fs::path& start, FolderPurpose purpose) {
  Picker& p = picker();
  std::lock_guard lock(p.mutex);
  // One chooser at a time: while one is open (or still closing) it stays,
  // and this one is not shown.
  p.jobs.answer_ready();
  if (p.jobs.running() > 0) return ChooserStart::AlreadyOpen;
  // Resolved before the job starts and captured by value, so the job does not depend on `start`
  // living on.
  auto folder = existing_ancestor(start);
  // A chooser closes at its next look at the stop flag, and nothing is kept
  // from one that was not answered.
  p.open = p.jobs.start(
      "folder-picker", AtQuit::Stop,
      [folder, purpose](const CancelFlag& stop) {
        const bool file = purpose == FolderPurpose::ImportVideo || purpose == FolderPurpose::ImportPdf;
        const std::string title = purpose == FolderPurpose::OutputFolder  ? "Choose where new recordings are saved"
                                  : purpose == FolderPurpose::ImportVideo ? "Choose a video to make a project of"
                                  : purpose == FolderPurpose::ImportPdf   ? "Make slides from a PDF"
                                  : purpose == FolderPurpose::RawExport   ? "Export the raw recording files to\u2026"
                                                                          : "Choose a project (.palvoro) or a recording folder";
        platform::shell::ChooserRequest request;
        request.kind = file ? platform::shell::ChooserKind::OpenFile : platform::shell::ChooserKind::Folder;
        request.title = title;
        request.start_folder = folder;
        if (file) request.filters = import_filters(purpose);
        auto answer = platform::shell::run_file_chooser(request, stop);
        // The stop flag is looked at again after the chooser returns, so a path picked while the
        // program is closing it is not acted on.
        if (stop.is_cancelled() || !answer || answer->empty()) return;
        const fs::path chosen = answer->front();
        // The number tells the receiver how to treat the path: 1 for a video or PDF to import, 2
        // for a raw export, 0 for a project or recording folder.
        if (purpose == FolderPurpose::OutputFolder) actions::post(actions::SetRecordingsFolder{chosen});
        else
          actions::post(
              actions::OpenChosenPath{chosen, std::uint8_t(file ? 1 : purpose == FolderPurpose::RawExport ? 2 : 0)});
      },
      // The chosen path went as an action: nothing is left to answer.
      [] {});
  if (!p.open) return ChooserStart::NotStarted;
  return ChooserStart::Shown;
}

bool close_folder_picker_by(std::chrono::steady_clock::time_point deadline) {
  Picker& p = picker();
  {
    // The lock covers only the drop. Holding it through the wait below would block a caller of
    // pick_folder_async until the deadline.
    std::lock_guard lock(p.mutex);
    p.open.drop();
  }
  return p.jobs.settle_by(deadline);
}

// ---------------------------------------------------------------------------

std::string tour_video_source(const fs::path& program) {
  // The order of preference is the environment variable if not empty, then a video file beside the
  // program, then the web address.
  if (const char* env = std::getenv("PALVORO_TOUR_URL"); env && *env) return env;
  std::error_code ec;
  if (!program.empty() && fs::is_regular_file(program.parent_path() / "palvoro-tour.mp4", ec))
    return (program.parent_path() / "palvoro-tour.mp4").string();
  return "https://palvoro.app/tour/palvoro-tour-2.mp4";
}

std::string device_model() {
  // Read once and kept for the life of the program; initialising a local static is thread-safe.
  static const std::string model = [] {
    auto read = [](const char* p) {
      auto t = fsutil::read_file(p, fsutil::own_file(4096));
      // A missing or unreadable file gives an empty part. The trimming after the join then removes
      // the leftover space, so "Acme" with no product name gives "Acme", and two missing parts
      // give an empty string.
      std::string s = t ? *t : std::string();
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
      return s;
    };
    std::string joined = read("/sys/class/dmi/id/sys_vendor") + " " + read("/sys/class/dmi/id/product_name");
    while (!joined.empty() && joined.back() == ' ') joined.pop_back();
    while (!joined.empty() && joined.front() == ' ') joined.erase(0, 1);
    return joined;
  }();
  return model;
}

// ---------------------------------------------------------------------------

bool consent::camera_node_denied(const fs::path& node) {
  // Opens without waiting for the device. A camera in use fails with EBUSY and is therefore not
  // reported as denied.
  auto fd = File::open(node, O_RDWR | O_NONBLOCK);
  if (fd) return false;
  // Busy or missing is not a refusal; only the system's "no" is.
  const int code = fd.error().code().value();
  return code == EACCES || code == EPERM;
}

namespace {
// Goes through the steps of a real recording up to starting it, since a refusal may appear at any
// of them. Each failure counts as denied only when its kind says so; a missing microphone, for
// example, is not a refusal.
bool microphone_denied_once() {
  namespace audio = platform::audio;
  auto enumerator = audio::system().create_enumerator();
  if (!enumerator) return enumerator.error().kind() == ErrorKind::PermissionDenied;
  auto endpoint = (*enumerator)->default_endpoint(audio::Flow::Capture);
  if (!endpoint) return endpoint.error().kind() == ErrorKind::PermissionDenied;
  auto client = (*endpoint)->activate();
  if (!client) return client.error().kind() == ErrorKind::PermissionDenied;
  audio::WaveFormat format;
  auto st = (*client)->initialize(0, 200000, 0, format);
  if (!st) return st.error().kind() == ErrorKind::PermissionDenied;
  auto started = (*client)->start();
  if (!started) return started.error().kind() == ErrorKind::PermissionDenied;
  (void)(*client)->stop();
  return false;
}

// Denied means that there is at least one video node and every one of them refuses. One usable
// node settles it as allowed, and no node at all is not a denial.
bool camera_denied_once() {
  std::error_code ec;
  bool any = false;
  for (const auto& e : fs::directory_iterator("/dev", ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("video", 0) != 0) continue;
    any = true;
    if (!consent::camera_node_denied(e.path())) return false;
  }
  return any;
}
}  // namespace

bool consent::is_denied(Permission kind) {
  // A device allowed on the second look passes: the system may have just
  // granted it.
  switch (kind) {
    // The second look happens only after a first refusal, so an allowed device is opened just
    // once.
    case Permission::Microphone: return microphone_denied_once() && microphone_denied_once();
    case Permission::Camera: return camera_denied_once() && camera_denied_once();
    default: return false;
  }
}

// Words for the person to go with is_denied; kinds that are never denied get an empty text.
std::string consent::denied_hint(Permission kind) {
  switch (kind) {
    case Permission::Microphone:
      return "The sound server refused to record from the microphone. Check that your user may use it (the "
             "\u201caudio\u201d group, or your desktop\u2019s privacy settings).";
    case Permission::Camera:
      return "The camera\u2019s device could not be opened: your user may not use it. Add yourself to the "
             "\u201cvideo\u201d group, then log in again.";
    default: return {};
  }
}

}  // namespace palvoro::app
