// The presenter commands and the pane's AI presenter mode against a
// loopback HeyGen: the status line, which lines can be presented, presenting
// with its refusals and toasts, remaking clips of another model, the cost,
// the model menu, and the mode drawn with its avatar chooser.

#include <gtest/gtest.h>

#include "base/testing/testing.h"
#include "editor/src/agent/editor_narration.h"
#include "editor/src/agent/entry.h"
#include "editor/src/agent/job_entry.h"
#include "editor/tests/agent/answered.h"
#include "editor/src/narration/narration_pane.h"
#include "editor/src/narration/presenter_commands.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/src/narration/presenter_pane.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/tests/narration/presenter_fixture.h"
#include "project/src/narration.h"
#include "compositor/src/export/stills.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/script.h"

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

namespace palvoro::presenter {
namespace {

namespace fs = std::filesystem;
using narration_ui::pane_of;

// Clicks the middle of a drawn text; false when it is not drawn.
template <class F>
bool click_text(ui_kit::testing::Script& script, std::string_view text, F&& body) {
  // The shape comes from what the script has drawn already, so a frame has to be drawn before this
  // is called. The same body is then drawn again while the click is played, which is how the
  // widget gets to see it.
  const ui_kit::Shape* shape = script.text(text);
  if (!shape) return false;
  script.click(shape->rect.center(), body);
  return true;
}

// Ties the presenter commands to the loopback service of the base fixture. Tests change the
// project, the saved settings or heygen_key, call a command, and then read the board, the toasts
// or the drawn texts. The lambdas set up here hold this and read the fields when they are called,
// so a field changed in the middle of a test counts from the next call on.
class PresenterCommands : public test::PresenterService {
 protected:
  void SetUp() override {
    PresenterService::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // checked here before the service it should have started is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Each reading moves the time on by three seconds, so a test can save new settings and go on
    // at once without sleeping.
    tasks().clock = [this] { return now += std::chrono::seconds(3); };  // the settings are read afresh
    // The HeyGen key is looked up at each call: resetting heygen_key makes the key missing from
    // then on, and assigning it brings the key back. The other service has a fixed key.
    tasks().key_of = [this](bool heygen) { return heygen ? heygen_key : std::optional<std::string>("el-key"); };
    tasks().heygen_url = server.url();
    pane().work = narration_ui::editor_narration(jobs, editor);
    // The argument is ignored: whatever string is asked with, clips come from the fixture's own
    // maker.
    pane().work->clip_maker = [this](const std::string&) { return maker(); };
  }
  agents::EditorTasks& tasks() { return agents::editor_tasks(jobs); }
  narration_ui::PaneState& pane() { return pane_of(editor); }
  EditorState& state() { return *editor.project; }
  // Returns a reference into the project's list, so look the line up again after adding lines
  // instead of keeping it. An unknown id throws, which GoogleTest reports as a failure of the
  // test.
  const NarrationClip& line(std::uint64_t id) {
    for (const NarrationClip& c : state().project.narration)
      if (c.id == id) return c;
    throw std::runtime_error("no such line");
  }
  // The AI settings with an avatar (offering two engines) and its voice.
  void settings_with_avatar(std::optional<std::string> engine = std::nullopt, bool voice = true) {
    AiSettings s;
    AvatarChoice a;
    a.avatar_id = "look-1";
    a.name = "Ava";
    a.avatar_type = "digital_twin";
    a.engines = {"avatar_iii", "avatar_iv"};
    s.avatar = a;
    s.presenter_engine = std::move(engine);
    if (voice) s.presenter_voice = VoiceChoice{"hg-voice", "Ava's voice", std::nullopt, "heygen-catalog"};
    // Tests and commands get these settings by loading them again, so they must be saved and not
    // just filled in. A failed assertion leaves only this helper; the calling test runs on.
    ASSERT_TRUE(AiSettings::save(s));
  }
  // A finished clip of the line, made with `engine`.
  void made_clip(std::uint64_t id, std::optional<std::string> engine, double ms = 600) {
    // Writes just the description of the clip, with no request to the service, so the order count
    // stays as it was. An engine of nullopt describes a clip whose model was not stored.
    ClipMeta meta{"look-1", ms, 64, 48, true, std::move(engine)};
    // The folder depends on the look and on the line's current audio key, so a test must finish
    // changing the line before it makes the clip.
    const fs::path folder = narration::presenter_dir(state().recording.folder, "look-1", line(id).audio_key());
    fs::create_directories(folder);
    ASSERT_TRUE(narration::write_presenter_json(folder, meta));
  }
  std::vector<std::pair<std::string, std::string>> toasts() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const EditorEffect& e : editor.effects) out.emplace_back(e.title, e.detail.value_or(""));
    // Emptying the list makes each call return only the toasts raised since the call before. A
    // test that skips a call finds the older toasts mixed into the next one.
    editor.effects.clear();
    return out;
  }
  // The program's per-frame upkeep until no clip is being made; each wait
  // ends on a wake-up of the workers.
  void settle() {
    // One deadline is shared by all rounds, so the whole wait is limited to 120 seconds, not each
    // round.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard lock(mutex);
        // The count is taken before the tick. A worker that finishes between the tick and the wait
        // has then changed wakes already, so the wait returns at once; counted after the tick,
        // that wake-up could be missed and the wait would last until the deadline.
        seen = wakes;
      }
      narration_ui::tick(jobs, editor);
      if (working_count(state()) == 0) return;
      std::unique_lock lock(mutex);
      if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) return ADD_FAILURE() << "no answer";
    }
  }

  // Clicks the first drawn element named `label`, whatever its role.
  bool click_node(const std::string& label) {
    // A fresh frame brings the list of elements up to date with what the test has just changed.
    frame();
    for (const ui_kit::AccessNode& n : script.host.access_nodes()) {
      if (n.label != label) continue;
      const auto draw = [&](ui_kit::Ui& ui) { ui::draw_editor(editor, ui, window); };
      // The position is copied out before the next frame is drawn, as drawing can rebuild the list
      // that n belongs to. The function returns after the first match for the same reason: the
      // loop must not go on over a list that has been redrawn.
      script.in.pointer = n.rect.center();
      script.frame(draw);
      // Moving, pressing and releasing each get a frame of their own, so the element sees the
      // button go down and come up again over it.
      script.in.primary_down = true;
      script.frame(draw);
      script.in.primary_down = false;
      script.frame(draw);
      return true;
    }
    return false;
  }

  std::optional<std::string> heygen_key = "hg-key-0123456789abcdef";
  agents::JobInstant now = std::chrono::steady_clock::now();
};

