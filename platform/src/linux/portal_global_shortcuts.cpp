// Global shortcuts through the desktop portal: a connection and a GLib main
// context of their own on a named thread, so that the portal's answers and
// the pressed shortcuts never wait for the program's other D-Bus work. Each
// binding opens a fresh session (closing the one before), since desktops
// bind a session's shortcuts once.
//
// Desktops keep a program's shortcuts from one start to the next, and some
// ask the person again (in a window of their own, over whatever is being
// recorded) whenever they are asked to bind: so a session that already
// lists every shortcut wanted keeps what is there, the person's own choice
// of keys included. Some desktops list nothing in a new session although
// they keep the shortcuts; for them what was asked is remembered in a file
// of ours, and a shortcut asked once with the same keys on the same desktop
// is not asked again. Only a shortcut that is new, or whose keys this
// program now asks differently, is bound.

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <utility>
#include <mutex>
#include <optional>

#include <gio/gio.h>

#include "base/src/fsutil.h"
#include "base/src/latest_slot.h"
#include "base/src/thread.h"
#include "platform/src/host/global_shortcuts.h"
#include "platform/src/linux/portal_session.h"

namespace palvoro::platform::global_shortcuts {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kEnded = "the global shortcuts ended before the desktop answered";
// How long the end waits for the connection to send what is left, and
// again for it to close.
constexpr std::chrono::milliseconds kEndBound{2000};

std::string error_text(GError* err) {
  std::string s = err && err->message ? err->message : "unknown error";
  if (err) g_error_free(err);
  return s;
}

// The object path of a request with `token`, as the portal makes it from our
// name on the bus; nothing once the connection is closed (it has no name
// then).
std::optional<std::string> request_path(GDBusConnection* bus, const std::string& token) {
  const gchar* unique = bus ? g_dbus_connection_get_unique_name(bus) : nullptr;
  if (!unique) return std::nullopt;
  std::string sender = unique;
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPath) + "/request/" + sender + "/" + token;
}

// What this program asked the desktop to bind, and with which keys, on each
// desktop (by its name): one "desktop<TAB>id<TAB>keys" line each.
class AskedShortcuts {
 public:
  explicit AskedShortcuts(std::filesystem::path file) : file_(std::move(file)) {
    const char* name = std::getenv("XDG_CURRENT_DESKTOP");
    desktop_ = name ? name : "";
    if (file_.empty()) return;
    auto text = fsutil::read_file(file_);
    if (!text) return;  // none yet, or unreadable: asked afresh
    std::size_t at = 0;
    // A few lines per desktop; a file grown past that is not ours.
    for (int lines = 0; at < text->size() && lines < 256; ++lines) {
      std::size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      const std::string line = text->substr(at, end - at);
      at = end + 1;
      const auto t1 = line.find('\t');
      const auto t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
      if (t2 == std::string::npos) continue;
      keys_[{line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1)}] = line.substr(t2 + 1);
    }
  }

  // The keys last asked for `id` on this desktop.
  std::optional<std::string> keys(const std::string& id) const {
    auto it = keys_.find({desktop_, id});
    if (it == keys_.end()) return std::nullopt;
    return it->second;
  }
  // Whether every one of `wanted` was asked before with the same keys.
  bool asked_all(const std::vector<Shortcut>& wanted) const {
    for (const Shortcut& s : wanted)
      if (keys(s.id) != s.preferred_trigger) return false;
    return !wanted.empty();
  }
  void note(const std::vector<Shortcut>& asked) {
    bool changed = false;
    for (const Shortcut& s : asked) {
      auto [it, added] = keys_.try_emplace({desktop_, s.id}, s.preferred_trigger);
      if (!added && it->second == s.preferred_trigger) continue;
      it->second = s.preferred_trigger;
      changed = true;
    }
    if (!changed || file_.empty()) return;
    std::string text;
    for (const auto& [key, keys] : keys_) {
      // Names with a tab or a line break would not read back.
      auto plain = [](const std::string& s) { return s.find_first_of("\t\n") == std::string::npos; };
      if (plain(key.first) && plain(key.second) && plain(keys))
        text += key.first + "\t" + key.second + "\t" + keys + "\n";
    }
    // Not kept: the desktop is asked once more at the next start.
    (void)fsutil::write_atomic(file_, text);
  }

 private:
  std::filesystem::path file_;
  std::string desktop_;
  std::map<std::pair<std::string, std::string>, std::string> keys_;
};

