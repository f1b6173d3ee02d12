// Spelling of the speaker notes with the desktop's dictionary: which words
// are flagged and where, and the red dots the prompter draws under them.
#include "app/src/capture/spelling.h"

#include <gtest/gtest.h>

#include "app/src/capture/prompter.h"
#include "app/tests/capture/view_harness.h"

namespace palvoro::prompter {
namespace {

std::vector<std::string> flagged(Spelling& s, std::string_view text) {
  std::vector<std::string> out;
  for (auto [a, b] : s.misspelt(text)) out.emplace_back(text.substr(a, b - a));
  return out;
}

TEST(Spelling, UnknownWordsAreFoundWhereTheyStand) {
  Spelling s("en_US");
  if (!s.available()) GTEST_SKIP() << "no English dictionary: scripts/deps installs hunspell-en-us";
  struct Case {
    const char* text;
    std::vector<std::string> want;
  } cases[] = {
      {"Say teh words slowly", {"teh"}},
      {"Don't stop, it's well-known", {}},
      {"Don\u2019t recieve the mesage", {"recieve", "mesage"}},
      {"Step 2b of 10, a x I", {}},  // digits and single letters are never flagged
      {"Hello qwrtpz!", {"qwrtpz"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(flagged(s, c.text), c.want) << c.text;
  // The ranges are byte ranges of the text.
  const std::string text = "\u00c9t\u00e9 blorf";
  const auto got = s.misspelt(text);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(text.substr(got.back().first, got.back().second - got.back().first), "blorf");
}

TEST(Spelling, TheLanguageComesFromLang) {
  for (auto [lang, want] : {std::pair<const char*, const char*>{"de_DE.UTF-8", "de_DE"}, {"en_GB@euro", "en_GB"},
                            {"C", "en_US"}, {"POSIX", "en_US"}, {nullptr, "en_US"}, {"", "en_US"}})
    EXPECT_EQ(spelling_language(lang), want) << (lang ? lang : "(none)");
  // A language without a dictionary falls back to English where there is one.
  Spelling s("xx_XX");
  if (s.available()) {
    EXPECT_EQ(s.language(), "en_US");
  }
}

TEST(Spelling, ThePrompterDotsTheUnknownWords) {
  auto v = std::make_shared<PrompterView>();
  v->spelling = std::make_shared<Spelling>("en_US");
  if (!v->spelling->available()) GTEST_SKIP() << "no English dictionary: scripts/deps installs hunspell-en-us";
  v->line_height = 40;
  v->notes_empty = false;
  PrompterPanelView view(v);
  auto red_dots = [&](const std::string& text, bool recording) {
    v->editor = std::make_shared<NotesText>(text);
    v->recording = recording;
    ViewRig rig(view, 440, 300);
    auto painted = rig.paint(0, 2);
    std::size_t red = 0;
    for (std::uint32_t y = 0; y < painted.pixmap.height; ++y)
      for (std::uint32_t x = 0; x < painted.pixmap.width; ++x) {
        const auto px = capture::testing::pixel(painted.pixmap, x, y);
        red += px[0] > 200 && px[1] < 120 && px[2] < 120;
      }
    if (!recording) capture::testing::write_png(painted.pixmap, "prompter-spelling");
    return red;
  };
  // Compared with the same panel over words the dictionary knows, so that
  // red in the panel's own chrome counts on both sides.
  EXPECT_GT(red_dots("Welcome to teh demo", false), red_dots("Welcome to the demo", false));
  EXPECT_EQ(red_dots("Welcome to teh demo", true), red_dots("Welcome to the demo", true)) << "no dots while recording";
}

}  // namespace
}  // namespace palvoro::prompter