TEST_F(PresenterCommands, TheStatusLineSaysWhereThePresenterStands) {
  AiSettings none;
  EXPECT_FALSE(status_line(state(), none)) << "no avatar anywhere: no row";
  settings_with_avatar();
  const AiSettings settings = AiSettings::load();
  // The avatar is so far only in the settings. The project gets its presenter with choose_look,
  // and from there the texts begin with On.
  EXPECT_EQ(status_line(state(), settings)->second, "Presents once lines are spoken");
  choose_look();
  EXPECT_EQ(status_line(state(), settings)->second, "On \u00b7 write a line to start");
  EXPECT_EQ(status_line(state(), settings)->first.name, "Ava");
  // This line has text but no audio. It is enough to change the advice from writing a line to
  // speaking one.
  NarrationClip unspoken;
  unspoken.id = 900;
  unspoken.text = "Later.";
  state().project.narration.push_back(unspoken);
  EXPECT_EQ(status_line(state(), settings)->second, "On \u00b7 speak a line to start");
  const std::uint64_t a = spoken_line("One.", 100), b = spoken_line("Two.", 900), c = spoken_line("Three.", 1500);
  made_clip(a, "avatar_iv");
  // The project holds four lines by now, but the unspoken one is not counted: the total is the
  // three spoken lines, of which one has a clip.
  EXPECT_EQ(status_line(state(), settings)->second, "1 of 3 lines ready");
  made_clip(b, "avatar_iv");
  made_clip(c, "avatar_iv");
  EXPECT_EQ(status_line(state(), settings)->second, "Ready \u00b7 3 lines");
  // All three clips exist, yet two lines marked as working are enough to replace the Ready text
  // with the number being made.
  board(state()).status[a] = {PresenterStatus::Kind::Working, "Rendering"};
  board(state()).status[b] = {PresenterStatus::Kind::Working, "Rendering"};
  EXPECT_EQ(status_line(state(), settings)->second, "Making 2 clips\u2026");
  // Two clips are still marked as being made here, so this also shows that a hidden camera goes
  // before the progress. The layouts are cleared so that only the default layout decides.
  state().style.camera.default_layout = CameraLayout::Hidden;
  state().project.camera_layouts.clear();
  EXPECT_EQ(status_line(state(), settings)->second, "Not shown: the camera is set to Screen only");
}

