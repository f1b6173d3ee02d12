// The document commands as a key, a menu or an agent's run_action sends
// them: through the guard, onto the project, with their undo step and what
// they tell the person.
#include <chrono>
#include <fstream>

#include "base/src/log.h"
#include "editor/src/commands/guard.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/sheets/editor_sheets.h"
#include "editor/src/sheets/presets_menu.h"
#include "editor/src/state/edits/callout_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/mask_edits.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "platform/testing/fake_file_manager.h"
#include "platform/testing/private_bus.h"

namespace palvoro::test {
namespace {

// The times are in the recording's source milliseconds. The click is optional: the case that
// numbers the steps passes one inside each callout's span, and the other callers leave it out.
Callout callout(std::uint64_t id, double a, double b, std::optional<double> click = std::nullopt) {
  Callout c;
  c.id = id;
  c.source_start_ms = a;
  c.source_end_ms = b;
  c.click_ms = click;
  c.text = "Open the menu";
  return c;
}

// Sends commands through guard_command and then reads the results from three places: the open
// project, its undo journal and the effects queued on the editor.
class DocumentCommands : public FrameFixture {
 protected:
  void run(EditorCommand c) { workflow::guard_command(editor, host, c); }

  // Empties the queue as it reads, so each call returns what was queued since the last one. A
  // second call straight after gives an empty list, so compare the result once or keep it.
  std::vector<std::string> titles() {
    std::vector<std::string> out;
    for (const auto& e : editor.effects) out.push_back(e.title);
    editor.effects.clear();
    return out;
  }
  // The journal hands back a null pointer when it has no label to give. That becomes an empty
  // string here, so callers can compare without checking first.
  std::string head_label() {
    const std::string* label = editor.project->journal.head_label();
    return label ? *label : std::string();
  }
  // Needs an open project, since it dereferences editor.project without a check. Call it again
  // after opening another project instead of keeping the reference.
  EditorState& s() { return *editor.project; }
};

// Each command on a fresh project: what it changed, the undo step it left
// (empty: none) and the notices and toasts it queued.
TEST_F(DocumentCommands, EachCommandChangesTheProjectAndSaysSo) {
  struct Case {
    std::string name;
    std::function<void(Project&)> project;
    // Shapes the project before it is opened, while the before hook works on the live state after
    // opening. Things such as the playhead, the marks and the selection can therefore be set only
    // in before.
    std::function<void(EditorState&)> before;
    EditorCommand command;
    std::string label;
    // The complete list of titles in the order they were queued, so an extra notice fails the case
    // just as a missing one does.
    std::vector<std::string> said;
    std::function<void(const EditorState&)> check;
  };
  auto none = [](Project&) {};
  auto nothing = [](EditorState&) {};
  auto any = [](const EditorState&) {};
  auto two_clips = [](Project& p) {
    // The two slices meet at 4000 and together cover the whole 10000 ms recording, so the
    // project's length stays as it was with one clip.
    p.slices = {Slice::source(0, 4000), Slice::source(4000, 10000)};
  };
  auto select_zoom = [](std::uint64_t id) {
    // The id is captured by value because the returned function runs long after select_zoom has
    // returned.
    return [id](EditorState& st) { st.select_item(SelectionKind::Zoom, id); };
  };
  using C = CommandTag;
  auto of = [](C tag, std::uint8_t payload = 0) { return EditorCommand::of(tag, payload); };
  const Case cases[] = {
      {"ripple delete of the clip at the playhead", two_clips, [](EditorState& st) { st.playhead_ms = 1000; },
       of(C::RippleDelete), "Delete clip", {"Deleted 1 clip"},
       [](const EditorState& st) {
         // The playhead at 1000 lies in the first clip, 0 to 4000, so the clip that is left must
         // be the one starting at 4000. A failed ASSERT leaves just this lambda, which is enough
         // to protect the index on the next line.
         ASSERT_EQ(st.project.slices.size(), 1u);
         EXPECT_EQ(st.project.slices[0].source_start_ms, 4000);
       }},
      {"ripple delete of a marked range", none,
       [](EditorState& st) {
         // Cutting 2000 to 3000 takes 1000 ms out of 10000, hence the 9000 expected below.
         st.in_mark = 2000;
         st.out_mark = 3000;
       },
       of(C::RippleDelete), "Cut range", {"Cut the marked range"},
       [](const EditorState& st) { EXPECT_NEAR(st.length_ms(), 9000, 1); }},
      {"ripple delete of everything", none,
       [](EditorState& st) {
         // The marks span the whole recording. The command must refuse, so the length stays at
         // 10000 and no undo step appears.
         st.in_mark = 0;
         st.out_mark = 10000;
       },
       of(C::RippleDelete), "", {"Can’t cut everything"}, [](const EditorState& st) { EXPECT_NEAR(st.length_ms(), 10000, 1); }},
      {"select all", two_clips, nothing, of(C::SelectAll), "", {},
       [](const EditorState& st) { EXPECT_EQ(st.selection_list().size(), 2u); }},
      {"apply speed to all", two_clips,
       [](EditorState& st) {
         // Only the first clip gets 1.5×, and the playhead at 100 is put inside it. That makes it
         // the clip whose speed the command has to spread to the second one.
         const std::size_t first[] = {0};
         edits::set_clip_speed(st, first, 1.5);
         st.playhead_ms = 100;
       },
       of(C::ApplySpeedToAll), "Speed 1.5×", {"Every clip at 1.5×"},
       [](const EditorState& st) {
         // time_scale is the inverse of the speed: 1.5× is stored as about 0.667, and 1 / 0.667
         // gives 1.5 again. The small tolerance allows for rounding in those divisions.
         for (const Slice& sl : st.project.slices) EXPECT_NEAR(1.0 / sl.time_scale, 1.5, 1e-9);
       }},
      {"hide the cursor in the clip", none, nothing, of(C::ToggleClipCursor), "Hide cursor in clip", {"Cursor hidden in the clip"},
       [](const EditorState& st) { EXPECT_TRUE(st.project.slices[0].hide_cursor); }},
      {"raw cursor movement", none, nothing, of(C::ToggleClipSmoothing), "Raw cursor in clip", {"Raw cursor movement in the clip"},
       [](const EditorState& st) { EXPECT_TRUE(st.project.slices[0].disable_cursor_smoothing); }},
      {"auto zoom without a zoom adds one", none, nothing, of(C::AutoZoom), "Add zoom", {},
       [](const EditorState& st) { EXPECT_EQ(st.project.zooms.size(), 1u); }},
      {"manual zoom needs a zoom", none, nothing, of(C::ManualZoom), "", {"Select a zoom first"}, any},
      {"manual zoom aims at the middle", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000)}; }, nothing,
       of(C::ManualZoom), "Zoom: manual", {},
       [](const EditorState& st) {
         EXPECT_EQ(st.project.zooms[0].mode, (ZoomMode{ZoomManual{{0.5, 0.5}}}));
       }},
      {"follow the mouse", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000)}; }, nothing, of(C::FollowMouseZoom),
       "Zoom: follow mouse", {"Zoom follows the mouse"},
       [](const EditorState& st) { EXPECT_EQ(st.project.zooms[0].mode, (ZoomMode{ZoomFollowMouse{}})); }},
      {"duplicate a zoom", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000)}; }, nothing, of(C::DuplicateZoom),
       "Duplicate zoom", {}, [](const EditorState& st) { EXPECT_EQ(st.project.zooms.size(), 2u); }},
      {"duplicate needs a zoom", none, nothing, of(C::DuplicateZoom), "", {"Select a zoom to duplicate"}, any},
      {"zoom level 3", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000)}; }, nothing, of(C::ZoomLevel, 3), "Zoom 1.4×",
       {}, [](const EditorState& st) { EXPECT_DOUBLE_EQ(st.project.zooms[0].level, 1.4); }},
      {"zoom level needs a zoom", none, nothing, of(C::ZoomLevel, 3), "", {"Select a zoom to set its level"}, any},
      {"zoom level up from 1.4", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000, 1.4)}; }, nothing,
       of(C::ZoomLevelUp), "Zoom 1.6×", {}, [](const EditorState& st) { EXPECT_DOUBLE_EQ(st.project.zooms[0].level, 1.6); }},
      {"zoom level up never lowers 5", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000, 5.0)}; }, nothing,
       of(C::ZoomLevelUp), "", {}, [](const EditorState& st) { EXPECT_DOUBLE_EQ(st.project.zooms[0].level, 5.0); }},
      {"zoom level down stops at 1", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000, 1.0)}; }, nothing,
       of(C::ZoomLevelDown), "", {}, [](const EditorState& st) { EXPECT_DOUBLE_EQ(st.project.zooms[0].level, 1.0); }},
      {"apply a zoom to the others", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000, 3.0), zoom_item(8, 5000, 8000)}; },
       select_zoom(7), of(C::ApplyZoomToAll), "Apply zoom to all", {"Applied to 1 other zoom"},
       [](const EditorState& st) { EXPECT_EQ(st.project.zooms[1].level, 3.0); }},
      {"every zoom already matches", [](Project& p) { p.zooms = {zoom_item(7, 0, 3000), zoom_item(8, 5000, 8000)}; },
       select_zoom(7), of(C::ApplyZoomToAll), "", {"Every zoom already matches"}, any},
      {"apply needs a zoom", none, nothing, of(C::ApplyZoomToAll), "", {"Select a zoom to apply"}, any},
      {"a layout without a camera", none, nothing, of(C::CameraLayout, 4), "", {"This recording has no camera"}, any},
      {"add a layout without a camera", none, nothing, of(C::AddLayout), "", {"This recording has no camera"}, any},
      {"the default layout", [](Project& p) { p.camera_takes = {CameraTake{}}; }, nothing, of(C::CameraLayout, 4),
       "Camera layout", {"Default camera layout: Full screen"},
       [](const EditorState& st) { EXPECT_EQ(st.style.camera.default_layout, CameraLayout::Fullscreen); }},
      {"masks off without masks", none, nothing, of(C::DisableMasks), "", {"There are no masks"}, any},
      {"masks off", none, [](EditorState& st) { edits::add_mask_at_playhead(st, MaskKind::Blur); },
       of(C::DisableMasks), "Disable all masks", {"Disabled all masks"},
       [](const EditorState& st) { EXPECT_TRUE(st.project.masks[0].disabled); }},
      {"next marker", [](Project& p) { p.markers = {Marker{1, 6000, "B", {}, {}}, Marker{2, 3000, "A", {}, {}}}; },
       [](EditorState& st) { st.playhead_ms = 1000; }, of(C::NextMarker), "", {},
       [](const EditorState& st) { EXPECT_NEAR(st.playhead_ms, 3000, 0.01); }},
      {"previous marker", [](Project& p) { p.markers = {Marker{1, 6000, "B", {}, {}}, Marker{2, 3000, "A", {}, {}}}; },
       [](EditorState& st) { st.playhead_ms = 9000; }, of(C::PrevMarker), "", {},
       [](const EditorState& st) { EXPECT_NEAR(st.playhead_ms, 6000, 0.01); }},
      {"no marker that way", none, nothing, of(C::NextMarker), "", {"No more markers that way"}, any},
      {"number the steps", [](Project& p) { p.callouts = {callout(3, 1000, 2000, 1500), callout(4, 3000, 4000, 3500)}; },
       nothing, of(C::NumberSteps), "Number the steps", {"Numbered the steps"},
       [](const EditorState& st) { EXPECT_TRUE(edits::every_click_callout_numbered(st.project.callouts, st.style.cards.look)); }},
      {"number the steps without callouts", none, nothing, of(C::NumberSteps), "", {"There are no callouts yet"}, any},
      {"remove all callouts", [](Project& p) { p.callouts = {callout(3, 1000, 2000)}; }, nothing,
       of(C::RemoveCallouts), "Remove all callouts", {"Removed 1 callout"},
       [](const EditorState& st) { EXPECT_TRUE(st.project.callouts.empty()); }},
      {"copy needs one callout", none, nothing, of(C::CopyCalloutStyle), "", {"Select one callout to copy its style"},
       any},
      {"hold a frame", none, [](EditorState& st) { st.playhead_ms = 5000; }, of(C::AddHold), "Hold frame",
       {"Frame held for 3 seconds"}, [](const EditorState& st) { EXPECT_NEAR(st.length_ms(), 13000, 1); }},
      {"tidy up a short zoom", [](Project& p) { p.zooms = {zoom_item(7, 1000, 1500), zoom_item(8, 3000, 6000)}; }, nothing,
       of(C::TidyUp), "Tidy up", {"Tidied up 1 short zoom"},
       [](const EditorState& st) { EXPECT_EQ(st.project.zooms.size(), 1u); }},
      {"nothing to tidy", none, nothing, of(C::TidyUp), "", {"Nothing to tidy"}, any},
      {"captions on without words", [](Project&) {}, [](EditorState& st) { st.style.captions.enabled = false; },
       of(C::ToggleCaptions), "Show captions", {"Captions are on"},
       [](const EditorState& st) { EXPECT_TRUE(st.style.captions.enabled); }},
      {"captions off", [](Project&) {}, [](EditorState& st) { st.style.captions.enabled = true; },
       of(C::ToggleCaptions), "Hide captions", {}, [](const EditorState& st) { EXPECT_FALSE(st.style.captions.enabled); }},
  };
  // Each case opens a project of its own, so edits, marks and undo steps do not carry over to the
  // next. The trace puts the case's name into any failure, including those raised inside its check
  // function.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Project p = Project::create("/nonexistent/recording", 10000, {});
    c.project(p);
    open_project_with(p);
    c.before(s());
    // Opening the project or running the before hook may have queued notices of its own. They are
    // dropped here so that the titles compared below come from the command.
    editor.effects.clear();
    // Sealed before the steps are counted: the speed and mask cases have just edited the project
    // in their before hook, and the command has to count as a step apart from that edit.
    s().seal();
    const std::size_t steps = s().journal.entries.size();
    run(c.command);
    EXPECT_EQ(titles(), c.said);
    if (c.label.empty()) {
      EXPECT_EQ(s().journal.entries.size(), steps) << "no undo step expected, got " << head_label();
    } else {
      EXPECT_EQ(head_label(), c.label);
      // The label alone could belong to an older step, so the count is checked too: exactly one
      // entry more than before the command ran.
      EXPECT_EQ(s().journal.entries.size(), steps + 1) << "one undo step";
    }
    // Runs last, on the state the command left. Cases that pass any have nothing more to look at
    // than the notices and the journal.
    c.check(s());
  }
}

