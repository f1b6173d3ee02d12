#include "editor/src/timeline/shortcuts_lane.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/overlays/keys.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/menus.h"
#include "project/src/timeline.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "editor/src/common/context_menu.h"

namespace palvoro::timeline {

namespace shortcuts_lane {

std::vector<ShortcutGroup> group_presses(std::vector<ShortcutPress> presses, double hold_ms, double group_ms) {
  std::stable_sort(presses.begin(), presses.end(),
                   [](const ShortcutPress& a, const ShortcutPress& b) { return a.at_ms < b.at_ms; });
  const double hold = std::max(hold_ms, 300.0);
  std::vector<ShortcutGroup> out;
  double last_press = 0;
  for (ShortcutPress& p : presses) {
    if (!std::isfinite(p.at_ms)) continue;
    if (!out.empty() && out.back().label == p.label && p.at_ms - last_press <= group_ms) {
      ++out.back().count;
      out.back().end = p.at_ms + hold;
    } else {
      out.push_back({std::move(p.label), p.at_ms, p.at_ms + hold, 1, std::move(p.text)});
    }
    last_press = p.at_ms;
  }
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i].end > out[i + 1].start) out[i].end = std::max(out[i + 1].start, out[i].start + 1);
  return out;
}

std::vector<ShortcutGroup> groups(const EditorState& s) { return groups(s, s.live_slices()); }

std::vector<ShortcutGroup> groups(const EditorState& s, std::span<const Slice> slices) {
  const timeline::Layout layout(slices);
  std::vector<ShortcutPress> presses;
  for (const KeyPress& k : s.recording.keys) {
    const keys::Press press = keys::key_press(k, 0);
    if (!keys::is_shortcut(press)) continue;
    const auto at = layout.try_source_to_output_ms(k.time_ms);
    if (!at) continue;
    std::string text;
    for (const std::string& cap : keys::keycap_labels(press)) text += (text.empty() ? "" : "+") + cap;
    presses.push_back({*at, keys::compact_label(press), std::move(text)});
  }
  const ShortcutStyle& st = s.style.overlays.shortcuts;
  return group_presses(std::move(presses), st.hold_ms, st.group_ms);
}

bool toggle_hidden(EditorState& s, const std::string& label, const std::string& text) {
  Style next = s.style;
  auto& hidden = next.overlays.shortcuts.hidden;
  const auto it = std::find(hidden.begin(), hidden.end(), label);
  const bool now_hidden = it == hidden.end();
  if (now_hidden) hidden.push_back(label);
  else hidden.erase(it);
  s.set_style(std::move(next), (now_hidden ? "Hide " : "Show ") + text);
  if (!s.journal.group_open()) s.seal();
  return now_hidden;
}

std::size_t show_all(EditorState& s) {
  Style next = s.style;
  const std::size_t n = next.overlays.shortcuts.hidden.size();
  if (n == 0) return 0;
  next.overlays.shortcuts.hidden.clear();
  s.set_style(std::move(next), "Show all shortcuts");
  if (!s.journal.group_open()) s.seal();
  return n;
}

}  // namespace shortcuts_lane

namespace {

const Color kChip = Color::rgb(0x7E8AA6);

class ShortcutsLane : public Lane {
 public:
  std::string_view id() const override { return "shortcuts"; }
  std::string title(const EditorState&) const override { return "Shortcuts"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return kChip; }
  float height(const EditorState&) const override { return 26; }
  float min_height(const EditorState&) const override { return 0; }
  bool has_content(const EditorState& s) const override {
    return s.style.overlays.shortcuts.enabled && !s.slice_preview && !groups(s, s.live_slices(), 0).empty();
  }
  LaneSection section() const override { return LaneSection::Words; }
  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override;

 private:
  // `stamp` tells apart the slices the groups are laid out over (the
  // timeline model's, 0 for the project's own).
  const std::vector<ShortcutGroup>& groups(const EditorState& s, std::span<const Slice> slices,
                                           std::uint64_t stamp) const {
    const ShortcutStyle& st = s.style.overlays.shortcuts;
    std::uint64_t key = hash_mix(hash_mix(s.edit_revision, stamp), s.slice_preview ? 1 : 0);
    key = hash_mix(key, s.slice_preview ? s.slice_preview->slices.size() : 0);
    key = hash_mix(key, s.recording.keys.size());
    key = hash_mix(hash_mix(key, std::uint64_t(st.group_ms * 1000)), std::uint64_t(st.hold_ms * 1000));
    if (!cache_ || key != key_) {
      cache_ = shortcuts_lane::groups(s, slices);
      key_ = key;
    }
    return *cache_;
  }
  void chip(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, const ShortcutGroup& g, std::size_t index);

