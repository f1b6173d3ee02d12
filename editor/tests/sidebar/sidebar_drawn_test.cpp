// The inspector drawn in the editor window: each tab to a picture, and a
// click on a frame preset as one undo step.
#include <gtest/gtest.h>

#include <set>

#include "editor/src/timeline/music_lane.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "compositor/src/export/stills.h"
#include "compositor/src/looks/looks.h"
#include "editor/src/frame/effects.h"
#include "editor/src/frame/file_choice.h"
#include "editor/src/sidebar/audio_tab.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/sidebar/selection.h"
#include "editor/src/timeline/menus.h"
#include "ui-kit/src/widgets/install.h"
#include "editor/tests/frame/frame_fixture.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/cells/card_header.h"
#include "editor/src/common/gui_memory.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/common/song_lengths.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/slide_timing_edits.h"

namespace palvoro::test {
namespace {

using InspectorDrawn = PanelFixture;

// Two checks in one: a tab set from outside survives being drawn, and a preset's three style
// values are written together, so a single undo takes them all back.
TEST_F(InspectorDrawn, EachTabDrawsAndAFramePresetIsOneUndoStep) {
  open_project();
  for (InspectorTab t : {InspectorTab::Parts, InspectorTab::Words, InspectorTab::Frame, InspectorTab::Zoom,
                         InspectorTab::Callouts, InspectorTab::Pointer, InspectorTab::Sound,
                         InspectorTab::Camera}) {
    editor.tab = t;
    // Two frames are drawn before the check, so a tab that changed itself while drawing would be
    // caught as well as one that changed on the next frame.
    frame();
    frame();
    EXPECT_EQ(editor.tab, t) << "the tab stays where a command put it";
    // The tab's label doubles as part of the picture's file name.
    const std::string title(inspector::tab_info(t).label);
    EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / ("inspector-" + title + ".png")).string()));
  }
  // The rail's tab chooses; the Frame tab's "Roomy" tile writes its three values.
  const auto* rail = node("Frame");
  ASSERT_TRUE(rail);
  click(rail->rect.center());
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
  // The presets sit below the background gallery: scroll down to them.
  ui_kit::FrameInput wheel;
  // The wheel acts where the pointer is, so the pointer is put 120 to the right of the rail's
  // edge, over the panel's content.
  wheel.pointer = {rail->rect.max.x + 120, rail->rect.center().y};
  wheel.scroll = {0, -1700};
  frame(wheel);
  frame();
  const auto* roomy = node("Roomy: lots of space and a deeper shadow");
  ASSERT_TRUE(roomy);
  // A click goes to a place on the screen, so being listed is not enough: the tile has to lie
  // between 60 and 500 down the window for its centre to be clickable.
  ASSERT_GT(roomy->rect.min.y, 60) << "the presets are in view";
  ASSERT_LT(roomy->rect.max.y, 500);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Frame-presets.png").string()));
  // Counted right before the click, so the comparison measures the click and nothing that came
  // earlier.
  const std::size_t before = editor.project->journal.entries.size();
  click(roomy->rect.center());
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Frame");
  EXPECT_FLOAT_EQ(editor.project->style.padding, 0.14f);
  EXPECT_FLOAT_EQ(editor.project->style.corner_radius, 28);
  // A hovered preset may leave a preview style behind; once the values are in the project's own
  // style, none may remain on top of it.
  EXPECT_FALSE(editor.project->preview_style) << "a committed frame shows no preview";
  ASSERT_TRUE(editor.project->undo());
  EXPECT_FLOAT_EQ(editor.project->style.padding, Style::defaults().padding);
}

// The notes of an empty Zoom or Callouts tab send the person to a row of the
// timeline by the name that row shows.
TEST_F(InspectorDrawn, TheEmptyTabsNotesNameTheTimelineRowsAsTheyShow) {
  // Reads the row's name out of the note itself instead of repeating it here, so renaming a
  // timeline row without its note fails the test.
  open_project();
  for (InspectorTab t : {InspectorTab::Zoom, InspectorTab::Callouts}) {
    editor.tab = t;
    frame();
    frame();
    std::string lane;
    for (const auto& n : host.access_nodes()) {
      // The name is whatever stands between this marker and the next " row". A note with "the
      // timeline's Music row" would give "Music"; a label lacking either part is passed over.
      const std::string marker = "the timeline's ";
      const auto at = n.label.find(marker);
      if (at == std::string::npos) continue;
      const auto end = n.label.find(" row", at);
      if (end != std::string::npos) lane = n.label.substr(at + marker.size(), end - at - marker.size());
    }
    ASSERT_FALSE(lane.empty()) << inspector::tab_info(t).label;
    bool shown = false;
    // The comparison is with the whole text of a drawn shape, so a longer text that merely
    // contains the name, such as the note itself, does not count as the row.
    for (const ui_kit::Shape& sh : host.shapes()) shown = shown || (sh.kind == ui_kit::ShapeKind::Text && sh.text == lane);
    EXPECT_TRUE(shown) << "no timeline row is called " << lane;
  }
}

