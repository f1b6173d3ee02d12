// The narration pane over a real recording: which lines need speech and
// what the summary says, the refusals before anything is sent, lines spoken
// through a loopback voice service by the editor's background speech work,
// the quality kept through the settings lock, the time chip, adding a line
// at the playhead, and the tab drawn to a picture.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/src/elevenlabs/client.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/jobs_work.h"
#include "editor/src/commands/guard.h"
#include "editor/src/frame/effects.h"
#include "editor/src/agent/editor_narration.h"
#include "editor/src/cells/narration_cells.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/style_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/narration/tone_project.h"
#include "ui-kit/testing/script.h"

namespace palvoro::narration_ui {
namespace {

namespace fs = std::filesystem;

// Exercises the narration pane, from choosing a voice to hearing back from the speech work, on a
// real project and a loopback voice service. Tests save AI settings to file, call the pane's
// functions or click in the drawn editor, and then read the project, the settings and the queue in
// `editor.effects`. Speech runs in the background: speak_lines() starts it, and its results reach
// the project when speak_until_settled() ticks the jobs and the pane. SetUp must replace the
// clock, the key lookup and the voice client before a test speaks, so that no request leaves the
// machine.
class NarrationPane : public test::ToneProject {
 protected:
  void SetUp() override {
    open_tone_project();
    // A fatal failure inside open_tone_project() returns from that function alone, so SetUp has to
    // stop itself before it uses a project that did not open.
    if (HasFatalFailure()) return;
    // Every look at the AI settings reads the file again.
    tasks().clock = [this] { return now += std::chrono::seconds(3); };
    test::serve_silent_speech(server);
    server.get("/v2/voices", [this](const httplib::Request&, httplib::Response& res) {
      ++voice_lists;
      res.set_content(R"({"voices":[{"voice_id":"c1","name":"My clone","category":"cloned"},
        {"voice_id":"v2","name":"Ben","category":"premade","labels":{"accent":"british"}}],"has_more":false})",
                      "application/json");
    });
    server.start();
    // The keys are read from the fixture when asked for, so a test can disconnect a service in
    // mid-run by resetting the field.
    tasks().key_of = [this](bool heygen) { return heygen ? heygen_key : eleven_key; };
    tasks().voices = [this](bool, const std::string& key) {
      return std::make_shared<ElevenLabsClient>(key, server.url());
    };
    // speak_lines() is handed just the pane and the editor; this is what links the pane to the
    // jobs that do the speaking.
    pane().work = editor_narration(jobs, editor);
  }
  agents::EditorTasks& tasks() { return agents::editor_tasks(jobs); }
  EditorState& state() { return *editor.project; }
  PaneState& pane() { return pane_of(editor); }
  // Writes the settings file and leaves the pane alone. The pane learns of the choice at its next
  // look, because the fixture's clock moves three seconds each time it is read. The voice is named
  // "Ava" whatever its id.
  void choose_voice(const std::string& id, const std::string& model = "eleven_v4") {
    AiSettings s;
    s.voice = VoiceChoice{id, "Ava", std::nullopt, std::nullopt};
    s.voice_model = model;
    ASSERT_TRUE(AiSettings::save(s));
  }
  NarratorChoice choice() { return narrator_choice(tasks().ai_settings()); }
  // Takes the titles and empties the queue, so each call tells what happened since the last one.
  // Check an effect's detail or level before calling this.
  std::vector<std::string> effect_titles() {
    std::vector<std::string> out;
    for (const EditorEffect& e : editor.effects) out.push_back(e.title);
    editor.effects.clear();
    return out;
  }
  // The program's per-frame upkeep until no line is being spoken; each wait
  // ends on a wake-up of the speech thread.
  void speak_until_settled() {
    // One deadline covers all rounds together: sixty seconds for the whole speech, not for each
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      std::uint64_t seen;
      {
        // The count is read before the ticks. A wake-up that comes while they run then makes
        // `wakes` differ from `seen`, and the wait below returns at once; read afterwards, that
        // wake-up would be missed and the wait could last until the deadline.
        std::lock_guard lock(mutex);
        seen = wakes;
      }
      agents::tick_jobs(jobs, &editor, nullptr);
      tick(jobs, editor);
      // Both must be empty: the pane keeps its own list of lines being spoken beside the speech
      // held by the tasks.
      if (pane().speaking.empty() && tasks().speech.empty()) return;
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
        ADD_FAILURE() << "the speech sent nothing in time";
        return;
      }
    }
  }

  agents::Jobs jobs;
  test::FakeServer server;
  std::optional<std::string> eleven_key = "el-key";
  // Atomic because the server answers on a thread of its own while the test reads the count.
  std::atomic<int> voice_lists{0};
  // Left empty, so HeyGen starts out unconnected, while ElevenLabs has a key from the start.
  std::optional<std::string> heygen_key;
  agents::JobInstant now = std::chrono::steady_clock::now();
};

