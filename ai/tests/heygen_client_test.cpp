/*
 * Tests the HeyGen audio decoding and the HeyGen client. Audio tests feed WAV bytes built in
 * memory, or files made by ffmpeg, straight to the decoder. Client tests run against a local fake
 * server and a fake clock, so retries and a half-hour wait finish at once and the sleeps can be
 * counted. The recorded requests show paging, endpoint choice, retries and which calls carry the
 * API key.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/src/heygen/audio.h"
#include "ai/src/heygen/client.h"
#include "net/testing/fake_server.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

using heygen::decode_audio;

// WAV numbers are little-endian, so the low byte goes first whatever the machine's own order is.
void put16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
  put16(s, static_cast<std::uint16_t>(v >> 16));
}

// A WAV file: optional chunks before "fmt ", then the data chunk.
std::string wav(std::uint16_t channels, std::vector<std::int16_t> samples, std::uint16_t tag = 1,
                std::uint16_t bits = 16, std::string before = {}, std::optional<std::uint32_t> data_size = {}) {
  std::string fmt;
  put16(fmt, tag);
  put16(fmt, channels);
  put32(fmt, 22050);
  // The byte rate and the frame size below assume two bytes a sample, for example 22050 * 2 * 2 =
  // 88200 for stereo. `bits` only changes what the header claims; the samples written stay 16-bit.
  put32(fmt, 22050u * channels * 2);
  put16(fmt, static_cast<std::uint16_t>(channels * 2));
  put16(fmt, bits);
  std::string body = "WAVE" + before + "fmt ";
  // The format fields above add up to 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes.
  put32(body, 16);
  body += fmt;
  body += "data";
  // `data_size` lets a test claim a length that differs from the samples really written.
  put32(body, data_size.value_or(static_cast<std::uint32_t>(samples.size() * 2)));
  for (auto v : samples) put16(body, static_cast<std::uint16_t>(v));
  std::string out = "RIFF";
  // The RIFF size counts what follows it, from "WAVE" on, and not the eight bytes of the RIFF
  // header.
  put32(out, static_cast<std::uint32_t>(body.size()));
  return out + body;
}

TEST(HeyGenAudio, DownmixAveragesTowardZero) {
  using heygen::downmix_to_mono;
  EXPECT_TRUE(downmix_to_mono({}, 2).empty());
  std::vector<std::int16_t> a{100, -101};
  // The sum is -1, and half of it is cut to 0; rounding down would give -1.
  EXPECT_EQ(downmix_to_mono(a, 2), std::vector<std::int16_t>{0});
  // Each pair sums to a value outside 16 bits, such as 65534, so the sum needs a wider type to
  // come back as 32767.
  std::vector<std::int16_t> b{32767, 32767, -32768, -32768};
  EXPECT_EQ(downmix_to_mono(b, 2), (std::vector<std::int16_t>{32767, -32768}));
  // Seven samples in three channels make two full frames and a rest: (1+2+3)/3 = 2, (4+5+6)/3 = 5,
  // and the lone 7 is divided by one, not by three.
  std::vector<std::int16_t> c{1, 2, 3, 4, 5, 6, 7};
  auto m = downmix_to_mono(c, 3);
  EXPECT_EQ(m, (std::vector<std::int16_t>{2, 5, 7}));
  // The space reserved counts the partial frame too, so the vector does not grow while it is
  // filled.
  EXPECT_EQ(m.capacity(), 3u);
  EXPECT_EQ(downmix_to_mono(c, 1), c);
  std::vector<std::int16_t> joined;
  // The split falls on a frame boundary, which is what makes the joined parts equal to one pass
  // over the whole.
  heygen::append_downmixed(joined, std::span<const std::int16_t>(c).first(3), 3);
  heygen::append_downmixed(joined, std::span<const std::int16_t>(c).subspan(3), 3);
  EXPECT_EQ(joined, m);
}

TEST(HeyGenAudio, WavReaderWalksChunksAndRefusesWhatItCannotRead) {
  auto stereo = decode_audio(wav(2, {100, -100, 7, 8}));
  PV_ASSERT_OK(stereo);
  // The frames average to 0 and 7.5, and the latter is cut to 7.
  EXPECT_EQ(stereo->samples, (std::vector<std::int16_t>{0, 7}));
  EXPECT_EQ(stereo->sample_rate, 22050u);

  std::string list = "LIST";
  // The declared size is 3 and leaves out the pad byte. A reader that steps by 3 alone would land
  // on the pad and miss "fmt ".
  put32(list, 3);
  list += "abc";
  list.push_back('\0');  // the pad byte after an odd-sized chunk
  auto padded = decode_audio(wav(1, {5, 6}, 1, 16, list));
  PV_ASSERT_OK(padded);
  EXPECT_EQ(padded->samples, (std::vector<std::int16_t>{5, 6}));

  // The data chunk claims 1000 bytes but only 6 follow. The reader takes what is there instead of
  // refusing the file.
  auto cut = decode_audio(wav(1, {1, 2, 3}, 1, 16, {}, 1000));
  PV_ASSERT_OK(cut);
  EXPECT_EQ(cut->samples.size(), 3u);

  EXPECT_EQ(test::error_text(decode_audio(wav(1, {1}, 3))), "HeyGen returned audio that is not 16-bit PCM");
  EXPECT_EQ(test::error_text(decode_audio(wav(1, {1}, 1, 24))), "HeyGen returned audio that is not 16-bit PCM");
  EXPECT_EQ(test::error_text(decode_audio("RIFF\x04\0\0\0AVI ")), "HeyGen returned audio that is not a WAV file");
  // The explicit length keeps the zero bytes of the size field. A correct header with no chunks
  // after it gets its own message.
  EXPECT_EQ(test::error_text(decode_audio(std::string("RIFF\x04\0\0\0WAVE", 12))), "HeyGen returned a WAV file without audio");
  // A format chunk that claims more than the file holds.
  std::string lying = std::string("RIFF\0\0\0\0WAVEfmt ", 16);
  put32(lying, 4000);
  lying += "abc";
  // Unlike a short data chunk, a format chunk that is cut off cannot be used, so decoding fails.
  EXPECT_FALSE(decode_audio(lying));
  // Bytes without a RIFF header go to the general decoder, whose own reason follows this prefix.
  EXPECT_EQ(test::error_text(decode_audio("this is not audio at all")).rfind("HeyGen returned audio Palvoro can't read: ", 0), 0u);
}

TEST(HeyGenAudio, CompressedAudioGoesThroughTheDecoder) {
  test::TempDir dir;
  // An MP3, and an AAC track in an MP4 whose index sits at the end (the
  // reader has to seek in the bytes).
  for (const char* name : {"tone.mp3", "tone.m4a"}) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    const std::string cmd = "ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.5:sample_rate=44100 -ac 2 -y " +
                            file.string() + " >/dev/null 2>&1";
    // GTEST_SKIP returns from the whole test, so if the first file cannot be made the second is
    // not tried either.
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(file)) GTEST_SKIP() << "ffmpeg cannot make " << name << " here";
    auto decoded = decode_audio(test::read_text(file));
    PV_ASSERT_OK(decoded);
    EXPECT_EQ(decoded->sample_rate, 44100u);
    // Half a second is about 22050 samples in one channel. The bounds leave room for what the
    // codecs add or trim, while two unfolded channels would reach about 44100 and fail the upper
    // one.
    EXPECT_GT(decoded->samples.size(), 44100u / 3);
    EXPECT_LT(decoded->samples.size(), 44100u);  // folded to one channel
  }
}

class HeyGenServer : public ::testing::Test {
 protected:
  test::FakeServer server;
  std::vector<std::chrono::milliseconds> sleeps;
  std::chrono::steady_clock::time_point now{};
  HeyGenClient client() {
    HeyGenClient c("hg-key-0123456789abcdef", server.url());
    // Sleeping only records the duration and moves `now` forward, so the client's time limits see
    // time pass. The callbacks hold `this`, so a client must not outlive its fixture.
    c.set_clock({[this](std::chrono::milliseconds d) {
                   sleeps.push_back(d);
                   now += d;
                 },
                 [this] { return now; }});
    return c;
  }
  static void json_answer(httplib::Response& res, const std::string& body, int status = 200) {
    res.status = status;
    res.set_content(body, "application/json");
  }
};

TEST_F(HeyGenServer, AccountAndSummary) {
  server.get("/v3/users/me", [](const httplib::Request&, httplib::Response& res) {
    json_answer(res, R"({"data":{"username":"u","email":"a@b.c","billing_type":"subscription",
      "subscription":{"plan":"pro_monthly","credits":{"premium_credits":{"remaining":120}}}}})");
  });
  server.start();
  auto user = client().account();
  PV_ASSERT_OK(user);
  EXPECT_EQ(HeyGenClient::account_summary(*user), "a@b.c · Pro monthly plan · 120 credits left");
  EXPECT_EQ(server.seen()[0].header("x-api-key"), "hg-key-0123456789abcdef");

  heygen::User w;
  w.username = "name";
  w.email = "";
  w.billing_type = "wallet";
  w.wallet = heygen::Wallet{"usd", 12.5};
  // An empty email falls back to the user name. Dollars are shown with two decimals.
  EXPECT_EQ(heygen::account_summary(w), "name · $12.50 left in wallet");
  w.wallet->currency = "credits";
  // Any other currency goes by its name after a whole number, here 12 for 12.5.
  EXPECT_EQ(heygen::account_summary(w), "name · 12 credits left in wallet");
  w.billing_type = "usage_based";
  w.usage_based = heygen::UsageBased{std::nullopt, 3.5, 10.0};
  EXPECT_EQ(heygen::account_summary(w), "name · usage based · $3.50 of $10.00 cap");
  // An unknown billing type leaves just the name, even though the wallet and usage figures are
  // still set.
  w.billing_type = "other";
  EXPECT_EQ(heygen::account_summary(w), "name");
}

TEST_F(HeyGenServer, LooksArePagedOwnFirstAndFailWhole) {
  server.get("/v3/avatars/looks", [](const httplib::Request& req, httplib::Response& res) {
    const std::string own = req.get_param_value("ownership");
    const std::string token = req.get_param_value("token");
    // Builds one page of `n` looks with ids counted up from `from`. An empty `next` leaves the
    // token field out altogether.
    auto page = [](int from, int n, bool more, const std::string& next) {
      std::string data;
      for (int i = 0; i < n; ++i) {
        if (!data.empty()) data += ",";
        data += R"({"id":"l)" + std::to_string(from + i) + R"(","name":"n","avatar_type":"photo_avatar"})";
      }
      return R"({"data":[)" + data + "],\"has_more\":" + (more ? "true" : "false") +
             (next.empty() ? std::string() : ",\"next_token\":\"" + next + "\"") + "}";
    };
    if (own == "private") {
      if (token.empty()) return json_answer(res, page(0, 50, true, "p2"));
      if (token == "p2") return json_answer(res, page(50, 50, true, "p3"));
      return json_answer(res, page(100, 20, false, ""));
    }
    // This page says there is more but gives no token, so the public list must end here.
    json_answer(res, page(500, 2, true, ""));
  });
  server.start();
  auto looks = client().list_looks();
  PV_ASSERT_OK(looks);
  // Three private pages of 50, 50 and 20 looks plus 2 public ones.
  ASSERT_EQ(looks->size(), 122u);
  // The answers do not say whose a look is; the flag follows from the ownership that was asked
  // for.
  EXPECT_TRUE(looks->front().own);
  EXPECT_FALSE(looks->back().own);
  auto seen = server.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].query, "ownership=private&limit=50");
  EXPECT_EQ(seen[2].query, "ownership=private&limit=50&token=p3");
  EXPECT_EQ(seen[3].query, "ownership=public&limit=50");
}

TEST_F(HeyGenServer, VoicesMergeSourcesAndSurviveOneFailing) {
  server.get("/v3/models/audio/voices", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("token") == "t2") {
      // An empty token ends the paging just as a missing one does, whatever has_more says.
      return json_answer(res, R"({"data":{"voices":[{"voice_id":"m2","name":"M2"}],"has_more":true,"next_token":""}})");
    }
    // The entry without an id is dropped and the rest of the page is kept.
    json_answer(res, R"({"data":{"voices":[{"voice_id":"shared","name":"S"},{"name":"no id"}],"has_more":true,"next_token":"t2"}})");
  });
  server.get("/v3/voices", [](const httplib::Request& req, httplib::Response& res) {
    // The list comes here as a bare array, without the "data" wrapper of the other endpoint, and
    // both shapes are accepted.
    if (req.get_param_value("type") == "private") return json_answer(res, R"([{"voice_id":"shared","name":"S2"},{"voice_id":"own","name":"O"}])");
    json_answer(res, "{}", 500);
  });
  server.start();
  auto voices = client().list_voices();
  PV_ASSERT_OK(voices);
  ASSERT_EQ(voices->size(), 3u);
  // "shared" is in two sources and appears once: the name "S" and the model flag come from the
  // model list, the own flag from the private one.
  EXPECT_EQ((*voices)[0].voice_id, "shared");
  EXPECT_TRUE((*voices)[0].own);
  EXPECT_TRUE((*voices)[0].model_voice);
  EXPECT_EQ((*voices)[0].name, "S");
  EXPECT_EQ((*voices)[1].voice_id, "m2");
  EXPECT_EQ((*voices)[2].voice_id, "own");
  EXPECT_FALSE((*voices)[2].model_voice);
}

TEST_F(HeyGenServer, VoicesFailOnlyWhenEverySourceFails) {
  server.get("/v3/models/audio/voices", [](const httplib::Request&, httplib::Response& res) {
    json_answer(res, R"({"data":{"nothing":1}})");
  });
  server.get("/v3/voices", [](const httplib::Request&, httplib::Response& res) { json_answer(res, "{}", 503); });
  server.start();
  // The other source fails with a 503, yet the error shown is the one about the model list.
  EXPECT_EQ(test::error_text(client().list_voices()), "unexpected voice list from HeyGen");
}

TEST_F(HeyGenServer, SpeechOnBothEndpoints) {
  const std::string audio = wav(2, {100, -100, 7, 8});
  server.get("/audio/a.wav", [audio](const httplib::Request&, httplib::Response& res) { res.set_content(audio, "audio/wav"); });
  server.get("/audio/empty.wav", [](const httplib::Request&, httplib::Response& res) { res.set_content(wav(1, {}), "audio/wav"); });
  const std::string base = server.url();
  server.post("/v3/voices/speech", [&](const httplib::Request& req, httplib::Response& res) {
    // The quotes make this match the voice id "empty" and not a word inside the spoken text.
    const bool empty = req.body.find("\"empty\"") != std::string::npos;
    // The timings include a markup tag and a blank entry. Neither is a spoken word, so two of the
    // four remain.
    json_answer(res, R"({"data":{"audio_url":")" + server.url() + (empty ? "/audio/empty.wav" : "/audio/a.wav") +
                         R"(","word_timestamps":[{"word":"<break>","start":0,"end":0.1},{"word":"Hi","start":0.1,"end":0.4},
                         {"word":"  ","start":0.4,"end":0.5},{"word":"there","start":0.5,"end":1}]}})");
  });
  server.post("/v3/models/audio/tts", [&](const httplib::Request& req, httplib::Response& res) {
    const bool empty = req.body.find("\"empty\"") != std::string::npos;
    // This endpoint times single characters, which the client joins into words at the space: "Hi"
    // ends with its "i" at 0.2 s, or 200 ms.
    json_answer(res, R"({"data":{"audio_url":")" + server.url() + (empty ? "/audio/empty.wav" : "/audio/a.wav") +
                         R"(","original_characters":[{"text":"H","start_time":0,"end_time":0.1},
                         {"text":"i","start_time":0.1,"end_time":0.2},{"text":" ","start_time":0.2,"end_time":0.3},
                         {"text":"t","start_time":0.3,"end_time":0.4}]}})");
  });
  server.start();
  auto c = client();
  // The model id picks the endpoint: heygen-catalog goes to the plain speech call, heygen-voice-1
  // to the one that is asked for timestamps.
  auto catalog = c.speak("Hi there", "heygen_v", "heygen-catalog");
  PV_ASSERT_OK(catalog);
  EXPECT_EQ(catalog->samples, (std::vector<std::int16_t>{0, 7}));
  ASSERT_EQ(catalog->words.size(), 2u);
  EXPECT_EQ(catalog->words[0].text, "Hi");
  EXPECT_DOUBLE_EQ(catalog->words[0].start_ms, 100);
  auto tts = c.speak("Hi t", "heygen_v", "heygen-voice-1");
  PV_ASSERT_OK(tts);
  ASSERT_EQ(tts->words.size(), 2u);
  EXPECT_EQ(tts->words[0].text, "Hi");
  EXPECT_DOUBLE_EQ(tts->words[0].end_ms, 200);
  EXPECT_EQ(test::error_text(c.speak("x", "empty", "heygen-voice-1")), "HeyGen returned no audio");
  EXPECT_EQ(test::error_text(c.speak("x", "empty", "heygen-catalog")), "HeyGen returned no audio");

  auto seen = server.seen();
  EXPECT_EQ(seen[0].body, R"({"text":"Hi there","voice_id":"heygen_v"})");
  EXPECT_EQ(seen[1].path, "/audio/a.wav");
  // The audio link comes out of an answer and may lead to another host, so the key is not sent
  // along.
  EXPECT_FALSE(seen[1].has_header("x-api-key"));
  EXPECT_EQ(seen[2].body, R"({"text":"Hi t","voice_id":"heygen_v","with_timestamps":true})");
}

TEST_F(HeyGenServer, PresenterUploadOrderWaitAndDownload) {
  int creates = 0, polls = 0;
  std::vector<std::string> types;
  server.post("/v3/assets", [&](const httplib::Request& req, httplib::Response& res) {
    EXPECT_TRUE(req.has_file("file"));
    types.push_back(req.get_file_value("file").content_type);
    json_answer(res, R"({"data":{"id":"asset-1"}})");
  });
  server.post("/v3/videos", [&](const httplib::Request&, httplib::Response& res) {
    // The first order is turned away, so the client has to send it a second time.
    if (++creates == 1) return json_answer(res, "{}", 503);
    json_answer(res, R"({"data":{"video_id":"vid_1"}})");
  });
  server.get("/v3/videos/vid_1", [&](const httplib::Request&, httplib::Response& res) {
    ++polls;
    // A 502 while polling does not end the wait; the client asks again after the usual pause.
    if (polls == 1) return json_answer(res, "{}", 502);
    if (polls == 2) return json_answer(res, R"({"data":{"status":"processing"}})");
    json_answer(res, R"({"data":{"status":"completed","video_url":")" + server.url() + R"(/clip.mp4"}})");
  });
  server.get("/clip.mp4", [](const httplib::Request&, httplib::Response& res) { res.set_content("MP4DATA", "video/mp4"); });
  server.start();
  test::TempDir dir;
  test::ScopedEnv local("LOCALAPPDATA", (dir / "cache").string());
  test::write_text(dir / "voice.MP3", "ID3");
  test::write_text(dir / "voice.mp3", "ID3");
  auto c = client();
  auto asset = c.upload_audio(dir / "voice.MP3");
  PV_ASSERT_OK(asset);
  EXPECT_EQ(*asset, "asset-1");
  PV_ASSERT_OK(c.upload_audio(dir / "voice.mp3"));
  EXPECT_EQ(types, (std::vector<std::string>{"audio/wav", "audio/mpeg"}));
  auto seen = server.seen();

  auto video = c.create_video("look", std::string("avatar_iv"), "1080p", "asset-1", "palvoro-42");
  PV_ASSERT_OK(video);
  EXPECT_EQ(*video, "vid_1");
  seen = server.seen();
  ASSERT_EQ(seen.size(), 4u);
  // Both attempts carry the same key, which lets the service recognise the second as a repeat and
  // not make two videos.
  EXPECT_EQ(seen[2].header("Idempotency-Key"), "palvoro-42");
  EXPECT_EQ(seen[3].header("Idempotency-Key"), "palvoro-42");
  EXPECT_EQ(seen[3].body,
            R"({"type":"avatar","avatar_id":"look","audio_asset_id":"asset-1","resolution":"1080p","aspect_ratio":"auto",)"
            R"("fit":"cover","output_format":"mp4","title":"Palvoro presenter","engine":{"type":"avatar_iv"}})");

  std::vector<std::string> statuses;
  auto done = c.wait_for_video("vid_1", dir / "clip.mp4", [&](std::string_view s, std::chrono::seconds) {
    statuses.emplace_back(s);
    return true;
  });
  PV_ASSERT_OK(done);
  // The callback hears neither of the failed poll nor of the completed one.
  EXPECT_EQ(statuses, std::vector<std::string>{"processing"});
  EXPECT_EQ(test::read_text(dir / "clip.mp4"), "MP4DATA");
  using std::chrono::seconds;
  // One pause comes before the repeated order and two lie between the three polls.
  EXPECT_EQ(sleeps, (std::vector<std::chrono::milliseconds>{seconds(5), seconds(5), seconds(5)}));
  seen = server.seen();
  EXPECT_FALSE(seen.back().has_header("x-api-key"));
}

TEST_F(HeyGenServer, WaitingEndsWithTheRightWords) {
  std::string answer;
  int status = 200;
  // The handler reads `answer` and `status` by reference, so each assignment below changes the
  // next reply without a new route.
  server.get(R"(/v3/videos/(\w+))", [&](const httplib::Request&, httplib::Response& res) { json_answer(res, answer, status); });
  server.start();
  auto c = client();
  auto wait = [&](bool keep = true) {
    auto text = test::error_text(
        c.wait_for_video("v", "/nonexistent/clip.mp4", [&](std::string_view, std::chrono::seconds) { return keep; }));
    // Each message that passes through here is also checked for a leaked API key.
    EXPECT_EQ(text.find("hg-key-0123456789abcdef"), std::string::npos);
    return text;
  };
  answer = R"({"data":{"status":"failed","failure_message":"Insufficient credit balance"}})";
  EXPECT_EQ(wait(), "HeyGen couldn’t make the presenter clip: your HeyGen account is out of credit. Top it up on "
                    "https://app.heygen.com, then try again");
  // With no message in the answer, the failure code takes its place and also selects the hint
  // about the plan.
  answer = R"({"data":{"status":"failed","failure_code":"RESOLUTION_NOT_ALLOWED"}})";
  EXPECT_EQ(wait(), "HeyGen couldn’t make the presenter clip: RESOLUTION_NOT_ALLOWED. Your HeyGen plan may not allow "
                    "this size; pick a smaller one");
  // With neither a message nor a code, a general sentence fills the gap.
  answer = R"({"data":{"status":"failed"}})";
  EXPECT_EQ(wait(), "HeyGen couldn’t make the presenter clip: HeyGen couldn’t make the video");
  answer = R"({"data":{"status":"completed"}})";
  EXPECT_EQ(wait(), "HeyGen finished the clip but gave no link to it");
  answer = R"({"data":{"status":"processing"}})";
  sleeps.clear();
  EXPECT_EQ(wait(false), "stopped waiting for HeyGen");
  // The callback is asked before the pause, so a person who stops does not wait another five
  // seconds.
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(wait(true), "HeyGen is still making the clip; try again later to pick it up");
  // Pauses start at 0, 5, and so on up to 1800 s, which makes 1800 / 5 + 1 = 361; at 1805 s the
  // wait gives up.
  EXPECT_EQ(sleeps.size(), 361u);  // polls every 5 s, and exactly 1800 s still waits
  status = 401;
  answer = "{}";
  sleeps.clear();
  EXPECT_EQ(wait(), "HeyGen rejected the API key");
  // A refused key ends the wait at the first poll, unlike the 502 in the test above.
  EXPECT_TRUE(sleeps.empty());
}

}  // namespace
}  // namespace palvoro
