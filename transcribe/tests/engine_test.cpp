#include "transcribe/src/lib/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "base/testing/testing.h"

namespace palvoro::transcribe {
namespace {

TEST(Engine, IdentifiersRoundTripAndAreExact) {
  for (const char* id : {"whisper/base", "whisper/small", "whisper/medium"}) {
    const auto e = Engine::from_id(id);
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->id(), id);
  }
  EXPECT_EQ(Engine::from_id("whisper/medium"), Engine(Engine::WhisperMedium));
  // "apple" names an engine of another system's build: a transcript may carry
  // it, this build has no such engine.
  for (const char* id : {"whisper/large", "", "apple", "whisper/", "whisper/Base", "base"}) {
    EXPECT_FALSE(Engine::from_id(id)) << id;
  }
}

TEST(Engine, LabelsAndFileNames) {
  // What the model keeps on disk; before a download, what a first run
  // fetches at most (the hub's toolkit files) and keeps.
  EXPECT_EQ(Engine(Engine::WhisperBase).label(), "Whisper Base \u00b7 82 MB");
  EXPECT_EQ(Engine(Engine::WhisperSmall).label(), "Whisper Small \u00b7 264 MB");
  EXPECT_EQ(Engine(Engine::WhisperMedium).label(), "Whisper Medium \u00b7 823 MB");
  EXPECT_EQ(Engine(Engine::WhisperBase).download_note(), "up to 291 MB to download, 82 MB kept");
  EXPECT_EQ(Engine(Engine::WhisperMedium).download_note(), "up to 3.1 GB to download, 823 MB kept");
  EXPECT_EQ(Engine(Engine::WhisperSmall).model_file_name(), "ggml-small.bin");
  EXPECT_EQ(Engine::default_engine(), Engine(Engine::WhisperBase));
  const auto offered = Engine::available();
  ASSERT_EQ(offered.size(), 3u);
  EXPECT_EQ(offered[2], Engine(Engine::WhisperMedium));
  for (Engine e : offered) EXPECT_EQ(e.model()->sha256.size(), 64u);
}

TEST(Engine, InstalledMeansARegularModelFileInTheDataFolder) {
  test::TempDir data("palvoro-engines");
  test::ScopedEnv appdata("APPDATA", data.path().string());
  EXPECT_EQ(models_dir(), data.path() / "Palvoro" / "models");
  for (Engine e : Engine::available()) EXPECT_FALSE(e.is_installed());

  // A folder of the model's name does not count; a file does.
  std::filesystem::create_directories(models_dir() / "ggml-small.bin");
  EXPECT_FALSE(Engine(Engine::WhisperSmall).is_installed());
  test::write_text(models_dir() / "ggml-base.bin", "anything");
  EXPECT_TRUE(Engine(Engine::WhisperBase).is_installed());
}

TEST(Engine, ModelAddressFollowsTheSetting) {
  const std::string saved = model_base_url();
  EXPECT_TRUE(saved.ends_with("/resolve/main/"));
  EXPECT_EQ(model_url(Engine::WhisperMedium), saved + "ggml-medium.bin");
  set_model_base_url("http://127.0.0.1:1/resolve/main/");
  EXPECT_EQ(model_url(Engine::WhisperBase), "http://127.0.0.1:1/resolve/main/ggml-base.bin");
  set_model_base_url(saved);
}

TEST(Engine, Languages) {
  const auto langs = whisper_languages();
  ASSERT_GT(langs.size(), 90u);
  EXPECT_EQ(langs.front(), std::make_pair(std::string("en"), std::string("english")));
  EXPECT_NE(std::find(langs.begin(), langs.end(), std::make_pair(std::string("de"), std::string("german"))),
            langs.end());
}

}  // namespace
}  // namespace palvoro::transcribe
