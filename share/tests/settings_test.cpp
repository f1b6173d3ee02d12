#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <mutex>

#include "net/testing/fake_server.h"
#include "net/testing/held_key_store.h"
#include "base/testing/testing.h"
#include "share/src/settings.h"

namespace palvoro::share {
namespace {

const std::string kKey = "pvr_abcd1234_" + std::string(32, 'k');

// Counts wake calls so a test can wait for a worker's result.
struct Waker {
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  Connection::Wake fn() {
    return [this] {
      std::lock_guard lock(m);
      ++wakes;
      cv.notify_all();
    };
  }
  void wait_for(int n) {
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return wakes >= n; }));
  }
  // Asks `done` after each wake until it holds: a job whose answer was
  // dropped (a newer one took its place) never wakes anybody.
  template <class Done>
  void until(Done done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::unique_lock lock(m);
    while (true) {
      const int seen = wakes;
      lock.unlock();
      const bool held = done();
      lock.lock();
      if (held) return;
      ASSERT_TRUE(cv.wait_until(lock, limit, [&] { return wakes > seen; })) << "no answer came";
    }
  }
};

class ShareSettingsTest : public test::TempDirTest {
 protected:
  test::ScopedEnv appdata{"APPDATA", dir().string()};
  std::filesystem::path file() const { return dir() / "Palvoro" / "share.json"; }
};

