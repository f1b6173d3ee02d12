// The command guard and the document commands on an editor with a project.
#include "editor/src/commands/guard.h"
#include "editor/src/frame/effects.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/takes/record_yourself.h"
#include "editor/src/state/edits/marker_edits.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/slide_clip_edits.h"
#include "project/src/slides/placement.h"
#include "editor/tests/frame/frame_fixture.h"

namespace palvoro::test {
namespace {

// Commands go through workflow::guard_command, and the tests check what the editor then holds:
// project data, playback state, preferences, and the toasts waiting in editor.effects. The fixture
// supplies the editor and host, and a test calls open_project before sending commands that need a
// project. Effects pile up from one command to the next, so a test that expects an exact list has
// to drain or clear them first. Several tests walk a table of cases over one shared project, which
// makes the state left by one row the start of the next.
class Guard : public FrameFixture {
 protected:
  void run(CommandTag tag, std::uint8_t payload = 0) {
    workflow::guard_command(editor, host, EditorCommand::of(tag, payload));
  }
  void run(MenuCommand kind, std::uint8_t payload = 0) {
    workflow::guard_command(editor, host, EditorCommand::menu(kind, payload));
  }
  // Drains the queue as it reads, so a second call returns only what was queued since the first. A
  // test that still needs an effect's detail, kind or duration must read editor.effects before
  // calling this.
  std::vector<std::string> queued_titles() {
    std::vector<std::string> out;
    for (const auto& e : editor.effects) out.push_back(e.title);
    editor.effects.clear();
    return out;
  }
};

TEST_F(Guard, ShuttleStepsThroughItsSpeeds) {
  open_project();
  editor.playing = true;
  std::vector<double> back;
  for (int i = 0; i < 5; ++i) {
    run(CommandTag::ShuttleBack);
    back.push_back(editor.shuttle_speed);
  }
  // The speed doubles with every press until 8 and then holds, so the fifth press repeats -8.
  EXPECT_EQ(back, (std::vector<double>{-1, -2, -4, -8, -8}));
  run(CommandTag::ShuttleStop);
  // Sent apart from the loop because from a stop the first forward step turns on normal playback.
  // The presses after it count up from there: 2, 4, 8, 8.
  run(CommandTag::ShuttleForward);
  EXPECT_TRUE(editor.playing);
  std::vector<double> forward;
  for (int i = 0; i < 4; ++i) {
    run(CommandTag::ShuttleForward);
    forward.push_back(editor.shuttle_speed);
  }
  EXPECT_EQ(forward, (std::vector<double>{2, 4, 8, 8}));
  // Shuttling faster than normal replaces playback, so the playing flag set by the first forward
  // step is off again.
  EXPECT_FALSE(editor.playing);
}

// A camera that shows one grey picture and records nothing.
class StillCamera final : public LiveCamera {
 public:
  std::shared_ptr<const CameraPreviewFrame> latest_preview() override { return nullptr; }
  Status record_to(const std::filesystem::path&) override { return {}; }
  std::optional<double> first_frame_clock() override { return std::nullopt; }
  std::optional<std::string> error_text() override { return std::nullopt; }
  // Success with an empty optional: the stop went well and there is no recording to hand over.
  Result<std::optional<Written>> stop() override { return std::optional<Written>(); }
};

TEST_F(Guard, RecordYourselfOpensItsSheetAndNothingElseRunsMeanwhile) {
  open_project();
  RecordYourself& flow = takes::record_yourself_of(editor);
  // The flow opens its camera through this hook, so replacing it before the command runs lets the
  // sheet open without a real device.
  flow.open_camera = [](const std::optional<std::string>&, std::uint32_t) -> Result<std::unique_ptr<LiveCamera>> {
    return std::unique_ptr<LiveCamera>(std::make_unique<StillCamera>());
  };
  editor.playing = true;
  run(CommandTag::RecordYourself);
  ASSERT_TRUE(takes::record_yourself_open(editor));
  EXPECT_FALSE(editor.playing) << "the edit pauses for the sheet";
  run(CommandTag::AddMarker);
  run(CommandTag::Play);
  run(CommandTag::PresentDeck);
  // Checked while the sheet is still open. The same AddMarker gets through after the cancel below,
  // which shows that the sheet was what held it back.
  EXPECT_TRUE(editor.project->project.markers.empty());
  EXPECT_FALSE(editor.playing) << "not even play while the sheet is open";
  EXPECT_FALSE(editor.file_choice);
  // True means the flow was still in setup and has been cancelled. Without this the sheet would
  // keep blocking the last command.
  EXPECT_TRUE(flow.cancel_if_setup());
  run(CommandTag::AddMarker);
  EXPECT_EQ(editor.project->project.markers.size(), 1u);
}

TEST_F(Guard, WhileAVoiceoverRecordsOnlyPlayPasses) {
  open_project();
  editor.voiceover_recording = true;
  run(CommandTag::AddMarker);
  run(MenuCommand::Blade);
  run(CommandTag::Loop);
  EXPECT_TRUE(editor.project->project.markers.empty());
  EXPECT_FALSE(editor.blade_mode);
  EXPECT_FALSE(editor.loop);
  // Refusals during a voiceover are silent: unlike the busy cases in RefusalsAndTheirToasts, no
  // toast is queued.
  EXPECT_TRUE(editor.effects.empty());
  run(CommandTag::Play);
  EXPECT_TRUE(editor.playing);
}

// The blade cuts every lane on a plain click and one lane with Shift; its
// toast says the same.
TEST_F(Guard, TheBladeToastSaysWhatAClickAndAShiftClickCut) {
  open_project();
  run(MenuCommand::Blade);
  ASSERT_TRUE(editor.blade_mode);
  // Asserted, not expected, because the next lines index into effects.
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Blade tool");
  EXPECT_EQ(editor.effects[0].detail,
            "Click to split every lane there \u00b7 Shift-click splits only the lane under the pointer \u00b7 B or "
            "Esc to leave");
}

// Masks and loupes act on the recording: over a slide the commands change
// nothing and say so; over the recording they work.
TEST_F(Guard, MaskCommandsOverASlideOnlySayWhereTheyWork) {
  open_project();
  EditorState& s = *editor.project;
  // The slide goes in at 4000 ms and lasts 3000 ms, so it covers 4000 to 7000. That puts the
  // playhead at 5000 on the slide and at 1000 on the recording. The id 5 must match the one given
  // to the SlideItem below.
  auto placed = slides::insert_slide_at(s.project.slices, 5, 4000, 3000);
  edits::add_slide(s, SlideItem::new_default(SlideStartKind::Points, 5), placed.slices, placed.index);
  // Drops whatever the setup queued, so that the count of one inside the loop belongs to the
  // command alone.
  editor.effects.clear();
  for (const CommandTag tag : {CommandTag::AddMask, CommandTag::AddHighlight, CommandTag::AddLoupe}) {
    s.playhead_ms = 5000;  // on the slide
    // Taken before the command: an unchanged count afterwards proves that the refusal left no undo
    // step behind.
    const std::size_t steps = s.journal.entries.size();
    run(tag);
    EXPECT_EQ(s.journal.entries.size(), steps);
    EXPECT_TRUE(s.project.masks.empty());
    ASSERT_EQ(editor.effects.size(), 1u);
    EXPECT_EQ(editor.effects[0].title, "Blur, highlight and the loupe work on the recording");
    EXPECT_EQ(editor.effects[0].detail, "On a slide or a page, add a zoom (Z) or a callout to point something out.");
    editor.effects.clear();
  }
  s.playhead_ms = 1000;  // on the recording
  run(CommandTag::AddMask);
  EXPECT_EQ(s.project.masks.size(), 1u);
  EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Mask added"}));
}

TEST_F(Guard, RefusalsAndTheirToasts) {
  open_project();
  struct Case {
    // Puts the fresh editor into the state that should make the command refuse. It runs after the
    // project has been swapped in, so it may use e.project.
    std::function<void(Editor&)> setup;
    EditorCommand command;
    std::vector<std::string> toasts;
  };
  // The first row sets two busy flags at once and expects only the import's message, so the import
  // is reported ahead of the part recording. With part_recording alone the wording depends on the
  // command: AddVideo speaks of the part, NewBlankProject does not.
  const Case cases[] = {
      {[](Editor& e) { e.import_running = true; e.part_recording = true; }, EditorCommand::of(CommandTag::AddVideo),
       {"Something is being imported already"}},
      {[](Editor& e) { e.export_running = true; }, EditorCommand::of(CommandTag::NewBlankProject),
       {"Let the export finish first"}},
      {[](Editor& e) { e.part_recording = true; }, EditorCommand::of(CommandTag::AddVideo),
       {"Finish recording the part first"}},
      {[](Editor& e) { e.part_recording = true; }, EditorCommand::of(CommandTag::NewBlankProject),
       {"Finish recording first"}},
      {[](Editor& e) { e.project->playhead_ms = e.project->length_ms(); }, EditorCommand::of(CommandTag::RecordVoiceover),
       {"Move the playhead back first"}},
      {[](Editor&) {}, EditorCommand::of(CommandTag::ClipVolume), {"This recording has no sound"}},
      {[](Editor&) {}, EditorCommand::menu(MenuCommand::ToggleLayoutDisabled), {"Select a camera layout block first"}},
      {[](Editor&) {}, EditorCommand::of(CommandTag::DisableZooms), {"There are no zooms"}},
      {[](Editor&) {}, EditorCommand::of(CommandTag::RemoveAllLayouts), {"There are no camera layouts"}},
      {[](Editor&) {}, EditorCommand::of(CommandTag::ResetAllCuts), {"Nothing is trimmed or cut"}},
  };
  for (const Case& c : cases) {
    // A new editor for every row keeps busy flags and toasts from leaking into the next one. Only
    // the project is shared, lent by a swap and given back at the end of the row.
    Editor fresh{EditorOptions{}};
    std::swap(fresh.project, editor.project);
    c.setup(fresh);
    workflow::guard_command(fresh, host, c.command);
    std::vector<std::string> titles;
    for (const auto& e : fresh.effects) titles.push_back(e.title);
    EXPECT_EQ(titles, c.toasts) << commands::describe(c.command).id;
    // Must come before the playhead is reset below, since until this swap editor.project is the
    // empty one from the fresh editor.
    std::swap(fresh.project, editor.project);
    // The voiceover row leaves the playhead at the end of the project, and later rows should not
    // start there.
    editor.project->playhead_ms = 0;
  }
}

TEST_F(Guard, MenuCommandsNeedAProjectExceptTheApplicationOnes) {
  // With no project open this is dropped, while the autosave toggle and the help commands below
  // still work.
  run(MenuCommand::Blade);
  EXPECT_FALSE(editor.blade_mode);
  run(MenuCommand::ToggleAutosave);
  EXPECT_FALSE(editor.prefs.autosave);
  EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Autosave off · Ctrl+S saves"}));
  // With this flag set, help and feedback become requests for the application to collect, in the
  // order they were sent.
  editor.app_handles_help = true;
  run(MenuCommand::OpenHelp);
  run(MenuCommand::SendFeedback);
  const auto requests = editor.take_requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, RequestKind::OpenHelp);
  EXPECT_EQ(requests[1].kind, RequestKind::SendFeedback);
}

TEST_F(Guard, PreviewSizeResolutionAndEnergyStepAsTheMenuSays) {
  open_project();
  using editor::PreviewSize;
  // The order is Medium, Large, Fit. Bigger stops at Fit and Smaller stops at Medium, so a step
  // past either end leaves the size as it was.
  const std::tuple<PreviewSize, MenuCommand, PreviewSize> sizes[] = {
      {PreviewSize::Medium, MenuCommand::PreviewBigger, PreviewSize::Large},
      {PreviewSize::Large, MenuCommand::PreviewBigger, PreviewSize::Fit},
      {PreviewSize::Fit, MenuCommand::PreviewBigger, PreviewSize::Fit},
      {PreviewSize::Medium, MenuCommand::PreviewSmaller, PreviewSize::Medium},
      {PreviewSize::Fit, MenuCommand::PreviewSmaller, PreviewSize::Large},
  };
  for (const auto& [from, command, to] : sizes) {
    editor.prefs.preview_size = from;
    run(command);
    EXPECT_EQ(editor.prefs.preview_size, to);
  }
  // The payload chooses the size, and 9 gives Medium rather than leaving the Fit or Large from the
  // rows above.
  run(MenuCommand::PreviewSize, 9);
  EXPECT_EQ(editor.prefs.preview_size, PreviewSize::Medium);
  // Only the last title matters, as the rows above may have queued their own. The call also
  // empties the queue, which the exact list of playback toasts below relies on.
  EXPECT_EQ(queued_titles().back(), "Preview size: 50 %");
  EXPECT_TRUE(editor.prefs_changed);

  editor.prefs.energy_mode = editor::EnergyMode::HighPerformance;
  run(MenuCommand::EnergySaver);
  EXPECT_EQ(editor.prefs.energy_mode, editor::EnergyMode::EnergySaver);
  // The second press goes to Automatic, not back to the HighPerformance that was set before the
  // first.
  run(MenuCommand::EnergySaver);
  EXPECT_EQ(editor.prefs.energy_mode, editor::EnergyMode::Automatic);
  EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Playback: Energy saver", "Playback: Automatic"}));
}

TEST_F(Guard, TabsToggleBackToWhereTheyCameFrom) {
  open_project();
  run(CommandTag::Transcript);
  EXPECT_EQ(editor.tab, InspectorTab::Words);
  run(CommandTag::Transcript);
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
  editor.tab = InspectorTab::Words;
  // The remembered tab is the open one, so going back to it would change nothing. The command then
  // falls back to Frame.
  editor.previous_tab = InspectorTab::Words;
  run(CommandTag::Transcript);
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
  run(CommandTag::InspectorTab, 12);
  EXPECT_EQ(editor.tab, InspectorTab::Callouts);
}

TEST_F(Guard, PlayheadCommandsMoveAndClamp) {
  open_project(10000);
  // Fixes the frame step at 1000 / 30 = 33.333 ms, which the first two rows add to and take from
  // 1000.
  editor.project->style.fps = 30;
  struct Case {
    double from;
    CommandTag tag;
    double to;
  };
  // Steps past an end are clamped: 500 - 1000 gives 0, and 9500 + 1000 gives 10000. The project
  // has no cuts, so the next and previous edits are its end and its start.
  const Case cases[] = {
      {1000, CommandTag::FrameForward, 1033.333},
      {1000, CommandTag::FrameBack, 966.667},
      {500, CommandTag::SecondBack, 0},
      {9500, CommandTag::SecondForward, 10000},
      {4000, CommandTag::GoEnd, 10000},
      {4000, CommandTag::GoStart, 0},
      {4000, CommandTag::NextEdit, 10000},
      {10000, CommandTag::NextEdit, 10000},
      {4000, CommandTag::PrevEdit, 0},
  };
  for (const Case& c : cases) {
    editor.project->playhead_ms = c.from;
    run(c.tag);
    EXPECT_NEAR(editor.project->playhead_ms, c.to, 0.001) << commands::describe(EditorCommand::of(c.tag)).id;
  }
  // The last row left the playhead at 0. A mark at 0 is a set mark, different from the empty value
  // that ClearMarks leaves.
  run(CommandTag::MarkIn);
  EXPECT_EQ(editor.project->in_mark, 0.0);
  run(CommandTag::ClearMarks);
  EXPECT_FALSE(editor.project->in_mark);
}

TEST_F(Guard, UndoAndRedoNameTheStep) {
  open_project();
  run(CommandTag::Undo);
  EXPECT_TRUE(editor.effects.empty());  // nothing to undo: nothing said
  editor.project->pending_label = "Add marker";
  edits::add_marker(*editor.project);
  // Copied before the undo, because undoing moves the journal's head and the label has to be
  // compared with both toasts.
  const std::string label = *editor.project->journal.head_label();
  run(CommandTag::Undo);
  run(CommandTag::Redo);
  ASSERT_EQ(editor.effects.size(), 2u);
  EXPECT_EQ(editor.effects[0].title, "Undid “" + label + "”");
  EXPECT_EQ(editor.effects[0].duration, 2.0);
  EXPECT_EQ(editor.effects[1].title, "Redid “" + label + "”");
}

TEST_F(Guard, AMaskTakesSevenMoreRectanglesEachAnUndoStep) {
  open_project();
  run(MenuCommand::AddMaskRect);
  EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Select a mask first"}));
  const std::uint64_t id = edits::add_mask_at_playhead(*editor.project, MaskKind::Blur);
  editor.project->select_item(SelectionKind::Mask, id);
  const std::size_t steps = editor.project->journal.entries.size();
  std::vector<std::string> titles;
  // The mask starts with one rectangle. Seven presses bring it from 2 to 8 areas, and the eighth
  // is refused with its own toast.
  for (int i = 0; i < 8; ++i) {
    run(MenuCommand::AddMaskRect);
    for (auto& t : queued_titles()) titles.push_back(t);
  }
  EXPECT_EQ(titles.front(), "Mask covers 2 areas");
  EXPECT_EQ(titles[6], "Mask covers 8 areas");
  EXPECT_EQ(titles.back(), "A mask covers at most 8 areas");
  EXPECT_EQ(editor.project->project.masks.front().more_rects.count, 7u);
  // Seven steps for eight presses: the refused one adds nothing to the journal.
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 7);
  // Every new rectangle stays inside the frame.
  for (const MaskRect& r : Mask::rects(editor.project->project.masks.front())) {
    EXPECT_GE(r.x, 0);
    // The slack allows for rounding when x and width are added.
    EXPECT_LE(r.x + r.width, 1.0 + 1e-9);
  }
}

