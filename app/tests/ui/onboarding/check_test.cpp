/*
 * Runs the guide's pages and widgets through GuideDriver and checks what a person would see, hear
 * or change. A test sets up settings, devices and permissions, picks a step, draws frames, and
 * then reads the drawn text, the accessibility nodes, the settings and the effects handed back.
 * Clicks are made by label, so renaming a button or row breaks its test. Permissions are given as
 * pairs of kind and state, where state 0 means granted and a kind left out counts as not granted.
 */
#include <gtest/gtest.h>

#include "app/src/ui/onboarding/pages.h"
#include "app/src/ui/onboarding/text.h"
#include "app/tests/ui/onboarding/guide_driver.h"
#include "ui-kit/src/host/access_tree.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {
namespace {

using testing::count_kind;
using testing::GuideDriver;
using testing::snapshot_of;
using E = OnboardingEffect::Kind;

// The meter has 28 bars, and a level lights that share of them: 0.5 * 28 = 14. Bars 23 to 27 use
// the accent colour, the ones below them the success colour.
TEST(CheckStep, TheMeterLightsBarsBelowTheLevel) {
  ui_kit::Palette p = ui_kit::Palette::default_dark();
  auto lit = [](const std::vector<MeterBar>& bars) {
    int n = 0;
    for (const auto& b : bars) n += b.lit;
    return n;
  };
  auto half = meter_bars(true, 0.5f, p);
  EXPECT_EQ(lit(half), 14);
  for (int i = 0; i < 14; ++i) EXPECT_EQ(half[std::size_t(i)].color, p.success);
  auto full = meter_bars(true, 1.0f, p);
  EXPECT_EQ(lit(full), 28);
  for (int i = 0; i < 28; ++i) EXPECT_EQ(full[std::size_t(i)].color, i >= 23 ? p.accent : p.success) << i;
  // A first argument of false keeps every bar dark even at full level. A missing level and one
  // that is not a number count as silence too.
  EXPECT_EQ(lit(meter_bars(false, 1.0f, p)), 0);
  EXPECT_EQ(lit(meter_bars(true, std::nullopt, p)), 0);
  EXPECT_EQ(lit(meter_bars(true, std::numeric_limits<float>::quiet_NaN(), p)), 0);
  EXPECT_EQ(meter_bars(true, 0.0f, p)[0].color, p.surface_hover);
}

// Two cameras are listed so that a chosen second one can be told apart from the first, which is
// the fallback. No frame is drawn here, so a test can still change the setup before the page is
// entered.
void check_guide(GuideDriver& d) {
  d.state.show_step(OnboardingStep::Check);
  d.settings.onboarded = true;  // no automatic camera switch
  d.inputs.cameras = {{"cam0", "Front camera"}, {"cam1", "Desk camera"}};
  d.inputs.microphones = {{"mic0", "Headset"}};
}

TEST(CheckStep, PreviewAndMeterFollowTheSettings) {
  GuideDriver d;
  check_guide(d);
  d.settings.capture_camera = true;
  d.settings.camera_id = "cam1";
  d.inputs.mic_level_valid = true;
  d.inputs.mic_level = 0.5f;
  d.frame();
  d.frame();
  ASSERT_TRUE(d.last.camera_preview);
  EXPECT_FLOAT_EQ(d.last.camera_preview->width(), 300);
  EXPECT_TRUE(d.last.mic_meter_live);
  EXPECT_TRUE(d.drew_text("Starting your camera"));
  EXPECT_TRUE(d.drew_text("Desk camera"));
  EXPECT_TRUE(d.drew_text("Say something. The bars should reach the middle."));
  EXPECT_TRUE(d.host.repaint_requested());

  // Device names in any script are shown as they come.
  d.inputs.cameras[1].name = "\xd0\x9a\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x80\xd0\xb0 \xe6\x97\xa5\xe6\x9c\xac \xd9\x83\xd8\xa7\xd9\x85\xd9\x8a\xd8\xb1\xd8\xa7";
  d.frame();
  EXPECT_TRUE(d.drew_text(d.inputs.cameras[1].name));

  // A stored camera that is gone shows the first one, without storing it.
  d.settings.camera_id = "unplugged";
  d.frame();
  EXPECT_TRUE(d.drew_text("Front camera"));
  // The fallback is for display only. The stored id stays, so the person's choice is not lost
  // while the camera is away.
  EXPECT_EQ(d.settings.camera_id, "unplugged");

  // The microphone denied: grey meter, disabled picker, no measuring.
  d.inputs.snapshot = snapshot_of({{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 0}});
  // The pair {1, 1} is the microphone, denied; the other four kinds are granted. The level set
  // earlier is still valid, so it is the permission alone that stops the meter.
  d.frame();
  EXPECT_FALSE(d.last.mic_meter_live);
  EXPECT_TRUE(d.drew_text("Your microphone is off."));
  const ui_kit::AccessNode* mic = d.node("Microphone");
  ASSERT_NE(mic, nullptr);
  EXPECT_TRUE(mic->disabled);

  // No camera at all: nothing to turn on, whatever the permission says.
  d.inputs.cameras.clear();
  // The snapshot from the step above still grants the camera, which shows that an empty device
  // list outweighs the permission.
  d.frame();
  EXPECT_FALSE(d.last.camera_preview);
  EXPECT_TRUE(d.drew_text("No camera"));
  EXPECT_TRUE(d.drew_text("No camera found on this computer"));
  EXPECT_FALSE(d.drew_text("Turn the camera on above, or later from the system tray"));
  // A camera this account may not use.
  d.inputs.cameras = {{"cam0", "Front camera"}};
  d.inputs.snapshot = snapshot_of({{1, 0}});
  // The snapshot now names only the microphone, so the camera counts as not granted although one
  // is plugged in.
  d.frame();
  EXPECT_TRUE(d.drew_text("Camera not allowed"));
}

TEST(CheckStep, ToggleRowsChangeTheSettingAndSaveOnce) {
  GuideDriver d;
  check_guide(d);
  d.frame();
  d.frame();
  // Compared with its earlier value, so the check holds whichever way the default is set. The
  // sound row below does depend on its default being on, since one click must leave it off.
  bool before = d.settings.remove_noise_when_heard;
  Effects fx = d.click("Remove background noise");
  EXPECT_NE(d.settings.remove_noise_when_heard, before);
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 1u);
  fx = d.click("Record your computer's sound");
  EXPECT_FALSE(d.settings.capture_system_audio);
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 1u);
}