TEST_F(PresenterCommands, PresentingAdoptsTheAvatarOrSaysWhatIsMissing) {
  // An empty list of ids means every line of the project.
  present_lines(pane(), editor, {});
  auto got = toasts();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, "Choose your AI presenter");
  EXPECT_EQ(got[0].second, "Pick a HeyGen avatar in the Narration tab; it presents from then on.");
  EXPECT_TRUE(pane().presenter_wanted);
  EXPECT_TRUE(pane().avatars.open_request);
  EXPECT_FALSE(state().style.camera.presenter) << "no undo step without an avatar";

  // The settings' avatar is adopted as one undo step, then the key is asked for.
  settings_with_avatar();
  // Without a key the command still gets as far as adopting the avatar. The refusal comes after
  // that step, so the presenter stays in the project.
  heygen_key.reset();
  present_lines(pane(), editor, {});
  ASSERT_TRUE(state().style.camera.presenter);
  EXPECT_EQ(state().style.camera.presenter->look_id, "look-1");
  ASSERT_TRUE(state().journal.head_label());
  EXPECT_EQ(*state().journal.head_label(), "Use AI presenter");
  EXPECT_FALSE(pane().presenter_wanted);
  EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                          {"Connect HeyGen first", "Paste your HeyGen API key in the avatar list."}}));

  heygen_key = "hg-key-0123456789abcdef";
  present_lines(pane(), editor, {});
  EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                          {"Nothing to make", "Write a line first; the presenter says it once it is spoken."}}));
  const std::uint64_t a = spoken_line("Presented already.", 100);
  made_clip(a, "avatar_iv");
  const std::uint64_t b = spoken_line("Also presented.", 900);
  made_clip(b, "avatar_iv");
  // The wording follows the request: named ids are answered for this line, an empty list for every
  // line.
  present_lines(pane(), editor, {a});
  EXPECT_EQ(toasts()[0].second, "This line is already spoken and presented.");
  present_lines(pane(), editor, {});
  EXPECT_EQ(toasts()[0].second, "Every line already has its presenter clip.");
  // Each refusal above ended before anything was ordered from the service.
  EXPECT_EQ(orders, 0);
}

TEST_F(PresenterCommands, OnlyLinesOfThePresenterVoiceArePresentedAndTheRestGetClips) {
  settings_with_avatar("avatar_iv");
  choose_look();
  const std::uint64_t ours = spoken_line("In the presenter's voice.", 100);
  const std::uint64_t other = spoken_line("In another voice.", 900);
  for (NarrationClip& c : state().project.narration)
    if (c.id == other) {
      c.voice_id = "someone-else";
      // The audio is set after the voice, so the stored key is that of the line as it now stands.
      // The line still counts as spoken and is left out for its voice alone.
      c.audio = NarrationAudio{c.audio_key(), 600, {}};
    }
  // Both lines are asked for, and the one in another voice is dropped without an error.
  EXPECT_EQ(lines_to_present(pane(), state(), {other, ours}), std::vector<std::uint64_t>{ours});

  present_lines(pane(), editor, {ours});
  // The status is there as soon as the command returns, before any tick has run.
  EXPECT_EQ(status_of(state(), ours)->text, "Starting\u2026");
  // Asking again while it is being made says nothing.
  present_lines(pane(), editor, {ours});
  EXPECT_TRUE(toasts().empty());
  // Two requests were made for the line, but the single toast that follows shows that they led to
  // one result.
  settle();
  EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                          {"Presenter ready", "Play to see the avatar speak in the camera bubble."}}));
  const auto made = clip_of(state(), line(ours), "look-1");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->meta.engine, std::optional<std::string>("avatar_iv")) << "the engine chosen for this avatar";
  EXPECT_FALSE(clip_of(state(), line(other), "look-1"));
}

