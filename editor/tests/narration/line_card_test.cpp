// A narration line's card drawn headless: rewording in place (Ctrl+Enter and
// leaving the box keep new words, Escape and unchanged or blank words change
// nothing), the buttons of the selected line, and when the spoken audio's
// length is warned about.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/narration/line_card.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/takes/clicks.h"
#include "project/src/document.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::narration_ui {
namespace {

// Checks a narration line's card by drawing it alone over a small project, and its length warning
// by calling the function directly. spoken_line() gives the warning tests a clip whose audio key
// is taken after its text, voice and model are set; a later change to the text therefore makes the
// audio stale. In the card tests, frame() looks the line up again, hands it to line_card() with
// the shared `reword` state, and keeps the answer in `last`. Clicks and keys go through frame(),
// and the tests then read the line, the journal and the drawn shapes.
NarrationClip spoken_line(double duration_ms) {
  NarrationClip c;
  c.id = 1;
  c.text = "Hello";
  c.voice_id = "v";
  c.model_id = "m";
  c.audio = NarrationAudio{c.audio_key(), duration_ms, {}};
  return c;
}

TEST(LineCardWarning, TheSpokenEndAgainstTheNextLineAndTheVideo) {
  struct Row {
    std::optional<double> start;
    double duration;
    std::optional<double> next;
    double video;
    const char* expected;
  };
  // The end is start plus duration, held against the next line and then the video. 1000 + 2001
  // ends at 3001, within the 1 ms allowed past 3000; 1000 + 20000 ends at 21000, before the next
  // line at 30000 but past the video's 10000.
  const Row rows[] = {
      {1000, 2001, 3000, 10000, ""},                          // 1 ms into the next line is allowed
      {1000, 2002, 3000, 10000, "Runs into the next line"},   // 2 ms is not
      {std::nullopt, 50000, 3000, 10000, ""},                 // its moment is cut
      {9000, 1001, std::nullopt, 10000, ""},
      {9000, 1002, std::nullopt, 10000, "Runs past the end of the video"},
      {1000, 20000, 30000, 10000, "Runs past the end of the video"},
      {1000, 40000, 3000, 10000, "Runs into the next line"},  // the next line is said first
  };
  for (const Row& r : rows)
    EXPECT_EQ(length_warning(r.start, spoken_line(r.duration), r.next, r.video), r.expected)
        << r.duration << " from " << r.start.value_or(-1);

  // Audio made for other words is not the line's: nothing to warn about.
  NarrationClip stale = spoken_line(50000);
  // The audio keeps the key made for "Hello", which no longer matches the clip, so even an end at
  // 51000 ms gives no warning.
  stale.text = "Changed";
  EXPECT_EQ(length_warning(1000, stale, 3000, 10000), "");
}

// Holds a project of one unspoken line at 1000 ms in a 10 second recording. `reword` lives here
// rather than in the card, so a rewording carries on from frame to frame.
class LineCard : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    LoadedRecording r;
    r.duration_s = 10;
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), dir / "demo.palvoro"));
    id = edits::add_narration_line(s(), "Welcome to the demo", "", "", 1000);
    // Clears the selection, so tests begin with a card that shows no buttons, and seals the
    // journal, so their edits do not join the step that added the line.
    s().selected = SelectedItem{};
    s().seal();
    ui_kit::install(host);
  }
  EditorState& s() { return *editor.project; }
  // Looks the line up by id on each call, since edits may move clips within the list. It is null
  // once the line has been deleted.
  const NarrationClip* line() {
    for (const NarrationClip& c : s().project.narration)
      if (c.id == id) return &c;
    return nullptr;
  }
  bool selected() {
    const auto list = s().selection_list();
    return std::find(list.begin(), list.end(), SelectedItem{SelectionKind::NarrationClip, id}) != list.end();
  }
  void frame(ui_kit::FrameInput in = {}) {
    in.time = time;
    in.screen = {420, 400};
    ui_kit::Ui root = host.begin_frame(in);
    // After a deletion the frame is drawn without a card, and `last` keeps the answer from the
    // card's final frame.
    if (const NarrationClip* c = line()) {
      ui_kit::Ui card = root.child({{20, 20}, {380, 380}});
      // The times are fixed: 1000 is where SetUp put the line and 10000 is the video's length.
      // They do not follow a moved line, so a test of moving must read the new start from the line
      // itself.
      LineCardInput input{c, &reword, {230, 230, 230, 255}, {240, 180, 60, 255}, selected(), 1000, std::nullopt,
                          10000, std::nullopt, ai, presenting};
      last = line_card(card, editor, input);
    }
    host.end_frame();
    time += 1.0 / 60;
  }
  void keys(std::initializer_list<ui_kit::KeyPress> ks) {
    ui_kit::FrameInput in;
    in.keys = ks;
    frame(in);
  }
  void type(const std::string& text) {
    ui_kit::FrameInput in;
    in.text = text;
    frame(in);
  }
  // Text that is not drawn fails the test but still returns a zero point, so a click that follows
  // lands in the corner.
  ui_kit::Vec2 centre_of(const std::string& text) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.kind == ui_kit::ShapeKind::Text && shape.text == text) return shape.rect.center();
    ADD_FAILURE() << text << " is not drawn";
    return {};
  }
  bool drawn(const std::string& text) {
    for (const ui_kit::Shape& shape : host.shapes())
      if (shape.text == text) return true;
    return false;
  }
  void click(ui_kit::Vec2 at) {
    test::click_at([this](ui_kit::FrameInput in) { frame(std::move(in)); }, at);
  }
  // Clicks the words and waits for the box to have the keyboard.
  void start_rewording() {
    // The words can be found by their label only after a frame has drawn them. A failed ASSERT in
    // this helper leaves the helper, not the test that called it.
    frame();
    const ui_kit::AccessNode* words = host.find_access(line()->text);
    ASSERT_NE(words, nullptr);
    click(words->rect.center());
    ASSERT_EQ(reword.line, id);
    ASSERT_TRUE(host.text_field_active());
  }
  std::size_t steps() { return s().journal.entries.size(); }
  // The last frame as a PNG where the gallery variable says (else into the
  // test folder).
  void picture(const std::string& name) {
    const char* gallery = std::getenv("PALVORO_UI_GALLERY");
    const std::filesystem::path out = gallery ? std::filesystem::path(gallery) : dir.path();
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 420, 400, (out / (name + ".png")).string()));
  }

  test::TempDir dir{"line-card"};
  ui_kit::Host host;
  Editor editor{EditorOptions{}};
  RewordState reword;
  AiSettings ai;
  bool presenting = false;
  LineCardResult last;
  std::uint64_t id = 0;
  double time = 1;
};

