/*
 * Tests that a keyring call stuck on an unlock prompt can be given up, either by the stop set for
 * its thread or by the program's end of waits. An in-process Secret Service on a private bus
 * reports its one key as locked and answers saving or unlocking with a prompt that never
 * completes. The service runs on its own thread and signals when the prompt is shown. Each test
 * starts a store call on another thread, waits for that signal, ends the wait and checks how soon
 * and with what error the call returns.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "net/src/keys/keys.h"
#include "platform/src/lifetime.h"
#include "platform/testing/private_bus.h"

namespace palvoro::keys {
namespace {

using namespace std::chrono_literals;

// A stand-in Secret Service on the test's own bus whose default collection
// is locked: saving into it, or reading a key kept there, asks the person
// to unlock it through a prompt that never completes, as a keyring's
// unlock window that nobody answers. Dismissing the prompt is accepted and
// still never completes, the worst a keyring can do.
class LockedKeyring {
 public:
  ~LockedKeyring() {
    if (!thread_.joinable()) return;
    // Set before the wakeup, because the service's loop blocks in an iteration and checks the flag
    // only between two of them.
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }

  bool start(const std::string& address) {
    thread_ = std::thread([this, address] {
      context_ = g_main_context_new();
      // Needed before the objects are registered: GDBus sends their calls to the context that is
      // the thread's default at that moment.
      g_main_context_push_thread_default(context_);
      GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
          address.c_str(),
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      bool named = false;
      if (bus) {
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
        g_dbus_connection_register_object(bus, "/org/freedesktop/secrets", info->interfaces[0], &kVtable, this,
                                          nullptr, nullptr);
        for (const char* path : {"/org/freedesktop/secrets/aliases/default", "/org/freedesktop/secrets/collection/login"})
          g_dbus_connection_register_object(bus, path, info->interfaces[1], &kVtable, this, nullptr, nullptr);
        // The prompt has an object of its own, because the client calls Prompt and Dismiss on the
        // path that Unlock or CreateItem gave it.
        g_dbus_connection_register_object(bus, kPrompt, info->interfaces[2], &kVtable, this, nullptr, nullptr);
        // Can be let go at once, as each registration holds its own reference to the interface it
        // uses.
        g_dbus_node_info_unref(info);
        // Comes after the registrations, so a client that sees the name finds the objects in
        // place. Reply 1 means the name is owned by this connection.
        GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                                  G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
        if (r) {
          guint32 reply = 0;
          g_variant_get(r, "(u)", &reply);
          named = reply == 1;
          g_variant_unref(r);
        }
      }
      {
        std::lock_guard lock(mutex_);
        // Set whether or not the name was taken, so start() returns in both cases and up_ tells
        // them apart.
        ready_ = true;
        up_ = named;
      }
      cv_.notify_all();
      while (!stop_) g_main_context_iteration(context_, TRUE);
      if (bus) {
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
      }
      // Handles what the close left pending, without blocking, before the context goes.
      while (g_main_context_iteration(context_, FALSE)) {
      }
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return ready_; });
    return up_;
  }

  // Waits until the unlock prompt is showing.
  bool wait_for_prompt(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    // The flag is checked before waiting, so a prompt shown before this call still counts. Gives
    // false when the limit passes without one.
    return cv_.wait_for(lock, limit, [&] { return prompted_; });
  }

 private:
  static constexpr const char* kPrompt = "/org/freedesktop/secrets/prompt/p1";
  // Only a path to report in SearchItems; no object is registered for it, since a locked item
  // isn't read before the unlock.
  static constexpr const char* kItem = "/org/freedesktop/secrets/collection/login/1";
  // The code above picks the interfaces by index: service, collection, prompt. In the Secret
  // Service protocol a prompt ends with a Completed signal, and no code here sends it, which is
  // what keeps the client waiting.
  static constexpr const char* kXml = R"xml(<node>
  <interface name="org.freedesktop.Secret.Service">
    <property name="Collections" type="ao" access="read"/>
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <property name="Items" type="ao" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
  </interface>
</node>)xml";

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                   GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<LockedKeyring*>(user);
    const std::string m = method;
    if (m == "OpenSession") {
      const gchar* algorithm = nullptr;
      GVariant* input = nullptr;
      // The algorithm is borrowed from params, while input is a new reference that has to be
      // released, on the refusing path too.
      g_variant_get(params, "(&sv)", &algorithm, &input);
      const bool plain = std::string(algorithm) == "plain";
      g_variant_unref(input);
      if (!plain) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "only plain sessions here");
        return;
      }
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1"));
    } else if (m == "SearchItems") {
      // One key is kept, behind the lock.
      const gchar* locked[] = {kItem, nullptr};
      // Nothing in the unlocked list and one item in the locked list: a client that wants the key
      // has to ask for an unlock first.
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(@ao@ao)", g_variant_new_objv(nullptr, 0), g_variant_new_objv(locked, 1)));
    } else if (m == "Unlock" || m == "CreateItem") {
      // Nothing is done before the person unlocks the keyring.
      g_dbus_method_invocation_return_value(
          invocation, m == "Unlock" ? g_variant_new("(@ao" "o)", g_variant_new_objv(nullptr, 0), kPrompt)
                                    : g_variant_new("(oo)", "/", kPrompt));
    } else if (m == "Prompt") {
      {
        // The flag is changed under the mutex that wait_for_prompt() waits with, so the
        // notification can't slip in between its check and its wait.
        std::lock_guard lock(self->mutex_);
        self->prompted_ = true;
      }
      self->cv_.notify_all();
      // The empty reply only says that the prompt was started; it carries no result of the unlock.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (m == "Dismiss") {
      // Acknowledged and nothing more, so a client that dismisses the prompt and then waits for
      // its end would go on waiting.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer) {
    const std::string n = name;
    if (n == "Collections") {
      const gchar* collections[] = {"/org/freedesktop/secrets/collection/login", nullptr};
      return g_variant_new_objv(collections, 1);
    }
    // Says the collection is locked, in line with the locked item from SearchItems.
    if (n == "Locked") return g_variant_new_boolean(TRUE);
    return g_variant_new_objv(nullptr, 0);
  }
  static constexpr GDBusInterfaceVTable kVtable{call, property, nullptr, {}};

  std::thread thread_;
  GMainContext* context_ = nullptr;
  // Atomic because the destructor sets it on the test's thread while the loop reads it without the
  // mutex.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false, up_ = false, prompted_ = false;
};

// One way into the prompt: save true stores a key, false reads the one that is kept.
struct Case {
  const char* name;
  bool save;
};

// A keyring call whose unlock prompt nobody answers ends, as interrupted,
// soon after its thread's stop is set; until then it waits.
TEST(KeyringStop, AnUnlockNobodyAnswersEndsWithTheStop) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  LockedKeyring keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  for (const Case& c : {Case{"save", true}, Case{"read", false}}) {
    SCOPED_TRACE(c.name);
    // New for each case, so that the first case's cancel doesn't end the second. The task gets a
    // copy, and the cancel below has to reach it through that copy.
    CancelFlag stop;
    auto call = std::async(std::launch::async, [stop, save = c.save]() -> Status {
      // Made inside the task because the stop belongs to the thread that makes the keyring call,
      // not to the one running the test.
      StopScope scope(stop);
      SecretServiceKeyStore store("org.palvoro.Palvoro.Test");
      if (save) return store.set("slot-a", "abcdefghijklmnopqrstuvwxyz");
      auto read = store.get("slot-a");
      // Only the error is passed on, so that saving and reading can be checked alike as a Status.
      if (!read) return tl::unexpected(read.error());
      return ok();
    });
    ASSERT_TRUE(keyring.wait_for_prompt(20s)) << "the keyring was never asked to unlock";
    // Still pending after 200 ms shows that the call really waits, and that the end seen below
    // comes from the stop.
    EXPECT_EQ(call.wait_for(200ms), std::future_status::timeout) << "the call did not wait for the person";
    const auto asked = std::chrono::steady_clock::now();
    stop.cancel();
    // The 20 seconds only keep a stuck call from hanging the test silently; the bound being tested
    // is the 3 seconds on the next line.
    ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    const Status result = call.get();
    ASSERT_FALSE(result);
    // The kind matters: an interrupted call must be told apart from a keyring that failed or
    // refused.
    EXPECT_EQ(result.error().kind(), ErrorKind::Interrupted) << result.error().to_string();
  }
}

// The program's end of waits gives up a call that has no stop of its own,
// and every call after it at once. A suite of its own: the end stays for
// the process.
TEST(KeyringAtTheEnd, TheEndOfWaitsGivesUpAnUnlockNobodyAnswers) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  LockedKeyring keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  // Declared before the future, whose destructor waits for the task, so the store outlives the
  // call that uses it by reference.
  SecretServiceKeyStore store("org.palvoro.Palvoro.Test");
  auto call = std::async(std::launch::async, [&] { return store.set("slot-a", "abcdefghijklmnopqrstuvwxyz"); });
  ASSERT_TRUE(keyring.wait_for_prompt(20s)) << "the keyring was never asked to unlock";
  const auto ended = std::chrono::steady_clock::now();
  // No StopScope is set on the calling thread, so this alone has to end the wait.
  platform::end_waits();
  ASSERT_EQ(call.wait_for(20s), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - ended, 3s);
  EXPECT_FALSE(call.get());
  // Runs on the test's own thread with the prompt still unanswered: if the end of waits held only
  // for calls already waiting, this read would be stuck too.
  const auto later = store.get("slot-a");
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().kind(), ErrorKind::Interrupted);
}

}  // namespace
}  // namespace palvoro::keys