TEST_F(PresenterCommands, AFrameWithTwoFailuresShowsTheFirst) {
  choose_look();
  const std::uint64_t a = spoken_line("First.", 100), b = spoken_line("Second.", 900);
  Board& jobs_board = board(state());
  // Both lines start as working, so the later check that the second is no longer working shows
  // that the failure ended that state.
  jobs_board.status[a] = jobs_board.status[b] = {PresenterStatus::Kind::Working, "Rendering"};
  // Both answers wait for the same frame.
  jobs_board.take(narration_jobs::Failed{"the first reason", std::to_string(a)});
  // Answers name their line by its id written as text.
  jobs_board.take(narration_jobs::Failed{"the second reason", std::to_string(b)});
  show_results(editor);
  EXPECT_EQ(toasts(), (std::vector<std::pair<std::string, std::string>>{
                          {"Couldn\u2019t make a presenter clip", "the first reason"}}));
  EXPECT_EQ(status_of(state(), a)->text, "the first reason");
  EXPECT_EQ(status_of(state(), b)->text, "the second reason") << "each line keeps its own";
  EXPECT_FALSE(status_of(state(), b)->working());
}

TEST_F(PresenterCommands, ClipsOfAnotherModelAreMadeAgainAndTheCostIsTold) {
  settings_with_avatar("avatar_iv");
  choose_look();
  const std::uint64_t same = spoken_line("Made with this model.", 100);
  const std::uint64_t old = spoken_line("Made with the older model.", 900);
  const std::uint64_t bare = spoken_line("Made before engines were stored.", 1700);
  made_clip(same, "avatar_iv");
  made_clip(old, "avatar_iii", 9000);
  made_clip(bare, std::nullopt);
  // The chosen model is Avatar IV. The first clip matches it, the second was made with Avatar III,
  // and the third has no stored model, which counts as a different one.
  EXPECT_EQ(lines_to_remake(pane(), state(), {}), (std::vector<std::uint64_t>{old, bare}));
  // Ids narrow the choice but do not force it: the matching line is dropped although it was asked
  // for, and the Avatar III line is left out because it was not.
  EXPECT_EQ(lines_to_remake(pane(), state(), {same, bare}), std::vector<std::uint64_t>{bare});
  remake_for_engine(pane(), editor, {old});
  settle();
  EXPECT_EQ(clip_of(state(), line(old), "look-1")->meta.engine, std::optional<std::string>("avatar_iv"));
  EXPECT_EQ(orders, 1) << "only the asked line";

  // Avatar IV comes to $0.05 a second here: 9 s give $0.45 and 90 s give $4.50. A price below one
  // cent is written as under $0.01 so that it does not read as free.
  EXPECT_EQ(cost_text(std::string("avatar_iv"), 9), "about $0.45 on HeyGen for 9 s of video with Avatar IV");
  EXPECT_EQ(heygen::presenter_cost_text(heygen::parse_avatar_engine(std::string("avatar_iv")), 90), "$4.50");
  EXPECT_EQ(heygen::presenter_cost_text(heygen::parse_avatar_engine(std::string("avatar_iii")), 0.1), "under $0.01");
  // The stored engine belongs to the avatar in the settings, so it is returned for look-1 and not
  // for look-2.
  EXPECT_EQ(engine_for_avatar("look-1", AiSettings::load()), std::optional<std::string>("avatar_iv"));
  EXPECT_EQ(engine_for_avatar("look-2", AiSettings::load()), std::nullopt) << "another avatar keeps its own";
}