  mutable std::optional<std::vector<ShortcutGroup>> cache_;
  mutable std::uint64_t key_ = 0;
  std::string icon_ = glyph(0xE2D8);
};

void ShortcutsLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  lane_background(ui, ctx, body, "shortcuts");
  // A copy: a click below changes the style.
  const auto list = ctx.model.draft_slide ? groups(ctx.state, ctx.model.slices, ctx.model.slice_stamp)
                                          : groups(ctx.state, ctx.state.live_slices(), 0);
  const double ppm = ctx.view.px_per_ms;
  const double from = ctx.view.start_ms - 14 / ppm, to = ctx.view.start_ms + ctx.view.width / ppm;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].end >= from && list[i].start <= to) chip(ui, ctx, body, list[i], i);
}

void ShortcutsLane::chip(ui_kit::Ui& ui, LaneCtx& ctx, Rect body, const ShortcutGroup& g, std::size_t index) {
  EditorState& s = ctx.state;
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const float x0 = ctx.x_at(g.start), x1 = std::max(ctx.x_at(g.end), x0 + 2);
  const Rect r{{x0, body.min.y + 3}, {x1, body.max.y - 3}};
  const ui_kit::Response resp = ui.interact(r, ui.id("shortcuts:chip:" + std::to_string(index)), ui_kit::Sense::Click);
  if (resp.hovered) ui.host().request_cursor(ui_kit::CursorShape::Hand);
  const auto& hidden_list = s.style.overlays.shortcuts.hidden;
  const bool hidden = std::find(hidden_list.begin(), hidden_list.end(), g.label) != hidden_list.end();
  const std::string& label = g.text;

  if (!hidden) {
    const Color fill = resp.hovered ? Color{0x98, 0xA1, 0xB8, 0xFF} : Color{107, 117, 141, 217};
    ui.fill_rect(r, 5, fill);
  }
  ui.stroke_rect(r.shrink(0.5f), 5, 1, hidden ? Color{88, 97, 116, 179} : Color{0, 0, 0, 60});
  const Color faint = pal.dark ? Color::rgb(0x7F7A74) : Color::rgb(0x8F8A83);
  if (r.width() >= 22) {
    const std::string text = g.count > 1 ? label + " \xC3\x97" + std::to_string(g.count) : label;
    const FontChoice font{FontFamily::SemiBold, 11};
    ui_kit::Ui t = ui.child(r);
    t.set_clip(ui.clip().intersect({{x0 + 3, r.min.y}, {x1 - 3, r.max.y}}));
    ui_kit::paint_text(t, text, font, hidden ? faint : white_a(255), x0 + 6, body.center().y, 0);
    if (hidden) {
      const float right = std::min(x0 + 6 + t.measure_text(text, font).x, x1 - 4);
      t.line({x0 + 5, body.center().y}, {right, body.center().y}, 1, faint);
    }
  }
  (void)ui_kit::hover_tooltip(ui, resp, hidden ? label + " is hidden from the video \xC2\xB7 click to show it"
                                                : label + " \xC2\xB7 click to hide it from the video");
  if (resp.clicked) {
    const bool now_hidden = shortcuts_lane::toggle_hidden(s, g.label, g.text);
    ctx.actions.push_back(EditorEffect::edit_notice(now_hidden ? "Hid " + label + " from the video"
                                                               : "Showing " + label + " again"));
  }
  pieces::context_menu(ui, resp, ctx.secondary_pressed, 240, [&](ui_kit::Ui& menu) {
    ui_kit::menu::heading(menu, label);
    const auto& now = s.style.overlays.shortcuts.hidden;
    const bool is_hidden = std::find(now.begin(), now.end(), g.label) != now.end();
    ui_kit::menu::MenuItem toggle(is_hidden ? "Show " + label + " in the video" : "Hide " + label + " from the video");
    toggle.icon = glyph(is_hidden ? 0xE220 : 0xE224);
    if (ui_kit::menu::item(toggle, menu).clicked) {
      (void)shortcuts_lane::toggle_hidden(s, g.label, g.text);
      return true;
    }
    ui_kit::menu::MenuItem go("Go to this press");
    go.icon = glyph(0xE06C);
    if (ui_kit::menu::item(go, menu).clicked) {
      s.set_playhead_clamped(ctx.clamp_time(g.start));
      return true;
    }
    if (!now.empty()) {
      ui_kit::menu::MenuItem all("Show every shortcut");
      all.icon = glyph(0xE2D8);
      if (ui_kit::menu::item(all, menu).clicked) {
        const std::size_t n = shortcuts_lane::show_all(s);
        ctx.actions.push_back(EditorEffect::edit_notice("Showing " + std::to_string(n) + " hidden shortcut" +
                                                        (n == 1 ? "" : "s")));
        return true;
      }
    }
    return false;
  });
}

}  // namespace

std::unique_ptr<Lane> make_shortcuts_lane() { return std::make_unique<ShortcutsLane>(); }

}  // namespace palvoro::timeline