TEST_F(NarrationPane, RefusalsComeBeforeAnyRequest) {
  // An empty list of ids stands for all lines that are due. The voice is checked before the key,
  // and the key before the lines, so each step below removes one obstacle to reach the next
  // refusal.
  speak_lines(pane(), editor, {});
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"Choose a narrator voice first"});
  EXPECT_TRUE(pane().voices.open_request);

  choose_voice("v1");
  eleven_key.reset();
  // Reset so that the missing key has to ask for the voice list by itself; the flag from the first
  // refusal would hide it.
  pane().voices.open_request = false;
  speak_lines(pane(), editor, {});
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].detail, "Paste your ElevenLabs API key in the voice list; it is checked right there.");
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"Connect ElevenLabs first"});
  EXPECT_TRUE(pane().voices.open_request);

  eleven_key = "el-key";
  speak_lines(pane(), editor, {});
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Nothing to speak");
  EXPECT_EQ(editor.effects[0].detail, "Write a line in the Narration pane first.");
  editor.effects.clear();

  // A line of spaces is never sent.
  NarrationClip blank;
  blank.id = 900;
  blank.text = "   ";
  // Put straight into the project, which gets a blank line past the checks of the add box.
  state().project.narration.push_back(blank);
  speak_lines(pane(), editor, {});
  ASSERT_EQ(editor.effects.size(), 1u);
  // The project now has a line, so the advice is no longer to write one, although this line has
  // nothing to say.
  EXPECT_EQ(editor.effects[0].detail, "Every line is already spoken with this voice.");
  editor.effects.clear();
  // Counted over all the refusals above: not one of them reached the server or marked a line as
  // being spoken.
  EXPECT_EQ(server.count(), 0u);
  EXPECT_TRUE(state().narration_speech.empty());

  EXPECT_TRUE(heygen_model("heygen-catalog"));
  EXPECT_FALSE(heygen_model("eleven_v4"));
}

TEST_F(NarrationPane, LinesAreSpokenOnceAndTheQualityMakesThemDueAgain) {
  choose_voice("v1");
  const std::uint64_t a = edits::add_narration_line(state(), "First line.", "v1", "eleven_v4", 300);
  const std::uint64_t b = edits::add_narration_line(state(), "Second line.", "v1", "eleven_v4", 1200);
  SpeakSummary sum = speak_summary(choice(), state());
  EXPECT_EQ(sum.text, "2 lines not spoken yet");
  EXPECT_EQ(sum.button, "Speak all");
  // "First line." has 11 characters and "Second line." has 12, which makes 23.
  EXPECT_EQ(sum.characters, 23u);

  // Asking for one line speaks only that one.
  speak_lines(pane(), editor, {b});
  EXPECT_TRUE(effect_titles().empty());
  EXPECT_EQ(lines_to_speak(choice(), state()), std::vector<std::uint64_t>{a});  // b is being spoken
  speak_until_settled();
  EXPECT_EQ(server.count(), 1u);
  EXPECT_EQ(speak_summary(choice(), state()).text, "1 line not spoken yet");

  speak_lines(pane(), editor, {});
  speak_until_settled();
  // The count runs over the whole test: one request for the second line, then one for the first.
  // The line already spoken was not sent again.
  EXPECT_EQ(server.count(), 2u);
  for (const NarrationClip& c : state().project.narration) EXPECT_NE(c.current_audio(), nullptr) << c.id;
  EXPECT_TRUE(speak_summary(choice(), state()).text.empty());
  // The batch ends with a hold step or "Narration ready".
  const std::vector<std::string> titles = effect_titles();
  ASSERT_FALSE(titles.empty());
  EXPECT_TRUE(titles.back() == "Narration ready" || titles.back().starts_with("Held the video")) << titles.back();

  // A second speak sends nothing.
  speak_lines(pane(), editor, {});
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"Nothing to speak"});
  EXPECT_EQ(server.count(), 2u);

  // Another quality makes both lines due; going back makes them current
  // again without new speech.
  EXPECT_TRUE(set_voice_model(pane(), "eleven_flash_v2_5"));
  // The lines still have their audio, but it was made with another quality than the one now
  // chosen, so they count as older rather than unspoken.
  sum = speak_summary(choice(), state());
  EXPECT_EQ(sum.text, "2 lines use an older voice");
  EXPECT_EQ(sum.button, "Update all");
  // The old audio was kept, so choosing its quality again makes it match without a request.
  EXPECT_TRUE(set_voice_model(pane(), "eleven_v4"));
  EXPECT_TRUE(speak_summary(choice(), state()).text.empty());
  EXPECT_FALSE(set_voice_model(pane(), "eleven_v4"));  // nothing to write
}

