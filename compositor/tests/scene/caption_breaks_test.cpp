// Where words may part, one rule for the three places that break them: the
// SubRip cues, the burnt-in caption cues and the transcript's paragraphs. A
// title and its name, an initial, an abbreviation and a number with its unit
// never end a cue or a paragraph; a sentence's short tail never stands alone.

#include <gtest/gtest.h>

#include <sstream>

#include "compositor/src/scene/caption_cues.h"
#include "project/src/launch/captions.h"
#include "project/src/transcript/edit.h"

namespace palvoro {
namespace {

Word spoken(std::string text, double start, double end) {
  Word w;
  w.text = std::move(text);
  w.start_ms = start;
  w.end_ms = end;
  return w;
}

// The texts of the SubRip cues (each cue's lines joined by a space).
std::vector<std::string> srt_cues(const std::vector<Word>& words,
                                  const std::vector<Slice>& slices = {Slice::source(0, 600000)}) {
  const std::string srt = captions::srt_text(words, {}, slices, false);
  std::vector<std::string> out;
  std::istringstream in(srt);
  std::string line;
  int at = 0;  // 0: the counter, 1: the times, 2: text lines
  while (std::getline(in, line)) {
    if (line.empty()) {
      at = 0;
      continue;
    }
    if (at == 0) {
      at = 1;
    } else if (at == 1) {
      at = 2;
      out.emplace_back();
    } else {
      out.back() += (out.back().empty() ? "" : " ") + line;
    }
  }
  return out;
}

std::vector<std::string> burnt_in_cues(const std::vector<Word>& words,
                                       const std::vector<Slice>& slices = {Slice::source(0, 600000)}) {
  std::vector<std::string> out;
  for (const CaptionCue& c : captions::cues_from_transcript(words, slices, false, 0)) {
    std::string text;
    for (const CueWord& w : c.words) text += (text.empty() ? "" : " ") + w.text;
    out.push_back(text);
  }
  return out;
}

bool parted(const std::vector<std::string>& cues, const std::string& a, const std::string& b) {
  for (std::size_t i = 0; i + 1 < cues.size(); ++i) {
    const std::string& c = cues[i];
    if (c.size() >= a.size() && c.compare(c.size() - a.size(), a.size(), a) == 0 && cues[i + 1].rfind(b, 0) == 0)
      return true;
  }
  return false;
}

TEST(CaptionBreaks, PairsThatBelongTogetherStayTogetherEverywhere) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"Mr.", "Clark"}, {"Dr.", "Smith"}, {"4.45", "pm"}, {"3.5", "p.m."}, {"U.S.", "Army"}, {"J.", "Smith"}, {"20", "%"}, {"20", "feet"}};
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " " + b);
    // The subtitle cue fills at its length limit just as the pair comes:
    // six words of 0.55 s, then the pair.
    std::vector<Word> timed;
    for (int i = 0; i < 5; ++i) timed.push_back(spoken("something", i * 550.0, i * 550.0 + 500));
    timed.push_back(spoken(a, 5 * 550.0, 5 * 550.0 + 500));
    timed.push_back(spoken(b, 6 * 550.0, 6 * 550.0 + 500));
    timed.push_back(spoken("nearly", 7 * 550.0, 7 * 550.0 + 500));
    timed.push_back(spoken("eleven", 8 * 550.0, 8 * 550.0 + 500));
    timed.push_back(spoken("years.", 9 * 550.0, 9 * 550.0 + 500));
    EXPECT_FALSE(parted(srt_cues(timed), a, b)) << "the subtitle cues part them";

    // The burnt-in cue fills its characters just as the pair comes.
    std::vector<Word> wordy;
    double t = 0;
    for (const char* filler : {"somewhere", "something", "everybody", "elsewhere", "sometimes", "anything"}) {
      wordy.push_back(spoken(filler, t, t + 200));
      t += 250;
    }
    wordy.push_back(spoken(a, t, t + 200));
    wordy.push_back(spoken(b, t + 250, t + 450));
    wordy.push_back(spoken("went", t + 500, t + 700));
    wordy.push_back(spoken("home.", t + 750, t + 950));
    EXPECT_FALSE(parted(burnt_in_cues(wordy), a, b)) << "the burnt-in cues part them";

    // The paragraph is at its fourth sentence just as the pair comes.
    std::vector<Word> said;
    t = 0;
    for (int i = 0; i < 4; ++i) {
      said.push_back(spoken("Done.", t, t + 300));
      t += 400;
    }
    said.push_back(spoken(a, t, t + 300));
    said.push_back(spoken(b, t + 400, t + 700));
    const auto starts = edit::paragraph_starts(said);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), said.size() - 1), 0) << "a paragraph starts at " << b;
  }
}

