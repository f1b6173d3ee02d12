#include "editor/src/sidebar/pointer_cards.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/src/channel.h"
#include "base/src/thread.h"
#include "base/src/window_jobs.h"
#include "base/src/unicode.h"
#include "compositor/src/gpu/palettes.h"
#include "compositor/src/overlays/keys.h"
#include "compositor/src/overlays/shortcuts.h"
#include "compositor/src/scene/wallpapers.h"
#include "compositor/src/style/gallery.h"
#include "editor/src/choosers/pending_chooser.h"
#include "editor/src/cells/pointer_cells.h"
#include "editor/src/sidebar/shortcut_rows.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/cursor_tab.h"
#include "editor/src/sidebar/pointer_controls.h"
#include "editor/src/sidebar/eyedropper.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/words.h"
#include "base/src/log.h"

namespace palvoro::cursor_tab {

using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

ThemeBlurb theme_blurb(CursorTheme theme) {
  using T = CursorTheme;
  switch (theme) {
    case T::Classic: return {"The familiar arrow with a tail, in black or white", "When it should feel like the desktop\u2019s own pointer"};
    case T::Light: return {"A white arrow with a thin dark rim", "When it should feel like the desktop\u2019s own pointer"};
    case T::Soft: return {"Chunky rounded shapes in a colour gradient", "Projects made before the new styles"};
    case T::Dot: return {"An Ink dot in an Vovozez ring that opens over links", "Touch-style demos and slides"};
    case T::Signature: return {"Our own dart: Ink with a Paper rim. Reads on any screen", "The default, for any demo"};
    case T::Glass: return {"Frosted glass that bends the screen behind it", "Projects made before the new styles"};
    case T::Comet: return {"An Vovozez ribbon trails fast moves", "Showing where the pointer came from"};
    case T::Spotlight: return {"A soft pool of light follows the pointer; the rest dims", "Guiding eyes through a busy screen"};
    case T::Line: return {"An outline only, so the screen shows through", "Spreadsheets, code and dashboards"};
    case T::Print: return {"The dart with a flat Vovozez shadow", "Launch videos and social clips"};
    case T::Loupe: return {"A round magnifier shows what is under the pointer at 2×", "Small text and tiny controls"};
    case T::Laser: return {"A glowing Vovozez dot with a short streak, like a laser pointer", "Slides and talks"};
    case T::Play: return {"The Palvoro play triangle as the pointer", "Brand moments and intros"};
    case T::Sketch: return {"A marker-drawn arrow whose line wobbles a little", "Tutorials and lessons"};
    case T::Pixel: return {"A crisp 1-bit arrow; clicks spark in square pixels", "Developer tools and retro fun"};
  }
  return {"", ""};
}

ClickStyle own_click_style(CursorTheme theme) {
  using T = CursorTheme;
  switch (theme) {
    case T::Classic:
    case T::Light:
    case T::Soft:
    case T::Glass:
    case T::Play: return ClickStyle::Circle;
    case T::Print:
    case T::Pixel: return ClickStyle::Burst;
    default: return ClickStyle::Ring;
  }
}

std::string theme_hover_text(CursorTheme theme) {
  const ThemeBlurb b = theme_blurb(theme);
  std::string good(b.good_for);
  if (!good.empty()) good[0] = char(std::tolower(static_cast<unsigned char>(good[0])));
  return std::string(b.description) + ". Good for " + good + ".";
}

CursorTheme gallery_theme(CursorTheme theme) { return theme == CursorTheme::Light ? CursorTheme::Classic : theme; }

void pick_theme(CursorSettings& c, CursorTheme theme) {
  if (!(theme == CursorTheme::Classic && c.theme == CursorTheme::Light)) c.theme = theme;
  c.colors.reset();
  c.vector_cursors = VectorCursors::Always;
  c.click_style = own_click_style(theme);
}

namespace {

std::string_view click_style_name(ClickStyle s) {
  for (const ClickTile& t : click_tiles())
    if (t.style == s) return t.name;
  return "Circle";
}

}  // namespace

std::string clicks_note(const CursorSettings& c, bool knows_buttons) {
  if (!c.click_effect) return {};
  if (!knows_buttons && c.click_style == ClickStyle::Focus)
    return "This recording doesn't know which button was clicked, so Focus draws a ring.";
  if (!knows_buttons && c.click_style == ClickStyle::Label)
    return "This recording doesn't know which button was clicked, so the label says Click.";
  const ClickStyle own = own_click_style(c.theme);
  if (c.click_style == own) return "Double-clicks play twice; right-clicks draw dashed.";
  return std::string(cursor_gallery::display_name(c.theme)) + " comes with " + std::string(click_style_name(own)) +
         ". Double-clicks play twice; right-clicks draw dashed.";
}

void pick_click_sound(ClickSettings& clicks, std::uint8_t value) {
  if (value == 255) {
    clicks.enabled = false;
    return;
  }
  clicks.enabled = true;
  clicks.sound = static_cast<ClickSound>(std::min<std::uint8_t>(value, 6));
}

std::vector<std::pair<std::string, std::uint32_t>> recorded_shortcuts(std::span<const KeyPress> keys) {
  std::vector<keys::Press> presses;
  presses.reserve(keys.size());
  for (const KeyPress& k : keys) presses.push_back(keys::key_press(k, k.time_ms / 1000));
  auto out = shortcuts::distinct_shortcuts(presses);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (a.second != b.second) return a.second > b.second;
    return a.first < b.first;
  });
  return out;
}