// The three picks run in this order on purpose: "None" comes after "Ripple", which lets the end of
// the test see what "None" leaves untouched.
TEST_F(InspectorDrawn, APointerStyleTileAndAClickTileAreOneUndoStepEach) {
  open_project();
  editor.tab = InspectorTab::Pointer;
  frame();
  frame();
  struct Pick {
    std::string_view tile, label;
  };
  for (const Pick& p : {Pick{"Spotlight", "Pointer style"}, Pick{"Ripple", "Click effect"}, Pick{"None", "Click effect"}}) {
    const auto* tile = node(p.tile);
    ASSERT_TRUE(tile) << p.tile;
    // Only a tile reaching below 480 needs the wheel; one already in view is clicked where it is.
    if (tile->rect.max.y > 480) {
      // The click tiles sit below the style gallery: scroll down to them.
      ui_kit::FrameInput wheel;
      wheel.pointer = tile->rect.center();
      // The tile's own centre may lie outside the panel's visible part, so just its horizontal
      // place is kept and the pointer is moved to a height of 300 for the wheel to reach the
      // panel.
      wheel.pointer.y = 300;
      wheel.scroll = {0, -600};
      frame(wheel);
      frame();
      // The scroll moved the tile, so its node is looked up again before its position is used.
      tile = node(p.tile);
      ASSERT_TRUE(tile && tile->rect.max.y < 480) << p.tile << " is in view";
    }
    const std::size_t before = editor.project->journal.entries.size();
    click(tile->rect.center());
    frame();
    EXPECT_EQ(editor.project->journal.entries.size(), before + 1) << p.tile;
    EXPECT_EQ(*editor.project->journal.head_label(), p.label) << p.tile;
  }
  const CursorSettings& c = editor.project->style.cursor;
  EXPECT_EQ(c.theme, CursorTheme::Spotlight);
  // Turning the effect off and choosing its style are separate fields: `click_effect` goes false
  // while `click_style` still says Ripple, the pick before it.
  EXPECT_FALSE(c.click_effect) << "None turns the click effect off";
  EXPECT_EQ(c.click_style, ClickStyle::Ripple) << "and keeps the style last picked";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Pointer-picked.png").string()));
  // The last of the three steps is "None", so one undo brings the effect back on.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_TRUE(editor.project->style.cursor.click_effect);
}

TEST_F(InspectorDrawn, APointerGroupRowInMoreSettingsIsOneUndoStepNamedAfterItself) {
  open_project();
  editor.tab = InspectorTab::Pointer;
  // Asked for before the first frame, so the tab is already drawn with its further settings open
  // when the test starts to scroll.
  inspector::request_open_more(host, InspectorTab::Pointer);
  frame();
  frame();
  // The groups sit below the tiles: scroll down to the Hide group.
  ui_kit::FrameInput wheel;
  wheel.pointer = {1100, 300};
  wheel.scroll = {0, -3000};
  frame(wheel);
  frame();
  const auto* typing = node("While typing");
  // The group may be open already, in which case its row is found at once and the header is left
  // alone.
  if (!typing) {
    const auto* hide = node("Hide");
    ASSERT_TRUE(hide) << "the Hide group is listed";
    click(hide->rect.center());
    // The group opens over a few frames.
    for (int i = 0; i < 30 && !(typing = node("While typing")); ++i) frame();
    // Finding the row only means that it has begun to show. Thirty more frames let it come to
    // rest, and the lookup after them reads its final position, which the click on the switch
    // depends on.
    for (int i = 0; i < 30; ++i) frame();
    typing = node("While typing");
  }
  ASSERT_TRUE(typing) << "the Hide group shows its rows";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Pointer-more.png").string()));
  const std::size_t before = editor.project->journal.entries.size();
  // The row's switch sits just right of its label.
  click({typing->rect.max.x + 24, typing->rect.center().y});
  frame();
  ASSERT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "While typing");
  // Compared with the default instead of a fixed true or false, so the check asks only that the
  // switch flipped the value.
  EXPECT_NE(editor.project->style.cursor.hide_while_typing, CursorSettings::style_default().hide_while_typing);
}