TEST_F(NarrationPane, ALineRetypedWhileSpokenStaysDue) {
  choose_voice("v1");
  const std::uint64_t a = edits::add_narration_line(state(), "First words.", "v1", "eleven_v4", 300);
  speak_lines(pane(), editor, {});
  // Pressing again while it is spoken hands nothing over twice.
  speak_lines(pane(), editor, {});
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"Nothing to speak"});
  // The words change before the first tick can deliver the speech, so the audio that arrives
  // belongs to the old text. It is not taken as current, and the line stays due.
  edits::edit_narration_text(state(), a, "Other words.");
  speak_until_settled();
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"A line changed while it was spoken; speak it again"});
  EXPECT_EQ(state().project.narration.front().current_audio(), nullptr);
  EXPECT_EQ(lines_to_speak(choice(), state()), std::vector<std::uint64_t>{a});
}

TEST_F(NarrationPane, AFailedLineIsToldAndSpokenAgainNextTime) {
  choose_voice("v1");
  // Replaces the client from SetUp, so the request fails at the connection and the server has no
  // part in it.
  tasks().voices = [](bool, const std::string& key) {
    return std::make_shared<ElevenLabsClient>(key, "http://127.0.0.1:9");  // nothing listens there
  };
  const std::uint64_t a = edits::add_narration_line(state(), "First words.", "v1", "eleven_v4", 300);
  speak_lines(pane(), editor, {});
  speak_until_settled();
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Couldn\u2019t speak a line");
  EXPECT_EQ(editor.effects[0].level, ToastLevel::Error);
  EXPECT_TRUE(editor.effects[0].detail && !editor.effects[0].detail->empty());
  editor.effects.clear();
  // The failure stays with the line as its message, and that does not stop the line from being
  // offered for speech again.
  ASSERT_TRUE(state().narration_speech.contains(a));
  EXPECT_TRUE(state().narration_speech[a].has_value());
  EXPECT_EQ(lines_to_speak(choice(), state()), std::vector<std::uint64_t>{a});
}

// The quality is written through the settings lock: a voice chosen on the
// settings page after the pane read its copy is kept.
TEST_F(NarrationPane, TheQualityKeepsAVoiceChosenElsewhere) {
  choose_voice("v1");
  tasks().clock = [this] { return now; };  // the copy stays fresh
  // This look gives the pane its copy with "v1". The clock now stands still, so the copy will not
  // be refreshed by time passing.
  EXPECT_EQ(choice().voice->voice_id, "v1");
  AiSettings elsewhere = AiSettings::load();
  elsewhere.voice = VoiceChoice{"v2", "Ben", std::nullopt, std::nullopt};
  ASSERT_TRUE(AiSettings::save(elsewhere));
  // The pane's copy still says "v1". Writing that copy back whole would undo the other choice; the
  // saved file must change in its quality alone.
  EXPECT_TRUE(set_voice_model(pane(), "eleven_v4_turbo"));
  const AiSettings saved = AiSettings::load();
  EXPECT_EQ(saved.voice_model, "eleven_v4_turbo");
  ASSERT_TRUE(saved.voice);
  EXPECT_EQ(saved.voice->voice_id, "v2");
  EXPECT_EQ(choice().voice->voice_id, "v2");  // the copy took what was saved
}

