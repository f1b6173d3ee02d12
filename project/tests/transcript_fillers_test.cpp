// Filler words per language: the language names, the sounds, the one extra
// phrase and the filler phrases.

#include <gtest/gtest.h>

#include "project/src/transcript/fillers.h"

namespace palvoro {
namespace {

// Checks how a language name is turned into a filler profile and which word positions that profile
// then reports. The helper lays out words of 100 ms with 50 ms between them, and the expected
// results are 0-based positions in the list it built. Sounds and the optional extra phrase come
// from one lookup, filler phrases from another, and both take a profile or an optional language.
std::vector<Word> speech(std::initializer_list<const char*> texts) {
  std::vector<Word> out;
  double t = 0;
  for (const char* s : texts) {
    Word w;
    w.text = s;
    w.start_ms = t;
    w.end_ms = t + 100;
    out.push_back(w);
    t += 150;
  }
  return out;
}

using Indices = std::vector<std::size_t>;

TEST(TranscriptFillers, ParseLanguage) {
  using L = std::optional<FillerLanguage>;
  // An empty name means English, while an unknown one gives no language. Case and outer blanks are
  // ignored, and a region after a hyphen or underscore is dropped: "pt-BR" reads as "pt", but
  // "x-en" fails because its first part is no known code.
  const std::pair<const char*, L> cases[] = {
      {"", FillerLanguage::En},          {"  English ", FillerLanguage::En}, {"Español", FillerLanguage::Es},
      {"ES", FillerLanguage::Es},        {"pt-BR", FillerLanguage::Pt},       {"en_gb", FillerLanguage::En},
      {"Deutsch", FillerLanguage::De},   {"nederlands", FillerLanguage::Nl},  {"portugués", std::nullopt},
      {"zh-cn", std::nullopt},           {"eng", std::nullopt},               {"x-en", std::nullopt},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(fillers::parse_language(name), expected) << name;
  EXPECT_EQ(fillers::profile(std::nullopt).code, "");
  EXPECT_EQ(fillers::profile_for("pl").code, "pl");
  EXPECT_TRUE(fillers::profile_for("klingon").phrases.empty());
}

TEST(TranscriptFillers, SoundsAreMatchedByKey) {
  const auto& en = fillers::profile_for("en");
  // "umm-" at position 2 is left out: its key keeps the trailing hyphen, so it differs from "umm".
  EXPECT_EQ(fillers::filler_indices(en, speech({"Um,", "UMM", "umm-", "Uh-huh.", "(hmm", "hello"}), false),
            (Indices{0, 1, 3, 4}));
  // A sound label is never a filler.
  auto w = speech({"hmm", "ok"});
  w[0].kind = WordKind::SoundLabel;
  EXPECT_TRUE(fillers::filler_indices(en, w, true).empty());
  // German keys keep their umlauts; the fallback profile still knows "hmm".
  EXPECT_EQ(fillers::filler_indices(FillerLanguage::De, speech({"Ähm", "also"}), false), Indices{0});
  EXPECT_EQ(fillers::filler_indices(std::nullopt, speech({"hmm", "um"}), false), Indices{0});
}

TEST(TranscriptFillers, ExtraPhraseOnlyOnRequest) {
  const auto nl = speech({"het", "is", "zeg", "maar", "goed"});
  EXPECT_EQ(fillers::filler_indices(FillerLanguage::Nl, nl, true), (Indices{2, 3}));
  EXPECT_TRUE(fillers::filler_indices(FillerLanguage::Nl, nl, false).empty());
  EXPECT_EQ(fillers::filler_indices(FillerLanguage::En, speech({"like,", "um"}), true), (Indices{0, 1}));
}

TEST(TranscriptFillers, PhraseWords) {
  const auto& en = fillers::profile_for("en");
  EXPECT_EQ(fillers::phrase_word_indices(en, speech({"you,", "know.", "it"})), (Indices{0, 1}));
  // "um" is a sound, not a phrase, so this lookup leaves position 3 out.
  EXPECT_EQ(fillers::phrase_word_indices(en, speech({"kind", "of", "like", "um"})), (Indices{0, 1, 2}));
  auto broken = speech({"you", "cough", "know"});
  // A sound label is not skipped over, so the words around it do not join into "you know".
  broken[1].kind = WordKind::SoundLabel;
  EXPECT_TRUE(fillers::phrase_word_indices(en, broken).empty());
  EXPECT_TRUE(fillers::phrase_word_indices(std::nullopt, speech({"so", "like"})).empty());
  EXPECT_EQ(fillers::phrase_word_indices(FillerLanguage::Pl, speech({"no", "po", "prostu"})), (Indices{0, 1, 2}));
}

}  // namespace
}  // namespace palvoro
