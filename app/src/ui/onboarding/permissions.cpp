#include <algorithm>
#include <cmath>

#include "app/src/ui/common/terminal_command.h"
#include "app/src/ui/onboarding/art.h"
#include "app/src/ui/onboarding/text.h"
#include "app/src/ui/onboarding/pages.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::onboarding {

using ui_kit::AccessNode;
using ui_kit::button_ui;
using ui_kit::ButtonKind;
using ui_kit::ButtonSize;
using ui_kit::font;
using ui_kit::FontChoice;
using ui_kit::Galley;
using ui_kit::Host;
using ui_kit::icon_font;
using ui_kit::KitButton;
using ui_kit::mono_font;
using ui_kit::paint_text;
using ui_kit::paint_text_centered;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Sense;
using ui_kit::TextLayout;
using ui_kit::theme;
using ui_kit::Ui;
using K = OnboardingStep;

namespace {

// On this desktop a microphone or camera is off when its device cannot be
// opened; there is no settings page that switches it on, so the page names
// the cause and its button checks again.
constexpr std::string_view kCameraCause =
    "Palvoro can't open a camera. Check that one is plugged in, that no other app is using it, and that your "
    "account may use video devices (the \xe2\x80\x9cvideo\xe2\x80\x9d group).";
constexpr std::string_view kMicrophoneCause =
    "Palvoro can't open a microphone. Check that one is plugged in, that the sound server is running, and that "
    "the input isn't disabled in the sound settings.";
constexpr std::string_view kCheckAgain = "Check again";
// What each permission takes on this desktop: none of them is a switch in
// the system's settings, and no dialog asks for one.
constexpr std::string_view kNothingToAllow[] = {
    "Nothing to switch on: on this desktop Palvoro records the screen and the computer\u2019s sound without a "
    "permission. On a Wayland desktop, the desktop itself asks which screen to share, the first time.",
    "Nothing to allow: Palvoro uses the microphone only while you record; the sound settings choose which one.",
    "Nothing to allow: Palvoro opens the camera only while you record or look at its preview.",
    "Nothing to switch on: Palvoro sees the keys pressed while you record without a permission.",
    "Nothing to switch on: the names come from the desktop\u2019s accessibility bus, where the app under the click "
    "offers them.",
};

// In a Wayland session clicks and keys come from the input devices: the
// keys row stands for clicks too, says whether this account may read them,
// and offers the one-time grant where it may not.
constexpr std::string_view kDevicesReason =
    "So your clicks and the shortcuts you press, like Ctrl+K, can appear in your video. On this Wayland desktop "
    "clicks need it too: zooms follow your clicks.";
constexpr std::string_view kDevicesReadable =
    "Nothing to switch on: your account may read the keyboard and mouse (the input devices), so Palvoro records "
    "clicks and keys while you record.";
// What the grant gives, said before the password is asked and beside the
// offer to take it back: the access is the account's, not Palvoro's alone.
constexpr std::string_view kGrantReach =
    "The access is your account\u2019s, not Palvoro\u2019s alone: every program you run can then read every "
    "keyboard and mouse, what you type included. Remove access, here or in Settings, takes it back.";
constexpr std::string_view kDevicesGranted =
    "Your account may read the keyboard and mouse (the input devices) through the rule Palvoro added "
    "(/etc/udev/rules.d/70-palvoro-input.rules), so Palvoro records clicks and keys while you record.";
constexpr std::string_view kDevicesNotAllowed =
    "Your account may not read the keyboard and mouse (the input devices in /dev/input), so a take records only "
    "the pointer\u2019s path: no clicks, no keys, no zooms at clicks. Allow access once: Palvoro asks for the "
    "administrator\u2019s password and adds a rule that lets the person at this computer read them "
    "(/etc/udev/rules.d/70-palvoro-input.rules).";
constexpr std::string_view kDevicesMissing =
    "Palvoro finds no keyboard or mouse it could read (/dev/input is empty or missing), so a take records only the "
    "pointer\u2019s path: no clicks, no keys, no zooms at clicks. Allowing access adds a rule for the keyboards and "
    "mice that appear, after the administrator\u2019s password (/etc/udev/rules.d/70-palvoro-input.rules).";
constexpr std::string_view kAllowAccess = "Allow access";
constexpr std::string_view kRemoveAccess = "Remove access";
constexpr std::string_view kWaitingForPassword = "Waiting for the password\u2026";

bool device_road(const PageContext& c, PermissionKind k) {
  return k == PermissionKind::InputMonitoring && c.inputs.desktop.input != InputAccess::NotNeeded;
}

constexpr std::string_view kNamesWithoutClicks = "Off: no clicks are recorded";
constexpr std::string_view kNamesWithoutClicksHow =
    "The names come with the clicks they belong to, and Palvoro can\u2019t read a keyboard or mouse here, so a take "
    "records no clicks. Once Keys on screen is allowed, the names of what you click are recorded too.";

RowState shown_state(const PageContext& c, PermissionKind k) {
  const InputAccess input = c.inputs.desktop.input;
  return shown_row_state(c.inputs.snapshot, k, input == InputAccess::NotAllowed || input == InputAccess::NoDevices);
}

}  // namespace

