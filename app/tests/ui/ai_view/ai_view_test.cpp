#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "net/testing/fake_server.h"
#include "net/testing/held_key_store.h"
#include "app/src/ui/ai_view/ai_view.h"
#include "app/tests/ui/settings_view/screen_fixture.h"
#include "base/testing/testing.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::ai_view {
namespace {

using settings_view::RequestKind;
using settings_view::SettingsPage;
using ui_kit::Role;

const std::string kElevenKey = "el-key-0123456789abcdef";
const std::string kHeyGenKey = "hg-key-0123456789abcdef";

// The page in the settings screen, with both services answering from a
// fake server; `hold_checks` keeps the ElevenLabs account call waiting.
class AiPageTest : public test::TempDirTest {
 protected:
  test::ScopedEnv appdata{"APPDATA", dir().string()};
  test::FakeServer server;
  std::shared_ptr<keys::MemoryKeyStore> store = std::make_shared<keys::MemoryKeyStore>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool hold_checks = false;
  settings_view::testing::WorkerWakes wakes;
  std::unique_ptr<AiView> view;
  settings_view::testing::Screen sc{{900, 3000}};

  void SetUp() override {
    server.get("/v1/user/subscription", [this](const httplib::Request&, httplib::Response& res) {
      if (hold_checks) released.wait();
      res.set_content(R"({"tier":"creator","character_count":10,"character_limit":100})", "application/json");
    });
    server.get("/v2/voices", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"voices":[
        {"voice_id":"anna","name":"Anna","category":"cloned","labels":{"accent":"british","gender":"female"}},
        {"voice_id":"bob","name":"Bob","category":"premade","labels":{"accent":"american","gender":"male"},
         "preview_url":"https://example.com/bob.mp3"},
        {"voice_id":"cid","name":"Cid","category":"premade","labels":{"accent":"british","gender":"male"}}]})",
                      "application/json");
    });
    server.get("/v3/users/me", [](const httplib::Request&, httplib::Response& res) {
      res.status = 401;
      res.set_content(R"({"message":"bad key"})", "application/json");
    });
    server.start();
  }
  void TearDown() override {
    release.set_value();
    view.reset();
  }

  void open(std::shared_ptr<keys::KeyStore> keys = nullptr) {
    view = std::make_unique<AiView>(Accounts(keys::AiKeyStore(keys ? keys : store), AiSettings::load(),
                                             Accounts::Endpoints{server.url(), server.url()}, true, true));
    sc.view.page = SettingsPage::AiVoice;
    sc.context.ai_voice_page = [this](ui_kit::Ui& ui, settings_view::RequestList& requests) {
      page(*view, ui, requests, wakes.callback());
    };
    sc.frame();
    // The keys are read from the keyring on workers first.
    frames_until([&] {
      return view->ai.elevenlabs().key_work == Accounts::KeyWork::None &&
             view->ai.heygen().key_work == Accounts::KeyWork::None;
    });
  }
  // Draws frames until `done` holds, waking on the workers' repaints.
  void frames_until(const std::function<bool()>& done) { ASSERT_TRUE(wakes.frames_until(sc, done)); }
  // PALVORO_SHOTS names a folder to write the frame to, to look at.
  void shot(const std::string& name) {
    if (const char* d = std::getenv("PALVORO_SHOTS"))
      ui_kit::testing::write_frame_png(sc.s.host, 900, 1400, std::string(d) + "/" + name + ".png");
  }
  void type(std::string_view text) {
    sc.s.in.text = std::string(text);
    sc.frame();
    sc.s.in.text.clear();
  }
};

TEST_F(AiPageTest, WithoutKeysEachSectionAsksForOneAndNothingIsChecked) {
  open();
  EXPECT_TRUE(sc.shows("ElevenLabs API key"));
  EXPECT_TRUE(sc.shows("Only needed for Pure voice."));
  EXPECT_TRUE(sc.shows("HeyGen API key"));
  EXPECT_TRUE(sc.shows("Only needed for the AI presenter."));
  shot("no-keys");
  EXPECT_NE(sc.node("ElevenLabs API key", Role::TextField), nullptr);
  EXPECT_NE(sc.node("HeyGen API key", Role::TextField), nullptr);
  EXPECT_EQ(sc.nodes("Save").size(), 2u);
  EXPECT_FALSE(sc.shows("Cancel"));
  EXPECT_FALSE(sc.shows("Voice"));
  EXPECT_FALSE(sc.s.host.repaint_after().has_value());
  // The footer says where keys really go on this computer, in this
  // system's words.
  bool footer = false;
  for (const auto& sh : sc.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find("Keychain") != std::string::npos) footer = true;
  EXPECT_FALSE(footer);

  // "Get a key" opens the service's own page in the browser.
  sc.click(sc.node("ElevenLabs API key", Role::Button)->rect.center());
  ASSERT_EQ(sc.count(sc.all[sc.all.size() - 2], RequestKind::OpenLink) + sc.count(sc.last, RequestKind::OpenLink), 1);
}

