#include "app/src/quick_export/export_panel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/text.h"
#include "app/src/native/widgets.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::quick_export {

namespace fs = std::filesystem;

namespace {

constexpr char32_t kIconReady = 0xE184;
// The export arrow; the icon font this build embeds has it here.
constexpr char32_t kIconExporting = 0xEAF0;
constexpr char32_t kIconCopied = 0xE196;
constexpr char32_t kIconFailed = 0xE4E2;
constexpr char32_t kIconClose = 0xE4F6;
constexpr char32_t kIconSave = 0xE20C;
constexpr char32_t kIconCopy = 0xE196;
constexpr char32_t kIconEdit = 0xE3B4;
constexpr char32_t kIconReveal = 0xE256;
constexpr char32_t kIconRetry = 0xE036;

constexpr double kMargin = 12;     // buttons from the panel's edges
constexpr double kButtonH = 32;
constexpr double kGap = 8;         // between buttons
constexpr double kBodyLineY = 62;  // the body's text line under the subtitle

struct Title {
  char32_t icon;
  Colour colour;
  const char* text;
};

Title title_of(const PanelStatus& s) {
  if (std::holds_alternative<status::Exporting>(s)) return {kIconExporting, palette::kAccentLight, "Exporting\u2026"};
  if (const auto* saved = std::get_if<status::Saved>(&s))
    return saved->copy ? Title{kIconCopied, palette::kGreen, "Copied"} : Title{kIconReady, palette::kGreen, "Saved"};
  if (std::holds_alternative<status::Failed>(s)) return {kIconFailed, palette::kYellow, "Export failed"};
  return {kIconReady, palette::kGreen, "Recording ready"};
}

Rect button_row(const Rect& body) { return {kMargin, body.height - kMargin - kButtonH, body.width - 2 * kMargin, kButtonH}; }

struct RowButton {
  std::uint32_t id;
  std::string label;
  char32_t icon;  // 0: none
  widgets::ButtonKind kind;
  std::optional<std::string> tooltip;
};

// Three buttons share the row equally; with two, "Edit" keeps a narrow
// place and the first takes the rest, so that "Show in the file manager"
// fits.
void draw_row(Frame& f, const std::vector<RowButton>& buttons) {
  const Rect row = button_row(f.body);
  const double n = double(buttons.size());
  const bool narrow_last = buttons.size() == 2;
  const double last_w = narrow_last ? 96 : (row.width - kGap * (n - 1)) / n;
  const double w = narrow_last ? row.width - kGap - last_w : last_w;
  double x = row.x;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const RowButton& b = buttons[i];
    const double bw = i + 1 == buttons.size() ? last_w : w;
    std::optional<std::string> g;
    if (b.icon) g = widgets::glyph(b.icon);
    widgets::button(f, b.id, {x, row.y, bw, row.height}, b.label, g, b.kind, true, b.tooltip);
    x += bw + kGap;
  }
}

void body_line(Frame& f, const std::string& text, double size, Colour colour, double max_width) {
  style::draw_text_ellipsized(f.painter, text, Font::sans(size), colour, 14, kBodyLineY, max_width);
}

std::string shown_file(const std::string& path) {
  const fs::path p(path);
  return p.has_filename() ? p.filename().string() : path;
}

}  // namespace