TEST_F(NarrationPane, TheNarrationCommandsReachThePane) {
  // Each command starts from another tab, so the switch to the narrator has to be its own doing.
  editor.tab = InspectorTab::Frame;
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::AddNarration));
  EXPECT_EQ(editor.tab, InspectorTab::Narrator);
  EXPECT_TRUE(pane().focus_request);
  editor.tab = InspectorTab::Frame;
  workflow::guard_command(editor, script.host, EditorCommand::of(CommandTag::SpeakNarration));
  EXPECT_EQ(editor.tab, InspectorTab::Narrator);
  // No voice is chosen in this test, so this refusal is the proof that the command got as far as
  // speaking.
  EXPECT_EQ(effect_titles(), std::vector<std::string>{"Choose a narrator voice first"});
}

TEST(NarrationLabels, TimesAndQualities) {
  // Hundredths are cut, not rounded: 600009 ms is ten minutes and 9 ms, and rounding would give
  // "10:00.01". A time below zero is shown as zero.
  const std::vector<std::pair<double, std::string>> times = {
      {0, "0:00.00"}, {61234, "1:01.23"}, {65300, "1:05.30"}, {-40, "0:00.00"}, {600009, "10:00.00"}};
  for (const auto& [ms, text] : times) EXPECT_EQ(line_time_text(ms), text) << ms;
  EXPECT_EQ(quality_index("eleven_v4_turbo"), 1u);
  // A quality outside the pane's list has no index, whether or not the service knows the name.
  EXPECT_EQ(quality_index("eleven_multilingual_v2"), std::nullopt);
  EXPECT_EQ(quality_index("made-up"), std::nullopt);
}

TEST_F(NarrationPane, AddingALineAtThePlayheadAndPlayingOrder) {
  choose_voice("v1", "eleven_v4_turbo");
  pane().typed = "   ";
  EXPECT_FALSE(add_typed_line(pane(), editor));
  EXPECT_TRUE(state().project.narration.empty());
  // The later line is added first, so the order of the rows below can come only from their times
  // and not from the order of adding.
  state().set_playhead_clamped(1500);
  pane().typed = "  Late line.  ";
  ASSERT_TRUE(add_typed_line(pane(), editor));
  state().set_playhead_clamped(200);
  pane().typed = "Early line.";
  ASSERT_TRUE(add_typed_line(pane(), editor));
  EXPECT_EQ(effect_titles(), (std::vector<std::string>{"Added a narration line", "Added a narration line"}));
  EXPECT_TRUE(pane().typed.empty());
  const auto rows = list_rows(state());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].clip.text, "Early line.");
  EXPECT_EQ(rows[1].clip.text, "Late line.");
  // A new line takes the voice and quality chosen at the time, though it has no audio yet.
  EXPECT_EQ(rows[1].clip.voice_id, "v1");
  EXPECT_EQ(rows[1].clip.model_id, "eleven_v4_turbo");
  ASSERT_TRUE(rows[1].start_ms);
  EXPECT_NEAR(*rows[1].start_ms, 1500, 1);
  // The list scrolls to the line added last, which is the first row here because it plays earlier.
  EXPECT_EQ(pane().scroll_target, rows[0].clip.id);
  EXPECT_EQ(speak_summary(choice(), state()).text, "2 lines not spoken yet");
}

// The add box takes a line of several rows: Enter breaks it, the box grows
// with it, and Ctrl+Enter adds it at the playhead as one line.
TEST_F(NarrationPane, TheAddBoxTakesSeveralRowsAndCtrlEnterAddsThem) {
  choose_voice("v1");
  editor.tab = InspectorTab::Narrator;
  frame();
  frame();
  // Looks the field up anew on each call, since a node describes the frame it was drawn in and the
  // box changes its height.
  const auto field = [&]() -> const ui_kit::AccessNode* {
    for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::TextField))
      if (n->label == "Narration line") return n;
    return nullptr;
  };
  ASSERT_NE(field(), nullptr);
  const float empty_height = field()->rect.height();
  const ui_kit::Vec2 at = field()->rect.center();
  const auto draw = [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); };
  script.click(at, draw);
  script.in.text = "First row";
  frame();
  script.press(ui_kit::Key::Enter);
  frame();
  script.in.text = "second row";
  frame();
  EXPECT_EQ(pane().typed, "First row\nsecond row");
  EXPECT_TRUE(state().project.narration.empty()) << "Enter alone only breaks the line";
  // Three more breaks leave empty rows at the end. They make the box taller, and adding the line
  // trims them off again while the break between the two rows stays.
  script.press(ui_kit::Key::Enter);
  script.press(ui_kit::Key::Enter);
  script.press(ui_kit::Key::Enter);
  frame();
  frame();
  ASSERT_NE(field(), nullptr);
  EXPECT_GT(field()->rect.height(), empty_height) << "the box grows with its rows";
  state().set_playhead_clamped(700);
  script.in.keys.push_back({ui_kit::Key::Enter, false, true, false, false});
  frame();
  ASSERT_EQ(state().project.narration.size(), 1u);
  EXPECT_EQ(state().project.narration[0].text, "First row\nsecond row");
  EXPECT_TRUE(pane().typed.empty());
}

