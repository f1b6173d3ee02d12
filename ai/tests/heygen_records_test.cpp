/*
 * Feeds small JSON bodies to the HeyGen record types and pins what each one accepts or refuses,
 * mostly by the start of the error text. Records are read by two routes: `json::from_text`, which
 * refuses repeated keys, and `Voice::from_json_value`, which takes a value that is already parsed.
 * The catalogue checks at the end build `Look` and `Voice` by hand and change them step by step,
 * so later expectations there depend on earlier assignments.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/src/heygen/records.h"
#include "base/testing/testing.h"

namespace palvoro::heygen {
namespace {

// Folds both outcomes into one string, "ok" or the error text, so a single comparison can check
// either.
template <class T>
std::string read_error(std::string_view body) {
  auto r = json::from_text<T>(body);
  return r ? std::string("ok") : r.error().to_string();
}

// `rfind` with position 0 can match only at the start, so this is a prefix test. The rest of an
// error message stays unpinned.
bool starts(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

TEST(HeyGenRecords, LookPagesReadStrictly) {
  // Absent and null are different things here: `preview_image_url` may be null, and missing `tags`
  // read as empty. Unknown keys are skipped however deeply they nest.
  auto page = json::from_text<LookPage>(R"( {"data":[{"id":"a","name":"A","avatar_type":"digital_twin",
      "preview_image_url":null,"unknown":{"x":[1,{"y":2}]}}]} )");
  PV_ASSERT_OK(page);
  ASSERT_EQ(page->data.size(), 1u);
  EXPECT_TRUE(page->data[0].tags.empty());
  EXPECT_FALSE(page->data[0].preview_image_url);
  EXPECT_FALSE(page->has_more);
  EXPECT_FALSE(page->data[0].own);

  EXPECT_TRUE(starts(read_error<LookPage>(R"({"data":[{"id":"a","name":"A"}]})"), "missing field `avatar_type`"));
  // Both `id` and `name` are missing from this body, and the error names `id`.
  EXPECT_TRUE(starts(read_error<LookPage>(R"({"data":[{"avatar_type":"x"}]})"), "missing field `id`"));
  // `tags` has a default for when it is absent, but an explicit null does not select it.
  // `has_more` below follows the same rule.
  EXPECT_TRUE(starts(read_error<LookPage>(R"({"data":[{"id":"a","name":"A","avatar_type":"x","tags":null}]})"),
                     "invalid type: null"));
  EXPECT_TRUE(starts(read_error<LookPage>(R"({"data":[],"has_more":null})"), "invalid type: null"));
  EXPECT_EQ(read_error<LookPage>(R"({"data":[],"has_more":true})"), "ok");
  EXPECT_TRUE(starts(read_error<LookPage>(R"({"data":[]} {})"), "trailing characters"));
}

TEST(HeyGenRecords, EnvelopesAndSpeech) {
  // Whole numbers are accepted for `duration` and `start`, which reads back as 1.0. The quoted
  // "1.0" further down is refused, so text is not converted to a number.
  auto speech = json::from_text<Envelope<CatalogSpeech>>(
      R"({"data":{"audio_url":"https://a","duration":3,"word_timestamps":[{"word":"hi","start":1,"end":1.5}]},"x":1})");
  PV_ASSERT_OK(speech);
  EXPECT_DOUBLE_EQ(speech->data.word_timestamps[0].start, 1.0);
  EXPECT_TRUE(starts(read_error<Envelope<CatalogSpeech>>(R"({"data":{}})"), "missing field `audio_url`"));
  EXPECT_TRUE(starts(read_error<Envelope<CatalogSpeech>>(R"({"data":{"audio_url":"a","audio_url":"b"}})"),
                     "duplicate field `audio_url`"));
  EXPECT_TRUE(starts(read_error<Envelope<CatalogSpeech>>(
                         R"({"data":{"audio_url":"a","word_timestamps":[{"word":"x","start":"1.0","end":2}]}})"),
                     "invalid type"));
  // An answer that holds only an `error` object fails on the missing `data`; the service's own
  // message is not what the error text starts with.
  EXPECT_TRUE(starts(read_error<Envelope<CatalogSpeech>>(R"({"error":{"message":"no"}})"), "missing field `data`"));
  EXPECT_TRUE(starts(read_error<Envelope<Tts>>(R"({"data":null})"), "invalid type: null"));
}

TEST(HeyGenRecords, AccountAssetAndVideo) {
  auto empty = json::from_text<Envelope<User>>(R"({"data":{}})");
  PV_ASSERT_OK(empty);
  EXPECT_EQ(empty->data.username, "");
  EXPECT_FALSE(empty->data.email);
  // `username` falls back to an empty string when absent but refuses null, while `email` accepts
  // null.
  EXPECT_TRUE(starts(read_error<Envelope<User>>(R"({"data":{"username":null}})"), "invalid type: null"));
  EXPECT_EQ(read_error<Envelope<User>>(R"({"data":{"email":null,"billing_type":"subscription"}})"), "ok");
  // The credit count must be whole: 12.5 fails here, and the same body with 12 passes below.
  EXPECT_NE(read_error<Envelope<User>>(
                R"({"data":{"subscription":{"plan":"p","credits":{"premium_credits":{"remaining":12.5}}}}})"),
            "ok");
  auto twelve = json::from_text<Envelope<User>>(
      R"({"data":{"subscription":{"plan":"p","credits":{"premium_credits":{"remaining":12}}}}})");
  PV_ASSERT_OK(twelve);
  EXPECT_EQ(*twelve->data.subscription->credits->premium_credits->remaining, 12);
  EXPECT_NE(read_error<Envelope<User>>(R"({"data":{"wallet":{"remaining_balance":"7"}}})"), "ok");

  auto asset = json::from_text<Envelope<Asset>>(R"({"data":{"asset_id":null,"id":"a1"}})");
  PV_ASSERT_OK(asset);
  EXPECT_FALSE(asset->data.asset_id);
  EXPECT_EQ(*asset->data.id, "a1");

  EXPECT_TRUE(starts(read_error<Envelope<Created>>(R"({"data":{"id":"x"}})"), "missing field `video_id`"));
  EXPECT_EQ(read_error<Envelope<Created>>(R"({"data":{"video_id":"v","id":"x","n":[[{"a":1}]]}})"), "ok");
  // A record may also arrive as an array filled by position. An empty array is refused with a
  // message asking for 5 elements, yet the single "completed" below is enough, since it fills
  // `status` and the rest may be absent.
  EXPECT_TRUE(starts(read_error<Envelope<Video>>(R"({"data":[]})"), "invalid length 0, expected struct Video with 5 elements"));
  auto positional = json::from_text<Envelope<Video>>(R"({"data":["completed"]})");
  PV_ASSERT_OK(positional);
  EXPECT_EQ(positional->data.status, "completed");
  EXPECT_TRUE(starts(read_error<Envelope<Video>>(R"({"data":{"status":"a","status":"b"}})"), "duplicate field `status`"));
}

TEST(HeyGenRecords, VoicesFromValuesSkipWhatTheyCannotRead) {
  // Parsing to a value first keeps the last of two equal keys, so `name` becomes "b" where the
  // text route would report a duplicate.
  auto v = Voice::from_json_value(json::Value::parse(R"({"voice_id":"1","name":"a","name":"b","language":null})"));
  PV_ASSERT_OK(v);
  EXPECT_EQ(v->name, "b");
  EXPECT_FALSE(v->language);
  EXPECT_FALSE(Voice::from_json_value(json::Value::parse(R"({"name":"a"})")));
  EXPECT_FALSE(Voice::from_json_value(json::Value::parse(R"({"voice_id":"1","name":null})")));
}

TEST(HeyGenCatalogue, EnginesSizesAndTexts) {
  EXPECT_EQ(parse_avatar_engine(std::string("avatar_v")).label, "Avatar V");
  // Only the lower-case identifier selects Avatar V. Its display label, a short form, another
  // casing or no value at all gives Avatar IV.
  for (const char* other : {"Avatar V", "V", "AVATAR_V"}) EXPECT_EQ(parse_avatar_engine(std::string(other)).label, "Avatar IV");
  EXPECT_EQ(parse_avatar_engine(std::nullopt).label, "Avatar IV");
  // 30 units for $1.50 works out at $0.05 a unit. A cost above zero but below a cent gets its own
  // wording, so it can't be mistaken for the exact zero that follows.
  EXPECT_EQ(presenter_cost_text(kEngines[1], 30), "$1.50");
  EXPECT_EQ(presenter_cost_text(kEngines[0], 0.1), "under $0.01");
  EXPECT_EQ(presenter_cost_text(kEngines[0], 0), "$0.00");
  // The choice depends on both arguments: changing either the engine or the avatar type from this
  // pair drops the count from three to two.
  EXPECT_EQ(resolutions(std::string("avatar_iii"), "digital_twin").size(), 3u);
  EXPECT_EQ(resolutions(std::string("avatar_iv"), "digital_twin").size(), 2u);
  EXPECT_EQ(resolutions(std::string("avatar_iii"), "photo_avatar").size(), 2u);
  EXPECT_FALSE(is_heygen_voice_id("HeyGen-voice"));
  EXPECT_FALSE(is_heygen_voice_id("heyge"));
  EXPECT_TRUE(is_heygen_voice_id("heygen-catalog"));

  Look look;
  look.name = "Maya";
  look.avatar_type = "digital_twin";
  look.gender = "Female";
  look.status = "in_progress";
  look.supported_api_engines = {"avatar_iv", "avatar_v"};
  look.tags = {"Office"};
  // Engines are listed highest first whatever their order in the field, and the gender is put in
  // lower case.
  EXPECT_EQ(look.description(), "Digital twin · female · Avatar V, IV · in progress");
  EXPECT_EQ(*look.best_engine(), "avatar_v");
  // The query is split at blanks and matched word by word without regard to case: "office" comes
  // from the tags and "twin" from the avatar type.
  EXPECT_TRUE(look.matches(" office  twin "));
  EXPECT_FALSE(look.matches("studio"));
  look.supported_api_engines.clear();
  EXPECT_FALSE(look.best_engine());
  // A plain http video address yields no preview, and the https image does not step in for it.
  look.preview_video_url = "http://v";
  look.preview_image_url = "https://i";
  EXPECT_FALSE(look.preview_url());

  Voice voice;
  voice.name = "Ana";
  voice.gender = "Female";
  EXPECT_EQ(voice.description(), "female");
  EXPECT_TRUE(voice.matches(" Ana  FEMALE "));
  // Words match as substrings, so "male" is found inside "female".
  EXPECT_TRUE(voice.matches("ana male"));
  voice.own = true;
  voice.mode = "instant";
  voice.status = "pending";
  EXPECT_EQ(voice.description(), "Your voice (instant clone) · female · still being made");
  EXPECT_EQ(Voice{}.description(), "HeyGen voice");
  // The status is compared without regard to case.
  voice.status = "ACTIVE";
  EXPECT_TRUE(voice.is_ready());
}

}  // namespace
}  // namespace palvoro::heygen