namespace {

bool toggle_control(Ui& cell, std::string_view label, bool& on) {
  ui_kit::Toggle t;
  t.on = &on;
  t.accessibility_label = std::string(label);
  return ui_kit::toggle(cell, t).changed;
}

// A segmented row over a one-byte copy of the value; true when it changed.
bool segmented_row(Ui& ui, std::string_view label, std::optional<std::string_view> hint,
                   const SegmentedControl& control, std::uint8_t& value) {
  return inspector::setting_row_with_hint(ui, label, hint, [&](Ui& cell) {
    return segmented::show(cell, control, value, label).changed;
  });
}

bool small_button(Ui& ui, std::string text, std::optional<char32_t> icon = std::nullopt) {
  ui_kit::KitButton b{std::move(text)};
  b.size = ui_kit::ButtonSize::Small;
  if (icon) b.icon = segmented::icon_glyph(*icon);
  return ui_kit::button_ui(ui, std::move(b)).clicked;
}

}  // namespace

void style_card(Ui& ui, StyleTab& tab) {
  CursorSettings& c = tab.working.cursor;
  const bool drawn_at_start = c.vector_cursors != VectorCursors::Never;
  inspector::setting_row_with_hint(ui, "Show the pointer", std::nullopt, [&](Ui& cell) {
    if (!toggle_control(cell, "Show the pointer", c.visible)) return false;
    tab.label = "Show the pointer";
    return true;
  });
  if (!c.visible) {
    inspector::note_text(ui, "The pointer is hidden in the whole video.");
    return;
  }
  std::optional<CursorTheme> candidate;
  const auto& rows = style_rows();
  for (std::size_t g = 0; g < rows.size(); ++g) {
    if (g > 0) ui.allocate({1, 4});
    inspector::section_heading(ui, rows[g].title);
    const float w = std::floor((ui_kit::available_width(ui) - 24) / 4);
    const auto tiles = inspector::four_tiles(ui, std::round(0.92f * w));
    for (std::size_t i = 0; i < 4; ++i) {
      const CursorTheme theme = rows[g].styles[i];
      const std::string_view name = cursor_gallery::display_name(theme);
      const ui_kit::Response r =
          ui.interact(tiles[i], ui.widget_id("cursor-theme", std::to_string(g) + "/" + std::to_string(i)),
                      ui_kit::Sense::Click);
      const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
      const bool on = gallery_theme(c.theme) == theme;
      style_tile(ui, tiles[i], theme, on, it.hover);
      ui.access({r.id, ui_kit::Role::RadioButton, std::string(name), {}, on, on, !r.enabled, r.has_focus, tiles[i]});
      ui_kit::hover_tooltip(ui, r, theme_hover_text(theme));
      if (r.hovered && !on) candidate = theme;
      if (r.clicked) {
        pick_theme(c, theme);
        tab.label = "Pointer style";
      }
    }
  }
  if (candidate) {
    Style shown = tab.working;
    pick_theme(shown.cursor, *candidate);
    if (shown != tab.working) tab.preview = std::move(shown);
  }
  if (cursor_gallery::is_retired(c.theme))
    inspector::note_text(ui, "This video uses " + std::string(cursor_gallery::display_name(c.theme)) +
                                 ", a style that has left the gallery. It keeps looking the same until you pick another.");
  if (c.theme == CursorTheme::Classic || c.theme == CursorTheme::Light) {
    std::uint8_t white = c.theme == CursorTheme::Light ? 1 : 0;
    if (segmented_row(ui, "Colour", std::nullopt,
                      segmented::option_u8(segmented::option_u8({}, 0, "Black"), 1, "White"), white)) {
      c.theme = white ? CursorTheme::Light : CursorTheme::Classic;
      c.colors.reset();
      c.vector_cursors = VectorCursors::Always;
      tab.label = "Pointer colour";
    }
  }
  if (!drawn_at_start) inspector::note_text(ui, "The recorded pointer is drawn. Pick a style to use ours.");
  const SettingSpec size = inspector::real_row("Size", c.size, 16, 160, 48, "px");
  if (inspector::spec_rows(ui, std::span(&size, 1))) tab.label = "Pointer size";
}