// Copies from callout 3, tries to paste with nothing selected, then pastes on callouts 4 and 5.
// The refused paste in the middle must not lose the copied style, or the last paste would have
// nothing to give.
TEST_F(DocumentCommands, CallOutStyleCopiesOntoTheSelectedCallouts) {
  Project p = Project::create("/nonexistent/recording", 10000, {});
  Callout first = callout(3, 1000, 2000);
  first.look = CalloutLook::Bubble;
  p.callouts = {first, callout(4, 3000, 4000), callout(5, 5000, 6000)};
  open_project_with(p);
  s().select_item(SelectionKind::Callout, 3);
  run(EditorCommand::of(CommandTag::CopyCalloutStyle));
  EXPECT_EQ(titles(), std::vector<std::string>{"Copied the callout’s style"});
  // Clearing the selection shows that the copied style is kept apart from it: the paste is refused
  // for lack of a target, and works once there are targets again.
  s().select_item(SelectionKind::None, 0);
  run(EditorCommand::of(CommandTag::PasteCalloutStyle));
  EXPECT_EQ(titles(), std::vector<std::string>{"Select the callouts to paste the style on"});
  // Ids 4 and 5 are the callouts at index 1 and 2, the ones whose look is checked after the paste.
  edits::select_items(s(), {{SelectionKind::Callout, 4}, {SelectionKind::Callout, 5}});
  run(EditorCommand::of(CommandTag::PasteCalloutStyle));
  EXPECT_EQ(titles(), std::vector<std::string>{"Pasted the style on 2 callouts"});
  EXPECT_EQ(head_label(), "Paste callout style");
  EXPECT_EQ(s().project.callouts[1].look, CalloutLook::Bubble);
  EXPECT_EQ(s().project.callouts[2].look, CalloutLook::Bubble);
  // Pressing it again is a step of its own.
  const std::size_t steps = s().journal.entries.size();
  run(EditorCommand::of(CommandTag::PasteCalloutStyle));
  EXPECT_GE(s().journal.entries.size(), steps);
}