TEST_F(Guard, CropModeAndHiddenShortcuts) {
  open_project();
  editor.project->recording.video_width = 1920;
  editor.project->recording.video_height = 1080;
  editor.blade_mode = true;
  // The same command opens and closes the tool: the first press makes the draft and ends blade
  // mode, the next one applies the draft and drops it.
  run(MenuCommand::CropMode);
  ASSERT_TRUE(editor.project->crop_draft);
  EXPECT_FALSE(editor.blade_mode);
  run(MenuCommand::CropMode);
  EXPECT_FALSE(editor.project->crop_draft);
  EXPECT_TRUE(queued_titles().empty()) << "an unmoved crop says nothing";
  run(MenuCommand::CropMode);
  // Halving the right edge gives the draft a real change, so closing the tool now stores a
  // narrower crop and names it in a toast.
  editor.project->crop_draft->x1 /= 2;
  run(MenuCommand::CropMode);
  EXPECT_EQ(queued_titles(), (std::vector<std::string>{"Crop"}));
  EXPECT_LT(editor.project->style.output.crop.width, 1.0);

  struct Case {
    std::vector<std::string> hidden;
    std::string title;
  } cases[] = {{{}, "No shortcut is hidden"}, {{"⌘Z"}, "Showing 1 hidden shortcut"},
               {{"⌘Z", "⌘C", "⌘V"}, "Showing 3 hidden shortcuts"}};
  for (const auto& c : cases) {
    // Set again for each row, since the command empties the list.
    editor.project->style.overlays.shortcuts.hidden = c.hidden;
    run(MenuCommand::ShowAllShortcuts);
    EXPECT_EQ(queued_titles(), (std::vector<std::string>{c.title}));
    EXPECT_TRUE(editor.project->style.overlays.shortcuts.hidden.empty());
  }
}

TEST_F(Guard, CountsTakeAnSUnlessOne) {
  EXPECT_EQ(counted(0, "mask"), "0 masks");
  EXPECT_EQ(counted(1, "mask"), "1 mask");
  EXPECT_EQ(counted(3, "camera layout"), "3 camera layouts");
  open_project();
  run(CommandTag::RemoveMasks);
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].kind, EffectKind::EditNotice);
  EXPECT_EQ(editor.effects[0].title, "Removed 0 masks");
  // The zoom list's buttons run these two; each says what it did, also for none.
  editor.effects.clear();
  run(CommandTag::RemoveAllZooms);
  ASSERT_EQ(editor.effects.size(), 1u);
  EXPECT_EQ(editor.effects[0].title, "Removed 0 zooms");
  editor.effects.clear();
  run(CommandTag::RestoreAutoZooms);
  ASSERT_EQ(editor.effects.size(), 1u);
  // rfind with position 0 tests for a prefix, so the number of restored zooms is left open.
  EXPECT_EQ(editor.effects[0].title.rfind("Restored ", 0), 0u) << editor.effects[0].title;
}

}  // namespace
}  // namespace palvoro::test