// Follows one song through the Sound tab: picked from the library, measured, muted, removed, and
// brought back by undo.
TEST_F(InspectorDrawn, MusicIsAddedMutedAndRemovedOneUndoStepEach) {
  open_project();
  editor.tab = InspectorTab::Sound;
  frame();
  frame();
  // Reports a control that is not there and returns, so the later presses still run. The extra
  // frame after the click lets the panel show the result before the next lookup.
  const auto press = [&](std::string_view name) {
    const auto* n = node(name);
    EXPECT_TRUE(n) << name;
    if (!n) return;
    click(n->rect.center());
    frame();
  };
  press("Add music");
  // Taken after "Add music" has opened the list. The mood filter that follows must not count as a
  // step either, so the song is the first entry past this number.
  const std::size_t before = editor.project->journal.entries.size();
  press("Chill");  // the mood filter: the Chill tracks alone
  press("Lo-fi Desk");
  ASSERT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Add a song");
  const auto& music = editor.project->style.audio.music;
  ASSERT_TRUE(music.path);
  EXPECT_EQ(audio_tab::song_caption(*music.path), "Lo-fi Desk · Chill");
  EXPECT_FALSE(node("Lo-fi Desk · Chill · missing")) << "the installed song is ready to play";
  EXPECT_FALSE(node("Late Coffee")) << "a pick closes the list";
  // The chosen song's row gains its length once the file is measured.
  pieces::wait_for_measurements();
  frame();
  // The expected label is built from the same length function the tab offers, so the test does not
  // depend on how long the song is.
  const auto measured = audio_tab::song_length(*music.path);
  ASSERT_TRUE(measured);
  EXPECT_TRUE(node("Lo-fi Desk · Chill · " + *measured));
  press("Mute the music");
  EXPECT_TRUE(editor.project->style.audio.music.muted);
  EXPECT_EQ(*editor.project->journal.head_label(), "Mute music");
  EXPECT_TRUE(node("Unmute the music"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Sound-music.png").string()));
  press("Remove the music");
  EXPECT_FALSE(editor.project->style.audio.music.path);
  EXPECT_EQ(*editor.project->journal.head_label(), "Remove music");
  // Three steps since the count was taken: adding, muting and removing.
  EXPECT_EQ(editor.project->journal.entries.size(), before + 3);
  // Undo takes back the removal alone, so the song has a path again.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_TRUE(editor.project->style.audio.music.path);
}

// Covers the path where the chooser is answered but no file is named: the library closes, yet
// neither the journal nor the style changes.
TEST_F(InspectorDrawn, ASongFileOfOnesOwnIsAskedForThroughTheEditorsChooser) {
  WakeCounter wakes;
  editor.wake = wakes.waker();
  open_project();
  editor.tab = InspectorTab::Sound;
  frame();
  frame();
  const auto* add = node("Add music");
  ASSERT_TRUE(add);
  click(add->rect.center());
  frame();
  const auto* own = node("Your own file\u2026");
  ASSERT_TRUE(own) << "the library ends with a file of one's own";
  // Below the built-in songs: the panel scrolls it into view.
  for (int i = 0; i < 40 && own && own->rect.center().y > 470; ++i) {
    // One pass scrolls by 60 and then draws ten frames for the movement to settle. The row is
    // looked up anew after that, and the loop ends once its centre is no lower than 470, or after
    // 40 passes.
    ui_kit::FrameInput in;
    in.pointer = {1100, 300};
    in.scroll = {0, -60};
    frame(in);
    for (int settle = 0; settle < 10; ++settle) frame();
    own = node("Your own file\u2026");
  }
  ASSERT_TRUE(own);
  // A chooser that answers without naming a file changes nothing.
  const std::size_t before = editor.project->journal.entries.size();
  // The chooser has to be in place before the click, as it is what answers the request. The empty
  // list stands for an answer without a file.
  ScriptedChooser chooser(ChosenPaths(std::vector<std::filesystem::path>{}));
  click(own->rect.center());
  frame();
  // `file_choice` holds a value while the answer is awaited. Frames are drawn until it is cleared,
  // with 400 as the limit so that an unanswered request ends the wait.
  wakes.steps_while([&] { return editor.file_choice.has_value(); }, [&] { frame(); }, 400);
  frame();
  EXPECT_EQ(chooser.asked(), std::vector<std::string>{"Choose music"});
  EXPECT_FALSE(node("Your own file\u2026")) << "the choice closes the library";
  EXPECT_EQ(editor.project->journal.entries.size(), before);
  EXPECT_FALSE(editor.project->style.audio.music.path);
  // The editor belongs to the fixture and outlives `wakes`, so the counter's waker is taken out
  // before the counter goes.
  editor.wake = [] {};
}

TEST_F(InspectorDrawn, TheCameraTabsLayoutAndLookAreOneUndoStepEach) {
  open_project();
  // Set before the first frame, so the Camera tab is drawn for a recording that has a camera.
  editor.project->recording.cameras = {CameraSource{}};
  editor.tab = InspectorTab::Camera;
  frame();
  frame();
  EXPECT_TRUE(node("For the whole video"));
  struct Pick {
    std::string_view control, label;
  };
  for (const Pick& p : {Pick{"Side by side", "Camera layout"}, Pick{"Warm", "Camera look"}}) {
    const auto* n = in_view(p.control);
    ASSERT_TRUE(n) << p.control;
    // Counted inside the loop, so each of the two picks has to add exactly one step of its own.
    const std::size_t before = editor.project->journal.entries.size();
    click(n->rect.center());
    frame();
    EXPECT_EQ(editor.project->journal.entries.size(), before + 1) << p.control;
    EXPECT_EQ(*editor.project->journal.head_label(), p.label) << p.control;
  }
  const CameraStyle& cam = editor.project->style.camera;
  EXPECT_EQ(cam.default_layout, CameraLayout::SideBySide);
  // The look is recognised from the camera style's values, so this checks that picking "Warm"
  // wrote values that match that look.
  EXPECT_EQ(camera_looks::matching_look(cam), camera_looks::CameraLook::Warm);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Camera-picked.png").string()));
  // The look was picked last: undoing it must leave the layout of the step before in place.
  ASSERT_TRUE(editor.project->undo());
  EXPECT_NE(camera_looks::matching_look(editor.project->style.camera), camera_looks::CameraLook::Warm);
  EXPECT_EQ(editor.project->style.camera.default_layout, CameraLayout::SideBySide);
}

// The rows offered depend on the background chosen: "Soft edge" and "Refine edge" belong to a
// blur, and dimming offers no "Soft edge".
TEST_F(InspectorDrawn, TheCameraBackgroundIsDimmedInOneStepWithItsOwnRowAndEdgeRowsFollowABlur) {
  open_project();
  editor.project->recording.cameras = {CameraSource{}};
  editor.tab = InspectorTab::Camera;
  frame();
  frame();

  const auto* dim = in_view("Dim");
  ASSERT_TRUE(dim);
  const std::size_t before = editor.project->journal.entries.size();
  click(dim->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Camera background");
  // Examined before "Blur" is clicked, because that click replaces the choice this pointer looks
  // into.
  const auto* dimmed = editor.project->style.camera.background.as<CameraBackground::Dim>();
  ASSERT_TRUE(dimmed);
  EXPECT_EQ(dimmed->amount, 0.5f);
  EXPECT_FALSE(node("Soft edge")) << "a dimmed room keeps its edge";
  const auto* blur = in_view("Blur");
  ASSERT_TRUE(blur);
  click(blur->rect.center());
  frame();
  frame();
  // The choice holds one kind at a time, so finding a blur here also means that the dimming is
  // gone.
  EXPECT_TRUE(editor.project->style.camera.background.as<CameraBackground::Blur>());
  EXPECT_TRUE(in_view("Soft edge"));
  EXPECT_TRUE(node("Refine edge"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-Camera-background.png").string()));
}

// The Frame tab's "Image" background asks the desktop's chooser for a
// picture: a chosen picture is one undo step, a file that is not one is
// refused with a toast and changes nothing.
TEST_F(InspectorDrawn, AChosenBackgroundPictureIsOneStepAndANonPictureIsRefused) {
  // The chooser's answer can come between frames. The counter stands in as the editor's wake, so
  // the waits below can go on when the editor is woken.
  WakeCounter wakes;
  editor.wake = wakes.waker();
  open_project();
  editor.tab = InspectorTab::Frame;
  for (int i = 0; i < 3; ++i) frame();
  // Runs one whole request: a chooser scripted with `answer` is set up, "Image" is clicked, and
  // frames are drawn until the answer has been taken. The chooser lives only for this call, so
  // each call checks its own single request.
  auto choose_image = [&](const std::filesystem::path& answer) {
    ScriptedChooser chooser(ChosenPaths(std::vector<std::filesystem::path>{answer}));
    const auto* image = in_view("Image");
    ASSERT_TRUE(image) << "the Background control's picture option";
    click(image->rect.center());
    frame();
    // The chooser may answer within the frame that opened it.
    wakes.steps_while([&] { return editor.file_choice.has_value(); }, [&] { frame(); }, 400);
    ASSERT_FALSE(editor.file_choice) << "the chooser never answered";
    EXPECT_EQ(chooser.asked(), std::vector<std::string>{"Choose an image"});
  };
  const auto not_a_picture = dir / "notes.png";
  // The name ends in .png but the content is text, so a refusal has to come from reading the file
  // and not from its ending.
  std::ofstream(not_a_picture) << "plain words";
  choose_image(not_a_picture);
  // The refusal is checked in three places: no step in the journal, one toast, and a background
  // that is still no image.
  EXPECT_TRUE(editor.project->journal.entries.empty());
  frame();
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"That image can’t be read"});
  EXPECT_FALSE(editor.project->style.background.as<Background::Image>());

  // 4 by 4 pixels with four bytes each make 64 bytes, all set to 200: the smallest effort for a
  // picture that really decodes.
  const std::vector<std::uint8_t> rgba(4 * 4 * 4, 200);
  auto png = exporting::encode_png(rgba, 4, 4);
  ASSERT_TRUE(png);
  const auto picture = dir / "backdrop.png";
  // Binary mode keeps the bytes as they are on Windows, where text mode would expand line feeds.
  // The stream is a temporary, so the file is closed and complete before it is chosen.
  std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  choose_image(picture);
  // One entry in total also shows that the refused file before it left nothing in the journal.
  ASSERT_EQ(editor.project->journal.entries.size(), 1u);
  EXPECT_EQ(*editor.project->journal.head_label(), "Background image");
  const auto* img = editor.project->style.background.as<Background::Image>();
  ASSERT_TRUE(img);
  EXPECT_EQ(img->path, picture);
  frame();
  // The list still holds just the earlier refusal, so the accepted picture added no toast.
  EXPECT_EQ(toast_titles(), std::vector<std::string>{"That image can’t be read"}) << "no toast of its own";
  editor.wake = [] {};

  // Saved, the project holds the picture relative to its folder; the Frame
  // tab finds it there and does not call it missing.
  const std::filesystem::path kept = folder / "assets" / "slides" / "backdrop.png";
  std::filesystem::create_directories(kept.parent_path());
  std::filesystem::copy_file(picture, kept);
  // Written straight into the style, past the journal, as only the lookup matters here. The path
  // is relative and the copy lies under `folder`, so the tab finds the picture only if it starts
  // from there.
  editor.project->style.background.choice = Background::Image{"assets/slides/backdrop.png"};
  editor.tab = InspectorTab::Frame;
  frame();
  frame();
  bool missing = false;
  for (const auto& sh : host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text && sh.text == "The image is missing; choose another.") missing = true;
  EXPECT_FALSE(missing);
}

// A 10 s project with zoom 4 from 1.5 s to 4 s, following clicks.
Project one_zoom() {
  // The recording's path need not exist, as these tests use only the project's own data. The zoom
  // keeps its default amount and mode, which the card shows as 2.0× and "Follows clicks".
  Project p = Project::create("/nonexistent/recording", 10000, {});
  ZoomItem z;
  z.id = 4;
  z.source_start_ms = 1500;
  z.source_end_ms = 4000;
  p.zooms = {z};
  // One past the zoom's id 4, so a zoom added later gets an id of its own.
  p.next_zoom_id = 5;
  return p;
}

// Selecting a zoom brings up its card in place of the tab in use. The Frame tab is drawn first,
// since the back row has to name that tab and return to it.
TEST_F(InspectorDrawn, AZoomsCardSwitchesItOffAndTheBackRowReturns) {
  open_project_with(one_zoom());
  editor.tab = InspectorTab::Frame;
  frame();
  editor.project->select_item(SelectionKind::Zoom, 4);
  frame();
  frame();
  EXPECT_EQ(editor.tab, InspectorTab::Zoom);
  const auto* header = node("Zoom · 2.0×");
  ASSERT_TRUE(header);
  // The times are minutes, seconds and hundredths: 1500 ms reads 0:01.50 and 4000 ms reads
  // 0:04.00.
  EXPECT_EQ(header->value, "0:01.50 – 0:04.00 · Follows clicks");
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-zoom-card.png").string()));

  const auto* off = node("Switch it off (it stays on the timeline)");
  ASSERT_TRUE(off);
  click(off->rect.center());
  // Switched off means marked as disabled; the zoom is still first in the project's list.
  EXPECT_TRUE(editor.project->project.zooms[0].disabled);
  EXPECT_EQ(*editor.project->journal.head_label(), "Disable zoom");

  const auto* back = node("Back to Frame");
  ASSERT_TRUE(back);
  click(back->rect.center());
  frame();
  // Going back also drops the selection, which is what had brought the card up.
  EXPECT_TRUE(editor.project->selection_list().empty());
  EXPECT_EQ(editor.tab, InspectorTab::Frame);
}

// The Frame tab's crop row resets a crop in one step and opens the crop
// tool on the preview; while the tool is open its own buttons serve.
TEST_F(InspectorDrawn, TheCropRowResetsTheCropAndOpensTheCropTool) {
  open_project();
  editor.tab = InspectorTab::Frame;
  frame();
  frame();
  EXPECT_FALSE(node("Reset crop")) << "the whole recording has nothing to reset";
  Style cropped = editor.project->style;
  cropped.output.crop = Rect01{0.1, 0.1, 0.5, 0.5};
  editor.project->set_style(std::move(cropped), "Crop");
  // Ends the step made by `set_style`. The reset below carries the same label, "Crop", and has to
  // count as a step of its own.
  editor.project->seal();
  frame();
  frame();
  const auto* reset = node("Reset crop");
  ASSERT_TRUE(reset);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-frame-crop.png").string()));
  const std::size_t steps = editor.project->journal.entries.size();
  click(reset->rect.center());
  // A reset means a crop that covers the whole recording, the same state in which the row offered
  // nothing to reset.
  EXPECT_TRUE(editor.project->style.output.crop.is_whole());
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Crop");
  frame();
  // The ellipsis is part of the label and sets the button apart from other uses of the word
  // "Crop".
  const auto* tool = node("Crop\u2026");
  ASSERT_TRUE(tool);
  click(tool->rect.center());
  frame();
  frame();
  // The open tool works on a draft, and while the draft exists the row's own button is gone.
  EXPECT_TRUE(editor.project->crop_draft) << "the crop tool opened on the preview";
  EXPECT_FALSE(node("Crop\u2026"));
}

// "Fixed" brings the "Target" row and its pad; a click on the pad aims the
// zoom there as one step, a whole drag on it is one more, and "Clicks"
// takes the row away again.
TEST_F(InspectorDrawn, AFixedZoomIsAimedOnItsPad) {
  open_project_with(one_zoom());
  // Drawn once before the zoom is selected, so the selection arrives as a change, as it would in
  // use.
  frame();
  editor.project->select_item(SelectionKind::Zoom, 4);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(node("Zoom target")) << "a zoom that follows clicks has no aim";
  click_control("Fixed");
  const ZoomItem& zoom = editor.project->project.zooms[0];
  ASSERT_TRUE(std::holds_alternative<ZoomManual>(zoom.mode));
  const auto* pad = in_view("Zoom target");
  ASSERT_TRUE(pad) << "the Target row's pad";
  // A zoom just made fixed starts out aimed at the middle, so the click below has to move both
  // numbers.
  EXPECT_EQ(pad->value, "0.50, 0.50");
  // A copy, so the click and the drag are both worked out from the same rectangle.
  const ui_kit::Rect r = pad->rect;
  const std::size_t steps = editor.project->journal.entries.size();
  // A quarter across and three quarters down should aim at 0.25, 0.75; the tolerance of 0.02
  // leaves room for small differences in position.
  click({r.min.x + r.width() * 0.25f, r.min.y + r.height() * 0.75f});
  frame();
  ASSERT_TRUE(std::holds_alternative<ZoomManual>(editor.project->project.zooms[0].mode));
  const auto aimed = std::get<ZoomManual>(editor.project->project.zooms[0].mode).target;
  EXPECT_NEAR(aimed[0], 0.25, 0.02);
  EXPECT_NEAR(aimed[1], 0.75, 0.02);
  EXPECT_EQ(*editor.project->journal.head_label(), "Zoom target");
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
  // Dragged past its edge, the aim stops at the edge.
  drag({r.min.x + r.width() * 0.5f, r.center().y}, {r.max.x + 80, r.min.y - 40}, 6);
  frame();
  const auto dragged = std::get<ZoomManual>(editor.project->project.zooms[0].mode).target;
  // The drag ends 80 to the right of the pad and 40 above it. Both numbers are held at the limits,
  // so they can be compared exactly: 1 across, 0 down.
  EXPECT_DOUBLE_EQ(dragged[0], 1.0);
  EXPECT_DOUBLE_EQ(dragged[1], 0.0);
  EXPECT_EQ(node("Zoom target")->value, "1.00, 0.00");
  // One step for the click and one for the drag, however many positions the drag went through.
  EXPECT_EQ(editor.project->journal.entries.size(), steps + 2) << "the whole drag is one step";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-zoom-target.png").string()));
  click_control("Clicks");
  frame();
  EXPECT_FALSE(node("Zoom target"));
}

// A zoom on a slide is aimed on a pad that shows the slide ("Zoom into");
// picking a spot there makes it a fixed zoom.
TEST_F(InspectorDrawn, AZoomOnASlideIsAimedOverTheSlidesPicture) {
  open_project();
  EditorState& s = *editor.project;
  // The slide goes in at index 0, and the zoom is then laid on it from 500 to 2000.
  const auto slide = edits::insert_slide_at_index(s, SlideTemplate::Title, 0);
  ASSERT_TRUE(slide);
  const std::uint64_t id = edits::add_zoom(s, *slide, 500, 2000);
  // An id of 0 would mean that no zoom was added.
  ASSERT_NE(id, 0u);
  // Closes the steps of the setup, so the aim picked on the pad is journalled apart from them.
  s.seal();
  frame();
  s.select_item(SelectionKind::Zoom, id);
  const auto* pad = in_view("Zoom target");
  ASSERT_TRUE(pad) << "the Zoom into row's pad";
  EXPECT_FALSE(node("Follows")) << "a zoom on a slide only aims";
  // The slide's picture is not ready at once. The pad takes its shape from it, so the test waits
  // up to 20 seconds, draws a few frames, and looks the pad up again before measuring it.
  ASSERT_TRUE(slide_pictures::wait_for_pictures(std::chrono::seconds(20)));
  for (int i = 0; i < 4; ++i) frame();
  pad = node("Zoom target");
  ASSERT_TRUE(pad);
  EXPECT_NEAR(pad->rect.width() / pad->rect.height(), 16.0 / 9.0, 0.05) << "shaped like the slide's picture";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "inspector-slide-zoom-target.png").string()));
  click({pad->rect.min.x + pad->rect.width() * 0.8f, pad->rect.min.y + pad->rect.height() * 0.2f});
  frame();
  // Looked up by id, so the check does not rely on where the zoom stands in the list.
  const ZoomItem* z = nullptr;
  for (const ZoomItem& item : s.project.zooms)
    if (item.id == id) z = &item;
  ASSERT_TRUE(z);
  // Nothing here chose "Fixed": picking a spot on the pad alone has to turn the zoom into one with
  // a set target.
  ASSERT_TRUE(std::holds_alternative<ZoomManual>(z->mode));
  EXPECT_NEAR(std::get<ZoomManual>(z->mode).target[0], 0.8, 0.02);
  EXPECT_NEAR(std::get<ZoomManual>(z->mode).target[1], 0.2, 0.02);
  EXPECT_EQ(*s.journal.head_label(), "Zoom target");
}