TEST_F(ShareSettingsTest, FileLoadsLeniently) {
  auto store = std::make_shared<keys::MemoryKeyStore>();
  PV_ASSERT_OK(store->set("share-api-key", kKey));
  EXPECT_EQ(settings_file::load().server, "");
  EXPECT_FALSE(is_set_up());
  EXPECT_EQ(test::error_text(server_and_key(*store)),
            "Sharing needs a share server and key first: add them in Settings › Sharing.");
  test::write_text(file(), R"({"server":"https://a.b","other":1})");
  EXPECT_EQ(settings_file::load().server, "https://a.b");
  EXPECT_TRUE(is_set_up());
  EXPECT_EQ(server_and_key(*store)->first, "https://a.b");
  test::write_text(file(), R"(["https://c.d"])");
  EXPECT_EQ(settings_file::load().server, "https://c.d");
  test::write_text(file(), R"({"server":"a","server":"b"})");
  EXPECT_EQ(settings_file::load().server, "");
}

TEST_F(ShareSettingsTest, AddressesAndKeysAreCheckedBeforeTheyAreKept) {
  auto store = std::make_shared<keys::MemoryKeyStore>();
  Connection c(store, {});
  EXPECT_FALSE(c.set_server("   ", {}));
  EXPECT_EQ(*c.error(), "Enter the share server’s address.");
  EXPECT_FALSE(c.set_server("http://example.com", {}));
  EXPECT_EQ(*c.error(), "Use https:// so the key is sent encrypted.");
  EXPECT_TRUE(c.set_server("  HTTPS://Share.Example.COM:8443/x/ ", {}));
  EXPECT_FALSE(c.error());
  EXPECT_EQ(test::read_text(file()), "{\n  \"server\": \"https://share.example.com:8443\"\n}");
  EXPECT_TRUE(std::holds_alternative<Connection::NotChecked>(c.check_state()));  // no key yet

  PV_ASSERT_OK(store->set("share-api-key", "old-key"));
  EXPECT_FALSE(c.set_key("xvr_abcd1234_" + std::string(32, 'k'), {}));
  EXPECT_EQ(*c.error(), "That isn’t a share key; they start with pvr_.");
  EXPECT_FALSE(c.set_key(" ", {}));
  EXPECT_EQ(*c.error(), "Paste a key first.");
  // The key store's own refusals name the share key this field asks for.
  EXPECT_FALSE(c.set_key("pvr_short", {}));
  EXPECT_EQ(*c.error(), "That is too short to be a share key.");
  EXPECT_FALSE(c.set_key("pvr_abcd 1234_" + std::string(32, 'k'), {}));
  EXPECT_EQ(*c.error(), "A share key has no spaces or line breaks.");
  EXPECT_EQ(**store->get("share-api-key"), "old-key");
  EXPECT_EQ(as_sentence("ßtraße"), "SStraße.");
  EXPECT_EQ(as_sentence(""), "");

  auto detached = Connection::detached(store, {});
  EXPECT_TRUE(detached.set_key(kKey, {}));
  EXPECT_EQ(detached.debug().find(kKey), std::string::npos);
  EXPECT_NE(detached.debug().find("has_key: true"), std::string::npos);
  EXPECT_FALSE(detached.poll());
}

TEST_F(ShareSettingsTest, ChecksAndRefreshesRunInTheBackground) {
  test::FakeServer server;
  std::atomic<int> deletes{0};
  server.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"owner":"Ann","key_id":"k1","videos":1})", "application/json");
  });
  server.get("/api/videos", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"videos":[{"id":"v1","slug":"s","title":"T","version":1,"ready":true,"url":"u","embed_url":"e"}]})",
                    "application/json");
  });
  server.del(R"(/api/videos/(\w+))", [&](const httplib::Request&, httplib::Response& res) {
    ++deletes;
    res.status = 500;
  });
  server.start();
  auto store = std::make_shared<keys::MemoryKeyStore>();
  PV_ASSERT_OK(store->set("share-api-key", kKey));
  Connection c(store, ShareSettings{server.url()});
  Waker waker;
  c.open(waker.fn());
  c.open(waker.fn());  // only the first call reads the key
  EXPECT_EQ(c.key_work(), Connection::KeyWork::Reading);
  EXPECT_TRUE(c.poll());
  waker.wait_for(1);  // the key is read
  EXPECT_TRUE(c.poll());
  EXPECT_TRUE(c.has_key());
  waker.wait_for(3);  // the test and the links
  EXPECT_FALSE(c.poll());
  ASSERT_TRUE(std::holds_alternative<Connection::Connected>(c.check_state()));
  EXPECT_EQ(std::get<Connection::Connected>(c.check_state()).summary, "Connected as Ann · 1 shared video");
  ASSERT_TRUE(std::holds_alternative<Connection::Loaded>(c.account()));
  EXPECT_EQ(std::get<Connection::Loaded>(c.account()).videos.size(), 1u);

  c.delete_video("v1", waker.fn());
  EXPECT_TRUE(c.poll());
  waker.wait_for(4);
  EXPECT_FALSE(c.poll());
  EXPECT_EQ(deletes, 1);
  EXPECT_TRUE(std::holds_alternative<Connection::Loaded>(c.account()));  // the list stays
  EXPECT_EQ(*c.delete_error(), "The share server had a problem (HTTP 500). Try again in a minute.");

  c.check(waker.fn());
  c.forget_key();
  EXPECT_EQ(c.key_work(), Connection::KeyWork::Removing);
  waker.wait_for(6);  // the test and the removal
  EXPECT_FALSE(c.poll());
  EXPECT_FALSE(c.has_key());
  EXPECT_TRUE(std::holds_alternative<Connection::NotChecked>(c.check_state()));  // the late result is dropped
  EXPECT_FALSE(*store->get("share-api-key"));
}