// Runs of words that no cue and no paragraph may part, as people say them:
// a name with two initials after the end of a sentence, and a quoted title
// that comes just as a cue is full (by time in the file, by characters on
// the video).
TEST(CaptionBreaks, NamesWithInitialsAndQuotedTitlesStayWhole) {
  using Texts = std::vector<std::string>;
  auto said = [](const Texts& texts, double every) {
    std::vector<Word> out;
    for (std::size_t i = 0; i < texts.size(); ++i) out.push_back(spoken(texts[i], i * every, i * every + every - 50));
    return out;
  };
  const Texts fill = {"somewhere", "something", "everybody", "elsewhere", "sometimes"};
  auto filled = [&](const Texts& rest) {
    Texts out = fill;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
  };
  struct Case {
    const char* name;
    Texts texts;
    double every;
    std::string first, last;  // the run that stays in one cue
  } cases[] = {
      {"a title and two initials after a sentence's end",
       {"It", "cost", "9.8", "million", "dollars.", "Mr.", "D.", "J.", "Ward", "paid."}, 300, "Mr.", "Ward"},
      {"two initials after a name and a comma",
       {"Then", "Proff,", "R.", "T.", "Laying", "gave", "a", "talk."}, 300, "Proff,", "Laying"},
      {"a quoted title as the cue fills", filled({"\u201CWater", "for", "Old", "Pipes\u201D", "was", "read."}), 550,
       "\u201CWater", "Pipes\u201D"},
      {"a title in straight quotes as the cue fills", filled({"\"Water", "for", "Old", "Pipes\"", "was", "read."}), 550,
       "\"Water", "Pipes\""},
  };
  // Whether one cue holds the run whole.
  auto whole = [](const Texts& cues, const std::string& first, const std::string& last) {
    for (const std::string& c : cues) {
      const auto a = c.find(first);
      if (a != std::string::npos) return c.find(last, a) != std::string::npos;
    }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Word> words = said(c.texts, c.every);
    EXPECT_TRUE(whole(srt_cues(words), c.first, c.last)) << ::testing::PrintToString(srt_cues(words));
    EXPECT_TRUE(whole(burnt_in_cues(words), c.first, c.last)) << ::testing::PrintToString(burnt_in_cues(words));
  }

  // In the Words panel's paragraphs: three sentences and a name with two
  // initials make one paragraph; five one-letter sentences still end five.
  const std::vector<Word> name = said({"Done.", "Right.", "Sure.", "J.", "R.", "Ward", "came."}, 200);
  EXPECT_EQ(edit::paragraph_starts(name), std::vector<std::size_t>{0});
  const std::vector<Word> letters = said({"A.", "B.", "C.", "D.", "E."}, 200);
  EXPECT_EQ(edit::paragraph_starts(letters), (std::vector<std::size_t>{0, 4}));
}