// The camera is switched on only when all three conditions hold: a first run, a camera present and
// its permission granted. Each of the last three cases breaks exactly one of them and must neither
// change the setting nor save.
TEST(CheckStep, EnteringDuringAFirstRunSwitchesAGrantedCameraOn) {
  struct Case {
    bool onboarded;
    bool cameras;
    PermissionSnapshot snap;
    bool switched;
  };
  for (const Case& c : {Case{false, true, testing::all_granted(), true}, Case{true, true, testing::all_granted(), false},
                        Case{false, false, testing::all_granted(), false},
                        Case{false, true, snapshot_of({{1, 0}, {2, 1}}), false}}) {
    GuideDriver d;
    d.settings.onboarded = c.onboarded;
    d.inputs.snapshot = c.snap;
    if (c.cameras) d.inputs.cameras = {{"cam0", "Front camera"}};
    d.state.show_step(OnboardingStep::Check);
    // The switch happens on entering the step, so the inputs are complete before this first frame
    // and its effects are collected.
    Effects fx = d.collect([&] { d.frame(); });
    EXPECT_EQ(d.settings.capture_camera, c.switched);
    EXPECT_EQ(count_kind(fx, E::SaveSettings), c.switched ? 1u : 0u);
  }
}

TEST(GuidePieces, TextPiecesFollowTheirRules) {
  EXPECT_EQ(kicker_text("Before we ask for anything"), "BEFORE WE ASK FOR ANYTHING");
  // Upper case can be longer than its source: ß becomes SS, so größer grows from six letters to
  // seven. Text without case, such as the Japanese, passes through unchanged.
  EXPECT_EQ(kicker_text("Step 2: größer, ß & ñ — 日本"), "STEP 2: GRÖSSER, SS & Ñ — 日本");
  GuideDriver d;
  d.in.time = 1;
  ui_kit::Ui ui = d.host.begin_frame(d.in);
  ui_kit::Ui col = ui.child({{0, 0}, {900, 800}});
  // Replacing zero characters at position 0 inserts the word in front of 200 letters that offer no
  // place to break. The text must still stay within 470 although 560 is offered, with half a point
  // of tolerance.
  ui_kit::Rect r = body(col, std::string(200, 'a').replace(0, 0, "word ").append(" more words to wrap here"), 560);
  EXPECT_LE(r.width(), 470.5f);
  ui_kit::Rect t = title(col, "Demos that\nedit themselves.", 40);
  // The newline makes two lines, each 1.08 times the size: 2 * 43.2 = 86.4.
  EXPECT_NEAR(t.height(), 2 * 1.08f * 40, 0.01f);
  d.host.end_frame();
}

