#include <gtest/gtest.h>

#include <atomic>

#include "ai/src/narration/speech_cache.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

class CountingProvider final : public SpeechProvider {
 public:
  mutable std::atomic<int> calls{0};
  Speech answer;
  Result<Speech> speak(std::string_view text, std::string_view, std::string_view) const override {
    // Counted before the empty check, so refused requests show up too.
    ++calls;
    if (text.empty()) return fail("nothing to say");
    return answer;
  }
};

class SpeechCache : public test::TempDirTest {
 protected:
  std::shared_ptr<CountingProvider> provider = std::make_shared<CountingProvider>();
  void SetUp() override {
    provider->answer.sample_rate = 24000;
    // 48000 samples at 24000 a second last 2 s, hence the 2000.0 ms expected below.
    provider->answer.samples.assign(48000, 7);
    provider->answer.words = {{"<breath>", 0, 10}, {"Hello", 10, 500}, {"world.", 600, 1900}};
  }
  Result<NarrationAudio> speak(std::string_view text, std::string_view voice = "v1") {
    return speech_cache::speak(provider, dir(), voice, "eleven_v4", text);
  }
};

TEST_F(SpeechCache, SpeaksOnceAndAnswersFromDiskAfterwards) {
  auto first = speak("Hello world.");
  PV_ASSERT_OK(first);
  EXPECT_EQ(first->duration_ms, 2000.0);
  EXPECT_EQ(first->words.size(), 3u);  // as the provider gave them
  const auto wav = narration::audio_path(dir(), first->key);
  EXPECT_EQ(test::read_text(narration::audio_sidecar_path(dir(), first->key)),
            R"([2000.0,[{"text":"<breath>","startMs":0.0,"endMs":10.0},{"text":"Hello","startMs":10.0,"endMs":500.0},)"
            R"({"text":"world.","startMs":600.0,"endMs":1900.0}]])");
  // A 44-byte WAV header, then 48000 samples of two bytes each.
  EXPECT_EQ(std::filesystem::file_size(wav), 44u + 96000u);

  // Whitespace around the text must not change the key, so this is answered from disk.
  auto again = speak("  Hello world. \n");
  PV_ASSERT_OK(again);
  EXPECT_EQ(provider->calls, 1);
  EXPECT_EQ(again->key, first->key);
  EXPECT_EQ(again->duration_ms, 2000.0);
  ASSERT_EQ(again->words.size(), 2u);  // the tag is dropped on the way back
  EXPECT_EQ(again->words[0].text, "Hello");

  // Timings cut off mid-JSON count as a miss, not an error.
  test::write_text(narration::audio_sidecar_path(dir(), first->key), "[2000.0,");
  PV_ASSERT_OK(speak("Hello world."));
  EXPECT_EQ(provider->calls, 2);
  // Readable timings are not enough once the audio is gone.
  std::filesystem::remove(wav);
  PV_ASSERT_OK(speak("Hello world."));
  EXPECT_EQ(provider->calls, 3);
}

TEST_F(SpeechCache, ErrorsComeBackUnchangedAndLeaveNoTimings) {
  // An empty voice is refused before the provider is called or the folder created.
  EXPECT_EQ(test::error_text(speak("x", "")), "choose a narrator voice at the top of the Narration tab");
  EXPECT_EQ(provider->calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir() / "narration"));
  EXPECT_EQ(test::error_text(speak("")), "nothing to say");

  provider->answer.words.clear();
  auto empty_words = speak("quiet");
  PV_ASSERT_OK(empty_words);
  EXPECT_EQ(test::read_text(narration::audio_sidecar_path(dir(), empty_words->key)), "[2000.0,[]]");

  // A plain file holding the folder's name makes creating the folder fail.
  test::write_text(dir() / "blocked" / "narration", "a file where the folder should be");
  auto blocked = speech_cache::speak(provider, dir() / "blocked", "v1", "m", "x");
  ASSERT_FALSE(blocked);
  // rfind from position 0 tests only the prefix, as the system's reason follows it.
  EXPECT_EQ(blocked.error().to_string().rfind("creating " + (dir() / "blocked" / "narration").string(), 0), 0u)
      << blocked.error().to_string();
}

}  // namespace
}  // namespace palvoro
