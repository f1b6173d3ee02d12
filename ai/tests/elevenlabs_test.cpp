/*
 * Tests the ElevenLabs client against a local fake server, and its text helpers without one. Each
 * server test registers canned answers, starts the server, calls the client and then compares both
 * the parsed result and the requests the server saw. The answers are often odd on purpose, to fix
 * which oddities are tolerated and which fail the whole call.
 */
#include <gtest/gtest.h>

#include "ai/src/elevenlabs/client.h"
#include "net/testing/fake_server.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

const char* kHelloB64 = "AQACAP//";  // samples 1, 2, -1

Voice voice(std::string name, std::optional<std::string> category) {
  Voice v;
  // The id is built before `name` is moved from on the next line.
  v.voice_id = name + "-id";
  v.name = std::move(name);
  v.category = std::move(category);
  return v;
}

TEST(ElevenLabsTexts, LabelsSearchSummaryAndModels) {
  Voice v = voice("Rachel", "premade");
  v.labels["accent"] = "american";
  v.labels["gender"] = "female";
  v.labels["use_case"] = "narrative_story";
  v.labels["other"] = "x";
  // The label takes accent, gender and use case in that order, turns underscores into spaces and
  // leaves out other labels. The category "premade" is not shown, while "cloned" is added at the
  // end.
  EXPECT_EQ(v.label(), "american · female · narrative story");
  v.category = "cloned";
  EXPECT_EQ(v.label(), "american · female · narrative story · cloned");
  // The query is split into words, so case, order and extra spaces do not matter; an empty query
  // matches.
  EXPECT_TRUE(v.matches("  Female   AMERICAN "));
  EXPECT_TRUE(v.matches(""));
  EXPECT_FALSE(v.matches("british"));

  EXPECT_EQ((Subscription{"creator", 12345, 100000}.summary()),
            "Creator plan · 12,345 of 100,000 characters used this period");
  EXPECT_EQ(Subscription{}.summary(), "Unknown plan · 0 of 0 characters used this period");
  EXPECT_EQ((Subscription{"pro_max", 0, 1000}.summary()), "Pro max plan · 0 of 1,000 characters used this period");
  EXPECT_EQ(elevenlabs::group_thousands(999), "999");
  EXPECT_EQ(elevenlabs::group_thousands(1234567), "1,234,567");
  EXPECT_EQ(elevenlabs::models("eleven_v4"), "Eleven v4 (highest quality)");
  // A model id without a known title comes back unchanged.
  EXPECT_EQ(elevenlabs::models("eleven_v3"), "eleven_v3");

  // The length is given because the bytes include zeros, which would otherwise end the string
  // after the first one.
  EXPECT_EQ(elevenlabs::decode_base64("AQACAP//"), std::string("\x01\x00\x02\x00\xff\xff", 6));
  // Missing padding is refused, and so is a padding sign in the middle of a group.
  EXPECT_FALSE(elevenlabs::decode_base64("AQA"));
  EXPECT_FALSE(elevenlabs::decode_base64("A=AA"));
  EXPECT_EQ(elevenlabs::decode_base64("AQ=="), std::string("\x01", 1));
}

class ElevenLabsServer : public ::testing::Test {
 protected:
  test::FakeServer server;
  ElevenLabsClient client() { return ElevenLabsClient("el-key-0123456789abcdef", server.url()); }
};

TEST_F(ElevenLabsServer, VoicesArePagedAndSortedOwnFirst) {
  server.get("/v2/voices", [](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("next_page_token")) {
      res.set_content(R"({"voices":[{"voice_id":"1","name":"beta","category":"cloned"},
        {"voice_id":"2","name":"Alpha","category":"premade"}],"has_more":true,"next_page_token":"t2"})",
                      "application/json");
    } else {
      // Labels that are not strings, such as the number and the object here, do not fail the page.
      res.set_content(R"({"voices":[{"voice_id":"3","name":"alpha","labels":{"accent":"british","age":5,"x":{}}}],
        "has_more":true})", "application/json");
    }
  });
  server.start();
  auto voices = client().list_voices();
  PV_ASSERT_OK(voices);
  ASSERT_EQ(voices->size(), 3u);
  // "beta" leads although it sorts after "Alpha", because a cloned voice counts as the person's
  // own.
  EXPECT_EQ((*voices)[0].name, "beta");
  EXPECT_EQ((*voices)[1].voice_id, "2");
  EXPECT_EQ((*voices)[2].voice_id, "3");
  EXPECT_EQ((*voices)[2].label(), "british");
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 2u);  // has_more without a token ends the list
  EXPECT_EQ(seen[0].query, "page_size=100");
  EXPECT_EQ(seen[1].query, "page_size=100&next_page_token=t2");
  EXPECT_EQ(seen[1].header("xi-api-key"), "el-key-0123456789abcdef");
}

TEST_F(ElevenLabsServer, PagingStopsWhenAServerRepeatsItself) {
  server.get("/v2/voices", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"voices":[{"voice_id":"1","name":"a"}],"has_more":true,"next_page_token":"same"})",
                    "application/json");
  });
  server.start();
  auto voices = client().list_voices();
  PV_ASSERT_OK(voices);
  // The second answer repeats the token it was asked with, so paging ends there instead of
  // looping, and the call still succeeds.
  EXPECT_EQ(server.count(), 2u);
}

