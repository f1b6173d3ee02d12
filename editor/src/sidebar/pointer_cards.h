#pragma once
// The Pointer tab's first three cards (the pointer's style, its clicks and
// the keys shown on screen) and the "Click sounds" and "Keys on screen"
// sections of its "More settings", with the rules they edit by.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/src/cells/blocks.h"
#include "platform/src/shell/file_chooser.h"

namespace palvoro::cursor_tab {

// What the gallery says of a style: what it looks like and what it suits.
struct ThemeBlurb {
  std::string_view description, good_for;
};
ThemeBlurb theme_blurb(CursorTheme theme);
// The click a style comes with, written when the style is picked.
ClickStyle own_click_style(CursorTheme theme);
// "A thin ring ... . Good for touch-style demos and slides."
std::string theme_hover_text(CursorTheme theme);
// Picks a style from the gallery: own colours dropped, drawn shapes always
// on, the style's own click; Classic keeps the white classic arrow.
void pick_theme(CursorSettings& c, CursorTheme theme);
// The tile shown selected: the white classic arrow shows as Classic.
CursorTheme gallery_theme(CursorTheme theme);

// The note under the click tiles; empty for "None". `knows_buttons`: the
// recording says which mouse button made each click.
std::string clicks_note(const CursorSettings& c, bool knows_buttons);
// The click sound row's pick: 255 switches the sounds off, any other turns
// them on with that sound.
void pick_click_sound(ClickSettings& clicks, std::uint8_t value);

// The recording's keyboard shortcuts with their counts: more presses
// first, equal counts by their label.
std::vector<std::pair<std::string, std::uint32_t>> recorded_shortcuts(std::span<const KeyPress> keys);

void style_card(ui_kit::Ui& ui, inspector::StyleTab& tab);
void clicks_card(ui_kit::Ui& ui, inspector::StyleTab& tab);
void keys_card(ui_kit::Ui& ui, inspector::StyleTab& tab);
// The saved looks with "Save look"; a right-click deletes one.
void saved_looks_row(ui_kit::Ui& ui, inspector::StyleTab& tab);
// Four opaque colours that suit the background ("Match background"): the
// background's main colour, an outline that stands off it and an accent
// 45 % of the way to white or black. A picture background's main colour is
// read from the picture (`picture_colour`); without it the stage's colours.
CursorColors colours_for_background(const Background& background, std::optional<Color> picture_colour = std::nullopt);
// Whether matching this background reads its picture: an image or the
// desktop's picture (the library's wallpapers list their colours).
bool reads_picture(const Background& background);
// Waits until a "Match background" read of a picture, if one runs, has its
// answer; the next frame applies it.
void wait_for_picture_colour(ui_kit::Host& host);
// The colours the pointer is drawn in: its own, else its style's.
CursorColors shown_colours(const CursorSettings& c);
// Sets one of fill, outline, accent and click (0 to 3); the other three
// keep the colours shown, so the pointer holds its own colours from then.
void set_colour(CursorSettings& c, std::size_t which, const Color& colour);


// The chooser of one moment's own sound: the file's name ("Built-in"
// without one) on a button that asks for another file, and a button back to
// the built-in sound while a file is chosen. The desktop's chooser runs on
// its own thread; its answer is taken on a later frame. True on a change.
bool sound_file_chooser(ui_kit::Ui& ui, std::optional<std::filesystem::path>& path);
std::string sound_file_label(const std::optional<std::filesystem::path>& path);
// The chooser's question: one audio file.
platform::shell::ChooserRequest sound_file_request();

// The seven moments whose sound can be the person's own, in row order.
struct OwnSoundRow {
  std::string_view label;
  std::optional<std::filesystem::path> CustomSounds::*key;
};
const std::array<OwnSoundRow, 7>& own_sound_rows();
// Whether the list shows: remembered open, or any moment has its own file.
bool own_sounds_open(bool remembered, const CustomSounds& custom);
// "Your own sounds" and, while open, a chooser row per moment. True on a change.
bool own_sounds(ui_kit::Ui& ui, CustomSounds& custom);

// The sections of "More settings"; each answers the undo label of its change.
std::optional<std::string> colours_section(ui_kit::Ui& ui, inspector::StyleTab& tab);
std::optional<std::string> click_sounds_section(ui_kit::Ui& ui, ClickSettings& clicks);
std::optional<std::string> keys_more_section(ui_kit::Ui& ui, ShortcutStyle& keys, std::span<const KeyPress> recorded);

}  // namespace palvoro::cursor_tab
