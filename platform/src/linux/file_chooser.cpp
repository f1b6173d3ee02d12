/*
 * Shows a file, folder or save dialog and returns the chosen paths, asking the desktop portal over
 * D-Bus first and running zenity only where no portal answered. The portal's result has two layers
 * of optional: an empty outer one means no portal, so zenity gets its turn, while a present one
 * holding none means the person cancelled or the answer was refused, and no second dialog opens.
 * Paths from either dialog pass through checked_answer before a caller sees them. While a dialog
 * shows, the calling thread blocks and looks at a stop predicate about every 50 ms.
 */
#include "platform/src/shell/file_chooser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "base/src/file.h"
#include "base/src/function_ref.h"
#include "base/src/unicode.h"
#include "platform/src/linux/portal_session.h"

extern char** environ;

namespace palvoro::platform::shell {

namespace fs = std::filesystem;

namespace {

bool plain_text(const std::string& s) {
  // The view is given its length of 3, since without it the literal would end at the NUL and NUL
  // bytes in a name would pass.
  return !s.empty() && unicode::is_valid_utf8(s) && s.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos;
}

// "mp4" → "*.mp4 *.MP4": zenity's patterns match case by case.
std::string zenity_patterns(const FileFilter& f) {
  std::string out;
  for (const auto& ext : f.extensions) {
    std::string upper = ext;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    out += fmt::format("{}*.{} *.{}", out.empty() ? "" : " ", ext, upper);
  }
  return out;
}


// Filled by on_response while portal_chooser runs the loop. `done` tells a real answer from a wait
// that was given up; in `response`, 0 is success and other values are a cancel or another end.
struct PortalAnswer {
  bool done = false;
  std::uint32_t response = 2;
  std::vector<std::string> uris;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                 gpointer user) {
  auto* answer = static_cast<PortalAnswer*>(user);
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &response, &results);
  answer->done = true;
  answer->response = response;
  if (results) {
    const gchar** uris = nullptr;
    // "^a&s" allocates only the array; the strings still belong to `results`. They are therefore
    // copied first, the array alone is freed, and `results` is released last.
    if (g_variant_lookup(results, "uris", "^a&s", &uris) && uris)
      for (const gchar** u = uris; *u; ++u) answer->uris.emplace_back(*u);
    g_free(uris);
    g_variant_unref(results);
  }
}

// The bus name part of a request path: the unique name without its colon,
// dots as underscores.
std::string request_sender(const char* unique_name) {
  // For example ":1.42" becomes "1_42", the form the portal uses in its request paths.
  std::string out = unique_name ? unique_name : "";
  if (!out.empty() && out[0] == ':') out.erase(0, 1);
  std::replace(out.begin(), out.end(), '.', '_');
  return out;
}

// Returns a floating variant, which the options builder it is added to takes over. Adding
// `&patterns` to the outer list also ends that inner builder, so it needs no clearing here.
GVariant* portal_filters(const std::vector<FileFilter>& filters) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa(us))"));
  for (const auto& f : filters) {
    GVariantBuilder patterns;
    g_variant_builder_init(&patterns, G_VARIANT_TYPE("a(us)"));
    for (const auto& ext : f.extensions) {
      // Case-blind patterns: "*.[mM][pP]4".
      std::string glob = "*.";
      for (unsigned char c : ext) {
        // Only letters get a bracket pair. Digits and other characters go in as they are, so "mp4"
        // gives "[mM][pP]4".
        if (std::isalpha(c)) glob += fmt::format("[{}{}]", char(std::tolower(c)), char(std::toupper(c)));
        else glob += char(c);
      }
      // The 0 marks the entry as a glob pattern; 1 would mark a MIME type.
      g_variant_builder_add(&patterns, "(us)", 0u, glob.c_str());
    }
    g_variant_builder_add(&list, "(sa(us))", f.name.c_str(), &patterns);
  }
  return g_variant_builder_end(&list);
}

}  // namespace