// A keyring that holds its answer (as one does while it asks the person
// something): reading, saving and removing the key return at once on the
// calling thread, the connection says what the keyring is working on, a
// refusal of an earlier text is gone under a well-formed key, and the key
// counts once the keyring has it.
TEST_F(ShareSettingsTest, TheKeyringIsAskedOnAWorkerAndNeverHoldsTheCaller) {
  auto store = std::make_shared<palvoro::test::HeldKeyStore>();
  palvoro::test::ReleaseAtEnd guard{*store};
  Connection c(store, {});
  Waker waker;
  const auto started = std::chrono::steady_clock::now();
  c.open(waker.fn());
  EXPECT_EQ(c.key_work(), Connection::KeyWork::Reading);
  EXPECT_FALSE(c.set_key("xvr_abcd1234_" + std::string(32, 'k'), waker.fn()));
  EXPECT_EQ(*c.error(), "That isn’t a share key; they start with pvr_.");
  ASSERT_TRUE(c.set_key(kKey, waker.fn()));
  EXPECT_FALSE(c.error()) << "the earlier refusal still shows";
  EXPECT_EQ(c.key_work(), Connection::KeyWork::Saving);
  EXPECT_FALSE(c.has_key()) << "the key counts once the keyring has it";
  EXPECT_TRUE(c.poll());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the caller waited for the keyring";
  store->release();
  waker.until([&] { return !c.poll(); });  // the save (the read's answer was dropped for it)
  EXPECT_EQ(c.key_work(), Connection::KeyWork::None);
  EXPECT_TRUE(c.has_key());
  EXPECT_TRUE(c.take_key_saved());
  EXPECT_FALSE(c.take_key_saved());
  EXPECT_EQ(**store->inner.get("share-api-key"), kKey);
  c.forget_key(waker.fn());
  EXPECT_TRUE(c.has_key());
  waker.until([&] { return !c.poll(); });
  EXPECT_FALSE(c.has_key());
  EXPECT_FALSE(*store->inner.get("share-api-key"));
}

TEST_F(ShareSettingsTest, OnlyTheLatestRefreshCounts) {
  test::FakeServer server;
  std::promise<void> release_first;
  std::shared_future<void> first_released = release_first.get_future().share();
  bool released = false;
  auto release = [&] {
    if (!released) release_first.set_value();
    released = true;
  };
  // A failed assertion must not leave the server's handler waiting.
  struct Release {
    std::function<void()> f;
    ~Release() { f(); }
  } guard{release};
  std::atomic<int> lists{0};
  server.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"owner":"Ann","key_id":"k1","videos":1})", "application/json");
  });
  server.get("/api/videos", [&](const httplib::Request&, httplib::Response& res) {
    const int n = ++lists;
    if (n == 1) first_released.wait();
    res.set_content(R"({"videos":[{"id":"v)" + std::to_string(n) +
                        R"(","slug":"s","title":"T","version":1,"ready":true,"url":"u","embed_url":"e"}]})",
                    "application/json");
  });
  server.start();
  auto store = std::make_shared<keys::MemoryKeyStore>();
  PV_ASSERT_OK(store->set("share-api-key", kKey));
  Connection c(store, ShareSettings{server.url()});
  Waker waker;
  c.open(waker.fn());  // the key, then a test and the first refresh, which hangs
  waker.until([&] {
    c.poll();
    return c.has_key();
  });
  while (lists.load() < 1) std::this_thread::yield();
  // The hanging refresh is given up for the new one.
  c.refresh(waker.fn());
  waker.until([&] {
    c.poll();
    return std::holds_alternative<Connection::Connected>(c.check_state()) &&
           std::holds_alternative<Connection::Loaded>(c.account());
  });
  ASSERT_TRUE(std::holds_alternative<Connection::Loaded>(c.account()));
  EXPECT_EQ(std::get<Connection::Loaded>(c.account()).videos[0].id, "v2");
  release();
  EXPECT_FALSE(c.poll());
  EXPECT_EQ(std::get<Connection::Loaded>(c.account()).videos[0].id, "v2");  // the late answer is dropped
  // Entering the same address again writes nothing but tests again.
  EXPECT_TRUE(c.set_server(server.url(), waker.fn()));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(std::holds_alternative<Connection::Checking>(c.check_state()));
  EXPECT_TRUE(std::holds_alternative<Connection::Loaded>(c.account()));  // the list stays while it reloads
  waker.until([&] { return !c.poll(); });
  EXPECT_TRUE(std::holds_alternative<Connection::Connected>(c.check_state()));
}

}  // namespace
}  // namespace palvoro::share