TEST(GuidePieces, ADisabledPrimaryButtonNeverClicks) {
  GuideDriver d;
  bool clicked = false;
  // Draws one frame with the button and moves the clock on by 20 ms. A click in any frame stays
  // recorded in clicked, so a single check at the end covers the whole sequence.
  auto run = [&] {
    d.in.time = d.t;
    ui_kit::Ui ui = d.host.begin_frame(d.in);
    ui_kit::Ui row = ui.child({{0, 0}, {400, 40}}, ui_kit::Ui::Flow::LeftToRight);
    clicked = clicked || primary_button(row, "Continue", false);
    d.host.end_frame();
    d.t += 0.02;
  };
  run();
  const ui_kit::AccessNode* n = d.node("Continue");
  ASSERT_NE(n, nullptr);
  EXPECT_TRUE(n->disabled);
  // The button's place is known only from a drawn frame, hence the run before this. Moving,
  // pressing and releasing then each get a frame of their own, as a real click would, and Enter is
  // tried last.
  d.in.pointer = n->rect.center();
  run();
  d.in.primary_down = true;
  run();
  d.in.primary_down = false;
  run();
  d.in.keys = {{ui_kit::Key::Enter}};
  run();
  EXPECT_FALSE(clicked);
}

TEST(GuidePieces, StatusItemsAndTheReadyPage) {
  GuideDriver d;
  d.state.show_step(OnboardingStep::Ready);
  // The camera, kind 2, is denied and kind 4 is left out. That is why both the camera and the
  // names of clicked things are listed as off while the rest are on.
  d.inputs.snapshot = snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 0}});
  d.inputs.cameras = {{"cam0", "Front camera"}};
  d.inputs.microphones = {{"mic0", "Headset"}};
  d.frame();
  EXPECT_TRUE(d.drew_text("Screen recording is on"));
  EXPECT_TRUE(d.drew_text("Camera is off \xc2\xb7 turn on in Settings"));
  EXPECT_TRUE(d.drew_text("Names of what you click is off \xc2\xb7 turn on in Settings"));
  ui_kit::Palette p = ui_kit::Palette::default_dark();
  for (const auto& s : d.host.shapes()) {
    // What is on is set in semibold and what is off in the regular face. The second comparison
    // matches only the start of the text, because a hint follows it.
    if (s.kind != ui_kit::ShapeKind::Text) continue;
    if (s.text == "Screen recording is on") {
      EXPECT_EQ(s.font.family, ui_kit::FontFamily::SemiBold);
    }
    if (s.text.rfind("Camera is off", 0) == 0) {
      EXPECT_EQ(s.font.family, ui_kit::FontFamily::Proportional);
    }
  }
  (void)p;
}

TEST(GuidePieces, PrivacyCardsShareTheTallestHeight) {
  GuideDriver d;
  d.in.screen = {760, 820};
  d.state.show_step(OnboardingStep::Privacy);
  d.frame();
  d.frame();
  std::vector<ui_kit::Rect> cards;
  ui_kit::Palette p = ui_kit::Palette::default_dark();
  // Cards have no name in the shape list, so they are found by panel fill and a corner of exactly
  // 14. Their heights are compared for equality, without tolerance, since all three must share one
  // value.
  for (const auto& s : d.host.shapes())
    if (s.kind == ui_kit::ShapeKind::Rect && s.fill == p.panel_bg && s.rounding == 14) cards.push_back(s.rect);
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[0].height(), cards[1].height());
  EXPECT_EQ(cards[1].height(), cards[2].height());
  EXPECT_TRUE(d.drew_text("Your recordings stay on your computer."));
  // Each card is read as a group named by its title, its items in it.
  ui_kit::WindowPlacement place;
  place.size = d.in.screen;
  const auto w = ui_kit::access_window(d.host, "Palvoro", 1, place, true);
  // Finds the label with these words and looks one level up for its panel. The two fallback
  // strings tell a label outside any group from words that are not read at all. A parent below 0
  // means none, so it is tested before it is used as an index.
  auto group_of = [&](std::string_view words) -> std::string {
    for (const auto& o : w.objects)
      if (o.role == platform::accessibility::ObjectRole::Label && o.name == words && o.parent >= 0)
        return w.objects[std::size_t(o.parent)].role == platform::accessibility::ObjectRole::Panel
                   ? w.objects[std::size_t(o.parent)].name
                   : "(no group)";
    return "(not read)";
  };
  EXPECT_EQ(group_of("Transcripts and captions"), "Done on this computer");
  EXPECT_EQ(group_of("A share link, when you make one"), "Online, only for this");
  EXPECT_EQ(group_of("Password fields are never read"), "Never");
}