TEST_F(AiPageTest, ASavedKeyIsCheckedThenItsVoicesArePickedAndSaved) {
  open();
  // Save with nothing typed: refused, said in place.
  sc.click(sc.nodes("Save").front()->rect.center());
  EXPECT_TRUE(sc.shows("paste a key first"));
  EXPECT_FALSE(store->get("elevenlabs-api-key")->has_value());

  // Typed and saved with Enter: checking, then connected with the summary.
  sc.click(sc.node("ElevenLabs API key", Role::TextField)->rect.center());
  type(kElevenKey);
  sc.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, {}});
  sc.frame();
  sc.s.in.keys.clear();
  frames_until([&] { return view->ai.elevenlabs().key.has_value(); });
  EXPECT_EQ(**store->get("elevenlabs-api-key"), kElevenKey);
  shot("saved");
  frames_until([&] { return sc.shows("Connected") && sc.shows("3 voices"); });
  shot("voices");
  EXPECT_TRUE(sc.shows("Creator plan · 10 of 100 characters used this period"));
  EXPECT_TRUE(sc.shows("el-…cdef"));
  EXPECT_TRUE(sc.shows("Choose the voice that narrates."));
  // Own voices carry a star; the description is the labels.
  EXPECT_TRUE(sc.shows("\u2605 Anna"));
  EXPECT_TRUE(sc.shows("Bob"));
  EXPECT_TRUE(sc.shows("british · female · cloned"));

  // A search of words in any order and case.
  view->voice_search = "  MALE   british ";
  sc.frame();
  EXPECT_TRUE(sc.shows("Cid"));
  EXPECT_FALSE(sc.shows("Bob"));
  EXPECT_TRUE(sc.shows("3 voices"));
  view->voice_search = "nobody";
  sc.frame();
  EXPECT_TRUE(sc.shows("No voice matches that search."));
  view->voice_search.clear();
  sc.frame();

  // Picking Bob saves him to ai.json and closes the list; his sample link
  // gives a "Listen" button.
  sc.click(sc.node("Bob", Role::Button)->rect.center());
  sc.frame();
  EXPECT_EQ(AiSettings::load().voice->voice_id, "bob");
  EXPECT_FALSE(sc.shows("3 voices"));
  EXPECT_TRUE(sc.shows("american · male"));
  EXPECT_TRUE(sc.shows("Listen"));
  EXPECT_TRUE(sc.shows("Change\u2026"));

  // A model chosen in the menu is saved at once.
  view->ai.set_voice_model("eleven_flash_v2_5");
  EXPECT_EQ(AiSettings::load().voice_model, "eleven_flash_v2_5");
  sc.frame();
  EXPECT_TRUE(sc.shows("Flash v2.5 (fastest, half price)"));
  // A stored model the menu does not list still shows as the choice.
  view->ai.set_voice_model("eleven_custom_x");
  sc.frame();
  EXPECT_TRUE(sc.shows("eleven_custom_x"));
}

