/*
 * Checks how chapters are planned, titled and written out, then how a whole launch plan comes
 * together. Several tests hand chapters::plan a Highlights made directly by with_markers and say,
 * without a project; the slide test runs highlights::analyze first and so covers the step from
 * project to highlights. The plan test goes from a project through launch::plan to cuts, chapters
 * and findings, and the last one checks the outputs' file and JSON names.
 */
#include "project/src/launch/chapters.h"

#include <gtest/gtest.h>

#include <sstream>

#include "project/src/document.h"
#include "project/src/launch/highlights.h"
#include "project/src/launch/plan.h"
#include "project/src/transcript/word.h"

namespace palvoro {
namespace {

Highlights with_markers(double total, std::vector<std::pair<double, std::string>> markers) {
  Highlights h;
  h.total_ms = total;
  for (auto& [t, label] : markers) h.markers.push_back({t, label});
  return h;
}

// Adds one sentence of words, each 300 ms long with 100 ms between them.
void say(Highlights& h, double at, const std::string& text) {
  std::istringstream in(text);
  std::string w;
  std::size_t first = h.units.size();
  while (in >> w) {
    h.units.push_back({w, at, at + 300, 1.0});
    at += 400;
  }
  // A sentence is a pair of unit indexes, the last one included, so text needs at least one word.
  // Units are appended in call order; call this with rising times to keep them sorted.
  h.sentences.emplace_back(first, h.units.size() - 1);
}

std::vector<double> starts(const Chapters& c) {
  std::vector<double> out;
  for (const auto& ch : c.chapters) out.push_back(ch.start_ms);
  return out;
}

TEST(Chapters, TooShortVideos) {
  auto short_one = chapters::plan(with_markers(29900, {}), "en");
  EXPECT_TRUE(short_one.chapters.empty());
  EXPECT_EQ(short_one.source, ChapterSource::TooShort);
  EXPECT_EQ(short_one.note, std::string(chapters::kTooShortNote));
  // An edit of no length gets neither chapters nor a note, while the 29.9 s one is told why it has
  // none.
  auto empty = chapters::plan(with_markers(0, {}), "en");
  EXPECT_FALSE(empty.note);
}

TEST(Chapters, FromMarkers) {
  // The first marker is pulled from 3000 to 0 so that the list opens with the video, and "Setup"
  // loses its outer spaces. The marker at 62000 is dropped: it would leave a last chapter of 8 s,
  // less than the 10 s spacing.
  auto c = chapters::plan(with_markers(70000, {{3000, "Intro"}, {20000, " Setup "}, {45000, "Results"}, {62000, "x"}}),
                          "en");
  EXPECT_EQ(c.source, ChapterSource::Markers);
  ASSERT_EQ(c.chapters.size(), 3u);
  EXPECT_EQ(c.chapters[0], (Chapter{"Intro", "", 0}));
  EXPECT_EQ(c.chapters[1], (Chapter{"Setup", "", 20000}));
  EXPECT_EQ(c.chapters[2], (Chapter{"Results", "", 45000}));
  EXPECT_FALSE(c.note);

  // One usable marker: automatic planning fills in, spaced 10 s.
  Highlights one = with_markers(70000, {{20000, "Setup"}, {25000, "too close"}});
  // The marker at 25000 comes 5 s after "Setup" and does not count. These words at 40 s give
  // automatic planning a place for a third chapter.
  say(one, 40000, "Now we are going to open the project");
  auto mixed = chapters::plan(one, "en");
  EXPECT_EQ(mixed.source, ChapterSource::Mixed);
  ASSERT_EQ(mixed.chapters.size(), 3u);
  EXPECT_EQ(mixed.chapters[1].title, "Setup");
  EXPECT_EQ(mixed.chapters[0].title, "Part 1");
}

TEST(Chapters, AutomaticTargetsAndFallbacks) {
  // 45 s without markers: three chapters at least 10 s apart.
  auto c45 = chapters::plan(with_markers(45000, {}), "en");
  EXPECT_EQ(c45.source, ChapterSource::Automatic);
  EXPECT_EQ(starts(c45), (std::vector<double>{0, 15000, 30000}));
  EXPECT_EQ(c45.chapters[1].title, "Part 2");

  // 12 minutes: up to ten chapters, at least 36 s apart, from joins.
  Highlights twelve = with_markers(720000, {});
  // Neighbouring joins are 30 s apart, too close for the 36 s spacing, so chapters placed on joins
  // are at least 60 s apart. Ten of them still fit into 720 s.
  for (double j = 30000; j < 720000; j += 30000) twelve.joins.push_back(j);
  auto c12 = chapters::plan(twelve, "en");
  EXPECT_EQ(c12.chapters.size(), 10u);
  for (std::size_t i = 1; i < c12.chapters.size(); ++i)
    EXPECT_GE(c12.chapters[i].start_ms - c12.chapters[i - 1].start_ms, 36000);

  // A paragraph break after a long pause becomes a chapter titled by its sentence.
  Highlights talk = with_markers(90000, {});
  say(talk, 1000, "Welcome to the tour.");
  say(talk, 40000, "So, um, let me show you the export settings for teams.");
  auto ct = chapters::plan(talk, "en");
  ASSERT_GE(ct.chapters.size(), 2u);
  EXPECT_EQ(ct.chapters[0].title, "Welcome to the tour");
  EXPECT_EQ(ct.chapters[0].summary, "Welcome to the tour.");
  // The chapter opens 300 ms before its first word: 40000 - 300.
  EXPECT_EQ(ct.chapters[1].start_ms, 39700);
  // The filler words and "let me show you" are stripped, the next word gets a capital and the full
  // stop goes.
  EXPECT_EQ(ct.chapters[1].title, "The export settings for teams");
}

// A title slide names the chapter it opens, not the words said over it; a
// chapter whose first sentence gives an earlier chapter's title takes its
// next sentence's.
TEST(Chapters, SlideHeadlinesAndDistinctTitles) {
  Project p;
  Slice slide;
  slide.slide = SlideRef{7, 5000, false};
  // The slide fills 0 to 5000 ms of the edit, so recording time t appears at 5000 + t. The word
  // times below are already edit times.
  p.slices = {slide, Slice::source(0, 85000)};
  SlideItem item;
  item.id = 7;
  item.title = "Meet   the\nnew editor";
  p.slides = {item};
  std::vector<Word> words;
  auto word = [&](double at, std::string text) {
    Word w;
    w.text = std::move(text);
    w.start_ms = at;
    w.end_ms = at + 300;
    words.push_back(w);
  };
  word(1000, "Hello.");                                 // over the slide
  word(40000, "Hello.");                                // source 35 s, after a long pause
  word(41000, "Exports.");
  const Highlights h = highlights::analyze(p, words, "en", {});
  ASSERT_EQ(h.slides.size(), 1u);
  EXPECT_EQ(h.slides[0].title, "Meet the new editor");
  EXPECT_EQ(h.slides[0].end_ms, 5000);
  const Chapters c = chapters::plan(h, "en");
  ASSERT_GE(c.chapters.size(), 2u);
  EXPECT_EQ(c.chapters[0].title, "Meet the new editor");
  EXPECT_EQ(c.chapters[0].summary, "Hello.") << "the words said over the slide stay its summary";
  for (std::size_t i = 1; i < c.chapters.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(c.chapters[i].title, c.chapters[j].title) << i;

  // Without the slide the first chapter is "Hello": the second takes its
  // next sentence.
  Highlights talk = with_markers(90000, {});
  say(talk, 1000, "Hello.");
  say(talk, 40000, "Hello.");
  say(talk, 41000, "The export settings.");
  const Chapters t = chapters::plan(talk, "en");
  ASSERT_GE(t.chapters.size(), 2u);
  EXPECT_EQ(t.chapters[0].title, "Hello");
  EXPECT_EQ(t.chapters[1].title, "The export settings");
}

// Fillers and lead-in phrases go from the front, at most six words are kept, and a dangling "of
// the" goes from the end. If nothing but filler is said there is no title at all. The word lists
// depend on the language: "so the" keeps its English article when read as German.
TEST(Chapters, Titles) {
  struct Case {
    std::string text, language;
    std::optional<std::string> title;
  } cases[] = {
      {"So, um, let me show you the export settings for teams.", "en", "The export settings for teams"},
      {"Now we are going to open the project", "en", "Open the project"},
      {"open the settings of the", "en", "Open the settings"},
      {"I\u2019m going to click", "en", "I\u2019m going to click"},
      {"let me show you", "en", "Let me show you"},  // a phrase needs a word after it
      {"one two three four five six seven", "en", "One two three four five six"},
      {"um", "en", std::nullopt},
      {"\u00e4h also das ist der Titel", "de", "Das ist der Titel"},
      {"so the", "de", "So the"},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    EXPECT_EQ(chapters::title(words, c.language), c.title) << c.text;
  }
}

TEST(Chapters, Lines) {
  std::vector<Chapter> list{{"Intro", "", 0}, {"Setup", "", 65400}, {"End", "", 600000}};
  // The part below a second is dropped: 65400 ms is written as 01:05.
  EXPECT_EQ(chapters::lines_text(list, 1200000), "00:00 Intro\n01:05 Setup\n10:00 End\n");
  // The video's length picks the format, not the chapter's own time: at 70 minutes even the entry
  // at 0 is written with hours.
  EXPECT_EQ(chapters::lines_text(list, 4200000).substr(0, 14), "0:00:00 Intro\n");
}

TEST(LaunchPlan, PlansAProjectEndToEnd) {
  Project p;
  p.slices = {Slice::source(0, 120000)};
  std::vector<Word> words;
  for (int i = 0; i < 150; ++i) {
    Word w;
    w.text = i % 10 == 9 ? "done." : "word";
    // The last word starts at 2000 + 500 * 149 = 76500 and ends at 76900, which leaves about 43 s
    // without speech. That is the quiet ending expected among the findings below.
    w.start_ms = 2000 + 500.0 * i;
    w.end_ms = w.start_ms + 400;
    words.push_back(w);
  }
  LaunchSignals s;
  s.click_times_ms = {10000, 30000, 90000};
  LaunchPlan plan = launch::plan(p, words, "en", s);
  EXPECT_EQ(plan.total_ms, 120000);
  ASSERT_TRUE(plan.short_cut);
  EXPECT_LE(plan.short_cut->length_ms(), 60001);
  ASSERT_TRUE(plan.vertical);
  EXPECT_LE(plan.vertical->length_ms(), 30001);
  ASSERT_TRUE(plan.gif);
  EXPECT_LE(plan.gif->length_ms(), 12000);
  ASSERT_TRUE(plan.thumbnail);
  EXPECT_GE(plan.chapters.chapters.size(), 3u);
  EXPECT_EQ(LaunchPlan::cut(plan, Output::Full), (Cut{{{0, 120000}}, 0}));
  EXPECT_EQ(LaunchPlan::cut(plan, Output::Short), plan.short_cut);
  // Chapters are written as text, so there is no cut to return.
  EXPECT_FALSE(LaunchPlan::cut(plan, Output::Chapters));
  // The edit's findings come first: the quiet ending is an edit finding,
  // the outputs cut to their limits follow.
  ASSERT_FALSE(plan.findings.empty());
  EXPECT_TRUE(std::holds_alternative<DeadAir>(plan.findings.front().kind));
  EXPECT_TRUE(std::holds_alternative<OverLimit>(plan.findings.back().kind));
  // Default highlights have no length. Planning must accept them and return a plan with nothing in
  // it, not even a note.
  LaunchPlan empty = launch::plan_from_highlights(Highlights{}, "en");
  EXPECT_FALSE(empty.short_cut || empty.vertical || empty.gif || empty.thumbnail);
  EXPECT_TRUE(empty.findings.empty());
  EXPECT_TRUE(empty.chapters.chapters.empty());
  EXPECT_FALSE(empty.chapters.note);
}

TEST(LaunchPlan, Outputs) {
  EXPECT_EQ(launch::file_name(Output::Short, "Demo"), "Demo - Short cut.mp4");
  // The chapter list has a fixed name that ignores the project's, while the captions use the
  // project's name without a suffix.
  EXPECT_EQ(launch::file_name(Output::Chapters, "Demo"), "chapters.txt");
  EXPECT_EQ(launch::file_name(Output::Captions, "Demo"), "Demo.srt");
  EXPECT_TRUE(json::from_text<Output>("\"gif\""));
  EXPECT_FALSE(json::from_text<Output>("\"demo\""));  // only the JSON names read from JSON
}

}  // namespace
}  // namespace palvoro