// The script's header counts the lines and their length; the writer's "Add"
// waits for words and adds what was typed at the playhead.
TEST_F(NarrationPane, TheScriptHeaderCountsTheLinesAndAddWaitsForWords) {
  choose_voice("v1");
  editor.tab = InspectorTab::Narrator;
  frame();
  frame();
  // The writer's "Add", beside its field (the timeline has an "Add" of its own).
  const auto add = [&]() -> const ui_kit::AccessNode* {
    const ui_kit::AccessNode* field = nullptr;
    for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::TextField))
      if (n->label == "Narration line") field = n;
    if (!field) return nullptr;
    // Takes the button that starts at or beyond the field's right edge and lies within 20 units of
    // its top, which tells it from the other "Add".
    for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::Button))
      if (n->label == "Add" && n->rect.min.x >= field->rect.max.x && std::abs(n->rect.min.y - field->rect.min.y) < 20)
        return n;
    return nullptr;
  };
  // Spaces, tabs and line breaks count as no words, the same as an empty field.
  for (const char* blank : {"", " \n\t "}) {
    pane().typed = blank;
    frame();
    ASSERT_NE(add(), nullptr);
    EXPECT_TRUE(add()->disabled) << "typed: \"" << blank << "\"";
  }
  pane().typed = "A new line.";
  frame();
  ASSERT_NE(add(), nullptr);
  EXPECT_FALSE(add()->disabled);
  script.click(add()->rect.center(), [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); });
  ASSERT_EQ(state().project.narration.size(), 1u);
  EXPECT_EQ(state().project.narration[0].text, "A new line.");
  frame();
  frame();
  // The line has not been spoken, so the expected text is built from the duration the clip itself
  // reports rather than from a fixed number.
  const std::string header = narration_ui::script_header_text(1, state().project.narration[0].duration_ms());
  EXPECT_EQ(header.rfind("1 LINE \u00b7 ", 0), 0u) << header;
  EXPECT_TRUE(has_text(header));
  EXPECT_TRUE(has_text("OR DOUBLE-CLICK THE TIMELINE"));
}

// While a take plays alone the writer waits: its field says why and adds
// nothing; the take's end gives it back.
TEST_F(NarrationPane, WhileATakeIsAuditionedTheWriterWaits) {
  choose_voice("v1");
  editor.tab = InspectorTab::Narrator;
  // The preview needs a take's id, so the recording must have at least one take.
  const auto spans = state().take_spans();
  ASSERT_FALSE(spans.empty());
  state().start_take_preview(spans.front().id);
  ASSERT_TRUE(state().slice_preview);
  frame();
  frame();
  EXPECT_TRUE(has_text("Stop auditioning the take to add narration"));
  const ui_kit::AccessNode* field = nullptr;
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::TextField))
    if (n->label == "Narration line") field = n;
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(field->disabled);
  // The words are set directly because the field is shut. With Ctrl+Enter in the same frame this
  // is all that adding would need, so the empty narration shows that the key is ignored too.
  pane().typed = "A new line.";
  script.in.keys.push_back({ui_kit::Key::Enter, false, true, false, false});
  frame();
  EXPECT_TRUE(state().project.narration.empty());
  state().end_take_preview();
  frame();
  frame();
  EXPECT_FALSE(has_text("Stop auditioning"));
}

