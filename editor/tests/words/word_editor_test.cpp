// The word editor: how the transcript is laid out as rows and chips, the
// hover texts of its words, the transcript commands and their refusals, and
// the panel drawn headless — a click selects and plays from a word, a
// double-click opens the correction, Enter corrects, three spaces refuse.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/testing/testing.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/transcript_edits.h"
#include "editor/src/words/transcript_commands.h"
#include "editor/src/words/word_editor.h"
#include "editor/src/words/word_layout.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "project/src/transcript/transcript.h"
#include "transcribe/testing/stand_in_model.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/common/texts.h"

namespace palvoro::transcript_ui {
namespace {

using test::spoken_word;

using Kind = LayoutRow::Kind;

// A row names its word, note or narration line by its index in the input, not by its place on
// screen, so the expected list mixes indexes such as Skipped 1 before Skipped 0.
TEST(WordRows, PausesNotesAndNarrationFallWhereTheyBelong) {
  const std::vector<Word> words = {spoken_word("one", 1000, 1400), spoken_word("two", 2399, 2600), spoken_word("three", 3600, 3900)};
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  // The notes are given out of order on purpose: the one after word 2 comes first, so its row is
  // Skipped 0 yet lands near the end, while Skipped 1 lands before "two".
  const std::vector<SkippedNoteLine> notes = {{SkippedNoteLine::Side::After, 2, "later", 4000},
                                              {SkippedNoteLine::Side::Before, 1, "first", 2000}};
  std::vector<NarrationLineView> lines(2);
  // The ids 7 and 8 differ from the positions 0 and 1, so a row that carried the id instead of the
  // index would fail the comparison.
  lines[0].id = 7;
  lines[0].words = {spoken_word("hello", 500, 800)};  // before every word
  lines[1].id = 8;
  lines[1].words = {spoken_word("bye", 9000, 9300), spoken_word("now", 9300, 9500)};  // after every word
  TranscriptLayoutInput in;
  in.words = words;
  in.slices = slices;
  in.skipped = notes;
  in.narration = lines;
  // 999 ms between "one" and "two" is no pause; 1000 ms before "three" is.
  const std::vector<LayoutRow> expected = {
      {Kind::Narration, 0, 0},        {Kind::Word, 0},    {Kind::Skipped, 1}, {Kind::Word, 1},
      {Kind::Gap, 0, 0, 2600, 3600},  {Kind::Word, 2},    {Kind::Skipped, 0}, {Kind::Narration, 1, 0},
      {Kind::Narration, 1, 1},
  };
  EXPECT_EQ(layout_rows(in), expected);

  // An input with no words, notes or narration must give no rows at all, rather than a lone gap or
  // an empty placeholder row.
  TranscriptLayoutInput empty;
  EXPECT_TRUE(layout_rows(empty).empty());
}

// The rows are "one", "two.", a gap of 2100 ms, "three", "aside" and "four". The heads are checked
// by hand arithmetic: a head takes 16, the next block starts 37 below the last line's top, so the
// second head is at 53 and the third at 106.
TEST(WordRows, BlocksBreakAtParagraphsAndAfterNarration) {
  // "Two." ends a sentence and a 2 s pause follows: "three" starts a paragraph.
  const std::vector<Word> words = {spoken_word("one", 0, 300), spoken_word("two.", 400, 700), spoken_word("three", 2800, 3000),
                                   spoken_word("four", 3100, 3300)};
  const std::vector<Slice> slices = {Slice::source(0, 10000)};
  std::vector<NarrationLineView> lines(1);
  lines[0].id = 3;
  // "aside" runs from 3050 to 3090, in the 100 ms between "three" and "four". That splits the
  // paragraph without any pause long enough to break it.
  lines[0].words = {spoken_word("aside", 3050, 3090)};
  TranscriptLayoutInput in;
  in.words = words;
  in.slices = slices;
  in.narration = lines;
  in.width = 1000;
  const auto rows = layout_rows(in);
  // This measure gives 10 points for each byte of text, whatever the font, so the chip sizes below
  // don't depend on installed fonts. "one" measures 30 and its chip is 35 wide with the padding.
  const auto placed = place_rows(in, rows, in.width - 30, [](std::string_view t, ui_kit::FontChoice) {
    return 10.0f * static_cast<float>(t.size());
  });
  // Chips run parallel to the rows, one for one, so a row's chip can be found by the row's index.
  ASSERT_EQ(placed.chips.size(), rows.size());
  // The first head sits at the very top; every block after it 37 below the
  // last line, its head taking 16.
  ASSERT_EQ(placed.heads.size(), 4u);
  EXPECT_EQ(placed.heads[0], (Head{false, 0, {0, 0}}));
  EXPECT_EQ(placed.heads[1], (Head{false, 2, {0, 16 + 37}}));
  EXPECT_EQ(placed.heads[2], (Head{true, 0, {0, 16 + 37 + 16 + 37}}));
  // "four" comes after the narration line: a block and a head of its own,
  // though no paragraph starts there.
  EXPECT_EQ(placed.heads[3].index, 3u);
  EXPECT_FALSE(placed.heads[3].narration);
  EXPECT_EQ(placed.chips.back().min.y, placed.heads[3].at.y + 16);
  // Chips are their text plus padding, one point apart.
  EXPECT_EQ(placed.chips[0], ui_kit::Rect::from_size({0, 16}, {35, 22}));
  // The first chip ends at 35 and the gap between chips is 1, so "two." starts at 36 on the same
  // line.
  EXPECT_EQ(placed.chips[1].min.x, 36);

  TranscriptLayoutInput none;
  none.width = 300;
  const auto nothing = place_rows(none, {}, 270, [](std::string_view, ui_kit::FontChoice) { return 0.f; });
  // With no rows the height is still 45, not zero, so the caller gets a usable size for an empty
  // transcript.
  EXPECT_EQ(nothing.height, 45);
}

TEST(WordLabels, PausesNotesTimesAndHoverTexts) {
  EXPECT_EQ(gap_label(1000, 2430), "1.4s");
  EXPECT_EQ(gap_label(0, 1000), "1.0s");
  // The spaces around the note are trimmed before its length is judged: 38 letters fit whole. One
  // more letter, on the next line, gives 37 letters and an ellipsis, which is 38 characters again.
  EXPECT_EQ(skipped_label("  " + std::string(38, 'a') + " "), "Skipped: \u201c" + std::string(38, 'a') + "\u201d");
  EXPECT_EQ(skipped_label(std::string(39, 'b')), "Skipped: \u201c" + std::string(37, 'b') + "\u2026\u201d");
  EXPECT_EQ(time_label(0), "0:00.00");
  // 65329 ms is 1 minute and 5.329 seconds. The expected .32 shows that hundredths are cut off,
  // since rounding would give .33.
  EXPECT_EQ(time_label(65329), "1:05.32");
  // A time before zero is shown as zero, with no minus sign.
  EXPECT_EQ(time_label(-40), "0:00.00");

  Word w = spoken_word("hello", 1000, 1500);
  w.confidence = 0.4f;
  EXPECT_EQ(word_tooltip(w, {}), "0:01.00 \u2013 0:01.50") << "exactly 0.4 is not low";
  // Below the limit of 0.4 the word counts as low confidence. The remarks follow the times in a
  // fixed order: hidden, cut, low confidence.
  w.confidence = 0.2f;
  w.hidden = true;
  EXPECT_EQ(word_tooltip(w, {false, true, nullptr, false}),
            "0:01.00 \u2013 0:01.50 \u00b7 hidden from captions \u00b7 cut \u00b7 low confidence");
  // The two marks differ in their flags and counts, and these choose the wording: this one is told
  // as a repeated line, the next one as a false start with its number of takes. Just the start of
  // each text is compared, so the ending may change freely.
  RestartMark twice{"k", 2, true, false};
  EXPECT_EQ(word_tooltip(spoken_word("so", 0, 100), {true, false, &twice, false}).substr(0, 56),
            "Repeated line: Fix restarts cuts this and keeps the next");
  RestartMark thrice{"k", 3, false, true};
  // The length 22 is in bytes, not characters: the middle dot takes two bytes in UTF-8. Changing
  // the expected text means counting the bytes again.
  EXPECT_EQ(word_tooltip(spoken_word("so", 0, 100), {true, false, &thrice, false}).substr(0, 22), "False start \u00b7 3 takes");
  Word sound = spoken_word("[laughs]", 0, 100);
  sound.kind = WordKind::SoundLabel;
  sound.confidence = 0.1f;
  // For a sound label the text replaces the usual one: neither the times nor "low confidence"
  // appear, although 0.1 is below the limit.
  EXPECT_EQ(word_tooltip(sound, {}), "A labelled sound: a caption of its own when Sound labels is on");

  EXPECT_EQ(cleanup_tooltip(0, 0).substr(0, 26), "Fillers, lines said twice,");
  // Singular and plural are chosen for each count on its own. A count of zero is left out, as the
  // next case shows: three fillers and no restarts name the fillers alone, and with both at zero
  // the text describes the cleanup instead.
  EXPECT_EQ(cleanup_tooltip(1, 2).substr(0, 25), "1 filler, 2 restarts \u00b7 F");
  EXPECT_EQ(cleanup_tooltip(3, 0).substr(0, 13), "3 fillers \u00b7 ");
}

TEST(WordRows, HeardWordsAgreeWithTheOneRuleForEveryWord) {
  // Overlapping, touching, reversed-order and empty slices, and words on
  // every edge.
  const std::vector<Slice> slices = {Slice::source(5000, 6000), Slice::source(0, 1000), Slice::source(900, 1500),
                                     Slice::source(2000, 2000), Slice::source(1500, 1800), Slice::source(7000, 7001)};
  std::vector<Word> words;
  // Words of 60 ms start every 37 ms from -100 to 7966, so neighbours overlap and the starts drift
  // across the slice edges instead of lining up with them. Some words lie before zero or after the
  // last slice.
  for (double at = -100; at < 8000; at += 37) words.push_back(spoken_word("w", at, at + 60));
  // words_in_edit answers for the whole list in one call, while word_in_slices judges one word.
  // The two must agree word for word, or the panel would show a word as cut that the rest of the
  // code counts as heard.
  const auto heard = words_in_edit(slices, words);
  ASSERT_EQ(heard.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    EXPECT_EQ(heard[i] != 0, transcript::word_in_slices(slices, words[i])) << words[i].start_ms;
}

// Holds a small editor with a six-word transcript and draws the words panel without a window. A
// test changes the state or sends input through frame(), then reads the result from the state, the
// editor's effects or the shapes the host drew.
class WordPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    p.slices = {Slice::source(0, 2900), Slice::source(3500, 10000)};  // "editor" is cut
    LoadedRecording r;
    r.duration_s = 10;
    // The project state has to exist before the transcript is set, as the transcript lives inside
    // it. The temporary folder gives the project file a path of its own.
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir / "demo.palvoro"));
    Transcript t;
    t.language = "en";
    t.words = {spoken_word("Today", 1000, 1400), spoken_word("we", 1500, 1700), spoken_word("open", 1800, 2200),
               spoken_word("the", 2300, 2500), spoken_word("editor", 3000, 3400), spoken_word("again.", 3600, 4000)};
    // The transcript is put in place directly rather than through an edit, so the tests start
    // without a transcript correction among the steps that can be undone.
    editor.project->transcript = std::move(t);
    ui_kit::install(host);
  }
  // Draws one frame and moves the clock on by a sixtieth of a second. The time and screen size
  // given by the caller are overwritten, so tests fill in just pointer, keys and text. The panel
  // gets the screen less 10 on each side, 400 by 500.
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {420, 520};
    ui_kit::Ui root = host.begin_frame(in);
    words(panel_of(editor), root, root.max_rect().shrink(10), editor);
    host.end_frame();
    time += 1.0 / 60;
  }
  // The centre of the chip whose text is `text`, as last drawn.
  ui_kit::Vec2 chip(const std::string& text) {
    // Draws a fresh frame before searching, because a chip may have moved since the last change.
    // This frame carries no input, so it doesn't click or type anything.
    frame();
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text == text) return shape.rect.center();
    // ADD_FAILURE marks the test as failed but lets it run on, so the caller receives the point
    // (0, 0) and later checks may fail as well.
    ADD_FAILURE() << text << " is not drawn";
    return {};
  }
  // Dereferences the optional project without a check, which holds because SetUp fills it. Tests
  // may drop the transcript, but they must leave the project in place.
  EditorState& s() { return *editor.project; }

  test::TempDir dir{"word-panel"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  double time = 1;
};