// A style that cannot reach the disk must still be kept while the editor runs, and the person must
// be told so.
TEST_F(InspectorDrawn, SavingACalloutStyleThatCannotBeWrittenSaysItIsKeptForTheSession) {
  ScopedEnv appdata{"APPDATA", (dir / "appdata").string()};
  std::filesystem::create_directories(dir / "appdata");
  // A plain file takes the name the settings folder would need, so the folder cannot be created
  // and the save fails on any machine, whatever its access rights.
  std::ofstream(dir / "appdata" / "Palvoro") << "a file where the folder should be";
  Project p = Project::create("/nonexistent/recording", 10000, {});
  p.callouts = {Callout::new_note(9, 1000, 3000, {0.5, 0.5})};
  open_project_with(p);
  frame();
  editor.project->select_item(SelectionKind::Callout, 9);
  frame();
  frame();
  const auto* open = in_view("Save as a style");
  ASSERT_TRUE(open);
  click(open->rect.center());
  frame();
  frame();
  const auto* save = in_view("Save");
  ASSERT_TRUE(save);
  click(save->rect.center());
  frame();
  const auto titles = toast_titles();
  // Searched for among all the toasts, so others shown at the same time do not matter.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Kept “My style” for this session only"), titles.end());
}

// Checks the plain functions behind the selection cards, with no editor or window.
TEST(SelectionPanels, TitlesTimesAndChips) {
  EXPECT_EQ(selection::zoom_title(2.0), "Zoom · 2.0×");
  EXPECT_EQ(selection::zoom_chip(1.97), 3u);
  // 1.97 still counts as the chip at index 3, while 1.94 is too far off and lights none. A value
  // that is not a number lights none either.
  EXPECT_EQ(selection::zoom_chip(1.94), std::nullopt);
  EXPECT_EQ(selection::zoom_chip(std::nan("")), std::nullopt);
  // The fill is the same colour at alpha 56 with the alpha multiplied in: 143 × 56 / 255 is about
  // 31, 185 gives 41 and 156 gives 34.
  EXPECT_EQ(selection::chip_fill({143, 185, 156, 255}), (ui_kit::Color{31, 41, 34, 56}));
  // Hundredths are cut off, not rounded: 83456.7 ms is 1:23.4567 and shows as 1:23.45, where
  // rounding would give 1:23.46.
  EXPECT_EQ(selection::time_range_text(83456.7, 90000), "1:23.45 – 1:30.00");
  ZoomItem z;
  z.mode = ZoomFollowMouse{};
  EXPECT_EQ(selection::zoom_mode_word(z, false), "Follows mouse");
  // On a slide the mode is not consulted for the word: the same zoom that follows the mouse reads
  // "On the slide".
  EXPECT_EQ(selection::zoom_mode_word(z, true), "On the slide");
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// The menu changes nothing itself; it adds effects to `actions`, and the test reads what was asked
// for and in which order.
TEST_F(InspectorDrawn, TheAddMenuRunsItsCommandAndOpensTheTabThatEditsIt) {
  open_project();
  ui_kit::Host menu_host;
  ui_kit::install(menu_host);
  std::vector<EditorEffect> actions;
  // The menu is drawn in a host of its own, 400 by 800, but moves the fixture's clock on by 0.1 s
  // a frame.
  auto draw = [&](ui_kit::FrameInput in) {
    in.screen = {400, 800};
    in.time = input_time += 0.1;
    ui_kit::Ui ui = menu_host.begin_frame(in);
    ui_kit::Ui list = ui.child({{10, 10}, {390, 790}});
    timeline::add_menu::body(actions, list, *editor.project);
    menu_host.end_frame();
  };
  draw({});
  EXPECT_TRUE(menu_host.find_access("Record yourself"));
  EXPECT_FALSE(menu_host.find_access("Change the camera here")) << "no camera video in this project";
  struct Case {
    const char* title;
    CommandTag command;
    // Empty for an item whose command stands alone, with no tab opened after it.
    std::optional<std::uint8_t> tab;
  };
  for (const Case& c : {Case{"Zoom", CommandTag::AddZoom, 6}, Case{"Loupe", CommandTag::AddLoupe, std::nullopt}}) {
    // Emptied once per case and not between press and release, so the count below covers the whole
    // click and would show a command that ran twice.
    actions.clear();
    const auto* row = menu_host.find_access(c.title);
    ASSERT_TRUE(row) << c.title;
    ui_kit::FrameInput down;
    down.pointer = row->rect.center();
    down.primary_down = true;
    draw(down);
    ui_kit::FrameInput up;
    up.pointer = row->rect.center();
    draw(up);
    // The command comes first and the tab second. "Zoom" gives two effects, the second carrying 6
    // as the tab; "Loupe" gives one.
    ASSERT_EQ(actions.size(), c.tab ? 2u : 1u) << c.title;
    EXPECT_TRUE(actions[0].command.is(c.command));
    if (c.tab) {
      EXPECT_TRUE(actions[1].command.is(CommandTag::InspectorTab));
      EXPECT_EQ(actions[1].command.payload, *c.tab);
    }
  }
}

}  // namespace
}  // namespace palvoro::test