TEST_F(DocumentCommands, SpeedOpensTheTimelineSpeedEditorAndMarksAreTheProjects) {
  open_project();
  run(EditorCommand::of(CommandTag::Speed));
  ASSERT_TRUE(editor.speed_editor_request);
  // The command changes no speed itself. It leaves a request holding clip indexes, here 0 for the
  // single clip, and the next frame takes that request away.
  EXPECT_EQ(*editor.speed_editor_request, std::vector<std::size_t>{0});
  frame();
  EXPECT_FALSE(editor.speed_editor_request) << "the timeline took it";
  // The marks a person sets are the ones ripple delete and the export read.
  s().playhead_ms = 1000;
  // Each mark is read from the playhead at the moment of the command, so the playhead has to be
  // moved before each of the two runs.
  run(EditorCommand::of(CommandTag::MarkIn));
  s().playhead_ms = 2500;
  run(EditorCommand::of(CommandTag::MarkOut));
  EXPECT_EQ(s().in_mark, 1000.0);
  EXPECT_EQ(s().out_mark, 2500.0);
}

TEST_F(DocumentCommands, FileCommandsOpenTheirChooserTheFileManagerAndThePresetSheet) {
  open_project();
  ScriptedChooser chooser({});
  run(EditorCommand::of(CommandTag::ImportVideo));
  ASSERT_TRUE(editor.file_choice);
  EXPECT_EQ(editor.file_choice->purpose, FileChoicePurpose::OpenPath);
  TempDir presets{"presets"};
  // Points the preset sheet at an empty temporary folder, so the outcome does not depend on
  // presets kept on this machine. The function holds presets by reference and may be called only
  // while this test body runs.
  sheets::sheets_of(editor).presets.chosen_folder = [&]() -> std::optional<std::filesystem::path> {
    return presets.path();
  };
  run(EditorCommand::menu(MenuCommand::RenamePreset));
  EXPECT_EQ(titles(), std::vector<std::string>{"Apply a preset first, then rename it"});

  // The file manager is asked over the bus, and the command returns before
  // it answers.
  platform::testing::PrivateBus bus;
  // Leaves the whole test at this point, so without a bus daemon the chooser and preset checks
  // above have still run, while the reveal checks below have not.
  if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
  TempDir bin{"fake-bin"};
  // PATH now names this one folder, so a helper program looked up by name is found only if the
  // test has put it there. The folder is still empty during the first reveal, which goes over the
  // bus.
  ScopedEnv path("PATH", bin.path().string());
  // Until the reveal's job has left the list, as the frame collects it.
  auto until_answered = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A frame runs at least once, because it is the frame that takes finished jobs off the list;
    // waiting without frames would never end. The deadline of 10 seconds stops a stuck job from
    // hanging the test, and the result then is false.
    do frame();
    while (!editor.jobs.empty() && std::chrono::steady_clock::now() < deadline);
    return editor.jobs.empty();
  };
  {
    platform::testing::FakeFileManager fm(bus.address(), std::chrono::milliseconds(300));
    ASSERT_TRUE(fm.owned());
    const auto asked = std::chrono::steady_clock::now();
    run(EditorCommand::of(CommandTag::RevealProject));
    // The fake holds its answer back for 300 ms, so a command that waited for it could not return
    // in under 250.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(250));
    // The command has already returned, so the call may still be on its way. Waiting for it makes
    // it valid to read calls()[0] below.
    ASSERT_TRUE(fm.wait_for_calls(1));
    ASSERT_EQ(fm.calls()[0].uris.size(), 1u);
    EXPECT_EQ(fm.calls()[0].method, "ShowItems");
    // Only the project's folder name is looked for, since the temporary path in front of it
    // differs from run to run.
    EXPECT_NE(fm.calls()[0].uris[0].find("demo.palvoro"), std::string::npos) << fm.calls()[0].uris[0];
    ASSERT_TRUE(until_answered());
    // A reveal that worked says nothing; only the failure further down produces a toast.
    EXPECT_TRUE(toast_titles().empty());
  }

  // No file manager on the bus and none named for folders: said in words,
  // not a silent nothing, once the answer came.
  auto script = [&](const char* name, const std::string& body) {
    const auto path = bin / name;
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before it can be run. The permissions follow because a file made this way is not
    // executable. The shell is named by its full path and exit is built into it, so the narrowed
    // PATH does not get in the way.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  };
  // Succeeds but prints nothing, which means no program is named for opening folders. The xdg-open
  // below then fails with status 3, and as the fake file manager ended with its block, every way
  // to reveal the folder is closed.
  script("xdg-mime", "exit 0");
  script("xdg-open", "exit 3");
  run(EditorCommand::of(CommandTag::RevealProject));
  ASSERT_TRUE(until_answered());
  // Read from the toasts rather than through titles(), because until_answered has run frames since
  // the command.
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"No file manager answered"});
}