TEST_F(WordPanel, AClickSelectsAndPlaysFromAWordAndACutWordOnlySelects) {
  frame();
  // The slices leave out 2900 to 3500 ms and "editor" lies at 3000 to 3400, so five of the six
  // words are heard.
  EXPECT_EQ(footer_text(s(), panel_of(editor).cache.words_in_edit), "5 of 6 words in the edit");
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, chip("open"));
  EXPECT_EQ(s().word_selection, (WordRange{2, 2}));
  // Nothing is cut before 2900 ms, so the playhead reads the word's own start of 1800 ms.
  EXPECT_NEAR(s().playhead_ms, 1800, 1);
  EXPECT_EQ(footer_text(s(), panel_of(editor).cache.words_in_edit), "1 word selected");

  // The playhead is remembered here because the second click must change the selection alone. The
  // exact comparison below would catch even a small move.
  const double at = s().playhead_ms;
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, chip("editor"));
  EXPECT_EQ(s().word_selection, (WordRange{4, 4}));
  EXPECT_DOUBLE_EQ(s().playhead_ms, at) << "a cut word is not played";
}

TEST_F(WordPanel, ADoubleClickOpensTheCorrectionAndEnterCorrectsTheWord) {
  // The last argument makes this a double-click.
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, chip("open"), true);
  // ASSERT rather than EXPECT, because the next lines look inside the optional correction.
  ASSERT_TRUE(panel_of(editor).correction);
  EXPECT_EQ(panel_of(editor).correction->text, "open");
  EXPECT_TRUE(panel_of(editor).correction->preselected) << "the whole word is selected in the field";
  // One frame passes between opening the correction and typing, so the field has been drawn before
  // the text arrives.
  frame();
  ui_kit::FrameInput text;
  text.text = "start";
  // As the whole word is selected, the typed text replaces "open" instead of being added to it.
  frame(text);
  ASSERT_TRUE(panel_of(editor).correction);
  EXPECT_EQ(panel_of(editor).correction->text, "start") << host.text_field_active();
  ui_kit::FrameInput enter;
  enter.keys = {ui_kit::KeyPress{ui_kit::Key::Enter}};
  frame(enter);
  EXPECT_FALSE(panel_of(editor).correction);
  EXPECT_EQ(s().transcript->words[2].text, "start");
  EXPECT_EQ(*s().journal.head_label(), "Correct transcript");
  // The list must not be empty before back() is called on it.
  ASSERT_FALSE(editor.effects.empty());
  EXPECT_EQ(editor.effects.back().kind, EffectKind::EditNotice);

  // Three spaces say "Nothing typed" and change nothing.
  s().word_selection = WordRange{0, 0};
  // Opens the correction without the mouse, straight from the word selection. The text is then set
  // by hand to spaces, which skips the typing and tests what Enter does with them.
  ASSERT_TRUE(begin_correction(panel_of(editor), s()));
  panel_of(editor).correction->text = "   ";
  frame();
  frame(enter);
  EXPECT_EQ(s().transcript->words[0].text, "Today");
  EXPECT_EQ(editor.effects.back().title, "Nothing typed");
}

