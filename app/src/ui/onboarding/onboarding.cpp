/*
 * Runs the onboarding guide one frame at a time and decides which step it stands on. Each call to
 * show first turns the permission snapshot into flags, then settles a pending resume request, then
 * does the one-time work of a step just entered, and only then draws the backdrop, the page, the
 * dots and the notice. OnboardingState carries what must outlive a frame, such as the current
 * step, the permissions seen missing and the notice. Step changes here go through go_to, which
 * marks the step as entered and, in a first run, records its name in the settings. Work for the
 * caller, such as saving settings or playing the tour, is returned as effects.
 */
#include "app/src/ui/onboarding/onboarding.h"

#include <algorithm>
#include <array>

#include "app/src/ui/onboarding/art.h"
#include "app/src/ui/onboarding/pages.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {

using ui_kit::Color;
using ui_kit::font;
using ui_kit::FontChoice;
using ui_kit::Host;
using ui_kit::Layer;
using ui_kit::paint_shadow;
using ui_kit::paint_text;
using ui_kit::paint_text_centered;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::theme;
using ui_kit::Ui;
using K = OnboardingStep;

namespace {

// Indexed by the numeric value of OnboardingStep, and parse_step casts an index straight back to a
// step, so the order here must match the enum. These strings are also what goes into the settings:
// renaming one makes a saved position unreadable.
constexpr std::array<std::string_view, kStepCount> kNames{"welcome",  "privacy",  "permissions", "restart",
                                                          "check",    "shortcut", "ready",       "tour"};

bool present_and_granted(const PermissionSnapshot& s, PermissionKind k) { return granted(s, k); }

bool seen(const OnboardingState& st, PermissionKind k) {
  return std::find(st.seen_missing.begin(), st.seen_missing.end(), k) != st.seen_missing.end();
}

// The five seconds start at the first frame that draws the notice, not when its text is set, so
// whoever sets a new text must also reset notice_since.
void draw_notice(OnboardingState& state, Ui& ui, Rect A) {
  if (!state.notice) return;
  Host& host = ui.host();
  double now = host.time();
  if (!state.notice_since) state.notice_since = now;
  double t = now - *state.notice_since;
  if (t > 5) {
    state.notice.reset();
    state.notice_since.reset();
    return;
  }
  // Keeps frames coming while the notice is up; otherwise the fade and the removal would wait for
  // some other repaint.
  host.request_repaint();
  Palette p = theme(ui);
  FontChoice f = font(1, 12.5f);
  float tw = ui.measure_text(*state.notice, f).x;
  // 37 to the left of the text, where the icon sits, plus 14 to the right make 51.
  float w = tw + 51;
  Rect pill = Rect::from_size({A.center().x - w / 2, A.min.y + 22 - 16}, {w, 32});
  // Fully opaque until 0.6 seconds remain, then fades linearly: at t = 4.7 the factor is 0.5 and
  // the shadow's alpha is 35.
  float a = std::clamp(float((5 - t) / 0.6), 0.0f, 1.0f);
  Ui top = ui.child(A);
  top.set_layer(Layer::Foreground);
  paint_shadow(top, pill, 16, 10, 30, Color{0, 0, 0, std::uint8_t(70 * a)});
  top.rect(pill, 16, p.surface.scaled(a), 1, p.border.scaled(a));
  paint_text_centered(top, glyphs::kCheckCircle, pill.min.x + 21.5f, pill.center().y, 15, p.success.scaled(a));
  paint_text(top, *state.notice, f, p.text.scaled(a), pill.min.x + 37, pill.center().y, 0);
}

// Eight steps share six dots: Restart counts with Permissions and Tour with Ready. All six are
// drawn even when the flags skip some steps, so the current dot can jump by more than one.
void draw_dots(Ui& ui, Rect A, OnboardingStep step) {
  Palette p = theme(ui);
  int current = 0;
  switch (step) {
    case K::Welcome: current = 0; break;
    case K::Privacy: current = 1; break;
    case K::Permissions:
    case K::Restart: current = 2; break;
    case K::Check: current = 3; break;
    case K::Shortcut: current = 4; break;
    case K::Ready:
    case K::Tour: current = 5; break;
  }
  // Five small dots, the wide current one and five gaps: 30 + 18 + 30 = 78. The sum must agree
  // with the widths in the loop or the row is no longer centred.
  float total = 5 * 6 + 18 + 5 * 6;
  float x = A.center().x - total / 2;
  for (int i = 0; i < 6; ++i) {
    float w = i == current ? 18.0f : 6.0f;
    Color c = i < current ? p.text_secondary : i == current ? p.accent : p.surface_hover;
    ui.fill_rect({{x, A.min.y + 9}, {x + w, A.min.y + 15}}, 3, c);
    x += w + 6;
  }
}

}  // namespace