TEST_F(LineCard, AClickRewordsAndCtrlEnterKeepsTheNewWords) {
  start_rewording();
  EXPECT_TRUE(selected()) << "the reworded line is the selection";
  EXPECT_EQ(reword.text, "Welcome to the demo");
  // Enter alone breaks the line; Ctrl+Enter keeps the words, trimmed.
  type(" ");
  keys({ui_kit::KeyPress{ui_kit::Key::Enter}});
  type("tour  ");
  EXPECT_EQ(reword.text, "Welcome to the demo \ntour  ");
  picture("narration-line-reworded");
  ui_kit::KeyPress ctrl_enter{ui_kit::Key::Enter};
  ctrl_enter.ctrl = true;
  keys({ctrl_enter});
  EXPECT_FALSE(reword.line);
  // Trimming takes the two spaces after "tour" but leaves the one before the line break, as that
  // is inside the text.
  EXPECT_EQ(line()->text, "Welcome to the demo \ntour");
  EXPECT_EQ(*s().journal.head_label(), "Edit narration");
  EXPECT_FALSE(host.text_field_active());

  // Leaving the box by a press elsewhere keeps what was typed too.
  s().seal();
  start_rewording();
  keys({ui_kit::KeyPress{ui_kit::Key::A, false, true}});  // Ctrl+A
  type("Hi");
  // This point is on the 420 × 400 screen but outside the card, which ends at 380 both ways.
  click({400, 390});
  EXPECT_FALSE(reword.line);
  EXPECT_EQ(line()->text, "Hi");
}

TEST_F(LineCard, EscapeSameWordsAndBlankWordsChangeNothing) {
  // Counted once for all three attempts: a step added by any of them would show in the comparison
  // at the end.
  const std::size_t before = steps();
  start_rewording();
  type(" and more");
  keys({ui_kit::KeyPress{ui_kit::Key::Escape}});
  EXPECT_FALSE(reword.line);
  EXPECT_EQ(line()->text, "Welcome to the demo");

  ui_kit::KeyPress ctrl_enter{ui_kit::Key::Enter};
  ctrl_enter.ctrl = true;
  start_rewording();
  type("  ");  // the same words once trimmed
  keys({ctrl_enter});
  EXPECT_FALSE(reword.line);

  start_rewording();
  ui_kit::KeyPress all{ui_kit::Key::A};
  all.ctrl = true;
  keys({all});
  type("   ");
  keys({ctrl_enter});
  EXPECT_FALSE(reword.line);
  EXPECT_EQ(line()->text, "Welcome to the demo");
  EXPECT_EQ(steps(), before) << "no undo step";
}

