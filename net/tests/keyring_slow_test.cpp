/*
 * Tests how the key slots behave when the desktop keyring is busy, late or absent, using an
 * in-process Secret Service on a private D-Bus. The service runs a GLib main loop on its own
 * thread; each method call is counted there, then parked, failed or answered from a list of items
 * in memory. The test thread steers it and looks at its items directly, under one mutex shared by
 * both threads. Items seeded by a test must be in place before the service starts, and the service
 * must stop before its bus does.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/src/keys/keys.h"
#include "platform/testing/private_bus.h"

namespace palvoro::keys {
namespace {

using namespace std::chrono_literals;

// A small working Secret Service on the test's own bus, keeping its items
// in memory, that can be made slow: while held it answers nothing (a
// keyring that is starting or busy), and it can answer its next calls with
// the error a bus gives when a reply did not come in time.
class SlowKeyring {
 public:
  ~SlowKeyring() {
    // Not joinable means start() was never called, so there is no context to wake.
    if (!thread_.joinable()) return;
    // The flag is set before the wakeup: the loop blocks inside an iteration and looks at stop_
    // only between iterations. A wakeup that arrives while the loop isn't blocked still makes the
    // next iteration return, so the stop isn't missed.
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }

  bool start(const std::string& address) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    // Waits for ready_, which serve() sets on failure too, so a bus that can't be reached gives
    // false here and not a hang. It also means context_ is set before the caller goes on to use
    // hold() or the destructor.
    cv_.wait(lock, [&] { return ready_; });
    return up_;
  }

  // While held, calls wait unanswered; letting go answers those waiting.
  void hold(bool held) {
    std::vector<GDBusMethodInvocation*> waiting;
    {
      std::lock_guard lock(mutex_);
      held_ = held;
      // The parked calls are taken out under the lock but answered after it is released, since
      // answer() takes the same mutex, which isn't recursive.
      if (!held) waiting.swap(waiting_);
    }
    if (waiting.empty()) return;
    auto* moved = new std::vector<GDBusMethodInvocation*>(std::move(waiting));
    auto* self = this;
    struct Job {
      SlowKeyring* self;
      std::vector<GDBusMethodInvocation*>* calls;
    };
    // Queues the job for the service's thread, where the other calls are handled too. hold(false)
    // can therefore return before the parked calls have their answers. The job itself is freed by
    // the destroy callback, the list of calls by the job's own code.
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<Job*>(data);
          for (GDBusMethodInvocation* i : *job->calls) job->self->answer(i);
          delete job->calls;
          return G_SOURCE_REMOVE;
        },
        new Job{self, moved}, [](gpointer data) { delete static_cast<Job*>(data); });
  }

  // The next `count` calls are answered with the D-Bus error `name`.
  void fail_next(int count, std::string name) {
    std::lock_guard lock(mutex_);
    // Counts D-Bus method calls, not operations of the key store, and replaces what was left of an
    // earlier count. Calls parked by hold() don't use any of it up.
    failures_ = count;
    failure_ = std::move(name);
  }

  void seed(const std::string& slot, const std::string& secret) {
    std::lock_guard lock(mutex_);
    // Call this before start(): serve() puts an object on the bus for each item it finds then, and
    // an item seeded later would be listed without one. Both attributes are needed because
    // search() compares every attribute the client asks for.
    items_.push_back(Item{item_path(), {{"slot", slot}, {"xdg:schema", "org.palvoro.Palvoro.Key"}}, secret});
  }

  // The secret kept for a slot, if any.
  std::optional<std::string> secret(const std::string& slot) {
    std::lock_guard lock(mutex_);
    for (const Item& item : items_) {
      auto it = item.attributes.find("slot");
      if (it != item.attributes.end() && it->second == slot) return item.secret;
    }
    return std::nullopt;
  }

  // Calls asked of it so far, held ones included.
  int calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
 private:
  struct Item {
    std::string path;
    std::map<std::string, std::string> attributes;
    std::string secret;
  };
  static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
  // The order of the interfaces matters: serve() and register_item() pick them by index, 0 for the
  // service, 1 for the collection and 2 for an item. GDBus checks incoming arguments against these
  // signatures before call() runs, so the handlers can unpack them without checking types again.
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
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="ReadAlias"><arg type="s" direction="in"/><arg type="o" direction="out"/></method>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <property name="Items" type="ao" access="read"/>
    <property name="Locked" type="b" access="read"/>
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.Secret.Item">
    <property name="Locked" type="b" access="read"/>
    <method name="Delete"><arg type="o" direction="out"/></method>
    <method name="GetSecret"><arg type="o" direction="in"/><arg type="(oayays)" direction="out"/></method>
  </interface>
</node>)xml";

  void serve(const std::string& address) {
    context_ = g_main_context_new();
    // GDBus delivers an object's calls to the context that was the thread's default when the
    // object was registered. Without this push they would go to the global default context, which
    // nothing runs here.
    g_main_context_push_thread_default(context_);
    // Opens a connection of its own, not the process's shared one, so the service and the client
    // under test are separate peers on the bus. On failure it is null, named stays false and
    // start() reports it.
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool named = false;
    if (bus_) {
      info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
      g_dbus_connection_register_object(bus_, "/org/freedesktop/secrets", info_->interfaces[0], &kVtable, this,
                                        nullptr, nullptr);
      // One collection answers under two paths, since a client may reach it through the default
      // alias or by its own name.
      for (const char* path : {"/org/freedesktop/secrets/aliases/default", kCollection})
        g_dbus_connection_register_object(bus_, path, info_->interfaces[1], &kVtable, this, nullptr, nullptr);
      {
        std::lock_guard lock(mutex_);
        for (const Item& item : items_) register_item(item.path);
      }
      // The name is asked for only after the objects are registered, so a client that finds the
      // name also finds something behind it.
      GVariant* r = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", "org.freedesktop.secrets", 0u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, nullptr);
      if (r) {
        guint32 reply = 0;
        g_variant_get(r, "(u)", &reply);
        // Reply 1 means this connection became the name's primary owner; other replies, such as
        // being queued behind an owner, count as failure.
        named = reply == 1;
        g_variant_unref(r);
      }
    }
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
      up_ = named;
    }
    cv_.notify_all();
    while (!stop_) g_main_context_iteration(context_, TRUE);
    if (bus_) {
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    if (info_) g_dbus_node_info_unref(info_);
    // Runs what is still pending after the close, without blocking, before the context is given
    // up.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Numbers start at 1, so the first item is at .../login/1, and a number isn't used again after
  // its item is deleted. Callers hold mutex_, which guards the counter.
  std::string item_path() { return std::string(kCollection) + "/" + std::to_string(++next_item_); }

  void register_item(const std::string& path) {
    g_dbus_connection_register_object(bus_, path.c_str(), info_->interfaces[2], &kVtable, this, nullptr, nullptr);
  }

  // Builds the protocol's secret: session path, algorithm parameters, value and content type. The
  // parameters are empty because the session is plain, and the path is the one OpenSession hands
  // out. The result is a floating reference, taken over by the container it is put into.
  static GVariant* secret_value(const std::string& secret) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, secret.data(), secret.size(), 1);
    return g_variant_new("(o@ay@ays)", "/org/freedesktop/secrets/session/s1",
                         g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1), bytes, "text/plain");
  }

  // Takes the length from the array, not from a terminator, so a zero byte inside a secret is
  // kept.
  static std::string bytes_of(GVariant* ay) {
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(ay, &size, 1);
    return std::string(static_cast<const char*>(data), size);
  }

  // An item is found when it has every wanted attribute with the same value; its further
  // attributes don't matter. A search for slot alone thus finds a seeded item that also has
  // xdg:schema, and an empty search finds all items. Runs under the lock taken by answer().
  GVariant* search(GVariant* params) {
    GVariant* wanted = g_variant_get_child_value(params, 0);
    std::vector<std::string> found;
    for (const Item& item : items_) {
      bool all = true;
      GVariantIter iter;
      const gchar *key = nullptr, *value = nullptr;
      g_variant_iter_init(&iter, wanted);
      while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) {
        auto it = item.attributes.find(key);
        if (it == item.attributes.end() || it->second != value) all = false;
      }
      if (all) found.push_back(item.path);
    }
    g_variant_unref(wanted);
    GVariantBuilder unlocked;
    g_variant_builder_init(&unlocked, G_VARIANT_TYPE("ao"));
    for (const std::string& p : found) g_variant_builder_add(&unlocked, "o", p.c_str());
    // The second list, for locked items, is empty: this keyring has nothing to unlock.
    return g_variant_new("(aoao)", &unlocked, nullptr);
  }

  GVariant* get_secrets(GVariant* params) {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a{o(oayays)}"));
    GVariantIter* paths = nullptr;
    const gchar* path = nullptr;
    // The session argument is skipped, as there is only one session. Paths that name no item are
    // left out of the reply and don't make it fail.
    g_variant_get(params, "(ao&o)", &paths, nullptr);
    while (g_variant_iter_next(paths, "&o", &path)) {
      for (const Item& item : items_)
        if (item.path == path) g_variant_builder_add(&out, "{o@(oayays)}", path, secret_value(item.secret));
    }
    g_variant_iter_free(paths);
    return g_variant_new("(a{o(oayays)})", &out);
  }

  GVariant* create_item(GVariant* params) {
    GVariant* props = g_variant_get_child_value(params, 0);
    GVariant* secret = g_variant_get_child_value(params, 1);
    // Takes the item's path before its attributes are known; even an item that replaces another
    // gets a new path.
    Item item{item_path(), {}, {}};
    GVariant* attributes = g_variant_lookup_value(props, "org.freedesktop.Secret.Item.Attributes", G_VARIANT_TYPE("a{ss}"));
    if (attributes) {
      GVariantIter iter;
      const gchar *key = nullptr, *value = nullptr;
      g_variant_iter_init(&iter, attributes);
      while (g_variant_iter_next(&iter, "{&s&s}", &key, &value)) item.attributes[key] = value;
      g_variant_unref(attributes);
    }
    GVariant* value = g_variant_get_child_value(secret, 2);
    item.secret = bytes_of(value);
    g_variant_unref(value);
    g_variant_unref(secret);
    g_variant_unref(props);
    // An item with exactly the same attributes is replaced, whatever the call's replace flag says,
    // so setting a slot twice leaves one item. One differing attribute is enough to keep both.
    std::erase_if(items_, [&](const Item& old) { return old.attributes == item.attributes; });
    register_item(item.path);
    items_.push_back(item);
    // The path / in place of a prompt tells the client that the item is made and nobody has to be
    // asked.
    return g_variant_new("(oo)", item.path.c_str(), "/");
  }

  // Answers one call from the items, under the lock.
  void answer(GDBusMethodInvocation* invocation) {
    // Held until the reply is sent. Each path below must return exactly one value or error,
    // because doing so uses up the invocation.
    std::lock_guard lock(mutex_);
    const std::string m = g_dbus_method_invocation_get_method_name(invocation);
    const std::string object = g_dbus_method_invocation_get_object_path(invocation);
    GVariant* params = g_dbus_method_invocation_get_parameters(invocation);
    GVariant* reply = nullptr;
    if (m == "OpenSession") {
      const gchar* algorithm = nullptr;
      g_variant_get_child(params, 0, "&s", &algorithm);
      // Only the plain algorithm is taken, so secrets cross the bus as their own bytes and the
      // service needs no key exchange.
      if (std::string(algorithm) != "plain") {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                   "only plain sessions here");
        return;
      }
      reply = g_variant_new("(vo)", g_variant_new_string(""), "/org/freedesktop/secrets/session/s1");
    } else if (m == "SearchItems") {
      reply = search(params);
    } else if (m == "GetSecrets") {
      reply = get_secrets(params);
    } else if (m == "ReadAlias") {
      reply = g_variant_new("(o)", kCollection);
    } else if (m == "CreateItem") {
      reply = create_item(params);
    } else if (m == "Delete") {
      std::erase_if(items_, [&](const Item& item) { return item.path == object; });
      reply = g_variant_new("(o)", "/");
    } else if (m == "GetSecret") {
      for (const Item& item : items_)
        if (item.path == object) reply = g_variant_new("(@(oayays))", secret_value(item.secret));
    }
    // Reached for a method not handled above, and also for GetSecret on a path whose item is gone.
    if (!reply) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", m.c_str());
      return;
    }
    g_dbus_method_invocation_return_value(invocation, reply);
  }

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<SlowKeyring*>(user);
    std::string failure;
    {
      std::lock_guard lock(self->mutex_);
      // Counted before the held check, so a test can see that the keyring was asked even when it
      // never answered.
      ++self->calls_;
      // Comes before the failures: a parked call goes straight to answer() when it is let go and
      // never gets the error.
      if (self->held_) {
        self->waiting_.push_back(invocation);
        return;
      }
      if (self->failures_ > 0) {
        --self->failures_;
        failure = self->failure_;
      }
    }
    if (!failure.empty()) {
      g_dbus_method_invocation_return_dbus_error(invocation, failure.c_str(), "the reply did not come in time");
      return;
    }
    // Outside the block above, because answer() locks mutex_ again.
    self->answer(invocation);
  }
  static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                            gpointer user) {
    auto* self = static_cast<SlowKeyring*>(user);
    const std::string n = name;
    if (n == "Collections") {
      const gchar* collections[] = {kCollection, nullptr};
      return g_variant_new_objv(collections, 1);
    }
    if (n == "Locked") return g_variant_new_boolean(FALSE);
    // What remains is Items; the two properties before it are constant and need no lock.
    std::lock_guard lock(self->mutex_);
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("ao"));
    for (const Item& item : self->items_) g_variant_builder_add(&items, "o", item.path.c_str());
    return g_variant_builder_end(&items);
  }
  // The null entry is the property setter, not needed as the properties in the XML are read-only.
  static constexpr GDBusInterfaceVTable kVtable{call, property, nullptr, {}};

  std::thread thread_;
  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  // Kept as long as the service runs, because register_item() needs the item interface each time a
  // client creates an item.
  GDBusNodeInfo* info_ = nullptr;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable cv_;
  bool ready_ = false, up_ = false, held_ = false;
  int calls_ = 0, failures_ = 0, next_item_ = 0;
  std::string failure_;
  std::vector<GDBusMethodInvocation*> waiting_;
  std::vector<Item> items_;
};

// A keyring that is there but busy, and says so with the error a bus gives
// for a reply that did not come in time, is asked again rather than taken
// for no keyring; the answer after it stands. Each case below is a suite of
// its own: the slots' choice, and the library's connection to the bus, stay
// for the process.
TEST(KeyringBusy, ABusyAnswerIsAskedAgainNotTakenForNoKeyring) {
  // Declared before the keyring, so it is destroyed after it and the service can still close its
  // connection in order. The other tests here rely on the same order.
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  SlowKeyring keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  for (const char* error : {"org.freedesktop.DBus.Error.NoReply", "org.freedesktop.DBus.Error.TimedOut",
                            "org.freedesktop.DBus.Error.Timeout"}) {
    SCOPED_TRACE(error);
    // Two calls fail and the third is answered, so available() is true only if it asks again after
    // both.
    keyring.fail_next(2, error);
    EXPECT_TRUE(SecretServiceKeyStore::available());
  }
  // Other failures say there is nothing to keep the keys in.
  keyring.fail_next(1000, "org.freedesktop.DBus.Error.AccessDenied");
  // The count of 1000 keeps repeated asking from reaching a good answer, so the result must come
  // from the error itself.
  EXPECT_EQ(SecretServiceKeyStore::ask(KeyringWait{20s, 20s}), KeyringAnswer::absent);
}

// The slots' first use finds the keyring silent past its bound: keys are
// kept in memory, and the keyring is asked again at the next use; once it
// answers, what was set and cleared meanwhile is moved into it.
TEST(KeyringLate, KeysSetBeforeALateKeyringAnswersAreMovedIntoIt) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  SlowKeyring keyring;
  // A key the keyring holds from before, which the test clears while the keyring is silent.
  keyring.seed(std::string(kShareSlot), "pvr_share_key_from_before_0123");
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  const std::string key = "sk_heygen_set_meanwhile_0123456789";
  keyring.hold(true);
  {
    // Short bounds, so that the silent keyring's every use ends soon; the
    // keyring holds every call, so each ends by its bound whatever the load.
    testing::ScopedKeyringWaits quick(KeyringWait{200ms, 400ms}, KeyringWait{200ms, 200ms});
    // Runs on another thread so that a first use that never ends shows up as a failure after 30
    // seconds.
    auto set = std::async(std::launch::async, [&] { return named_key_slots()->set(kHeygenSlot, key); });
    if (set.wait_for(30s) != std::future_status::ready) {
      // Lets the stuck call finish, since the future's destructor waits for it and FAIL() returns
      // from here.
      keyring.hold(false);
      FAIL() << "the first use waited for a keyring that did not answer";
    }
    ASSERT_TRUE(set.get());
    EXPECT_EQ(keys_in_memory_only_if_known(), std::optional<bool>(true));
    // The key is in the silent keyring and not in memory, so this clear has to be remembered and
    // carried out there later.
    EXPECT_TRUE(named_key_slots()->clear(kShareSlot));
    const auto read = named_key_slots()->get(kHeygenSlot);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, std::optional<std::string>(key));
    // Shows that memory was chosen because the keyring stayed silent, not because it was passed
    // over.
    EXPECT_GT(keyring.calls(), 0) << "the keyring was never asked";
  }
  keyring.hold(false);
  // Long bounds from here on, so that a slow machine isn't taken for a silent keyring.
  testing::ScopedKeyringWaits patient(KeyringWait{20s, 20s}, KeyringWait{20s, 20s});
  // This read is the next use: it has to find the keyring answering and move the set and the clear
  // into it before the checks below.
  const auto read = named_key_slots()->get(kHeygenSlot);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, std::optional<std::string>(key));
  EXPECT_EQ(keys_in_memory_only_if_known(), std::optional<bool>(false));
  // Looks into the service's own items, past the slots, which could otherwise answer from memory.
  EXPECT_EQ(keyring.secret(std::string(kHeygenSlot)), std::optional<std::string>(key));
  EXPECT_EQ(keyring.secret(std::string(kShareSlot)), std::nullopt) << "a key cleared meanwhile came back";
  // From now on the keyring itself keeps the keys.
  EXPECT_TRUE(named_key_slots()->set(kElevenLabsSlot, "sk_eleven_after_0123456789"));
  EXPECT_EQ(keyring.secret(std::string(kElevenLabsSlot)), std::optional<std::string>("sk_eleven_after_0123456789"));
}

// A bus with no Secret Service on it is no keyring: the keys stay in memory
// for the session, and a service that turns up later is not asked.
TEST(KeyringAbsent, NoServiceOnTheBusKeepsKeysInMemoryForTheSession) {
  platform::testing::PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "dbus-daemon could not start a private bus";
  // The first use comes before a keyring exists on the bus, and that is what settles on memory;
  // starting the service earlier would test something else.
  ASSERT_TRUE(named_key_slots()->set(kHeygenSlot, "sk_heygen_in_memory_0123456789"));
  EXPECT_EQ(keys_in_memory_only_if_known(), std::optional<bool>(true));
  SlowKeyring keyring;
  ASSERT_TRUE(keyring.start(bus.address())) << "the stand-in keyring did not take its name";
  ASSERT_TRUE(named_key_slots()->set(kShareSlot, "pvr_share_in_memory_0123456789"));
  // Only method calls are counted, not property reads, so the next check looks for the key itself
  // as well.
  EXPECT_EQ(keyring.calls(), 0);
  EXPECT_EQ(keyring.secret(std::string(kShareSlot)), std::nullopt);
  // Two dereferences: the first for the result, the second for the optional key in it.
  EXPECT_EQ(**named_key_slots()->get(kHeygenSlot), "sk_heygen_in_memory_0123456789");
}

}  // namespace
}  // namespace palvoro::keys