// Tour is stored as Ready, so a guide closed during the tour resumes on the ready page. An
// out-of-range step is clamped to the last name instead of reading past the array.
std::string_view stored_name(OnboardingStep step) {
  if (step == K::Tour) return kNames[std::size_t(K::Ready)];
  return kNames[std::min<std::size_t>(std::size_t(step), kNames.size() - 1)];
}

// An unknown name gives nullopt, which leaves first_run without a resume request, as if nothing
// had been saved.
std::optional<OnboardingStep> parse_step(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return OnboardingStep(i);
  return std::nullopt;
}

// Only notes the saved step. Whether it still makes sense depends on the permissions, so show
// resolves it on its first frame, when a snapshot is at hand.
OnboardingState OnboardingState::first_run(const settings::Settings& settings) {
  OnboardingState s;
  if (settings.onboarding_step) s.resume_request = parse_step(*settings.onboarding_step);
  return s;
}

OnboardingState OnboardingState::first_run_from_start() { return OnboardingState{}; }

// A mode other than FirstRun keeps go_to from touching the saved step and show from drawing the
// dots.
OnboardingState OnboardingState::permissions_only() {
  OnboardingState s;
  s.mode = OnboardingMode::Permissions;
  s.step = K::Permissions;
  return s;
}

OnboardingState OnboardingState::tour_only() {
  OnboardingState s;
  s.mode = OnboardingMode::Tour;
  s.step = K::Tour;
  return s;
}

// Going to the current step does nothing, so its entry work is not repeated.
void OnboardingState::go_to(OnboardingStep s, settings::Settings& settings, Effects& effects) {
  if (s == step) return;
  step = s;
  entered = true;
  if (mode != OnboardingMode::FirstRun) return;
  std::string_view name = stored_name(s);
  // Compares stored names, not steps: moving from Ready to Tour keeps "ready" and asks for no
  // save.
  if (!settings.onboarding_step || *settings.onboarding_step != name) {
    settings.onboarding_step = std::string(name);
    effects.push_back(OnboardingEffect::of(OnboardingEffect::Kind::SaveSettings));
  }
}

// Call once per frame before using the flags. seen_missing only grows here, which is how a
// permission granted while the guide runs can be told from one that was there from the start.
GuideFlags update_flags(OnboardingState& state, const PermissionSnapshot& snap, bool input_reopens) {
  for (int i = 0; i < kPermissionCount; ++i) {
    auto k = PermissionKind(i);
    if (!present_and_granted(snap, k) && !seen(state, k)) state.seen_missing.push_back(k);
  }
  GuideFlags f;
  // A permission waits for a restart in two cases: it was asked for and still reads as missing, or
  // it was missing earlier in this run and is now granted. One granted from the first snapshot on
  // doesn't wait.
  auto waits = [&](PermissionKind k) {
    bool ok = present_and_granted(snap, k);
    return (was_asked(snap, k) && !ok) || (seen(state, k) && ok);
  };
  f.needs_restart = waits(PermissionKind::ScreenRecording) || (input_reopens && waits(PermissionKind::InputMonitoring));
  f.all_granted = true;
  for (int i = 0; i < kPermissionCount; ++i) f.all_granted = f.all_granted && present_and_granted(snap, PermissionKind(i));
  // Either device is enough for the check page.
  f.can_check = present_and_granted(snap, PermissionKind::Microphone) || present_and_granted(snap, PermissionKind::Camera);
  return f;
}

// Tour is never shown by this test, so next_step can't land on it; it has to be entered
// explicitly.
bool step_shown(OnboardingStep s, const GuideFlags& f) {
  switch (s) {
    case K::Welcome:
    case K::Shortcut:
    case K::Ready: return true;
    case K::Privacy:
    case K::Permissions: return !f.all_granted;
    case K::Restart: return f.needs_restart;
    case K::Check: return f.can_check;
    case K::Tour: return false;
  }
  return false;
}

// Walks the steps in enum order. With everything granted and no restart needed, the step after
// Welcome is Check, since Privacy, Permissions and Restart are all skipped. Past the last shown
// step the answer stays Ready.
OnboardingStep next_step(OnboardingStep after, const GuideFlags& f) {
  for (int i = int(after) + 1; i < kStepCount; ++i)
    if (step_shown(OnboardingStep(i), f)) return OnboardingStep(i);
  return K::Ready;
}