// Letters typed over characters selected in the transcript open the
// correction with the words as they read with the typing in place; Enter
// makes it one "Correct transcript" step.
TEST_F(WordPanel, TypingOverSelectedCharactersCorrectsTheWordsTheyTouch) {
  // Typing over the transcript counts while the Words tab is shown; the end of this test switches
  // to another tab and expects nothing to happen.
  editor.tab = InspectorTab::Words;
  frame();
  // One way of typing over characters. The caret holds a word and a character offset for each of
  // its two ends. {2, 0, 2, 2} covers "op" in "open", so typing "ev" gives "even". {2, 2, 1, 1}
  // runs backwards from "op|en" to "w|e": what stays is "w" and "en", and "h" between them makes
  // "when".
  struct Case {
    std::optional<WordRange> words;
    TextCaret chars;
    const char* typed;
    const char* field;  // what the correction holds
    std::vector<std::string> after;
  } cases[] = {
      {WordRange{2, 2}, {2, 0, 2, 2}, "ev", "even", {"Today", "we", "even", "the", "editor", "again."}},  // part of a word
      {WordRange{1, 2}, {2, 2, 1, 1}, "h", "when", {"Today", "when", "the", "editor", "again."}},  // across two, either order
      {std::nullopt, {3, 3, 3, 3}, "n", "then", {"Today", "we", "open", "then", "editor", "again."}},  // a caret at its end
      // A whole word typed over keeps its full stop, in the field and after.
      {WordRange{5, 5}, {5, 0, 5, 6}, "l", "l.", {"Today", "we", "open", "the", "editor", "l."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    // Keeps a copy of the words, not a reference, since the correction changes the list. In the
    // second case two words become one, so the undo below has to bring back the count and the
    // timings as well as the text.
    const std::vector<Word> before = s().transcript->words;
    s().word_selection = c.words;
    s().text_caret = c.chars;
    ui_kit::FrameInput typed;
    // The field opens in the same frame as the typing, so the first letters are already in it and
    // are not lost.
    typed.text = c.typed;
    frame(typed);
    ASSERT_TRUE(panel_of(editor).correction) << "typing over the selection offers nothing";
    EXPECT_EQ(panel_of(editor).correction->text, c.field);
    frame();
    ui_kit::FrameInput enter;
    enter.keys = {ui_kit::KeyPress{ui_kit::Key::Enter}};
    frame(enter);
    EXPECT_FALSE(panel_of(editor).correction);
    std::vector<std::string> texts;
    for (const Word& w : s().transcript->words) texts.push_back(w.text);
    EXPECT_EQ(texts, c.after);
    EXPECT_EQ(*s().journal.head_label(), "Correct transcript");
    // Undoing at the end of each pass gives the next case the same transcript. One undo must
    // suffice, even where several words were replaced.
    ASSERT_TRUE(s().undo());
    EXPECT_EQ(s().transcript->words, before);
  }
  // The typing goes on in the field, after what was typed.
  s().word_selection = WordRange{2, 2};
  s().text_caret = TextCaret{2, 0, 2, 2};
  // "sh" over "op" leaves "shen", with the caret after "sh". Typing "ut" next gives "shuten"; a
  // caret at the end of the field would give "shenut".
  ui_kit::FrameInput first;
  first.text = "sh";
  frame(first);
  frame();
  ui_kit::FrameInput more;
  more.text = "ut";
  frame(more);
  ASSERT_TRUE(panel_of(editor).correction);
  EXPECT_EQ(panel_of(editor).correction->text, "shuten");
  ui_kit::FrameInput escape;
  // Escape drops the correction unapplied, which is why word 2 still reads "open" at the end of
  // the test.
  escape.keys = {ui_kit::KeyPress{ui_kit::Key::Escape}};
  frame(escape);
  // A space first, or another tab shown, types nothing over the words.
  ui_kit::FrameInput space;
  space.text = " a";
  frame(space);
  EXPECT_FALSE(panel_of(editor).correction);
  editor.tab = InspectorTab::Frame;
  frame(first);
  EXPECT_FALSE(panel_of(editor).correction);
  EXPECT_EQ(s().transcript->words[2].text, "open");
}

TEST_F(WordPanel, TheCorrectionTakesShiftEnterAsALineAndItsButtonsApplyOrCancel) {
  s().word_selection = WordRange{1, 1};
  // Opened with no characters to select in the field.
  auto open = [&] {
    // A failed ASSERT inside a lambda leaves just the lambda, so the test itself would continue
    // with no correction open.
    ASSERT_TRUE(begin_correction(panel_of(editor), s()));
    // Without this the whole word would be selected and the typed "re" would replace "we". With it
    // the caret stands at the end and the result is "were".
    panel_of(editor).correction->preselected.reset();
    frame();
  };
  open();
  // Points into the host's list of drawn shapes, so it is read before another frame is drawn.
  const ui_kit::Shape* title = nullptr;
  bool footer = false;
  for (const ui_kit::Shape& shape : host.shapes()) {
    if (shape.text == "Correct the text") title = &shape;
    footer = footer || shape.text == "Word timings are kept";
  }
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->font, (ui_kit::FontChoice{ui_kit::FontFamily::SemiBold, 11}));
  EXPECT_TRUE(footer);

  // The caret starts at the end.
  ui_kit::FrameInput typed;
  typed.text = "re";
  frame(typed);
  EXPECT_EQ(panel_of(editor).correction->text, "were");
  ui_kit::FrameInput shift_enter;
  // The second value of the key press is the Shift state. With it, Enter adds a line break to the
  // field and the correction stays open.
  shift_enter.keys = {ui_kit::KeyPress{ui_kit::Key::Enter, true}};
  frame(shift_enter);
  ASSERT_TRUE(panel_of(editor).correction) << "Shift+Enter does not apply";
  EXPECT_EQ(panel_of(editor).correction->text, "were\n");
  {
    // The environment variable names a folder in which to keep the picture. Without it the picture
    // goes into the test's temporary folder.
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 520, (out / "word-correction.png").string()));
  }
  // The label of the latest step is taken before Escape and compared after it, to show that
  // cancelling records no step.
  const auto steps = s().journal.head_label();
  ui_kit::FrameInput escape;
  escape.keys = {ui_kit::KeyPress{ui_kit::Key::Escape}};
  frame(escape);
  EXPECT_FALSE(panel_of(editor).correction) << "Escape cancels what was typed";
  EXPECT_EQ(s().transcript->words[1].text, "we");
  EXPECT_EQ(s().journal.head_label(), steps);

  // Finds a button by its label and returns the middle of the label's text, which lies on the
  // button. The shapes are those of the last frame, so the correction must have been drawn first.
  auto button = [&](const std::string& label) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text == label) return shape.rect.center();
    ADD_FAILURE() << label << " is not drawn";
    return ui_kit::Vec2{};
  };
  auto frames = [this](ui_kit::FrameInput in) { frame(std::move(in)); };
  open();
  frame(typed);
  // Cancel has to behave like Escape: the typed "were" is dropped and the transcript keeps "we".
  // The same steps ending in Apply, below, store it.
  test::click_at(frames, button("Cancel"));
  EXPECT_FALSE(panel_of(editor).correction);
  EXPECT_EQ(s().transcript->words[1].text, "we");

  open();
  frame(typed);
  test::click_at(frames, button("Apply"));
  EXPECT_FALSE(panel_of(editor).correction);
  EXPECT_EQ(s().transcript->words[1].text, "were");
}

