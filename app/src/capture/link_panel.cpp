/*
 * Lays out, draws and answers the notice for a link or an agent request. One LinkPrompt is shared
 * by the window handle and its view, so a change made through update is what the next draw shows.
 * Height is worked out from the message before the panel exists, and draw must wrap the text the
 * same way to fit it. Drawing also decides when the approve button is armed, and on_command reads
 * that flag before it posts the person's answer as an action.
 */
#include "app/src/capture/link_panel.h"

#include <algorithm>
#include <cmath>

#include "app/src/native/painter.h"
#include "app/src/native/palette.h"
#include "app/src/native/posting.h"
#include "app/src/native/widgets.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::link_panel {
namespace {

// The explicit reference return type avoids a copy; the result points into the variant and dies
// when the content is replaced. Every alternative of Content must have a title for this to
// compile.
const std::string& title_of(const Content& c) {
  return std::visit([](const auto& v) -> const std::string& { return v.title; }, c);
}
const std::string& message_of(const Content& c) {
  return std::visit([](const auto& v) -> const std::string& { return v.message; }, c);
}

}  // namespace

// Greedy wrapping: a word joins the line while the joined text still measures within max_width.
// Runs of white space, line breaks included, become one space, so the text cannot force a new
// line. Empty or blank text gives no lines.
std::vector<std::string> wrap(std::string_view text, double max_width, const Font& font) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    // Only trailing white space was left; without this an empty word would be added.
    if (start == i) break;
    const std::string word(text.substr(start, i - start));
    const std::string candidate = line.empty() ? word : line + " " + word;
    // The first word of a line is taken unmeasured, so a word wider than max_width gets a line of
    // its own and sticks out rather than being split.
    if (line.empty() || style::measure_text(candidate, font).width <= max_width) {
      line = candidate;
    } else {
      lines.push_back(line);
      line = word;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Each line takes 17 and the rest 126: 72 above the first line, 46 from the button row down, and a
// gap of 8. One line gives 143, three give 177. An empty message still gets the height of one
// line.
std::pair<double, double> size(const LinkPrompt& p) {
  const auto n = wrap(message_of(p.content), kWidth - 32, Font::sans(12)).size();
  return {kWidth, std::round(17.0 * static_cast<double>(std::max<std::size_t>(n, 1)) + 126)};
}

void LinkView::draw(Frame& f) {
  LinkPrompt& s = *state_;
  Painter& p = f.painter;
  const double t = f.time, h = f.body.height;
  // The delay counts from the first frame drawn, not from the creation of the panel. If that frame
  // came at 10.0, a frame at 10.5 is still unarmed and one at 10.7 is armed.
  if (!s.shown_at) s.shown_at = t;
  s.armed = t - *s.shown_at >= kArmDelay;
  // Without further frames nothing would redraw the approve button as enabled once the delay has
  // passed.
  if (!s.armed) f.wants_another_frame = true;
  widgets::card(f, {0, 0, kWidth, h}, 12);

  std::string g;
  Colour icon = palette::kAccentLight;
  if (const auto* r = std::get_if<Request>(&s.content)) {
    g = r->glyph;
    icon = r->risky ? palette::kRed : palette::kAccentLight;
  } else if (std::holds_alternative<Working>(s.content)) {
    g = widgets::glyph(0xE958);
  } else if (std::holds_alternative<Done>(s.content)) {
    g = widgets::glyph(0xE184);
    icon = palette::kGreen;
  } else {
    g = widgets::glyph(0xE4E2);
    icon = palette::kYellow;
  }
  // The channels are scaled by the same 0.16 that the alpha stands for (0x29 is 41, about 0.16 of
  // 255), which is the premultiplied form of a faint tint of the icon's colour. A channel of 255
  // becomes 41.
  const Colour tile = colour_from_bytes(static_cast<std::uint8_t>(std::lround(colour_r(icon) * 0.16)),
                                        static_cast<std::uint8_t>(std::lround(colour_g(icon) * 0.16)),
                                        static_cast<std::uint8_t>(std::lround(colour_b(icon) * 0.16)), 0x29);
  style::fill_round_rect(p, {16, 16, 34, 34}, 8, tile);
  style::draw_glyph(p, g, 18, 1, icon, 33, 33);
  const Font title_font = Font::sans(13, Font::kSemiBold);
  style::draw_text(p, style_common::ellipsize(title_of(s.content), title_font, 294), title_font, palette::kText, 62, 26,
                   kAlignLeft);
  style::draw_glyph(p, widgets::glyph(s.agent ? 0xE1BC : 0xE2E2), 12, 0, palette::kMuted, 68, 42);
  // An agent takes precedence over a link, and a prompt with neither still reads as coming from a
  // link.
  const std::string source = s.agent ? ui_kit::words::in_desktop_words_owned("From " + *s.agent + " \u00b7 a coding agent on this computer")
                                     : s.link.empty() ? std::string("From a link")
                                                      : "From a link \u00b7 palvoro://" + s.link;
  const Font small = Font::sans(11);
  style::draw_text(p, style_common::ellipsize(source, small, 306), small, palette::kMuted, 78, 42, kAlignLeft);
  const bool working = std::holds_alternative<Working>(s.content);
  const bool request = std::holds_alternative<Request>(s.content);
  // Work in progress offers no button at all, so the panel cannot be dismissed from here until its
  // content changes.
  if (!working)
    widgets::icon_button(f, 1, {362, 12, 26, 26}, widgets::glyph(0xE4F6),
                         std::string(request ? "Don\u2019t allow" : "Close"), false, true);
  const Font body_font = Font::sans(12);
  // Font and width must match those in size, or the lines would run into the buttons or leave a
  // hole above them.
  const auto lines = wrap(message_of(s.content), kWidth - 32, body_font);
  const Colour msg = std::holds_alternative<Warning>(s.content) ? palette::kYellow : palette::kSecondary;
  for (std::size_t i = 0; i < lines.size(); ++i)
    style::draw_text(p, lines[i], body_font, msg, 16, 72 + 17.0 * i, kAlignLeft);

  const double top = h - 46;
  if (const auto* r = std::get_if<Request>(&s.content)) {
    // The button grows with its label but never below 96: a label 50 wide gives 96, one 80 wide
    // gives 116. The refusing button is placed from its left edge, so both move together.
    const double w = std::max(style::measure_text(r->approve_label, Font::sans(13, Font::kMedium)).width + 36, 96.0);
    widgets::button(f, 3, {kWidth - 16 - w, top, w, 30}, r->approve_label, std::nullopt,
                    r->risky ? widgets::ButtonKind::danger : widgets::ButtonKind::primary, s.armed, std::nullopt);
    widgets::button(f, 2, {kWidth - 16 - w - 8 - 92, top, 92, 30}, "Don\u2019t Allow", std::nullopt,
                    widgets::ButtonKind::secondary, true, std::nullopt);
  } else if (working) {
    style::fill_round_rect(p, {16, h - 33, 368, 4}, 2, palette::kTrack);
    // The phase runs from 0 to 1 every 1.25 s. The segment, 110.4 long, slides in from the left
    // end of the track and out at the right, clipped to 16..384. At phase 0.5 it covers 144.8 to
    // 255.2; at phase 0 it has no length and is not drawn.
    const double phase = 0.8 * t - std::floor(0.8 * t);
    const double seg = 0.3 * 368;
    const double start = std::max((368 + seg) * phase + 16 - seg, 16.0);
    const double end = std::min((368 + seg) * phase + 16, 384.0);
    if (end > start) style::fill_round_rect(p, {start, h - 33, end - start, 4}, 2, palette::kAccent);
    f.wants_another_frame = true;
  } else {
    widgets::button(f, 4, {kWidth - 16 - 84, top, 84, 30}, "OK", std::nullopt, widgets::ButtonKind::secondary, true,
                    std::nullopt);
  }
}

void LinkView::on_command(std::uint32_t zone, ViewResponse& response) {
  const LinkPrompt& s = *state_;
  // Closing, refusing and OK all post the same decline action, also for a notice that only reports
  // a result.
  if (zone == 1 || zone == 2 || zone == 4) {
    response.effects.push_back([agent = s.agent.has_value()] {
      if (agent) {
        posting::post(actions::DeclineAgentRequest{});
      } else {
        posting::post(actions::DeclineLink{});
      }
    });
  } else if (zone == 3 && s.armed && std::holds_alternative<Request>(s.content)) {
    // The effect captures only whether an agent asked, so it does not depend on the prompt still
    // holding that request when it runs.
    response.effects.push_back([agent = s.agent.has_value()] {
      if (agent) {
        posting::post(actions::ApproveAgentRequest{});
      } else {
        posting::post(actions::ApproveLink{});
      }
    });
  }
}

PanelWindow<LinkPrompt> open(LinkPrompt prompt) {
  const Display d = panel::display_under_cursor();
  auto state = std::make_shared<LinkPrompt>(std::move(prompt));
  const double h = size(*state).second;
  const Rect& v = d.visible_frame;
  // The y axis points up, so the top edge lies 12 below the top of the visible frame. With a frame
  // from 0 to 1000 and a height of 143, y is 845.
  const Rect frame{std::round(v.x + (v.width - kWidth) / 2), std::round(v.y + v.height - h - 12), kWidth, h};
  auto canvas = canvas::create(frame, std::make_shared<LinkView>(state));
  panel::CreateOptions options;
  options.name = "Palvoro request";
  auto p = panel::create(frame, 1, false, canvas, options);
  canvas->set_shadow(true);
  panel::show(p, false);
  return {p, canvas, state};
}

// The content is replaced first because size measures the new message. A repaint is requested even
// when the height stays the same.
void update(const PanelWindow<LinkPrompt>& w, Content content) {
  w.update([&](LinkPrompt& s) { s.content = std::move(content); });
  const double h = size(*w.state).second;
  if (w.panel && std::abs(w.panel->frame.height - h) > 0.5) {
    const Rect old = w.panel->frame;
    // Keeps the top edge in place and lets the bottom move: from y 845 and height 143 to height
    // 160, y becomes 828.
    panel::set_frame(w.panel, {old.x, old.y + old.height - h, kWidth, h});
    w.canvas->set_size(kWidth, h);
  }
  w.request_repaint();
}

}  // namespace palvoro::link_panel