namespace {

// Returns nullopt when no portal could be asked or it refused the call, and an empty ChosenPaths
// when the request was stopped, cancelled or answered with something unusable. after_portal relies
// on that difference to decide about zenity.
std::optional<ChosenPaths> portal_chooser(const ChooserRequest& request, FunctionRef<bool()> stopped) {
  auto address = session_bus_address();
  if (!address) return std::nullopt;
  GMainContext* context = g_main_context_new();
  // GDBus delivers signals to the context that was the thread's default at subscription. Pushing a
  // private one means that on_response runs only while this function iterates it, on this thread,
  // so `answer` needs no lock.
  g_main_context_push_thread_default(context);
  struct Cleanup {
    GMainContext* context;
    GDBusConnection* bus = nullptr;
    guint subscription = 0;
    // The order matters: unsubscribing comes first so that no later event reaches on_response,
    // then the connection is closed, and what is still queued is run off while the context exists.
    // The context must be popped before its last reference goes.
    ~Cleanup() {
      if (bus && subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
      if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
      }
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_pop_thread_default(context);
      g_main_context_unref(context);
    }
  } cleanup{context};

  GError* err = nullptr;
  cleanup.bus = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                           G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  // Success is judged by the connection alone. Clearing also resets `err` to null, which it must
  // be before call_until is handed it below.
  g_clear_error(&err);
  if (!cleanup.bus) return std::nullopt;
  GDBusConnection* bus = cleanup.bus;

  // The counter keeps tokens apart when one process opens several choosers, also from different
  // threads. Process 4242's first request gets "palvoro4242_1", and on a connection named ":1.42"
  // its path ends in "/1_42/palvoro4242_1".
  static std::atomic<unsigned> counter{0};
  const std::string token = fmt::format("palvoro{}_{}", ::getpid(), ++counter);
  PortalAnswer answer;
  auto subscribe = [&](const std::string& path) {
    // The old subscription is dropped first, so at most one is live and Cleanup has a single id to
    // release.
    if (cleanup.subscription) g_dbus_connection_signal_unsubscribe(bus, cleanup.subscription);
    cleanup.subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.portal.Desktop", "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  };
  // Subscribed before asking, so that a quick answer is not missed.
  std::string handle = "/org/freedesktop/portal/desktop/request/" +
                       request_sender(g_dbus_connection_get_unique_name(bus)) + "/" + token;
  subscribe(handle);

  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "modal", g_variant_new_boolean(TRUE));
  if (request.kind == ChooserKind::Folder)
    g_variant_builder_add(&options, "{sv}", "directory", g_variant_new_boolean(TRUE));
  if (request.kind == ChooserKind::OpenFiles)
    g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(TRUE));
  if (!request.filters.empty())
    g_variant_builder_add(&options, "{sv}", "filters", portal_filters(request.filters));
  // Sent as a byte string with its closing NUL, because a path need not be valid UTF-8, which a
  // D-Bus string must be.
  if (request.start_folder)
    g_variant_builder_add(&options, "{sv}", "current_folder", g_variant_new_bytestring(request.start_folder->c_str()));
  if (request.kind == ChooserKind::SaveFile && request.suggested_name)
    g_variant_builder_add(&options, "{sv}", "current_name", g_variant_new_string(request.suggested_name->c_str()));
  // Folders go through OpenFile too; the "directory" option set above is what makes it a folder
  // chooser.
  const char* method = request.kind == ChooserKind::SaveFile ? "SaveFile" : "OpenFile";
  // The reply carries only the request's path, not the choice, which comes later in the Response
  // signal. The 5000 limit therefore covers the portal's acknowledgement and not the time the
  // person takes to choose.
  GVariant* reply = portal::call_until(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.FileChooser",
      method, g_variant_new("(ssa{sv})", "", request.title.c_str(), &options), G_VARIANT_TYPE("(o)"), 5000, stopped,
      &err);
  if (!reply) {
    g_clear_error(&err);
    if (!stopped()) return std::nullopt;
    // Given up while the call was out: a dialog the portal may have shown
    // meanwhile is closed, and the chooser counts as cancelled.
    g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", handle.c_str(), "org.freedesktop.portal.Request",
                           "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
    // The Close call is only queued until it is flushed; without this, Cleanup could close the
    // connection before the message left.
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return ChosenPaths();
  }
  const gchar* returned = nullptr;
  g_variant_get(reply, "(&o)", &returned);
  if (returned && handle != returned) {
    // An older portal picks its own request path.
    handle = returned;
    subscribe(handle);
  }
  g_variant_unref(reply);

  // Wakes the loop so that the stop flag is seen while the chooser shows.
  GSource* tick = g_timeout_source_new(50);
  g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr, nullptr);
  g_source_attach(tick, context);
  while (!answer.done && !stopped() && !g_dbus_connection_is_closed(bus)) g_main_context_iteration(context, TRUE);
  g_source_destroy(tick);
  g_source_unref(tick);

  // Reached when the wait was stopped or the bus went away. Both count as a cancel, so zenity does
  // not pop up after a portal dialog was already shown; Close is sent only if the bus is still
  // there.
  if (!answer.done) {
    if (!g_dbus_connection_is_closed(bus))
      g_dbus_connection_call(bus, "org.freedesktop.portal.Desktop", handle.c_str(), "org.freedesktop.portal.Request",
                             "Close", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return ChosenPaths();
  }
  if (answer.response != 0 || answer.uris.empty()) return ChosenPaths();
  std::vector<fs::path> paths;
  for (const auto& uri : answer.uris) {
    gchar* file = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (!file) return ChosenPaths();  // not a local file
    paths.emplace_back(file);
    g_free(file);
  }
  return checked_answer(request.kind, std::move(paths));
}