// An agent's speak with the AI presenter on: the cost is asked about first,
// then a job follows each line until its clip is made or has failed.
TEST_F(PresenterCommands, AnAgentsSpeakIsAJobThatFollowsEachClipToItsEnd) {
  settings_with_avatar("avatar_iv");
  // The saved settings are loaded and changed, not built anew, so the avatar, engine and voice
  // written just before are kept.
  AiSettings settings = AiSettings::load();
  settings.prefer_presenter = true;
  ASSERT_TRUE(AiSettings::save(settings));
  choose_look();
  const std::uint64_t a = spoken_line("First.", 100), b = spoken_line("Second.", 900);
  {
    std::lock_guard lock(service_mutex);
    // One of the two videos is made to fail. Which line it belongs to is left open, and the checks
    // at the end accept either.
    failing.insert("vid-2");
  }
  const AgentInfo agent{"claude-code", "1.0", std::string(64, 'a')};
  const auto call = [&](std::string_view tool, const json::Value& args) {
    auto got = agents::dispatch_job_tool(&editor, agent, jobs, tool, args);
    EXPECT_TRUE(std::holds_alternative<Reply>(got)) << tool;
    // An answer of another kind is recorded as a failure and replaced by an empty reply, so
    // std::get does not throw and the test can report more.
    return std::holds_alternative<Reply>(got) ? std::get<Reply>(got) : Reply{};
  };

  // No ids and no consent to the cost: the call covers both lines and answers with the price, 1.2
  // s at $0.05 a second. It must leave no order and no job behind, which the checks below make
  // sure of.
  const Reply ask = call("speak", json::Value::object());
  EXPECT_EQ(ask.data["code"], "needs_allow_cost");
  EXPECT_EQ(ask.data["price"], "$0.06") << "1.2 s of speech with Avatar IV";
  EXPECT_NE(ask.text.find("about $0.06 for these lines"), std::string::npos) << ask.text;
  EXPECT_EQ(orders, 0);
  EXPECT_TRUE(jobs.list().empty());

  const Reply started = call("speak", json::Value::object({{"allow_cost", true}}));
  ASSERT_TRUE(started.ok) << started.text;
  EXPECT_EQ(started.text, "Speaking and presenting 2 lines\u2026");
  EXPECT_EQ(started.data["kind"], "speech");
  EXPECT_EQ(started.data["lines"], json::Value::array({a, b}));
  const std::string id = started.data.value("job_id", "");
  const Reply timeline = agents::wait_for_answer(
      editor, agents::dispatch_editor_tool(&editor, nullptr, agent, "get_timeline", json::Value::object()));
  // No tick has run since the speak call, so both clips count as being made from the moment the
  // job starts.
  EXPECT_EQ(timeline.data["camera"]["presenter"]["making"], 2) << "get_timeline counts the clips";

  // The program's per-frame upkeep until the job ends; each wait ends on a
  // wake-up of the clip workers.
  Reply status;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (;;) {
    std::uint64_t seen;
    {
      std::lock_guard lock(mutex);
      // Read before the ticks, as in settle, so that a clip finishing during them still ends the
      // wait.
      seen = wakes;
    }
    // The clips are taken in before the jobs are looked at. The other way round, the job could
    // learn of the last clip only one round later, and there might be no further wake-up to start
    // that round.
    narration_ui::tick(jobs, editor);
    agents::tick_jobs(jobs, &editor, nullptr);
    status = call("job_status", json::Value::object({{"job_id", id}}));
    // A reply without a state also ends the loop, and the checks below then show its text.
    if (status.data.value("state", "") != "running") break;
    std::unique_lock lock(mutex);
    if (!woken.wait_until(lock, deadline, [&] { return wakes != seen; })) {
      ADD_FAILURE() << "the job never ended";
      break;
    }
  }
  EXPECT_EQ(status.data["state"], "failed") << status.text;
  EXPECT_EQ(status.data["partial"], true);
  // Searching backwards from position 0 can match only at the start, so this checks how the text
  // begins and leaves the failed line's number open.
  EXPECT_EQ(status.text.rfind("Spoke 2 of 2 lines; the presenter says 1. Failed: line ", 0), 0u) << status.text;
  const json::Value& entries = status.data["lines"];
  // The entries are indexed next, so a wrong count has to stop the test here.
  ASSERT_EQ(entries.size(), 2u);
  // The clips can finish in either order, so the ready and the failed entry are told apart by
  // their content and not by their place.
  const bool first_ready = entries[0]["presenter"] == "ready";
  const json::Value& ready = entries[first_ready ? 0 : 1];
  const json::Value& failed = entries[first_ready ? 1 : 0];
  EXPECT_EQ(ready["presenter"], "ready");
  EXPECT_EQ(failed["presenter"].get<std::string>().rfind("failed: ", 0), 0u) << failed.dump();
  EXPECT_NE(status.text.find(fmt::format("line {}'s presenter clip: ", failed["id"].get<std::uint64_t>())),
            std::string::npos);
  EXPECT_TRUE(clip_of(state(), line(ready["id"].get<std::uint64_t>()), "look-1"));

  // A line spoken and presented already leaves nothing to do.
  const Reply again = call("speak", json::Value::object({{"ids", {ready["id"]}}, {"allow_cost", true}}));
  EXPECT_EQ(again.text, "Nothing to do: those lines are spoken and presented already.");
  EXPECT_EQ(again.data["state"], "done");
}