void clicks_card(Ui& ui, StyleTab& tab) {
  inspector::section_heading(ui, "Clicks");
  CursorSettings& c = tab.working.cursor;
  const ui_kit::Color k = inspector::to_color32(c.colors ? c.colors->click : pointer_cells::theme_colours(c.theme).click);
  for (std::size_t line = 0; line < 2; ++line) {
    if (line > 0) ui.allocate({1, 0});
    const float w = std::floor((ui_kit::available_width(ui) - 24) / 4);
    const auto tiles = inspector::four_tiles(ui, std::round(0.92f * w));
    for (std::size_t i = 0; i < 4; ++i) {
      const ClickTile& tile = click_tiles()[line * 4 + i];
      const ui_kit::Response r =
          ui.interact(tiles[i], ui.widget_id("click-effect", std::to_string(line * 4 + i)), ui_kit::Sense::Click);
      const ui_kit::Interaction it = ui_kit::interaction_for(ui, r);
      const bool on = click_tile_on(c, tile);
      click_effect_tile(ui, tiles[i], tile, k, on, it.hover);
      ui.access({r.id, ui_kit::Role::RadioButton, std::string(tile.name), {}, on, on, !r.enabled, r.has_focus, tiles[i]});
      ui_kit::hover_tooltip(ui, r, tile.hover);
      if (r.clicked) {
        pick_click_tile(c, tile);
        tab.label = "Click effect";
      }
    }
  }
  // The recorded clicks carry where and when, not which button.
  if (const std::string note = clicks_note(c, false); !note.empty()) inspector::note_text(ui, note);
  ClickSettings& clicks = tab.working.audio.clicks;
  const auto sound = static_cast<std::uint8_t>(clicks.sound);
  std::uint8_t value = cells::click_sound_value(clicks.enabled, sound);
  if (segmented_row(ui, "Sound", std::nullopt, segmented::click_sound(sound), value)) {
    pick_click_sound(clicks, value);
    tab.label = "Click sound";
  }
}