OnboardingStep resolve_resume(OnboardingState& state, OnboardingStep r, const PermissionSnapshot& snap,
                              const GuideFlags& f) {
  bool screen = present_and_granted(snap, PermissionKind::ScreenRecording);
  OnboardingStep target = r;
  switch (r) {
    case K::Tour: target = K::Ready; break;
    case K::Restart:
      // Chooses the target directly rather than through the flags' order, so a resumed guide with
      // screen recording on doesn't land on Restart again.
      if (screen) target = f.can_check ? K::Check : K::Shortcut;
      else if (!f.all_granted) target = K::Permissions;
      else target = next_step(K::Permissions, f);
      break;
    case K::Privacy:
    case K::Permissions: target = f.all_granted ? next_step(r, f) : r; break;
    case K::Check: target = f.can_check ? K::Check : next_step(K::Check, f); break;
    case K::Welcome:
    case K::Shortcut:
    case K::Ready: target = r; break;
  }
  // Tests the saved step r, not the target, because the target has usually moved on by now.
  // Clearing notice_since gives the text its full five seconds.
  if ((r == K::Permissions || r == K::Restart) && screen) {
    state.notice = "Welcome back. Screen recording is on.";
    state.notice_since.reset();
  }
  return target;
}

// Lists a permission even after it has been granted, as long as it was asked for or seen missing.
// The fallback keeps the sentence built around it from having a gap.
std::string restart_names(const OnboardingState& state, const PermissionSnapshot& snap) {
  std::vector<std::string_view> names;
  for (PermissionKind k : {PermissionKind::ScreenRecording, PermissionKind::InputMonitoring})
    if (was_asked(snap, k) || seen(state, k)) names.push_back(permission_row(k).list_label);
  if (names.empty()) return "Screen recording";
  if (names.size() == 1) return std::string(names[0]);
  return std::string(names[0]) + " and " + std::string(names[1]);
}

void prepare_fonts(Host& host) {
  using ui_kit::FontFamily;
  // Beyond the kit's own text styles and icons.
  static constexpr ui_kit::FontChoice kFaces[] = {
      {FontFamily::Proportional, 10},   {FontFamily::Proportional, 11.5f}, {FontFamily::Proportional, 12.5f},
      {FontFamily::Proportional, 13.5f}, {FontFamily::Proportional, 14.5f}, {FontFamily::Medium, 9.5f},
      {FontFamily::Medium, 11},         {FontFamily::Medium, 11.5f},       {FontFamily::Medium, 12.5f},
      {FontFamily::SemiBold, 11},       {FontFamily::SemiBold, 12},        {FontFamily::SemiBold, 13},
      {FontFamily::SemiBold, 13.5f},    {FontFamily::SemiBold, 14},        {FontFamily::SemiBold, 14.5f},
      {FontFamily::SemiBold, 22},
      {FontFamily::Bold, 10},           {FontFamily::Bold, 11},            {FontFamily::Bold, 12},
      {FontFamily::Bold, 12.5f},        {FontFamily::Bold, 14},            {FontFamily::Bold, 17},
      {FontFamily::ExtraBold, 24},      {FontFamily::ExtraBold, 30},       {FontFamily::ExtraBold, 40},
      {FontFamily::MonoMedium, 10.5f},  {FontFamily::MonoMedium, 11},      {FontFamily::MonoMedium, 11.5f},
      {FontFamily::Icons, 13},          {FontFamily::Icons, 14},           {FontFamily::Icons, 15},
      {FontFamily::Icons, 16},          {FontFamily::Icons, 24},           {FontFamily::Icons, 26},
      {FontFamily::Icons, 28},
      {FontFamily::IconsFill, 12},      {FontFamily::IconsFill, 14}};
  static constexpr char32_t kIcons[] = {0xE058, 0xE06C, 0xE1AA, 0xE1D0, 0xE2D8, 0xE308, 0xE310, 0xE326, 0xE32E,
                                        0xE3D0, 0xE3DE, 0xE4C2, 0xE4DA, 0xE4DC, 0xE64C, 0xE7C8, 0xE802};
  // The icon array has no terminating zero, so its length is passed explicitly.
  host.prepare_fonts(kFaces, std::u32string_view(kIcons, std::size(kIcons)));
}

