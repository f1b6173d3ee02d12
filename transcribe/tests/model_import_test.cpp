#include "transcribe/src/lib/model_import.h"

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "transcribe/src/lib/model_download.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;

class ModelImport : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    data_.emplace("APPDATA", (dir() / "data").string());
    forget_verified_models();
  }
  std::optional<test::ScopedEnv> data_;
};

// A model file the person has is copied in, and from then on the engine of
// its size is installed and its model accepted without a download.
TEST_F(ModelImport, AModelFileInTheFolderInstallsItsEngine) {
  const fs::path picked = dir() / "picked";
  fs::create_directories(picked);
  fs::copy_file(testing::shared_stand_in_model(), picked / "ggml-small.bin");
  EXPECT_FALSE(Engine(Engine::WhisperSmall).is_installed());
  auto engine = import_model_folder(picked, CancelFlag());
  PV_ASSERT_OK(engine);
  EXPECT_EQ(*engine, Engine(Engine::WhisperSmall));
  EXPECT_TRUE(Engine(Engine::WhisperSmall).is_installed());
  auto ready = ensure_model(Engine::WhisperSmall, false, CancelFlag());
  PV_ASSERT_OK(ready);
  EXPECT_EQ(*ready, model_path(Engine::WhisperSmall));
  EXPECT_TRUE(fs::exists(picked / "ggml-small.bin"));  // the person's file stays
}

TEST_F(ModelImport, AFolderWithoutAUsableModelSaysWhy) {
  struct Case {
    const char* name;
    void (*fill)(const fs::path&);
    const char* says;
  };
  const Case cases[] = {
      {"empty", [](const fs::path&) {}, "holds no speech model"},
      {"damaged file", [](const fs::path& f) { test::write_text(f / "ggml-base.bin", "not a model"); },
       "is not a whisper model file"},
      // The toolkit stand-in is 64 wide: no size the program offers.
      {"other size", [](const fs::path& f) { testing::write_toolkit_model(f); }, "is not Whisper base, small or medium"},
  };
  for (const Case& c : cases) {
    const fs::path picked = dir() / c.name;
    fs::create_directories(picked);
    c.fill(picked);
    auto engine = import_model_folder(picked, CancelFlag());
    ASSERT_FALSE(engine) << c.name;
    EXPECT_NE(engine.error().to_string().find(c.says), std::string::npos) << engine.error().to_string();
    for (Engine e : Engine::available()) EXPECT_FALSE(e.is_installed()) << c.name;
  }
}

}  // namespace
}  // namespace palvoro::transcribe
