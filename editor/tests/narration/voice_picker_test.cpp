// The narrator voice picker: which voices are the person's own, the search
// and its sections, and the load states behind the popover (a stored key,
// the key card, failures, Try again, a superseded fetch), with a stand-in
// voice service.

#include "editor/src/narration/voice_picker.h"

#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "base/testing/testing.h"

namespace palvoro::voice_picker {
namespace {

// The category has no default, so a caller has to say when a voice has none; that case is sorted
// differently from a named category.
Voice voice(std::string id, std::string name, std::optional<std::string> category,
            std::map<std::string, std::string, std::less<>> labels = {}) {
  Voice v;
  v.voice_id = std::move(id);
  v.name = std::move(name);
  v.category = std::move(category);
  v.labels = std::move(labels);
  return v;
}

TEST(VoicePickerList, OwnVoicesFirstAndTheSearchNeedsEveryWord) {
  const std::vector<VoiceOption> voices = {
      from_elevenlabs(voice("1", "Ava", "premade", {{"accent", "american"}})),
      from_elevenlabs(voice("2", "My clone", "cloned", {{"accent", "british"}})),
      from_elevenlabs(voice("3", "Ben", std::nullopt, {{"accent", "british"}})),
  };
  // A voice counts as the person's own when it has a category and that category is not "premade".
  // A missing category is no proof of ownership, so Ben falls among the service's voices.
  EXPECT_FALSE(voices[0].mine) << "premade";
  EXPECT_TRUE(voices[1].mine) << "any other category";
  EXPECT_FALSE(voices[2].mine) << "no category";
  struct Case {
    const char* query;
    std::vector<Entry> want;
  };
  // An entry is either a heading, with a title and index 0, or a row, with no title and the
  // voice's index in the list passed in. Rows keep those original indices after filtering and
  // sorting, so My clone is row 1 even when shown first.
  const Entry own{"Your voices", 0}, service{"ElevenLabs voices", 0};
  // Words are matched without regard to case, against the name and the labels together. "ben
  // british" finds Ben by his name and his accent; "ben american" finds nobody, since Ben is
  // british and Ava is no Ben. A section with no matches loses its heading too, and a query of
  // blanks filters nothing.
  const Case cases[] = {
      {"", {own, {std::nullopt, 1}, service, {std::nullopt, 0}, {std::nullopt, 2}}},
      {"   ", {own, {std::nullopt, 1}, service, {std::nullopt, 0}, {std::nullopt, 2}}},
      {"BRITISH", {own, {std::nullopt, 1}, service, {std::nullopt, 2}}},
      {"ben british", {service, {std::nullopt, 2}}},
      {"ben american", {}},
      {"ava", {service, {std::nullopt, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(entries(voices, c.query), c.want) << "\"" << c.query << "\"";
  EXPECT_TRUE(entries({}, "").empty());
}

TEST(VoicePickerList, HeyGenVoicesCarryTheirModelAndReadiness) {
  struct Case {
    const char* label;
    bool own, model_voice;
    std::optional<std::string> status;
    bool ready;
    const char* model;
  };
  // Ownership, readiness and model are decided apart. A voice without a status is ready, "pending"
  // is not, and the model follows model_voice: the third voice is the person's own yet still gets
  // the catalog model.
  const Case cases[] = {
      {"a stock voice", false, false, std::nullopt, true, "heygen-catalog"},
      {"an own voice of the audio models", true, true, std::string("ACTIVE"), true, "heygen-voice-1"},
      {"an own voice still being made", true, false, std::string("pending"), false, "heygen-catalog"},
  };
  std::vector<VoiceOption> options;
  for (const Case& c : cases) {
    heygen::Voice v;
    v.voice_id = c.label;
    v.name = c.label;
    v.own = c.own;
    v.model_voice = c.model_voice;
    v.status = c.status;
    v.preview_audio_url = "https://example.invalid/sample.mp3";
    const VoiceOption o = from_heygen(v);
    EXPECT_EQ(o.mine, c.own) << c.label;
    EXPECT_EQ(o.ready, c.ready) << c.label;
    EXPECT_EQ(o.choice.heygen_model, std::optional<std::string>(c.model)) << c.label;
    EXPECT_TRUE(o.choice.preview_url) << "its sample still plays: " << c.label;
    options.push_back(o);
  }
  // The last argument picks the HeyGen heading for the second section. The voice still being made
  // stays in the list, so readiness does not filter it out.
  EXPECT_EQ(entries(options, "", true),
            (std::vector<Entry>{{"Your voices", 0}, {std::nullopt, 1}, {std::nullopt, 2}, {"HeyGen voices", 0},
                                {std::nullopt, 0}}));
}

// A voice service whose listing answers what the test says, counting calls.
struct Stand {
  std::optional<std::string> stored;
  std::function<Result<std::vector<Voice>>(const std::string&)> answer;
  // Counted on the fetch's side and read by the test, hence atomic.
  std::atomic<int> lists{0};
  std::vector<std::string> saved;
  std::optional<Error> save_error;
  std::mutex mutex;

  // The functions handed out keep a pointer to this Stand, so it must outlive any fetch started
  // with them. The tests declare it before the picker state for that reason.
  VoiceService service() {
    VoiceService s;
    s.stored_key = [this] { return stored; };
    s.list = [this](const std::string& key) {
      ++lists;
      return answer(key);
    };
    s.save_key = [this](const std::string& key) -> Status {
      std::lock_guard lock(mutex);
      // Checked before the key is recorded, so a store that fails leaves nothing in saved.
      if (save_error) return fail(*save_error);
      saved.push_back(key);
      return {};
    };
    return s;
  }
};

// Waits for the newest fetch to answer, taking its answer.
void settle(VoicePickerState& state) {
  EXPECT_TRUE(test::eventually(
      [&] {
        take_answer(state);
        return !state.fetch.running();
      },
      std::chrono::minutes(1)));
}

TEST(VoicePickerLoad, AStoredKeyListsOnceAndNoKeyAsksForOne) {
  Stand stand;
  stand.answer = [](const std::string& key) -> Result<std::vector<Voice>> {
    // The message starts in lower case on purpose: the picker is expected to show it with a
    // capital, as "The key was refused".
    if (key != "good") return fail(Error("the key was refused"));
    return std::vector<Voice>{voice("1", "Ava", "premade")};
  };
  VoicePickerState state;
  load_with_stored_key(state, stand.service(), {});
  EXPECT_TRUE(state.needs_key) << "no key stored";
  EXPECT_TRUE(state.focus_key);
  EXPECT_EQ(state.load, Load::Idle);
  EXPECT_EQ(stand.lists, 0);

  // A wrong key typed into the card keeps the card with the service's words.
  start_fetch(state, stand.service(), "bad", true, {});
  // Loading is set by start_fetch itself, before any answer has been taken.
  EXPECT_EQ(state.load, Load::Loading);
  settle(state);
  EXPECT_TRUE(state.needs_key);
  // A refused typed key goes back to Idle, not Failed: the card shows the error and the person can
  // type another key.
  EXPECT_EQ(state.load, Load::Idle);
  ASSERT_TRUE(state.key_error);
  EXPECT_EQ(*state.key_error, "The key was refused");
  EXPECT_TRUE(stand.saved.empty()) << "a refused key is never stored";

  // A right one is stored, the list takes the card's place.
  state.typed_key = "good";
  start_fetch(state, stand.service(), "good", true, {});
  settle(state);
  EXPECT_FALSE(state.needs_key);
  EXPECT_TRUE(state.typed_key.empty());
  EXPECT_FALSE(state.key_error);
  EXPECT_TRUE(state.focus_search);
  EXPECT_EQ(state.load, Load::Loaded);
  ASSERT_EQ(state.voices.size(), 1u);
  EXPECT_EQ(state.voices[0].choice.name, "Ava");
  EXPECT_EQ(stand.saved, std::vector<std::string>{"good"});

  // Opening again never lists again.
  stand.stored = "good";
  // The list is already loaded, so nothing is fetched even though a key is now stored. The count
  // stays at 2: one listing for "bad" and one for "good".
  load_with_stored_key(state, stand.service(), {});
  EXPECT_FALSE(state.fetch);
  EXPECT_EQ(stand.lists, 2);
}

TEST(VoicePickerLoad, AFailureOffersTryAgainAndAStoreThatFailsIsAFailure) {
  Stand stand;
  stand.stored = "good";
  // Read by the answer function through a reference. It changes only after settle has returned,
  // when no fetch is reading it.
  bool down = true;
  stand.answer = [&](const std::string&) -> Result<std::vector<Voice>> {
    if (down) return fail(Error("service unavailable (503)"));
    return std::vector<Voice>{};
  };
  VoicePickerState state;
  load_with_stored_key(state, stand.service(), {});
  EXPECT_FALSE(state.needs_key);
  settle(state);
  EXPECT_EQ(state.load, Load::Failed);
  EXPECT_EQ(state.failure, "Service unavailable (503)");
  // Try again: back to Idle, then the stored key lists again.
  down = false;
  state.load = Load::Idle;
  load_with_stored_key(state, stand.service(), {});
  EXPECT_EQ(state.load, Load::Loading);
  settle(state);
  EXPECT_EQ(state.load, Load::Loaded);
  EXPECT_TRUE(state.voices.empty()) << "an empty account lists nothing";

  // A key that lists but cannot be stored turns the answer into the error.
  VoicePickerState typed;
  typed.needs_key = true;
  // The listing itself succeeds here, as down is false by now, so the error can only come from the
  // storing step that follows it.
  stand.save_error = Error("the keyring is locked");
  start_fetch(typed, stand.service(), "good", true, {});
  settle(typed);
  EXPECT_TRUE(typed.needs_key);
  ASSERT_TRUE(typed.key_error);
  EXPECT_EQ(*typed.key_error, "The keyring is locked");
  EXPECT_TRUE(typed.voices.empty());
}

TEST(VoicePickerLoad, OnlyTheNewestFetchIsRead) {
  Stand stand;
  // The gate holds the "slow" listing open until the test releases it, which makes the order
  // certain: the older fetch cannot finish before the newer one has been read.
  std::mutex gate;
  std::condition_variable opened;
  bool release = false;
  stand.answer = [&](const std::string& key) -> Result<std::vector<Voice>> {
    if (key == "slow") {
      std::unique_lock lock(gate);
      opened.wait(lock, [&] { return release; });
      return std::vector<Voice>{voice("old", "Old", "premade")};
    }
    return std::vector<Voice>{voice("new", "New", "premade")};
  };
  VoicePickerState state;
  start_fetch(state, stand.service(), "slow", false, {});
  start_fetch(state, stand.service(), "fast", false, {});
  // This returns while the older fetch is still held at the gate, so it shows that running() does
  // not wait for a superseded fetch.
  settle(state);
  EXPECT_EQ(state.voices.size(), 1u);
  EXPECT_TRUE(state.voices.size() == 1 && state.voices[0].choice.voice_id == "new");
  {
    // The flag is set under the mutex the waiter holds while testing it, so the wake-up cannot
    // fall between its test and its sleep.
    std::lock_guard lock(gate);
    release = true;
  }
  // The held fetch uses the gate, the flag and the Stand by reference, so the test waits for it to
  // end before these go out of scope.
  opened.notify_all();
  // The older fetch ends behind the window; its answer is never read.
  ASSERT_TRUE(state.fetch.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  // Asked once more now that the old answer exists, which is when a picker that mixed up its
  // fetches would replace "new" with "old".
  take_answer(state);
  ASSERT_EQ(state.voices.size(), 1u);
  EXPECT_EQ(state.voices[0].choice.voice_id, "new") << "its answer is never read";
  EXPECT_EQ(stand.lists, 2);
}

}  // namespace
}  // namespace palvoro::voice_picker