TEST_F(NarrationPane, TheTimeChipTakesThePlayheadToItsLine) {
  const std::uint64_t a = edits::add_narration_line(state(), "A line.", "", "", 300);
  state().select_item(SelectionKind::None, 0);
  state().set_playhead_clamped(0);
  // The chip is drawn alone in a script of its own, so a click changes the state through the chip
  // and nothing else.
  ui_kit::testing::Script chip;
  const ChipColours colours{{1, 1, 1, 255}, {2, 2, 2, 255}, {3, 3, 3, 255}, {4, 4, 4, 255}, {5, 5, 5, 255},
                            {6, 6, 6, 255}};
  const double length = state().length_ms();
  struct Case {
    std::optional<double> at;
    double playhead;
    std::string label;
  };
  // The chip is told its time and does not look up the line's own 300 ms. A time past the end
  // keeps its true label, but the playhead stops at the length. A line whose moment is cut has no
  // time, so its click neither moves the playhead nor selects it.
  const std::vector<Case> cases = {
      {1234, 1234, "0:01.23"},
      {length + 5000, length, line_time_text(length + 5000)},  // after the end: the end
      {std::nullopt, 0, "cut"},
  };
  for (const Case& c : cases) {
    // Both are put back for each case; otherwise the cut line would seem to have moved the
    // playhead and selected itself.
    state().set_playhead_clamped(0);
    state().select_item(SelectionKind::None, 0);
    auto body = [&](ui_kit::Ui& ui) { time_chip(ui, state(), a, c.at, false, colours); };
    chip.frame(body);
    ASSERT_NE(chip.text(c.label), nullptr) << c.label;
    chip.click({40, 9}, body);
    EXPECT_DOUBLE_EQ(state().playhead_ms, c.playhead) << c.label;
    const bool selected = state().selection_list() ==
                          std::vector<SelectedItem>{{SelectionKind::NarrationClip, a}};
    EXPECT_EQ(selected, c.at.has_value()) << c.label;
  }
}

TEST_F(NarrationPane, TheTabIsDrawn) {
  choose_voice("v1");
  editor.tab = InspectorTab::Narrator;
  frame();
  frame();
  EXPECT_TRUE(has_text("No narration yet"));
  // The line starts at 300 ms, which is the "0:00.30" looked for below; "Ava" is the name
  // choose_voice() saved.
  edits::add_narration_line(state(), "Welcome to the demo.", "v1", "eleven_v4", 300);
  edits::add_narration_line(state(), "Here is the menu we open next.", "v1", "eleven_v4", 1300);
  frame();
  frame();
  EXPECT_TRUE(has_text("2 lines not spoken yet"));
  EXPECT_TRUE(has_text("Speak all"));
  EXPECT_TRUE(has_text("Ava"));
  EXPECT_TRUE(has_text("ElevenLabs \u00b7 Eleven v4"));
  EXPECT_TRUE(has_text("0:00.30"));
  picture("narration-pane");

  // The voice row unfolds the quality; its last row sends the person to the
  // AI voice settings for the voice and the key.
  ASSERT_TRUE(click_button("Ava"));
  frame();
  EXPECT_TRUE(has_text("Quality"));
  EXPECT_TRUE(has_text("Eleven v4 (highest quality)"));
  picture("narration-pane-voice");
  ASSERT_TRUE(click_button("ElevenLabs key and more in Settings\u2026"));
  // The click leaves a request with the editor. Opening the settings is not the pane's work, so
  // the request is what is checked.
  EXPECT_TRUE(std::any_of(editor.requests.begin(), editor.requests.end(),
                          [](const EditorRequest& r) { return r.kind == RequestKind::OpenAiSettings; }));
}

