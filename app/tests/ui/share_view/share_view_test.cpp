/*
 * Tests the line of facts under a shared video, then the whole sharing page inside the settings
 * screen. The fixture puts a share server on loopback and a key store in memory behind a
 * ShareView, which the screen draws through its sharing_page callback. Keyring and network work
 * finishes on workers that wake the page, so a test acts, draws frames until the result shows, and
 * only then checks it. What the server lists depends on the shared deleted flag.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "net/testing/fake_server.h"
#include "net/testing/held_key_store.h"
#include "app/src/ui/share_view/share_view.h"
#include "app/tests/ui/settings_view/screen_fixture.h"
#include "base/testing/testing.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::share_view {
namespace {

using settings_view::RequestKind;
using settings_view::SettingsPage;
using ui_kit::Role;

// Ends in k's, so the shortened form on the page reads "pvr…kkkk".
const std::string kKey = "pvr_abcd1234_" + std::string(32, 'k');

TEST(ShareLinkLines, EachPartShowsOnlyWhenItApplies) {
  struct Case {
    bool ready;
    std::optional<std::uint64_t> views;
    std::optional<double> duration;
    std::optional<std::string> created;
    std::string line;
  };
  // Durations round to whole seconds: 59.6 becomes 1:00 and 3599.4 stays 59:59, while 3600 brings
  // in the hours. Zero and negative ones are left out. Days are counted in UTC: 23:30 at -02:00 is
  // 01:30 on the 6th, and 00:30 at +01:00 is 23:30 on the 5th. A bare date is taken as it stands;
  // a word, 30 February, or a time without a zone gives no date at all.
  const std::vector<Case> cases = {
      {true, std::nullopt, std::nullopt, std::nullopt, ""},
      {false, 1, 59.6, "2026-01-05T23:30:00Z", "Still uploading · 1 view · 1:00 · shared 5 Jan 2026"},
      {true, 0, 3599.4, "2026-01-05", "0 views · 59:59 · shared 5 Jan 2026"},
      {true, 12, 3600, "2026-01-05T23:30:00-02:00", "12 views · 1:00:00 · shared 6 Jan 2026"},
      {true, std::nullopt, 0, "2026-01-06T00:30:00.250+01:00", "shared 5 Jan 2026"},
      {true, std::nullopt, -4, "yesterday", ""},
      {true, std::nullopt, std::nullopt, "2026-02-30", ""},
      {true, std::nullopt, std::nullopt, "2026-01-05T10:00:00", ""},
  };
  for (const Case& c : cases) {
    Video v;
    v.ready = c.ready;
    v.views = c.views;
    v.duration = c.duration;
    v.created_at = c.created;
    EXPECT_EQ(video_line(v), c.line) << c.line;
  }
  // A duration too big for 64 bits stops at the largest unsigned value: 5124095576030431 hours and
  // 15 seconds are 18446744073709551615 seconds.
  EXPECT_EQ(duration_text(1e30), "5124095576030431:00:15");
}

// The page in the settings screen, talking to a share server on loopback.
class SharePageTest : public test::TempDirTest {
 protected:
  test::ScopedEnv appdata{"APPDATA", dir().string()};
  test::FakeServer server;
  std::shared_ptr<keys::MemoryKeyStore> store = std::make_shared<keys::MemoryKeyStore>();
  // Atomic, because the server's handler sets it on another thread than the one the test reads it
  // on.
  std::atomic<bool> deleted{false};
  // Declared before the view and so destroyed after it: the callbacks handed out while drawing
  // point to this object.
  settings_view::testing::WorkerWakes wakes;
  std::unique_ptr<ShareView> view;
  settings_view::testing::Screen sc{{900, 3000}};

  void SetUp() override {
    // Sizes are shown in decimal units, so these bytes read as 1.2 GB of 10.0 GB.
    server.get("/api/me", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"owner":"Ann","key_id":"k1","videos":2,"storage":{"used":1200000000,"limit":10000000000}})",
                      "application/json");
    });
    // The second video is always listed, the first one ahead of it until something is deleted. The
    // second has neither views nor duration, so its line is just "Still uploading"; the first
    // one's 65 seconds show as 1:05.
    server.get("/api/videos", [this](const httplib::Request&, httplib::Response& res) {
      std::string list = R"({"id":"v2","slug":"b","title":"Second demo","version":1,"ready":false,"url":"https://s.example/b","embed_url":"e"})";
      if (!deleted)
        list = R"({"id":"v1","slug":"a","title":"First demo","version":1,"ready":true,"url":"https://s.example/a","embed_url":"e","views":3,"duration":65})" +
               std::string(",") + list;
      res.set_content(R"({"videos":[)" + list + "]}", "application/json");
    });
    // Answers for whichever id is asked and does not look at it; which video was meant is checked
    // in the test through deleting().
    server.del(R"(/api/videos/(\w+))", [this](const httplib::Request&, httplib::Response& res) {
      deleted = true;
      res.status = 204;
    });
    server.start();
  }

  // An empty address stands for no server set up. A key the page should find has to be in the
  // store before this call, because the first frame sets off the reading of it.
  void open(std::string address) {
    view = std::make_unique<ShareView>(Connection(store, share::ShareSettings{std::move(address)}));
    sc.view.page = SettingsPage::Sharing;
    sc.context.sharing_page = [this](ui_kit::Ui& ui, settings_view::RequestList& requests) {
      show(*view, ui, requests, wakes.callback());
    };
    sc.frame();
    // The key is read from the keyring on a worker first.
    frames_until([&] { return view->connection.key_work() == Connection::KeyWork::None; });
  }
  // The condition is checked before each frame, so nothing is drawn if it already holds. A failed
  // assertion leaves just this helper, and the test goes on after it.
  void frames_until(const std::function<bool()>& done) { ASSERT_TRUE(wakes.frames_until(sc, done)); }
  // PALVORO_SHOTS names a folder to write the frame to, to look at.
  void shot(const std::string& name) {
    if (const char* d = std::getenv("PALVORO_SHOTS"))
      ui_kit::testing::write_frame_png(sc.s.host, 900, 1000, std::string(d) + "/" + name + ".png");
  }
  // Finds a control by its row's title and then by its own value or name, since several rows have
  // buttons with the same words. Null means the row has no such control, which the tests also use
  // to show that a question is gone.
  const ui_kit::AccessNode* control(std::string_view row, std::string_view value) {
    for (const auto* n : sc.nodes(row))
      if (n->value == value || n->label == value) return n;
    return nullptr;
  }
};

TEST_F(SharePageTest, NothingConfiguredOpensBothEditorsAndAsksNothingOfTheNetwork) {
  open("");
  shot("share-empty");
  EXPECT_TRUE(sc.shows("Where your share service runs."));
  EXPECT_TRUE(sc.shows("The key you issued yourself."));
  EXPECT_TRUE(sc.shows("Add the address and key first."));
  EXPECT_TRUE(sc.shows("No server yet?"));
  EXPECT_FALSE(sc.shows("Cancel"));
  EXPECT_TRUE(control("Connection", "Test connection")->disabled);
  EXPECT_NE(sc.node("Key", Role::TextField), nullptr);

  // A refused key keeps its editor open with what was pasted.
  sc.click(sc.node("Key", Role::TextField)->rect.center());
  // Text is given for a single frame and then cleared, or it would be typed again in the next one.
  sc.s.in.text = "not-a-key";
  sc.frame();
  sc.s.in.text.clear();
  sc.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, {}});
  sc.frame();
  sc.s.in.keys.clear();
  sc.frame();
  EXPECT_EQ(view->key_input, "not-a-key");
  // The text also lacks the pvr_ start, but the length is what the page names when both are wrong.
  EXPECT_TRUE(sc.shows("That is too short to be a share key."));
  EXPECT_TRUE(server.seen().empty());
}

TEST_F(SharePageTest, LinksAreListedCopiedAndStoppedAfterAConfirmation) {
  PV_ASSERT_OK(store->set("share-api-key", kKey));
  open(server.url());
  // shows() compares whole texts, so "Connected" is not met by the longer line that begins with
  // it. The account and the list are separate requests, so both are waited for.
  frames_until([&] { return sc.shows("Connected") && sc.shows("First demo"); });
  shot("share-links");
  EXPECT_TRUE(sc.shows("Connected as Ann · 2 shared videos"));
  EXPECT_TRUE(sc.shows("pvr…kkkk"));
  EXPECT_TRUE(sc.shows("1.2 GB of 10.0 GB used"));
  EXPECT_TRUE(sc.shows("3 views · 1:05"));
  EXPECT_TRUE(sc.shows("Still uploading"));
  EXPECT_FALSE(control("Connection", "Test connection")->disabled);

  sc.click(control("First demo", "Copy link")->rect.center());
  sc.click(control("First demo", "Open")->rect.center());
  // asked() looks through the frames drawn so far, because the last one holds just the requests of
  // the second click.
  EXPECT_TRUE(sc.asked(RequestKind::CopyText));
  EXPECT_TRUE(sc.asked(RequestKind::OpenLink));

  // "Stop sharing" asks first; asking on another link moves the question.
  sc.click(control("First demo", "Stop sharing")->rect.center());
  // One more frame, so that the question set by the click is drawn before it is looked up.
  sc.frame();
  EXPECT_NE(control("First demo", "Cancel"), nullptr);
  sc.click(control("Second demo", "Stop sharing")->rect.center());
  sc.frame();
  EXPECT_EQ(control("First demo", "Cancel"), nullptr);
  EXPECT_NE(control("Second demo", "Cancel"), nullptr);
  sc.click(control("Second demo", "Cancel")->rect.center());
  sc.frame();
  EXPECT_EQ(view->confirm_stop, std::nullopt);

  sc.click(control("First demo", "Stop sharing")->rect.center());
  sc.frame();
  // The confirming button has the same words as the one that asked, so the same lookup finds it
  // and this second click starts the deletion.
  sc.click(control("First demo", "Stop sharing")->rect.center());
  EXPECT_EQ(view->connection.deleting(), std::optional<std::string>("v1"));
  frames_until([&] { return !sc.shows("First demo"); });
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(sc.shows("Second demo"));

  // Removing the key puts the no-server card back.
  sc.click(control("Key", "Remove")->rect.center());
  // The key is taken out of the keyring on a worker, so the card comes back some frames later.
  frames_until([&] { return sc.shows("No server yet?"); });
  // The store's answer wraps an optional: the arrow goes through the answer, and has_value() asks
  // whether a key is there.
  EXPECT_FALSE(store->get("share-api-key")->has_value());
}

// A keyring that holds its answer to a save, as one does while it asks the
// person something in a window of its own: the page goes on drawing, says
// what it waits for and then that the keyring is waiting for the person,
// shows no refusal of an earlier text under the well-formed key, and shows
// the key once the keyring has it.
TEST_F(SharePageTest, WhileTheKeyringHoldsItsAnswerThePageSaysSo) {
  auto held = std::make_shared<palvoro::test::HeldKeyStore>(true);
  palvoro::test::ReleaseAtEnd guard{*held};
  // Does the work of open() by hand, because open() would connect to the fixture's memory store
  // instead of the held one.
  view = std::make_unique<ShareView>(Connection(held, share::ShareSettings{server.url()}));
  sc.view.page = SettingsPage::Sharing;
  sc.context.sharing_page = [this](ui_kit::Ui& ui, settings_view::RequestList& requests) {
    show(*view, ui, requests, wakes.callback());
  };
  sc.frame();
  frames_until([&] { return sc.node("Key", Role::TextField) != nullptr; });
  // Looks for part of a text, where shows() wants the whole of it, for messages that go on after
  // the words checked.
  const auto shows_part = [&](std::string_view part) {
    for (const ui_kit::Shape& sh : sc.s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find(part) != std::string::npos) return true;
    return false;
  };
  const auto enter = [&](const std::string& text) {
    sc.click(sc.node("Key", Role::TextField)->rect.center());
    // Ctrl+A selects what the field holds. A refused text stays in the field, so without this the
    // second key would be added to the first.
    sc.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::A, false, true});
    sc.frame();
    sc.s.in.keys.clear();
    sc.s.in.text = text;
    sc.frame();
    sc.s.in.text.clear();
    sc.s.in.keys.push_back(ui_kit::KeyPress{ui_kit::Key::Enter, {}});
    sc.frame();
    sc.s.in.keys.clear();
    sc.frame();
  };
  // As long as a real key and wrong in its first letter alone, so it passes the length check and
  // is refused for its start.
  enter("xvr_abcd1234_" + std::string(32, 'k'));
  EXPECT_TRUE(sc.shows("That isn\u2019t a share key; they start with pvr_."));
  enter(kKey);
  EXPECT_TRUE(sc.shows("Saving the key in the system keyring\u2026"));
  EXPECT_FALSE(sc.shows("That isn\u2019t a share key; they start with pvr_.")) << "the earlier refusal still shows";
  // This message comes later than the one about saving; the frames drawn meanwhile wait up to 100
  // ms each, which lets the time pass.
  frames_until([&] { return shows_part("The system keyring is waiting for you"); });
  shot("share-keyring-asking");
  EXPECT_TRUE(held->asked());
  // The key does not count as set while the save is unanswered, although it was accepted as well
  // formed.
  EXPECT_FALSE(view->connection.has_key());
  held->release();
  frames_until([&] { return sc.shows("pvr\u2026kkkk"); });
  EXPECT_FALSE(shows_part("Saving the key"));
  // Read from the store inside the held one; the two stars open the store's answer and then the
  // optional key.
  EXPECT_EQ(**held->inner.get("share-api-key"), kKey);
  EXPECT_TRUE(view->key_input.empty()) << "the key stays in no field once it is saved";
}

}  // namespace
}  // namespace palvoro::share_view