// Runs zenity and collects what it prints; none when it could not start,
// was cancelled (its exit status) or `stop` rose (it is ended).
std::optional<std::string> run_zenity(const std::vector<std::string>& args, FunctionRef<bool()> stopped) {
  std::vector<std::string> argv{"zenity"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // These pointers lead into the strings of `argv`, so `argv` must not change from here until the
  // spawn.
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  auto out = open_pipe();
  if (!out) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out->write.fd(), 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, raw[0], &fa, nullptr, raw.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's copy of the write end must go, or the read below would never see end of file once
  // zenity exits.
  out->write = File();
  if (rc != 0) return std::nullopt;
  std::string printed;
  bool ended = false;
  for (;;) {
    if (stopped()) {
      ended = true;
      ::kill(pid, SIGTERM);
      break;
    }
    pollfd p{out->read.fd(), POLLIN, 0};
    // Waits at most 50 ms, so that `stopped` is tested again even while zenity prints nothing.
    const int ready = ::poll(&p, 1, 50);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buf[4096];
    auto n = out->read.read_some(std::span<char>(buf, sizeof buf));
    if (!n || *n == 0) break;
    // Past 1 MiB the output is still read but dropped, so that zenity does not stall on a full
    // pipe.
    if (printed.size() < (1u << 20)) printed.append(buf, *n);
  }
  // Closed before the wait: a child still writing then gets an error instead of blocking on a pipe
  // nobody reads, which would hang waitpid.
  out->read = File();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return printed;
}

}  // namespace

// The address in the environment wins; otherwise the usual socket in the runtime folder is used if
// it exists. With neither, portal_chooser gives up at once and zenity is tried.
std::optional<std::string> session_bus_address() {
  if (const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS"); env && *env) return std::string(env);
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    std::error_code ec;
    const fs::path socket = fs::path(run) / "bus";
    if (fs::exists(socket, ec)) return "unix:path=" + socket.string();
  }
  return std::nullopt;
}

// Accepts all paths or none: one bad entry refuses the whole answer. Every kind but OpenFiles must
// bring exactly one path.
ChosenPaths checked_answer(ChooserKind kind, std::vector<fs::path> paths) {
  if (paths.empty() || (kind != ChooserKind::OpenFiles && paths.size() != 1)) return std::nullopt;
  for (const auto& p : paths) {
    if (!p.is_absolute() || !plain_text(p.string())) return std::nullopt;
    // A path such as "/home/a/" ends in a slash and has no file name, so it can only stand for a
    // folder.
    if (kind != ChooserKind::Folder && !p.has_filename()) return std::nullopt;
    std::error_code ec;
    switch (kind) {
      case ChooserKind::OpenFile:
      case ChooserKind::OpenFiles:
        if (!fs::is_regular_file(p, ec)) return std::nullopt;
        break;
      case ChooserKind::Folder:
        if (!fs::is_directory(p, ec)) return std::nullopt;
        break;
      case ChooserKind::SaveFile:
        // The file to save need not exist yet, but its folder must, and the name must not already
        // belong to a folder.
        if (!fs::is_directory(p.parent_path(), ec) || fs::is_directory(p, ec)) return std::nullopt;
        break;
    }
  }
  return paths;
}