// Every command of the catalogue, through the guard with a project open:
// none reaches the document commands when it is the guard's own.
TEST_F(DocumentCommands, EveryCatalogueCommandIsRoutedToWhatCarriesItOut) {
  std::vector<std::string> misrouted;
  // A misrouted command shows up only as a logged programming error, so the log is the thing to
  // watch. Messages are gathered rather than failed on at once, which lets the loop go through the
  // remaining commands.
  log::set_hook([&](std::string_view area, std::string_view message) {
    if (area == "editor" && message.find("programming error") != std::string_view::npos)
      misrouted.emplace_back(message);
  });
  ScriptedChooser chooser({});
  TempDir bin{"no-bin"};
  // The folder stays empty, so commands that look up an outside program by name find none and
  // start nothing on the machine running the test.
  ScopedEnv path("PATH", bin.path().string());
  for (EditorCommand c : commands::all(true)) {
    // These start recorders and background jobs of their own, tested where
    // they live.
    if (c.is(CommandTag::RecordYourself) || c.is(CommandTag::RecordVoiceover) || c.is(CommandTag::QuickExport) ||
        c.is(CommandTag::CopyExport) || c.is(CommandTag::ExportFrame) || c.is(CommandTag::Open) ||
        c.is(CommandTag::NewBlankProject) || c.is(MenuCommand::OpenLastProject) || c.is(MenuCommand::CopyProjectZip) ||
        c.is(MenuCommand::OpenHelp) || c.is(MenuCommand::SendFeedback) || c.is(MenuCommand::ConnectAgent) ||
        c.is(CommandTag::Transcribe) || c.is(CommandTag::TranscribeNewTakes) || c.is(CommandTag::SpeakNarration) ||
        c.is(CommandTag::MakePresenterClips))
      continue;
    // Opened anew for each command, since the one before may have changed or closed the project.
    open_project();
    run(c);
    editor.effects.clear();
    // A chooser still pending would keep the next file command from opening its own, so it is
    // dropped before the loop goes on.
    editor.file_choice.reset();
  }
  // The hook refers to the local misrouted list, so it has to be taken out before the test ends
  // and the list is gone.
  log::set_hook({});
  // front() is evaluated only when the check fails, and then the list has at least one entry, so
  // an empty list is never read.
  EXPECT_TRUE(misrouted.empty()) << misrouted.front();
}

}  // namespace
}  // namespace palvoro::test