bool names_without_clicks(const PageContext& c, PermissionKind k) {
  const InputAccess input = c.inputs.desktop.input;
  return k == PermissionKind::Accessibility && (input == InputAccess::NotAllowed || input == InputAccess::NoDevices);
}

std::string_view input_off_label(InputAccess access) {
  return access == InputAccess::NoDevices ? "Off: no input devices found" : "Off: input devices locked";
}

namespace {

bool has_prompt(PermissionKind k) { return permission_row(k).prompt.has_value(); }
bool restart_kind(PermissionKind k) {
  return k == PermissionKind::ScreenRecording || k == PermissionKind::InputMonitoring;
}

void title_and_badge(Ui& ui, const PermissionRow& row, const StateLook& look) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& line) {
    read_as(line, add_galley(line, line.layout_text(TextLayout::single(std::string(row.card_title), font(3, 17), theme(line).text))),
            Role::Heading, row.card_title);
    line.allocate({2, 1});
    FontChoice mono = mono_font(10.5f, true);
    float tw = line.measure_text(look.badge_text, mono).x;
    Rect pill = line.allocate({tw + 14, 20});
    if (look.badge_fill.a) line.fill_rect(pill, 10, look.badge_fill);
    if (look.badge_border.a) line.stroke_rect(pill, 10, 1, look.badge_border);
    paint_text(line, look.badge_text, mono, look.badge_text_color, pill.center().x, pill.center().y, 1);
    read_as(line, pill, Role::Label, look.badge_text);
  }, "title-badge");
}

void use_item(Ui& ui, std::string_view text, bool used) {
  Palette p = theme(ui);
  float w = ui.max_rect().width();
  Galley g = ui.layout_text(TextLayout::single(std::string(text), font(0, 12.5f), p.text_secondary, std::max(1.0f, w - 20)));
  set_line_height(g, 18);
  Rect r = ui.allocate({w, std::max(18.0f, g.size.y)});
  Rect box = Rect::from_size(r.min, {14, 18});
  paint_text_centered(ui, used ? glyphs::kCheck : glyphs::kCross, box.center().x, box.center().y, 12,
                      used ? p.success : p.text_muted, true);
  ui.galley({box.max.x + 6, r.min.y}, g);
  read_as(ui, Rect::from_size({box.max.x + 6, r.min.y}, g.size), Role::Label, text);
}