TEST_F(PresenterCommands, TheModelMenuOffersTheAvatarsModelsAndSizes) {
  struct Case {
    const char* label;
    std::string model, avatar_type;
    // What the menu is expected to show. The size choice appears in all three cases, but 4K only
    // for a twin on Avatar III: changing either the model or the avatar type takes it away.
    bool sizes, four_k;
  };
  const Case cases[] = {
      {"a twin on Avatar III", "avatar_iii", "digital_twin", true, true},
      {"a twin on Avatar IV", "avatar_iv", "digital_twin", true, false},
      {"a photo avatar on Avatar III", "avatar_iii", "photo_avatar", true, false},
  };
  for (const Case& c : cases) {
    ui_kit::testing::Script menu;
    std::optional<std::pair<std::string, std::string>> choice;
    auto body = [&](ui_kit::Ui& ui) {
      // The current model and size are passed in afresh each time, so a click fills choice but
      // does not change what the next frame shows as chosen.
      narration_ui::model_menu(ui, 200, {"avatar_iii", "avatar_iv"}, c.model, "1080p", c.avatar_type, choice);
    };
    menu.frame(body);
    EXPECT_TRUE(menu.text("HeyGen model")) << c.label;
    EXPECT_EQ(menu.text("Size") != nullptr, c.sizes) << c.label;
    EXPECT_EQ(menu.text("4K") != nullptr, c.four_k) << c.label;
    EXPECT_FALSE(choice) << "drawing writes nothing";
    // The size already chosen writes nothing; another one writes (model, size).
    ASSERT_TRUE(click_text(menu, "1080p", body));
    EXPECT_FALSE(choice) << c.label;
    ASSERT_TRUE(click_text(menu, "720p", body));
    EXPECT_EQ(choice, (std::pair<std::string, std::string>{c.model, "720p"})) << c.label;
    // Cleared so that the next check cannot pass on the value left by the size click.
    choice.reset();
    ASSERT_TRUE(click_text(menu, "Avatar IV", body));
    // The size is still 1080p because the 720p picked above was never passed back to the menu. In
    // the second case Avatar IV is already the model, so unlike a size, a click on the current
    // model does write a choice.
    EXPECT_EQ(choice, (std::pair<std::string, std::string>{"avatar_iv", "1080p"})) << c.label;
  }
  EXPECT_EQ(narration_ui::model_title(std::string("avatar_iii"), "4k"), "Avatar III \u00b7 4K");
}

