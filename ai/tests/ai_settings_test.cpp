/*
 * Checks how the AI settings are read, cleaned up, changed and written back, mostly through a real
 * ai.json. The fixture points APPDATA at a temporary folder, so a test writes raw JSON there,
 * loads it and looks at the outcome. Engine and resolution rules are tested on values in memory.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ai/src/heygen/records.h"
#include "ai/src/settings/ai_settings.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

class AiSettingsFile : public test::TempDirTest {
 protected:
  // The base class is built before this member, so dir() can already be used here.
  test::ScopedEnv appdata{"APPDATA", dir().string()};
  std::filesystem::path file() const { return dir() / "Palvoro" / "ai.json"; }
  void write(std::string_view text) { test::write_text(file(), text); }
};

TEST_F(AiSettingsFile, DefaultsAreWrittenWithEveryKey) {
  AiSettings s = AiSettings::load();
  EXPECT_EQ(s, AiSettings{});
  PV_ASSERT_OK(AiSettings::save(s));
  EXPECT_EQ(test::read_text(file()),
            "{\n  \"voice\": null,\n  \"voiceModel\": \"eleven_v4\",\n  \"presenterVoice\": null,\n  \"avatar\": null,\n"
            "  \"presenterEngine\": null,\n  \"presenterResolution\": null,\n  \"preferPresenter\": false\n}");
}

TEST_F(AiSettingsFile, DamagedFilesLoadAsDefaults) {
  struct Case {
    std::string name;
    std::string text;
    std::string model;
  };
  // One bad field drops the whole file, not just that field: a voice without a name also loses the
  // model "m". Unknown keys are passed over. The array form fills fields by position, so null is
  // the voice and "m" the model.
  const Case cases[] = {
      {"empty object", "{}", "eleven_v4"},
      {"model only", R"({"voiceModel":"eleven_flash_v2_5"})", "eleven_flash_v2_5"},
      {"unknown keys anywhere", R"({"x":1,"voiceModel":"m","voice":{"voiceId":"v","name":"n","y":[]}})", "m"},
      {"duplicate key", R"({"voiceModel":"m","voiceModel":"n"})", "eleven_v4"},
      {"nested voice without name", R"({"voiceModel":"m","voice":{"voiceId":"v"}})", "eleven_v4"},
      {"null model", R"({"voiceModel":null})", "eleven_v4"},
      {"text after", R"({"voiceModel":"m"} x)", "eleven_v4"},
      {"not utf-8", "{\"voiceModel\":\"\xff\"}", "eleven_v4"},
      {"array form", R"([null,"m"])", "m"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    write(c.text);
    EXPECT_EQ(AiSettings::load().voice_model, c.model);
  });
}

TEST_F(AiSettingsFile, CleanUpMovesHeyGenVoicesAndFillsThePresenterVoice) {
  write(R"({"voice":{"voiceId":"heygen_1","name":"H","heygenModel":"heygen-catalog"}})");
  AiSettings s = AiSettings::load();
  EXPECT_FALSE(s.voice);
  ASSERT_TRUE(s.presenter_voice);
  EXPECT_EQ(s.presenter_voice->voice_id, "heygen_1");

  // A presenter voice without a HeyGen model gives way to the look's own voice, which gets a name
  // made from the look's.
  write(R"({"presenterVoice":{"voiceId":"el","name":"E"},
            "avatar":{"avatarId":"a","name":"Maya","avatarType":"digital_twin","voiceId":"hv"}})");
  s = AiSettings::load();
  ASSERT_TRUE(s.presenter_voice);
  EXPECT_EQ(s.presenter_voice->name, "Maya's voice");
  EXPECT_EQ(*s.presenter_voice->heygen_model, "heygen-catalog");
}

TEST_F(AiSettingsFile, EnginesResolutionsAndPreviews) {
  AiSettings s;
  AvatarChoice a{"a", "A", "studio_avatar", std::nullopt, {"avatar_v", "avatar_iii"}, std::nullopt, std::nullopt, std::nullopt};
  s.avatar = a;
  EXPECT_EQ(*s.presenter_engine_to_use(), "avatar_iii");
  s.presenter_engine = "avatar_v";
  EXPECT_EQ(*s.presenter_engine_to_use(), "avatar_v");
  // avatar_iv is not among this look's engines, so the choice is passed over for the best one
  // offered.
  s.presenter_engine = "avatar_iv";
  EXPECT_EQ(*s.presenter_engine_to_use(), "avatar_iii");
  s.presenter_resolution = "4k";
  EXPECT_EQ(s.presenter_resolution_to_use(), "4k");
  // With avatar_iv now offered, the earlier engine choice takes effect, and under it 4k comes down
  // to 1080p.
  s.avatar->engines.push_back("avatar_iv");
  EXPECT_EQ(s.presenter_resolution_to_use(), "1080p");
  s.presenter_resolution.reset();
  EXPECT_EQ(s.presenter_resolution_to_use(), "1080p");

  a.preview_video_url = "http://video";
  a.preview_image_url = "https://image";
  // The video link comes first, and as plain http it gives no preview at all, even with a good
  // image link beside it.
  EXPECT_FALSE(a.preview_url());
  a.preview_video_url.reset();
  EXPECT_EQ(*a.preview_url(), "https://image");

  heygen::Look look;
  look.id = "l";
  look.name = "L";
  look.avatar_type = "photo_avatar";
  look.supported_api_engines = {"avatar_iii", "avatar_v"};
  look.default_voice_id = "dv";
  AvatarChoice from = AvatarChoice::from_look(look);
  EXPECT_EQ(*from.engine, "avatar_v");
  EXPECT_EQ(*from.best_engine(), "avatar_iii");
  // The first call brings in the look's voice "dv", which counts as a change; the same look again
  // changes nothing.
  EXPECT_TRUE(s.set_avatar(from));
  EXPECT_FALSE(s.set_avatar(from));
}

TEST_F(AiSettingsFile, UpdatesFromManyThreadsKeepEveryChange) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] {
      auto r = AiSettings::update([i](AiSettings& s) {
        // Odd and even threads set different fields, so an update working from a stale read would
        // wipe out the other group's value.
        if (i % 2) {
          s.prefer_presenter = true;
        } else {
          s.presenter_engine = "avatar_iv";
        }
      });
      EXPECT_TRUE(r);
    });
  }
  for (auto& t : threads) t.join();
  AiSettings s = AiSettings::load();
  EXPECT_TRUE(s.prefer_presenter);
  EXPECT_EQ(*s.presenter_engine, "avatar_iv");
}

TEST_F(AiSettingsFile, SaveFailsWhenTheFolderCannotBeMade) {
  test::write_text(dir() / "Palvoro", "a file in the way");
  EXPECT_FALSE(AiSettings::save(AiSettings{}));
}

}  // namespace
}  // namespace palvoro
