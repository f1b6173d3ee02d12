// list_library's voices and avatars: the person's AI service catalogs read
// on a worker through a loopback service, the missing-key answers, and the
// order and limit of the avatar records.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "net/testing/fake_server.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/jobs_library.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/tests/sheets/sheet_fixture.h"

namespace palvoro::agents {
namespace {

// Checks the voice and avatar listings at two levels: the functions that turn catalog entries into
// JSON records are called directly, and the list_library tool is answered by a fake HTTP service
// on loopback. In the tool cases a call is dispatched without an editor, its job reads the catalog
// from the fake service, and the reply is taken once that job has settled. The service keys are
// handed out by a callback that reads the fixture's members, so a case removes or replaces a key
// by changing a member.
heygen::Look look(std::string id, std::string name, bool own, std::string type = "photo_avatar") {
  heygen::Look l;
  l.id = std::move(id);
  l.name = std::move(name);
  l.avatar_type = std::move(type);
  l.own = own;
  return l;
}

// Reads one string field from each record in list order, so a single expectation covers both order
// and content. A record without the key, or with a value that isn't a string, throws and fails the
// case.
std::vector<std::string> ids(const json::Value& list, std::string_view key) {
  std::vector<std::string> out;
  for (const json::Value& v : list) out.push_back(v.at(std::string(key)).get<std::string>());
  return out;
}

TEST(AgentCatalogRecords, TheirOwnAvatarsComeFirstWithoutLimitAndTheQueryMatchesNames) {
  std::vector<heygen::Look> all = {look("o1", "Anna", true),       look("p1", "Bert", false, "digital_twin"),
                                   look("o2", "Joanna", true),     look("p2", "Hannah", false, "studio_avatar"),
                                   look("o3", "Cleo", true),       look("p3", "Ann", false, "talking_photo"),
                                   look("o4", "Dana", true),       look("p4", "Zed", false),
                                   look("o5", "Eve", true)};
  // The limit of 3 counts the public looks alone: all five own looks come first, then p1, p2 and
  // p3, eight records in all, and p4 is cut. Within each group the input's order is kept.
  json::Value three = avatar_entries(all, std::nullopt, 3);
  EXPECT_EQ(ids(three, "avatar_id"), (std::vector<std::string>{"o1", "o2", "o3", "o4", "o5", "p1", "p2", "p3"}));
  EXPECT_EQ(three[5]["type"], "Digital twin");
  EXPECT_EQ(three[6]["type"], "Studio avatar");
  EXPECT_EQ(three[7]["type"], "talking_photo");  // an unknown kind as it is
  EXPECT_EQ(three[0]["type"], "Photo avatar");
  EXPECT_EQ(three[0]["theirs"], true);
  EXPECT_EQ(three[5]["theirs"], false);
  EXPECT_TRUE(three[0]["gender"].is_null());
  // The query is matched inside names whatever their case: Anna and Joanna among their own, Hannah
  // and Ann among the others. The limit of 1 then keeps Hannah, so matching comes before cutting.
  EXPECT_EQ(ids(avatar_entries(all, std::string("ann"), 1), "avatar_id"),
            (std::vector<std::string>{"o1", "o2", "p2"}));

  std::vector<Voice> voices(3);
  voices[0].voice_id = "a";
  voices[0].name = "Brian";
  voices[1].voice_id = "b";
  voices[1].name = "Adriana";
  voices[1].category = "cloned";
  voices[2].voice_id = "c";
  voices[2].name = "Rian";
  // "ria" is found inside Brian, Adriana and Rian, "bri" in Brian alone.
  EXPECT_EQ(ids(voice_entries(voices, std::string("ria")), "voice_id"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ids(voice_entries(voices, std::string("bri")), "voice_id"), (std::vector<std::string>{"a"}));
  const json::Value v = voice_entries(voices, std::nullopt)[1];
  EXPECT_EQ(v["category"], "cloned");
  EXPECT_TRUE(v["preview_url"].is_null());
  EXPECT_TRUE(v.contains("about"));
}

class AgentCatalogListing : public test::SheetFixture {
 protected:
  void SetUp() override {
    // Captures the fixture rather than the keys, so a key reset halfway through a case counts for
    // the next call.
    tasks().key_of = [this](bool heygen) { return heygen ? heygen_key : eleven_key; };
    server.get("/v2/voices", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"voices":[{"voice_id":"v1","name":"Ava","category":"premade"},
                                    {"voice_id":"v2","name":"Brian","preview_url":"https://x/b.mp3"}]})",
                      "application/json");
    });
    // Five of the person's own looks and 130 public ones.
    server.get("/v3/avatars/looks", [](const httplib::Request& req, httplib::Response& res) {
      const bool own = req.get_param_value("ownership") == "private";
      json::Value data = json::Value::array();
      // The ownership parameter picks the group: private gives own0 to own4, anything else pub0 to
      // pub129. has_more is false, so each group is a single page.
      for (int i = 0; i < (own ? 5 : 130); ++i) {
        data.push_back(json::Value::object({{"id", fmt::format("{}{}", own ? "own" : "pub", i)},
                                            {"name", fmt::format("{} {}", own ? "Mine" : "Stock", i)},
                                            {"avatar_type", own ? "digital_twin" : "studio_avatar"}}));
      }
      res.set_content(json::Value::object({{"data", std::move(data)}, {"has_more", false}}).dump(),
                      "application/json");
    });
    server.start();
    tasks().elevenlabs_url = server.url();
    tasks().heygen_url = server.url();
  }
  EditorTasks& tasks() { return editor_tasks(jobs); }

  Reply list(const json::Value& args) {
    // Listing works with no editor. An answer that needs no catalog comes back as a Reply at once;
    // otherwise the call gives a Pending, whose job has to settle before take can return the
    // reply.
    auto got = dispatch_job_tool(nullptr, AgentInfo{}, jobs, "list_library", args);
    if (auto* r = std::get_if<Reply>(&got)) return *r;
    EXPECT_TRUE(std::holds_alternative<Pending>(got));
    auto& pending = std::get<Pending>(got);
    // The call's job ends behind the window; its answer completes the reply
    // as the frame that looks for it runs.
    EXPECT_TRUE(pending.jobs && pending.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    auto r = pending.take();
    EXPECT_TRUE(r.has_value());
    tick_jobs(jobs, nullptr, nullptr);
    return r ? *r : Reply{};
  }

  // Declared before jobs, so it is destroyed after them: a job's work can still reach the server
  // and the keys while the registry goes.
  test::FakeServer server;
  std::optional<std::string> eleven_key = "el-key";
  std::optional<std::string> heygen_key = "hg-key";
  Jobs jobs;
};