TEST_F(WordPanel, TranscriptCommandsRefuseWithTheirReasons) {
  auto run = [&](CommandTag tag) {
    // The command gets a callback for opening the correction, so it can be run without the panel
    // being drawn. A refusal comes back as a toast, a success as a status text.
    return run_transcript_command(s(), EditorCommand::of(tag), [&] { return begin_correction(panel_of(editor), s()); });
  };
  using Toast = TranscriptCommandOutcome::Toast;
  EXPECT_EQ(run(CommandTag::HideFromCaptions).toast, (Toast{"Select words in the transcript first", std::nullopt}));
  // A text span is not a caret: still nothing selected for these.
  s().text_caret = TextCaret{0, 1, 2, 2};
  EXPECT_EQ(run(CommandTag::ParagraphBreak).toast, (Toast{"Select words in the transcript first", std::nullopt}));
  s().text_caret.reset();

  // The range includes both ends, so this selects "Today" and "we". It holds the first word, which
  // cannot start a new paragraph, and both words are heard, so there is nothing to restore.
  s().word_selection = WordRange{0, 1};
  EXPECT_EQ(run(CommandTag::ParagraphBreak).toast, (Toast{"The first word always starts a paragraph", std::nullopt}));
  EXPECT_EQ(run(CommandTag::RestoreWords).toast, (Toast{"These words are in the edit", std::nullopt}));
  EXPECT_EQ(run(CommandTag::HideFromCaptions).status, "Hid 2 words from captions");
  s().word_selection = WordRange{2, 2};
  // The paragraph command is a toggle: run twice on the same word, it first starts a paragraph and
  // then joins the two again.
  EXPECT_EQ(run(CommandTag::ParagraphBreak).status, "Started a paragraph");
  EXPECT_EQ(run(CommandTag::ParagraphBreak).status, "Joined paragraphs");
  // "the" is already heard and "editor" is cut, so of the two selected words just one is counted
  // as restored.
  s().word_selection = WordRange{3, 4};
  EXPECT_EQ(run(CommandTag::RestoreWords).status, "Restored 1 word");
  EXPECT_FALSE(run(CommandTag::CorrectText).toast);
  EXPECT_TRUE(panel_of(editor).correction);

  // The selection is still set, so the refusals that follow come from the missing transcript and
  // not from an empty selection.
  s().transcript.reset();
  for (CommandTag tag : {CommandTag::HideFromCaptions, CommandTag::RestoreWords, CommandTag::CorrectText,
                         CommandTag::ParagraphBreak})
    EXPECT_EQ(run(tag).toast, (Toast{"Transcribe the recording first", std::nullopt}));
}