// What comes next is what this desktop does: on Wayland the desktop asks
// which screen to share, on X11 nothing asks.
TEST(GuidePieces, PrivacyPageSaysWhatThisDesktopAsks) {
  // Each sentence is compared with the flag, so both its presence and its absence are checked, and
  // exactly one of the two may appear.
  for (const bool wayland : {false, true}) {
    GuideDriver d;
    d.inputs.desktop.screen_asked = wayland;
    d.state.show_step(OnboardingStep::Privacy);
    d.frame();
    d.frame();
    EXPECT_EQ(d.drew_text("When you first record, the desktop will ask which screen Palvoro may see. Here's exactly "
                          "what Palvoro does with your screen and your mic."),
              wayland);
    EXPECT_EQ(d.drew_text("This desktop lets Palvoro see your screen and hear your mic without asking. Here's "
                          "exactly what Palvoro does with them."),
              !wayland);
    EXPECT_TRUE(d.drew_text("Done on this computer"));
  }
}

// The online promise lists the update check only where this copy makes one.
TEST(GuidePieces, PrivacyPageListsTheUpdateCheckOnlyWithTheUpdater) {
  for (const bool updates : {false, true}) {
    GuideDriver d;
    d.inputs.desktop.checks_updates = updates;
    d.state.show_step(OnboardingStep::Privacy);
    d.frame();
    d.frame();
    // The share link line must stay in both cases, which shows that only the update line depends
    // on the flag.
    EXPECT_EQ(d.drew_text("Checking for updates"), updates);
    EXPECT_TRUE(d.drew_text("A share link, when you make one"));
  }
}

}  // namespace
}  // namespace palvoro::onboarding

namespace palvoro::onboarding {
namespace {

TEST(ShortcutStep, ChangingTheStopShortcutInPlace) {
  testing::GuideDriver d;
  d.state.show_step(OnboardingStep::Shortcut);
  d.frame();
  for (const char* cap : {"Ctrl", "Alt", "Shift", "2"}) EXPECT_TRUE(d.drew_text(cap)) << cap;
  d.click("Change shortcut");
  ASSERT_TRUE(d.state.editing_shortcut);
  d.click("Shortcut");  // the field starts capturing
  // A plain letter is refused with the typing sentence and changes nothing.
  d.in.keys = {{ui_kit::Key::K}};
  // The key press is followed by two frames, and the effects of both are collected. The accepted
  // shortcut below must be reported once over its two frames, not once per frame.
  Effects fx = d.collect([&] { d.frame(); d.frame(); });
  EXPECT_EQ(testing::count_kind(fx, OnboardingEffect::Kind::ShortcutsChanged), 0u);
  ASSERT_TRUE(d.state.shortcut_error);
  EXPECT_TRUE(d.drew_text("Add Ctrl or Alt so it doesn't get in the way of typing"));
  d.in.keys = {{ui_kit::Key::K, true, true, true}};
  fx = d.collect([&] { d.frame(); d.frame(); });
  EXPECT_EQ(testing::count_kind(fx, OnboardingEffect::Kind::ShortcutsChanged), 1u);
  EXPECT_NE(d.settings.stop_shortcut, settings::shortcut_with_key(19));
  // All three modifiers of the press must reach the stored shortcut.
  EXPECT_TRUE(d.settings.stop_shortcut.shift && d.settings.stop_shortcut.command && d.settings.stop_shortcut.option);
  // One click both closes the editor and moves on to the next step.
  d.click("Continue");
  EXPECT_FALSE(d.state.editing_shortcut);
  EXPECT_EQ(d.state.step, OnboardingStep::Ready);
}

}  // namespace
}  // namespace palvoro::onboarding

namespace palvoro::onboarding::testing {
namespace {

// Words the guide shows are read as text too: the welcome page's feature
// lines, the privacy page's footnote before its link, and the check page's
// camera words where no camera is found.
TEST(GuidePieces, TheWordsAPageShowsAreReadAsText) {
  // The words must equal a node's whole label, so the privacy footnote keeps the trailing space
  // that stands before its link.
  struct Case {
    OnboardingStep step;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {OnboardingStep::Welcome,
       {"Zooms on every click, smooth and automatic", "You, framed: a bubble, side by side or full screen",
        "Clean sound, levelled with the noise taken out"}},
      {OnboardingStep::Privacy, {"What Palvoro records can be changed later in Palvoro’s Settings. The full privacy policy is at "}},
      {OnboardingStep::Check, {"No camera", "No camera found on this computer"}},
  };
  for (const Case& c : cases) {
    GuideDriver d;
    // Only the check page's words need this; the welcome and privacy words do not speak of a
    // device found.
    d.inputs.cameras.clear();
    d.state.show_step(c.step);
    d.frame();
    d.frame();
    for (const std::string& w : c.words) {
      const bool read = std::any_of(d.host.access_nodes().begin(), d.host.access_nodes().end(),
                                    [&](const ui_kit::AccessNode& n) { return n.role == ui_kit::Role::Label && n.label == w; });
      EXPECT_TRUE(read) << stored_name(c.step) << ": " << w;
    }
  }
}

}  // namespace
}  // namespace palvoro::onboarding::testing