namespace {

// The first control the page drew since record `first` takes the keyboard.
void give_keyboard_to_first_control(OnboardingState& state, ui_kit::Host& host, std::size_t first) {
  using ui_kit::Role;
  // Starting at `first` passes over records made before the page was drawn.
  const auto& nodes = host.access_nodes();
  for (std::size_t i = first; i < nodes.size(); ++i) {
    const ui_kit::AccessNode& n = nodes[i];
    const bool control = n.role == Role::Button || n.role == Role::CheckBox || n.role == Role::Toggle ||
                         n.role == Role::RadioButton || n.role == Role::Slider || n.role == Role::TextField ||
                         n.role == Role::ComboBox || n.role == Role::Tab || n.role == Role::ListItem;
    // Id 0 stands for no focus, so a record carrying it can't be a target.
    if (!control || n.id == 0 || n.disabled) continue;
    host.request_focus(n.id);
    host.request_repaint();
    break;
  }
  // Cleared even when no control was found, so a later frame doesn't suddenly move the focus.
  state.focus_page = false;
}

}  // namespace

OnboardingOutput show(OnboardingState& state, Ui& ui, const OnboardingInputs& inputs, settings::Settings& settings) {
  OnboardingOutput out;
  const PermissionSnapshot& snap = inputs.snapshot;
  GuideFlags flags = update_flags(state, snap, inputs.desktop.input == InputAccess::NotNeeded);

  // Must run before the entry block below, so that the step resumed to gets its entry work in this
  // same frame. The request is cleared first and is thus resolved only once.
  if (state.resume_request) {
    OnboardingStep r = *state.resume_request;
    state.resume_request.reset();
    state.go_to(resolve_resume(state, r, snap, flags), settings, out.effects);
  }

  if (state.entered) {
    state.entered = false;
    switch (state.step) {
      case K::Tour: out.effects.push_back(OnboardingEffect::tour_effect(TourCommand::of(TourCommand::Kind::Play))); break;
      case K::Permissions:
        // A permission asked for by name wins once; after that the choice falls back to the first
        // one needing attention.
        state.selected_permission = state.asked_permission.value_or(first_needing_attention(snap));
        state.asked_permission.reset();
        state.shown_permission.reset();
        state.advance_pending = false;
        break;
      case K::Check:
        // Done on entry, not per frame, so switching the camera off while the step is open isn't
        // undone by the next frame.
        if (!settings.onboarded && present_and_granted(snap, PermissionKind::Camera) && !settings.capture_camera &&
            !inputs.cameras.empty()) {
          settings.capture_camera = true;
          out.effects.push_back(OnboardingEffect::of(OnboardingEffect::Kind::SaveSettings));
        }
        break;
      default: break;
    }
  }

  Rect A = ui.max_rect();
  // The bottom margin of 80 holds the footer: 24 below it, its height of 40, and a gap of 16
  // above. In an area 700 high the page ends at 620 and the footer spans 636 to 676.
  Rect page{{A.min.x + 48, A.min.y + 44}, {A.max.x - 48, A.max.y - 80}};
  // The welcome page's picture is opaque: the backdrop leaves it out.
  art::paint_backdrop(ui, A, state.step == K::Welcome ? art::welcome_art_cover(welcome_art_rect(page)) : Rect{});
  Rect footer{{A.min.x + 48, A.max.y - 24 - 40}, {A.max.x - 48, A.max.y - 24}};
  Ui area = ui.child(A);
  area.push_id("onboarding");
  PageContext c{state, area, page, footer, inputs, settings, out, flags};
  // A footer's button moves the guide after its page was drawn: this frame
  // still shows that page, so its dots name that page too, and the page
  // moved to is drawn in the very next frame instead of whenever something
  // else asks for one.
  const OnboardingStep drawn = state.step;
  ui_kit::Host& host = ui.host();
  const std::size_t first_record = host.access_nodes().size();
  switch (state.step) {
    case K::Welcome: welcome_page(c); break;
    case K::Privacy: privacy_page(c); break;
    case K::Permissions: permissions_page(c); break;
    case K::Restart: restart_page(c); break;
    case K::Check: check_page(c); break;
    case K::Shortcut: shortcut_page(c); break;
    case K::Ready: ready_page(c); break;
    case K::Tour: tour_step(c); break;
  }
  // Has to come before the step-change test: it clears focus_page, which that test may set for the
  // next frame's page.
  if (state.focus_page) give_keyboard_to_first_control(state, host, first_record);
  if (state.step != drawn) {
    const auto& keys = host.input().keys;
    // Only a move made with Enter or Space while something had the focus hands the keyboard on;
    // after a mouse click the new page opens without a focused control.
    state.focus_page = host.focused() != 0 && std::any_of(keys.begin(), keys.end(), [](const ui_kit::KeyPress& k) {
                         return k.key == ui_kit::Key::Enter || k.key == ui_kit::Key::Space;
                       });
    host.request_repaint();
  }
  if (state.mode == OnboardingMode::FirstRun) draw_dots(ui, A, drawn);
  draw_notice(state, ui, A);
  return out;
}

}  // namespace palvoro::onboarding