#include "editor/src/sidebar/frame_tab.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro::test {
namespace {

// A preview waits for the pointer to stay on a tile, so passing over the gallery does not restyle
// the video. It lives in `preview_style`, apart from the project's own style and its journal.
TEST_F(InspectorDrawn, AWallpaperIsPreviewedOnlyOnceThePointerRests) {
  open_project();
  editor.tab = InspectorTab::Frame;
  frame();
  frame();
  // An entry pairs the wallpaper's name, which the style stores, with the label its tile shows;
  // the test finds the tile by the second and checks the style by the first.
  const auto blends = frame_tab::gallery_entries(1);
  ASSERT_FALSE(blends.empty());
  const auto* chip = node("Blends");
  ASSERT_TRUE(chip);
  click(chip->rect.center());
  frame();
  const auto* tile = node(blends[0].second);
  ASSERT_TRUE(tile);
  ui_kit::FrameInput rest;
  rest.pointer = tile->rect.center();
  frame(rest);
  frame(rest);
  EXPECT_FALSE(editor.project->preview_style) << "not yet: the pointer has only just arrived";
  // Moves the fixture's clock instead of sleeping, so the rest is 0.3 s longer for the panel while
  // the test loses no time.
  input_time += 0.3;
  frame(rest);
  ASSERT_TRUE(editor.project->preview_style);
  const auto* w = editor.project->preview_style->background.as<Background::Wallpaper>();
  ASSERT_TRUE(w);
  EXPECT_EQ(w->name, blends[0].first);
  EXPECT_TRUE(editor.project->journal.entries.empty()) << "a preview records nothing";
  ui_kit::FrameInput away;
  away.pointer = {5, 5};
  frame(away);
  // One frame with the pointer elsewhere is enough to end the preview; leaving does not wait as
  // arriving does.
  EXPECT_FALSE(editor.project->preview_style);
}

// Each tile of the wallpaper gallery shows its thumbnail as one of the
// window's pictures, over the tile, once the thumbnail has come.
TEST_F(InspectorDrawn, TheGalleryTilesShowTheirThumbnailsAsPictures) {
  open_project();
  editor.tab = InspectorTab::Frame;
  const auto entries = frame_tab::gallery_entries(0);
  ASSERT_FALSE(entries.empty());
  // Searches the shapes of the latest frame, where a thumbnail is a picture shape named
  // "wallpaper-" and the entry's name.
  const auto shown = [&](const std::string& name) -> const ui_kit::Shape* {
    for (const ui_kit::Shape& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Picture && s.text == "wallpaper-" + name) return &s;
    return nullptr;
  };
  // Thumbnails arrive while frames are being drawn, so the loop draws and looks again. With 400
  // rounds of at least 10 ms it waits four seconds or more before giving up.
  for (int i = 0; i < 400 && !shown(entries[0].first); ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const ui_kit::Shape* picture = shown(entries[0].first);
  ASSERT_TRUE(picture) << "no picture for " << entries[0].first;
  const auto* tile = node(entries[0].second);
  ASSERT_TRUE(tile);
  // All four edges have to agree within 1, so the picture covers its tile and neither spills over
  // nor falls short.
  EXPECT_NEAR(picture->rect.min.x, tile->rect.min.x, 1);
  EXPECT_NEAR(picture->rect.min.y, tile->rect.min.y, 1);
  EXPECT_NEAR(picture->rect.max.x, tile->rect.max.x, 1);
  EXPECT_NEAR(picture->rect.max.y, tile->rect.max.y, 1);
  const ui_kit::Picture* pixels = ui_kit::find_picture(host, ui_kit::picture_id("wallpaper-" + entries[0].first));
  ASSERT_TRUE(pixels);
  EXPECT_GE(pixels->width, int(tile->rect.width())) << "no coarser than the tile";
}

// The Background control's Color choice gives the project its dark grey
// at once, as one step, and the control shows Color from the frame of the
// click on, never the old choice again.
TEST_F(InspectorDrawn, TheColorSourceSetsItsGreyAndTheControlShowsItAtOnce) {
  open_project();
  editor.tab = InspectorTab::Frame;
  frame();
  frame();
  // Looked up afresh at each use, as the nodes change with the frames. Asking for the role as well
  // keeps other nodes with the same label out.
  const auto radio = [&](std::string_view label) { return node_with_role(label, ui_kit::Role::RadioButton); };
  ASSERT_TRUE(radio("Color"));
  ASSERT_TRUE(radio("Gallery") && radio("Gallery")->checked);
  const ui_kit::Vec2 at = radio("Color")->rect.center();
  ui_kit::FrameInput hover;
  hover.pointer = at;
  // The click is played by hand, frame by frame, because the check starts with the release frame
  // itself.
  frame(hover);
  ui_kit::FrameInput down = hover;
  down.primary_down = true;
  frame(down);
  frame(hover);  // the release: the click
  // Round 0 looks at the frame of the release, and the next three at the frames after it, so even
  // a single frame showing "Gallery" again would fail.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(radio("Color"));
    EXPECT_TRUE(radio("Color")->checked) << "frame " << i << " after the click";
    EXPECT_FALSE(radio("Gallery")->checked) << "frame " << i << " after the click";
    frame(hover);
  }
  const auto* solid = editor.project->style.background.as<Background::Solid>();
  ASSERT_TRUE(solid);
  EXPECT_EQ(solid->color, Color::bytes(30, 30, 30));
  EXPECT_EQ(*editor.project->journal.head_label(), "Background");
  EXPECT_TRUE(editor.project->dirty);
  // Each of the swatches reaches readers by its own colour's name, the
  // project's grey as the chosen one.
  std::set<std::string> names;
  // Keeps the label of the checked swatch; grey 30, 30, 30 is expected to be the one called
  // "Charcoal".
  std::string chosen;
  for (const auto& n : host.access_nodes()) {
    if (n.role != ui_kit::Role::RadioButton) continue;
    for (const char* name : {"Black", "Charcoal", "Slate", "Warm white", "White", "Orange", "Sky blue", "Green",
                             "Amber", "Red", "Pink", "Midnight"})
      if (n.label == name) {
        names.insert(n.label);
        if (n.checked) chosen = n.label;
      }
    // A name shared by the whole group would leave the swatches indistinguishable to a screen
    // reader.
    EXPECT_NE(n.label, "Background color");
  }
  // A set counts a name once, so twelve means that each of the listed colours was found.
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(chosen, "Charcoal");
}

// Drawing on request has to keep going while something moves and stop when it has arrived; this
// checks both ends.
TEST_F(InspectorDrawn, TheRailKeepsDrawingWhileItsHighlightGlidesToTheChosenTab) {
  open_project();
  editor.tab = InspectorTab::Frame;
  for (int i = 0; i < 30; ++i) frame();
  // Something else in the window may be asking for frames already. In that case the final check
  // would say nothing about the rail, so it runs only if all was quiet before.
  const bool quiet_before = !host.repaint_requested();
  editor.tab = InspectorTab::Zoom;
  frame();
  EXPECT_TRUE(host.repaint_requested()) << "the glide's next frame is asked for";
  // Takes the clock past the glide, so the frames that follow find the highlight at its goal.
  input_time += 0.3;
  frame();
  frame();
  if (quiet_before) {
    EXPECT_FALSE(host.repaint_requested()) << "and no more once it has arrived";
  }
}

}  // namespace
}  // namespace palvoro::test