TEST_F(PresenterCommands, ThePaneShowsThePresenterModeWithItsAvatarChooser) {
  editor.tab = InspectorTab::Narrator;
  // No avatar yet: the presenter mode shows the chooser directly.
  AiSettings prefer;
  // The project has no presenter yet; this setting alone makes the pane open in the presenter
  // mode.
  prefer.prefer_presenter = true;
  ASSERT_TRUE(AiSettings::save(prefer));
  frame();
  frame();
  EXPECT_TRUE(has_text("AI presenter"));
  EXPECT_TRUE(has_text("Add an AI presenter"));
  EXPECT_TRUE(has_text("A HeyGen avatar speaks your narration"));
  EXPECT_TRUE(has_text("Choose the presenter\u2019s voice"));
  picture("narration-presenter-empty");
  // The presenter's voice list asks for the HeyGen key in place and offers
  // no quality choice.
  heygen_key.reset();
  ASSERT_TRUE(click_button("Choose the presenter\u2019s voice"));
  frame();
  EXPECT_TRUE(pane().presenter_voices.needs_key);
  EXPECT_TRUE(has_text("Palvoro uses your own HeyGen account"));
  EXPECT_TRUE(has_text("HeyGen key and more in Settings\u2026"));
  EXPECT_FALSE(has_text("Quality"));
  picture("narration-presenter-voice-key");
  script.press(ui_kit::Key::Escape);
  frame();
  heygen_key = "hg-key-0123456789abcdef";

  // With an avatar and a voice: the folded row, then the settings unfolded.
  settings_with_avatar("avatar_iv");
  choose_look();
  const std::uint64_t a = spoken_line("Welcome to the demo.", 300);
  // The clip is made with Avatar III while Avatar IV is chosen. The line therefore counts as
  // ready, 1 of 2, and is offered for a redo as well; the line added next has no clip and is the
  // one that needs the presenter.
  made_clip(a, "avatar_iii");
  spoken_line("Here is the menu.", 1300);
  frame();
  frame();
  EXPECT_TRUE(has_text("Ava"));
  EXPECT_TRUE(has_text("Avatar IV \u00b7 Ava's voice"));
  EXPECT_TRUE(has_text("Settings"));
  EXPECT_TRUE(has_text("1 line need the presenter"));
  EXPECT_TRUE(has_text("Present all"));
  EXPECT_TRUE(has_text("Presenter clip ready \u00b7 Avatar III"));
  EXPECT_TRUE(has_text("No presenter clip yet"));
  ASSERT_TRUE(click_button("Ava"));
  frame();
  EXPECT_TRUE(pane().presenter_unfolded);
  EXPECT_TRUE(has_text("1 of 2 lines ready"));
  EXPECT_TRUE(has_text("Avatar IV \u00b7 1080p"));
  EXPECT_TRUE(has_text("Redo 1 line in Avatar IV"));
  EXPECT_TRUE(has_text("Done"));
  picture("narration-presenter");

  // Back to the AI voice: the presenter is taken out as one undo step.
  ASSERT_TRUE(click_node("AI voice"));
  frame();
  EXPECT_FALSE(state().style.camera.presenter);
  // Going back changes two places: the presenter leaves the project, and the saved preference is
  // switched off too.
  EXPECT_FALSE(AiSettings::load().prefer_presenter);
}

