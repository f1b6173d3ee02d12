#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/tests/ui/onboarding/guide_driver.h"
#include "ui-kit/src/widgets/install.h"

namespace palvoro::onboarding {
namespace {

using testing::all_granted;
using testing::count_kind;
using testing::GuideDriver;
using testing::snapshot_of;
using K = OnboardingStep;
using E = OnboardingEffect::Kind;

TEST(GuideFlow, StepNamesRoundTripAndTheTourIsStoredAsReady) {
  for (int i = 0; i < kStepCount; ++i) {
    auto s = OnboardingStep(i);
    EXPECT_EQ(parse_step(stored_name(s)), s == K::Tour ? K::Ready : s);
  }
  EXPECT_EQ(parse_step("tour"), K::Tour);
  EXPECT_EQ(parse_step("Welcome"), std::nullopt);
  EXPECT_EQ(parse_step(""), std::nullopt);
}

TEST(GuideFlow, NextStepSkipsWhatHasNothingToDo) {
  struct Case {
    const char* name;
    PermissionSnapshot snap;
    std::vector<std::uint8_t> seen;  // kinds seen missing earlier
    K after;
    K expected;
  };
  const Case cases[] = {
      {"all granted: welcome goes to check", all_granted(), {}, K::Welcome, K::Check},
      {"all granted, no devices granted: to shortcut",
       snapshot_of({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}), {}, K::Welcome, K::Privacy},
      {"empty snapshot: welcome to privacy", snapshot_of({}), {}, K::Welcome, K::Privacy},
      {"empty snapshot: permissions to shortcut", snapshot_of({}), {}, K::Permissions, K::Shortcut},
      {"screen asked, undecided: restart shows", snapshot_of({{1, 0}}, {0}), {}, K::Permissions, K::Restart},
      {"screen was seen missing, now granted: restart shows", all_granted(), {0}, K::Permissions, K::Restart},
      {"mic only: check shows", snapshot_of({{0, 0}, {1, 0}}), {}, K::Permissions, K::Check},
      {"ready is the last forward step", all_granted(), {}, K::Ready, K::Ready},
      {"shortcut to ready", all_granted(), {}, K::Shortcut, K::Ready},
  };
  for (const Case& c : cases) {
    OnboardingState st;
    for (auto k : c.seen) st.seen_missing.push_back(PermissionKind(k));
    GuideFlags f = update_flags(st, c.snap);
    EXPECT_EQ(next_step(c.after, f), c.expected) << c.name;
  }
  // Neither device granted but everything else is: privacy and permissions
  // still show because not everything is granted; with all granted and no
  // device the check is skipped.
  OnboardingState st;
  GuideFlags f{true, false, false};
  EXPECT_EQ(next_step(K::Welcome, f), K::Shortcut);
  (void)st;
}

TEST(GuideFlow, SeenMissingNeverShrinksAndMakesARestartNecessary) {
  OnboardingState st;
  GuideFlags f = update_flags(st, snapshot_of({{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_FALSE(f.needs_restart);
  f = update_flags(st, all_granted());
  ASSERT_EQ(st.seen_missing.size(), 1u);
  EXPECT_EQ(st.seen_missing[0], PermissionKind::ScreenRecording);
  EXPECT_TRUE(f.needs_restart);
  EXPECT_TRUE(f.all_granted);
  // A camera denied once does not need a restart.
  OnboardingState other;
  update_flags(other, snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}}));
  EXPECT_FALSE(update_flags(other, all_granted()).needs_restart);
  // A kind missing from the snapshot counts as not granted.
  OnboardingState missing;
  GuideFlags mf = update_flags(missing, snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
  EXPECT_FALSE(mf.all_granted);
  EXPECT_EQ(missing.seen_missing, std::vector<PermissionKind>{PermissionKind::Accessibility});
}

TEST(GuideFlow, ResumingFromAStoredName) {
  struct Case {
    const char* stored;
    PermissionSnapshot snap;
    K expected;
    bool notice;
  };
  const PermissionSnapshot no_devices = snapshot_of({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 0}});
  const PermissionSnapshot screen_denied = snapshot_of({{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  const Case cases[] = {
      {"tour", all_granted(), K::Ready, false},
      {"ready", all_granted(), K::Ready, false},
      {"check", no_devices, K::Shortcut, false},
      {"check", all_granted(), K::Check, false},
      {"restart", all_granted(), K::Check, true},
      {"restart", snapshot_of({{0, 0}, {3, 0}, {4, 0}}), K::Shortcut, true},
      {"restart", screen_denied, K::Permissions, false},
      {"permissions", all_granted(), K::Check, true},
      {"permissions", screen_denied, K::Permissions, false},
      {"privacy", all_granted(), K::Check, false},
      {"privacy", screen_denied, K::Privacy, false},
      {"shortcut", screen_denied, K::Shortcut, false},
      {"nonsense", all_granted(), K::Welcome, false},
  };
  for (const Case& c : cases) {
    GuideDriver d;
    d.settings.onboarding_step = c.stored;
    d.state = OnboardingState::first_run(d.settings);
    d.inputs.snapshot = c.snap;
    d.inputs.cameras = {{"cam0", "Test camera"}};
    d.frame();
    EXPECT_EQ(d.state.step, c.expected) << c.stored;
    EXPECT_EQ(d.state.notice.has_value(), c.notice) << c.stored;
    if (c.notice) {
      EXPECT_EQ(*d.state.notice, "Welcome back. Screen recording is on.");
    }
  }
}

TEST(GuideFlow, TheNoticeFadesAndGoesAfterFiveSeconds) {
  GuideDriver d;
  d.settings.onboarding_step = "restart";
  d.state = OnboardingState::first_run(d.settings);
  d.frame();
  ASSERT_TRUE(d.state.notice);
  EXPECT_TRUE(d.drew_text("Welcome back. Screen recording is on."));
  EXPECT_TRUE(d.host.repaint_requested());
  d.t += 4.7;  // inside the last 0.6 s: half faded
  d.frame();
  const ui_kit::Shape* faded = nullptr;
  for (const auto& s : d.host.shapes())
    if (s.kind == ui_kit::ShapeKind::Text && s.text == "Welcome back. Screen recording is on.") faded = &s;
  ASSERT_NE(faded, nullptr);
  EXPECT_LT(faded->fill.a, 255);
  EXPECT_GT(faded->fill.a, 0);
  d.t += 0.5;
  d.frame();
  EXPECT_FALSE(d.state.notice);
  EXPECT_FALSE(d.drew_text("Welcome back"));
}

TEST(GuideFlow, MovingStoresTheStepOnlyInAFirstRun) {
  settings::Settings s = settings::Settings::defaults();
  Effects fx;
  OnboardingState first;
  first.go_to(K::Privacy, s, fx);
  EXPECT_EQ(s.onboarding_step, "privacy");
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 1u);
  first.go_to(K::Privacy, s, fx);  // same step: nothing
  EXPECT_EQ(fx.size(), 1u);
  first.go_to(K::Tour, s, fx);
  EXPECT_EQ(s.onboarding_step, "ready");
  first.go_to(K::Ready, s, fx);  // stored name unchanged: no save
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 2u);

  for (OnboardingState replay : {OnboardingState::tour_only(), OnboardingState::permissions_only()}) {
    settings::Settings r = settings::Settings::defaults();
    Effects none;
    replay.go_to(K::Restart, r, none);
    EXPECT_EQ(replay.step, K::Restart);
    EXPECT_TRUE(replay.entered);
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(r.onboarding_step);
  }
}

TEST(GuideFlow, EveryButtonOfAFirstRun) {
  GuideDriver d;
  d.inputs.snapshot = snapshot_of({{0, 1}, {1, 0}, {2, 0}, {3, 0}, {4, 0}});
  d.inputs.cameras = {{"cam0", "Test camera"}};
  d.inputs.microphones = {{"mic0", "Test microphone"}};
  d.frame();
  ASSERT_EQ(d.state.step, K::Welcome);
  EXPECT_TRUE(d.drew_text("ABOUT TWO MINUTES TO SET UP"));
  Effects fx = d.click("Get started");
  EXPECT_EQ(d.state.step, K::Privacy);
  EXPECT_EQ(d.settings.onboarding_step, "privacy");
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 1u);

  fx = d.click("palvoro.app/privacy");
  ASSERT_EQ(count_kind(fx, E::OpenUrl), 1u);
  for (const auto& e : fx)
    if (e.kind == E::OpenUrl) {
      EXPECT_EQ(e.url, "https://palvoro.app/privacy");
    }

  d.click("Back");
  EXPECT_EQ(d.state.step, K::Welcome);
  d.click("Get started");
  d.click("Set up permissions");
  ASSERT_EQ(d.state.step, K::Permissions);
  EXPECT_EQ(d.state.selected_permission, PermissionKind::ScreenRecording);
  // Screen recording is denied: Continue is disabled and clicking it does nothing.
  d.click("Continue");
  EXPECT_EQ(d.state.step, K::Permissions);
  // The person grants it in the system, the core rebuilds the snapshot.
  d.inputs.snapshot = all_granted();
  d.frame();
  EXPECT_EQ(d.node("Skip the rest"), nullptr);
  d.click("Continue");
  // Screen recording was seen missing and is now on: one restart.
  ASSERT_EQ(d.state.step, K::Restart);
  d.frame();
  EXPECT_TRUE(d.drew_text("One quick restart"));
  fx = d.click("Reopen Palvoro");
  EXPECT_EQ(count_kind(fx, E::Relaunch), 1u);
  EXPECT_EQ(d.settings.onboarding_step, "restart");
  d.click("Back");
  EXPECT_EQ(d.state.step, K::Welcome);  // all granted: back to the start

  // After the reopen: a fresh guide resumes past the restart.
  GuideDriver after;
  after.settings.onboarding_step = "restart";
  after.state = OnboardingState::first_run(after.settings);
  after.inputs.cameras = {{"cam0", "Test camera"}};
  after.inputs.microphones = {{"mic0", "Test microphone"}};
  fx = after.collect([&] { after.frame(); });
  ASSERT_EQ(after.state.step, K::Check);
  // Entering the check in a first run switches the camera on and saves.
  EXPECT_TRUE(after.settings.capture_camera);
  EXPECT_GE(count_kind(fx, E::SaveSettings), 1u);
  after.click("Skip");
  EXPECT_EQ(after.state.step, K::Shortcut);
  after.click("Back");
  EXPECT_EQ(after.state.step, K::Check);
  after.click("Looks good");
  ASSERT_EQ(after.state.step, K::Shortcut);
  after.click("Change shortcut");
  EXPECT_TRUE(after.state.editing_shortcut);
  after.click("Continue");
  EXPECT_FALSE(after.state.editing_shortcut);
  ASSERT_EQ(after.state.step, K::Ready);
  fx = after.click("Watch the tour");
  ASSERT_EQ(after.state.step, K::Tour);
  // Entering the tour plays it, exactly once.
  fx = after.collect([&] { after.frame(); after.frame(); after.frame(); });
  EXPECT_EQ(count_kind(fx, E::Tour), 1u);
  fx = after.click("Done watching");
  EXPECT_EQ(after.state.step, K::Ready);
  ASSERT_EQ(count_kind(fx, E::Tour), 1u);
  fx = after.click("Record my first video");
  EXPECT_EQ(count_kind(fx, E::Finish), 1u);
  EXPECT_EQ(after.state.step, K::Ready);
}

TEST(GuideFlow, EnteringTheTourPlaysOnceAndDoneWatchingLeavesAFloatingPlayerAlone) {
  GuideDriver d;
  d.state.show_step(K::Tour);
  Effects fx = d.collect([&] { d.frame(); d.frame(); d.frame(); });
  ASSERT_EQ(count_kind(fx, E::Tour), 1u);
  EXPECT_EQ(fx[0].tour, TourCommand::of(TourCommand::Kind::Play));
  EXPECT_TRUE(d.last.tour_shown);
  TourStatus st;
  st.load_state = 1;
  st.playing = true;
  st.window_visible = true;
  d.inputs.tour_status = st;
  d.frame();
  fx = d.click("Done watching");
  EXPECT_EQ(count_kind(fx, E::Tour), 0u);
  EXPECT_EQ(d.state.step, K::Ready);
}

// What the guide says is true: a tour that couldn't load stops its clock
// and offers Play, and a device the person chose not to record is not "on".
TEST(GuideFlow, AFailedTourStopsAndTheReadyPageSaysWhatWasChosen) {
  GuideDriver d;
  d.state.show_step(K::Tour);
  d.frame();
  TourStatus st;
  st.load_state = 2;
  st.playing = true;
  d.inputs.tour_status = st;
  Effects fx = d.collect([&] { d.frame(); });
  ASSERT_EQ(count_kind(fx, E::Tour), 1u);
  EXPECT_EQ(fx[0].tour, TourCommand::of(TourCommand::Kind::Pause));
  EXPECT_TRUE(d.drew_text("The tour couldn't load"));
  EXPECT_TRUE(d.node("Play"));
  EXPECT_FALSE(d.node("Pause"));

  GuideDriver ready;
  ready.settings.capture_camera = false;
  ready.settings.capture_microphone = true;
  ready.inputs.cameras = {{"cam0", "Test camera"}};
  ready.inputs.microphones = {{"mic0", "Test microphone"}};
  ready.state.show_step(K::Ready);
  ready.frame();
  ready.frame();
  EXPECT_FALSE(ready.drew_text("Camera is on"));
  EXPECT_TRUE(ready.drew_text("Camera is off \u00b7 you chose not to record it"));
  EXPECT_TRUE(ready.drew_text("Microphone is on"));
  // Without a camera it is neither on nor a choice.
  ready.inputs.cameras.clear();
  ready.frame();
  EXPECT_FALSE(ready.drew_text("you chose not to record it"));
  EXPECT_TRUE(ready.drew_text("Camera \u00b7 none found on this computer"));
}

TEST(GuideFlow, TheShorterModesLeaveInsteadOfFinishing) {
  GuideDriver tour;
  tour.state = OnboardingState::tour_only();
  tour.frame();
  EXPECT_EQ(tour.node("Done watching"), nullptr);
  Effects fx = tour.click("Done");
  EXPECT_EQ(count_kind(fx, E::Leave), 1u);
  EXPECT_FALSE(tour.drew_text("ALSO IN HELP"));

  GuideDriver perms;
  perms.state = OnboardingState::permissions_only();
  perms.frame();
  EXPECT_EQ(perms.node("Back"), nullptr);
  fx = perms.click("Done");
  EXPECT_EQ(count_kind(fx, E::Leave), 1u);
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 0u);

  // A restart that is needed turns Done into Continue, towards the restart step.
  GuideDriver restart;
  restart.state = OnboardingState::permissions_only();
  restart.inputs.snapshot = snapshot_of({{1, 0}, {2, 0}, {3, 0}, {4, 0}}, {0});
  restart.frame();
  fx = restart.click("Continue");
  EXPECT_EQ(restart.state.step, K::Restart);
  EXPECT_EQ(count_kind(fx, E::SaveSettings), 0u);
  EXPECT_FALSE(restart.settings.onboarding_step);
  restart.click("Back");
  EXPECT_EQ(restart.state.step, K::Permissions);
}

TEST(GuideFlow, ProgressDotsOnlyInAFirstRun) {
  auto pill_count = [](GuideDriver& d) {
    int n = 0;
    for (const auto& s : d.host.shapes())
      if (s.kind == ui_kit::ShapeKind::Rect && s.rect.height() == 6 && s.rect.width() == 18 && s.rect.min.y == 9) ++n;
    return n;
  };
  GuideDriver first;
  first.frame();
  EXPECT_EQ(pill_count(first), 1);
  GuideDriver tour;
  tour.state = OnboardingState::tour_only();
  tour.frame();
  EXPECT_EQ(pill_count(tour), 0);
}

TEST(GuideFlow, RestartNamesTheWaitingPermissions) {
  OnboardingState st;
  EXPECT_EQ(restart_names(st, all_granted()), "Screen recording");
  EXPECT_EQ(restart_names(st, snapshot_of({}, {3})), "Keyboard and mouse");
  st.seen_missing = {PermissionKind::ScreenRecording};
  EXPECT_EQ(restart_names(st, snapshot_of({}, {3})), "Screen recording and Keyboard and mouse");
}

TEST(GuideFlow, TheRestartBodyStandsStillWithoutMotionAndNamesBothPermissions) {
  GuideDriver d;
  d.host.set_animation_time(0);
  d.state.show_step(K::Restart);
  d.state.seen_missing = {PermissionKind::ScreenRecording};
  d.inputs.snapshot = snapshot_of({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, {3});
  d.frame();
  d.frame();
  EXPECT_FALSE(d.host.repaint_requested());
  EXPECT_TRUE(d.drew_text("Palvoro checks Screen recording and Keyboard and mouse again when it reopens. It takes a second, and you'll land right back here."));
  // The arc starts at the top of the ring.
  const ui_kit::Shape* arc = nullptr;
  for (const auto& s : d.host.shapes())
    if (s.kind == ui_kit::ShapeKind::Path && s.points.size() == 17) arc = &s;
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(arc->points.front().x, (arc->points.front().x + arc->points.back().x) / 2, 26);
  EXPECT_LT(arc->points.front().y, arc->points.back().y);
}

}  // namespace
}  // namespace palvoro::onboarding

namespace palvoro::onboarding {
namespace {

// What a page shows in its first frame stays where it is in the frames
// after: the centred column, measured unseen in that frame before it is
// drawn, is centred from the start (it was drawn low, over the footer's
// buttons, for a frame).
TEST(GuideFlow, NothingAPageShowsMovesAfterItsFirstFrame) {
  for (int i = 0; i < kStepCount; ++i) {
    SCOPED_TRACE(stored_name(OnboardingStep(i)));
    testing::GuideDriver d;
    d.host.set_animation_time(0);
    d.state.show_step(OnboardingStep(i));
    TourStatus ready;
    ready.load_state = 1;
    d.inputs.tour_status = ready;
    // By label and, for a label a frame lists more than once (key caps), its
    // place in the frame's list.
    std::map<std::pair<std::string, int>, ui_kit::Rect> shown;
    for (int f = 0; f < 4; ++f) {
      d.frame();
      std::map<std::string, int> seen;
      for (const ui_kit::AccessNode& n : d.host.access_nodes()) {
        if (n.label.empty()) continue;
        auto [it, first] = shown.emplace(std::pair{n.label, seen[n.label]++}, n.rect);
        if (first) continue;
        EXPECT_NEAR(it->second.min.y, n.rect.min.y, 0.5f) << n.label << " in frame " << f + 1;
        EXPECT_NEAR(it->second.min.x, n.rect.min.x, 0.5f) << n.label << " in frame " << f + 1;
      }
    }
  }
}

TEST(GuideFlow, OnceStillNoStepAsksForAnotherFrame) {
  for (int i = 0; i < kStepCount; ++i) {
    testing::GuideDriver d;
    d.host.set_animation_time(0);
    d.state.show_step(OnboardingStep(i));
    TourStatus ready;
    ready.load_state = 1;
    d.inputs.tour_status = ready;
    for (int f = 0; f < 4; ++f) d.frame();
    EXPECT_FALSE(d.host.repaint_requested()) << stored_name(OnboardingStep(i)) << " " << i;
  }
  // With motion on, a page without moving pictures settles too.
  testing::GuideDriver privacy;
  privacy.state.show_step(OnboardingStep::Privacy);
  for (int f = 0; f < 40; ++f) privacy.frame();
  EXPECT_FALSE(privacy.host.repaint_requested());
}

}  // namespace
}  // namespace palvoro::onboarding

namespace palvoro::onboarding {
namespace {

// What a frame shows a person: every shape that is neither clipped away nor
// fully transparent, as one line of text each.
std::vector<std::string> shown_shapes(const ui_kit::Host& host) {
  std::vector<std::string> out;
  for (const ui_kit::Shape& s : host.shapes()) {
    if (s.clip.width() <= 0 || s.clip.height() <= 0) continue;
    if (s.fill.a == 0 && s.stroke.a == 0) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%d %.1f %.1f %.1f %.1f %02x%02x%02x%02x %g ", int(s.kind), double(s.rect.min.x),
                  double(s.rect.min.y), double(s.rect.max.x), double(s.rect.max.y), s.fill.r, s.fill.g, s.fill.b,
                  s.fill.a, double(s.font.size));
    out.push_back(line + s.text);
  }
  return out;
}

// Which of the six progress dots is the current one (the wide pill), -1
// when no dots were drawn.
int current_dot(const ui_kit::Host& host) {
  std::vector<ui_kit::Rect> dots;
  for (const ui_kit::Shape& s : host.shapes())
    if (s.kind == ui_kit::ShapeKind::Rect && s.rect.min.y == 9 && s.rect.max.y == 15) dots.push_back(s.rect);
  std::sort(dots.begin(), dots.end(), [](const ui_kit::Rect& a, const ui_kit::Rect& b) { return a.min.x < b.min.x; });
  for (std::size_t i = 0; i < dots.size(); ++i)
    if (dots[i].width() > 10) return int(i);
  return -1;
}

// A page's first frame is its settled frame: its column already centred on
// the height it has, every face and icon already baked (a face baked only
// after the frame that met it stood in at another size, and an icon not
// baked yet was left out).
TEST(GuideFlow, EveryPagesFirstFrameShowsWhatItsSettledFramesShow) {
  struct Case {
    const char* name;
    K step;
    OnboardingMode mode = OnboardingMode::FirstRun;
    bool editing_shortcut = false;
    PermissionSnapshot snap = all_granted();
  };
  const PermissionSnapshot camera_denied = snapshot_of({{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}});
  const Case cases[] = {
      {"welcome", K::Welcome},
      {"privacy", K::Privacy},
      {"permissions", K::Permissions, OnboardingMode::FirstRun, false, camera_denied},
      {"permissions alone", K::Permissions, OnboardingMode::Permissions, false, camera_denied},
      {"restart", K::Restart, OnboardingMode::FirstRun, false, snapshot_of({{1, 0}, {2, 0}, {4, 0}}, {0, 3})},
      {"check", K::Check},
      {"check, camera denied", K::Check, OnboardingMode::FirstRun, false, camera_denied},
      {"shortcut", K::Shortcut},
      {"shortcut, changing it", K::Shortcut, OnboardingMode::FirstRun, true},
      {"ready", K::Ready, OnboardingMode::FirstRun, false, camera_denied},
      {"tour", K::Tour},
      {"tour alone", K::Tour, OnboardingMode::Tour},
      {"tour that failed to load", K::Tour},
      {"welcome back", K::Check},
  };
  {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      testing::GuideDriver d;
      ui_kit::install(d.host);
      prepare_fonts(d.host);
      const std::uint64_t baked = d.host.font_atlas_generation();
      d.host.set_animation_time(0);
      d.state.mode = c.mode;
      d.state.show_step(c.step);
      d.state.editing_shortcut = c.editing_shortcut;
      d.inputs.snapshot = c.snap;
      d.inputs.cameras = {{"cam0", "Test camera"}};
      d.inputs.microphones = {{"mic0", "Test microphone"}};
      d.inputs.mic_level_valid = true;
      d.inputs.mic_level = 0.6f;
      TourStatus tour;
      tour.load_state = std::string_view(c.name) == "tour that failed to load" ? 2 : 1;
      d.inputs.tour_status = tour;
      if (std::string_view(c.name) == "welcome back") d.state.notice = "Welcome back. Screen recording is on.";
      std::vector<std::vector<std::string>> frames;
      for (int f = 0; f < 3; ++f) {
        d.t = 2;  // a still moment: moving pictures draw the same each frame
        d.frame();
        frames.push_back(shown_shapes(d.host));
      }
      EXPECT_EQ(d.host.font_atlas_generation(), baked) << "a face or an icon was met unbaked";
      EXPECT_FALSE(frames[0].empty());
      EXPECT_EQ(frames[0], frames[2]);
    }
  }
}

// A footer's button moves the guide after its page was drawn: that frame
// shows the page with its own dot and asks for the next, which shows the
// next page with its dot.
TEST(GuideFlow, APageAndItsDotShowInTheSameFrame) {
  GuideDriver d;
  d.inputs.cameras = {{"cam0", "Test camera"}};
  d.inputs.microphones = {{"mic0", "Test microphone"}};
  const std::pair<K, std::string_view> moves[] = {
      {K::Shortcut, "Continue"}, {K::Check, "Looks good"}, {K::Ready, "Back"}};
  for (const auto& [from, button] : moves) {
    SCOPED_TRACE(stored_name(from));
    d.state.show_step(from);
    d.frame();
    d.frame();
    const ui_kit::AccessNode* n = d.node(button);
    ASSERT_NE(n, nullptr);
    const int from_dot = current_dot(d.host);
    d.in.pointer = n->rect.center();
    d.frame();
    d.in.primary_down = true;
    d.frame();
    d.in.primary_down = false;
    d.frame();  // the click
    d.in.pointer = {-1e6f, -1e6f};
    ASSERT_NE(d.state.step, from);
    EXPECT_EQ(current_dot(d.host), from_dot);
    EXPECT_TRUE(d.host.repaint_requested());
    const K to = d.state.step;
    d.frame();
    EXPECT_NE(current_dot(d.host), from_dot);
    EXPECT_EQ(d.state.step, to);
  }
}

}  // namespace
}  // namespace palvoro::onboarding
