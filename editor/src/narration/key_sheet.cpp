#include "editor/src/narration/key_sheet.h"

#include <algorithm>

#include "base/src/unicode.h"
#include "net/src/keys/keys.h"
#include "platform/src/process.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/src/widgets/theme.h"

namespace palvoro::heygen_connect {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Ui;

namespace {

constexpr float kGap = 6;

std::string service_name(bool heygen) { return heygen ? "HeyGen" : "ElevenLabs"; }

void wrapped(Ui& ui, std::string_view text, FontChoice font, Color color, float width) {
  const ui_kit::Galley g = ui.layout_text(ui_kit::TextLayout::single(std::string(text), font, color, width));
  ui.galley(ui.allocate({width, g.size.y}).min, g);
}

// Where keys really go on this computer: the desktop keyring when one
// answers, else nowhere beyond this session.
std::string storage_note(bool heygen) {
  const std::string service = service_name(heygen);
  const std::optional<bool> in_memory = keys::keys_in_memory_only_if_known();
  if (!in_memory) return "The key is only sent to " + service + ".";
  if (*in_memory)
    return "No system keyring answered, so the key is kept for this session only, and only sent to " + service + ".";
  return "Stored in your system keyring (Secret Service), and only sent to " + service + ".";
}

}  // namespace

std::string key_page(bool heygen) {
  return heygen ? "https://app.heygen.com/api-keys" : "https://elevenlabs.io/app/settings/api-keys";
}

std::string refusal_text(const Error& e) {
  std::string text = e.to_string();
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

void open_in_browser(const std::string& address) {
  // A failing browser start is not the form's to report.
  (void)platform::start_detached("xdg-open", {address});
}

std::optional<std::string> show(Ui& ui, KeyEntry& entry, bool heygen, std::string_view description, bool busy,
                                const OpenLink& open) {
  const std::string service = service_name(heygen);
  std::optional<std::string> result;
  ui_kit::card(ui_kit::Card{}, ui, [&](Ui& card) {
    const ui_kit::Palette p = ui_kit::theme(card);
    const float width = std::max(card.max_rect().width(), 120.0f);
    card.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& col) {
      col.set_spacing({kGap, kGap});
      wrapped(col, "Connect " + service, {FontFamily::SemiBold, 13}, p.text, width);
      wrapped(col, description, {FontFamily::Proportional, 12}, p.text_secondary, width);

      // The key field, masked; it cannot be edited while the key is checked.
      bool enter = false;
      col.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& f) {
        f.set_enabled(!busy);
        const ui_kit::Rect field = f.allocate({width, 28});
        f.rect(field, 6, p.sunken, 1, p.hairline);
        ui_kit::TextEditOptions opt;
        opt.font = FontChoice{FontFamily::Proportional, 13};
        opt.color = p.text;
        opt.hint = "Paste your " + service + " API key";
        opt.hint_color = p.text_muted;
        opt.label = service + " API key";
        opt.password = true;
        const ui_kit::Id id = f.id("key");
        if (entry.focus_request && !busy) {
          f.host().request_focus(id);
          entry.focus_request = false;
        }
        const ui_kit::TextEditResponse typed = f.text_edit(field.shrink(6), id, entry.text, opt);
        enter = typed.submitted && !busy;
      }, "key-field");

      if (entry.error) wrapped(col, *entry.error, {FontFamily::Proportional, 12}, p.danger, width);

      bool connect = enter;
      col.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
        row.set_spacing({kGap, kGap});
        if (busy) {
          (void)ui_kit::feedback::spinner(row, ui_kit::feedback::BusySpinner{std::nullopt, 14});
          const ui_kit::Galley g = row.layout_text(
              ui_kit::TextLayout::single("Checking the key\u2026", {FontFamily::Proportional, 12}, p.text_secondary));
          row.galley(row.allocate(g.size).min, g);
          row.host().request_repaint_after(0.2);
          return;
        }
        const bool typed_something = !unicode::trim(entry.text).empty();
        row.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& b) {
          b.set_enabled(typed_something);
          if (ui_kit::button_ui(b, ui_kit::KitButton("Connect").with_kind(ui_kit::ButtonKind::Primary)).clicked)
            connect = true;
        }, "connect");
        if (ui_kit::button_ui(row, ui_kit::KitButton("Get a key")
                                       .with_icon("\uE5DE")
                                       .with_kind(ui_kit::ButtonKind::Secondary)
                                       .with_tooltip("Opens " + service + "'s API keys page"))
                .clicked &&
            open)
          open(key_page(heygen));
      }, "actions");

      wrapped(col, storage_note(heygen), {FontFamily::Proportional, 12}, p.text_muted, width);

      if (!connect || busy || unicode::trim(entry.text).empty()) return;
      auto checked = keys::check_api_key_text(entry.text);
      if (!checked) {
        entry.error = refusal_text(checked.error());
        return;
      }
      entry.error.reset();
      result = std::move(*checked);
    }, "connect-" + service);
  });
  return result;
}

}  // namespace palvoro::heygen_connect