TEST_F(AiPageTest, ReplacingCancelsBackAndRemovingDropsALateCheck) {
  PV_ASSERT_OK(store->set("elevenlabs-api-key", kElevenKey));
  hold_checks = true;
  open();
  EXPECT_TRUE(sc.shows("Checking the key\u2026"));
  EXPECT_TRUE(sc.s.host.repaint_after().has_value());

  // Replace… then Cancel: the same account rows, no new check.
  const auto generation = view->ai.elevenlabs().generation;
  for (const auto* n : sc.nodes("API key"))
    if (n->label == "Replace\u2026") sc.click(n->rect.center());
  sc.frame();
  EXPECT_TRUE(sc.shows("Paste the new key to replace the one in use."));
  EXPECT_TRUE(sc.shows("Cancel"));
  EXPECT_FALSE(sc.shows("Voice"));
  sc.click(sc.node("Cancel", Role::Button)->rect.center());
  sc.frame();
  EXPECT_TRUE(sc.shows("Checking the key\u2026"));
  EXPECT_EQ(view->ai.elevenlabs().generation, generation);

  // Remove while the check runs: the entry rows at once, and the check's
  // late answer changes nothing.
  for (const auto* n : sc.nodes("API key"))
    if (n->label == "Remove") sc.click(n->rect.center());
  frames_until([&] { return sc.shows("Only needed for Pure voice."); });
  EXPECT_FALSE(store->get("elevenlabs-api-key")->has_value());
  release.set_value();
  release = std::promise<void>();
  for (int i = 0; i < 20; ++i) sc.frame();
  EXPECT_TRUE(std::holds_alternative<Accounts::Unchecked>(view->ai.elevenlabs().status));
  EXPECT_FALSE(sc.shows("Connected"));
}

TEST_F(AiPageTest, ARejectedKeyOffersRetryAndAnEmptyPicker) {
  PV_ASSERT_OK(store->set("heygen-api-key", kHeyGenKey));
  open();
  frames_until([&] { return sc.shows("Not accepted"); });
  EXPECT_TRUE(sc.shows("HeyGen rejected the API key: bad key"));
  // The picker's rows stay, with an empty list area.
  EXPECT_TRUE(sc.shows("Choose who presents."));
  EXPECT_FALSE(sc.shows("Loading avatars\u2026"));
  EXPECT_FALSE(sc.shows("Stock"));
  // "Retry" sits at the right edge, the badge to its left.
  const ui_kit::Shape* retry = sc.text("Retry");
  const ui_kit::Shape* badge = sc.text("Not accepted");
  ASSERT_TRUE(retry && badge);
  EXPECT_LT(badge->rect.max.x, retry->rect.min.x);
  const auto before = view->ai.heygen().generation;
  for (const auto* n : sc.nodes("HeyGen account"))
    if (n->label == "Retry") sc.click(n->rect.center());
  EXPECT_EQ(view->ai.heygen().generation, before + 1);
  frames_until([&] { return sc.shows("Not accepted"); });
}

// A keyring that holds its answer to a save, as one does while it asks the
// person something in a window of its own: the page goes on drawing, says
// what it waits for and then that the keyring is waiting for the person, and
// shows the key, checked, once the keyring has it.
TEST_F(AiPageTest, WhileTheKeyringHoldsItsAnswerThePageSaysSo) {
  auto held = std::make_shared<palvoro::test::HeldKeyStore>(true);
  palvoro::test::ReleaseAtEnd guard{*held};
  open(held);
  const auto shows_part = [&](std::string_view part) {
    for (const ui_kit::Shape& sh : sc.s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find(part) != std::string::npos) return true;
    return false;
  };
  sc.click(sc.node("ElevenLabs API key", Role::TextField)->rect.center());
  type(kElevenKey);
  sc.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, {}});
  sc.frame();
  sc.s.in.keys.clear();
  sc.frame();
  EXPECT_TRUE(sc.shows("Saving the key in the system keyring\u2026"));
  EXPECT_FALSE(shows_part("The system keyring is waiting for you"));
  frames_until([&] { return shows_part("The system keyring is waiting for you"); });
  shot("ai-keyring-asking");
  EXPECT_TRUE(held->asked());
  EXPECT_FALSE(view->ai.elevenlabs().key);
  held->release();
  frames_until([&] { return sc.shows("Connected") && sc.shows("3 voices"); });
  EXPECT_FALSE(shows_part("Saving the key"));
  EXPECT_TRUE(sc.shows("el-\u2026cdef"));
  EXPECT_EQ(**held->inner.get("elevenlabs-api-key"), kElevenKey);
  EXPECT_TRUE(view->entry(false).typed.empty()) << "the key stays in no field once it is saved";
}

TEST(PickList, HeightShowsSevenAndAHalfRowsAtMost) {
  for (auto [count, height] : std::vector<std::pair<std::size_t, float>>{{0, 0}, {3, 102}, {7, 238}, {8, 255}, {500, 255}})
    EXPECT_EQ(pick_list_height(count), height) << count;
}

}  // namespace
}  // namespace palvoro::ai_view