ChosenPaths paths_from_zenity(ChooserKind kind, std::string_view printed) {
  if (!printed.empty() && printed.back() == '\n') printed.remove_suffix(1);
  std::vector<fs::path> paths;
  if (kind == ChooserKind::OpenFiles) {
    std::size_t start = 0;
    // With "/a/x\n/a/y" (9 characters) the first path ends at 4 and the next starts at 5; `end` is
    // then capped at 9, `start` becomes 10 and the loop ends. Empty output yields one empty path,
    // which checked_answer refuses.
    while (start <= printed.size()) {
      const std::size_t end = std::min(printed.find('\n', start), printed.size());
      paths.emplace_back(std::string(printed.substr(start, end - start)));
      start = end + 1;
    }
    // A newline inside a file name would look like a separator. The dialog picks from one folder,
    // so a differing parent reveals this: "/a/x\ny" splits into "/a/x" and "y", whose parent is
    // empty.
    for (const auto& p : paths)
      if (p.parent_path() != paths.front().parent_path()) return std::nullopt;
  } else {
    if (printed.find('\n') != std::string_view::npos) return std::nullopt;
    paths.emplace_back(std::string(printed));
  }
  return checked_answer(kind, std::move(paths));
}

std::vector<std::string> zenity_arguments(const ChooserRequest& request) {
  std::vector<std::string> args{"--file-selection", "--title=" + request.title};
  switch (request.kind) {
    case ChooserKind::OpenFile: break;
    case ChooserKind::OpenFiles:
      // The newline must match the character that paths_from_zenity splits at.
      args.insert(args.end(), {"--multiple", "--separator=\n"});
      break;
    case ChooserKind::SaveFile:
      args.insert(args.end(), {"--save", "--confirm-overwrite"});
      break;
    case ChooserKind::Folder:
      args.push_back("--directory");
      break;
  }
  for (const auto& f : request.filters) args.push_back("--file-filter=" + f.name + " | " + zenity_patterns(f));
  // zenity opens a folder given with a closing slash, and fills in the name
  // after it.
  if (request.start_folder || request.suggested_name) {
    // Appending an empty component adds the closing slash: "/home/a" becomes "/home/a/", and with
    // the suggested name "clip.mp4" a save dialog gets "/home/a/clip.mp4".
    std::string at = request.start_folder ? (*request.start_folder / "").string() : std::string();
    if (request.kind == ChooserKind::SaveFile && request.suggested_name) at += *request.suggested_name;
    args.push_back("--filename=" + at);
  }
  return args;
}

namespace {

// The portal's answer, or zenity's where no portal answered.
ChosenPaths after_portal(const ChooserRequest& request, std::optional<ChosenPaths> portal,
                         FunctionRef<bool()> stopped) {
  // Any present value is final, even one holding none, because the person has then already dealt
  // with a dialog or the request was stopped.
  if (portal) return std::move(*portal);
  if (stopped()) return std::nullopt;
  auto printed = run_zenity(zenity_arguments(request), stopped);
  if (!printed) return std::nullopt;
  return paths_from_zenity(request.kind, *printed);
}

}  // namespace

ChosenPaths run_file_chooser(const ChooserRequest& request, const std::atomic<bool>& stop) {
  return after_portal(request, portal_file_chooser(request, stop),
                      [&] { return stop.load() || portal::requests_ended(); });
}

ChosenPaths run_file_chooser(const ChooserRequest& request, const CancelFlag& stop) {
  auto stopped = [&] { return stop.is_cancelled() || portal::requests_ended(); };
  return after_portal(request, portal_chooser(request, stopped), stopped);
}

// The portal alone, without zenity: an empty outer optional leaves the choice of a fallback to the
// caller.
std::optional<ChosenPaths> portal_file_chooser(const ChooserRequest& request, const std::atomic<bool>& stop) {
  return portal_chooser(request, [&] { return stop.load() || portal::requests_ended(); });
}

}  // namespace palvoro::platform::shell