// The buttons of the bottom bar, rightmost first.
void actions(PageContext& c, Ui& bar, PermissionKind k, RowState state, PermissionKind r, bool has_next) {
  std::string next_label = has_next ? "Next: " + std::string(permission_row(r).title) : std::string();
  auto button = [&](std::string label, ButtonKind kind, ButtonSize size, float min_w) {
    return button_ui(bar, KitButton(std::move(label)).with_kind(kind).with_size(size).with_min_width(min_w)).clicked;
  };
  auto effect = [&](PermissionAction a) {
    c.out.effects.push_back(OnboardingEffect::permission_effect(k, a));
  };
  auto select = [&](PermissionKind to) {
    c.state.selected_permission = to;
    c.state.advance_pending = false;
  };
  // Every action here looks at the device again: no system page opens.
  std::string open_settings(kCheckAgain);
  // A grant this program gave can be taken back where it was given.
  if (device_road(c, k) && state == RowState::On && c.inputs.desktop.grant_given) {
    if (c.inputs.desktop.grant_running) {
      add_galley(bar, bar.layout_text(TextLayout::single(std::string(kWaitingForPassword), font(2, 13),
                                                         theme(bar).text_secondary)));
    } else if (button(std::string(kRemoveAccess), ButtonKind::Secondary, ButtonSize::Medium, 0)) {
      effect(PermissionAction::Remove);
    }
    if (has_next && button(next_label, ButtonKind::Ghost, ButtonSize::Medium, 0)) select(r);
    return;
  }
  if (device_road(c, k) && state != RowState::On) {
    if (c.inputs.desktop.grant_running) {
      add_galley(bar, bar.layout_text(TextLayout::single(std::string(kWaitingForPassword), font(2, 13),
                                                         theme(bar).text_secondary)));
    } else {
      if (button(std::string(kAllowAccess), ButtonKind::Primary, ButtonSize::Large, 150))
        effect(PermissionAction::Request);
      // The rule may be in place while this sign-in cannot use it yet.
      if (c.inputs.desktop.grant_given && button(std::string(kRemoveAccess), ButtonKind::Ghost, ButtonSize::Medium, 0))
        effect(PermissionAction::Remove);
    }
    if (has_next && button(next_label, ButtonKind::Ghost, ButtonSize::Medium, 0)) select(r);
    return;
  }
  switch (state) {
    case RowState::On:
      if (has_next && button(next_label, ButtonKind::Secondary, ButtonSize::Medium, 0)) select(r);
      break;
    case RowState::NotYet:
      if (has_prompt(k)) {
        if (button("Allow " + std::string(permission_row(k).title), ButtonKind::Primary, ButtonSize::Large, 150))
          effect(PermissionAction::Request);
      } else if (button(open_settings, ButtonKind::Primary, ButtonSize::Large, 150)) {
        effect(PermissionAction::Request);
      }
      if (has_next && k != PermissionKind::ScreenRecording) {
        Response nr = button_ui(bar, KitButton("Not now").with_kind(ButtonKind::Ghost).with_size(ButtonSize::Medium).with_tooltip(next_label));
        if (nr.clicked) c.state.selected_permission = r;
      }
      break;
    case RowState::Waiting:
      if (restart_kind(k) && has_next) {
        if (button(next_label, ButtonKind::Primary, ButtonSize::Large, 0)) select(r);
        if (button(open_settings, ButtonKind::Ghost, ButtonSize::Medium, 0)) effect(PermissionAction::OpenSettings);
      } else if (button(open_settings, ButtonKind::Primary, ButtonSize::Large, 150)) {
        effect(PermissionAction::OpenSettings);
      }
      break;
    case RowState::Off:
      // A device that cannot be opened has no settings page here: the action checks again.
      if (button(has_prompt(k) ? std::string(kCheckAgain) : open_settings, ButtonKind::Primary, ButtonSize::Large, 150))
        effect(PermissionAction::OpenSettings);
      if (has_prompt(k) && button("Ask again", ButtonKind::Ghost, ButtonSize::Medium, 0))
        effect(PermissionAction::AskAgain);
      break;
  }
}

