#include "app/src/ui/recording_pane/recording_pane.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/ui/recording_pane/recording_menus.h"
#include "platform/src/screen/screen_grabber.h"
#include "ui-kit/src/widgets/slider.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/numeric.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::recording_pane {

using ui_kit::AccessNode;
using ui_kit::available_width;
using ui_kit::badge;
using ui_kit::Badge;
using ui_kit::button_ui;
using ui_kit::ButtonSize;
using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Host;
using ui_kit::Id;
using ui_kit::interaction;
using ui_kit::Interaction;
using ui_kit::interaction_for;
using ui_kit::KitButton;
using ui_kit::make_id;
using ui_kit::mix_color;
namespace numeric = ui_kit::numeric;
using ui_kit::paint_focus_ring;
using ui_kit::paint_rounded_rect;
using ui_kit::paint_text;
using ui_kit::paint_text_centered;
using ui_kit::Palette;
using ui_kit::Rect;
using ui_kit::Response;
using ui_kit::Role;
using ui_kit::Segmented;
using ui_kit::Sense;
using ui_kit::TextEditOptions;
using ui_kit::TextEditResponse;
using ui_kit::theme;
using ui_kit::Tone;
using ui_kit::Ui;
using ui_kit::Vec2;
namespace words = ui_kit::words;
using settings_view::changed;
using settings_view::control_row;
using settings_view::indented_toggle_row;
using settings_view::kIndent;
using settings_view::toggle_row;

namespace {

constexpr const char* kRemoveGlyph = "\xee\x93\xb6";  // U+E4F6
constexpr const char* kDeleteGlyph = "\xee\x92\xa6";  // U+E4A6
constexpr const char* kAddGlyph = "\xee\x8f\x94";     // U+E3D4

template <class T>
bool segmented(Ui& ui, T& value, std::initializer_list<std::pair<T, const char*>> items) {
  Segmented<T> seg(value);
  for (const auto& [v, label] : items) seg = std::move(seg).option(v, label);
  return std::move(seg).compact().ui(ui).changed;
}

Response icon_button(Ui& ui, const char* glyph, std::string tooltip) {
  return button_ui(ui, KitButton::icon_button(glyph, std::move(tooltip)).with_size(ButtonSize::Small));
}

}  // namespace

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string area_text(const settings::Rect& r) {
  auto whole = [](double v) -> long long {
    if (!std::isfinite(v)) return 0;
    return std::llround(std::clamp(v, -9e15, 9e15));
  };
  return fmt::format("{} × {} at {}, {}", whole(r.width), whole(r.height), whole(r.x), whole(r.y));
}

void before_you_record_section(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  control_row(rows, "Countdown", "Time to get ready after you press record.", 0, [&](Ui& cell) {
    std::uint32_t v = s.countdown ? s.countdown_secs : 0;
    if (segmented<std::uint32_t>(cell, v, {{0u, "Off"}, {3u, "3 s"}, {5u, "5 s"}, {10u, "10 s"}})) {
      s.countdown = v != 0;
      if (v != 0) s.countdown_secs = v;  // "Off" keeps the last seconds
      changed(requests);
    }
  });
  bool any = false;
  any |= toggle_row(rows, "Hide desktop icons",
                    platform::screen::desktop_icons_can_be_left_out() ? "A clean desktop while you record."
                                                                      : platform::screen::kDesktopIconsStayHere,
                    s.hide_desktop_icons);
  any |= toggle_row(rows, "Show Palvoro’s windows", "Record the editor too, for a video about Palvoro.", s.show_own_windows);
  any |= toggle_row(rows, "Film Palvoro itself",
                    "For a tutorial: the editor stays in front, and the control bar, countdown and launcher show in the video.",
                    s.film_palvoro);
  any |= toggle_row(rows, "Warn about a large pointer", "When the pointer is enlarged in the desktop\u2019s pointer size setting.", s.warn_cursor_size);
  if (any) changed(requests);
}

void while_you_record_section(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  bool any = false;
  any |= toggle_row(rows, "Show the control bar",
                    words::in_desktop_words("Without it, stop and pause from the system tray or the shortcuts."), s.recording_widget);
  any |= toggle_row(rows, "Show my camera", "A preview of your camera on screen.", s.camera_bubble);
  if (s.camera_bubble) {
    control_row(rows, "Shape", std::nullopt, kIndent, [&](Ui& cell) {
      using settings::BubbleShape;
      if (segmented<BubbleShape>(cell, s.bubble_shape,
                                 {{BubbleShape::square, "Square"}, {BubbleShape::circle, "Round"}, {BubbleShape::wide, "Wide"}}))
        changed(requests);
    });
  }
  any |= toggle_row(rows, "Outline what's recorded", "For window and area recordings.", s.highlight_area);
  if (s.highlight_area) any |= indented_toggle_row(rows, "Dim everything around it", std::nullopt, s.dim_outside_area);
  if (any) changed(requests);
}