namespace palvoro::test {
namespace {

// Under the gradient presets the kit's gradient editor edits the stops and
// the angle: reversing the stops is one undo step "Gradient", and the
// pointer over the editor is noted for the rest of the editor.
TEST_F(InspectorDrawn, TheGradientEditorUnderThePresetsEditsTheBackground) {
  open_project();
  EditorState& s = *editor.project;
  Style style = s.style;
  Background::Gradient g;
  // Two unlike colours at the two ends, red at 0 and blue at 1, make it plain which stop moved
  // where.
  g.stops = {{Color::bytes(255, 0, 0), 0}, {Color::bytes(0, 0, 255), 1}};
  g.angle_deg = 90;
  style.background.choice = g;
  s.set_style(std::move(style), "Background");
  // Closes the "Background" step, so the reversal is counted as a new one.
  s.seal();
  editor.tab = InspectorTab::Frame;
  frame();
  frame();
  const auto* reverse = scrolled_to("Reverse stops");
  ASSERT_TRUE(reverse);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "background-gradient-editor.png").string()));
  const std::size_t steps = s.journal.entries.size();
  click_control("Reverse stops");
  frame();
  const auto* now = s.style.background.as<Background::Gradient>();
  ASSERT_TRUE(now);
  ASSERT_EQ(now->stops.size(), 2u);
  // Reversing moves the positions and keeps the order of the list: red is still first but goes
  // from 0 to 1, and blue goes from 1 to 0. The angle stays at 90.
  EXPECT_EQ(now->stops.front().color, Color::bytes(255, 0, 0));
  EXPECT_FLOAT_EQ(now->stops.front().at, 1) << "red now at the end";
  EXPECT_FLOAT_EQ(now->stops.back().at, 0);
  EXPECT_FLOAT_EQ(now->angle_deg, 90);
  EXPECT_EQ(s.journal.entries.size(), steps + 1);
  EXPECT_EQ(*s.journal.head_label(), "Gradient");
  const auto* strip = node("Add colour stop");
  ASSERT_TRUE(strip);
  ui_kit::FrameInput over;
  over.pointer = strip->rect.center();
  // Hovering needs no button: one frame with the pointer over the strip sets the note, and one
  // with it away clears it again.
  frame(over);
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), true);
  over.pointer = {5, 5};
  frame(over);
  EXPECT_EQ(gui_memory::gradient_editor_hovered(host), false);
}

}  // namespace
}  // namespace palvoro::test