void detail_card(PageContext& c, Rect card, PermissionKind k) {
  Ui& ui = c.ui;
  Palette p = theme(ui);
  const PermissionSnapshot& snap = c.inputs.snapshot;
  const PermissionRow& row = permission_row(k);
  RowState state = shown_state(c, k);
  StateLook look = state_look(state, k, p);
  ui.rect(card, 16, p.panel_bg, 1, p.hairline);
  // The card is read as a group named by the permission, its words in it.
  read_as(ui, card, Role::Group, row.card_title);
  Rect inner = card.shrink(22);
  Ui col = ui.child(inner);
  col.set_spacing({col.spacing().x, 0});
  col.push_id("permission-card");

  // Header: the tile, then the title with its badge and the reason.
  {
    Rect header_start = Rect::from_size(col.cursor(), {inner.width(), 0});
    Ui text = col.child({{header_start.min.x + 46 + 14, header_start.min.y}, {inner.max.x, inner.max.y}});
    text.set_spacing({text.spacing().x, 4});
    title_and_badge(text, row, look);
    const std::string_view reason_text =
        device_road(c, k) ? kDevicesReason : row.reason;
    Galley reason = text.layout_text(TextLayout::single(std::string(reason_text),
                                                        font(0, 13), p.text_secondary,
                                                        std::max(1.0f, text.max_rect().width())));
    set_line_height(reason, 19);
    read_as(text, add_galley(text, reason), Role::Label, reason_text);
    Rect tile = Rect::from_size(header_start.min, {46, 46});
    col.fill_rect(tile, 12, p.surface);
    paint_text_centered(col, row.glyph, tile.center().x, tile.center().y, 24, p.text);
    col.allocate({inner.width(), std::max(46.0f, text.used().height())});
  }
  space(col, 16);
  // Used for, and never.
  {
    float half = (inner.width() - col.spacing().x) / 2;
    float top = col.cursor().y;
    float heights[2] = {0, 0};
    for (int side = 0; side < 2; ++side) {
      Ui half_col = col.child({{inner.min.x + float(side) * (half + col.spacing().x), top},
                               {inner.min.x + float(side) * (half + col.spacing().x) + half, inner.max.y}});
      half_col.set_spacing({half_col.spacing().x, 6});
      half_col.push_id(side == 0 ? "used-for" : "never");
      // Each column is read as its heading and the lines under it, so what
      // the program never does is not heard as what it does.
      const char* heading = side == 0 ? "Used for" : "Never";
      kicker(half_col, heading, Role::Heading);
      for (std::string_view item : side == 0 ? row.used_for : row.never)
        use_item(half_col, item, side == 0);
      heights[side] = half_col.used().height();
      read_as(half_col, Rect::from_size(half_col.max_rect().min, {half, heights[side]}).expand(1), Role::Group, heading);
    }
    col.allocate({inner.width(), std::max(heights[0], heights[1])});
  }
  space(col, 16);
  // How.
  {
    std::string how_text;
    bool linux_cause = state == RowState::Off && has_prompt(k);
    if (linux_cause) how_text = std::string(k == PermissionKind::Camera ? kCameraCause : kMicrophoneCause);
    else if (names_without_clicks(c, k)) how_text = std::string(kNamesWithoutClicksHow);
    else if (device_road(c, k)) {
      const InputAccess input = c.inputs.desktop.input;
      const bool given = input == InputAccess::Readable && c.inputs.desktop.grant_given;
      how_text = std::string(given                              ? kDevicesGranted
                             : input == InputAccess::Readable   ? kDevicesReadable
                             : input == InputAccess::NoDevices ? kDevicesMissing
                                                                : kDevicesNotAllowed);
      // Whoever may grant or take back hears what the grant reaches first.
      if (given || input != InputAccess::Readable) how_text += " " + std::string(kGrantReach);
    }
    else how_text = std::string(kNothingToAllow[int(k)]);
    if (device_road(c, k) && c.inputs.desktop.grant_said) how_text += "\n\n" + *c.inputs.desktop.grant_said;
    float w = inner.width();
    TextLayout l;
    l.wrap_width = std::max(1.0f, w - 24);
    l.sections.push_back({"How\n", 0, font(3, 12), p.text, 0});
    l.sections.push_back({how_text, 0, font(0, 12), p.text_secondary, 0});
    Galley g = col.layout_text(l);
    set_line_height(g, 18);
    // This desktop has no permission dialog and no list of switches for
    // these: the box holds the words alone.
    float h = g.size.y + 24;
    Rect box = col.allocate({w, h});
    col.rect(box, 12, p.window_bg, 1, p.hairline);
    col.galley({box.min.x + 12, box.center().y - g.size.y / 2}, g);
    read_as(col, box, Role::Label, "How: " + how_text);
    // Where no password dialog runs, the command the words lead to, on
    // lines of its own, with its Copy button.
    if (device_road(c, k) && c.inputs.desktop.grant_said) {
      const std::vector<std::string>& commands = c.inputs.desktop.grant_commands;
      for (std::size_t i = 0; i < commands.size(); ++i) {
        space(col, 8);
        terminal_command::draw(col, commands[i]);
        space(col, 4);
        const std::string label = terminal_command::copy_label(commands, i);
        col.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
          if (button_ui(row, KitButton(label)
                                 .with_icon("\xee\x87\x8a")
                                 .with_kind(ButtonKind::Secondary)
                                 .with_size(ButtonSize::Small)
                                 .with_tooltip("Copy the command, then paste it into a terminal"))
                  .clicked)
            row.host().set_clipboard_text(commands[i]);
        }, "grant-command-" + std::to_string(i));
      }
    }
  }
  // The bottom bar.
  Rect bar{{inner.min.x, inner.max.y - 36}, inner.max};
  PermissionKind r = next_needing_attention(snap, k);
  bool has_next = r != k;
  Ui left = ui.child(bar, Ui::Flow::LeftToRight, Ui::Align::Center);
  if (state == RowState::On) {
    std::string label = std::string(glyphs::kCheckCircle) + "  " + std::string(row.title) + " is on";
    TextLayout l;
    l.sections.push_back({std::string(glyphs::kCheckCircle), 0, icon_font(13.5f), p.success, 0});
    l.sections.push_back({"  " + std::string(row.title) + " is on", 0, font(2, 13.5f), p.success, 0});
    read_as(left, add_galley(left, left.layout_text(l)), Role::Label, std::string(row.title) + " is on");
  } else if (device_road(c, k)) {
    // With the rule in place the bar holds three buttons, and no room for it.
    if (!c.inputs.desktop.grant_given) {
      constexpr std::string_view at_once = "Takes effect at once, from the next take.";
      read_as(left,
              add_galley(left, left.layout_text(TextLayout::single(std::string(at_once), font(0, 11.5f), p.text_secondary))),
              Role::Label, at_once);
    }
  } else if (restart_kind(k)) {
    left.set_spacing({8, 0});
    Rect g = left.allocate({16, 16});
    paint_text_centered(left, glyphs::kClock, g.center().x, g.center().y, 15, p.warning);
    // Read as one line: the break is the picture's.
    constexpr std::string_view after_restart = "Takes effect after one quick restart,\nwhich we'll do together at the end.";
    read_as(left,
            add_galley(left, left.layout_text(TextLayout::single(std::string(after_restart), font(0, 11.5f), p.text_secondary))),
            Role::Label, after_restart);
  }
  Ui right = ui.child(bar, Ui::Flow::RightToLeft, Ui::Align::Center);
  right.set_spacing({8, 0});
  right.push_id("permission-actions");
  actions(c, right, k, state, r, has_next);
}

}  // namespace