TEST_F(WordPanel, ATranscriptionIsStartedFollowedAndToldAbout) {
  // These variables play the part of the transcription job. The functions below capture them by
  // reference, so the test can end a run or make it fail by setting them, with no recogniser or
  // thread involved.
  bool running = false;
  std::optional<std::string> error;
  int starts = 0;
  std::optional<TranscriptionRequest> asked;
  Editor::Transcriber t;
  t.start = [&](const TranscriptionRequest& r) -> Status {
    ++starts;
    running = true;
    asked = r;
    return {};
  };
  t.running = [&]() -> std::optional<Editor::Transcriber::Progress> {
    // No progress means that no run is going. The panel notices the end of a run by this change,
    // not by a callback.
    if (!running) return std::nullopt;
    return Editor::Transcriber::Progress{"Transcribing take 1 of 1\u2026", 0.5};
  };
  t.last_error = [&] { return error; };
  t.cancel = [&] { running = false; };
  TranscriptPanelState& panel = panel_of(editor);

  // Without takes there is nothing to hear.
  start_transcription(panel, editor, false);
  EXPECT_EQ(editor.effects.back().title, "Transcription isn\u2019t available here");
  // The functions are copied into the editor, but they still refer to the test's own variables.
  editor.transcriber = t;
  start_transcription(panel, editor, false);
  EXPECT_EQ(editor.effects.back().title, "Every take is transcribed");
  EXPECT_EQ(starts, 0);

  // One take covers the whole recording. The last argument of start_transcription asks for new
  // takes alone when true, so it is refused here, and for the whole recording again when false.
  s().recording.session_ranges = {{0, 0, 10000}};
  start_transcription(panel, editor, true);
  EXPECT_EQ(editor.effects.back().title, "Every take is transcribed") << "the old transcript covers its one take";
  start_transcription(panel, editor, false);
  EXPECT_EQ(starts, 1);
  start_transcription(panel, editor, false);
  EXPECT_EQ(starts, 1) << "one run at a time";
  // Drawing the panel also asks how the run is going, so a plain frame is enough to move the job
  // on. The later parts call poll_transcription directly to do the same without drawing.
  frame();
  EXPECT_TRUE(panel.job.running);
  running = false;
  frame();
  EXPECT_FALSE(panel.job.running);
  EXPECT_EQ(editor.effects.back().title, "Transcript ready");
  EXPECT_EQ(editor.effects.back().detail, "6 words \u00b7 captions are on");
  // The person's choices and the notes' names reach the recogniser.
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->all_takes);
  // With nothing chosen, the engine is sent as an empty text and the language as "auto".
  EXPECT_EQ(asked->engine, "");
  EXPECT_EQ(asked->language, "auto");
  panel.choices.engine = transcribe::Engine::WhisperSmall;
  panel.choices.language = "de";
  panel.choices.key_terms = "Tempo, ";
  s().speaker_notes[0] = "Today we open Zed with Ola.";
  // transcription_request builds the request without starting a run, so the choices can be checked
  // while the count of starts stays as it is.
  EXPECT_EQ(transcription_request(editor, false).engine, "whisper/small");
  EXPECT_EQ(transcription_request(editor, false).language, "de");
  EXPECT_EQ(transcription_request(editor, false).key_terms, "Tempo, ");
  EXPECT_EQ(transcription_request(editor, false).glossary.substr(0, 7), "Tempo, ");
  EXPECT_EQ(transcription_request(editor, false, std::string("Qorb")).key_terms, "Qorb") << "an agent's terms win";
  panel.choices = {};
  s().speaker_notes.clear();

  // A failure stays for the panel; a cancel is said once.
  start_transcription(panel, editor, false);
  // The error is set before the run is marked as ended, because the next poll looks at both. In
  // the other order, with a poll between them, the run would pass as a success.
  error = "the speech model could not be read";
  running = false;
  poll_transcription(panel, editor);
  EXPECT_EQ(panel.job_error, "Couldn\u2019t transcribe: the speech model could not be read");
  // A model download that reached no server is said in words, without the
  // address.
  start_transcription(panel, editor, false);
  error = "downloading https://models.example/ggml-base.bin: Could not resolve host: models.example (os error 6)";
  running = false;
  poll_transcription(panel, editor);
  ASSERT_TRUE(panel.job_error);
  EXPECT_EQ(panel.job_error->find("https://"), std::string::npos) << *panel.job_error;
  EXPECT_NE(panel.job_error->find("Check the connection"), std::string::npos) << *panel.job_error;
  // The old error is cleared so that the new run starts clean, and starting it must also remove
  // the message left in the panel.
  error.reset();
  start_transcription(panel, editor, false);
  EXPECT_FALSE(panel.job_error);
  // The run ends without an error, as a finished one would. The flag alone makes the poll say
  // "cancelled" instead of "Transcript ready".
  panel.job.cancelled = true;
  running = false;
  poll_transcription(panel, editor);
  EXPECT_EQ(editor.effects.back().title, "Transcription cancelled");
}

}  // namespace
}  // namespace palvoro::transcript_ui