TEST_F(NarrationPane, TheVoiceListPicksAVoiceAndTheQualityKeepsItOpen) {
  // Sends the voice list's requests to the loopback server, whose handler counts them.
  tasks().elevenlabs_url = server.url();
  editor.tab = InspectorTab::Narrator;
  frame();
  // With no voice yet the row says where one comes from.
  EXPECT_TRUE(has_text("Pick an ElevenLabs voice"));
  ASSERT_TRUE(click_button("Choose a voice"));
  // The list is fetched in the background, so frames are drawn until it has loaded.
  frames_while([&] { return pane().voices.load != voice_picker::Load::Loaded; });
  frame();
  EXPECT_TRUE(has_text("Your voices"));
  EXPECT_TRUE(has_text("ElevenLabs voices"));
  EXPECT_TRUE(has_text("My clone"));
  EXPECT_TRUE(has_text("british"));
  picture("narration-voice-list");

  // The quality saves and keeps the list open.
  std::optional<ui_kit::Vec2> faster;
  // The centre is copied out of the node before more frames are drawn. Moving there, pressing and
  // letting go then take a frame each.
  for (const ui_kit::AccessNode* n : script.nodes(ui_kit::Role::RadioButton))
    if (n->label == "Faster") faster = n->rect.center();
  ASSERT_TRUE(faster) << "the quality's Faster";
  script.in.pointer = *faster;
  frame();
  script.in.primary_down = true;
  frame();
  script.in.primary_down = false;
  frame();
  EXPECT_EQ(AiSettings::load().voice_model, "eleven_v4_turbo");
  EXPECT_TRUE(has_text("Your voices"));
  // A voice saves and closes it.
  ASSERT_TRUE(click_button("Ben"));
  const AiSettings saved = AiSettings::load();
  ASSERT_TRUE(saved.voice);
  EXPECT_EQ(saved.voice->voice_id, "v2");
  // Picking a voice and picking a quality each save the settings, and neither may put back an old
  // value of the other.
  EXPECT_EQ(saved.voice_model, "eleven_v4_turbo") << "the quality chosen before stays";
  frame();
  EXPECT_FALSE(has_text("Your voices"));
  // Opened again, the list is not fetched again.
  ASSERT_TRUE(click_button("Ben"));
  frame();
  EXPECT_TRUE(has_text("My clone"));
  // One fetch has served both openings of the list.
  EXPECT_EQ(voice_lists, 1);
}

TEST_F(NarrationPane, WithoutAKeyTheListAsksForOneInPlace) {
  // The key is taken away before the first frame, so opening the list leads to the key form
  // instead of a request for voices.
  eleven_key.reset();
  tasks().elevenlabs_url = server.url();
  editor.tab = InspectorTab::Narrator;
  frame();
  ASSERT_TRUE(click_button("Choose a voice"));
  frame();
  EXPECT_TRUE(pane().voices.needs_key);
  EXPECT_TRUE(has_text("Palvoro uses your own"));
  // The program's key sheet: its title, "Get a key", where the key is kept,
  // and Connect waiting for a key.
  EXPECT_TRUE(has_text("Connect ElevenLabs"));
  EXPECT_TRUE(script.host.find_access("Get a key"));
  EXPECT_TRUE(has_text("only sent to ElevenLabs."));
  const ui_kit::AccessNode* connect = script.host.find_access("Connect");
  ASSERT_NE(connect, nullptr);
  EXPECT_TRUE(connect->disabled) << "nothing typed yet";
  picture("narration-voice-key");
  // A key with a space in it is refused before anything is sent or stored,
  // in a sentence.
  pane().voices.typed_key = "abc def";
  // "abc def" is also too short for a key, but the space is checked first, so that is the reason
  // given.
  ASSERT_TRUE(click_button("Connect"));
  ASSERT_TRUE(pane().voices.key_error);
  EXPECT_EQ(*pane().voices.key_error, "An API key has no spaces or line breaks");
  // The server has not been asked for voices at any point, neither on opening the list nor on
  // pressing Connect.
  EXPECT_EQ(voice_lists, 0);
}

