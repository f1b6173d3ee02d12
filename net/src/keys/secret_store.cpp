// The Secret Service behind the key slots (libsecret). One secret per slot,
// found by the attribute "slot"; the key itself goes nowhere but the service.
//
// Every call is the library's asynchronous form, run on a main context of
// the call's own on the calling thread, so that the thread can look at its
// stop between waits: a keyring that asks the person to unlock it may wait
// for ever, and a quit must not wait with it. Given up, the call is
// cancelled, which takes the keyring's question back; a keyring that does
// not answer even that is left behind after a short grace.

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include <libsecret/secret.h>

#include "net/src/keys/keys.h"
#include "platform/src/lifetime.h"

namespace palvoro::keys {
namespace {

using namespace std::chrono_literals;

// What a cancelled call is given to end by itself (the keyring dismissing
// its question and saying so) before the thread walks away from it.
constexpr auto kGiveUpGrace = 1s;
// What a call that is out when the program's end of waits comes, and whose
// own thread was not told to stop (a save the quit waits for), is given to
// be answered before it is cancelled: a keyring that answers at once still
// keeps the key, one asking the person something does not hold the end.
constexpr auto kAnswerAtTheEnd = 1s;
// How often a call that is out looks at its stop.
constexpr guint kLookMs = 50;
// How long a service that answered "busy" at once is left alone before it
// is asked again.
constexpr auto kBetweenQuestions = std::chrono::milliseconds(250);

thread_local const CancelFlag* t_stop = nullptr;

bool told_to_stop() { return t_stop && t_stop->is_cancelled(); }

bool stopped() { return told_to_stop() || platform::waits_ended(); }

// What a service that is there but slow says: the bus or the library gave
// up waiting for its reply, or it had not taken its name yet when the bus
// stopped waiting for it to start. Every other failure means no keyring.
bool slow_answer(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY);
}

// A question cut short (by its bound or a stop) came back cancelled: that
// says nothing about the keyring either.
KeyringAnswer settle(GError* error) {
  const bool unknown = slow_answer(error) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  const KeyringAnswer answer = unknown ? KeyringAnswer::not_yet : KeyringAnswer::absent;
  if (error) g_error_free(error);
  return answer;
}

struct Schema {
  SecretSchema* schema;
  explicit Schema(const std::string& name)
      : schema(secret_schema_new(name.c_str(), SECRET_SCHEMA_NONE, "slot", SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr)) {}
  ~Schema() { secret_schema_unref(schema); }
};

Error store_error(const char* what, GError* error) {
  std::string text = std::string("the system keyring could not ") + what;
  if (error && error->message) text += std::string(": ") + error->message;
  if (error) g_error_free(error);
  return Error(std::move(text));
}

Error given_up(const char* what) {
  return Error(std::string("the system keyring could not ") + what + ": the wait for it was given up",
               ErrorKind::Interrupted);
}

// One asynchronous call and what it came back with.
struct Call {
  GMainContext* context = g_main_context_new();
  GCancellable* cancellable = g_cancellable_new();
  GAsyncResult* result = nullptr;

