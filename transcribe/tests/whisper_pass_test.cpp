#include "transcribe/src/lib/transcription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

#include "base/src/unicode.h"
#include "base/testing/testing.h"
#include "transcribe/testing/stand_in_model.h"

namespace palvoro::transcribe {
namespace {

namespace fs = std::filesystem;

// The fixed seed gives the same samples on each run. The standard defines the generator's sequence
// but not the distribution's, so values can differ between standard libraries and no test should
// rely on exact ones.
std::vector<float> noise(std::size_t n, float level, std::uint32_t seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-level, level);
  std::vector<float> v(n);
  for (auto& s : v) s = d(rng);
  return v;
}

TEST(WhisperPass, WordsLanguageAndProgress) {
  const auto samples = noise(16000 * 3, 0.3f);
  std::vector<float> fractions;
  auto r = run_whisper(testing::shared_stand_in_model(), samples, TranscribeOptions{},
                       [&](float f) { fractions.push_back(f); });
  PV_ASSERT_OK(r);
  // "auto" reports the detected language (the stand-in always hears English).
  EXPECT_EQ(r->language, "en");
  ASSERT_FALSE(r->words.empty());
  // Carried from word to word, so the loop shows that words come in order and do not overlap. A
  // word of no length is allowed.
  double previous_end = 0;
  for (const Word& w : r->words) {
    EXPECT_EQ(w.kind, WordKind::Speech);
    EXPECT_FALSE(w.text.empty());
    EXPECT_EQ(w.text, std::string(unicode::trim(w.text)));
    EXPECT_GE(w.start_ms, previous_end);
    EXPECT_GE(w.end_ms, w.start_ms);
    EXPECT_GT(w.confidence, 0.5f);  // control tokens left out of the mean
    EXPECT_LE(w.confidence, 1.0f);
    previous_end = w.end_ms;
  }
  ASSERT_FALSE(fractions.empty());
  // Repeated fractions pass; only a step back fails.
  EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
}

TEST(WhisperPass, ChosenLanguageIsPassedAsItsCode) {
  TranscribeOptions options;
  options.language = "de-AT";
  options.terms = "Acme, Widgetron; Zed";
  auto r = run_whisper(testing::shared_stand_in_model(), noise(16000 * 2, 0.2f), options);
  PV_ASSERT_OK(r);
  // The region is dropped, and the choice wins over detection, which would have given "en".
  EXPECT_EQ(r->language, "de");
  EXPECT_EQ(whisper_language_code("en-US"), "en");
  EXPECT_EQ(whisper_language_code("pt_BR"), "pt");
  EXPECT_EQ(whisper_language_code(""), "auto");
  EXPECT_EQ(whisper_language_code("auto"), "auto");
}

TEST(WhisperPass, AwkwardSoundNeverCrashes) {
  struct Case {
    const char* name;
    std::vector<float> samples;
  };
  // A NaN, an infinity and a value far outside -1 to 1, set among ordinary noise. The pass has to
  // succeed with them, whatever words it finds.
  std::vector<float> wild = noise(16000, 1.0f);
  wild[10] = NAN;
  wild[20] = INFINITY;
  wild[30] = 1e30f;
  const std::vector<Case> cases = {
      {"empty", {}},
      {"silence", std::vector<float>(16000 * 2, 0.0f)},
      {"one second", noise(16000, 0.1f)},
      {"loud noise", noise(16000 * 2, 1.0f, 3)},
      {"not finite", wild},
  };
  // Sound the stand-in cannot follow keeps its decoder talking to its token
  // limit, once for each temperature it falls back to: a decoder that holds
  // few tokens reaches that limit soon, through the same steps.
  test::TempDir dir("palvoro-whisper");
  const fs::path model = dir.path() / "short.bin";
  PV_ASSERT_OK(testing::write_stand_in_model(model, 1, 48));
  test::for_each_case(cases, [&](const Case& c) {
    auto r = run_whisper(model, c.samples, TranscribeOptions{});
    PV_EXPECT_OK(r);
  });
}

TEST(WhisperPass, CancelStopsThePass) {
  TranscribeOptions options;
  options.cancel.cancel();
  auto r = run_whisper(testing::shared_stand_in_model(), noise(16000 * 3, 0.3f), options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "running whisper: cancelled");

  // Cancelled from the progress callback, that is while whisper.cpp works.
  TranscribeOptions later;
  // Whisper works in windows of 30 s, so 40 s of sound take more than one. The callback changes
  // `later` during the call, so the pass has to look at the cancel state again while it works, not
  // just at the start.
  auto r2 = run_whisper(testing::shared_stand_in_model(), noise(16000 * 40, 0.3f), later,
                        [&](float) { later.cancel.cancel(); });
  ASSERT_FALSE(r2);
  // Either text will do: the test does not fix which step notices the cancel.
  EXPECT_TRUE(r2.error().to_string() == "cancelled" || r2.error().to_string() == "running whisper: cancelled")
      << r2.error().to_string();
}

class BadModelTest : public test::TempDirTest {};

TEST_F(BadModelTest, BadModelFilesGiveAClearError) {
  const std::string good = test::read_text(testing::shared_stand_in_model());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not a model", "this is a text file, not a speech model\n"},
      {"header only", good.substr(0, 40)},
      {"cut in the vocabulary", good.substr(0, 20000)},
      {"cut in the weights", good.substr(0, good.size() / 2)},
      {"one byte short", good.substr(0, good.size() - 1)},
  };
  test::for_each_case(cases, [&](const Case& c) {
    // The case's name becomes the file's name, so names must differ and hold only characters a
    // file name may have.
    const fs::path model = path(std::string(c.name) + ".bin");
    test::write_text(model, c.bytes);
    auto r = run_whisper(model, noise(16000, 0.2f), TranscribeOptions{});
    // Leaves the lambda when the pass succeeds, since there is no error to read then.
    ASSERT_FALSE(r);
    const std::string text = r.error().to_string();
    EXPECT_TRUE(text.starts_with("loading whisper model: " + model.string() + " is ")) << text;
  });
  // Only the prefix is compared, as the text after it need not follow the pattern of the damaged
  // files.
  auto missing = run_whisper(path("nowhere.bin"), noise(16000, 0.2f), TranscribeOptions{});
  EXPECT_TRUE(test::error_text(missing).starts_with("loading whisper model: ")) << test::error_text(missing);
}