TEST(CaptionBreaks, ASentencesShortTailJoinsTheCueBefore) {
  // The cue is full when "busy" comes; "busy week." lasts under a second.
  std::vector<Word> timed;
  for (int i = 0; i < 6; ++i) timed.push_back(spoken("quite", i * 550.0, i * 550.0 + 500));
  timed.push_back(spoken("busy", 3300, 3600));
  timed.push_back(spoken("week.", 3650, 4100));
  timed.push_back(spoken("Then", 4200, 4400));
  timed.push_back(spoken("it", 4450, 4600));
  timed.push_back(spoken("rained.", 4650, 5300));
  const auto srt = srt_cues(timed);
  ASSERT_FALSE(srt.empty());
  EXPECT_EQ(std::count(srt.begin(), srt.end(), "busy week."), 0) << "the tail stands alone";
  EXPECT_EQ(srt.back(), "Then it rained.");

  std::vector<Word> wordy;
  double t = 0;
  for (const char* filler : {"somewhere", "something", "everybody", "elsewhere", "sometimes", "anything"}) {
    wordy.push_back(spoken(filler, t, t + 200));
    t += 250;
  }
  wordy.push_back(spoken("straight", t, t + 250));
  wordy.push_back(spoken("away.", t + 300, t + 600));
  const auto burnt = burnt_in_cues(wordy);
  EXPECT_EQ(std::count(burnt.begin(), burnt.end(), "straight away."), 0) << "the tail stands alone";

  // A tail of three words under a second joins too ("the last test.").
  std::vector<Word> three;
  for (int i = 0; i < 6; ++i) three.push_back(spoken("quite", i * 550.0, i * 550.0 + 500));
  three.push_back(spoken("the", 3300, 3600));
  three.push_back(spoken("last", 3650, 3800));
  three.push_back(spoken("test.", 3850, 3930));
  three.push_back(spoken("Then", 4100, 4400));
  three.push_back(spoken("it", 4450, 4600));
  three.push_back(spoken("rained.", 4650, 5300));
  const auto three_srt = srt_cues(three);
  EXPECT_EQ(std::count(three_srt.begin(), three_srt.end(), "the last test."), 0) << "the tail stands alone";
  std::vector<Word> three_wordy;
  t = 0;
  for (const char* filler : {"somewhere", "something", "everybody", "elsewhere", "sometimes", "nearly", "the", "very",
                             "last", "test."}) {
    three_wordy.push_back(spoken(filler, t, t + 80));
    t += 100;
  }
  const auto three_burnt = burnt_in_cues(three_wordy);
  EXPECT_EQ(three_burnt, (std::vector<std::string>{"somewhere something everybody elsewhere sometimes nearly",
                                                    "the very last test."}));

  // A tail that does not end its sentence, or a long one, keeps its own cue.
  std::vector<Word> long_tail = timed;
  long_tail[7] = spoken("week.", 3650, 4600);
  long_tail[8] = spoken("Then", 4700, 4800);
  long_tail[9] = spoken("it", 4850, 5000);
  long_tail[10] = spoken("rained.", 5050, 5800);
  EXPECT_EQ(srt_cues(long_tail).size(), 3u);
}