void permissions_page(PageContext& c) {
  Ui& ui = c.ui;
  Host& host = ui.host();
  Palette p = theme(ui);
  OnboardingState& st = c.state;
  const PermissionSnapshot& snap = c.inputs.snapshot;

  // The automatic move onwards from a row that was just granted. With no
  // other row needing attention the move would land where it is, so no
  // timer runs (it would otherwise restart itself for ever). A row that was
  // on when it was chosen stays: the person picked it to read it.
  if (st.shown_permission != st.selected_permission) {
    st.shown_permission = st.selected_permission;
    st.shown_granted = granted(snap, st.selected_permission);
  }
  if (granted(snap, st.selected_permission) && !st.shown_granted &&
      next_needing_attention(snap, st.selected_permission) != st.selected_permission) {
    if (!st.advance_pending) {
      st.advance_pending = true;
      st.advance_since = host.time();
      host.request_repaint();
    } else if (host.time() - st.advance_since >= 0.7) {
      st.selected_permission = next_needing_attention(snap, st.selected_permission);
      st.advance_pending = false;
    } else {
      host.request_repaint();
    }
  } else {
    st.advance_pending = false;
  }

  const Rect& P = c.page;
  Rect list{P.min, {P.min.x + 250, P.max.y}};
  Ui col = ui.child(list);
  col.set_spacing({col.spacing().x, 4});
  col.push_id("permission-rows");
  for (int i = 0; i < kPermissionCount; ++i) {
    auto k = PermissionKind(i);
    const PermissionRow& row = permission_row(k);
    RowState state = shown_state(c, k);
    StateLook look = state_look(state, k, p);
    Rect r = col.allocate({250, 50});
    Response resp = col.interact(r, col.widget_id("permission-row", row.title), Sense::Click);
    bool selected = st.selected_permission == k;
    if (selected) col.rect(r, 10, p.panel_bg, 1, p.border);
    else if (resp.hovered) col.fill_rect(r, 10, p.panel_bg);
    Rect tile = Rect::from_size({r.min.x + 10, r.center().y - 15}, {30, 30});
    col.fill_rect(tile, 8, look.tile_fill);
    paint_text_centered(col, row.glyph, tile.center().x, tile.center().y, 16, look.tile_glyph);
    paint_text(col, row.title, font(2, 13), p.text, tile.max.x + 10, r.center().y - 7, 0);
    const bool devices_off = k == PermissionKind::InputMonitoring && state == RowState::Off &&
                             c.inputs.desktop.input != InputAccess::NotNeeded;
    if (devices_off) look.list_label = input_off_label(c.inputs.desktop.input);
    if (state == RowState::Off && names_without_clicks(c, k)) look.list_label = kNamesWithoutClicks;
    paint_text(col, look.list_label, font(0, 11), look.list_color, tile.max.x + 10, r.center().y + 9, 0);
    if (state == RowState::On)
      paint_text_centered(col, glyphs::kCheck, r.max.x - 16, r.center().y, 14, p.success, true);
    col.access(AccessNode{resp.id, Role::Button, std::string(row.title), std::string(look.list_label), false, selected,
                          false, resp.has_focus, r});
    if (resp.clicked) {
      st.selected_permission = k;
      st.advance_pending = false;
    }
  }
  space(col, 6);
  {
    TextLayout l;
    l.wrap_width = 230;
    constexpr std::string_view lead = "Follow my voice", rest = " recognises your speech on this computer: nothing asks for it.";
    l.sections.push_back({std::string(lead), 0, font(0, 11.5f), p.text_secondary, 0});
    l.sections.push_back({std::string(rest), 0, font(0, 11.5f), p.text_muted, 0});
    Galley g = col.layout_text(l);
    Rect box = col.allocate({250, g.size.y + 20});
    art::paint_dashed_outline(col, box, 10, 1, p.border);
    col.galley({box.min.x + 10, box.min.y + 10}, g);
    read_as(col, box, Role::Label, std::string(lead) + std::string(rest));
  }

  detail_card(c, {{P.min.x + 268, P.min.y}, P.max}, st.selected_permission);

  bool permissions_mode = st.mode == OnboardingMode::Permissions;
  bool back = !permissions_mode && footer_back(c);
  FooterClicks f = footer_right(c, [&](Ui& r) {
    return footer_permissions(r, permissions_mode, c.flags.needs_restart, screen_ok(snap), all_on(snap));
  });
  if (back) {
    st.go_to(c.flags.all_granted ? K::Welcome : K::Privacy, c.settings, c.out.effects);
  } else if (f.next && permissions_mode) {
    if (c.flags.needs_restart) st.go_to(K::Restart, c.settings, c.out.effects);
    else c.out.effects.push_back(OnboardingEffect::of(OnboardingEffect::Kind::Leave));
  } else if (f.next || f.skip) {
    st.go_to(c.flags.needs_restart ? K::Restart : c.flags.can_check ? K::Check : K::Shortcut, c.settings,
             c.out.effects);
  }
}

}  // namespace palvoro::onboarding