TEST(WhisperPass, RunNeedsTheModelOrPermissionToDownloadIt) {
  test::TempDir data("palvoro-run");
  // Set before run() is called, so that models already downloaded under the user's own APPDATA are
  // not found and the result does not depend on the machine.
  test::ScopedEnv appdata("APPDATA", data.path().string());
  // Default options do not permit a download, so the call ends with an error that names the model
  // and its size.
  auto r = run(Engine::WhisperBase, noise(16000, 0.2f), TranscribeOptions{});
  EXPECT_EQ(test::error_text(r), "model base is not downloaded (147 MB)");
  auto m = run(Engine::WhisperMedium, noise(16000, 0.2f), TranscribeOptions{});
  EXPECT_EQ(test::error_text(m), "model medium is not downloaded (1533 MB)");
}

TEST(GlossaryPrompt, FromKeyTerms) {
  struct Case {
    const char* name;
    std::string terms;
    std::optional<std::string> prompt;
  };
  // Short pieces become a list with a heading and a full stop, and a single term stands alone,
  // trimmed. One piece of five words is enough to keep the whole text as typed. Input without any
  // term gives no prompt, which differs from an empty one.
  const std::vector<Case> cases = {
      {"three terms", "Acme, Widgetron; Zed", "Glossary: Acme, Widgetron, Zed."},
      {"one term", "  Acme  ", "Acme"},
      {"a long piece keeps the text", "one two three four five, six", "one two three four five, six"},
      {"line feeds split", "Acme\nZed", "Glossary: Acme, Zed."},
      {"only separators", " , ,, ; ", std::nullopt},
      {"empty", "", std::nullopt},
  };
  test::for_each_case(cases, [](const Case& c) {
    TranscribeOptions o;
    o.terms = c.terms;
    EXPECT_EQ(glossary_prompt(o), c.prompt);
  });
  std::string many;
  // Makes t0 to t149. The limit of 100 keeps the first ones, so the last term left is t99.
  for (int i = 0; i < 150; ++i) many += "t" + std::to_string(i) + ",";
  EXPECT_EQ(split_terms(many).size(), 100u);
  EXPECT_EQ(split_terms(many).back(), "t99");
}

}  // namespace
}  // namespace palvoro::transcribe