// A cue that goes before it can be read (one word, or two ending a sentence,
// under a second) joins the neighbour its sentence goes on in, else the
// nearer one; only pauses on both sides leave it alone. The same in the
// caption file and on the video.
TEST(CaptionBreaks, ACueTooShortToReadJoinsANeighbour) {
  using V = std::vector<std::string>;
  auto fill = [](std::vector<Word> words) {
    // Six long words of 0.55 s: the file's cue and the video's are both full
    // after them.
    std::vector<Word> out;
    for (int i = 0; i < 6; ++i) out.push_back(spoken("somewhere", i * 550.0, i * 550.0 + 500));
    out.insert(out.end(), words.begin(), words.end());
    return out;
  };
  const std::string full = "somewhere somewhere somewhere somewhere somewhere somewhere";
  struct Case {
    const char* name;
    std::vector<Word> words;
    V expect;
    V on_video = {};  // where the video's budget of 64 characters parts them otherwise
  } cases[] = {
      {"a phrase's last word after a full cue, a pause after it",
       fill({spoken("Museum,", 3300, 4040), spoken("where", 5200, 5500), spoken("we", 5550, 5700),
             spoken("met.", 5750, 6100)}),
       V{full + " Museum,", "where we met."},
       V{"somewhere somewhere somewhere somewhere somewhere", "somewhere Museum,", "where we met."}},
      {"a sentence of one word, a pause after it",
       {spoken("Now", 0, 300), spoken("say", 350, 600), spoken("it", 650, 800), spoken("twice.", 850, 1500),
        spoken("Three.", 1600, 2020), spoken("That", 3600, 3900), spoken("was", 3950, 4200), spoken("it.", 4250, 4800)},
       V{"Now say it twice. Three.", "That was it."}},
      {"a sentence of two words, a pause before it",
       {spoken("They", 0, 300), spoken("were", 350, 600), spoken("packed.", 650, 1400), spoken("And", 2600, 2800),
        spoken("sent.", 2850, 3090), spoken("Then", 3300, 3500), spoken("we", 3550, 3700), spoken("slept.", 3750, 4500)},
       V{"They were packed.", "And sent. Then we slept."}},
      {"pauses on both sides",
       {spoken("Ready", 0, 400), spoken("to", 450, 600), spoken("go?", 650, 1200), spoken("Yes.", 2700, 3100),
        spoken("Then", 4600, 4800), spoken("we", 4850, 5000), spoken("start.", 5050, 5600)},
       V{"Ready to go?", "Yes.", "Then we start."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(srt_cues(c.words), c.expect) << "the caption file";
    EXPECT_EQ(burnt_in_cues(c.words), c.on_video.empty() ? c.expect : c.on_video) << "the video";
  }
}

// A cut that takes the words a word was said with leaves it alone for a
// moment; it joins a neighbour across the quiet the cut left, in the caption
// file and on the video alike.
TEST(CaptionBreaks, AWordLeftAloneByACutJoinsANeighbour) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<Word> words;
    std::vector<Slice> slices;
    V expect;
  } cases[] = {
      {"the sentence's first words cut",
       {spoken("We", 0, 300), spoken("ship", 350, 600), spoken("it.", 650, 1000), spoken("We", 2200, 2400),
        spoken("really", 2450, 2800), spoken("want.", 2850, 3080), spoken("Then", 4500, 4700), spoken("it", 4750, 4900),
        spoken("rained.", 4950, 5600)},
       {Slice::source(0, 2100), Slice::source(2840, 600000)},
       V{"We ship it. want.", "Then it rained."}},
      {"the sentence's last words cut",
       {spoken("Open", 0, 200), spoken("the", 250, 400), spoken("menu.", 450, 900), spoken("Now", 2500, 2730),
        spoken("click", 2780, 3100), spoken("save.", 3150, 3500), spoken("Done", 5000, 5300),
        spoken("here.", 5350, 5800)},
       {Slice::source(0, 2760), Slice::source(4000, 600000)},
       V{"Open the menu.", "Now Done here."}},
      {"a whole sentence of its own is not a cut's leftover",
       {spoken("Ready", 0, 400), spoken("to", 450, 600), spoken("go?", 650, 1200), spoken("Yes.", 2700, 3100),
        spoken("Sure", 3200, 3400), spoken("thing.", 3450, 3700), spoken("Then", 5400, 5600), spoken("we", 5650, 5800),
        spoken("start.", 5850, 6400)},
       {Slice::source(0, 3150), Slice::source(4000, 600000)},
       V{"Ready to go?", "Yes.", "Then we start."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(srt_cues(c.words, c.slices), c.expect) << "the caption file";
    EXPECT_EQ(burnt_in_cues(c.words, c.slices), c.expect) << "the video";
  }
}

// A cue too short to read never makes the cue it joins pass the budget of 64
// characters: the two share their words instead.
TEST(CaptionBreaks, AJoinedCueKeepsTheCharacterBudget) {
  using V = std::vector<std::string>;
  auto run = [](const std::vector<const char*>& texts) {
    std::vector<Word> words;
    double t = 0;
    for (const char* text : texts) {
      words.push_back(spoken(text, t, t + 80));
      t += 100;
    }
    return words;
  };
  struct Case {
    const char* name;
    std::vector<Word> words;
    V expect;
  } cases[] = {
      {"eleven five-letter words",
       run({"alpha", "bravo", "delta", "gamma", "kappa", "sigma", "omega", "theta", "lemon", "melon", "grape"}),
       V{"alpha bravo delta gamma kappa sigma omega theta lemon", "melon grape"}},
      {"a sentence's tail of three words",
       run({"somewhere", "something", "everybody", "elsewhere", "sometimes", "nearly", "the", "very", "last",
            "test."}),
       V{"somewhere something everybody elsewhere sometimes nearly", "the very last test."}},
      {"a tail that fits joins whole",
       run({"alpha", "bravo", "delta", "gamma", "kappa", "sigma", "omega", "theta", "go."}),
       V{"alpha bravo delta gamma kappa sigma omega theta go."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const V cues = burnt_in_cues(c.words);
    EXPECT_EQ(cues, c.expect);
    for (const std::string& cue : cues) EXPECT_LT(cue.size(), 64u) << cue;
  }
}

}  // namespace
}  // namespace palvoro