void keys_card(Ui& ui, StyleTab& tab) {
  ShortcutStyle& keys = tab.working.overlays.shortcuts;
  const ShortcutStyle before = keys;
  const std::string_view hint = ui_kit::words::in_desktop_words("Shows shortcuts like Ctrl+C as you press them");
  inspector::setting_row_with_hint(ui, "Keys on screen", hint,
                                   [&](Ui& cell) { return toggle_control(cell, "Keys on screen", keys.enabled); });
  if (keys.enabled && tab.state.recording.keys.empty()) {
    FixOffer notice{"No key presses in this recording",
                    std::string(ui_kit::words::in_desktop_words(
                        "Palvoro records your keys without any permission, but none were pressed while recording. Record again to show them.")),
                    std::nullopt, Fix::None};
    (void)fix_card(ui, notice);
  }
  if (!keys.enabled) {
    inspector::note_text(ui, ui_kit::words::in_desktop_words("Shows shortcuts like Ctrl+C as you press them."));
  } else {
    std::uint8_t all = keys.show_single_keys ? 1 : 0;
    if (segmented_row(ui, "Show", ui_kit::words::in_desktop_words("Shortcuts only (Ctrl+C, Ctrl+Shift+4), or everything you type as well"),
                      segmented::keys_shown(), all))
      keys.show_single_keys = all == 1;
    // The picker is taller than a row: it sits under its label.
    inspector::setting_row_with_hint(ui, "Where", std::nullopt, [](Ui&) { return false; });
    (void)pointer_cells::keys_position_picker(ui, keys.position);
    std::uint8_t light = keys.theme == KeycapTheme::Light ? 1 : 0;
    if (segmented_row(ui, "Look", std::nullopt, segmented::keycap_look(), light))
      keys.theme = light ? KeycapTheme::Light : KeycapTheme::Dark;
  }
  if (keys != before) tab.label = "Keys on screen";
}

namespace {

std::array<float, 4> to_array(const Color& c) { return {c.r, c.g, c.b, c.a}; }
Color from_array(const std::array<float, 4>& a) { return Color::rgba(a[0], a[1], a[2], a[3]); }

}  // namespace

CursorColors colours_for_background(const Background& background, std::optional<Color> picture_colour) {
  const compositor::Palette p = compositor::palettes::for_background(background, picture_colour);
  return CursorColors{p.ground, p.ink, p.accent, p.accent2};
}

bool reads_picture(const Background& background) {
  return background.as<Background::Image>() || background.as<Background::System>();
}

namespace {

// A picture background's main colour, read behind the window: decoding a
// large picture takes far longer than a frame. A decode cannot be cut
// short and nothing is kept from it, so the quit does not wait for it.
struct PictureColourRead {
  Background background;  // as the style holds it
  std::optional<std::filesystem::path> folder;  // the project's
  WindowJobs jobs{[] { ui_kit::Window::wake(); }};
  WindowJob job;
  std::optional<std::optional<Color>> answer;  // once read: the colour, or none
};

const ui_kit::Id kPictureColourRead = ui_kit::make_id("cursor-match-background-read");

std::shared_ptr<PictureColourRead> start_picture_colour_read(const Background& background,
                                                             const std::optional<std::filesystem::path>& folder) {
  auto read = std::make_shared<PictureColourRead>();
  read->background = background;
  read->folder = folder;
  Background resolved = background;
  if (auto* image = std::get_if<Background::Image>(&resolved.choice);
      image && folder && !image->path.empty() && image->path.is_relative())
    image->path = *folder / image->path;
  // The answer runs only from the read's own set, while the read lives.
  read->job = read->jobs.start(
      "background-colour", AtQuit::Abandon,
      [resolved = std::move(resolved)](const CancelFlag&) {
        std::optional<Color> colour;
        if (std::optional<RgbaPicture> picture = background::picture(resolved))
          colour = background::main_colour(*picture);
        if (!colour)
          log::line("editor", "the background picture could not be read; matching the stage's colours");
        return colour;
      },
      [r = read.get()](std::optional<Color> colour) { r->answer = colour; });
  if (!read->job) return nullptr;
  return read;
}

// "Match background": the colours now for a colour, gradient or wallpaper;
// for a picture once its colour is read, on a later frame. True when the
// colours were set this frame.
bool match_background(Ui& cell, StyleTab& tab, CursorSettings& c) {
  auto& reading = cell.host().get_or<std::shared_ptr<PictureColourRead>>(kPictureColourRead, nullptr);
  bool changed = false;
  if (reading) {
    reading->jobs.answer_ready();
    if (reading->answer) {
      // A background changed meanwhile, or another project, makes the
      // answer stale.
      if (reading->background == tab.working.background && reading->folder == tab.state.folder) {
        c.colors = colours_for_background(tab.working.background, *reading->answer);
        changed = true;
      }
      reading.reset();
    }
  }
  // One read at a time.
  cell.set_enabled(!reading);
  if (!ui_kit::button_ui(cell, ui_kit::KitButton("Match background").with_icon(segmented::icon_glyph(0xE6B6))).clicked)
    return changed;
  if (reads_picture(tab.working.background)) {
    reading = start_picture_colour_read(tab.working.background, tab.state.folder);
    if (reading) return changed;
  }
  c.colors = colours_for_background(tab.working.background);
  return true;
}

}  // namespace