class PortalImpl;

// One request waiting for its Response signal.
struct Waiting {
  PortalImpl* portal = nullptr;
  std::function<void(std::uint32_t code, GVariant* results)> answer;
  guint subscription = 0;
};

struct Job {
  std::vector<Shortcut> shortcuts;
  std::function<void(Result<std::vector<std::string>>)> done;
};

class PortalImpl final : public Portal {
 public:
  PortalImpl(std::function<void(std::string_view)> activated, std::filesystem::path asked)
      : activated_(std::move(activated)), asked_(std::move(asked)) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    cancellable_ = g_cancellable_new();
  }

  ~PortalImpl() override {
    invoke([this] { g_main_loop_quit(loop_); });
    thread_.join();
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  Status start() {
    std::promise<Status> ready;
    auto ready_future = ready.get_future();
    auto thread = Thread::spawn("global-shortcuts", [this, &ready] { run(ready); });
    if (!thread) return fail(std::move(thread.error()));
    thread_ = std::move(*thread);
    Status st = ready_future.get();
    if (!st) thread_.join();
    return st;
  }

  void bind(std::vector<Shortcut> shortcuts, std::function<void(Result<std::vector<std::string>>)> done) override {
    auto job = std::make_shared<Job>(Job{std::move(shortcuts), std::move(done)});
    invoke([this, job] {
      if (ending_) {
        if (job->done) job->done(fail(Error(kEnded)));
        return;
      }
      if (busy_) {
        // Only the newest wish matters; the one it replaces is told so.
        (void)queued_.put(std::move(*job), [](const Job& replaced) {
          if (replaced.done) replaced.done(fail(Error("a newer set of shortcuts replaced it")));
        });
        return;
      }
      begin(std::move(*job));
    });
  }

 private:
  void invoke(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }

  void run(std::promise<Status>& ready) {
    g_main_context_push_thread_default(context_);
    Status st = connect();
    const bool ok = bool(st);
    ready.set_value(std::move(st));
    if (ok) {
      g_main_loop_run(loop_);
      end();
    }
    if (bus_) {
      g_object_unref(bus_);
      bus_ = nullptr;
    }
    // Let what the closing left behind run before the context goes.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
  }

  // The client is ending: what is out is given up and its jobs told so, the
  // session is closed and the connection with it. Neither a portal that
  // never answers nor a bus that stopped reading holds the end up: each wait
  // on the connection is bounded.
  void end() {
    ending_ = true;
    g_cancellable_cancel(cancellable_);
    if (waiting_) g_dbus_connection_signal_unsubscribe(bus_, waiting_);
    waiting_ = 0;
    if (activated_subscription_) g_dbus_connection_signal_unsubscribe(bus_, activated_subscription_);
    activated_subscription_ = 0;
    listing_ = nullptr;
    if (auto job = std::exchange(current_, nullptr); job && job->done) job->done(fail(Error(kEnded)));
    if (auto queued = queued_.take(); queued && queued->done) queued->done(fail(Error(kEnded)));
    close_session();
    // The session's Close goes out before the connection closes.
    g_dbus_connection_flush(
        bus_, nullptr, [](GObject*, GAsyncResult*, gpointer data) { static_cast<PortalImpl*>(data)->flushed_ = true; },
        this);
    run_until(flushed_, kEndBound);
    g_dbus_connection_close(
        bus_, nullptr, [](GObject*, GAsyncResult*, gpointer data) { static_cast<PortalImpl*>(data)->closed_ = true; },
        this);
    run_until(closed_, kEndBound);
  }

  // Runs the worker's context until `done` holds or `bound` has passed.
  void run_until(const bool& done, std::chrono::milliseconds bound) {
    bool late = false;
    GSource* timer = g_timeout_source_new(guint(bound.count()));
    g_source_set_callback(
        timer,
        [](gpointer data) -> gboolean {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &late, nullptr);
    g_source_attach(timer, context_);
    while (!done && !late) g_main_context_iteration(context_, TRUE);
    g_source_destroy(timer);
    g_source_unref(timer);
  }

  Status connect() {
    GError* err = nullptr;
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &err);
    if (!address) return fail(Error("no session bus: " + error_text(err)));
    bus_ = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &err);
    g_free(address);
    if (!bus_) return fail(Error("no session bus: " + error_text(err)));
    // The portal starts on demand; its version says whether it has global
    // shortcuts at all.
    // A portal starting on demand may take its time; the program's end gives
    // the wait up.
    GVariant* reply = portal::call_until(bus_, kPortal, kPath, "org.freedesktop.DBus.Properties", "Get",
                                         g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"), 10000,
                                         [] { return false; }, &err);
    if (!reply) return fail(Error("the desktop has no global shortcuts portal: " + error_text(err)));
    g_variant_unref(reply);
    activated_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortal, kInterface, "Activated", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
          auto* self = static_cast<PortalImpl*>(data);
          if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(osta{sv})"))) return;
          const gchar* session = nullptr;
          const gchar* id = nullptr;
          guint64 when = 0;
          GVariant* options = nullptr;
          g_variant_get(params, "(&o&st@a{sv})", &session, &id, &when, &options);
          if (options) g_variant_unref(options);
          if (session && id && self->session_ == session && self->activated_) self->activated_(id);
        },
        this, nullptr);
    return ok();
  }

  std::string next_token() { return "palvoro" + std::to_string(++tokens_); }

  // Calls `method` with `args` (the options vardict last, with our
  // handle_token in it) and hands its Response to `answer`; a call that
  // fails gives code 2 and no results.
  void request(const char* method, GVariant* args, const std::string& token,
               std::function<void(std::uint32_t, GVariant*)> answer) {
    const auto path = request_path(bus_, token);
    if (!path) {
      g_variant_unref(g_variant_ref_sink(args));
      return call_failed("the connection to the session bus is closed");
    }
    auto* waiting = new Waiting{this, std::move(answer), 0};
    waiting->subscription = g_dbus_connection_signal_subscribe(
        bus_, kPortal, "org.freedesktop.portal.Request", "Response", path->c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
           gpointer data) {
          auto* w = static_cast<Waiting*>(data);
          std::uint32_t code = 2;
          GVariant* results = nullptr;
          if (g_variant_is_of_type(params, G_VARIANT_TYPE("(ua{sv})"))) g_variant_get(params, "(u@a{sv})", &code, &results);
          auto answer = std::move(w->answer);
          PortalImpl* self = w->portal;
          self->waiting_ = 0;
          g_dbus_connection_signal_unsubscribe(bus, w->subscription);  // frees `w`
          if (answer) answer(code, results);
          if (results) g_variant_unref(results);
        },
        waiting, [](gpointer data) { delete static_cast<Waiting*>(data); });
    waiting_ = waiting->subscription;
    g_dbus_connection_call(
        bus_, kPortal, kPath, kInterface, method, args, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 30000, cancellable_,
        [](GObject* source, GAsyncResult* res, gpointer data) {
          auto* self = static_cast<PortalImpl*>(data);
          GError* err = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &err);
          if (reply || self->ending_) {
            if (reply) g_variant_unref(reply);
            g_clear_error(&err);
            return;
          }
          // No Response will come: the request fails now.
          self->call_failed(error_text(err));
        },
        this);
  }

  void call_failed(const std::string& why) {
    if (waiting_) {
      g_dbus_connection_signal_unsubscribe(bus_, waiting_);
      waiting_ = 0;
    }
    // A back end that cannot list what it has bound is asked to bind.
    if (auto job = std::exchange(listing_, nullptr)) return after_listing(job, std::nullopt);
    if (auto job = std::exchange(current_, nullptr)) finish(*job, fail(Error("the portal refused the request: " + why)));
  }

  void close_session() {
    if (session_.empty()) return;
    g_dbus_connection_call(bus_, kPortal, session_.c_str(), "org.freedesktop.portal.Session", "Close", nullptr,
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    session_.clear();
  }

  void begin(Job job) {
    busy_ = true;
    close_session();
    auto shared = std::make_shared<Job>(std::move(job));
    current_ = shared;
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(next_token().c_str()));
    request("CreateSession", g_variant_new("(a{sv})", &options), token, [this, shared](std::uint32_t code, GVariant* results) {
      const gchar* handle = nullptr;
      if (code == 0 && results) {
        if (!g_variant_lookup(results, "session_handle", "&s", &handle)) g_variant_lookup(results, "session_handle", "&o", &handle);
      }
      if (code != 0 || !handle) {
        current_ = nullptr;
        finish(*shared, fail(Error("the desktop opened no shortcuts session")));
        return;
      }
      session_ = handle;
      list_in_session(shared);
    });
  }

  // Asks what the session has bound already; binds only when that is not
  // what is wanted.
  void list_in_session(const std::shared_ptr<Job>& job) {
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    listing_ = job;
    request("ListShortcuts", g_variant_new("(oa{sv})", session_.c_str(), &options), token,
            [this, job](std::uint32_t code, GVariant* results) {
              listing_ = nullptr;
              after_listing(job, code == 0 && results ? std::optional(bound_ids(results)) : std::nullopt);
            });
  }

  // `listed`: what the session has bound, when the desktop could say.
  void after_listing(const std::shared_ptr<Job>& job, std::optional<std::vector<std::string>> listed) {
    if (listed && keeps(job->shortcuts, *listed)) {
      current_ = nullptr;
      asked_.note(job->shortcuts);
      return finish(*job, std::move(*listed));
    }
    // Asked before, keys and all: the desktop has its answer.
    if (asked_.asked_all(job->shortcuts)) {
      current_ = nullptr;
      std::vector<std::string> ids;
      for (const Shortcut& s : job->shortcuts) ids.push_back(s.id);
      return finish(*job, std::move(ids));
    }
    bind_in_session(job);
  }

  // Whether every wanted shortcut is bound, none of them with keys other
  // than this program asked for last.
  bool keeps(const std::vector<Shortcut>& wanted, const std::vector<std::string>& listed) const {
    for (const Shortcut& s : wanted) {
      if (std::find(listed.begin(), listed.end(), s.id) == listed.end()) return false;
      if (auto keys = asked_.keys(s.id); keys && *keys != s.preferred_trigger) return false;
    }
    return true;
  }

  // The ids of a{sv} results' "shortcuts" list.
  static std::vector<std::string> bound_ids(GVariant* results) {
    std::vector<std::string> ids;
    GVariant* bound = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!bound) return ids;
    GVariantIter it;
    g_variant_iter_init(&it, bound);
    const gchar* id = nullptr;
    GVariant* info = nullptr;
    while (g_variant_iter_next(&it, "(&s@a{sv})", &id, &info)) {
      ids.emplace_back(id);
      g_variant_unref(info);
    }
    g_variant_unref(bound);
    return ids;
  }

  void bind_in_session(const std::shared_ptr<Job>& job) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& s : job->shortcuts) {
      GVariantBuilder info;
      g_variant_builder_init(&info, G_VARIANT_TYPE_VARDICT);
      g_variant_builder_add(&info, "{sv}", "description", g_variant_new_string(s.description.c_str()));
      if (!s.preferred_trigger.empty())
        g_variant_builder_add(&info, "{sv}", "preferred_trigger", g_variant_new_string(s.preferred_trigger.c_str()));
      g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &info);
    }
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &list, "", &options), token,
            [this, job](std::uint32_t code, GVariant* results) {
              current_ = nullptr;
              // Declined is an answer too: the person is not asked again
              // at every start, only when the keys change.
              if (code == 0 || code == 1) asked_.note(job->shortcuts);
              if (code == 1) return finish(*job, fail(Error("the shortcuts were declined")));
              if (code != 0) return finish(*job, fail(Error("the desktop could not bind the shortcuts")));
              finish(*job, results ? bound_ids(results) : std::vector<std::string>());
            });
  }

  void finish(Job& job, Result<std::vector<std::string>> result) {
    busy_ = false;
    if (job.done) job.done(std::move(result));
    if (auto next = queued_.take()) begin(std::move(*next));
  }

  std::function<void(std::string_view)> activated_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;  // what is out with the portal, given up as the client ends
  guint activated_subscription_ = 0;
  Thread thread_;
  // The worker's own from here.
  std::string session_;
  std::uint64_t tokens_ = 0;
  bool busy_ = false;
  LatestSlot<Job> queued_;  // the newest job, waiting behind the one out
  std::shared_ptr<Job> current_;  // the job whose request is out
  std::shared_ptr<Job> listing_;  // the job whose bound shortcuts are being listed
  // The keys asked for each shortcut, this start and the ones before.
  AskedShortcuts asked_;
  guint waiting_ = 0;             // the subscription to that request's Response
  bool ending_ = false;           // the loop has ended: nothing more is asked
  bool flushed_ = false;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<Portal>> Portal::open(std::function<void(std::string_view id)> activated,
                                             std::filesystem::path asked) {
  auto portal = std::make_unique<PortalImpl>(std::move(activated), std::move(asked));
  if (auto st = portal->start(); !st) return fail(std::move(st.error()));
  return std::unique_ptr<Portal>(std::move(portal));
}

}  // namespace palvoro::platform::global_shortcuts
