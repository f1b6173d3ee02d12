/*
 * Follows an API key from pasted text to storage: the text check, the masked form for display, the
 * named slots over an in-memory store, and a round trip through a real Secret Service. The last
 * test needs a private session bus and skips itself when none answers. Reads from a store have two
 * layers, a result that may hold an error and, inside it, a key that may be absent.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "ai/src/keys/ai_keys.h"
#include "base/src/log.h"
#include "base/testing/testing.h"

namespace palvoro::keys {
namespace {

TEST(KeyText, ChecksInOrder) {
  struct Case {
    std::string name;
    std::string text;
    std::string want;
  };
  const std::string forty(40, 'k');
  // "abc def" is both too short and broken by a space, and the space is what gets reported, so
  // that check runs before the length check. The length limit lies between 15 and 16 bytes. The
  // "\x01" literal is split because a hex escape would otherwise swallow the letters a to f after
  // it.
  const Case cases[] = {
      {"blank", " \n\t ", "paste a key first"},
      {"trimmed", "  \n" + forty + "\r\n ", "ok:" + forty},
      {"inner blank before short", "abc def", "an API key has no spaces or line breaks"},
      {"tab", "abcdefgh\tabcdefgh", "an API key has no spaces or line breaks"},
      {"nbsp", "abcdefgh\u00a0abcdefgh", "an API key has no spaces or line breaks"},
      {"control", "abcdefgh\x01" "abcdefgh", "an API key has no spaces or line breaks"},
      {"16 bytes", std::string(16, 'a'), "ok:" + std::string(16, 'a')},
      {"15 bytes", std::string(15, 'a'), "that is too short to be an API key"},
  };
  test::for_each_case(cases, [](const Case& c) {
    auto r = check_api_key_text(c.text);
    EXPECT_EQ(r ? "ok:" + *r : r.error().to_string(), c.want);
  });
}

// Nine characters are the fewest that show anything, the first three and last four. Shorter keys
// all give the same four dots, which also hides their length. The accented case shows that
// characters are counted, not bytes.
TEST(KeyText, MaskedShowsOnlyTheEnds) {
  EXPECT_EQ(masked_key("abcdefghi"), "abc…fghi");
  EXPECT_EQ(masked_key("abcdefgh"), "••••");
  EXPECT_EQ(masked_key("a"), "••••");
  EXPECT_EQ(masked_key(std::string(40, 'x')), "xxx…xxxx");
  EXPECT_EQ(masked_key("ééééééééé"), "ééé…éééé");
}

TEST(KeySlots, EveryHandleReachesTheSameSlots) {
  // Swaps the process-wide store for an empty one in memory. It has to come before the first
  // lookup so that the test works on that store.
  testing::ScopedProcessStore scoped(std::make_shared<MemoryKeyStore>());
  EXPECT_EQ(test::error_text(require_heygen_key()), "add your HeyGen API key in Settings › AI voice");
  EXPECT_EQ(test::error_text(require_elevenlabs_key()), "add your ElevenLabs API key in Settings › AI voice");
  PV_ASSERT_OK(ai_key_slots().set(true, "first-heygen-key-123"));
  PV_ASSERT_OK(ai_key_slots().set(true, "second-heygen-key-45"));
  EXPECT_EQ(*require_heygen_key(), "second-heygen-key-45");
  // `true` selects the HeyGen slot, which is the same entry as "heygen-api-key" in the named
  // slots. The second `set` replaced the first key.
  EXPECT_EQ(**named_key_slots()->get("heygen-api-key"), "second-heygen-key-45");
  PV_ASSERT_OK(named_key_slots()->set("share-api-key", "pvr_x"));
  EXPECT_FALSE(*ai_key_slots().get(false));
  PV_ASSERT_OK(ai_key_slots().clear(true));
  EXPECT_FALSE(*ai_key_slots().get(true));
  // Clearing a slot that is already empty succeeds.
  PV_ASSERT_OK(ai_key_slots().clear(true));
  EXPECT_EQ(**named_key_slots()->get("share-api-key"), "pvr_x");
}

// The Secret Service on the private session bus that the test script starts.
TEST(SecretService, KeysAreStoredReadBackAndRemovedWithoutLogging) {
  const char* bus = std::getenv("PALVORO_KEYRING_BUS");
  if (!bus || !*bus) GTEST_SKIP() << "no private keyring bus (scripts/test starts one)";
  // The bus address must be in place before `available()` is asked, so that the private bus is the
  // one probed.
  test::ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", std::string(bus));
  if (!SecretServiceKeyStore::available()) {
    GTEST_SKIP() << "no Secret Service answers on the session bus (scripts/test starts one)";
  }
  std::vector<std::string> lines;
  std::mutex m;
  log::set_hook([&](std::string_view area, std::string_view message) {
    // The lock allows the hook to be called from more than one thread.
    std::lock_guard lock(m);
    lines.push_back(std::string(area) + ": " + std::string(message));
  });
  // The process id in the service name and in the key keeps parallel runs from sharing entries.
  SecretServiceKeyStore store("org.palvoro.Palvoro.Test" + std::to_string(::getpid()));
  const std::string key = "sk_test_" + std::to_string(::getpid()) + "_abcdefghijklmnop";
  PV_ASSERT_OK(store.clear("elevenlabs-api-key"));
  EXPECT_FALSE(*store.get("elevenlabs-api-key"));
  PV_ASSERT_OK(store.set("elevenlabs-api-key", key));
  auto got = store.get("elevenlabs-api-key");
  PV_ASSERT_OK(got);
  ASSERT_TRUE(*got);
  EXPECT_EQ(**got, key);
  PV_ASSERT_OK(store.set("elevenlabs-api-key", key + "2"));
  EXPECT_EQ(**store.get("elevenlabs-api-key"), key + "2");
  // An unset slot reads as success with no key, not as an error.
  EXPECT_FALSE(*store.get("heygen-api-key"));
  PV_ASSERT_OK(store.clear("elevenlabs-api-key"));
  EXPECT_FALSE(*store.get("elevenlabs-api-key"));
  log::set_hook({});
  // The replacement key is the first one with "2" added, so searching for the first finds either
  // in a log line.
  for (const auto& l : lines) EXPECT_EQ(l.find(key), std::string::npos) << l;
}

}  // namespace
}  // namespace palvoro::keys