void wait_for_picture_colour(ui_kit::Host& host) {
  if (auto* reading = host.get<std::shared_ptr<PictureColourRead>>(kPictureColourRead); reading && *reading)
    (void)(*reading)->jobs.settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(1));
}

CursorColors shown_colours(const CursorSettings& c) {
  return c.colors ? *c.colors : pointer_cells::theme_colours(c.theme);
}

void set_colour(CursorSettings& c, std::size_t which, const Color& colour) {
  CursorColors set = shown_colours(c);
  Color* slots[] = {&set.fill, &set.rim, &set.accent, &set.click};
  *slots[std::min<std::size_t>(which, 3)] = colour;
  c.colors = set;
}

std::string sound_file_label(const std::optional<std::filesystem::path>& path) {
  if (!path || path->filename().empty()) return "Built-in";
  return unicode::to_utf8_lossy(path->filename().native());
}

platform::shell::ChooserRequest sound_file_request() {
  platform::shell::ChooserRequest r;
  r.kind = platform::shell::ChooserKind::OpenFile;
  r.title = "Choose a sound";
  r.filters = {{"Audio", {"wav", "m4a", "mp3", "aiff", "aif", "caf", "aac", "flac"}}};
  return r;
}

bool sound_file_chooser(Ui& ui, std::optional<std::filesystem::path>& path) {
  bool changed = false;
  // The open chooser of this row, kept until it answers.
  const ui_kit::Id pending_id = ui.id("sound-file-chooser");
  auto& pending = ui.host().get_or<std::shared_ptr<PendingChooser>>(pending_id, nullptr);
  if (pending) {
    if (auto answer = pending->poll()) {
      if (auto chosen = PendingChooser::first(*answer)) {
        path = *chosen;
        changed = true;
      }
      pending.reset();
    }
  }
  ui.set_spacing({4, ui.spacing().y});
  auto choose = ui_kit::KitButton(sound_file_label(path))
                    .with_icon(segmented::icon_glyph(0xE256))
                    .with_tooltip(ui_kit::words::in_desktop_words_owned("Choose a sound file (up to 2 s are played)"));
  if (ui_kit::button_ui(ui, std::move(choose)).clicked && !pending)
    pending = std::make_shared<PendingChooser>(PendingChooser::start(sound_file_request(), [] { ui_kit::Window::wake(); }));
  if (pending) ui.host().request_repaint();
  if (path) {
    auto reset = ui_kit::KitButton::icon_button(segmented::icon_glyph(0xE4F6),
                                                ui_kit::words::in_desktop_words_owned("Use the built-in sound"));
    if (ui_kit::button_ui(ui, std::move(reset)).clicked) {
      path.reset();
      changed = true;
    }
  }
  return changed;
}

const std::array<OwnSoundRow, 7>& own_sound_rows() {
  static const std::array<OwnSoundRow, 7> rows{{
      {"Click", &CustomSounds::click},
      {"Right click", &CustomSounds::right_click},
      {"Double click", &CustomSounds::double_click},
      {"Drag and drop", &CustomSounds::drag},
      {"Scroll", &CustomSounds::scroll},
      {"Hover a link", &CustomSounds::hover},
      {"Fast move", &CustomSounds::whoosh},
  }};
  return rows;
}

bool own_sounds_open(bool remembered, const CustomSounds& custom) {
  if (remembered) return true;
  return std::any_of(own_sound_rows().begin(), own_sound_rows().end(),
                     [&](const OwnSoundRow& row) { return (custom.*row.key).has_value(); });
}

bool own_sounds(Ui& ui, CustomSounds& custom) {
  const ui_kit::Id open_id = ui.id("cursor-own-sounds");
  bool open = own_sounds_open(ui.host().get_or<bool>(open_id, false), custom);
  inspector::setting_row_with_hint(ui, "Your own sounds",
                                   std::string_view("Use a sound file for any moment instead of the built-in sound"),
                                   [&](Ui& cell) { return toggle_control(cell, "Your own sounds", open); });
  ui.host().put(open_id, open);
  if (!open) return false;
  bool changed = false;
  for (const OwnSoundRow& row : own_sound_rows()) {
    changed |= inspector::setting_row_with_hint(ui, row.label, std::nullopt, [&](Ui& cell) {
      cell.push_id(row.label);
      return sound_file_chooser(cell, custom.*row.key);
    });
  }
  return changed;
}