TEST_F(AgentCatalogListing, VoicesWithTheModelsAndTheChoiceInTheSettings) {
  AiSettings s;
  s.voice = VoiceChoice{"v2", "Brian", std::nullopt, std::nullopt};
  s.voice_model = "eleven_flash_v2_5";
  ASSERT_TRUE(AiSettings::save(s));
  const Reply r = list({{"kind", "voices"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "2 ElevenLabs voices. Choose one with set_narrator {\"mode\": \"voice\", \"voice_id\": \u2026}.");
  EXPECT_EQ(ids(r.data["voices"], "voice_id"), (std::vector<std::string>{"v1", "v2"}));
  EXPECT_EQ(r.data["voices"][0]["category"], "premade");
  EXPECT_EQ(r.data["voices"][1]["preview_url"], "https://x/b.mp3");
  EXPECT_EQ(ids(r.data["models"], "model"),
            (std::vector<std::string>{"eleven_v4", "eleven_v4_turbo", "eleven_multilingual_v2", "eleven_flash_v2_5"}));
  // The two optional parts of the saved choice are unset and leave no keys here; an exact
  // comparison would show them.
  EXPECT_EQ(r.data["chosen"], json::Value::object({{"voice_id", "v2"}, {"name", "Brian"}}));
  EXPECT_EQ(r.data["model"], "eleven_flash_v2_5");
}

TEST_F(AgentCatalogListing, AvatarsTheirOwnFirstThenAHundredAndTwentyOthers) {
  Reply r = list({{"kind", "avatars"}});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text,
            "125 of 135 HeyGen avatars (their own first; narrow with query). Present with one: set_narrator "
            "{\"mode\": \"presenter\", \"avatar_id\": \u2026}.");
  // Five own looks and the first 120 of the 130 public ones make 125 of 135. Index 4 is therefore
  // the last own look and index 5 the first public one.
  ASSERT_EQ(r.data["avatars"].size(), 125u);
  EXPECT_EQ(r.data["avatars"][4]["avatar_id"], "own4");
  EXPECT_EQ(r.data["avatars"][4]["type"], "Digital twin");
  EXPECT_EQ(r.data["avatars"][5]["avatar_id"], "pub0");
  EXPECT_TRUE(r.data["chosen"].is_null());
  // Case is ignored, and the match may end inside a number: "Stock 12" and "Stock 120" to "Stock
  // 129" give eleven records. The person's own looks are called "Mine" and drop out.
  r = list({{"kind", "avatars"}, {"query", "STOCK 12"}});
  EXPECT_EQ(ids(r.data["avatars"], "avatar_id"),
            (std::vector<std::string>{"pub12", "pub120", "pub121", "pub122", "pub123", "pub124", "pub125", "pub126",
                                      "pub127", "pub128", "pub129"}));
}

TEST_F(AgentCatalogListing, WithoutAKeyOrAServiceTheListingAsksForTheKey) {
  eleven_key.reset();
  Reply r = list({{"kind", "voices"}});
  EXPECT_EQ(r.data["code"], "needs_key");
  EXPECT_NE(r.text.find("ElevenLabs key in Palvoro (Settings \u203a AI voice)"), std::string::npos) << r.text;
  EXPECT_EQ(r.text.find("el-key"), std::string::npos);
  heygen_key.reset();
  r = list({{"kind", "avatars"}});
  EXPECT_EQ(r.data["code"], "needs_key");
  EXPECT_NE(r.text.find("HeyGen key"), std::string::npos) << r.text;
  heygen_key = "hg-secret";
  // The key is there again but the address leads away from the fake server, so the request itself
  // fails. The code is still needs_key; the text tells the two cases apart, and it must not carry
  // the key.
  tasks().heygen_url = "http://127.0.0.1:1";
  r = list({{"kind", "avatars"}});
  EXPECT_EQ(r.data["code"], "needs_key");
  EXPECT_TRUE(r.text.starts_with("Couldn't list the avatars: ")) << r.text;
  EXPECT_EQ(r.text.find("hg-secret"), std::string::npos);
  // Other kinds are the library's own.
  EXPECT_TRUE(std::holds_alternative<NotMine>(
      dispatch_job_tool(nullptr, AgentInfo{}, jobs, "list_library", json::Value::object({{"kind", "music"}}))));
}

}  // namespace
}  // namespace palvoro::agents
