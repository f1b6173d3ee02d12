/*
 * Draws the settings pages without a real window and checks what they show, what they write to the
 * settings and which requests they raise. A typical test builds a Screen, chooses the page,
 * changes settings or status directly, draws a frame, clicks through the accessibility nodes, then
 * reads the state back. Nodes and shapes describe a drawn frame, so a value set by hand shows only
 * after another frame. Some tests skip the screen and call the text helpers directly, and two
 * convert the drawn frame into the objects published to screen readers.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/src/shortcuts/capture_field.h"
#include "app/src/ui/recording_pane/recording_menus.h"
#include "app/src/ui/recording_pane/recording_pane.h"
#include "app/src/ui/settings_view/panes.h"
#include "app/tests/ui/settings_view/screen_fixture.h"
#include "base/testing/testing.h"
#include "ui-kit/src/host/access_tree.h"

namespace palvoro::settings_view {
namespace {

using settings::TrackPreset;
using testing::Screen;
using ui_kit::Role;

// Clicks the option labelled `option` of the segmented control or open menu.
void pick(Screen& sc, std::string_view option) {
  // Searches the nodes of the frame last drawn, so the control must already be on screen. Label
  // and value are both compared, and the first match in node order wins; an option name that
  // occurs in two rows would hit the earlier one.
  for (const auto& n : sc.s.host.access_nodes())
    if ((n.role == Role::RadioButton || n.role == Role::MenuItemCheckBox) && (n.value == option || n.label == option)) {
      // Returns straight after the click: the loop must not go on over nodes that belong to the
      // frame before it.
      sc.click(n.rect.center());
      return;
    }
  // ADD_FAILURE doesn't stop the test, so the caller's expectations still run and report the
  // unchanged settings too.
  ADD_FAILURE() << "no option " << option;
}

// Opens the menu of the row `title`, then picks `option`.
void choose(Screen& sc, std::string_view title, std::string_view option) {
  // Found by role as well as title, since the row's text carries the same words as its menu.
  const ui_kit::AccessNode* menu = sc.node(title, Role::ComboBox);
  // A failed ASSERT leaves just this helper. The calling test carries on, and its own expectations
  // then fail as well.
  ASSERT_NE(menu, nullptr) << title;
  sc.click(menu->rect.center());
  // The items exist as nodes only once the open menu has been drawn, so a frame is needed between
  // opening and searching.
  sc.frame();
  // Only menu items are considered here, unlike in pick, so a segmented choice with the same name
  // elsewhere on the page can't be clicked by mistake.
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::MenuItemCheckBox && n.label == option) {
      sc.click(n.rect.center());
      return;
    }
  ADD_FAILURE() << "no option " << option << " in " << title;
}

// Draws once with the settings as they are. Tests that change settings afterwards have to draw
// again before they look up nodes or click.
void recording_page(Screen& sc) {
  sc.view.page = SettingsPage::Recording;
  sc.frame();
}

TEST(RecordingPage, CountdownChoices) {
  // One row is the stored state, the choice clicked, the state expected afterwards and whether a
  // save is requested. Two settings sit behind one control: the flag and the seconds.
  struct Case {
    bool countdown;
    std::uint32_t secs;
    const char* pick;
    bool countdown_after;
    std::uint32_t secs_after;
    bool saves;
  };
  // In the first row the stored 5 already matches the choice, but the countdown is off, so picking
  // "5 s" still turns it on and saves. In the fourth both the flag and the seconds match, so
  // nothing is written and no save is asked for.
  const Case cases[] = {
      {false, 5, "5 s", true, 5, true},
      {true, 5, "Off", false, 5, true},  // Off keeps the last seconds
      {true, 7, "5 s", true, 5, true},   // 7 is repaired to 3 before drawing
      {true, 3, "3 s", true, 3, false},  // already selected
      {true, 3, "10 s", true, 10, true},
  };
  for (const Case& c : cases) {
    Screen sc;
  recording_page(sc);
    sc.settings.countdown = c.countdown;
    sc.settings.countdown_secs = c.secs;
    // This frame repairs an out-of-range value and lays out the control that pick searches.
    sc.frame();
    pick(sc, c.pick);
    EXPECT_EQ(sc.settings.countdown, c.countdown_after) << c.pick;
    EXPECT_EQ(sc.settings.countdown_secs, c.secs_after) << c.pick;
    // Compares with a bool, so a needless save fails the test just as a missing one does.
    EXPECT_EQ(sc.asked(RequestKind::SettingsChanged), c.saves) << c.pick;
  }
}

// Checks that a dependent row disappears with its toggle while the value stored behind it
// survives, so turning the toggle on again brings the earlier choice back.
TEST(RecordingPage, SubRowsFollowTheirTogglesInTheSameFrame) {
  Screen sc;
  recording_page(sc);
  sc.settings.camera_bubble = true;
  sc.settings.bubble_shape = settings::BubbleShape::square;
  sc.frame();
  EXPECT_TRUE(sc.shows("Shape"));
  // The items read Square, Round, Wide, each by its own name, in a group
  // the row names; Round writes circle.
  const auto& nodes = sc.s.host.access_nodes();
  // The group's rectangle serves below to tell this row's radio buttons from those of other
  // segmented rows on the page.
  const auto group = std::find_if(nodes.begin(), nodes.end(),
                                  [](const auto& n) { return n.role == Role::Group && n.label == "Shape"; });
  ASSERT_NE(group, nodes.end());
  std::vector<std::string> shapes;
  // Membership is decided by geometry: a button counts when its centre lies in the group. Node
  // order is kept, so the comparison also checks the order of the choices.
  for (const auto& n : nodes)
    if (n.role == Role::RadioButton && group->rect.contains(n.rect.center())) shapes.push_back(n.label);
  EXPECT_EQ(shapes, (std::vector<std::string>{"Square", "Round", "Wide"}));
  pick(sc, "Round");
  EXPECT_EQ(sc.settings.bubble_shape, settings::BubbleShape::circle);
  // The next line looks at the result without a further frame, so the row has to be gone by the
  // time click_row returns.
  sc.click_row("Show my camera", Role::Toggle);
  EXPECT_FALSE(sc.shows("Shape"));
  EXPECT_EQ(sc.settings.bubble_shape, settings::BubbleShape::circle);
  // Both flags are set before drawing so that the dependent row is there to vanish. Its own flag
  // must still be true after the outline is switched off.
  sc.settings.highlight_area = true;
  sc.settings.dim_outside_area = true;
  sc.frame();
  sc.click_row("Outline what's recorded", Role::Toggle);
  EXPECT_FALSE(sc.shows("Dim everything around it"));
  EXPECT_TRUE(sc.settings.dim_outside_area);
  // Linux words in the control bar's hint.
  EXPECT_TRUE(sc.shows("Without it, stop and pause from the system tray or the shortcuts."));
}

TEST(RecordingPage, SpeakerNoteRows) {
  // Four flags in, then titles that must and must not be on the page. The hidden list matters
  // most: a row that stays visible when its condition ends is caught only there.
  struct Case {
    bool notes, auto_scroll, follow, under;
    std::vector<const char*> shown, hidden;
  };
  // With the notes off, auto_scroll being true shows nothing. With the notes on, auto_scroll
  // reveals one of two rows: "Speed" when the voice isn't followed, "Speaking pace" when it is.
  // "Text size" needs just the notes.
  const Case cases[] = {
      {false, true, false, false, {"Show my notes"}, {"Scroll by itself", "Speed", "Text size"}},
      {true, false, false, false, {"Under the camera", "Text size"}, {"Speed", "Speaking pace", "Follow my voice"}},
      {true, true, true, false, {"Speaking pace", "Follow my voice"}, {"Speed"}},
      {true, true, false, true, {"Speed", "Text size"}, {"Speaking pace"}},
  };
  for (const Case& c : cases) {
    Screen sc;
  recording_page(sc);
    sc.settings.speaker_notes = c.notes;
    sc.settings.prompter.auto_scroll = c.auto_scroll;
    sc.settings.prompter.follow_voice = c.follow;
    sc.settings.prompter.under_camera = c.under;
    sc.frame();
    for (const char* t : c.shown) EXPECT_TRUE(sc.shows(t)) << t;
    for (const char* t : c.hidden) EXPECT_FALSE(sc.shows(t)) << t;
  }
  // The text size slider follows "Under the camera" in the same frame.
  Screen sc;
  recording_page(sc);
  sc.settings.speaker_notes = true;
  sc.frame();
  // Looks the slider up anew on each call, because nodes from before a click are out of date.
  // Several nodes answer to this title, so the role and the " pt" in the value single out the
  // slider. An empty string means none was found and fails the comparison.
  auto text_size = [&] {
    for (const auto* n : sc.nodes("Text size"))
      if (n->role == Role::Slider && n->value.find(" pt") != std::string::npos) return n->value;
    return std::string();
  };
  EXPECT_EQ(text_size(), "24 pt");
  sc.click_row("Under the camera", Role::Toggle);
  // The test writes no text size itself: the shown value goes from 24 to 30 points through the
  // toggle alone, and without another frame.
  EXPECT_EQ(text_size(), "30 pt");
}

TEST(RecordingPage, FrameRateAndCameraQuality) {
  // The rate and the match_refresh_rate flag share one control, so each case checks both after the
  // pick.
  struct Case {
    std::uint32_t fps;
    bool match;
    const char* pick;
    std::uint32_t fps_after;
    bool match_after;
  };
  // A stored 25 counts as the "30 fps" choice: picking that leaves 25 alone, while picking "60
  // fps" replaces it. Picking a number clears the flag, as in the fourth row. Picking "Display"
  // sets the flag and keeps the 60, so the number isn't lost.
  const Case cases[] = {
      {25, false, "30 fps", 25, false},  // already selected: nothing written
      {25, false, "60 fps", 60, false},
      {50, false, "30 fps", 30, false},
      {30, true, "60 fps", 60, false},
      {60, false, "Display", 60, true},
  };
  for (const Case& c : cases) {
    Screen sc;
  recording_page(sc);
    sc.settings.fps = c.fps;
    sc.settings.match_refresh_rate = c.match;
    sc.frame();
    pick(sc, c.pick);
    EXPECT_EQ(sc.settings.fps, c.fps_after) << c.fps << c.pick;
    EXPECT_EQ(sc.settings.match_refresh_rate, c.match_after) << c.fps << c.pick;
  }
  Screen sc;
  recording_page(sc);
  sc.settings.camera_max_height = 1000;  // no item: repaired before drawing
  sc.frame();
  // Looked up after the frame that repairs the height, so its value is the repaired one: 1000
  // falls back to 720p.
  const ui_kit::AccessNode* menu = sc.node("Camera quality", Role::ComboBox);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->value, "720p (recommended)");
  choose(sc, "Camera quality", "1080p");
  EXPECT_EQ(sc.settings.camera_max_height, 1080u);
}

// The microphone's two linked menus: stored preset and flag, a pick in one
// menu, what is stored and shown afterwards.
TEST(NewProjectDefaults, VoiceAndNoiseMenusShareOnePreset) {
  using recording_menus::Noise;
  using recording_menus::Voice;
  // The two menus don't have a setting each. Voice and noise are both read from the preset
  // together with the flag, so every pick has to rewrite the pair without disturbing what the
  // other menu shows.
  struct Case {
    TrackPreset preset;
    bool when_heard;
    const char* menu;
    const char* pick;
    TrackPreset preset_after;
    bool when_heard_after;
  };
  // Always removing noise is noise_reduction with the clearer voice and denoise with the natural
  // one; keeping the noise gives voice and none. So in the first row "Natural" turns
  // noise_reduction into denoise and removal stays on. Leaving podcast also lands on a preset that
  // removes noise, matching what its locked menu showed.
  const Case cases[] = {
      {TrackPreset::noise_reduction, true, "Voice", "Natural", TrackPreset::denoise, true},
      {TrackPreset::voice, false, "Background noise", "Always remove", TrackPreset::noise_reduction, true},
      {TrackPreset::noise_reduction, true, "Background noise", "Keep as recorded", TrackPreset::voice, false},
      {TrackPreset::podcast, true, "Voice", "Clearer", TrackPreset::noise_reduction, true},
      {TrackPreset::podcast, true, "Voice", "Natural", TrackPreset::denoise, true},
      {TrackPreset::none, false, "Background noise", "Always remove", TrackPreset::denoise, true},
      {TrackPreset::none, false, "Background noise", "Remove when heard", TrackPreset::none, true},
      {TrackPreset::voice, true, "Voice", "Podcast", TrackPreset::podcast, true},
  };
  for (const Case& c : cases) {
    // No page is chosen: these rows are on the page that a new Screen starts with.
    Screen sc;
    sc.settings.microphone_preset = c.preset;
    sc.settings.remove_noise_when_heard = c.when_heard;
    sc.frame();
    choose(sc, c.menu, c.pick);
    EXPECT_EQ(sc.settings.microphone_preset, c.preset_after) << c.menu << " " << c.pick;
    EXPECT_EQ(sc.settings.remove_noise_when_heard, c.when_heard_after) << c.menu << " " << c.pick;
    EXPECT_TRUE(sc.asked(RequestKind::SettingsChanged));
  }
  // What each preset shows, and the lock while Podcast is on.
  EXPECT_EQ(recording_menus::voice_of(TrackPreset::noise_reduction), Voice::Clearer);
  // The preset outranks the flag: denoise reads as always removing even with the flag off. With a
  // preset that doesn't remove noise, the flag decides, and off means kept as recorded.
  EXPECT_EQ(recording_menus::noise_of(TrackPreset::denoise, false), Noise::AlwaysRemove);
  EXPECT_EQ(recording_menus::noise_of(TrackPreset::voice, false), Noise::KeepAsRecorded);
  Screen sc;
  sc.settings.microphone_preset = TrackPreset::podcast;
  sc.frame();
  const ui_kit::AccessNode* noise = sc.node("Background noise", Role::ComboBox);
  ASSERT_NE(noise, nullptr);
  // Podcast fixes the noise handling, so its menu is disabled but still tells the reader what
  // happens to the noise.
  EXPECT_TRUE(noise->disabled);
  EXPECT_EQ(noise->value, "Always remove");
  // Picking what is shown already adds nothing.
  Screen same;
  // Uses untouched settings, whose camera layout already is "Corner". choose still opens the menu
  // and clicks the item, so this covers the menu path and not just a skipped click.
  same.frame();
  choose(same, "Camera layout", "Corner");
  EXPECT_FALSE(same.asked(RequestKind::SettingsChanged));
}

// A segmented row as a reader meets it: its choices keep their own names
// and lie in one group named and labelled by the row's title, which a
// reader says as the focus comes into them; never a group inside another.
TEST(SegmentedRows, TheirChoicesLieInOneGroupNamedByTheRow) {
  namespace A = platform::accessibility;
  // Names a page, a row on it and one choice of that row. The choice leads to its group, and the
  // group to its label.
  struct Case {
    SettingsPage page;
    const char* row;
    const char* choice;
  };
  // The choices must have names found once on their page, since the search below keeps the last
  // radio button that matches.
  const Case cases[] = {
      {SettingsPage::General, "Cursor", "Medium"},
      {SettingsPage::Recording, "Shape", "Square"},
      {SettingsPage::Recording, "Frame rate", "60 fps"},
      {SettingsPage::Recording, "Codec", "H.264"},
      {SettingsPage::Recording, "Countdown", "3 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Screen sc;
    // Without the camera bubble the "Shape" row isn't drawn and its case would find no choice. The
    // other rows don't depend on it.
    sc.settings.camera_bubble = true;
    sc.view.page = c.page;
    sc.frame();
    sc.frame();
    ui_kit::WindowPlacement place;
    place.size = {1280, 4000};
    // Converts the drawn nodes into the objects a screen reader is given, so the checks below
    // cover the published tree and not the page's own node list.
    const A::Window w = ui_kit::access_window(sc.s.host, "Settings", 1, place, true);
    const A::Object* choice = nullptr;
    // Panels are counted rather than just found: a group nested in another of the same name would
    // give 2.
    std::size_t groups = 0;
    for (const auto& o : w.objects) {
      if (o.role == A::ObjectRole::RadioButton && o.name == c.choice) choice = &o;
      if (o.role == A::ObjectRole::Panel && o.name == c.row) ++groups;
    }
    ASSERT_TRUE(choice);
    EXPECT_EQ(groups, 1u) << "the row is published once";
    // parent is a signed index, negative when there is none. It must be checked before the cast
    // below, which would turn -1 into a huge index.
    ASSERT_GE(choice->parent, 0);
    const A::Object& group = w.objects[std::size_t(choice->parent)];
    EXPECT_EQ(group.role, A::ObjectRole::Panel);
    EXPECT_EQ(group.name, c.row) << "the choice lies in its row's group";
    // Exactly one label is required, which also makes the front() below valid.
    ASSERT_EQ(group.labelled_by.size(), 1u);
    // labelled_by holds object ids, unlike parent, which is a position in the objects list, so the
    // label has to be searched for.
    const auto label = std::find_if(w.objects.begin(), w.objects.end(),
                                    [&](const A::Object& o) { return o.id == group.labelled_by.front(); });
    ASSERT_NE(label, w.objects.end());
    EXPECT_EQ(label->role, A::ObjectRole::Label);
    EXPECT_EQ(label->name, c.row);
  }
}

// Follows the disclosure through a whole round: closed at first, opened by a click, still open
// after a visit to another page, then closed from the keyboard. Its label changes with its state,
// so the label serves as the test of the state.
TEST(MoreSettings, TheDisclosureOpensAndStaysOpenAcrossPages) {
  Screen sc;
  recording_page(sc);
  EXPECT_TRUE(sc.shows("More settings"));
  EXPECT_TRUE(sc.shows("4 more"));
  EXPECT_FALSE(sc.shows("System audio"));
  sc.click(sc.node("More settings", Role::CollapsingHeader)->rect.center());
  EXPECT_TRUE(sc.shows("Fewer settings"));
  EXPECT_FALSE(sc.shows("4 more"));
  // These four are the rows that "4 more" promised while the section was closed.
  for (const char* t : {"System audio", "Window sizes", "Saved areas", "Privacy"}) EXPECT_TRUE(sc.shows(t)) << t;
  // A frame is drawn on each page, so the Recording page is really left and built again. The open
  // state therefore has to live outside the page's drawing.
  sc.view.page = SettingsPage::General;
  sc.frame();
  sc.view.page = SettingsPage::Recording;
  sc.frame();
  EXPECT_TRUE(sc.shows("Fewer settings"));
  // Keyboard: focus and Space close it again.
  sc.s.host.request_focus(sc.node("Fewer settings", Role::CollapsingHeader)->id);
  // The focus request needs a frame of its own before the key arrives, so that Space goes to the
  // header.
  sc.frame();
  sc.s.in.keys.push_back({ui_kit::Key::Space});
  sc.frame();
  sc.frame();
  EXPECT_TRUE(sc.shows("More settings"));
}

// Works from the closed state only: the header is looked up as "More settings", and once open it
// is called "Fewer settings".
void more_open(Screen& sc) {
  recording_page(sc);
  sc.click(sc.node("More settings", Role::CollapsingHeader)->rect.center());
}

TEST(MoreSettings, SystemAudioApps) {
  Screen sc;
  more_open(sc);
  // An empty list means that no app is singled out, so the page speaks of every app's sound and
  // the row for chosen apps is absent.
  sc.settings.system_audio_apps.clear();
  sc.frame();
  EXPECT_TRUE(sc.shows("Every app's sound"));
  EXPECT_FALSE(sc.shows("Only these apps"));
  // Two apps share a display name on purpose. Removal has to go by the row clicked, since going by
  // name would take the wrong one or both.
  sc.settings.system_audio_apps = {{"org.a", "Same"}, {"org.b", "Same"}, {"org.c", "Other"}};
  sc.frame();
  auto removes = sc.nodes("Same");
  std::vector<const ui_kit::AccessNode*> buttons;
  // The name belongs to more than the remove button in a row, so the nodes are narrowed to
  // buttons, leaving one for each of the two apps.
  for (auto* n : removes)
    if (n->role == Role::Button) buttons.push_back(n);
  ASSERT_EQ(buttons.size(), 2u);
  // The second button belongs to org.b, so org.a and org.c must remain, in that order.
  sc.click(buttons[1]->rect.center());
  ASSERT_EQ(sc.settings.system_audio_apps.size(), 2u);
  EXPECT_EQ(sc.settings.system_audio_apps[0].bundle_id, "org.a");
  EXPECT_EQ(sc.settings.system_audio_apps[1].bundle_id, "org.c");
  sc.frame();  // the rows moved up after the removal
  // Forgets the requests from the removal above, so that the count below covers only clearing the
  // list.
  sc.all.clear();
  sc.click_row("Only these apps", Role::Button);
  EXPECT_TRUE(sc.settings.system_audio_apps.empty());
  // Adds up the saves over all frames since the clear. Two apps go at once, yet a single save is
  // expected, not one per app.
  int saves = 0;
  for (const auto& f : sc.all) saves += sc.count(f, RequestKind::SettingsChanged);
  EXPECT_EQ(saves, 1);
}

TEST(MoreSettings, WindowSizesAddAndRemove) {
  Screen sc;
  more_open(sc);
  // The smaller size equals what the add fields start with, which is why adding is disabled below.
  // The larger one is also the size used next, so removing it touches both settings.
  sc.settings.window_sizes = {{1280, 720}, {1920, 1080}};
  sc.settings.window_size = settings::WindowSize{1920, 1080};
  sc.frame();
  EXPECT_TRUE(sc.shows("Used next"));
  const ui_kit::AccessNode* add = sc.node("Add size", Role::Button);
  ASSERT_NE(add, nullptr);
  EXPECT_TRUE(add->disabled);  // 1280 × 720 is in the list
  // Removing the preset used next clears it.
  sc.click(sc.node("Remove 1920 × 1080", Role::Button) ? sc.node("Remove 1920 × 1080", Role::Button)->rect.center()
                                                       : ui_kit::Vec2{});
  // The list keeps 1280 × 720, and window_size becomes empty instead of pointing at a preset that
  // no longer exists.
  EXPECT_EQ(sc.settings.window_sizes.size(), 1u);
  EXPECT_FALSE(sc.settings.window_size);
  // With the list empty, the same starting size is no duplicate and can be added. One frame later
  // it is in the list and the button is disabled again.
  sc.settings.window_sizes.clear();
  sc.frame();
  sc.click(sc.node("Add size", Role::Button)->rect.center());
  ASSERT_EQ(sc.settings.window_sizes.size(), 1u);
  EXPECT_EQ(sc.settings.window_sizes[0].width, 1280u);
  sc.frame();
  EXPECT_TRUE(sc.node("Add size", Role::Button)->disabled);
  // 24 presets: no more.
  sc.settings.window_sizes.clear();
  // The sizes run from 300 × 300 to 323 × 300, all different and none equal to 1280 × 720. The
  // button can therefore be disabled only by the count, not by the duplicate rule.
  for (std::uint32_t i = 0; i < 24; ++i) sc.settings.window_sizes.push_back({300 + i, 300});
  sc.frame();
  EXPECT_TRUE(sc.node("Add size", Role::Button)->disabled);
}

TEST(MoreSettings, SavedAreaNamesKeepToFortyCharacters) {
  // The values are left, top, width and height. Sizes are rounded to whole numbers, 1280.4 to 1280
  // and 719.5 up to 720, and a negative position, as on a display left of the main one, keeps its
  // sign.
  EXPECT_EQ(recording_pane::area_text({-1920, 0, 1280.4, 719.5}), "1280 × 720 at -1920, 0");
  Screen sc;
  more_open(sc);
  sc.settings.area_presets.clear();
  sc.frame();
  EXPECT_TRUE(sc.shows("None yet. In the area picker, the bookmark button saves the selection."));
  // The stored name, the text typed after it and the number of characters expected in the end. The
  // number counts characters, not bytes.
  struct Case {
    std::string start;
    std::string typed;
    std::size_t chars_after;
  };
  std::string thirty(30, 'a');
  // 30 stored characters plus 20 typed stop at 40, so ten of the new ones fit. A full name takes
  // none. The last case is far below the limit in several scripts and must arrive complete, which
  // a limit counted in bytes or a cut inside a character could spoil.
  const Case cases[] = {
      {thirty, std::string(20, 'b'), 40},
      {std::string(40, 'x'), "y", 40},
      {std::string(45, 'x'), "y", 45},  // a longer stored name is shown whole, nothing added
      {"", "Ёлка 木 العربية 🙂", recording_pane::char_count("Ёлка 木 العربية 🙂")},
  };
  for (const Case& c : cases) {
    // Each case replaces the whole list with one area, so there is a single name field to find.
    sc.settings.area_presets = {settings::AreaPreset{c.start, {0, 0, 100, 100}, std::nullopt}};
    sc.frame();
    const ui_kit::AccessNode* field = sc.node("Area name", Role::TextField);
    ASSERT_NE(field, nullptr);
    sc.click(field->rect.center());
    // Moves the caret behind the stored name, wherever the click put it. Typed text is then
    // appended, as the cases assume.
    sc.s.in.keys.push_back({ui_kit::Key::End});
    sc.frame();
    sc.all.clear();
    sc.s.in.text = c.typed;
    sc.frame();
    EXPECT_EQ(recording_pane::char_count(sc.settings.area_presets[0].name), c.chars_after) << c.start;
    sc.s.in.keys.push_back({ui_kit::Key::Escape});
    sc.frame();
  }
  // Deleting the second area of three keeps the order of the others.
  settings::Rect r{0, 0, 100, 100};  // an empty rect would be repaired away
  sc.settings.area_presets = {{"one", r, {}}, {"two", r, {}}, {"three", r, {}}};
  sc.frame();
  std::vector<const ui_kit::AccessNode*> deletes;
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::Button && n.label == "Delete this area") deletes.push_back(&n);
  ASSERT_EQ(deletes.size(), 3u);
  // The buttons follow the order of the areas, so index 1 is "two". Afterwards "three" must have
  // moved up to index 1.
  sc.click(deletes[1]->rect.center());
  ASSERT_EQ(sc.settings.area_presets.size(), 2u);
  EXPECT_EQ(sc.settings.area_presets[1].name, "three");
}

TEST(GeneralPage, OpenAtLoginStates) {
  // Separates what the toggle shows from whether it can be used: the two differ in some of the
  // states.
  struct Case {
    LoginItemState state;
    bool shown_on;
    bool disabled;
    std::string hint_start;
  };
  // A start entry that the desktop has turned off still shows as on, with a hint that says where
  // it was disabled. An entry owned by another copy shows as off, so a click asks to take it over
  // with true.
  const Case cases[] = {
      {LoginItemState::Off, false, false, "Palvoro waits in the system tray."},
      {LoginItemState::On, true, false, "Palvoro waits in the system tray."},
      {LoginItemState::DisabledInTaskManager, true, false, "Turned off in your desktop’s Startup Applications."},
      {LoginItemState::OtherCopy, false, false, "Another copy of Palvoro starts at sign-in."},
      {LoginItemState::Unavailable, false, true, "Available only when Palvoro runs as an installed app"},
  };
  for (const Case& c : cases) {
    Screen sc;
    sc.status.login_item = c.state;
    sc.frame();
    const ui_kit::AccessNode* t = sc.node("Open at login", Role::Toggle);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->checked, c.shown_on);
    EXPECT_EQ(t->disabled, c.disabled);
    // rfind with position 0 tests for a prefix: it returns 0 only if the hint starts with the
    // text. The rest of the hint is left unchecked.
    EXPECT_EQ(general_pane::open_at_login_hint(c.state).rfind(c.hint_start, 0), 0u) << general_pane::open_at_login_hint(c.state);
    // The neighbouring toggle must stay usable in all five states, including the one that disables
    // this toggle.
    EXPECT_FALSE(sc.node("Open the recorder on launch", Role::Toggle)->disabled);
    sc.click(t->rect.center());
    if (c.disabled) {
      EXPECT_FALSE(sc.asked(RequestKind::SetOpenAtLogin));
    } else {
      // The request carries the opposite of what was shown, not of the underlying state. With
      // DisabledInTaskManager the toggle reads on, so the click asks for false. It must be the
      // first request of the last frame.
      EXPECT_EQ(sc.all[sc.all.size() - 1].at(0), SettingsRequest::set_open_at_login(!c.shown_on));
    }
  }
}

// The input devices' grant shows in Setup while its rule is in place, with
// what it reaches and a way to take it back; while the password dialog is up
// it waits, and afterwards the row says how the removal ended.
TEST(GeneralPage, TheInputGrantRowOffersRemoveAccessWhileTheRuleIsInPlace) {
  // row and button are separate expectations because the row outlives the button: it stays to
  // report the result after the access is gone.
  struct Case {
    const char* name;
    InputGrantStatus grant;
    bool row;
    bool button;
    const char* shown;
  };
  // The status values are: rule in place, removal running, and the result text. The row shows if
  // the rule is in place or there is a result to tell. The button needs the rule in place and no
  // removal running, so it comes back after a refused removal and not after a successful one.
  const Case cases[] = {
      {"never given", {false, false, std::nullopt}, false, false, nullptr},
      {"given", {true, false, std::nullopt}, true, true,
       "Palvoro\u2019s rule lets every program you run read every keyboard and mouse, not Palvoro alone."},
      {"being removed", {true, true, std::nullopt}, true, false, "Waiting for the password\u2026"},
      {"removed", {false, false, std::string("Access removed: gone.")}, true, false, "Access removed: gone."},
      {"removal refused", {true, false, std::string("The password dialog was closed.")}, true, true,
       "The password dialog was closed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen sc;
    sc.status.input_grant = c.grant;
    sc.frame();
    EXPECT_EQ(sc.shows("Keyboard and mouse access"), c.row);
    if (c.shown) {
      EXPECT_TRUE(sc.shows(c.shown));
    }
    const ui_kit::AccessNode* button = sc.node("Keyboard and mouse access", Role::Button);
    EXPECT_EQ(button != nullptr, c.button);
    // The cases without a button end here, their absence having been checked on the line above.
    if (!button) continue;
    EXPECT_EQ(button->label, "Remove access");
    sc.click(button->rect.center());
    // The click may raise its request in either of the last two frames, so both are added up. The
    // sum must be exactly 1, which also catches a request sent twice.
    EXPECT_EQ(sc.count(sc.all[sc.all.size() - 1], RequestKind::RemoveInputAccess) +
                  sc.count(sc.all[sc.all.size() - 2], RequestKind::RemoveInputAccess),
              1);
  }
}

// Where no password dialog runs, the removal's command is not folded into
// the sentence: it stands on lines of its own under the words, a quoted path
// with spaces whole on its line, with a Copy button that copies it.
TEST(GeneralPage, TheGrantsTerminalCommandHasItsOwnLinesAndCopy) {
  // The folder name contains a space, so the quotes are part of the command. Splitting it at
  // spaces would break it.
  const std::string command = "sudo '/opt/my apps/palvoro/palvoro-input-access' remove";
  Screen sc;
  sc.status.input_grant = {true, false, std::string("This desktop runs no password dialog, so Palvoro can\u2019t ask "
                                                    "for the administrator\u2019s password. To remove the access, run "
                                                    "this in a terminal:"),
                           {command}};
  sc.frame();
  // The label has to equal the entire command, so a command cut in two or merged into the sentence
  // isn't found.
  EXPECT_TRUE(sc.node(command, Role::Label) != nullptr);
  const ui_kit::AccessNode* copy = sc.node("Copy Command", Role::Button);
  ASSERT_NE(copy, nullptr);
  sc.click(copy->rect.center());
  bool copied = false;
  // Looks through the requests of all frames and compares the text too, since a copy of the
  // sentence instead of the command would have the same kind. The comparisons bind tighter than
  // the |=, so one match keeps copied true.
  for (const RequestList& frame : sc.all)
    for (const auto& r : frame) copied |= r.kind == RequestKind::CopyText && r.text == command;
  EXPECT_TRUE(copied);
}

TEST(GeneralPage, QuickExportAndTaskbarRows) {
  Screen sc;
  sc.frame();
  // Quick export is on in the default settings, so its dependent row starts out visible.
  EXPECT_TRUE(sc.shows("Then"));
  sc.click_row("Quick export", Role::Toggle);
  EXPECT_FALSE(sc.shows("Then"));
  // Switching off has a stored result of its own: after_recording becomes open_editor, not an
  // empty value.
  EXPECT_EQ(sc.settings.after_recording, settings::AfterRecording::open_editor);
  EXPECT_TRUE(sc.shows("Never show the taskbar button"));
  EXPECT_TRUE(sc.shows("Hide it while recording"));
  sc.click_row("Never show the taskbar button", Role::Toggle);
  // Hiding the button while recording means nothing once it is never shown, so the row goes away
  // with the toggle.
  EXPECT_FALSE(sc.shows("Hide it while recording"));
  sc.frame();
  EXPECT_TRUE(sc.shows("The app's menus hide too: use the tray icon."));
}

TEST(GeneralPage, WithoutATrayNothingOffersTheTray) {
  Screen sc;
  // Without a tray, the rows and hints that mention it need other wording or must go. The test
  // pairs the new texts with the absence of the old ones, so showing both would fail.
  sc.status.tray = false;
  sc.frame();
  EXPECT_TRUE(sc.shows("Taskbar"));
  EXPECT_TRUE(sc.shows("This desktop shows no system tray."));
  EXPECT_TRUE(sc.shows("Palvoro starts in the background, without a window."));
  EXPECT_FALSE(sc.shows("Palvoro waits in the system tray."));
  EXPECT_FALSE(sc.shows("System tray and taskbar"));
  EXPECT_FALSE(sc.shows("Show the recording time"));
  sc.click_row("Never show the taskbar button", Role::Toggle);
  sc.frame();
  EXPECT_TRUE(sc.shows("The app's menus hide too."));
  EXPECT_FALSE(sc.shows("The app's menus hide too: use the tray icon."));
}

TEST(GeneralPage, UpdateButtonsAndTheVersionLine) {
  struct Line {
    UpdateStatus u;
    const char* expect;
  };
  // Carries everything at once: a last check, a ready version and a status text. The variants
  // below each take one item away from another variant, which reveals what the version line falls
  // back to.
  UpdateStatus base{"0.3.3", "120", "today", "2.1.0", "Downloading", true, true, false, std::nullopt,
                    std::nullopt, std::nullopt, {}};
  // The ready version stays set here, so this also shows that updates being off outranks it.
  UpdateStatus off = base;
  off.updates_available = false;
  UpdateStatus source = off;
  source.off_reason = "Built from source: update it with git pull, then scripts/run";
  UpdateStatus status = base;
  status.ready_version.reset();
  UpdateStatus checked = status;
  checked.status.reset();
  UpdateStatus nothing = checked;
  nothing.last_checked.reset();
  // A build of the same version is named by its build.
  UpdateStatus labelled = base;
  labelled.ready_label = "2.1.0 (build 952)";
  // Gives the order of precedence: updates off, with the reason if there is one, then a ready
  // version, by its label when it has one, then the running status, then the last check, and
  // finally "Not checked yet".
  const Line lines[] = {
      {labelled, "Palvoro 0.3.3 (120) · 2.1.0 (build 952) is ready to install"},
      {off, "Palvoro 0.3.3 (120) · Updates are off in this build"},
      {source, "Palvoro 0.3.3 (120) · Built from source: update it with git pull, then scripts/run"},
      {base, "Palvoro 0.3.3 (120) · 2.1.0 is ready to install"},
      {status, "Palvoro 0.3.3 (120) · Downloading"},
      {checked, "Palvoro 0.3.3 (120) · Last checked: today"},
      {nothing, "Palvoro 0.3.3 (120) · Not checked yet"},
  };
  for (const Line& l : lines) EXPECT_EQ(version_line(l.u), l.expect);

  Screen sc;
  sc.status.update = base;
  // While an installation runs, restarting is disabled but checking stays available.
  sc.status.update.installing = true;
  sc.frame();
  EXPECT_TRUE(sc.shows("Updates"));
  EXPECT_TRUE(sc.node("Install updates automatically", Role::Toggle) != nullptr);
  EXPECT_TRUE(sc.node("This version", Role::Button) != nullptr);
  // Both start as false, so a button that isn't found at all fails the test just like one in the
  // wrong state.
  bool restart_disabled = false, check_enabled = false;
  for (const auto& n : sc.s.host.access_nodes()) {
    if (n.role == Role::Button && n.label == "Restart to Update (2.1.0)") restart_disabled = n.disabled;
    if (n.role == Role::Button && n.label == "Check for Updates") check_enabled = !n.disabled;
  }
  EXPECT_TRUE(restart_disabled);
  EXPECT_TRUE(check_enabled);
  // What became of the installation is said under the row, for the eye and
  // for a screen reader.
  const std::string note = "The password dialog was closed, so Palvoro 2.1.0 (build 952) wasn\u2019t installed.";
  // Checked before the note is set, so that finding it afterwards proves it comes from the status.
  EXPECT_FALSE(sc.node(note, Role::Label));
  sc.status.update.install_note = note;
  sc.frame();
  EXPECT_TRUE(sc.node(note, Role::Label) != nullptr);
  // Where the desktop runs no password dialog, the command that installs it
  // from a terminal is shown under the note, and Copy Command puts it on the
  // clipboard.
  const std::string command = "sudo /usr/libexec/palvoro/palvoro-install-update /home/a/p.deb 4096 U0lH";
  EXPECT_FALSE(sc.node("Copy Command", Role::Button));
  sc.status.update.install_commands = {command};
  sc.frame();
  EXPECT_TRUE(sc.node(command, Role::Label) != nullptr);
  const ui_kit::AccessNode* copy = sc.node("Copy Command", Role::Button);
  ASSERT_NE(copy, nullptr);
  sc.click(copy->rect.center());
  bool copied = false;
  // Goes through all frames because the request may come in any frame that the click caused.
  for (const RequestList& frame : sc.all)
    for (const auto& r : frame) copied |= r.kind == RequestKind::CopyText && r.text == command;
  EXPECT_TRUE(copied);
  sc.status.update.install_commands.clear();
  // A build without update settings shows nothing about updates; a source
  // build with them shows how it is updated, and offers nothing to choose,
  // check or install.
  struct Without {
    const char* name;
    std::optional<std::string> reason;
  };
  // The two builds differ only in whether a reason is given. Without one the whole section is
  // missing; with one the section appears and says why, still without controls.
  for (const Without& w : {Without{"no update settings", std::nullopt}, Without{"a source build", source.off_reason}}) {
    SCOPED_TRACE(w.name);
    Screen none;
    none.status.update = off;
    none.status.update.off_reason = w.reason;
    none.frame();
    EXPECT_EQ(none.shows("Updates"), w.reason.has_value());
    EXPECT_EQ(none.shows("Palvoro 0.3.3 (120) · Built from source: update it with git pull, then scripts/run"),
              w.reason.has_value());
    EXPECT_TRUE(none.shows("Setup")) << "the sections after it stay";
    for (const char* row : {"Install updates automatically", "Get beta versions"})
      EXPECT_EQ(none.node(row, Role::Toggle), nullptr) << row;
    // The restart button is matched by its beginning because its label ends with a version.
    for (const auto& n : none.s.host.access_nodes()) {
      EXPECT_FALSE(n.role == Role::Button && (n.label == "Check for Updates" || n.label.starts_with("Restart to Update")))
          << n.label;
    }
    EXPECT_FALSE(none.asked(RequestKind::UpdatesChanged));
  }
  // Both update toggles in one frame: one UpdatesChanged; another section's
  // toggle adds its own SettingsChanged.
  RequestList list;
  // The second identical request is dropped and the third is of another kind, so three calls leave
  // two entries.
  add_once(list, SettingsRequest::of(RequestKind::UpdatesChanged));
  add_once(list, SettingsRequest::of(RequestKind::UpdatesChanged));
  add_once(list, SettingsRequest::of(RequestKind::SettingsChanged));
  EXPECT_EQ(list.size(), 2u);
}

TEST(StoragePage, BytesRecordingsAndTheRecentList) {
  struct Bytes {
    std::uint64_t n;
    const char* text;
  };
  // Units step by 1000, and the unit is chosen before rounding: 999,999 stays in KB and reads
  // "1000 KB", not "1 MB". KB and MB are rounded to whole numbers, so 1,600,000 gives 2 MB. GB has
  // one decimal and TB two.
  for (const Bytes& b : {Bytes{999, "999 bytes"}, Bytes{1000, "1 KB"}, Bytes{999'999, "1000 KB"}, Bytes{1'600'000, "2 MB"},
                         Bytes{2'500'000'000ULL, "2.5 GB"}, Bytes{1'234'567'890'123ULL, "1.23 TB"}, Bytes{0, "0 bytes"}})
    EXPECT_EQ(storage::format_bytes(b.n), b.text);
  EXPECT_EQ(storage_pane::recordings_text(1), "in 1 recording");
  EXPECT_EQ(storage_pane::recordings_text(0), "in 0 recordings");
  EXPECT_EQ(storage_pane::recent_hint(0), "0 projects in the tray menu's list.");
  EXPECT_EQ(storage_pane::recent_hint(1), "1 project in the tray menu's list.");

  Screen sc;
  sc.view.page = SettingsPage::Storage;
  // disk_usage hasn't been set yet, and the page says that it is measuring instead of showing
  // zeros.
  sc.frame();
  EXPECT_TRUE(sc.shows("Measuring…"));
  sc.settings.recent = {"/tmp/a.palvoro"};
  // One recording of 1000 bytes with 500 GB free. The share is deliberately tiny, so that the
  // minimum width of the bar is tested below.
  sc.status.disk_usage = storage::DiskUsage{1, 1000, 500'000'000'000ULL, 1'000'000'000'000ULL};
  sc.frame();
  EXPECT_TRUE(sc.shows("1 KB"));
  EXPECT_TRUE(sc.shows("in 1 recording"));
  EXPECT_TRUE(sc.shows("500.0 GB free"));
  // What the page says is read too: the whole folder, the use in one line,
  // each part of the legend; the recent list's button by what it does.
  for (const char* said : {"1 KB in 1 recording", "500.0 GB free", "Other files"})
    EXPECT_NE(sc.node(said, Role::Label), nullptr) << said;
  EXPECT_NE(sc.node(storage_pane::display_path(sc.settings.output_dir), Role::Label), nullptr);
  EXPECT_NE(sc.node("Clear list", Role::Button), nullptr);
  // The recordings part is at least 4 points wide.
  bool four = false;
  // True to scale, 1000 bytes would be far less than a point wide here. The part is recognised by
  // its gradient and its height of 10, and has to be exactly 4 wide.
  for (const auto& sh : sc.s.host.shapes())
    if (sh.gradient && sh.rect.height() == 10 && sh.rect.width() == 4) four = true;
  EXPECT_TRUE(four);
  sc.click_row("Recent list", Role::Button);
  EXPECT_TRUE(sc.asked(RequestKind::ClearRecent));
  // Drops the earlier requests, so the folder request below can only come from the next click.
  sc.all.clear();
  sc.click(sc.node("Choose…", Role::Button) ? sc.node("Choose…", Role::Button)->rect.center()
                                             : sc.s.host.access_nodes().front().rect.center());
  EXPECT_TRUE(sc.asked(RequestKind::ChooseRecordingsFolder));
  EXPECT_NE(sc.node("Show in the file manager", Role::Button), nullptr);
}

TEST(ShortcutsPage, DuplicatesFailuresAndReset) {
  Screen sc;
  sc.view.page = SettingsPage::Shortcuts;
  // start/stop is slot 0 and pause is slot 1, and both now hold the same keys. The copy also moves
  // pause away from its default, which the reset check relies on.
  sc.settings.pause_shortcut = sc.settings.stop_shortcut;  // used twice
  sc.status.failed_slots = {2, 0};                         // 0 is a duplicate too: that warning wins
  sc.frame();
  // Titles are gathered in the order they are drawn, by matching each text shape against the seven
  // slot titles, so this checks the order of the rows as seen.
  std::vector<std::string> titles;
  for (const auto& sh : sc.s.host.shapes())
    if (sh.kind == ui_kit::ShapeKind::Text)
      for (std::uint8_t slot = 0; slot < 7; ++slot)
        if (sh.text == shortcuts_pane::slot_text(slot).title) titles.push_back(sh.text);
  EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5),
            (std::vector<std::string>{"Start / stop recording", "Pause / resume", "Add marker", "Restart take",
                                      "Cancel recording"}));
  int twice = 0;
  // Both rows of the pair must carry the warning, not just the second one to use the keys.
  for (const auto& sh : sc.s.host.shapes()) twice += sh.kind == ui_kit::ShapeKind::Text && sh.text == shortcuts_pane::kUsedTwice;
  EXPECT_EQ(twice, 2);
  EXPECT_TRUE(sc.shows(shortcuts_pane::kTaken));
  // The warning marks are named by their rows; their own names are their values.
  int marks = 0;
  // Three marks: two for the shared keys in slots 0 and 1, and one for slot 2, which failed. Slot
  // 0 failed as well, but shows the duplicate warning alone; showing both would make four.
  for (const auto& n : sc.s.host.access_nodes())
    marks += n.role == Role::Image && (n.value == "Used twice" || n.value == "Taken by another app");
  EXPECT_EQ(marks, 3);
  // Reset restores that slot alone; it is disabled where the default is set.
  std::vector<const ui_kit::AccessNode*> resets;
  // Matched by prefix because the rest of the label depends on the slot's default.
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::Button && n.label.rfind("Reset to ", 0) == 0) resets.push_back(&n);
  ASSERT_EQ(resets.size(), 7u);
  EXPECT_TRUE(resets[0]->disabled);   // start/stop holds its default
  EXPECT_FALSE(resets[1]->disabled);  // pause does not
  // A copy of everything before the click. The one expected change is applied to it below, and
  // comparing the whole settings then shows that no other value moved.
  settings::Settings before = sc.settings;
  sc.click(resets[1]->rect.center());
  EXPECT_EQ(sc.settings.pause_shortcut, shortcuts::default_shortcut(1));
  before.pause_shortcut = shortcuts::default_shortcut(1);
  EXPECT_EQ(sc.settings, before);
  EXPECT_TRUE(sc.asked(RequestKind::ShortcutsChanged));
  sc.frame();
  // With pause back on its default the two slots differ again, so the warning has to leave both
  // rows.
  EXPECT_FALSE(sc.shows(shortcuts_pane::kUsedTwice));
}

// The page as a reader finds it: the page list is named, each section is a
// group named by its heading with its hint read, and each row's field is
// named by the row and described by the row's second line.
TEST(ShortcutsPage, SectionsAndRowsAreReadAsTheyShow) {
  namespace A = platform::accessibility;
  Screen sc;
  sc.view.page = SettingsPage::Shortcuts;
  sc.frame();
  sc.frame();
  ui_kit::WindowPlacement place;
  place.size = {1280, 800};
  const A::Window w = ui_kit::access_window(sc.s.host, "Settings", 1, place, true);
  // Gives the first object with this role and name, or null. The role matters, since a title can
  // be the name of both a label and a field.
  auto find = [&](A::ObjectRole role, std::string_view name) -> const A::Object* {
    for (const auto& o : w.objects)
      if (o.role == role && o.name == name) return &o;
    return nullptr;
  };
  // Accepts null and objects without a parent, giving null for both, so a failed search shows up
  // as a failed assertion and not as a bad index.
  auto parent = [&](const A::Object* o) { return o && o->parent >= 0 ? &w.objects[std::size_t(o->parent)] : nullptr; };
  const A::Object* tab = find(A::ObjectRole::PageTab, "Shortcuts");
  ASSERT_TRUE(parent(tab));
  EXPECT_EQ(parent(tab)->role, A::ObjectRole::PageTabList);
  EXPECT_EQ(parent(tab)->name, "Settings pages");
  struct Row {
    const char* section;
    std::uint8_t slot;
  };
  // Two slots of one section and one of another, so a field attached to the wrong group would be
  // noticed.
  for (const Row r : {Row{"Recording", 0}, Row{"Recording", 3}, Row{"Speaker notes", 6}}) {
    const auto& text = shortcuts_pane::slot_text(r.slot);
    SCOPED_TRACE(text.title);
    EXPECT_TRUE(find(A::ObjectRole::Heading, r.section));
    const A::Object* field = find(A::ObjectRole::Text, text.title);
    ASSERT_TRUE(field);
    // The row's second line is published as the description, so a reader gets the title as the
    // name and the explanation after it.
    EXPECT_EQ(field->description, text.explanation);
    ASSERT_TRUE(parent(field));
    EXPECT_EQ(parent(field)->role, A::ObjectRole::Panel);
    EXPECT_EQ(parent(field)->name, r.section);
  }
  EXPECT_TRUE(find(A::ObjectRole::Label, "Work while your notes show on screen."));
}

// Walks one field through its whole life: a refused combination, a cleared shortcut, and a capture
// cut short by changing the page.
TEST(ShortcutsPage, ARefusedComboShowsUnderItsRowForEyesAndReadersAndClearingLeavesNotSet) {
  Screen sc;
  sc.view.page = SettingsPage::Shortcuts;
  sc.frame();
  std::vector<const ui_kit::AccessNode*> fields;
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::TextField) fields.push_back(&n);
  ASSERT_EQ(fields.size(), 7u);
  // The point is copied because the node pointers belong to this frame and more are drawn below.
  // It is used again for the last capture.
  ui_kit::Vec2 pause = fields[1]->rect.center();
  sc.click(pause);
  ui_kit::KeyPress ctrl_c{ui_kit::Key::C};
  // Ctrl+C is a combination that applications use themselves, so the field must refuse it and say
  // so.
  ctrl_c.ctrl = true;
  sc.s.in.keys.push_back(ctrl_c);
  sc.frame();
  sc.frame();
  EXPECT_EQ(sc.view.shortcut_message, std::string("Apps use this shortcut"));
  // In its own row, in place of the row's explanation, not at the page's foot.
  std::vector<ui_kit::Rect> field_rects;
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::TextField) field_rects.push_back(n.rect);
  ASSERT_EQ(field_rects.size(), 7u);
  const ui_kit::Shape* said = sc.text("Apps use this shortcut");
  ASSERT_TRUE(said);
  // Together with the next check this places the message vertically in the pause row: above the
  // field that follows, and no more than 20 points above its own field.
  EXPECT_LT(said->rect.min.y, field_rects[2].min.y);
  EXPECT_GT(said->rect.max.y, field_rects[1].min.y - 20);
  EXPECT_FALSE(sc.shows(shortcuts_pane::slot_text(1).explanation));
  // Readers hear it as it appears: a status named by its row.
  const ui_kit::AccessNode* status = nullptr;
  for (const auto& n : sc.s.host.access_nodes())
    if (n.role == Role::Status && n.value == "Apps use this shortcut") status = &n;
  ASSERT_TRUE(status);
  EXPECT_EQ(status->label, shortcuts_pane::slot_text(1).title);
  // Sent without clicking again: the refusal has left the capture open, and Backspace in it clears
  // the shortcut.
  sc.s.in.keys.push_back({ui_kit::Key::Backspace});
  sc.frame();
  sc.frame();
  // Clearing stores no shortcut at all, which is different from going back to the default. The old
  // message goes too, and the explanation returns in its place.
  EXPECT_FALSE(sc.settings.pause_shortcut);
  EXPECT_FALSE(sc.view.shortcut_message);
  EXPECT_TRUE(sc.shows("Not set"));
  EXPECT_TRUE(sc.shows(shortcuts_pane::slot_text(1).explanation));
  EXPECT_TRUE(sc.asked(RequestKind::ShortcutsChanged));
  // Leaving the page ends a capture: the field is no longer drawn.
  sc.click(pause);
  // The page changes while the field is still capturing, with no key pressed to end it.
  sc.view.page = SettingsPage::General;
  sc.frame();
  sc.frame();
  // Asks about the frame after the last one drawn. A capture left running would still be reported
  // there, although its field is no longer on the page.
  EXPECT_FALSE(shortcuts::some_field_captures(sc.s.host, shortcuts::frame_number(sc.s.host) + 1));
}

TEST(ShortcutsPage, OnAWaylandDesktopSaysWhatMakesTheShortcutsWork) {
  using settings_view::ShortcutRoad;
  // Returns null when the button is missing, which most cases expect. The text may be in the
  // node's label or its value, so both are compared.
  const auto add_button = [](const Screen& sc) -> const ui_kit::AccessNode* {
    for (const auto& n : sc.s.host.access_nodes())
      if (n.role == Role::Button && (n.value == "Add to GNOME" || n.label == "Add to GNOME")) return &n;
    return nullptr;
  };
  struct Case {
    const char* name;
    ShortcutRoad road;
    bool section, button, links, anywhere;
  };
  // Where the shortcuts are grabbed or bound by the portal they work anywhere, and no help section
  // appears. Without a portal the section appears: GNOME gets a button that adds the shortcuts,
  // and another desktop gets links to bind by hand.
  const std::vector<Case> cases = {
      {"grabbed on X11", ShortcutRoad::Grabbed, false, false, false, true},
      {"bound by the portal", ShortcutRoad::Portal, false, false, false, true},
      {"GNOME without a portal", ShortcutRoad::Gnome, true, true, false, false},
      {"another desktop without a portal", ShortcutRoad::Other, true, false, true, false},
  };
  test::for_each_case(cases, [&](const Case& c) {
    Screen sc;
    sc.view.page = SettingsPage::Shortcuts;
    sc.status.shortcut_road = c.road;
    sc.frame();
    // Wrapped texts are drawn line by line.
    const auto drawn = [&](std::string_view part) {
      // A search for part of a text, since a shape may hold one line of a paragraph. The part
      // looked for must fit on a single drawn line to be found.
      for (const ui_kit::Shape& sh : sc.s.host.shapes())
        if (sh.kind == ui_kit::ShapeKind::Text && sh.text.find(part) != std::string::npos) return true;
      return false;
    };
    EXPECT_EQ(drawn("On this Wayland desktop"), c.section);
    EXPECT_EQ(add_button(sc) != nullptr, c.button);
    EXPECT_EQ(drawn("palvoro://stop-recording"), c.links);
    EXPECT_EQ(drawn("may ask you to confirm"), c.road == ShortcutRoad::Portal);
    // The heading promises keys in any app only where they work there.
    EXPECT_EQ(drawn("even while Palvoro is hidden"), c.anywhere);
    // Exactly one of the two headings may be drawn, so this is the opposite of the check above.
    EXPECT_EQ(drawn("while a Palvoro window is in front"), !c.anywhere);
    // So does the recording keys' section.
    EXPECT_EQ(drawn("Start / stop works any time"), c.anywhere);
    // Only the GNOME case has the button. In the others the block is skipped, their missing button
    // having been checked already.
    if (const auto* b = add_button(sc)) {
      sc.click(b->rect.center());
      EXPECT_TRUE(sc.asked(RequestKind::AddDesktopShortcuts));
    }
  });
}

TEST(AboutPage, MarkSizesAndRows) {
  struct Mark {
    ui_kit::Vec2 size;
    float tile_radius;  // 0: the small play mark
  };
  // The shorter side decides. At 39 the small mark is drawn although the area is 80 high; from 40
  // on it is the full tile, with a radius of 9 at 40 and 14 at 64. 39 and 40 are the two sides of
  // that boundary.
  for (const Mark& m : {Mark{{39, 80}, 0}, Mark{{40, 40}, 9}, Mark{{64, 64}, 14}}) {
    ui_kit::testing::HostScript s;
    ui_kit::install_with(s.host, ui_kit::Theme{}, true);
    // Paints the mark on its own in a bare host, so no shape of the page around it can be mistaken
    // for the tile.
    s.frame([&](ui_kit::Ui& ui) { about_pane::paint_app_mark(ui, ui_kit::Rect::from_size({10, 10}, m.size)); });
    const ui_kit::Shape* tile = nullptr;
    // The tile is recognised by its fill colour. If several rectangles have it, the last one drawn
    // is kept.
    for (const auto& sh : s.host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Rect && sh.fill == ui_kit::Color::rgb(0x1E1E1E)) tile = &sh;
    ASSERT_NE(tile, nullptr);
    if (m.tile_radius > 0) {
      EXPECT_EQ(tile->rounding, m.tile_radius);
      EXPECT_EQ(tile->rect.width(), m.size.x);
    } else {
      // The area is 39 × 80, so a width of 39 shows the mark filling the narrower side.
      EXPECT_EQ(tile->rect.width(), 39);  // the square play mark inside
    }
  }
  Screen sc;
  sc.view.page = SettingsPage::About;
  sc.frame();
  EXPECT_TRUE(sc.shows("Record once. We do the talking."));
  EXPECT_TRUE(sc.shows("Version 0.3.3"));
  EXPECT_TRUE(sc.shows("A screen recorder and editor for polished demos, built natively for Linux."));
  // Both rows are clicked before either request is checked, so asked has to cover the frames of
  // both clicks.
  sc.click_row("Help", Role::Button);
  sc.click_row("Settings file", Role::Button);
  EXPECT_TRUE(sc.asked(RequestKind::OpenHelp));
  EXPECT_TRUE(sc.asked(RequestKind::ShowSettingsFile));
  // The row is published as one label, with the component as its name and the licence as its
  // value, so a reader hears the two together.
  EXPECT_EQ(sc.node("Phosphor icons", Role::Label)->value, "MIT License");
}

}  // namespace
}  // namespace palvoro::settings_view