TEST_F(ElevenLabsServer, MalformedPagesFailTheWholeList) {
  server.get("/v2/voices", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"voices":[{"voice_id":"1"}]})", "application/json");
  });
  server.get("/v1/user/subscription", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"tier":"creator","character_count":-1})", "application/json");
  });
  server.start();
  auto voices = client().list_voices();
  ASSERT_FALSE(voices);
  // rfind with position 0 tests for a prefix, since the parser may add more after the field name.
  EXPECT_EQ(voices.error().to_string().rfind("unexpected response from ElevenLabs: missing field `name`", 0), 0u)
      << voices.error().to_string();
  // Labels may be absent, as in the paging test above, but an explicit null is an error.
  auto labels = json::from_text<Voice>(R"({"voice_id":"1","name":"a","labels":null})");
  EXPECT_FALSE(labels);
  auto sub = client().subscription();
  ASSERT_FALSE(sub);
  // The count is unsigned, so -1 is refused by the parser and the message names the expected type.
  EXPECT_NE(sub.error().to_string().find("u64"), std::string::npos) << sub.error().to_string();
}

TEST_F(ElevenLabsServer, SpeechSendsTrimmedTextAndBuildsWords) {
  server.post(R"(/v1/text-to-speech/([^/]+)/with-timestamps)", [](const httplib::Request& req, httplib::Response& res) {
    // The id holds a space, so this branch is reached only if the client encodes it properly in
    // the path.
    if (req.matches[1] == "v 1") {
      // The audio text has spaces around it, which the client must strip before decoding. Both
      // alignments are present and the plain one wins: with the normalized one the only word would
      // be "x".
      res.set_content(std::string(R"({"audio_base64":" )") + kHelloB64 + R"( ",
        "alignment":{"characters":["H","e","y",","," ","y","o","u"],
          "character_start_times_seconds":[0,0.1,0.2,0.3,0.4,0.5,0.6,0.7],
          "character_end_times_seconds":[0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8]},
        "normalized_alignment":{"characters":["x"],"character_start_times_seconds":[0],"character_end_times_seconds":[1]}})",
                      "application/json");
    } else if (req.matches[1] == "norm") {
      // Without a plain alignment, the normalized one supplies the words.
      res.set_content(std::string(R"({"audio_base64":")") + kHelloB64 + R"(","normalized_alignment":
        {"characters":["o","k"],"character_start_times_seconds":[1,1.5],"character_end_times_seconds":[1.5,2]}})",
                      "application/json");
    } else if (req.matches[1] == "none") {
      // One byte is half a 16-bit sample, so the result is empty but still a success. An empty
      // audio string, in the next branch, is an error instead.
      res.set_content(R"({"audio_base64":"AQ=="})", "application/json");
    } else if (req.matches[1] == "empty") {
      res.set_content(R"({"audio_base64":""})", "application/json");
    } else {
      res.set_content(R"({"audio_base64":"AQA"})", "application/json");
    }
  });
  server.start();
  auto c = client();
  auto s = c.speak("  Hey, you \n", "v 1", "eleven_v4");
  PV_ASSERT_OK(s);
  EXPECT_EQ(s->sample_rate, 24000u);
  EXPECT_EQ(s->samples, (std::vector<std::int16_t>{1, 2, -1}));
  ASSERT_EQ(s->words.size(), 2u);
  EXPECT_EQ(s->words[0].text, "Hey,");
  EXPECT_DOUBLE_EQ(s->words[0].start_ms, 0);
  // The word runs from the start of "H" at 0 s to the end of the comma at 0.4 s. The space only
  // separates, so "you" starts at 500 ms.
  EXPECT_DOUBLE_EQ(s->words[0].end_ms, 400);
  EXPECT_EQ(s->words[1].text, "you");
  EXPECT_DOUBLE_EQ(s->words[1].start_ms, 500);
  EXPECT_DOUBLE_EQ(s->words[1].end_ms, 800);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"model_id":"eleven_v4","text":"Hey, you"})");
  EXPECT_EQ(seen[0].query, "output_format=pcm_24000");

  auto norm = c.speak("ok", "norm", "m");
  PV_ASSERT_OK(norm);
  ASSERT_EQ(norm->words.size(), 1u);
  EXPECT_EQ(norm->words[0].text, "ok");
  auto none = c.speak("x", "none", "m");
  PV_ASSERT_OK(none);
  EXPECT_TRUE(none->samples.empty());
  EXPECT_TRUE(none->words.empty());
  EXPECT_EQ(test::error_text(c.speak("x", "empty", "m")), "ElevenLabs returned no audio");
  EXPECT_EQ(test::error_text(c.speak("x", "bad", "m")), "ElevenLabs returned audio that is not base64");
  const auto before = server.count();
  EXPECT_EQ(test::error_text(c.speak(" \n\t", "v", "m")), "nothing to say");
  // Blank text is refused before a request is made, so the server's count stays put.
  EXPECT_EQ(server.count(), before);
}

}  // namespace
}  // namespace palvoro
