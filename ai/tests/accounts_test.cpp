#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "ai/src/settings/accounts.h"
#include "net/testing/fake_server.h"
#include "net/testing/held_key_store.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

struct Waker {
  std::mutex m;
  std::condition_variable cv;
  int wakes = 0;
  Accounts::Repaint fn() {
    return [this] {
      std::lock_guard lock(m);
      ++wakes;
      cv.notify_all();
    };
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

const std::string kOldKey = "el-old-key-0123456789";
const std::string kNewKey = "el-new-key-0123456789";
const std::string kHeyGenKey = "hg-key-0123456789abcd";

class AccountsTest : public test::TempDirTest {
 protected:
  test::ScopedEnv appdata{"APPDATA", dir().string()};
  test::FakeServer server;
  std::promise<void> release_old;
  std::shared_future<void> old_released = release_old.get_future().share();
  // A test that looks at a check under way holds the new key's answer.
  std::atomic<bool> hold_new{false};
  std::promise<void> release_new;
  std::shared_future<void> new_released = release_new.get_future().share();
  std::shared_ptr<keys::MemoryKeyStore> store = std::make_shared<keys::MemoryKeyStore>();

  void SetUp() override {
    server.get("/v1/user/subscription", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string key = req.get_header_value("xi-api-key");
      if (key == kOldKey) old_released.wait();
      if (key == kNewKey && hold_new) new_released.wait();
      res.set_content(R"({"tier":")" + std::string(key == kOldKey ? "old" : "new") +
                          R"(","character_count":12345,"character_limit":100000})",
                      "application/json");
    });
    server.get("/v2/voices", [](const httplib::Request& req, httplib::Response& res) {
      const std::string name = req.get_header_value("xi-api-key") == kOldKey ? "Old" : "New";
      res.set_content(R"({"voices":[{"voice_id":"v","name":")" + name + R"("}]})", "application/json");
    });
    server.get("/v3/users/me", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content(R"({"message":"bad key"})", "application/json");
    });
    server.start();
  }
  void TearDown() override {
    release_old.set_value();
    release_new.set_value();
  }

  Accounts accounts() {
    return Accounts(keys::AiKeyStore(store), AiSettings::load(), Accounts::Endpoints{server.url(), server.url()}, true, true);
  }
};

TEST_F(AccountsTest, StoredKeysAreCheckedOnceAndOnlyTheLatestAnswerCounts) {
  PV_ASSERT_OK(store->set("elevenlabs-api-key", kOldKey));
  PV_ASSERT_OK(store->set("heygen-api-key", kHeyGenKey));
  Accounts a = accounts();
  Waker waker;
  a.load_keys(waker.fn());
  a.load_keys(waker.fn());  // only the first call reads the keys
  EXPECT_EQ(a.elevenlabs().key_work, Accounts::KeyWork::Reading);
  EXPECT_TRUE(a.poll());
  waker.until([&] {
    a.poll();
    return a.elevenlabs().key && a.heygen().key;  // both keys are read
  });
  EXPECT_EQ(*a.elevenlabs().key, kOldKey);
  // A new key while the old key's check is still waiting for its answer.
  EXPECT_TRUE(a.set_key(false, "  " + kNewKey + "\n", waker.fn()));
  // The save, HeyGen's refusal, the new key's account and voices; the old
  // key's check is given up for the new one's.
  waker.until([&] { return !a.poll(); });
  release_old.set_value();
  release_old = std::promise<void>();  // TearDown sets this one
  EXPECT_FALSE(a.poll());
  ASSERT_TRUE(std::holds_alternative<Accounts::Ready>(a.elevenlabs().status));
  EXPECT_EQ(std::get<Accounts::Ready>(a.elevenlabs().status).summary,
            "New plan · 12,345 of 100,000 characters used this period");
  ASSERT_TRUE(std::holds_alternative<std::vector<Voice>>(a.voices()));
  EXPECT_EQ(std::get<std::vector<Voice>>(a.voices())[0].name, "New");
  ASSERT_TRUE(std::holds_alternative<Accounts::Failed>(a.heygen().status));
  EXPECT_EQ(std::get<Accounts::Failed>(a.heygen().status).text, "HeyGen rejected the API key: bad key");
  EXPECT_TRUE(std::holds_alternative<Accounts::Idle>(a.looks()));
  EXPECT_EQ(**store->get("elevenlabs-api-key"), kNewKey);
  EXPECT_EQ(a.debug().find(kNewKey), std::string::npos);
}