namespace {

void slider_row(RowList& rows, std::string_view title, double& value, double min, double max, double step, double def,
                const char* suffix, RequestList& requests) {
  control_row(rows, title, std::nullopt, kIndent, [&](Ui& cell) {
    slider::SliderSpec params;
    params.default_value = def;
    params.step = step;
    params.suffix = suffix;
    params.width = 170;
    params.min = min;
    params.max = max;
    params.value = &value;
    cell.push_id(title);
    if (slider::show(params, cell).changed) changed(requests);
  });
}

}  // namespace

void speaker_notes_section(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  bool any = toggle_row(rows, "Show my notes", std::nullopt, s.speaker_notes);
  if (s.speaker_notes) {
    settings::PrompterSettings& p = s.prompter;
    any |= indented_toggle_row(rows, "Scroll by itself", std::nullopt, p.auto_scroll);
    if (p.auto_scroll) {
      any |= indented_toggle_row(
          rows, "Follow my voice",
          words::in_desktop_words("Follows the words you say, right on your computer. Where it can’t, it moves while the mic hears you."),
          p.follow_voice);
      if (p.follow_voice) slider_row(rows, "Speaking pace", p.voice_wpm, 80, 260, 5, 160, " wpm", requests);
      else slider_row(rows, "Speed", p.speed, 5, 240, 1, 36, " pt/s", requests);
    }
    any |= indented_toggle_row(rows, "Under the camera", "A slim strip near the lens, so you look at the camera.", p.under_camera);
    if (p.under_camera) slider_row(rows, "Text size", p.docked_font_size, 14, 56, 1, 30, " pt", requests);
    else slider_row(rows, "Text size", p.font_size, 14, 56, 1, 24, " pt", requests);
  }
  if (any) changed(requests);
}

void quality_section(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  control_row(rows, "Frame rate", "Display matches each screen, up to the display\u2019s refresh rate.", 0, [&](Ui& cell) {
    int shown = s.match_refresh_rate ? 2 : s.fps <= 30 ? 0 : 1;
    int pick = shown;
    if (segmented<int>(cell, pick, {{0, "30 fps"}, {1, "60 fps"}, {2, "Display"}})) {
      if (pick == 2) {
        s.match_refresh_rate = true;
      } else {
        s.fps = pick == 0 ? 30 : 60;
        s.match_refresh_rate = false;
      }
      changed(requests);
    }
  });
  control_row(rows, "Codec", "HEVC files are about half the size; H.264 opens everywhere.", 0, [&](Ui& cell) {
    using settings::VideoCodec;
    if (segmented<VideoCodec>(cell, s.codec, {{VideoCodec::h264, "H.264"}, {VideoCodec::hevc, "HEVC"}})) changed(requests);
  });
  control_row(rows, "Camera quality", "The camera uses its best mode up to this.", 0,
              [&](Ui& cell) { recording_menus::camera_quality(cell, "Camera quality", s.camera_max_height, requests); });
}

void system_audio_section(Ui& ui, std::vector<settings::AudioApp>& apps, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  if (apps.empty()) {
    control_row(rows, "Every app's sound", "To record only some apps, click System audio in the recorder.", 0, [](Ui&) {});
    return;
  }
  std::optional<std::size_t> pending;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    control_row(rows, apps[i].name, apps[i].bundle_id, 0, [&](Ui& cell) {
      cell.push_id(std::to_string(i));
      if (icon_button(cell, kRemoveGlyph, "Stop recording " + apps[i].name).clicked) pending = i;
    });
  }
  if (pending && *pending < apps.size()) {
    apps.erase(apps.begin() + std::ptrdiff_t(*pending));
    changed(requests);
  }
  control_row(rows, "Only these apps", "Their sound is all that's recorded.", 0, [&](Ui& cell) {
    if (button_ui(cell, KitButton("Record every app").with_size(ButtonSize::Small)).clicked) {
      apps.clear();
      changed(requests);
    }
  });
}