namespace palvoro::transcript_ui {
namespace {

// In a panel as short as the editor's first size gives it, the empty view
// is the same block as in a tall one: its icon tile, the title, what the
// tab does, then the button, all above the panel's foot.
TEST_F(WordPanel, TheEmptyViewInAShortPanelKeepsItsTileAndSaysWhatItDoesAboveTheButton) {
  s().transcript.reset();
  const ui_kit::Rect area{{10, 10}, {410, 340}};
  // Draws the panel by hand, because frame() would set the screen back to 420 by 520 and the short
  // panel would not be tested.
  for (int i = 0; i < 3; ++i) {
    ui_kit::FrameInput in;
    in.time = time;
    in.screen = {420, 350};
    ui_kit::Ui root = host.begin_frame(in);
    words(panel_of(editor), root, area, editor);
    host.end_frame();
    time += 1.0 / 60;
  }
  // Returns the top edge of the first text that satisfies the test, or nothing if no such text was
  // drawn. The ASSERT below checks the four results before they are dereferenced.
  const auto top_of = [&](auto&& matches) -> std::optional<float> {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && matches(shape.text)) return shape.rect.min.y;
    return std::nullopt;
  };
  const auto tile = top_of([](const std::string& t) { return t == segmented::icon_glyph(0xE0A8); });
  const auto title = top_of([](const std::string& t) { return t == "No transcript yet"; });
  const auto about = top_of([](const std::string& t) { return t.rfind("Edit the video", 0) == 0; });
  // Either label is accepted, so the test holds whether or not a model has to be downloaded first.
  const auto button = top_of([](const std::string& t) { return t == "Transcribe" || t == "Download & transcribe"; });
  ASSERT_TRUE(tile && title && about && button);
  EXPECT_LT(*tile, *title);
  EXPECT_LT(*title, *about);
  EXPECT_LT(*about, *button) << "what it does comes before the button";
  // The panel ends at 340, so the top of the button's text must lie above 320. This leaves room
  // for the rest of the button.
  EXPECT_LT(*button + 20, area.max.y);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 420, 350, ((gallery ? std::filesystem::path(gallery) : dir.path()) / "words-empty-short.png").string()));
}