// The pane's buttons only queue their requests: drawn alone, a click leaves
// exactly one request in the editor's queue and starts nothing.
TEST_F(NarrationPane, ThePanesButtonsQueueOneRequestEachAndStartNothing) {
  choose_voice("v1");
  const std::uint64_t first = edits::add_narration_line(state(), "Welcome to the demo.", "v1", "eleven_v4", 300);
  edits::add_narration_line(state(), "Here is the menu we open next.", "v1", "eleven_v4", 1300);
  struct Case {
    const char* what;
    std::function<void()> set_up;
    std::string button;
    EffectKind kind;
    std::vector<std::uint64_t> ids;
  };
  // The order matters, because what one case sets up stays for the next. "Speak all" has to come
  // before the presenter is set, which turns the button into "Present all".
  const Case cases[] = {
      {"recording yourself instead", [] {}, "Record it yourself instead", EffectKind::RunCommand, {}},
      {"speaking every line", [] {}, "Speak all", EffectKind::SpeakLines, {}},
      {"the selected line", [&] { state().select_item(SelectionKind::NarrationClip, first); }, "Speak",
       EffectKind::SpeakLines, {first}},
      {"presenting every line", [&] { edits::set_presenter(state(), PresenterStyle{"av1", "Anna"}); }, "Present all",
       EffectKind::PresentLines, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.set_up();
    ui_kit::testing::Script drawn;
    // Draws the pane without the rest of the editor, so nothing here applies the queue and a
    // request stays where the click put it.
    const auto body = [&](ui_kit::Ui& ui) { narration_ui::pane(ui, {{0, 0}, {380, 760}}, editor); };
    drawn.frame(body);
    drawn.frame(body);
    // Setting up or drawing may have queued something; clearing it leaves the click as the one
    // source of what is counted.
    editor.effects.clear();
    const ui_kit::AccessNode* button = nullptr;
    for (const ui_kit::AccessNode& n : drawn.host.access_nodes())
      if (n.label == c.button && n.role == ui_kit::Role::Button) button = &n;
    ASSERT_TRUE(button);
    drawn.click(button->rect.center(), body);
    ASSERT_EQ(editor.effects.size(), 1u);
    const EditorEffect& queued = editor.effects.front();
    EXPECT_EQ(queued.kind, c.kind);
    // No ids means all the lines; the selected line's button names that line alone.
    EXPECT_EQ(queued.ids, c.ids);
    if (c.kind == EffectKind::RunCommand) {
      EXPECT_EQ(queued.command, EditorCommand::of(CommandTag::RecordYourself));
    }
    EXPECT_TRUE(pane().speaking.empty() && tasks().speech.empty()) << "nothing is spoken before the queue is applied";
    editor.effects.clear();
  }
}

// Applying the queue runs each request's own operation once: speaking, or
// in the presenter mode presenting; presenting; remaking clips. Here each
// stops at its first refusal, whose toast tells which one ran.
TEST_F(NarrationPane, EachQueuedRequestRunsItsOwnOperationOnce) {
  edits::add_narration_line(state(), "Welcome to the demo.", "", "", 300);
  const PresenterStyle anna{"av1", "Anna"};
  struct Case {
    const char* what;
    bool presenter_wanted;
    std::optional<PresenterStyle> presenter;
    EditorEffect effect;
    std::vector<std::string> toasts;
  };
  // Which refusal comes back depends on what is missing: speaking stops without a voice,
  // presenting stops without a presenter, and with a presenter it stops at the HeyGen key, which
  // the fixture leaves empty. The third case has the mode switched off, yet a presenter in the
  // project is enough to make speaking present.
  const Case cases[] = {
      {"speaking with the AI voice", false, std::nullopt, EditorEffect::speak_lines({}),
       {"Choose a narrator voice first"}},
      {"speaking in the presenter mode presents", true, std::nullopt, EditorEffect::speak_lines({}),
       {"Choose your AI presenter"}},
      {"speaking with a presenter presents", false, anna, EditorEffect::speak_lines({}), {"Connect HeyGen first"}},
      {"presenting, whatever the mode", false, std::nullopt, EditorEffect::present_lines({}),
       {"Choose your AI presenter"}},
      {"remaking clips", false, anna, EditorEffect::remake_presenter_clips({}), {"Connect HeyGen first"}},
      {"remaking without a presenter does nothing", false, std::nullopt, EditorEffect::remake_presenter_clips({}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The style is carried over from case to case, so the presenter is set even when the case has
    // none.
    state().style.camera.presenter = c.presenter;
    (void)presenter_mode(pane(), state());
    // Written after presenter_mode() has seen this case's presenter, so nothing that call leaves
    // in the pane can replace the wish being tested.
    pane().presenter_wanted = c.presenter_wanted;
    // Replaces the whole queue, so exactly one request is applied.
    editor.effects = {c.effect};
    frame::apply_effects(editor, script.host);
    // The toasts land in the same queue the request came from. The comparison therefore also shows
    // that the request was taken off; in the last case nothing at all may be left.
    EXPECT_EQ(effect_titles(), c.toasts);
    EXPECT_TRUE(pane().speaking.empty());
  }
}

}  // namespace
}  // namespace palvoro::narration_ui