namespace {

// A boxed whole number with a prefix label, as the window-size row uses.
bool size_box(Ui& ui, std::string_view prefix, std::uint32_t& value) {
  Palette p = theme(ui);
  Rect R = ui.allocate({84, 28});
  Id id = make_id(prefix, ui.widget_id("size-box", prefix));
  Interaction it = interaction(ui, id, ui.enabled(), R.contains(ui.host().input().pointer), false,
                               ui.host().focused() == id);
  Color fill = mix_color(p.sunken, Color{255, 255, 255, 255}, 0.03f * it.hover);
  Color border = mix_color(mix_color(p.hairline, p.border, it.hover), p.accent_hover, it.focus);
  ui.rect(R, 6, fill, 1, border);
  numeric::NumericConfig c;
  c.step = 1;
  c.min = 200;
  c.max = 8192;
  c.decimals = 0;
  c.integer = true;
  numeric::NumericStyle st;
  st.font = FontChoice{FontFamily::Proportional, 13};
  st.label = std::string(prefix);
  st.value_color = p.text;
  double v = value;
  Response r = numeric::numeric_field(ui, R, id, v, c, 7992.0 / 300.0, st, p);
  if (r.changed) value = std::uint32_t(std::clamp(v, 0.0, 4294967295.0));
  return r.changed;
}

}  // namespace

