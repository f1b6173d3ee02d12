/*
 * Checks the editor's sidebar logic mostly without drawing it: tab and card decisions, the commit
 * of style edits into the undo journal, the lookup tables behind the tabs, saved callout styles,
 * and gallery thumbnails. The tab tests carry one InspectorState from frame to frame through Root,
 * since the outcome depends on what earlier frames saw. The commit tests share an EditorState
 * whose clock is a plain number the test moves by hand. The saved-style tests point APPDATA at a
 * temporary folder, and the thumbnail tests poll, wait for the background job, then poll again to
 * collect its pictures.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "base/testing/testing.h"
#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/sidebar/captions_tab.h"
#include "editor/src/sidebar/frame_tab.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/sidebar/motion_feel.h"
#include "editor/src/sidebar/zoom_tab.h"
#include "editor/src/session/settings_search.h"
#include "project/src/document.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro {
namespace {

using inspector::InspectorState;

SelectedItem item(SelectionKind k, std::uint64_t id) { return {k, id}; }

// The root's decisions as the editor frame makes them, one frame at a time.
struct Root {
  // Kept between calls to frame(), so a selection is judged against the frames before it and not
  // on its own.
  InspectorState s;
  InspectorTab current = InspectorTab::Frame, previous = InspectorTab::Frame;
  // follow_selection runs first because it may change current, and decide_card has to judge the
  // card against the tab that results. While a full-column mode is open the card decision is not
  // asked for at all and the answer is false.
  bool frame(const std::vector<SelectedItem>& selection, bool mode_open = false) {
    inspector::follow_selection(s, {current, previous}, selection, mode_open, false);
    if (mode_open) return false;
    return inspector::decide_card(s, current, selection);
  }
};

// Covers the round trip Pointer, Callouts, Pointer: a selection of one kind pulls its tab forward,
// and an empty selection hands back the tab that was current before.
TEST(InspectorRoot, TheSelectionMovesToItsTabAndBack) {
  Root r;
  r.current = InspectorTab::Pointer;
  EXPECT_FALSE(r.frame({}));
  const std::vector<SelectedItem> callout{item(SelectionKind::Callout, 7)};
  EXPECT_TRUE(r.frame(callout));
  EXPECT_EQ(r.current, InspectorTab::Callouts);
  EXPECT_EQ(inspector::back_text(r.s, r.current), "Back to Pointer");
  EXPECT_TRUE(r.frame(callout)) << "the card stays while the selection does";
  // The back row clears the selection: the earlier tab returns.
  EXPECT_FALSE(r.frame({}));
  EXPECT_EQ(r.current, InspectorTab::Pointer);

  // Two zooms move to Zoom; a zoom with a callout leaves the tab alone.
  EXPECT_TRUE(r.frame({item(SelectionKind::Zoom, 1), item(SelectionKind::Zoom, 2)}));
  EXPECT_EQ(r.current, InspectorTab::Zoom);
  // Clearing the zooms returns to Pointer first. The mixed selection on the next frame then has to
  // leave Pointer in place, which shows that the kinds must agree before a selection moves the
  // tab.
  r.frame({});
  r.frame({item(SelectionKind::Zoom, 1), item(SelectionKind::Callout, 7)});
  EXPECT_EQ(r.current, InspectorTab::Pointer);
}

TEST(InspectorRoot, ARailChoiceHidesTheCardUntilTheSelectionChanges) {
  Root r;
  const std::vector<SelectedItem> callout{item(SelectionKind::Callout, 7)};
  EXPECT_TRUE(r.frame(callout));
  // The selection is passed in along with the chosen tab, so the state can tell on the next frame
  // that this same callout must not pull the tab back or show its card.
  inspector::choose_tab(r.s, {r.current, r.previous}, InspectorTab::Zoom, callout);
  EXPECT_FALSE(r.frame(callout));
  EXPECT_EQ(r.current, InspectorTab::Zoom);
  EXPECT_EQ(r.previous, InspectorTab::Callouts);
  // Callout 8 is of the same kind as callout 7 but has another id; that alone counts as a changed
  // selection and ends the hiding.
  EXPECT_TRUE(r.frame({item(SelectionKind::Callout, 8)}));
  EXPECT_EQ(r.current, InspectorTab::Callouts);

  // A tab made current from elsewhere (a command) also hides the card.
  r.current = InspectorTab::Frame;
  EXPECT_FALSE(r.frame({item(SelectionKind::Callout, 8)}));
}

TEST(InspectorRoot, NarrationLinesOnTheNarratorTabShowThePaneNotACard) {
  Root r;
  EXPECT_FALSE(r.frame({item(SelectionKind::NarrationClip, 3)}));
  EXPECT_EQ(r.current, InspectorTab::Narrator);
  // Adding a zoom makes the selection mixed, so a card is due even though Narrator is still the
  // current tab.
  EXPECT_TRUE(r.frame({item(SelectionKind::NarrationClip, 3), item(SelectionKind::Zoom, 1)}))
      << "with other items a card shows";
}

TEST(InspectorRoot, AFullColumnModeKeepsTheTabsAsideAndGivesThemBack) {
  Root r;
  r.current = InspectorTab::Zoom;
  r.frame({});
  r.frame({}, true);
  EXPECT_EQ(r.current, InspectorTab::Parts);
  // The second open frame matters: if it stored the current tab again, Parts would replace Zoom as
  // the tab to return to, and the last check would fail.
  r.frame({}, true);
  EXPECT_EQ(r.current, InspectorTab::Parts);
  r.frame({});
  EXPECT_EQ(r.current, InspectorTab::Zoom);
}

TEST(InspectorRoot, ASettingFoundByNameOpensItsTabAndPage) {
  const auto table = settings_search::table();
  // Returns the first row with the wanted place outside section 1, or table.size() when there is
  // none. Callers must compare the result with the size before indexing, as the ASSERT_LT below
  // does.
  const auto find = [&](std::uint8_t place) {
    for (std::size_t i = 0; i < table.size(); ++i)
      if (table[i].place == place && table[i].section != 1) return i;
    return table.size();
  };
  ui_kit::Host host;
  Root r;
  const std::vector<SelectedItem> callout{item(SelectionKind::Callout, 7)};
  EXPECT_TRUE(r.frame(callout));
  const std::size_t more = find(1);
  ASSERT_LT(more, table.size());
  // Revealing a row does two things: it switches the tab to the row's section, and for this place
  // it leaves an open request in the host, which take_open_request then collects.
  inspector::reveal(r.s, {r.current, r.previous}, host, more);
  EXPECT_EQ(std::uint8_t(r.current), table[more].section);
  EXPECT_TRUE(inspector::take_open_request(host, r.current)) << "its More settings open";
  // The callout is still selected, so the reveal has to act like a choice on the rail; otherwise
  // this frame would jump back to Callouts and cover the setting just found.
  EXPECT_FALSE(r.frame(callout)) << "the selection's card stays hidden";
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i].place == 2) {
      inspector::reveal(r.s, {r.current, r.previous}, host, i);
      EXPECT_EQ(r.current, InspectorTab::Words);
      EXPECT_TRUE(r.s.caption_style_open);
      break;
    }
  // A row past the table changes nothing.
  const InspectorTab was = r.current;
  // table.size() is the first index outside the table, the nearest value that must be refused.
  inspector::reveal(r.s, {r.current, r.previous}, host, table.size());
  EXPECT_EQ(r.current, was);
}

// The expected slots fit (height - 26) / 9, capped at 50: 400 gives 374 / 9 = 41.56, 350 gives 36,
// 476 gives exactly 50, and 900 stays at 50. Labels need a slot of 36, so at 349, where the slot
// is 323 / 9 = 35.89, they go.
TEST(InspectorRoot, RailSlots) {
  EXPECT_NEAR(inspector::rail_slot(400), 374.0f / 9, 1e-4);
  EXPECT_TRUE(inspector::rail_labels(inspector::rail_slot(400)));
  EXPECT_FLOAT_EQ(inspector::rail_slot(350), 36);
  EXPECT_TRUE(inspector::rail_labels(inspector::rail_slot(350)));
  EXPECT_FALSE(inspector::rail_labels(inspector::rail_slot(349)));
  EXPECT_FLOAT_EQ(inspector::rail_slot(476), 50);
  EXPECT_FLOAT_EQ(inspector::rail_slot(900), 50);
}

// ---- The one commit path

class InspectorCommit : public ::testing::Test {
 protected:
  // Built afresh for each test with an empty recording and the default style. The clock lambda
  // reads ms through this, so a test advances time by changing ms and no test has to sleep.
  void SetUp() override {
    state = EditorState::make(Project::create("/nonexistent/recording", 10000, {}), LoadedRecording{}, Style::defaults(),
                              std::nullopt);
    state.clock_source = [this] { return ms; };
  }
  std::size_t steps() const { return state.journal.entries.size(); }
  // The journal may have no head label; an empty string then lets the tests compare without a null
  // check.
  std::string head() const { return state.journal.head_label() ? *state.journal.head_label() : ""; }
  EditorState state;
  InspectorState s;
  double ms = 1000;
};

// A reset overrides the label handed in, and without a label the tab supplies the wording. The
// wording follows the tab and not the field: the Words cases also edit corner_radius, yet are
// recorded as captions.
TEST_F(InspectorCommit, EachChangeIsOneStepUnderItsLabel) {
  struct Case {
    InspectorTab tab;
    std::optional<std::string> label;
    bool reset;
    std::string expected;
  };
  const Case cases[] = {
      {InspectorTab::Frame, "Corners", false, "Corners"},
      {InspectorTab::Frame, std::nullopt, false, "Change style"},
      {InspectorTab::Frame, "Corners", true, "Reset settings"},
      {InspectorTab::Words, std::nullopt, false, "Captions"},
      {InspectorTab::Words, "Caption look", true, "Reset captions"},
  };
  for (const Case& c : cases) {
    Style working = state.style;
    working.corner_radius += 3;
    // A full second separates the cases, against about 17 ms between the frames of the slider drag
    // further down, so each edit stands as a step of its own.
    ms += 1000;
    const std::size_t before = steps();
    EXPECT_TRUE(inspector::commit_style(state, s, c.tab, working, {c.label, c.reset, std::nullopt}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(head(), c.expected);
  }
  // An unchanged copy without a label records nothing.
  ms += 1000;
  const std::size_t before = steps();
  EXPECT_FALSE(inspector::commit_style(state, s, InspectorTab::Frame, state.style, {}));
  EXPECT_EQ(steps(), before);
}

TEST_F(InspectorCommit, APreviewShowsOnlyWithoutACommit) {
  Style hovered = state.style;
  hovered.padding = 0.2f;
  // The working copy equals the current style, so there is nothing to commit and the hovered style
  // may show. It lives in preview_style beside the real style, which is why the journal stays
  // empty.
  EXPECT_FALSE(inspector::commit_style(state, s, InspectorTab::Frame, state.style, {std::nullopt, false, hovered}));
  ASSERT_TRUE(state.preview_style);
  EXPECT_TRUE(s.preview_active);
  EXPECT_EQ(steps(), 0u);
  // A frame that commits drops it, and so does a frame that offers none.
  Style working = state.style;
  working.padding = 0.1f;
  // Both a real change and a hovered style are offered in the same frame. The commit wins and the
  // preview already on show is removed.
  EXPECT_TRUE(inspector::commit_style(state, s, InspectorTab::Frame, working, {"Padding", false, hovered}));
  EXPECT_FALSE(state.preview_style);
  // The preview is put back first, so that the next call, which offers none, has something to
  // clear.
  inspector::commit_style(state, s, InspectorTab::Frame, state.style, {std::nullopt, false, hovered});
  EXPECT_TRUE(state.preview_style);
  inspector::commit_style(state, s, InspectorTab::Frame, state.style, {});
  EXPECT_FALSE(state.preview_style);
  EXPECT_FALSE(s.preview_active);
}

// Same-labelled edits in quick succession merge into one step. Forty frames at 1/60 s move the
// radius from 22 to 22 + 39 = 61, and a single undo must return to 22, the value before the drag,
// not to 60.
TEST_F(InspectorCommit, ASliderDraggedOverFortyFramesIsOneStep) {
  for (int f = 0; f < 40; ++f) {
    Style working = state.style;
    working.corner_radius = 22.0f + float(f);
    inspector::commit_style(state, s, InspectorTab::Frame, working, {"Corners", false, std::nullopt});
    ms += 1000.0 / 60;
  }
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(state.style.corner_radius, 61.0f);
  ASSERT_TRUE(state.undo());
  EXPECT_EQ(state.style.corner_radius, 22.0f);
}

// ---- Tables

TEST(InspectorTables, FramePresetsAndFrameRates) {
  Style s = Style::defaults();
  // Slightly off on purpose: these values still match preset 2, so the comparison has a tolerance.
  // Moving the padding from 0.072 to 0.08 is enough to leave it.
  s.padding = 0.072f, s.corner_radius = 21.6f, s.shadow.intensity = 0.61f;
  EXPECT_EQ(frame_tab::current_preset(s), 2u);
  s.padding = 0.08f;
  EXPECT_EQ(frame_tab::current_preset(s), std::nullopt);
  s.padding = 0, s.corner_radius = 0, s.shadow.intensity = 0.03f;
  EXPECT_EQ(frame_tab::current_preset(s), std::nullopt);
  // Comparisons with NaN are false, so a test written as "not too far off" could let NaN match by
  // accident; no preset may be reported here.
  s.shadow.intensity = std::nanf("");
  EXPECT_EQ(frame_tab::current_preset(s), std::nullopt);
  // 25 shares choice 1 with 30 and not choice 0 with 24, although 24 is closer, so this is not a
  // search for the nearest rate.
  for (auto [fps, shown] : {std::pair{25u, 1u}, {120u, 3u}, {24u, 0u}, {50u, 2u}, {30u, 1u}})
    EXPECT_EQ(frame_tab::frame_rate_choice(fps), shown) << fps;
}

// At a width of 340, three tiles of 108 with two gaps of 8 fill the row exactly, as do six
// swatches of 50 with five such gaps. The height 61 is 108 at 16:9, 60.75, rounded.
TEST(InspectorTables, TileSizesAndGradientPresets) {
  EXPECT_EQ(frame_tab::gallery_tile(340).x, 108);
  EXPECT_EQ(frame_tab::gallery_tile(340).y, 61);
  EXPECT_EQ(frame_tab::swatch_tile(340).x, 50);
  EXPECT_EQ(frame_tab::swatch_tile(340).y, 36);
  const auto& presets = frame_tab::gradient_presets();
  ASSERT_EQ(presets.size(), 12u);
  // Follows one preset all the way: the table row becomes a Background holding a three-stop
  // gradient, and background_source then has to recognise that background as source 1.
  const Background dusk = frame_tab::gradient_of(presets[3]);
  const auto* g = dusk.as<Background::Gradient>();
  ASSERT_TRUE(g);
  ASSERT_EQ(g->stops.size(), 3u);
  EXPECT_FLOAT_EQ(g->stops[1].at, 0.5f);
  EXPECT_FLOAT_EQ(g->angle_deg, 160);
  EXPECT_EQ(g->stops[0].color, Color::bytes(0x31, 0x2E, 0x81));
  EXPECT_EQ(frame_tab::background_source(dusk), 1);
  // Featured starts with the desktop picture, then the drawn stage.
  const auto featured = frame_tab::gallery_entries(0);
  ASSERT_GE(featured.size(), 2u);
  EXPECT_EQ(featured[0].second, "Desktop picture");
  EXPECT_EQ(featured[1].first, "stage");
}

// Starts from the defaults, where no listed tab may report a change, then alters a few fields at a
// time. s is set back to d between cases so that one case's edits do not show up in the next.
TEST(InspectorTables, ChangedGroupsPerTab) {
  const Style d = Style::defaults();
  for (InspectorTab t : {InspectorTab::Camera, InspectorTab::Sound, InspectorTab::Frame, InspectorTab::Zoom,
                         InspectorTab::Pointer, InspectorTab::Callouts, InspectorTab::Parts})
    EXPECT_TRUE(inspector::changed_groups(t, d).empty()) << int(t);
  Style s = d;
  s.camera.enabled = false;
  EXPECT_EQ(inspector::changed_groups(InspectorTab::Camera, s), std::vector<std::string_view>{"Hide everywhere"});
  s = d;
  s.shadow.blur = 10;
  s.motion_blur.enabled = false;
  EXPECT_EQ(inspector::changed_groups(InspectorTab::Frame, s).size(), 2u);
  s = d;
  s.cards.look = CalloutLook::Spotlight;
  EXPECT_TRUE(inspector::changed_groups(InspectorTab::Callouts, s).empty()) << "the look is not a finer setting";
  s.cards.dim = 0.2;
  EXPECT_EQ(inspector::changed_groups(InspectorTab::Callouts, s), std::vector<std::string_view>{"Fine-tune callouts"});
  // Springs are held against the current feel.
  s = d;
  // 125.4 still counts as the feel's own stiffness and 125.6 does not, so small rounding
  // differences do not mark the group as changed.
  s.zoom.screen_spring.stiffness = 125.4;
  EXPECT_TRUE(inspector::changed_groups(InspectorTab::Zoom, s).empty());
  s.zoom.screen_spring.stiffness = 125.6;
  EXPECT_EQ(inspector::changed_groups(InspectorTab::Zoom, s).size(), 1u);
  s = d;
  // Only the feel's name changes here, while the springs keep their default values. Measured
  // against Lively the camera spring is now off, so Animation is listed until stiffness 200 and
  // damping 16 bring it into line.
  s.motion.feel = Feel::Lively;
  EXPECT_EQ(inspector::changed_groups(InspectorTab::Camera, s), std::vector<std::string_view>{"Animation"});
  s.camera.spring.stiffness = 200, s.camera.spring.damping = 16;
  EXPECT_TRUE(inspector::changed_groups(InspectorTab::Camera, s).empty());
  // "More settings" texts.
  EXPECT_EQ(inspector::more_bar_count(false, 0, 5), "5 more");
  // With no changes the flag decides between the total and an empty text; with changes, their
  // number is shown instead of the total.
  EXPECT_EQ(inspector::more_bar_count(true, 0, 5), "");
  EXPECT_EQ(inspector::more_bar_count(true, 2, 5), "2 changed");
}

TEST(InspectorTables, MotionFeels) {
  for (Feel f : {Feel::Off, Feel::Calm, Feel::Lively, Feel::Crisp}) {
    Style s = Style::defaults();
    // Gives the optional spring a value beforehand, so the last check in the loop proves that
    // apply clears it and does not merely leave it unset.
    s.cursor.movement_spring = SpringConfig{};
    s.camera.spring.mass = 4.5;
    motion_feel::apply(s, f);
    EXPECT_FALSE(motion_feel::is_modified(s)) << int(f);
    EXPECT_EQ(s.camera.spring.mass, 4.5) << "the camera's mass is never written";
    EXPECT_FALSE(s.cursor.movement_spring);
  }
  Style s = Style::defaults();
  motion_feel::apply(s, Feel::Off);
  EXPECT_EQ(s.zoom.screen_spring.stiffness, 400);
  EXPECT_EQ(s.cursor.smoothing, CursorSmoothing::Rapid);
  // The two additions build up: 400.4 is still within tolerance of the feel's 400, while 400.6 is
  // not.
  s.zoom.screen_spring.stiffness += 0.4;
  EXPECT_FALSE(motion_feel::is_modified(s));
  s.zoom.screen_spring.stiffness += 0.2;
  EXPECT_TRUE(motion_feel::is_modified(s));
}

TEST(InspectorTables, CaptionLooks) {
  for (std::size_t i = 0; i < 4; ++i) {
    CaptionStyle c;
    // An odd box colour set beforehand must not keep the look from being recognised once it has
    // been applied.
    c.pill_color.r = 0.5f;
    captions_tab::apply_look(c, i);
    EXPECT_EQ(captions_tab::current_look(c), i);
  }
  CaptionStyle c;
  captions_tab::apply_look(c, 1);
  c.text_color.g = 0.9f;
  EXPECT_EQ(captions_tab::current_look(c), std::nullopt);
  // Clean keeps the box's opacity for when the box comes back.
  captions_tab::apply_look(c, 1);
  captions_tab::apply_look(c, 0);
  EXPECT_FLOAT_EQ(c.pill_opacity, 0.6f);
}

TEST(InspectorTables, TimesColoursAndOpenRequests) {
  // 83456.7 ms is 1 min 23.4567 s. Hundredths are cut off and not rounded, giving 23.45 where
  // rounding would show 23.46. Negative and NaN times fall back to zero.
  EXPECT_EQ(zoom_tab::clock_text(83456.7), "1:23.45");
  EXPECT_EQ(zoom_tab::clock_text(-5), "0:00.00");
  EXPECT_EQ(zoom_tab::clock_text(std::nan("")), "0:00.00");
  // The input is premultiplied, so channels are divided by alpha: red 64 * 255 / 128 = 127.5
  // becomes 128, and green 32 becomes 63.75, then 64. With alpha 0 there is nothing to divide by,
  // and the channels pass through as they are.
  const Color back = inspector::from_color32({64, 32, 0, 128});
  EXPECT_FLOAT_EQ(back.r, 128.0f / 255);
  EXPECT_FLOAT_EQ(back.g, 64.0f / 255);
  EXPECT_FLOAT_EQ(back.a, 128.0f / 255);
  EXPECT_FLOAT_EQ(inspector::from_color32({10, 20, 30, 0}).g, 20.0f / 255);

  ui_kit::Host host;
  // The request is addressed to one tab and used up once. Frame asking for it must not consume it,
  // and Pointer gets it the first time but not the second.
  inspector::request_open_more(host, InspectorTab::Pointer);
  EXPECT_FALSE(inspector::take_open_request(host, InspectorTab::Frame));
  EXPECT_TRUE(inspector::take_open_request(host, InspectorTab::Pointer));
  EXPECT_FALSE(inspector::take_open_request(host, InspectorTab::Pointer));
}

TEST(InspectorTables, ResetControlEnablesOnlyWhenSomethingChanged) {
  Style s = Style::defaults();
  EXPECT_FALSE(inspector::can_reset(InspectorTab::Camera, s));
  s.camera.bubble_size = 0.4;
  EXPECT_TRUE(inspector::can_reset(InspectorTab::Camera, s));
  // A changed background belongs to neither Parts nor Narrator, so their reset stays off although
  // the style differs from the defaults.
  s.background.choice = Background::Solid{};
  EXPECT_FALSE(inspector::can_reset(InspectorTab::Parts, s));
  EXPECT_FALSE(inspector::can_reset(InspectorTab::Narrator, s));
}

// ---- Saved callout styles

class SavedCalloutStyles : public test::TempDirTest {
 protected:
  CalloutStyle named(std::string name) {
    CalloutStyle s;
    s.name = std::move(name);
    return s;
  }
  std::filesystem::path file() const { return dir() / "Palvoro" / "callout-styles.json"; }
  // Initialised while the fixture is constructed, ahead of SetUp, so dir() must already give its
  // path by then. It keeps the tests out of the user's own saved styles.
  test::ScopedEnv appdata{"APPDATA", dir().string()};
};

TEST_F(SavedCalloutStyles, SaveReplaceSuggestAndDelete) {
  EXPECT_EQ(callout_looks::suggest_name(), "My style");
  // The name is tidied before saving: outer spaces are trimmed and inner runs shrink to one space.
  auto r = callout_looks::save_style(named("  Bold   call  "));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->name, "Bold call");
  EXPECT_FALSE(r->error);
  // Names are compared without regard to case. "My STYLE" therefore takes the plain suggestion and
  // "My style 2" the next one, leaving "My style 3".
  ASSERT_TRUE(callout_looks::save_style(named("My STYLE")));
  ASSERT_TRUE(callout_looks::save_style(named("My style 2")));
  EXPECT_EQ(callout_looks::suggest_name(), "My style 3");
  r = callout_looks::save_style(named("BOLD CALL"));
  ASSERT_TRUE(r);
  // The file holds the list newest first, the replaced name moved to the front.
  const auto read = callouts::read_styles(dir() / "Palvoro");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].name, "BOLD CALL");
  EXPECT_EQ(read[1].name, "My style 2");
  EXPECT_EQ(callout_looks::saved_styles().front().name, "BOLD CALL");
  // A name of spaces is empty once trimmed, so the save is refused and the list keeps its three
  // entries.
  EXPECT_FALSE(callout_looks::save_style(named("   ")));
  EXPECT_EQ(callout_looks::saved_styles().size(), 3u);

  // delete_style gives a false result both for an unknown name and for a delete that worked, so
  // the result alone proves little. The write time shows that the unknown name left the file
  // alone, and the list length shows the real delete.
  const auto written = std::filesystem::last_write_time(file());
  EXPECT_FALSE(callout_looks::delete_style("not saved"));
  EXPECT_EQ(std::filesystem::last_write_time(file()), written);
  EXPECT_FALSE(callout_looks::delete_style("my style 2"));
  EXPECT_EQ(callouts::read_styles(dir() / "Palvoro").size(), 2u);
}

// The list holds 24 styles, newest first, so the 25th save pushes out the oldest, "Style 1". The
// result carries that name so the message can tell the user what was lost.
TEST_F(SavedCalloutStyles, The25thStyleNamesTheOneItPushedOut) {
  for (int i = 1; i <= 24; ++i) {
    auto r = callout_looks::save_style(named("Style " + std::to_string(i)));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->dropped);
  }
  auto r = callout_looks::save_style(named("Style 25"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->dropped, "Style 1");
  EXPECT_EQ(callouts::read_styles(dir() / "Palvoro").size(), 24u);
  const auto [title, detail] = callout_looks::save_message(*r);
  EXPECT_EQ(title, "Saved “Style 25”");
  ASSERT_TRUE(detail);
  EXPECT_NE(detail->find("Style 1"), std::string::npos);
}

TEST_F(SavedCalloutStyles, AFailedWriteKeepsTheStyleForTheSessionAndSaysSo) {
  // The data folder is a file: nothing can be written under it.
  std::filesystem::remove_all(dir() / "Palvoro");
  std::ofstream(dir() / "Palvoro") << "not a folder";
  auto r = callout_looks::save_style(named("Kept"));
  ASSERT_TRUE(r);
  // The result is present and carries an error at the same time: the save was accepted in memory
  // while the write failed. An empty result, as for a blank name, would mean that nothing was
  // kept.
  ASSERT_TRUE(r->error);
  const auto [title, detail] = callout_looks::save_message(*r);
  EXPECT_EQ(title, "Kept “Kept” for this session only");
  ASSERT_TRUE(detail);
  EXPECT_NE(detail->find(*r->error), std::string::npos);
  ASSERT_FALSE(callout_looks::saved_styles().empty());
  EXPECT_EQ(callout_looks::saved_styles().front().name, "Kept");
}

TEST(CalloutStyleClipboard, HoldsTheLastCopiedStyle) {
  CalloutStyle a;
  a.name = "a";
  callout_looks::set_copied_style(a);
  a.name = "b";
  callout_looks::set_copied_style(a);
  ASSERT_TRUE(callout_looks::copied_style());
  EXPECT_EQ(callout_looks::copied_style()->name, "b");
}

}  // namespace
}  // namespace palvoro

#include "compositor/src/scene/wallpapers.h"
#include "editor/src/sidebar/gallery.h"

namespace palvoro {
namespace {

// Collects the keys in the order they are delivered, which the tests below index into. EXPECT_TRUE
// is used because an ASSERT cannot appear in a function that returns a value.
std::vector<std::string> keys_sent(const gallery::RenderBackground& render) {
  std::vector<std::string> keys;
  EXPECT_TRUE(gallery::render_thumbnails(
      [&](gallery::Thumbnail t) {
        keys.push_back(t.key);
        return true;
      },
      render));
  return keys;
}

TEST(GalleryThumbnails, TheLibraryArrivesEvenWithoutARendererAndDrawnOnesWithOne) {
  test::ScopedEnv appdata{"APPDATA", std::nullopt};
  const std::size_t library_count = library::entries().size();
  EXPECT_EQ(keys_sent({}).size(), library_count);
  // With a renderer the desktop's wallpaper tile comes last, when this
  // machine's desktop settings name a wallpaper.
  const std::size_t desktop = desktop_picture::load() ? 1 : 0;
  const auto drawn = keys_sent([](const std::string&) { return std::optional<RgbaPicture>(RgbaPicture{2, 2, std::vector<std::uint8_t>(16, 255)}); });
  // Library pictures come first, then 21 drawn backgrounds from "stage" to "cobalt", then possibly
  // the desktop's own. Should the set of drawn backgrounds change, the 21 and the two 20s below
  // have to change with it.
  ASSERT_EQ(drawn.size(), library_count + 21 + desktop);
  EXPECT_EQ(drawn[library_count], "stage");
  EXPECT_EQ(drawn[library_count + 20], "cobalt");
  // A render that fails is skipped.
  EXPECT_EQ(keys_sent([](const std::string& n) {
              return n == "dusk" ? std::nullopt : std::optional<RgbaPicture>(RgbaPicture{1, 1, {0, 0, 0, 255}});
            }).size(),
            library_count + 20 + desktop);
}

TEST(GalleryThumbnails, PolledPicturesBecomeTheWindowsPictures) {
  ui_kit::Host host;
  gallery::WallpaperGallery g;
  gallery::poll_thumbnails(g, host, {}, [](const std::string&) {
    return std::optional<RgbaPicture>(RgbaPicture{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}});
  });
  // The first poll starts the job, this waits up to a minute for it, and the second poll turns the
  // results into host pictures. Without that second poll, picture() would have nothing to return.
  ASSERT_TRUE(g.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  gallery::poll_thumbnails(g, host, {});
  const auto id = gallery::picture(g, "mint");
  ASSERT_TRUE(id);
  const ui_kit::Picture* t = ui_kit::find_picture(host, *id);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->width, 2);
  // Skips the first pixel and reads the half-transparent blue one. Blue is still 255;
  // premultiplied by alpha 128 it would be 128.
  EXPECT_EQ(std::vector<std::uint8_t>(t->rgba.begin() + 4, t->rgba.end()), (std::vector<std::uint8_t>{0, 0, 255, 128}))
      << "straight alpha";
  // A full-size thumbnail becomes a picture of about a tile's size, of its
  // mean colours.
  gallery::WallpaperGallery big;
  gallery::poll_thumbnails(big, host, {}, [](const std::string&) {
    std::vector<std::uint8_t> px(320 * 180 * 4, 0);
    // Columns alternate between red 200 and 100, so halving 320 x 180 to 160 x 90 averages each
    // pair to 150. Bytes 400 to 403 checked below are pixel 100 of the first row.
    for (std::size_t i = 0; i < px.size(); i += 4) px[i] = (i / 4 % 2) ? 100 : 200, px[i + 3] = 255;
    return std::optional<RgbaPicture>(RgbaPicture{320, 180, std::move(px)});
  });
  ASSERT_TRUE(big.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  gallery::poll_thumbnails(big, host, {});
  const ui_kit::Picture* small = ui_kit::find_picture(host, *gallery::picture(big, "stage"));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 160);
  EXPECT_EQ(small->height, 90);
  EXPECT_EQ(std::vector<std::uint8_t>(small->rgba.begin() + 400, small->rgba.begin() + 404),
            (std::vector<std::uint8_t>{150, 0, 0, 255}));
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

// Uses the real renderer, so it is skipped where no device exists. Comparing the first pixel with
// the last rules out a blank or single-colour result without fixing exact colours, which could
// vary between devices.
TEST(GalleryThumbnails, DrawnBackgroundsRenderOnADeviceOfTheirOwn) {
  const gallery::RenderBackground render = gallery::gpu_renderer();
  if (!render) GTEST_SKIP() << "no graphics device on this machine";
  const auto picture = render("stage");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 320u);
  EXPECT_EQ(picture->height, 180u);
  ASSERT_EQ(picture->pixels.size(), picture->byte_size());
  EXPECT_NE(std::vector<std::uint8_t>(picture->pixels.begin(), picture->pixels.begin() + 4),
            std::vector<std::uint8_t>(picture->pixels.end() - 4, picture->pixels.end()))
      << "the stage wallpaper is not one flat colour";
}

}  // namespace
}  // namespace palvoro

namespace palvoro {
namespace {

TEST(GalleryThumbnails, ALaterGalleryTakesTheThumbnailsAlreadyMade) {
  // "cobalt" is a drawn background, so without a device it would never be made and the checks
  // below could not hold.
  if (!gallery::gpu_renderer()) GTEST_SKIP() << "no graphics device on this machine";
  ui_kit::Host host;
  gallery::WallpaperGallery first;
  gallery::poll_thumbnails(first, host, {});
  ASSERT_TRUE(first.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  gallery::poll_thumbnails(first, host, {});
  ASSERT_TRUE(gallery::picture(first, "cobalt"));
  gallery::WallpaperGallery second;
  // One poll is enough here: the finished thumbnails are taken over at once, with no job to wait
  // for, so jobs stays null and the count already matches.
  gallery::poll_thumbnails(second, host, {});
  EXPECT_FALSE(second.jobs) << "no job: nothing left to make";
  EXPECT_EQ(second.count, first.count);
  EXPECT_TRUE(gallery::picture(second, "cobalt"));
}

}  // namespace
}  // namespace palvoro