void paint(Frame& f, const PanelState& s) {
  Painter& p = f.painter;
  const double W = f.body.width;
  style::fill_round_rect(p, f.body, 12, palette::kPanel);
  style::stroke_round_rect(p, f.body, 12, 1, palette::kOutline);

  const Title t = title_of(s.status);
  style::draw_glyph(p, widgets::glyph(t.icon), 22, 1, t.colour, 31, 28);
  style::draw_text(p, t.text, Font::sans(13, Font::kSemiBold), palette::kText, 44, 20, kAlignLeft);
  style::draw_text_ellipsized(p, fmt::format("{} \u00b7 {}", s.name, s.duration), Font::sans(11), palette::kMuted,
                              44, 36, W - 96);

  const bool exporting = std::holds_alternative<status::Exporting>(s.status);
  widgets::icon_button(f, kClose, {W - 36, 10, 26, 26}, widgets::glyph(kIconClose),
                       std::string(exporting ? "Close (the export goes on)" : "Close"), false, true);

  const auto edit = RowButton{kEdit, "Edit", kIconEdit, widgets::ButtonKind::text, std::string("Open it in the editor")};
  if (std::holds_alternative<status::Ready>(s.status)) {
    body_line(f, s.description, 11, palette::kSecondary, W - 28);
    draw_row(f, {{kSave, "Save MP4", kIconSave, widgets::ButtonKind::primary, std::string("Export to the recordings folder")},
                 {kCopy, "Copy", kIconCopy, widgets::ButtonKind::secondary,
                  std::string("Export and put the file on the clipboard")},
                 edit});
  } else if (const auto* e = std::get_if<status::Exporting>(&s.status)) {
    // The bar glides toward the reported fraction.
    const double target = std::isfinite(e->fraction) ? std::clamp(e->fraction, 0.0, 1.0) : 0.0;
    const double shown = std::clamp(canvas::animate(f, 0x51E0, target, 0.25), 0.0, 1.0);
    const Rect row = button_row(f.body);
    const double text_y = row.y + 4;
    style::draw_text_ellipsized(p, e->label, Font::sans(12), palette::kSecondary, 14, text_y, W - 140);
    style::draw_text(p, fmt::format("{:.0f}%", shown * 100), Font::sans(12), palette::kMuted, W - 92, text_y,
                     kAlignRight);
    const Rect track{14, row.y + 20, (W - 100) - 14, 4};
    style::fill_round_rect(p, track, 2, palette::kTrack);
    if (shown > 0) style::fill_round_rect(p, {track.x, track.y, track.width * shown, track.height}, 2, palette::kAccent);
    widgets::button(f, kCancel, {W - kMargin - 76, row.y, 76, kButtonH}, "Cancel", std::nullopt,
                    widgets::ButtonKind::secondary, true, std::nullopt);
  } else if (const auto* saved = std::get_if<status::Saved>(&s.status)) {
    body_line(f,
              saved->copy ? std::string("On the clipboard: paste it into a message or the file manager")
                          : shown_file(saved->path),
              12, palette::kSecondary, W - 28);
    if (saved->copy)
      draw_row(f, {{kSave, "Save MP4", kIconSave, widgets::ButtonKind::secondary, std::nullopt}, edit});
    else
      draw_row(f, {{kReveal, ui_kit::words::rewrite("Show in the file manager"), kIconReveal, widgets::ButtonKind::primary, std::nullopt},
                   edit});
  } else if (const auto* failed = std::get_if<status::Failed>(&s.status)) {
    body_line(f, failed->message, 12, palette::kYellow, W - 28);
    draw_row(f, {{kSave, "Try again", kIconRetry, widgets::ButtonKind::secondary, std::nullopt}, edit});
  }
}

std::optional<actions::Action> button_action(const PanelState& s, std::uint32_t button) {
  const bool exporting = std::holds_alternative<status::Exporting>(s.status);
  switch (button) {
    case kClose: return actions::DismissQuickExport{};
    case kSave:
      if (exporting) return std::nullopt;
      return actions::QuickExport{false};
    case kCopy:
      if (exporting) return std::nullopt;
      return actions::QuickExport{true};
    case kEdit: return actions::OpenQuickExport{};
    case kCancel: return actions::CancelQuickExport{};
    case kReveal: return actions::RevealQuickExport{};
    default: return std::nullopt;
  }
}

void ExportPanelView::draw(Frame& frame) { paint(frame, *state_); }

void ExportPanelView::on_command(std::uint32_t zone, ViewResponse& response) {
  if (auto action = button_action(*state_, zone))
    response.effects.push_back([a = std::move(*action)] { posting::post(a); });
}

Rect panel_frame(const Display& display) {
  const Rect& area = display.visible_frame;
  return {area.x + 24, area.y + 24, kPanelWidth, kPanelHeight};
}

ExportPanel create_panel(const Display& display, std::string name, std::string duration, std::string description) {
  auto state = std::make_shared<PanelState>();
  state->name = std::move(name);
  state->duration = std::move(duration);
  state->description = std::move(description);
  const Rect frame = panel_frame(display);
  auto canvas = canvas::create(frame, std::make_shared<ExportPanelView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro quick export";
  auto p = panel::create(frame, 1, false, canvas, options);
  return {p, canvas, state};
}

void set_stage(const ExportPanel& panel, std::string label, bool copy, double fraction) {
  panel.update([&](PanelState& s) { s.status = status::Exporting{copy, fraction, std::move(label)}; });
}

void set_frames(const ExportPanel& panel, bool copy, double fraction) {
  panel.update([&](PanelState& s) { s.status = status::Exporting{copy, fraction, exporting_text(copy)}; });
}

void set_done(const ExportPanel& panel, bool copy, std::string path) {
  panel.update([&](PanelState& s) { s.status = status::Saved{copy, std::move(path)}; });
}

void set_failed(const ExportPanel& panel, bool cancelled, std::string message) {
  panel.update([&](PanelState& s) {
    if (cancelled) s.status = status::Ready{};
    else s.status = status::Failed{std::move(message)};
  });
}

void set_start_failed(const ExportPanel& panel, std::string error) {
  panel.update([&](PanelState& s) { s.status = status::Failed{std::move(error)}; });
}

}  // namespace palvoro::quick_export