  static void done(GObject*, GAsyncResult* result, gpointer data) {
    static_cast<Call*>(data)->result = G_ASYNC_RESULT(g_object_ref(result));
  }
  ~Call() {
    if (result) g_object_unref(result);
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }
};

// Starts a call with `begin(cancellable, callback, data)` and waits for its
// result, which `finish(result)` turns into the answer; `nullopt` when it
// was given up. Nothing but this thread iterates the call's context, so a
// call left behind never runs its callback: its few bytes stay allocated
// for the process's life instead.
// A call given `until` is cancelled like a stopped one once that moment has
// passed.
using Clock = std::chrono::steady_clock;

template <class Begin, class Finish>
auto run(Begin&& begin, Finish&& finish, std::optional<Clock::time_point> until = std::nullopt)
    -> std::optional<decltype(finish(std::declval<GAsyncResult*>()))> {
  if (stopped()) return std::nullopt;
  auto* call = new Call;
  g_main_context_push_thread_default(call->context);
  begin(call->cancellable, &Call::done, call);
  std::optional<Clock::time_point> cancel_at, walk_away;
  while (!call->result) {
    const auto now = Clock::now();
    if (told_to_stop() && (!cancel_at || *cancel_at > now)) cancel_at = now;
    if (until && now >= *until && (!cancel_at || *cancel_at > now)) cancel_at = now;
    if (!cancel_at && platform::waits_ended()) cancel_at = now + kAnswerAtTheEnd;
    if (!walk_away && cancel_at && now >= *cancel_at) {
      g_cancellable_cancel(call->cancellable);
      walk_away = now + kGiveUpGrace;
    }
    if (walk_away && now >= *walk_away) break;
    GSource* tick = g_timeout_source_new(kLookMs);
    g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, call->context);
    g_main_context_iteration(call->context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  g_main_context_pop_thread_default(call->context);
  if (!call->result) return std::nullopt;
  auto answer = finish(call->result);
  delete call;
  return answer;
}

}  // namespace

StopScope::StopScope(CancelFlag stop) : stop_(std::move(stop)), outer_(t_stop) { t_stop = &stop_; }

StopScope::~StopScope() { t_stop = outer_; }

SecretServiceKeyStore::SecretServiceKeyStore(std::string schema) : schema_(std::move(schema)) {}

// One question to the service, given `bound` to be answered.
KeyringAnswer SecretServiceKeyStore::probe(std::chrono::milliseconds bound) {
  const auto until = Clock::now() + bound;
  const auto service = run(
      [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_service_get(SECRET_SERVICE_NONE, c, cb, data);
      },
      [](GAsyncResult* result) {
        GError* error = nullptr;
        SecretService* s = secret_service_get_finish(result, &error);
        if (s) g_object_unref(s);
        return s ? KeyringAnswer::answers : settle(error);
      },
      until);
  if (!service) return KeyringAnswer::not_yet;
  if (*service != KeyringAnswer::answers) return *service;
  Schema probe("org.palvoro.Palvoro.Probe");
  const auto answered = run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_lookup(probe.schema, c, cb, data, "slot", "probe", nullptr);
      },
      [](GAsyncResult* result) {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_finish(result, &error);
        if (found) secret_password_free(found);
        return error ? settle(error) : KeyringAnswer::answers;
      },
      until);
  if (!answered) return KeyringAnswer::not_yet;
  return *answered;
}

KeyringAnswer SecretServiceKeyStore::ask(KeyringWait wait) {
  // Without a session bus there is nobody to ask, and libsecret would try to
  // start one of its own.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) return KeyringAnswer::absent;
  const auto give_up = Clock::now() + wait.total;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
    const KeyringAnswer answer = probe(std::min(wait.attempt, std::max(left, std::chrono::milliseconds(1))));
    if (answer != KeyringAnswer::not_yet || stopped()) return answer;
    // A busy service that said so at once is given a moment before the
    // next question, never past the bound.
    const auto next = Clock::now() + kBetweenQuestions;
    if (next >= give_up) return KeyringAnswer::not_yet;
    while (Clock::now() < next && !stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(kLookMs));
  }
}

bool SecretServiceKeyStore::available() { return ask(KeyringWait{}) == KeyringAnswer::answers; }

Result<std::optional<std::string>> SecretServiceKeyStore::get(std::string_view slot) {
  Schema s(schema_);
  const std::string name(slot);
  auto answer = run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_lookup(s.schema, c, cb, data, "slot", name.c_str(), nullptr);
      },
      [](GAsyncResult* result) -> Result<std::optional<std::string>> {
        GError* error = nullptr;
        gchar* found = secret_password_lookup_finish(result, &error);
        if (error) {
          if (found) secret_password_free(found);
          return tl::unexpected(store_error("read the key", error));
        }
        if (!found) return std::optional<std::string>();
        std::optional<std::string> key{std::string(found)};
        secret_password_free(found);
        return key;
      });
  if (!answer) return tl::unexpected(given_up("read the key"));
  return std::move(*answer);
}

Status SecretServiceKeyStore::set(std::string_view slot, std::string_view key) {
  Schema s(schema_);
  const std::string name(slot), value(key), label = "Palvoro: " + name;
  auto answer = run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_store(s.schema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), c, cb, data, "slot",
                              name.c_str(), nullptr);
      },
      [](GAsyncResult* result) -> Status {
        GError* error = nullptr;
        const gboolean stored = secret_password_store_finish(result, &error);
        if (!stored || error) return tl::unexpected(store_error("store the key", error));
        return ok();
      });
  if (!answer) return tl::unexpected(given_up("store the key"));
  return *answer;
}

Status SecretServiceKeyStore::clear(std::string_view slot) {
  Schema s(schema_);
  const std::string name(slot);
  auto answer = run(
      [&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
        secret_password_clear(s.schema, c, cb, data, "slot", name.c_str(), nullptr);
      },
      [](GAsyncResult* result) -> Status {
        GError* error = nullptr;
        secret_password_clear_finish(result, &error);
        if (error) return tl::unexpected(store_error("remove the key", error));
        return ok();
      });
  if (!answer) return tl::unexpected(given_up("remove the key"));
  return *answer;
}

}  // namespace palvoro::keys