TEST_F(WordPanel, NarrationWithoutATranscriptIsShownUnderATranscribeBand) {
  s().transcript.reset();
  frame();
  const auto drawn = [&](std::string_view text) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text == text) return true;
    return false;
  };
  EXPECT_TRUE(drawn("No transcript yet")) << "no narration either: the empty view";
  frame();
  {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    EXPECT_TRUE(ui_kit::testing::write_frame_png(
        host, 420, 520, ((gallery ? std::filesystem::path(gallery) : dir.path()) / "words-empty.png").string()));
  }

  edits::add_narration_line(s(), "Welcome to the tour", "v1", "eleven_v4", 1000);
  frame();
  EXPECT_FALSE(drawn("No transcript yet"));
  EXPECT_TRUE(drawn("AI narration \u00b7 1 line"));
  EXPECT_TRUE(drawn("Welcome")) << "the line's words, laid out like a transcript's";
  // The narration's words are drawn as chips but don't count as transcript words, so the footer is
  // left out rather than saying 0 of 0.
  EXPECT_FALSE(drawn("0 of 0 words in the edit")) << "no footer without words";
  edits::add_narration_line(s(), "Then open the editor", "v1", "eleven_v4", 5000);
  frame();
  EXPECT_TRUE(drawn("AI narration \u00b7 2 lines"));
  EXPECT_TRUE(drawn("Then")) << "a line added later is laid out too";
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(
      host, 420, 520, ((gallery ? std::filesystem::path(gallery) : dir.path()) / "narration-only.png").string()));

  // The band's button starts the transcription.
  int starts = 0;
  Editor::Transcriber t;
  t.start = [&](const TranscriptionRequest&) -> Status {
    ++starts;
    return {};
  };
  t.running = [&]() -> std::optional<Editor::Transcriber::Progress> { return std::nullopt; };
  t.last_error = [] { return std::optional<std::string>(); };
  editor.transcriber = t;
  // Stays at (0, 0) if the button is not found, which the ASSERT below uses as its sign. The
  // search goes through the accessibility nodes, where the button has a longer label than
  // "Transcribe".
  ui_kit::Vec2 at{};
  for (const ui_kit::AccessNode& n : host.access_nodes())
    if (n.label == "Transcribe the recording") at = n.rect.center();
  ASSERT_NE(at.x, 0) << "the band's button";
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at);
  // No take has footage here, so the start is refused with its reason.
  EXPECT_EQ(editor.effects.back().title, "Every take is transcribed");
  EXPECT_EQ(starts, 0);
}

TEST(RecogniserSettings, LanguageLabelsAndTakeCounts) {
  // A hyphen and an underscore both separate the region, and parts after it are dropped: "de_CH_x"
  // gives "German (CH)". A code with an unknown language comes back unchanged.
  const std::pair<const char*, const char*> labels[] = {
      {"auto", "Detected language"}, {"", "Detected language"}, {"en", "English"},
      {"en-US", "English (US)"},     {"en_US", "English (US)"}, {"de_CH_x", "German (CH)"},
      {"xx-YY", "xx-YY"},
  };
  for (const auto& [code, label] : labels) EXPECT_EQ(language_label(code), label) << code;
  // The first letter may take several bytes, so it has to be read as a whole character and not as
  // one byte.
  EXPECT_EQ(pieces::capitalised("\u00e9t\u00e9"), "\u00c9t\u00e9");
  EXPECT_EQ(pieces::capitalised("\u00dfa"), "SSa") << "an upper case of two characters";
  EXPECT_EQ(pieces::capitalised(""), "");
  EXPECT_EQ(new_takes_label(1), "Transcribe 1 new take");
  EXPECT_EQ(new_takes_label(3), "Transcribe 3 new takes");
  // The arguments are words, names and skipped lines. No names leaves that part out, while no
  // skipped lines is worth saying: every line was said.
  EXPECT_EQ(notes_detail(40, 2, 0), "40 words \u00b7 2 names spelled as in your notes \u00b7 every line of your notes said");
  EXPECT_EQ(notes_detail(40, 0, 1), "40 words \u00b7 1 line of your notes skipped");

  TranscriptionChoices none;
  EXPECT_EQ(none.chosen_engine(), transcribe::Engine::default_engine());
}

TEST_F(WordPanel, ASecondaryClickOpensTheWordMenu) {
  // Opens the menu of a word and returns the texts in it. The pointer first rests on the word,
  // then the secondary button goes down and up in separate frames, as a real click would.
  auto menu_at = [&](const std::string& word) {
    const ui_kit::Vec2 at = chip(word);
    ui_kit::FrameInput in;
    in.pointer = at;
    frame(in);
    in.secondary_down = true;
    frame(in);
    in.secondary_down = false;
    frame(in);
    std::vector<std::string> texts;
    // The popup layer holds the menu, so this filter keeps the panel's own words and buttons out
    // of the list.
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.layer == ui_kit::Layer::Popup) texts.push_back(shape.text);
    return texts;
  };
  const auto heard = menu_at("open");
  EXPECT_EQ(s().word_selection, (WordRange{2, 2})) << "the word is selected first";
  const std::vector<std::string> expected = {"Correct text\u2026", "Hide from captions", "Start a paragraph here",
                                             "Cut from the video"};
  EXPECT_EQ(heard, expected);

  // Choosing an item runs its command on the selection and closes the menu.
  ui_kit::Vec2 hide;
  for (const ui_kit::Shape& shape : host.shapes())
    if (shape.kind == ui_kit::ShapeKind::Text && shape.text == "Hide from captions") hide = shape.rect.center();
  // Clears the earlier effects, so the first one found afterwards comes from the menu item.
  editor.effects.clear();
  test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, hide);
  ASSERT_FALSE(editor.effects.empty());
  // The menu hands its choice on as an effect carrying the command, which this test reads without
  // anything carrying it out.
  EXPECT_EQ(editor.effects.front().command, EditorCommand::of(CommandTag::HideFromCaptions));

  // A cut word offers Restore.
  const auto cut = menu_at("editor");
  EXPECT_NE(std::find(cut.begin(), cut.end(), "Restore"), cut.end());
}