std::optional<std::string> colours_section(Ui& ui, StyleTab& tab) {
  CursorSettings& c = tab.working.cursor;
  const CursorSettings before = c;
  inspector::inspector_section(ui, "Colours and looks", false, {}, [&](Ui& body) -> std::optional<std::string> {
    inspector::setting_row_with_hint(body, "Presets", std::nullopt, [](Ui&) { return false; });
    (void)pointer_cells::cursor_colour_swatches(body, c);
    inspector::setting_row_with_hint(body, "Background", std::string_view("Colours that suit the video's background"),
                                     [&](Ui& cell) { return match_background(cell, tab, c); });
    struct Row {
      std::string_view label, key, hint;
    };
    static constexpr Row kRows[] = {
        {"Fill", "fill", "The cursor's body"},
        {"Outline", "rim", "The rim around the body"},
        {"Accent", "accent", "The comet's trail, the laser's glow, the Halo's ring and Print's shadow"},
        {"Click", "click", "Click rings, rays, outlines and marks, and the flash"},
    };
    const CursorColors shown = shown_colours(c);
    const Color current[] = {shown.fill, shown.rim, shown.accent, shown.click};
    for (std::size_t i = 0; i < 4; ++i) {
      std::array<float, 4> value = to_array(current[i]);
      const SettingSpec spec{std::string(kRows[i].label), std::string(kRows[i].hint),
                             SettingControl{SettingControl::Colour{[&value]() -> std::array<float, 4>& { return value; }, false}}};
      // The screen picker's answer is kept under the row's key until taken.
      const ui_kit::Id token = body.widget_id("cursor-eyedropper", kRows[i].key);
      if (auto picked = eyedropper::take_result(token); picked && *picked)
        set_colour(c, i, Color::rgba((*picked)->red, (*picked)->green, (*picked)->blue, 1));
      inspector::setting_row_with_hint(body, spec.label, spec.hint, [&](Ui& cell) {
        // The swatch takes what the square picker button beside it leaves
        // of the row, so both stay inside the sidebar.
        constexpr float kPick = 28;
        const ui_kit::Rect m = cell.max_rect();
        const float x = cell.cursor().x;
        const float room = std::max(40.0f, m.max.x - x - kPick - cell.spacing().x);
        Ui swatch = cell.child({{x, m.min.y}, {x + room, m.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
        const bool changed = cells::setting_control_cell(spec, swatch, room);
        (void)cell.allocate({std::max(0.0f, swatch.used().max.x - x), std::max(swatch.used().height(), 0.0f)});
        if (ui_kit::button_ui(cell, ui_kit::KitButton::icon_button(segmented::icon_glyph(0xE568), "Pick from the screen")).clicked)
          eyedropper::start(token);
        return changed;
      });
      if (value != to_array(current[i])) set_colour(c, i, from_array(value));
    }
    const SettingSpec guard = inspector::switch_row(
        "Contrast guard", std::string("Adds a soft glow when the cursor sits on a background close to its own colours"),
        c.contrast_guard);
    (void)inspector::spec_rows(body, std::span(&guard, 1));
    if (c.colors && small_button(body, "Use the style's colours")) c.colors.reset();
    body.allocate({1, 6});
    try_pad(body, c);
    saved_looks_row(body, tab);
    return std::nullopt;
  });
  if (c == before) return std::nullopt;
  return std::string("Cursor colours");
}

std::optional<std::string> click_sounds_section(Ui& ui, ClickSettings& clicks) {
  const ClickSettings before = clicks;
  std::optional<std::string> label;
  inspector::inspector_section(ui, "Click sounds", false, {}, [&](Ui& body) -> std::optional<std::string> {
    inspector::setting_row_with_hint(body, "Sound", std::nullopt, [&](Ui& cell) {
      std::uint8_t sound = static_cast<std::uint8_t>(clicks.sound);
      auto menu = ui_kit::menu::select(sound);
      for (std::uint8_t i = 0; i < 7; ++i)
        menu = ui_kit::menu::select_option(std::move(menu), i, std::string(segmented::click_sound_name(i)));
      if (!ui_kit::menu::select_button_labelled(std::move(menu), "Sound", cell).changed) return false;
      pick_click_sound(clicks, sound);
      label = "Click sound";
      return true;
    });
    std::vector<SettingSpec> rows;
    MomentLevels& m = clicks.moments;
    rows.push_back(inspector::real_row("Volume", clicks.volume, 0, 1.0, 0.5, "%", 100));
    rows.push_back(inspector::real_row("Right click", m.right_click, 0, 1.5, 1.0, "%", 100));
    rows.push_back(inspector::real_row("Double click", m.double_click, 0, 1.5, 1.0, "%", 100));
    rows.push_back(inspector::real_row("Drag and drop", m.drag, 0, 1.5, 0.8, "%", 100,
                                       std::string("A soft pick-up when a drag starts and a drop when it ends")));
    rows.push_back(inspector::real_row("Scroll", m.scroll, 0, 1.5, 0.5, "%", 100, std::string("Light ticks while scrolling")));
    rows.push_back(inspector::real_row("Hover a link", m.hover, 0, 1.5, 0, "%", 100,
                                       std::string("A soft tone when the pointer turns into a hand over a link or button")));
    rows.push_back(inspector::real_row("Fast move", m.whoosh, 0, 1.5, 0, "%", 100,
                                       std::string("A quiet air sound when the pointer flies across the screen")));
    rows.push_back(inspector::switch_row("Dip under speech",
                                         std::string("Cursor sounds get a little quieter while someone speaks"), clicks.duck));
    if (auto row = inspector::spec_rows(body, rows)) label = std::move(row);
    (void)own_sounds(body, clicks.custom);
    return label;
  });
  if (clicks == before) return std::nullopt;
  return label ? label : std::optional<std::string>("Cursor sounds");
}

std::optional<std::string> keys_more_section(Ui& ui, ShortcutStyle& keys, std::span<const KeyPress> recorded) {
  const ShortcutStyle before = keys;
  inspector::inspector_section(ui, "Keys on screen", false, {}, [&](Ui& body) -> std::optional<std::string> {
    std::vector<SettingSpec> rows;
    rows.push_back({"Size", std::nullopt,
                    SettingControl{SettingControl::Float64Slider{[&keys]() -> double& { return keys.size; }, 100, 0.02,
                                                                 0.10, 0.05, "%", std::nullopt, 1}}});
    rows.push_back(inspector::real_row("Margin", keys.margin, 0, 0.30, 0.12, "%", 100));
    rows.push_back(inspector::real_row("Hold", keys.hold_ms, 300, 4000, 1100, "ms", 1,
                                       std::string("How long a shortcut stays after its last press")));
    rows.push_back(inspector::real_row("Fade in", keys.fade_in_ms, 0, 600, 140, "ms"));
    rows.push_back(inspector::real_row("Fade out", keys.fade_out_ms, 0, 1000, 240, "ms"));
    rows.push_back(inspector::real_row("Group", keys.group_ms, 0, 5000, 2000, "ms", 1,
                                       ui_kit::words::in_desktop_words_owned("Repeats closer than this count up (Ctrl+Z ×3)")));
    (void)inspector::spec_rows(body, rows);
    body.allocate({1, 6});
    inspector::section_heading(body, "Recorded shortcuts");
    const auto combos = recorded_shortcuts(recorded);
    for (const auto& [combo, count] : combos) (void)recorded_shortcuts::row(body, combo, count, keys.hidden);
    if (combos.empty())
      inspector::note_text(body, recorded.empty()
                                     ? ui_kit::words::in_desktop_words(
                                           "No key presses were recorded (nothing was typed while recording).")
                                     : std::string_view("No shortcut combos in this recording. Pick All typing above to show your typing."));
    return std::nullopt;
  });
  if (keys == before) return std::nullopt;
  return std::string("Keys on screen");
}

}  // namespace palvoro::cursor_tab