TEST_F(LineCard, TheSelectedLineOffersDeleteMoveAndSpeak) {
  frame();
  EXPECT_FALSE(drawn("Delete")) << "an unselected line shows no buttons";
  EXPECT_TRUE(drawn("not spoken"));

  s().select_item(SelectionKind::NarrationClip, id);
  s().set_playhead_clamped(4000);
  frame();
  ASSERT_TRUE(drawn("Move to the playhead"));
  picture("narration-line-selected");
  click(centre_of("Move to the playhead"));
  // The start is worked out from the project's slices, so a difference of up to 1 ms is accepted.
  EXPECT_NEAR(line()->output_start_ms(s().project.slices).value_or(-1), 4000, 1);
  EXPECT_EQ(*s().journal.head_label(), "Move narration");
  EXPECT_TRUE(s().journal.sealed);

  // Counted after the move, so the deletion has to add exactly one step of its own.
  const std::size_t before = steps();
  click(centre_of("Delete"));
  EXPECT_EQ(line(), nullptr);
  EXPECT_EQ(*s().journal.head_label(), "Delete narration");
  EXPECT_EQ(steps(), before + 1);
  ASSERT_FALSE(editor.effects.empty());
  EXPECT_EQ(editor.effects.back().title, "Deleted a narration line");
}

TEST_F(LineCard, TheStatusCellSaysHowTheLineIsSpokenAndNamesItsButton) {
  // The line spoken with the chosen voice but another model.
  ai.voice = VoiceChoice{"v1", "Voice", std::nullopt, std::nullopt};
  ai.voice_model = "m2";
  for (NarrationClip& c : s().project.narration) {
    if (c.id != id) continue;
    c.voice_id = "v1";
    c.model_id = "m1";
    // The key must be made after the ids are set, or the audio would not count as this clip's.
    // 12500 ms is shown as "12.5s".
    c.audio = NarrationAudio{c.audio_key(), 12500, {}};
  }
  s().select_item(SelectionKind::NarrationClip, id);
  struct Case {
    const char* what;
    std::string model;
    bool presenting;
    std::vector<std::string> shown;
    std::optional<std::string> button;
  };
  // The clip was spoken with "m1". Choosing "m2" marks it as an older voice and offers "Speak
  // again"; choosing "m1" matches, so no button is offered.
  const Case cases[] = {
      {"another model", "m2", false, {"\uE802 12.5s", "\u25CF older voice"}, "Speak again"},
      {"current", "m1", false, {"\uE802 12.5s"}, std::nullopt},
  };
  for (const Case& c : cases) {
    ai.voice_model = c.model;
    presenting = c.presenting;
    frame();
    for (const std::string& text : c.shown) EXPECT_TRUE(drawn(text)) << c.what << ": " << text;
    // Only the first case lists two texts, so this also checks that the mark is absent from the
    // current one.
    EXPECT_EQ(drawn("\u25CF older voice"), c.shown.size() > 1) << c.what;
    EXPECT_FALSE(drawn("Speak")) << c.what;
    if (c.button) EXPECT_TRUE(drawn(*c.button)) << c.what;
    else EXPECT_FALSE(drawn("Speak again")) << c.what;
  }

  // While it is spoken again no button shows; a failure offers Retry.
  ai.voice_model = "m2";
  // An entry without a value means the line is being spoken; an entry with text means it failed,
  // and the text is the reason.
  s().narration_speech[id] = std::nullopt;
  frame();
  EXPECT_TRUE(drawn("speaking\u2026"));
  EXPECT_FALSE(drawn("Speak again"));
  s().narration_speech[id] = "the voice service said no";
  presenting = true;
  frame();
  EXPECT_TRUE(drawn("failed"));
  EXPECT_TRUE(drawn("Retry and present"));
  picture("narration-line-failed");
}

// `last.speak` belongs to one frame, and a click takes several, so the wrapper remembers whether
// any of them asked. The plain frame afterwards shows that the request does not repeat.
TEST_F(LineCard, TheSpeakButtonAsksThePane) {
  s().select_item(SelectionKind::NarrationClip, id);
  frame();
  const ui_kit::Vec2 at = centre_of("Speak");
  bool asked = false;
  auto frames = [&](ui_kit::FrameInput in) {
    frame(std::move(in));
    asked = asked || last.speak;
  };
  test::click_at(frames, at);
  EXPECT_TRUE(asked);
  frame();
  EXPECT_FALSE(last.speak);
}

}  // namespace
}  // namespace palvoro::narration_ui