TEST_F(WordPanel, TheTranscriptionMenuCountsNewTakesAndGreysOutWhileARunGoes) {
  s().recording.session_ranges = {{0, 0, 5000}, {1, 5000, 10000}};
  const TakeSpan first[] = {TakeSpan{std::nullopt, 0, 0, 5000}};
  // Records the first take as covered by the transcript. The second, from 5000 to 10000 ms, is
  // then the one new take the menu counts.
  s().transcript->fill_missing_sessions(first);
  auto menu_texts = [&](bool running) {
    // Sets the flag directly, as no transcriber is present. It is put back at the end of the test.
    panel_of(editor).job.running = running;
    ui_kit::FrameInput in;
    in.time = time;
    in.screen = {420, 520};
    ui_kit::Ui root = host.begin_frame(in);
    (void)transcription_menu(root, editor);
    host.end_frame();
    std::vector<std::pair<std::string, bool>> items;
    for (const ui_kit::AccessNode& n : host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem) items.emplace_back(n.label, !n.disabled);
    return items;
  };
  const auto idle = menu_texts(false);
  // Checks the count before the items are read by index.
  ASSERT_EQ(idle.size(), 3u);
  EXPECT_EQ(idle[0], (std::pair<std::string, bool>{"Transcribe 1 new take", true}));
  EXPECT_EQ(idle[1], (std::pair<std::string, bool>{"Transcribe everything again", true}));
  EXPECT_EQ(idle[2], (std::pair<std::string, bool>{kModelFolderItem, true}));
  for (const auto& [label, enabled] : menu_texts(true)) EXPECT_FALSE(enabled) << label;
  panel_of(editor).job.running = false;
}

// "Use a model from a folder…": the person picks a folder holding a model
// file; it is taken into the models folder on its own thread, its engine
// becomes the chosen one, and the person is told.
TEST_F(WordPanel, AModelFromAChosenFolderBecomesTheChosenEngine) {
  test::TempDir data;
  // Points the application data folder into the temporary one before the first look at installed
  // models, so the test starts with none there.
  test::ScopedEnv appdata("APPDATA", data.path().string());
  const std::filesystem::path picked = data.path() / "my models";
  std::filesystem::create_directories(picked);
  std::filesystem::copy_file(transcribe::testing::shared_stand_in_model(), picked / "ggml-small.bin");
  // Atomic because the chooser's backend may be called from a thread other than the test's.
  std::atomic<int> asked{0};
  // Stands in for the system's folder dialog and answers at once with the prepared folder.
  choosers::set_backend([&](const choosers::ChooserRequest&, const std::atomic<bool>&) -> choosers::ChosenPaths {
    ++asked;
    return std::vector<std::filesystem::path>{picked};
  });
  ASSERT_FALSE(transcribe::Engine(transcribe::Engine::WhisperSmall).is_installed());

  // Like frame(), but draws the menu in place of the panel, so click_at can send its input to the
  // menu.
  auto menu = [&](ui_kit::FrameInput in) {
    in.time = time;
    in.screen = {420, 520};
    ui_kit::Ui root = host.begin_frame(in);
    (void)transcription_menu(root, editor);
    host.end_frame();
    time += 1.0 / 60;
  };
  menu({});
  {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : data.path();
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 520, (out / "transcription-menu.png").string()));
  }
  ui_kit::Vec2 item;
  for (const ui_kit::AccessNode& n : host.access_nodes())
    if (n.role == ui_kit::Role::MenuItem && n.label == kModelFolderItem) item = n.rect.center();
  test::click_at(menu, item);

  // The import ends on its own thread; each frame looks for its end.
  auto ready = [&] {
    for (const EditorEffect& e : editor.effects)
      if (e.title == "Speech model ready") return true;
    return false;
  };
  // The wait has a limit, so an import that never ends fails the test after 60 seconds instead of
  // hanging it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready() && std::chrono::steady_clock::now() < deadline) {
    // The result of the import is picked up while the panel is drawn, so waiting without drawing
    // would not bring the notice.
    frame();
    std::this_thread::yield();
  }
  // The choosers are closed and the backend removed before the checks. The backend refers to local
  // variables, and a failing ASSERT below would leave the test while it was still installed.
  choosers::close_all();
  choosers::set_backend({});
  EXPECT_EQ(asked.load(), 1);
  ASSERT_TRUE(ready());
  EXPECT_EQ(panel_of(editor).choices.chosen_engine(), transcribe::Engine(transcribe::Engine::WhisperSmall));
  EXPECT_TRUE(transcribe::Engine(transcribe::Engine::WhisperSmall).is_installed());
  EXPECT_FALSE(importing_model(panel_of(editor).model_folder));
}

}  // namespace
}  // namespace palvoro::transcript_ui