// A key store that holds its answer (as the system keyring does while it
// asks the person something): reading, saving and removing a key return at
// once on the calling thread, the slot says what the store is working on, a
// refusal of an earlier text is gone under a well-formed key, and the key
// counts once the store has it.
TEST_F(AccountsTest, TheKeyringIsAskedOnAWorkerAndNeverHoldsTheCaller) {
  auto held = std::make_shared<palvoro::test::HeldKeyStore>();
  palvoro::test::ReleaseAtEnd guard{*held};
  // The saved key's check waits for its answer here, so that the slot is
  // seen checking once the keyring's work is done.
  hold_new = true;
  Accounts a(keys::AiKeyStore(held), AiSettings::load(), Accounts::Endpoints{server.url(), server.url()}, true, true);
  Waker waker;
  const auto started = std::chrono::steady_clock::now();
  a.load_keys(waker.fn());
  EXPECT_EQ(a.elevenlabs().key_work, Accounts::KeyWork::Reading);
  EXPECT_EQ(a.heygen().key_work, Accounts::KeyWork::Reading);
  EXPECT_FALSE(a.set_key(false, "   ", waker.fn()));
  EXPECT_EQ(*a.elevenlabs().error, "paste a key first");
  ASSERT_TRUE(a.set_key(false, kNewKey, waker.fn()));
  EXPECT_FALSE(a.elevenlabs().error) << "the earlier refusal still shows";
  EXPECT_EQ(a.elevenlabs().key_work, Accounts::KeyWork::Saving);
  EXPECT_FALSE(a.elevenlabs().key) << "the key counts once the keyring has it";
  EXPECT_TRUE(a.poll());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "the caller waited for the keyring";
  held->release();
  // HeyGen's read and the save (ElevenLabs' read was dropped for it).
  bool busy = false;
  waker.until([&] {
    busy = a.poll();
    return a.elevenlabs().key_work == Accounts::KeyWork::None && a.heygen().key_work == Accounts::KeyWork::None;
  });
  EXPECT_TRUE(busy);  // the new key is being checked
  EXPECT_EQ(a.elevenlabs().key_work, Accounts::KeyWork::None);
  EXPECT_EQ(a.heygen().key_work, Accounts::KeyWork::None);
  EXPECT_EQ(*a.elevenlabs().key, kNewKey);
  EXPECT_FALSE(a.heygen().key);
  EXPECT_TRUE(std::holds_alternative<Accounts::Checking>(a.elevenlabs().status));
  EXPECT_TRUE(a.take_key_saved(false));
  EXPECT_FALSE(a.take_key_saved(false));
  EXPECT_EQ(**held->inner.get("elevenlabs-api-key"), kNewKey);
  release_new.set_value();
  release_new = std::promise<void>();  // TearDown sets this one
  waker.until([&] { return !a.poll(); });  // the account and its voices
  a.remove_key(false, waker.fn());
  EXPECT_EQ(a.elevenlabs().key_work, Accounts::KeyWork::Removing);
  EXPECT_TRUE(a.elevenlabs().key);
  waker.until([&] { return !a.poll(); });
  EXPECT_FALSE(a.elevenlabs().key);
  EXPECT_TRUE(std::holds_alternative<Accounts::Unchecked>(a.elevenlabs().status));
  EXPECT_TRUE(std::holds_alternative<Accounts::Idle>(a.voices()));
  EXPECT_FALSE(*held->inner.get("elevenlabs-api-key"));
}

TEST_F(AccountsTest, RefusedKeysChangeNothing) {
  PV_ASSERT_OK(store->set("heygen-api-key", kHeyGenKey));
  Accounts a = Accounts::detached(store, AiSettings{});
  a.load_keys({});
  EXPECT_TRUE(std::holds_alternative<Accounts::Checking>(a.heygen().status));
  EXPECT_FALSE(a.set_key(true, "   ", {}));
  EXPECT_EQ(*a.heygen().error, "paste a key first");
  EXPECT_EQ(**store->get("heygen-api-key"), kHeyGenKey);
  EXPECT_TRUE(std::holds_alternative<Accounts::Checking>(a.heygen().status));
  const auto before = a.elevenlabs().generation;
  a.check(false, {});
  EXPECT_EQ(a.elevenlabs().generation, before + 1);
  EXPECT_TRUE(std::holds_alternative<Accounts::Unchecked>(a.elevenlabs().status));
  EXPECT_FALSE(a.poll());
  a.set_voice_model("eleven_flash_v2_5");
  EXPECT_FALSE(std::filesystem::exists(dir() / "Palvoro" / "ai.json"));
  EXPECT_EQ(test::error_text(fetch_voice_sample("http://example.com/a.mp3")), "the sample is not a web link");
}

TEST_F(AccountsTest, ChoicesAreSavedAtOnceAndFailuresShown) {
  Accounts a = accounts();
  Voice v;
  v.voice_id = "rachel";
  v.name = "Rachel";
  a.set_voice(v);
  EXPECT_FALSE(a.settings_error());
  EXPECT_EQ(AiSettings::load().voice->voice_id, "rachel");

  test::ScopedEnv blocked("APPDATA", (dir() / "blocked").string());
  test::write_text(dir() / "blocked" / "Palvoro", "a file in the way");
  a.set_voice_model("eleven_flash_v2_5");
  EXPECT_EQ(a.settings().voice_model, "eleven_flash_v2_5");
  ASSERT_TRUE(a.settings_error());
  EXPECT_EQ(a.settings_error()->rfind("Couldn’t save the AI settings: ", 0), 0u);
  std::filesystem::remove(dir() / "blocked" / "Palvoro");
  a.set_voice_model("eleven_v4");
  EXPECT_FALSE(a.settings_error());
}

}  // namespace
}  // namespace palvoro
