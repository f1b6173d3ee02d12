/*
 * Checks the pointer settings at two levels. Plain tests hand settings values straight to the
 * `cursor_tab` functions, without a window; the drawn tests click the same choices in the Pointer
 * tab and then read the project's style and its journal. Within a drawn test the clicks build on
 * one another, and a local `steps` count follows the journal: `++steps` inside an expectation
 * demands exactly one new entry, while plain `steps` demands none. The pictures written to the
 * gallery are not compared with anything; only the writing is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "compositor/src/export/stills.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/pointer_cards.h"
#include "editor/src/cells/pointer_cells.h"
#include "editor/tests/frame/scripted_chooser.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

// A pick is more than a change of theme: it also replaces the click style, turns vector cursors on
// and drops the user's own colours. Each case therefore starts from values that differ from all
// the expected ones.
TEST(PointerStylePick, AStyleBringsItsClickAndDropsOwnColours) {
  struct Case {
    const char* what;
    // `pick` is the gallery entry clicked and `stored` the theme kept afterwards. They differ in
    // one case: Light has no entry of its own and is shown as Classic, so picking Classic from
    // Light leaves Light in place, though the click style still becomes Circle.
    CursorTheme from, pick, stored;
    ClickStyle click;
  };
  const Case cases[] = {
      {"print from signature", CursorTheme::Signature, CursorTheme::Print, CursorTheme::Print, ClickStyle::Burst},
      {"halo", CursorTheme::Classic, CursorTheme::Dot, CursorTheme::Dot, ClickStyle::Ring},
      {"classic keeps the white arrow", CursorTheme::Light, CursorTheme::Classic, CursorTheme::Light, ClickStyle::Circle},
      {"classic from glass", CursorTheme::Glass, CursorTheme::Classic, CursorTheme::Classic, ClickStyle::Circle},
  };
  for (const Case& k : cases) {
    CursorSettings c;
    c.theme = k.from;
    c.click_style = ClickStyle::Mark;
    c.vector_cursors = VectorCursors::Never;
    // A default-built set still counts as colours of the user's own, because the optional is no
    // longer empty. That gives the pick something to clear.
    c.colors = CursorColors{};
    cursor_tab::pick_theme(c, k.pick);
    EXPECT_EQ(c.theme, k.stored) << k.what;
    EXPECT_EQ(c.click_style, k.click) << k.what;
    EXPECT_EQ(c.vector_cursors, VectorCursors::Always) << k.what;
    EXPECT_FALSE(c.colors) << k.what;
  }
  EXPECT_EQ(cursor_tab::gallery_theme(CursorTheme::Light), CursorTheme::Classic);
  EXPECT_EQ(cursor_tab::theme_hover_text(CursorTheme::Laser),
            "A glowing Vovozez dot with a short streak, like a laser pointer. Good for slides and talks.");
}

// The note has up to two parts: a sentence naming the style's usual click, left out when the
// chosen click is that one, and a fixed tail. The default style is Signature with Ring, so Ring
// gives the tail alone and Burst gives both.
TEST(PointerClicks, TheNoteComparesWithTheStylesOwnClick) {
  struct Case {
    ClickStyle click;
    // Unknown buttons matter for Focus and Label, where a sentence about the recording replaces
    // the whole note. Burst with unknown buttons keeps its usual text. With the effect off the
    // note is empty, whatever the click style.
    bool effect, knows_buttons;
    std::string note;
  };
  const std::string tail = "Double-clicks play twice; right-clicks draw dashed.";
  const Case cases[] = {
      {ClickStyle::Ring, true, false, tail},
      {ClickStyle::Burst, true, false, "Signature comes with Ring. " + tail},
      {ClickStyle::Focus, true, false, "This recording doesn't know which button was clicked, so Focus draws a ring."},
      {ClickStyle::Focus, true, true, "Signature comes with Ring. " + tail},
      {ClickStyle::Label, true, false, "This recording doesn't know which button was clicked, so the label says Click."},
      {ClickStyle::Ring, false, false, ""},
  };
  for (const Case& k : cases) {
    CursorSettings c = CursorSettings::style_default();
    c.click_style = k.click;
    c.click_effect = k.effect;
    EXPECT_EQ(cursor_tab::clicks_note(c, k.knows_buttons), k.note);
  }
}

TEST(PointerClicks, TheSoundRowSwitchesSoundsOnAndOffAndShowsAnOtherSound) {
  ClickSettings clicks;
  clicks.sound = ClickSound::Studio;
  // The row normally offers four choices. Studio is not among them, so while it is the stored
  // sound a fifth is added to show it; with Crisp stored the row stays at four.
  EXPECT_EQ(segmented::click_sound(std::uint8_t(clicks.sound)).options.size(), 5u);
  EXPECT_EQ(segmented::click_sound(std::uint8_t(ClickSound::Crisp)).options.size(), 4u);
  cursor_tab::pick_click_sound(clicks, 1);
  EXPECT_TRUE(clicks.enabled);
  EXPECT_EQ(clicks.sound, ClickSound::Crisp);
  // 255 is the choice that switches the sounds off. It clears `enabled` and must leave `sound`
  // alone.
  cursor_tab::pick_click_sound(clicks, 255);
  EXPECT_FALSE(clicks.enabled);
  EXPECT_EQ(clicks.sound, ClickSound::Crisp) << "the sound is kept for when they come back";
}

TEST(PointerColours, OneColourSetKeepsTheOtherThreeShown) {
  CursorSettings c = CursorSettings::style_default();
  // Taken before anything is set: these are the colours on show while the settings hold none of
  // their own. Setting one colour has to fill the other three from here, otherwise they would jump
  // to something else on screen.
  const CursorColors own = cursor_tab::shown_colours(c);
  const Color red = Color::rgba(1, 0, 0, 1);
  cursor_tab::set_colour(c, 0, red);
  ASSERT_TRUE(c.colors);
  EXPECT_EQ(c.colors->fill, red);
  EXPECT_EQ(c.colors->rim, own.rim);
  EXPECT_EQ(c.colors->accent, own.accent);
  EXPECT_EQ(c.colors->click, own.click);
  // The number picks the colour: 0 is the fill and 3 the click, as the expectations show. By now
  // the settings hold a set of their own, so this call must change one member and keep the red
  // fill from the call before.
  cursor_tab::set_colour(c, 3, red);
  EXPECT_EQ(c.colors->fill, red) << "an own colour stays when another is set";
  EXPECT_EQ(c.colors->click, red);
}


TEST(PointerColours, MatchingTheBackgroundTakesItsMainColourAndBrightness) {
  struct Case {
    const char* what;
    Background::Choice choice;
    bool light_rim;
  };
  const Case cases[] = {
      {"dark solid", Background::Solid{Color::bytes(0x10, 0x20, 0x60)}, true},
      {"light solid", Background::Solid{Color::bytes(0xF0, 0xE8, 0xD0)}, false},
      {"dark gradient", Background::LinearGradient{Color::bytes(0, 0, 0), Color::bytes(0x40, 0x10, 0x10), 90}, true},
      {"light picture wallpaper by its listed colour", Background::Wallpaper{"bubbles"}, false},
      {"dark picture wallpaper by its listed colour", Background::Wallpaper{"prism"}, true},
      {"the drawn stage", Background::Wallpaper{"stage"}, true},
  };
  for (const Case& k : cases) {
    Background b;
    b.choice = k.choice;
    const CursorColors c = cursor_tab::colours_for_background(b);
    // Brightness of the outline by the Rec. 709 luma weights, in which green counts most. The
    // weights add up to 1, so white gives 1, black gives 0, and 0.5 splits light from dark. The
    // outline must contrast with the ground: a dark background expects more than 0.5, a light one
    // does not.
    const float rim = 0.2126f * c.rim.r + 0.7152f * c.rim.g + 0.0722f * c.rim.b;
    EXPECT_EQ(rim > 0.5f, k.light_rim) << k.what;
    EXPECT_EQ(c.accent, c.click) << k.what;
    EXPECT_EQ(c.fill.a, 1.0f) << k.what;
  }
  Background blue;
  blue.choice = Background::Solid{Color::bytes(0x10, 0x20, 0x80)};
  const CursorColors c = cursor_tab::colours_for_background(blue);
  EXPECT_EQ(c.fill, Color::bytes(0x10, 0x20, 0x80)) << "the body is the background's own colour";
  EXPECT_GT(c.accent.b, c.fill.b) << "the accent moves toward white on a dark ground";
}

// The list is open when the user opened it or when at least one sound is set. The second rule has
// to look at every sound, so the case sets the one in the last row, Fast move, and nothing else.
TEST(PointerOwnSounds, TheListOpensForAnySetSoundAndLabelsTheFile) {
  CustomSounds none;
  EXPECT_FALSE(cursor_tab::own_sounds_open(false, none));
  EXPECT_TRUE(cursor_tab::own_sounds_open(true, none));
  CustomSounds whoosh;
  whoosh.whoosh = "/tmp/air.wav";
  EXPECT_TRUE(cursor_tab::own_sounds_open(false, whoosh)) << "a Fast move sound alone opens the list";
  EXPECT_EQ(cursor_tab::own_sound_rows().back().label, "Fast move");
  EXPECT_EQ(cursor_tab::sound_file_label(std::nullopt), "Built-in");
  // A path that ends in a slash has no file name to show, so it reads the same as no file at all.
  EXPECT_EQ(cursor_tab::sound_file_label(std::filesystem::path("/a/b/")), "Built-in");
  EXPECT_EQ(cursor_tab::sound_file_label(std::filesystem::path("/a/pop.wav")), "pop.wav");
  // The byte 0xFF can never occur in UTF-8, so the label shows U+FFFD (EF BF BD) in its place and
  // stays valid text. The literals are split before the "d" because a hex escape takes in every
  // hex digit that follows it: "\xffd" would be read as one escape.
  EXPECT_EQ(cursor_tab::sound_file_label(std::filesystem::path("/a/b\xff" "d.wav")), "b\xEF\xBF\xBD" "d.wav");
  const auto r = cursor_tab::sound_file_request();
  EXPECT_EQ(r.title, "Choose a sound");
  ASSERT_EQ(r.filters.size(), 1u);
  // Compared as a vector, so the order of the extensions counts as well as their presence.
  EXPECT_EQ(r.filters[0].extensions, (std::vector<std::string>{"wav", "m4a", "mp3", "aiff", "aif", "caf", "aac", "flac"}));
}

// The key codes are the recorder's: a 0, h 4, z 6, c 8.
KeyPress press(std::string c, std::vector<std::string> mods, double t) {
  static const std::map<std::string, std::int64_t> kCodes{{"a", 0}, {"h", 4}, {"z", 6}, {"c", 8}};
  KeyPress k;
  // The code is looked up before `c` is moved from on the next line; the other way round the key
  // could be gone. `at` throws for a letter that is not in the table, so a new letter in a test
  // needs its code added there.
  k.key_code = kCodes.at(c);
  k.characters = std::move(c);
  k.modifiers = std::move(mods);
  k.time_ms = t;
  return k;
}

// Equal shortcuts are counted together and the most used comes first. Here command+Z has 3
// presses, command+A and command+C have 1 each, and H without a modifier is left out, which makes
// three entries from six presses.
TEST(PointerKeys, RecordedShortcutsCountAndSort) {
  const std::vector<KeyPress> keys{press("c", {"command"}, 0),   press("z", {"command"}, 100),
                                   press("z", {"command"}, 200), press("z", {"command"}, 300),
                                   press("a", {"command"}, 400), press("h", {}, 500)};
  const auto combos = cursor_tab::recorded_shortcuts(keys);
  ASSERT_EQ(combos.size(), 3u) << "a plain letter is typing, not a shortcut";
  EXPECT_EQ(combos[0].second, 3u);
  // The recorded character is a small "z" and the label shows a capital. The rest of the label is
  // left open here.
  EXPECT_NE(combos[0].first.find('Z'), std::string::npos) << combos[0].first;
  EXPECT_LT(combos[1].first, combos[2].first) << "equal counts by their label";
}

}  // namespace

namespace test {
namespace {

using PointerCardsDrawn = PanelFixture;

TEST_F(PointerCardsDrawn, AHiddenPointerShowsOnlyItsSwitchAndKeysStayOffered) {
  open_project();
  // The style is copied, changed and handed back through `set_style`, so the project takes the
  // change as an edit under a label.
  Style hidden = editor.project->style;
  hidden.cursor.visible = false;
  editor.project->set_style(hidden, "Show the pointer");
  editor.project->seal();
  editor.tab = InspectorTab::Pointer;
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-hidden.png").string()));
  EXPECT_TRUE(node("The pointer is hidden in the whole video."));
  EXPECT_FALSE(node("Signature")) << "no gallery for a hidden pointer";
  EXPECT_FALSE(node("Clicks"));
  EXPECT_TRUE(in_view("Keys on screen"));
}

TEST_F(PointerCardsDrawn, EachCardChangeIsOneStepUnderItsLabel) {
  open_project();
  editor.tab = InspectorTab::Pointer;
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-style-card.png").string()));
  // Read before the first click, so each later comparison concerns one click alone. Slipping
  // another edit in between would shift every count below it.
  std::size_t steps = editor.project->journal.entries.size();
  const auto* print = in_view("Print");
  ASSERT_TRUE(print);
  click(print->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Pointer style");
  // The click style came along with the theme inside the same step, so one undo can take both
  // back.
  EXPECT_EQ(editor.project->style.cursor.click_style, ClickStyle::Burst);

  const auto* ring = in_view("Ring");
  ASSERT_TRUE(ring);
  click(ring->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Click effect");
  // The theme is now Print, whose own click is Burst, and Ring was just chosen over it. The note
  // therefore names both.
  EXPECT_TRUE(node("Print comes with Burst. Double-clicks play twice; right-clicks draw dashed."));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-clicks-card.png").string()));

  // One click switches the sounds on and picks Crisp. Two fields change, yet the journal may grow
  // by one entry only.
  click_control("Crisp");
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Click sound");
  EXPECT_TRUE(editor.project->style.audio.clicks.enabled);
  EXPECT_EQ(editor.project->style.audio.clicks.sound, ClickSound::Crisp);

  click_control("Keys on screen");
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Keys on screen");
  EXPECT_TRUE(editor.project->style.overlays.shortcuts.enabled);
  EXPECT_TRUE(in_view("Look"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-keys-card.png").string()));
  click_control("Light");
  // The keycap look carries the same label as the switch before it, so the label alone cannot tell
  // the two apart. The count shows that the second edit is a step of its own and is not merged
  // into the first.
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Keys on screen");
  EXPECT_EQ(editor.project->style.overlays.shortcuts.theme, KeycapTheme::Light);
  click_control("Light");
  EXPECT_EQ(editor.project->journal.entries.size(), steps) << "the same choice again changes nothing";
}


TEST_F(PointerCardsDrawn, AnOwnSoundIsChosenAndPutBackAsCursorSoundsSteps) {
  const std::filesystem::path pop = dir / "pop.wav";
  // Stands in for the system's file dialog: it answers with `pop` and remembers the titles it was
  // asked with, which are checked further down.
  ScriptedChooser chooser(std::vector<std::filesystem::path>{pop});
  open_project();
  ASSERT_TRUE(open_more_section(InspectorTab::Pointer, "Click sounds"));
  EXPECT_FALSE(node("Built-in")) << "the list is closed while no own sound is set";
  click_control("Your own sounds");
  // All seven choosers read "Built-in", so the label does not say which one is found. The checks
  // below expect it to be the click sound's; a chooser placed ahead of that one would make the
  // wait for `custom.click` run out.
  const auto* moment = scrolled_to("Built-in");
  ASSERT_TRUE(moment) << "seven choosers reading Built-in";
  std::size_t steps = editor.project->journal.entries.size();
  click(moment->rect.center());
  // The chosen file arrives on some later frame, so frames are drawn until it does. The limit of
  // 2000 keeps a lost answer from hanging the run, and the assertion after the loop reports it.
  for (int i = 0; i < 2000 && !editor.project->style.audio.clicks.custom.click; ++i) frame();
  ASSERT_TRUE(editor.project->style.audio.clicks.custom.click);
  EXPECT_EQ(*editor.project->style.audio.clicks.custom.click, pop);
  EXPECT_EQ(chooser.asked(), std::vector<std::string>{"Choose a sound"});
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Cursor sounds");
  frame();
  EXPECT_TRUE(in_view("pop.wav"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-own-sounds.png").string()));
  // Switching the list off while a sound is set opens it again.
  click_control("Your own sounds");
  frame();
  EXPECT_TRUE(node("pop.wav"));
  const auto* reset = in_view("Use the built-in sound");
  ASSERT_TRUE(reset);
  click(reset->rect.center());
  frame();
  EXPECT_FALSE(editor.project->style.audio.clicks.custom.click);
  // Since the count was last checked, the switch of the list was clicked and the sound put back.
  // One new entry for both shows that opening or closing the list is not an edit.
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Cursor sounds");
  EXPECT_TRUE(node("Built-in")) << "a list shown open stays open after its last sound goes";
}

TEST_F(PointerCardsDrawn, TheSoundAndKeysSectionsEditAsOneStepEach) {
  open_project();
  ASSERT_TRUE(open_more_section(InspectorTab::Pointer, "Click sounds"));
  std::size_t steps = editor.project->journal.entries.size();
  click_control("Dip under speech");
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Dip under speech");
  // The setting starts switched on, so one click turns it off.
  EXPECT_FALSE(editor.project->style.audio.clicks.duck);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-click-sounds.png").string()));

  // Two items are named "Keys on screen": the card's switch and the header of the finer section.
  // `scrolled_to` goes by name alone and could stop at the switch, so this loop also asks for the
  // header's role. It takes the header once its middle lies between 130 and 500, where it can be
  // clicked, and otherwise turns the wheel over the panel, at most 40 times.
  const ui_kit::AccessNode* keys = nullptr;
  for (int i = 0; i < 40 && !keys; ++i) {
    for (const auto& a : host.access_nodes())
      if (a.label == "Keys on screen" && a.role == ui_kit::Role::CollapsingHeader && a.rect.center().y > 130 &&
          a.rect.center().y < 500)
        keys = &a;
    if (!keys) {
      ui_kit::FrameInput in;
      in.pointer = {1100, 300};
      in.scroll = {0, -60.0f};
      frame(in);
      frame();
    }
  }
  ASSERT_TRUE(keys) << "the keys section's header";
  // No frame is drawn between finding the header and this click, so its place is still the one on
  // screen.
  click(keys->rect.center());
  frame();
  EXPECT_TRUE(scrolled_to("Recorded shortcuts"));
  EXPECT_TRUE(node("No key presses were recorded (nothing was typed while recording)."))
      << "the fixture's recording has no key presses";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-keys-more.png").string()));
}

TEST_F(PointerCardsDrawn, MatchBackgroundSetsTheFourColoursAsOneStep) {
  open_project();
  // Written straight into the style, which adds nothing to the journal. The count taken below then
  // belongs to the button alone.
  editor.project->style.background.choice = Background::Solid{Color::bytes(0x10, 0x30, 0x80)};
  ASSERT_TRUE(open_more_section(InspectorTab::Pointer, "Colours and looks"));
  std::size_t steps = editor.project->journal.entries.size();
  click_control("Match background");
  ASSERT_TRUE(editor.project->style.cursor.colors);
  const CursorColors set = *editor.project->style.cursor.colors;
  EXPECT_EQ(set.fill, Color::bytes(0x10, 0x30, 0x80));
  EXPECT_EQ(set.rim, Color::bytes(0xf7, 0xf5, 0xf2)) << "a light outline on a dark ground";
  EXPECT_EQ(set.accent, set.click);
  EXPECT_GT(set.accent.b, set.fill.b) << "the accent moves toward white";
  EXPECT_EQ(editor.project->journal.entries.size(), ++steps);
  EXPECT_EQ(head(), "Cursor colours");
  // Again: the same colours, so no further step.
  click_control("Match background");
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
  EXPECT_EQ(*editor.project->style.cursor.colors, set);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-match-background.png").string()));
}

// A picture background is matched by the picture's main colour, read off
// the UI thread and applied on a later frame as one step; a picture that
// cannot be read gives the stage's colours.
TEST_F(PointerCardsDrawn, MatchBackgroundReadsAPictureBackgroundsMainColour) {
  open_project();
  const Color green = Color::bytes(0x2a, 0x6f, 0x3b);
  std::vector<std::uint8_t> rgba;
  // 12 by 8 pixels of four bytes each, all of one colour. A flat picture has just one possible
  // main colour, so the result can be compared exactly.
  for (int i = 0; i < 12 * 8; ++i) rgba.insert(rgba.end(), {0x2a, 0x6f, 0x3b, 255});
  auto png = exporting::encode_png(rgba, 12, 8);
  ASSERT_TRUE(png);
  // The stream is a temporary: it is closed and flushed at the end of this statement, so the whole
  // file is on disk before the button has it read.
  std::ofstream(folder / "backdrop.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  ASSERT_TRUE(open_more_section(InspectorTab::Pointer, "Colours and looks"));
  struct Case {
    const char* what;
    std::filesystem::path path;
    Color fill;
  };
  const Case cases[] = {
      {"a picture beside the project, by its main colour", "backdrop.png", green},
      {"a picture that is not there: the stage's colours", folder / "gone.png", Color::bytes(0x1c, 0x12, 0x18)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    editor.project->style.background.choice = Background::Image{k.path};
    // Counted anew for each case. The two cases must give different colours, because matching to
    // the colours already set adds no step.
    const std::size_t steps = editor.project->journal.entries.size();
    click_control("Match background");
    // Waiting only ends the reading of the picture. The colours are applied by a frame drawn after
    // it, hence the frames that follow.
    cursor_tab::wait_for_picture_colour(host);
    frame();
    frame();
    ASSERT_TRUE(editor.project->style.cursor.colors);
    const CursorColors set = *editor.project->style.cursor.colors;
    EXPECT_EQ(set.fill, k.fill);
    EXPECT_EQ(set.rim, Color::bytes(0xf7, 0xf5, 0xf2)) << "a light outline on a dark ground";
    EXPECT_EQ(set.accent, set.click);
    EXPECT_EQ(editor.project->journal.entries.size(), steps + 1);
    EXPECT_EQ(head(), "Cursor colours");
  }
  // A background changed while its picture is read is not matched.
  const CursorColors before = *editor.project->style.cursor.colors;
  const std::size_t steps = editor.project->journal.entries.size();
  editor.project->style.background.choice = Background::Image{"backdrop.png"};
  // `click_control` is not used here because it draws another frame after the click, and the
  // colours could be applied in it before the background is changed below. The button is still in
  // view from the last case.
  const auto* button = node_with_role("Match background", ui_kit::Role::Button);
  ASSERT_TRUE(button);
  click(button->rect.center());  // the read starts on the release
  editor.project->style.background.choice = Background::Solid{Color::bytes(0xf0, 0xf0, 0xf0)};
  cursor_tab::wait_for_picture_colour(host);
  frame();
  frame();
  EXPECT_EQ(*editor.project->style.cursor.colors, before);
  EXPECT_EQ(editor.project->journal.entries.size(), steps);
}

}  // namespace
}  // namespace test
}  // namespace palvoro
