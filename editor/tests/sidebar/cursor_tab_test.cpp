/*
 * Exercises the pointer controls at two levels. The plain tests build CursorSettings or Style on
 * the stack, call the functions behind the tab and compare the returned rows, offers, texts and
 * times. The drawn tests go through PanelFixture: they change the project, run frames, find
 * widgets by their accessibility label, click them and read the project back. There the journal
 * length is the main measure: an edit by the user adds exactly one entry, while saving a look or
 * playing on the try pad adds none. One test opens a real window on its own X server and skips
 * itself where the tools for that are absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "compositor/src/export/stills.h"
#include "compositor/src/style/gallery.h"
#include "editor/src/sidebar/cursor_tab.h"
#include "editor/src/sidebar/pointer_cards.h"
#include "editor/src/sidebar/pointer_controls.h"
#include "platform/src/cursor/cursor_source.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/theme.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/testing/raster.h"

namespace palvoro {
namespace {

// Keeps the rows in their display order, so comparing the result with a list checks missing rows,
// extra rows and order in one go.
std::vector<std::string> labels(const inspector::SettingGroup& g) {
  std::vector<std::string> out;
  for (const auto& r : g.rows) out.push_back(r.label);
  return out;
}
// The result refers into gs, so the vector has to outlive it. An unknown title records a test
// failure and yields an empty group, which keeps the function returning a valid reference.
const inspector::SettingGroup& group(const std::vector<inspector::SettingGroup>& gs, std::string_view title) {
  for (const auto& g : gs)
    if (g.title == title) return g;
  // Static because it is returned by reference; an ordinary local would be gone by the time the
  // caller reads it.
  static const inspector::SettingGroup none{};
  ADD_FAILURE() << "no group " << title;
  return none;
}

// Starts every case from fresh default settings, changes one field and compares the one group that
// depends on it. The number of groups stays six throughout: a setting adds or removes rows, not
// whole groups.
TEST(PointerSettingGroups, RowsFollowTheClickTiltHidingAndStyle) {
  using V = std::vector<std::string>;
  struct Case {
    const char* what;
    // A plain function pointer is enough since the lambdas in the table capture nothing.
    void (*set)(CursorSettings&);
    std::string_view group;
    V rows;
  };
  // The pairs show which row hangs on which value. Ripple adds "Pull" and "Spread" to the two rows
  // Ring has, velocity tilt adds "Max tilt" and "Sensitivity", and switching off hiding while
  // typing removes just "After". The Animation cases differ in the rows that belong to the style,
  // such as "Magnify" for the loupe.
  const Case cases[] = {
      {"ripple click", [](CursorSettings& c) { c.click_style = ClickStyle::Ripple; }, "Click details",
       V{"Length", "Pull", "Spread", "Press"}},
      {"ring click", [](CursorSettings& c) { c.click_style = ClickStyle::Ring; }, "Click details", V{"Length", "Press"}},
      {"velocity tilt", [](CursorSettings& c) { c.rotation_mode = RotationMode::Velocity; }, "Tilt",
       V{"Mode", "Max tilt", "Sensitivity", "Resting angle"}},
      {"directional tilt", [](CursorSettings& c) { c.rotation_mode = RotationMode::Directional; }, "Tilt",
       V{"Mode", "Resting angle"}},
      {"typing hides", [](CursorSettings& c) { c.hide_while_typing = true; }, "Hide",
       V{"While typing", "After", "When idle", "Loop", "Stop before end"}},
      {"typing does not hide", [](CursorSettings& c) { c.hide_while_typing = false; }, "Hide",
       V{"While typing", "When idle", "Loop", "Stop before end"}},
      {"comet", [](CursorSettings& c) { c.theme = CursorTheme::Comet; }, "Animation",
       V{"Intensity", "Calm", "Trail length", "Trail width", "Morph shapes", "Fade in and out", "Click flash"}},
      {"spotlight", [](CursorSettings& c) { c.theme = CursorTheme::Spotlight; }, "Animation",
       V{"Intensity", "Calm", "Spotlight size", "Dim", "Morph shapes", "Fade in and out", "Click flash"}},
      {"halo", [](CursorSettings& c) { c.theme = CursorTheme::Dot; }, "Animation",
       V{"Intensity", "Calm", "Morph shapes", "Breathing", "Fade in and out", "Click flash"}},
      {"loupe", [](CursorSettings& c) { c.theme = CursorTheme::Loupe; }, "Animation",
       V{"Intensity", "Calm", "Magnify", "Lens size", "Morph shapes", "Fade in and out", "Click flash"}},
  };
  for (const Case& k : cases) {
    CursorSettings c;
    k.set(c);
    // Handed to setting_groups by reference as storage for a stepper; this test does not look at
    // what ends up in it.
    std::int32_t keys = 0;
    const auto groups = cursor_tab::setting_groups(c, keys);
    EXPECT_EQ(groups.size(), 6u);
    EXPECT_EQ(labels(group(groups, k.group)), k.rows) << k.what;
  }
}

// The controls in the rows are bound to the settings passed in, so writing through a control
// changes c itself. That also means c and keys have to live as long as the groups are used.
TEST(PointerSettingGroups, RowsWriteTheirOwnKey) {
  CursorSettings c;
  // Set before the groups are built, because the row list is made for the click style of that
  // moment. With Ripple, row 0 is "Length" and row 1 is "Pull".
  c.click_style = ClickStyle::Ripple;
  std::int32_t keys = 0;
  const auto groups = cursor_tab::setting_groups(c, keys);
  // The variable went in as 0, so the 3 was written by setting_groups.
  EXPECT_EQ(keys, 3) << "the stepper starts at the stored count";
  const auto& clicks = group(groups, "Click details");
  // The ripple's own length, not the other click styles'.
  std::get<SettingControl::Float64Slider>(clicks.rows[0].control.kind).value() = 1200;
  EXPECT_EQ(c.ripple_ms, 1200);
  // 450 is the value a fresh CursorSettings has here; still finding it shows that the ripple's
  // slider did not write the shared length.
  EXPECT_EQ(c.click_effect_ms, 450);
  const auto& pull = std::get<SettingControl::Float64Slider>(clicks.rows[1].control.kind);
  // The scale affects the display alone: a stored share of 0.4 would read as 40.
  EXPECT_EQ(pull.scale, 100) << "shown as a percentage of the stored share";
  // Header switches reach the pointer's own flags.
  auto& shadow = group(groups, "Shadow");
  // Checked with ASSERT because the next line calls it.
  ASSERT_TRUE(shadow.enabled);
  shadow.enabled() = false;
  EXPECT_FALSE(c.shadow);
  // The segmented choices clamp an index past their last option.
  const auto& vectors = std::get<SettingControl::Choice>(group(groups, "Drawing").rows[0].control.kind);
  // Index 7 lies beyond the choices and ends at the last one, Always, instead of storing a value
  // outside the enum. Index 0 then makes the round trip through set and get.
  vectors.set(7);
  EXPECT_EQ(c.vector_cursors, VectorCursors::Always);
  vectors.set(0);
  EXPECT_EQ(vectors.get(), 0u);
}

// Tile 0 stands for the effect being off and the others for a style. Picking a style has to set
// both the style and the switch, or a click after "None" would choose a style that stays
// invisible.
TEST(PointerClickTiles, NoneSwitchesTheEffectOffAndAStyleBackOn) {
  CursorSettings c;
  const auto& tiles = cursor_tab::click_tiles();
  EXPECT_EQ(tiles[0].name, "None");
  EXPECT_EQ(tiles[1].name, "Ring");
  cursor_tab::pick_click_tile(c, tiles[3]);  // Ripple
  EXPECT_TRUE(c.click_effect);
  EXPECT_EQ(c.click_style, ClickStyle::Ripple);
  cursor_tab::pick_click_tile(c, tiles[0]);
  EXPECT_FALSE(c.click_effect);
  // click_style holds some style even while the effect is off, so a tile that compared the style
  // alone would light up next to "None". Counting over all tiles catches that.
  const auto on = std::count_if(tiles.begin(), tiles.end(), [&](const auto& t) { return cursor_tab::click_tile_on(c, t); });
  EXPECT_EQ(on, 1) << "only None shows as picked while the effect is off";
  EXPECT_TRUE(cursor_tab::click_tile_on(c, tiles[0]));
}

TEST(PointerStyleGallery, TwelveOfferedStylesNoneRetired) {
  // A set, so the count of 12 below means twelve different styles, not twelve places in the rows.
  std::set<CursorTheme> seen;
  for (const auto& row : cursor_tab::style_rows())
    for (CursorTheme t : row.styles) {
      EXPECT_FALSE(cursor_gallery::is_retired(t)) << cursor_gallery::display_name(t);
      seen.insert(t);
    }
  EXPECT_EQ(seen.size(), 12u);
  EXPECT_FALSE(seen.count(CursorTheme::Light)) << "a project on Light keeps it but the gallery does not offer it";
}

}  // namespace
}  // namespace palvoro

// The Pointer tab's own controls: the hard-to-see cards and their fixes, the
// spring presets and step response, and saved looks.
namespace palvoro {
namespace {

using compositor::cursor::RecordedCursor;
using cursor_tab::Fix;

// Each case sets the pointer size, the vector setting, the recorded pointers and the zoom, and
// names the one card expected. The function returns a single offer, so the cases also fix which
// finding wins when two apply.
TEST(PointerFixCards, TheFirstSizeFindingPicksItsTextAndButton) {
  struct Case {
    const char* what;
    double size;
    VectorCursors vectors;
    std::vector<RecordedCursor> captured;
    double zoom;
    // An empty title means that no card is expected. An empty button means a card that only
    // informs, and it goes with Fix::None. text_part is matched as a part of the text, not the
    // whole.
    std::optional<std::string> title, text_part, button;
    Fix fix;
  };
  // A 32 × 32 picture captured at scale 1 is drawn 2.5× larger at size 40
  // under a 2× zoom; a 120 px one was enlarged on the recording machine.
  const RecordedCursor low{1, 32, 32, false}, low_vector{1, 32, 32, true}, big{1, 120, 120, false};
  // For the small pointer, 20 of the 1920 width set below is 1.04 %, shown as 1.0 %. The soft
  // cases turn on whether a crisp shape can still help: under Never the offer is to switch vector
  // cursors on, but under Always that is already done and the plain picture stays soft, so the
  // offer is a smaller size. A pointer of size 20 that is also soft gets the soft card, so
  // softness is looked at first.
  const Case cases[] = {
      {"small pointer", 20, VectorCursors::WhenLowRes, {}, 1, "The cursor is hard to see", "only 1.0 % of",
       "Use the standard size", Fix::StandardSize},
      {"soft, a drawn shape exists", 40, VectorCursors::Never, {low, low_vector}, 2,
       "The recorded cursor will look soft", "up to 2.5× larger", "Use crisp vector cursors", Fix::VectorAlways},
      {"soft, drawn shapes already always on", 40, VectorCursors::Always, {low, low_vector}, 2,
       "The recorded cursor will look soft", "up to 2.5× larger", "Make the cursor smaller", Fix::Smaller},
      {"soft, no drawn shape", 40, VectorCursors::Never, {low}, 2, "The recorded cursor will look soft", "2.5×",
       "Make the cursor smaller", Fix::Smaller},
      {"soft and small: only the first", 20, VectorCursors::Never, {RecordedCursor{0.25, 8, 8, false}}, 1,
       "The recorded cursor will look soft", "larger", "Make the cursor smaller", Fix::Smaller},
      {"enlarged on the recording machine, no drawn shape", 48, VectorCursors::Always, {big}, 1,
       "A large pointer was recorded", "3.0× the usual size", std::nullopt, Fix::None},
      {"enlarged, with a drawn shape", 48, VectorCursors::Always, {RecordedCursor{3, 120, 120, true}}, 1,
       "A large pointer was recorded", "3.0×", "Use vector cursors at your size", Fix::VectorAlways},
      {"nothing to say", 48, VectorCursors::WhenLowRes, {RecordedCursor{2, 48, 48, true}}, 1, std::nullopt, std::nullopt,
       std::nullopt, Fix::None},
  };
  for (const Case& k : cases) {
    Style style = Style::defaults();
    // Set explicitly because the percentage in the small pointer's text depends on the frame size.
    style.width = 1920, style.height = 1080;
    style.cursor.size = k.size;
    style.cursor.vector_cursors = k.vectors;
    const auto offer = cursor_tab::visibility_offer(style, k.captured, k.zoom);
    // ASSERT stops the test here when the two disagree, so the lines after the continue can read
    // both optionals.
    ASSERT_EQ(offer.has_value(), k.title.has_value()) << k.what;
    if (!offer) continue;
    EXPECT_EQ(offer->title, *k.title) << k.what;
    // The full text is added to the message, since a failed search would otherwise print just a
    // position.
    EXPECT_NE(offer->text.find(*k.text_part), std::string::npos) << k.what << ": " << offer->text;
    EXPECT_EQ(offer->button, k.button) << k.what;
    EXPECT_EQ(offer->fix, k.fix) << k.what;
    EXPECT_EQ(offer->text.find("macOS"), std::string::npos) << "this desktop's words";
  }
  Style hidden = Style::defaults();
  // Half the size that brings up the small pointer card above, so it is the visible flag that
  // keeps the card away.
  hidden.cursor.size = 10;
  hidden.cursor.visible = false;
  EXPECT_FALSE(cursor_tab::visibility_offer(hidden, {}, 1)) << "a hidden pointer needs no card";
}

// apply_fix edits the settings and returns the label for the undo step, which the drawn test
// further down finds in the journal.
TEST(PointerFixCards, FixesAndTheirUndoLabels) {
  CursorSettings c;
  c.size = 40;
  EXPECT_EQ(cursor_tab::apply_fix(c, Fix::Smaller), "Fix cursor size");
  // The size goes from 40 to 30, and the second use stops at the floor of 24.
  EXPECT_EQ(c.size, 30);
  cursor_tab::apply_fix(c, Fix::Smaller);
  EXPECT_EQ(c.size, 24) << "never below 24";
  cursor_tab::apply_fix(c, Fix::StandardSize);
  EXPECT_EQ(c.size, 48);
  c.vector_cursors = VectorCursors::Never;
  cursor_tab::apply_fix(c, Fix::VectorAlways);
  EXPECT_EQ(c.vector_cursors, VectorCursors::Always);
  // Gives the pointer colours of its own first, so that there is something for ThemeColours to
  // clear. An empty colors means the style's colours apply.
  c.colors = CursorColors{};
  EXPECT_EQ(cursor_tab::apply_fix(c, Fix::ThemeColours), "Cursor colours");
  EXPECT_FALSE(c.colors);
}

TEST(PointerFixCards, ColoursTooAlikeAreCaughtOnlyOnAShownPointer) {
  // Builds a pointer whose own colours differ just in fill and rim; the two remaining colours
  // repeat the fill, so they bring in no further difference.
  const auto colours = [](Color fill, Color rim) {
    CursorSettings c;
    c.colors = CursorColors{fill, rim, fill, fill};
    return c;
  };
  const Color white = Color::bytes(255, 255, 255), light = Color::bytes(225, 225, 225), black = Color::bytes(0, 0, 0);
  EXPECT_TRUE(cursor_tab::contrast_offer(colours(white, light)));
  EXPECT_FALSE(cursor_tab::contrast_offer(colours(white, black)));
  // The same pair of colours that raised the offer above, so the hidden pointer is the one
  // difference.
  CursorSettings hidden = colours(white, light);
  hidden.visible = false;
  EXPECT_FALSE(cursor_tab::contrast_offer(hidden));
  EXPECT_FALSE(cursor_tab::contrast_offer(CursorSettings{})) << "the style's own colours are not checked";
  // The usual contrast formula adds 0.05 to both luminances: (1 + 0.05) / (0 + 0.05) = 21, the
  // largest ratio there is.
  EXPECT_NEAR(cursor_tab::contrast_ratio(white, black), 21, 1e-9);
  // Colours that are not numbers are read as black, never a crash.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Black against black gives 0.05 / 0.05 = 1. A NaN that got through would make every comparison
  // false, so it has to be replaced before the ratio is formed.
  EXPECT_NEAR(cursor_tab::contrast_ratio(Color{nan, nan, nan, 1}, black), 1, 1e-9);
}

// The response is sampled 120 times a second from 0 towards a target of 1, so index 120 is the
// position after one second. settled_step is an index into those samples and stays empty when the
// spring has not settled in that time.
TEST(PointerSpring, StepResponseAndSettleText) {
  const auto spring = [](double k, double d, double m) {
    SpringConfig s;
    s.stiffness = k, s.damping = d, s.mass = m;
    return s;
  };
  const auto medium = cursor_tab::step_response(spring(340, 60, 3));
  ASSERT_TRUE(medium.settled_step);
  EXPECT_EQ(medium.positions[0], 0);
  EXPECT_NEAR(medium.positions[120], 1, 0.02);
  // The expected text is worked out from the measured step, so this checks the conversion to
  // milliseconds and not how fast the spring is.
  EXPECT_EQ(cursor_tab::settle_text(medium),
            fmt::format("settles in {} ms", std::lround(*medium.settled_step * 1000.0 / 120)));
  // Damping 1 with stiffness 20 and mass 6 gives a damping ratio of 1 / (2·√120), about 0.05. Such
  // a spring swings for many seconds, so no settling step is found.
  EXPECT_EQ(cursor_tab::settle_text(cursor_tab::step_response(spring(20, 1, 6))), "slower than 1 s");
  cursor_tab::SpringAnswer at49;
  // Set by hand to pin the rounding: 49 · 1000 / 120 = 408.3, shown as 408.
  at49.settled_step = 49;
  EXPECT_EQ(cursor_tab::settle_text(at49), "settles in 408 ms");
  // The damping ratio is 14 / (2·√(120 · 1.5)), about 0.52. Anything below 1 passes the target
  // before it comes to rest, and the curve has to show that instead of being cut off at 1.
  const auto floaty = cursor_tab::step_response(spring(120, 14, 1.5));
  EXPECT_GT(*std::max_element(floaty.positions.begin(), floaty.positions.end()), 1.0) << "a soft spring overshoots";
}

TEST(PointerSpring, PresetsMatchOnlyExactValues) {
  SpringConfig s;
  s.stiffness = 470, s.damping = 70, s.mass = 3;
  EXPECT_EQ(spring_presets::matching(s), 0u);
  EXPECT_EQ(spring_presets::presets()[*spring_presets::matching(s)].label, "Smooth");
  s.mass = 2.9;
  EXPECT_FALSE(spring_presets::matching(s));
  EXPECT_EQ(spring_presets::hover_text(spring_presets::presets()[3]), "Stiffness 120, damping 14, mass 1.5");
  // Choosing "Custom" starts from the medium spring; a built-in feel drops it.
  CursorSettings c;
  // Feel 3 is the pointer's own spring and stores one in movement_spring; preset 1 is the one it
  // starts from. Feel 2 clears the spring again and sets smoothing to Rapid, so a leftover spring
  // cannot decide which feel is shown.
  cursor_tab::set_movement_feel(c, 3);
  ASSERT_TRUE(c.movement_spring);
  EXPECT_EQ(spring_presets::matching(*c.movement_spring), 1u);
  EXPECT_EQ(cursor_tab::movement_feel(c), 3u);
  cursor_tab::set_movement_feel(c, 2);
  EXPECT_FALSE(c.movement_spring);
  EXPECT_EQ(c.smoothing, CursorSmoothing::Rapid);
}

// can_save has two reasons to refuse, a full list and a look that is already stored. The test
// brings them about one at a time.
TEST(PointerSavedLooks, SavingIsOfferedUpToTwelveAndNamesByStyle) {
  CursorSettings c;
  c.theme = CursorTheme::Dot;
  editor::SavedLook other;
  other.theme = CursorTheme::Dot;
  // The difference matters: if these looks equalled the pointer's, can_save would refuse because
  // of the duplicate and the limit would go untested.
  other.click_style = ClickStyle::Mark;  // differs from the pointer's click
  std::vector<editor::SavedLook> looks(11, other);
  EXPECT_TRUE(cursor_looks::can_save(looks, c));
  looks.push_back(other);
  EXPECT_FALSE(cursor_looks::can_save(looks, c)) << "twelve is the most";
  // Back to two looks, so the new one gets number 3. "Halo" is the shown name of CursorTheme::Dot.
  looks.resize(2);
  const editor::SavedLook made = cursor_looks::new_look(looks, c);
  EXPECT_EQ(made.name, "Halo 3");
  EXPECT_TRUE(cursor_looks::same_look(made, c));
  looks.push_back(made);
  EXPECT_FALSE(cursor_looks::can_save(looks, c)) << "the pointer's look is saved already";
  // Applying takes the look's style, colours, animation and click, drawn crisp.
  editor::SavedLook coloured = made;
  coloured.theme = CursorTheme::Comet;
  coloured.colors = CursorColors{};
  CursorSettings d;
  d.vector_cursors = VectorCursors::Never;
  // Makes sure the two differ beforehand; otherwise the match after apply would prove nothing.
  EXPECT_FALSE(cursor_looks::same_look(coloured, d));
  cursor_looks::apply(coloured, d);
  EXPECT_TRUE(cursor_looks::same_look(coloured, d));
  // Started as Never, so the value comes from apply. It is not part of the look comparison checked
  // above and needs its own line.
  EXPECT_EQ(d.vector_cursors, VectorCursors::Always);
}

}  // namespace

namespace test {
namespace {

// Runs the pointer tab in the fixture's editor. open_colours opens the section with the colours,
// the looks and the try pad, and returns false when it could not, so callers assert on it.
class PointerTabDrawn : public PanelFixture {
 protected:
  bool open_colours() { return open_more_section(InspectorTab::Pointer, "Colours and looks"); }
};

TEST_F(PointerTabDrawn, AHardToSeePointerIsFixedInOneStepAndTheCardGoes) {
  open_project();
  Style small = editor.project->style;
  small.cursor.size = 20;
  // Goes through set_style, as an edit in the editor would, and therefore leaves a journal entry
  // of its own.
  editor.project->set_style(small, "Pointer size");
  editor.tab = InspectorTab::Pointer;
  // The card comes into being when the panel is drawn, so frames have to run between the change of
  // size and the search for its nodes.
  frame();
  frame();
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-fix-card.png").string()));
  ASSERT_TRUE(node("The cursor is hard to see"));
  const auto* fix = node("Use the standard size");
  ASSERT_TRUE(fix);
  // Taken after the set-up edit, so the difference below counts the click alone.
  const std::size_t before = editor.project->journal.entries.size();
  click(fix->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Fix cursor size");
  EXPECT_EQ(editor.project->style.cursor.size, 48);
  // The card depends on the current size; at 48 the finding is gone and so is the card, with no
  // dismissing step.
  EXPECT_FALSE(node("The cursor is hard to see"));
}

TEST_F(PointerTabDrawn, ALookIsSavedToTheDataFolderAndAppliedFromItsChip) {
  // Points the data folder at a temporary directory before the editor touches the looks, so the
  // test neither reads nor overwrites the looks of whoever runs it. The directory is declared
  // first and is therefore destroyed last, after both environment variables.
  TempDir data{"looks"};
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  ScopedEnv appdata{"APPDATA", std::nullopt};
  open_project();
  ASSERT_TRUE(open_colours());
  const auto* save = scrolled_to("Save look");
  ASSERT_TRUE(save);
  const std::size_t before = editor.project->journal.entries.size();
  click(save->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before) << "saving a look changes nothing in the project";
  const auto file = editor::looks_path();
  ASSERT_TRUE(file && std::filesystem::exists(*file));
  // Reads the file from disk and parses it again, so the test sees what a later start of the
  // editor would load and not the list in memory.
  auto saved = editor::looks_from_text(*fsutil::read_file(*file));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->size(), 1u);
  // The chip carries the look's name as its label; taking it from the file avoids repeating the
  // naming rule here.
  const std::string name = (*saved)[0].name;
  EXPECT_FALSE(node("Save look")) << "the pointer's look is saved now";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-saved-look.png").string()));
  // Another style, then the chip brings the saved look back in one step.
  const auto* spotlight = in_view("Spotlight");
  ASSERT_TRUE(spotlight);
  click(spotlight->rect.center());
  frame();
  // The saved look must really have been replaced, or the chip would have nothing to bring back.
  ASSERT_EQ(editor.project->style.cursor.theme, CursorTheme::Spotlight);
  const auto* chip = scrolled_to(name);
  ASSERT_TRUE(chip) << name;
  // Counted anew after the Spotlight pick, which made an entry itself.
  const std::size_t picked = editor.project->journal.entries.size();
  click(chip->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), picked + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Cursor colours");
  EXPECT_EQ(editor.project->style.cursor.theme, (*saved)[0].theme);
  // Applying a look also switches vector cursors on, as in the plain test of cursor_looks::apply.
  EXPECT_EQ(editor.project->style.cursor.vector_cursors, VectorCursors::Always);
}

// Each colour row's screen picker sits inside the sidebar, beside its swatch.
TEST_F(PointerTabDrawn, ThePickButtonsStayInsideTheSidebar) {
  open_project();
  ASSERT_TRUE(open_colours());
  // The section header stands in for the sidebar's width: its left and right edges are the limits
  // for the buttons.
  const auto* header = node("Colours and looks");
  ASSERT_TRUE(header);
  ASSERT_TRUE(scrolled_to("Click"));
  std::vector<const ui_kit::AccessNode*> picks;
  for (const auto& n : host.access_nodes())
    if (n.label == "Pick from the screen") picks.push_back(&n);
  // One button for each of the four colours in CursorColors. Without the count the loop below
  // would pass on an empty list.
  ASSERT_EQ(picks.size(), 4u);
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-pick-buttons.png").string()));
  for (const auto* p : picks) {
    EXPECT_GE(p->rect.min.x, header->rect.min.x) << p->rect.min.x;
    EXPECT_LE(p->rect.max.x, header->rect.max.x) << p->rect.max.x << " past " << header->rect.max.x;
  }
}

TEST_F(PointerTabDrawn, DrawingComesLastAfterTheSoundsAndTheKeys) {
  open_project();
  editor.tab = InspectorTab::Pointer;
  inspector::request_open_more(host, InspectorTab::Pointer);
  // Scrolls down to the last group first, so that the groups above it and this one are among the
  // nodes when their positions are read.
  ASSERT_TRUE(scrolled_to("Drawing"));
  // The lowest node of each name: the keys card above has its own "Keys on
  // screen" row.
  auto lowest = [&](std::string_view label) -> std::optional<float> {
    std::optional<float> y;
    for (const auto& a : host.access_nodes())
      if (a.label == label && (!y || a.rect.min.y > *y)) y = a.rect.min.y;
    return y;
  };
  const auto sounds = lowest("Click sounds"), keys = lowest("Keys on screen"), shadow = lowest("Shadow"),
             drawing = lowest("Drawing");
  ASSERT_TRUE(sounds && keys && shadow && drawing);
  EXPECT_LT(*shadow, *sounds);
  EXPECT_LT(*sounds, *keys);
  EXPECT_LT(*keys, *drawing) << "the Drawing group comes after Keys on screen";
}

TEST_F(PointerTabDrawn, AnOwnSpringShowsItsRowsAndPlotAndAPresetIsOneStep) {
  open_project();
  Style own = editor.project->style;
  // Feel 3 gives the pointer a spring of its own, which brings up the rows and the plot of the
  // spring editor.
  cursor_tab::set_movement_feel(own.cursor, 3);
  editor.project->set_style(own, "Cursor movement");
  // The set-up edit carries the same label, "Cursor movement", as the preset click later on.
  // Sealing it first closes that step, so the click has to show up as an entry of its own.
  editor.project->seal();
  editor.tab = InspectorTab::Pointer;
  inspector::request_open_more(host, InspectorTab::Pointer);
  const auto* movement = in_view("Movement");
  ASSERT_TRUE(movement);
  EXPECT_TRUE(movement->selected) << "Movement starts open";
  const auto* snappy = in_view("Snappy");
  ASSERT_TRUE(snappy) << "the preset row of the spring editor";
  const ui_kit::AccessNode* plot = nullptr;
  for (const auto& n : host.access_nodes())
    if (n.label.starts_with("settles in ")) plot = &n;
  EXPECT_TRUE(plot) << "the step plot says how fast the medium spring settles";
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-movement.png").string()));
  const std::size_t before = editor.project->journal.entries.size();
  click(snappy->rect.center());
  frame();
  EXPECT_EQ(editor.project->journal.entries.size(), before + 1);
  EXPECT_EQ(*editor.project->journal.head_label(), "Cursor movement");
  ASSERT_TRUE(editor.project->style.cursor.movement_spring);
  // Index 4 is "Snappy"; all three values must have been written exactly, since matching accepts
  // nothing near.
  EXPECT_EQ(spring_presets::matching(*editor.project->style.cursor.movement_spring), 4u);
}

}  // namespace
}  // namespace test
}  // namespace palvoro

namespace palvoro {
namespace {

// The scale is 0.6 of the pointer size, held between 16 and 57.6 points, over the 32 units of a
// sprite. Size 48 gives 28.8 / 32 = 0.9; size 24 would give 14.4 and becomes 16 / 32 = 0.5. NaN
// falls back to the result for 48.
TEST(PointerTryPad, ScaleLifetimesAndShapes) {
  EXPECT_FLOAT_EQ(cursor_tab::pad_scale(24), 0.5f) << "14.4 pt is raised to the 16 pt floor";
  EXPECT_FLOAT_EQ(cursor_tab::pad_scale(120), 1.8f) << "57.6 pt is the ceiling";
  EXPECT_NEAR(cursor_tab::pad_scale(48), 0.9f, 1e-6);
  EXPECT_FLOAT_EQ(cursor_tab::pad_scale(std::numeric_limits<double>::quiet_NaN()), 0.9f);

  struct Life {
    ClickStyle style;
    double seconds;
  };
  // Two different lengths, so it shows which one a style uses: Ripple takes its own 700 ms and the
  // others follow the 400 ms. Ring and Burst last exactly that long, Circle 0.85 of it, Focus 2.2,
  // Label 2.9 and Mark 3.3 times as long.
  CursorSettings c;
  c.click_effect_ms = 400;
  c.ripple_ms = 700;
  for (const Life& l : {Life{ClickStyle::Circle, 0.34}, Life{ClickStyle::Ripple, 0.7}, Life{ClickStyle::Ring, 0.4},
                        Life{ClickStyle::Burst, 0.4}, Life{ClickStyle::Focus, 0.88}, Life{ClickStyle::Label, 1.16},
                        Life{ClickStyle::Mark, 1.32}}) {
    c.click_style = l.style;
    EXPECT_NEAR(cursor_tab::click_life(c), l.seconds, 1e-9) << int(l.style);
  }
  // A negative length could come from a stored project; the result stays above zero, so it can be
  // divided by.
  c.click_effect_ms = -5;
  c.click_style = ClickStyle::Ring;
  EXPECT_NEAR(cursor_tab::click_life(c), 0.001, 1e-12) << "at least a millisecond";

  // The trail's life is its length times the intensity: 300 ms · 0.5 = 0.15 s. Calm brings it down
  // to 0.05 s.
  c.animation.trail_ms = 300;
  c.animation.intensity = 0.5;
  EXPECT_NEAR(cursor_tab::trail_life(c), 0.15, 1e-9);
  c.animation.calm = true;
  EXPECT_NEAR(cursor_tab::trail_life(c), 0.05, 1e-9) << "a calm pointer keeps the shortest trail";

  using S = cursor_shapes::Shape;
  struct Where {
    ui_kit::Vec2 at;
    S shape;
  };
  // For a pad 200 wide the lines of text run from x = 14 to 14 + 0.55 · 200 = 124, and the edge
  // itself still counts: 124 is an I-beam, 125 an arrow. The button gives the hand, and everything
  // else, such as the strip left of the text, the arrow.
  for (const Where& w : {Where{{20, 20}, S::PointingHand}, Where{{90, 40}, S::PointingHand}, Where{{30, 60}, S::IBeam},
                         Where{{14 + 0.55f * 200, 76}, S::IBeam}, Where{{14 + 0.55f * 200 + 1, 60}, S::Arrow},
                         Where{{10, 60}, S::Arrow}, Where{{150, 20}, S::Arrow}})
    EXPECT_EQ(cursor_tab::pad_shape(w.at, 200), w.shape) << w.at.x << "," << w.at.y;
}

// In a real window: over the pad the desktop shows no pointer of its own
// (its pointer picture is blank) and the pad's drawn pointer is where the
// pointer is; off the pad the desktop's pointer is back.
TEST(PointerTryPad, InAWindowThePadsPointerStandsInForTheDesktops) {
  // The shell's command -v finds the tool without running it. The checks that follow skip as well,
  // so a machine without a display does not report a failure.
  if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool is not installed";
  // The pointer is the display's one: the test moves it on a display of its own.
  auto server = platform::testing::XvfbServer::start();
  if (!server) GTEST_SKIP() << "no private X server: " << server.error().to_string();
  auto cursors = platform::cursor::CursorSource::open();
  if (!cursors) GTEST_SKIP() << "no pointer pictures here: " << cursors.error().message();
  ui_kit::Host host;
  ui_kit::install(host);
  const ui_kit::Vec2 size{320, 160};
  auto win = ui_kit::Window::open(host, "Try it here pad", size);
  if (!win) GTEST_SKIP() << "no window here: " << win.error().to_string();
  CursorSettings c = CursorSettings::style_default();
  // Without click effects the ink near the pointer can only come from the drawn pointer.
  c.click_effect = false;
  const ui_kit::Rect pad = ui_kit::Rect::from_size({20, 30}, {280, 92});
  std::vector<std::uint8_t> pixels;
  int w = 0, h = 0;
  ui_kit::Color panel{};
  // Runs one full frame: input, the pad, present. The capture has to be asked for before present
  // and read after it, so keep is looked at twice. panel records the background colour for the
  // pixel comparison.
  auto draw = [&](bool keep) {
    ui_kit::FrameInput in = (*win)->poll(0.05);
    in.screen = size;
    ui_kit::Ui ui = host.begin_frame(in);
    panel = ui_kit::theme(ui).panel_bg;
    ui_kit::Ui area = ui.child(pad);
    cursor_tab::try_pad(area, c);
    host.end_frame();
    if (keep) (*win)->capture_next_frame();
    (*win)->present(ui_kit::Color::rgb(0x202020));
    if (keep) pixels = (*win)->read_pixels(w, h);
  };
  auto desktop_pointer_pixels = [&] {
    auto shape = (*cursors)->current_shape();
    EXPECT_TRUE(shape.has_value());
    std::size_t n = 0;
    if (shape)
      for (std::size_t i = 3; i < shape->rgba.size(); i += 4) n += shape->rgba[i] != 0;
    return n;
  };
  // Moves the real pointer to a place inside the window: xdotool waits until the window exists,
  // raises it and takes x and y relative to it. The frames afterwards give the window time to
  // receive the movement and to change the desktop's pointer.
  auto move_to = [&](int x, int y) {
    const std::string move = "xdotool search --sync --name 'Try it here pad' windowraise %1 mousemove --window %1 " +
                             std::to_string(x) + " " + std::to_string(y);
    ASSERT_EQ(std::system(move.c_str()), 0);
    for (int i = 0; i < 6; ++i) draw(false);
  };
  // Shows the window before xdotool looks for it by name.
  for (int i = 0; i < 3; ++i) draw(false);
  // Over the pad, right of its lines.
  const int px = int(pad.min.x) + 220, py = int(pad.min.y) + 30;
  move_to(px, py);
  ASSERT_TRUE(host.find_access("Try it here"));
  EXPECT_EQ(desktop_pointer_pixels(), 0u) << "the desktop draws no pointer over the pad";
  draw(true);
  // One pixel per point; the loop below uses window positions as pixel positions and relies on it.
  ASSERT_EQ(w, int(size.x));
  // The pad's own pointer lies just below and right of the pointer's spot.
  int drawn = 0;
  for (int y = py; y < py + 20; ++y)
    for (int x = px; x < px + 12; ++x) {
      const std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      // Adds one for a pixel whose red and green together differ from the panel by more than 60,
      // so faint edges do not count. More than 20 of the 240 pixels looked at must differ.
      drawn += std::abs(int(p[0]) - int(panel.r)) + std::abs(int(p[1]) - int(panel.g)) > 60;
    }
  EXPECT_GT(drawn, 20) << "the pad draws its pointer there";
  auto png = exporting::encode_png(pixels, std::uint32_t(w), std::uint32_t(h));
  ASSERT_TRUE(png);
  const char* gallery = std::getenv("PALVORO_UI_GALLERY");
  const test::TempDir dir{"trypad"};
  // With the gallery variable set the picture is kept there; otherwise it goes into a directory
  // that lasts as long as the test.
  const std::filesystem::path shots = gallery ? std::filesystem::path(gallery) : dir.path();
  std::ofstream(shots / "pointer-try-pad-window.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  // Off the pad the desktop's pointer is back.
  move_to(int(pad.min.x) + 140, 10);
  EXPECT_GT(desktop_pointer_pixels(), 0u);
}

TEST(PointerTryPad, OldTrailPointsAndClicksAreDropped) {
  CursorSettings c;
  c.click_style = ClickStyle::Ring;
  c.click_effect_ms = 500;
  c.animation.trail_ms = 200;
  cursor_tab::PadState pad;
  pad.trail = {{0.0, {1, 1}}, {0.9, {2, 2}}, {1.0, {3, 3}}};
  pad.clicks = {{0.4, {1, 1}, false}, {0.6, {2, 2}, true}};
  // At time 1.0 the trail keeps 0.2 s and the clicks 0.5 s. The point from 0.0 and the click from
  // 0.4, which is 0.6 s old, go; the click from 0.6 is 0.4 s old and stays. The on_button flag
  // tells which click was left.
  cursor_tab::age_pad(pad, c, 1.0);
  ASSERT_EQ(pad.trail.size(), 2u);
  EXPECT_EQ(pad.trail.front().time, 0.9);
  ASSERT_EQ(pad.clicks.size(), 1u);
  EXPECT_TRUE(pad.clicks.front().on_button);
}

// Asks for the same sprite twice within a frame and again over three frames. Style, shape and
// colours together decide which picture it is: changing the shape or one colour gives another
// picture, asking again gives the same one.
TEST(PointerTryPad, ASpriteIsDrawnOncePerStyleShapeAndColours) {
  ui_kit::Host host;
  const CursorColors colours = cursor_tab::shown_colours(CursorSettings::style_default());
  CursorColors other = colours;
  other.fill = Color::rgba(1, 0, 0, 1);
  cursor_tab::PadSprite first, again, hand, red;
  for (int frame = 0; frame < 3; ++frame) {
    ui_kit::Ui ui = host.begin_frame({});
    first = cursor_tab::pad_sprite(ui, CursorTheme::Signature, cursor_shapes::Shape::Arrow, colours);
    again = cursor_tab::pad_sprite(ui, CursorTheme::Signature, cursor_shapes::Shape::Arrow, colours);
    hand = cursor_tab::pad_sprite(ui, CursorTheme::Signature, cursor_shapes::Shape::PointingHand, colours);
    red = cursor_tab::pad_sprite(ui, CursorTheme::Signature, cursor_shapes::Shape::Arrow, other);
    host.end_frame();
  }
  // Checked first, because two zero ids would also be equal and the next line would pass without
  // any picture.
  ASSERT_NE(first.picture, 0u);
  EXPECT_EQ(first.picture, again.picture);
  const ui_kit::Picture* picture = ui_kit::find_picture(host, first.picture);
  ASSERT_TRUE(picture);
  // The generation would rise if the picture were uploaded anew, so 1 shows that the later frames
  // reused it.
  EXPECT_EQ(picture->generation, 1u) << "drawn once over three frames";
  EXPECT_EQ(picture->width, 64) << "32 units at two pixels a unit";
  EXPECT_NE(hand.picture, first.picture);
  EXPECT_NE(red.picture, first.picture);
  EXPECT_FLOAT_EQ(first.size.y, 32);
}

}  // namespace

namespace test {
namespace {

using PointerPadDrawn = PointerTabDrawn;

// Follows one visit to the pad: untouched, a click on its button, a click beside it, and the
// pointer leaving. The checks read the shapes the host was given to draw, and the journal length
// must be the same at the end.
TEST_F(PointerPadDrawn, ThePadShowsThePointerAndClickAndEditsNothing) {
  open_project();
  Style labelled = editor.project->style;
  // Label draws its effect as text, which can be looked for among the shapes.
  labelled.cursor.click_style = ClickStyle::Label;
  labelled.cursor.click_effect = true;
  editor.project->set_style(labelled, "Click effect");
  editor.project->seal();
  ASSERT_TRUE(open_colours());
  const auto* pad = scrolled_to("Try it here");
  ASSERT_TRUE(pad);
  // Compares the whole text, so "CLICK" is not satisfied by "CLICK  Button".
  auto text_shown = [&](std::string_view text) {
    return std::any_of(host.shapes().begin(), host.shapes().end(), [&](const ui_kit::Shape& s) {
      return s.kind == ui_kit::ShapeKind::Text && s.text == text;
    });
  };
  auto sprite_shown = [&] {
    return std::any_of(host.shapes().begin(), host.shapes().end(), [](const ui_kit::Shape& s) {
      // The pad's sprite is told from other pictures by the prefix of its name.
      return s.kind == ui_kit::ShapeKind::Picture && s.text.starts_with("cursor-pad:");
    });
  };
  frame();
  EXPECT_TRUE(text_shown("Try it here"));
  EXPECT_FALSE(sprite_shown());
  EXPECT_EQ(host.cursor(), ui_kit::CursorShape::Arrow);
  const std::size_t steps = editor.project->journal.entries.size();
  // An offset from the pad's corner that lies on the button, within the area where pad_shape gives
  // the pointing hand.
  const ui_kit::Vec2 on_button{pad->rect.min.x + 40, pad->rect.min.y + 28};
  click(on_button);
  // The click is followed by a frame that keeps the pointer on the pad. A plain frame() has no
  // pointer over it, as the checks before and after this show.
  ui_kit::FrameInput stay;
  stay.pointer = on_button;
  frame(stay);
  EXPECT_TRUE(sprite_shown());
  EXPECT_FALSE(text_shown("Try it here")) << "the pad draws its own pointer instead";
  EXPECT_EQ(host.cursor(), ui_kit::CursorShape::Hidden) << "and the system's pointer is hidden over it";
  EXPECT_TRUE(text_shown("CLICK  Button"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "pointer-try-pad.png").string()));
  // Beside the button the label says only CLICK.
  const ui_kit::Vec2 beside{pad->rect.min.x + 150, pad->rect.min.y + 30};
  click(beside);
  stay.pointer = beside;
  frame(stay);
  EXPECT_TRUE(text_shown("CLICK"));
  // Leaving the pad: the clicks live on without the pointer.
  frame();
  EXPECT_FALSE(sprite_shown());
  EXPECT_TRUE(text_shown("CLICK"));
  EXPECT_EQ(host.cursor(), ui_kit::CursorShape::Arrow) << "the system's pointer is back off the pad";
  EXPECT_EQ(editor.project->journal.entries.size(), steps) << "trying the pointer edits nothing";
}

}  // namespace
}  // namespace test
}  // namespace palvoro