void window_sizes_section(Ui& ui, std::vector<settings::WindowSize>& sizes, std::optional<settings::WindowSize>& next,
                          RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  Palette p = theme(ui);
  std::optional<std::size_t> pending;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    settings_view::row_divider(rows, 0);
    const settings::WindowSize ws = sizes[i];
    std::string text = fmt::format("{} × {}", ws.width, ws.height);
    Rect row = ui.allocate({available_width(ui), 44});
    Ui line = ui.child({{row.min.x + 16, row.min.y}, {row.max.x - 16, row.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
    line.push_id(std::to_string(i));
    Vec2 sz = line.measure_text(text, FontChoice{FontFamily::Monospace, 13});
    Rect tr = line.allocate(sz);
    line.text(tr.min, text, FontChoice{FontFamily::Monospace, 13}, p.text);
    if (next && next->width == ws.width && next->height == ws.height)
      badge(line, Badge{"Used next", {}, false, Tone::Neutral});
    Ui right = ui.child({{row.min.x + 16, row.min.y}, {row.max.x - 16, row.max.y}}, Ui::Flow::RightToLeft, Ui::Align::Center);
    right.push_id(std::to_string(i));
    if (icon_button(right, kRemoveGlyph, "Remove " + text).clicked) pending = i;
  }
  if (pending && *pending < sizes.size()) {
    settings::WindowSize gone = sizes[*pending];
    sizes.erase(sizes.begin() + std::ptrdiff_t(*pending));
    if (next && next->width == gone.width && next->height == gone.height) next.reset();
    changed(requests);
  }
  settings_view::row_divider(rows, 0);
  // The size being composed lives for the process, never in the settings file.
  Id pair_id = ui.id("new-window-size");
  auto& pair = ui.host().get_or<std::pair<std::uint32_t, std::uint32_t>>(pair_id, {1280u, 720u});
  Rect row = ui.allocate({available_width(ui), 44});
  Ui line = ui.child({{row.min.x + 16, row.min.y}, {row.max.x - 16, row.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
  size_box(line, "W", pair.first);
  Vec2 xs = line.measure_text("×", 13);
  line.text(line.allocate(xs).min, "×", 13, p.text_muted);
  size_box(line, "H", pair.second);
  bool allowed = sizes.size() < kWindowSizeLimit &&
                 std::none_of(sizes.begin(), sizes.end(), [&](const settings::WindowSize& w) {
                   return w.width == pair.first && w.height == pair.second;
                 });
  line.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& scope) {
    scope.set_enabled(allowed);
    if (button_ui(scope, KitButton("Add size").with_icon(kAddGlyph).with_size(ButtonSize::Small)).clicked && allowed) {
      sizes.push_back(settings::WindowSize{pair.first, pair.second});
      changed(requests);
    }
  }, "add-size");
}

void saved_areas_section(Ui& ui, std::vector<settings::AreaPreset>& areas, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  Palette p = theme(ui);
  if (areas.empty()) {
    settings_view::row_divider(rows, 0);
    Rect block = ui.allocate({available_width(ui), 0});
    Ui note = ui.child({{block.min.x + 16, block.min.y + 12}, {block.max.x - 16, block.min.y + 400}});
    settings_view::hint_text(note, "None yet. In the area picker, the bookmark button saves the selection.");
    ui.allocate({0, note.used().height() + 24});
    return;
  }
  std::optional<std::size_t> pending;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    settings_view::row_divider(rows, 0);
    settings::AreaPreset& a = areas[i];
    Rect row = ui.allocate({available_width(ui), 44});
    Ui line = ui.child({{row.min.x + 16, row.min.y}, {row.max.x - 16, row.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
    line.push_id(std::to_string(i));
    Rect field = line.allocate({180, 28});
    line.rect(field, 6, p.sunken, 1, p.hairline);
    TextEditOptions opt;
    opt.font = FontChoice{FontFamily::Proportional, 13};
    opt.color = p.text;
    opt.hint = "Area name";
    opt.hint_color = p.text_muted;
    opt.label = "Area name";
    // Characters beyond the limit are refused; a longer stored name is
    // shown whole and can only be shortened.
    long room = long(kAreaNameLimit) - long(char_count(a.name));
    opt.accept = [&room](char32_t) { return room-- > 0; };
    TextEditResponse e = line.text_edit(field.shrink(6), line.id("name"), a.name, opt);
    if (e.changed) changed(requests);
    std::string where = area_text(a.rect);
    Vec2 sz = line.measure_text(where, FontChoice{FontFamily::Monospace, 12});
    line.text(line.allocate(sz).min, where, FontChoice{FontFamily::Monospace, 12}, p.text_muted);
    Ui right = ui.child({{row.min.x + 16, row.min.y}, {row.max.x - 16, row.max.y}}, Ui::Flow::RightToLeft, Ui::Align::Center);
    right.push_id(std::to_string(i));
    if (icon_button(right, kDeleteGlyph, "Delete this area").clicked) pending = i;
  }
  if (pending && *pending < areas.size()) {
    areas.erase(areas.begin() + std::ptrdiff_t(*pending));
    changed(requests);
  }
}

void privacy_section(Ui& ui, settings::Settings& s, RequestList& requests) {
  RowList rows = settings_view::begin_rows(ui);
  bool any = toggle_row(rows, "Record the characters I type",
                        words::in_desktop_words("Shows keys on screen in the editor. Off: only shortcuts like Ctrl+C."),
                        s.record_key_characters);
  any |= toggle_row(rows, "Note what I click", "Writes callouts like “Click Publish”. Password fields are never read.",
                    s.describe_clicks);
  if (any) changed(requests);
}

bool more_settings(Ui& ui, std::string_view key, int hidden_count) {
  Host& host = ui.host();
  Palette p = theme(ui);
  Id flag_id = make_id(key, make_id("settings-more", ui.id_seed()));
  bool& open = host.get_or<bool>(flag_id, false);
  Rect R = ui.allocate({available_width(ui), 40});
  Response r = ui.interact(R, make_id("row", flag_id), Sense::Click);
  if (r.clicked) open = !open;
  Interaction it = interaction_for(ui, r);
  if (ui.is_visible(R)) {
    paint_rounded_rect(ui, R, 10, mix_color(p.panel_bg, p.surface_hover, it.hover), &p.border);
    float cy = R.center().y;
    paint_text_centered(ui, open ? "\xee\x84\xbc" : "\xee\x90\xb4", R.min.x + 20, cy, 14, p.text_secondary);
    paint_text(ui, open ? "Fewer settings" : "More settings", FontChoice{FontFamily::Medium, 13}, p.text, R.min.x + 38, cy, 0);
    if (!open)
      paint_text(ui, fmt::format("{} more", hidden_count), FontChoice{FontFamily::Proportional, 12}, p.text_muted, R.max.x - 16,
                 cy, 2);
    paint_focus_ring(ui, R, 10, it.focus, p);
  }
  AccessNode n;
  n.id = r.id;
  n.role = Role::CollapsingHeader;
  n.label = open ? "Fewer settings" : "More settings";
  n.checked = open;
  n.rect = R;
  ui.access(std::move(n));
  return open;
}

void page(Ui& ui, settings::Settings& s, RequestList& requests) {
  using settings_view::section;
  section(ui, "Before you record", std::nullopt, [&](Ui& b) { before_you_record_section(b, s, requests); });
  section(ui, "While you record", "Only you see these; they never end up in the video.",
          [&](Ui& b) { while_you_record_section(b, s, requests); });
  section(ui, "Speaker notes", "A prompter only you see, with notes kept between recordings.",
          [&](Ui& b) { speaker_notes_section(b, s, requests); });
  section(ui, "Quality", std::nullopt, [&](Ui& b) { quality_section(b, s, requests); });
  if (more_settings(ui, "recording", 4)) {
    settings_view::space(ui, 22);
    section(ui, "System audio", std::nullopt, [&](Ui& b) { system_audio_section(b, s.system_audio_apps, requests); });
    section(ui, "Window sizes", "The recorder's Window size resizes a window to one of these.",
            [&](Ui& b) { window_sizes_section(b, s.window_sizes, s.window_size, requests); });
    section(ui, "Saved areas", std::nullopt, [&](Ui& b) { saved_areas_section(b, s.area_presets, requests); });
    section(ui, "Privacy", std::nullopt, [&](Ui& b) { privacy_section(b, s, requests); });
  }
}

}  // namespace palvoro::recording_pane