// A line presented before it is spoken says so on its card until its
// speech is ready; then its presenter row takes the note's place.
TEST_F(PresenterCommands, ALineWaitingForItsSpeechSaysThePresenterFollows) {
  editor.tab = InspectorTab::Narrator;
  settings_with_avatar("avatar_iv");
  choose_look();
  // The line has the presenter's voice but no audio, so all it lacks for being presented is its
  // speech.
  const std::uint64_t id = edits::add_narration_line(state(), "Not spoken yet.", "hg-voice", "heygen-catalog", 300);
  frame();
  frame();
  EXPECT_FALSE(has_text("The avatar says it once it is spoken"));
  pane().present_when_spoken.insert(id);  // as Present leaves a line whose speech is being made
  frame();
  EXPECT_TRUE(has_text("The avatar says it once it is spoken"));
  picture("narration-presenter-waits");
  // Spoken: the note gives way to the line's presenter row.
  pane().present_when_spoken.erase(id);
  // The speech is put in place by hand, under the line's own key, as no speech job runs in this
  // test.
  for (NarrationClip& c : state().project.narration)
    if (c.id == id) c.audio = NarrationAudio{c.audio_key(), 600, {}};
  frame();
  EXPECT_FALSE(has_text("The avatar says it once it is spoken"));
  EXPECT_TRUE(has_text("No presenter clip yet"));
}

// The pane in a real window on the X display: the folded presenter row
// clicked with xdotool unfolds the avatar, model and voice.
TEST_F(PresenterCommands, ThePresenterModeInAWindow) {
  // The shell looks the tool up; any other result than success skips the test instead of failing
  // it.
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  // The click moves the display's one pointer: the test has a display of its own.
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  settings_with_avatar("avatar_iv");
  choose_look();
  made_clip(spoken_line("Welcome to the demo.", 300), "avatar_iv");
  spoken_line("Here is the menu.", 1300);
  ui_kit::Host host;
  ui_kit::install(host);
  const ui_kit::Vec2 size{380, 640};
  auto win = ui_kit::Window::open(host, "Presenter pane", size);
  if (!win) GTEST_SKIP() << "no window here: " << win.error().to_string();
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  // With the variable set, the pictures are kept in that folder; otherwise they go to the test's
  // own directory.
  const fs::path shots = gallery ? fs::path(gallery) : dir.path();
  auto draw = [&](const std::string& shot = {}) {
    ui_kit::FrameInput in = (*win)->poll(0.05);
    // The pane is laid out in the size that was asked for, so the positions used for the click
    // below are those of the drawing.
    in.screen = size;
    ui_kit::Ui ui = host.begin_frame(in);
    narration_ui::pane(ui, ui_kit::Rect::from_size({0, 0}, size), editor);
    host.end_frame();
    // The capture has to be asked for before the frame is presented; the pixels are read after it.
    if (!shot.empty()) (*win)->capture_next_frame();
    (*win)->present(ui_kit::Color::rgb(0x202020));
    if (shot.empty()) return;
    int w = 0, h = 0;
    const auto px = (*win)->read_pixels(w, h);
    auto png = exporting::encode_png(px, std::uint32_t(w), std::uint32_t(h));
    // This assertion leaves only the lambda. The test goes on without the picture but is marked as
    // failed.
    ASSERT_TRUE(png);
    std::ofstream(shots / (shot + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  };
  for (int i = 0; i < 4; ++i) draw();
  const ui_kit::AccessNode* row = host.find_access("Ava");
  ASSERT_TRUE(row);
  // The centre is copied at once, because the next draw can rebuild the elements that row points
  // into.
  const ui_kit::Vec2 at = row->rect.center();
  draw("presenter-window-folded");
  // The search waits until a window with this title exists, so the name must match the one given
  // to Window::open. The position is relative to that window, so it holds wherever the window was
  // placed, and is cut to whole pixels.
  const std::string click = "xdotool search --sync --name 'Presenter pane' mousemove --window %1 " +
                            std::to_string(int(at.x)) + " " + std::to_string(int(at.y)) + " click 1";
  ASSERT_EQ(std::system(click.c_str()), 0);
  // Up to ten seconds of frames for the click to arrive on a loaded machine.
  for (int i = 0; i < 200 && !pane().presenter_unfolded; ++i) draw();
  EXPECT_TRUE(pane().presenter_unfolded);
  // A few more frames let the unfolded settings be drawn before the picture is taken and the model
  // is looked up.
  for (int i = 0; i < 3; ++i) draw();
  draw("presenter-window-unfolded");
  EXPECT_TRUE(host.find_access("Avatar IV \u00b7 1080p"));
}

}  // namespace
}  // namespace palvoro::presenter
