#pragma once
// Small pieces of the editor's interface that hold no window of their own:
// the shortcuts guide's sections and search, the presenter status row of a
// narration line, and the values interface pieces leave for each other in
// the kit's memory.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "project/src/presenter.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::ui_kit {
class Ui;
}

namespace palvoro {

// ---- Shortcuts guide
namespace shortcuts_guide {

struct Entry {
  std::string label;
  std::optional<std::string> shortcut_text;  // written out already
  ui_kit::Shortcut chord;                    // used when there is no text
  std::vector<std::string> extra_words;
};

struct Section {
  std::string title;
  std::vector<Entry> entries;
};

struct GuideView {
  bool open = false;
  std::string query;
};

// Appends to the section with that title, or to a new section at the end.
void add_entry(std::vector<Section>& sections, const std::string& title, Entry entry);
// Every lower-cased query word occurs in the entry's label, section title,
// shortcut or extra words; no words match everything.
bool matches(std::span<const std::string> words, std::string_view title, const Entry& entry);
// The query split at white space, each word lower-cased.
std::vector<std::string> query_words(std::string_view query);
// The sections of the entries the query keeps, grouped in order.
std::vector<Section> filtered(std::span<const Section> all, std::string_view query);
// "Nothing matches “" + trimmed query + "”".
std::string empty_message(std::string_view query);

// The guide's body for one frame: the search field and the close button,
// Escape (empties the query, or asks to close), then the sections that the
// query keeps. Sets `close_requested` when the guide should close.
void content(GuideView& view, ui_kit::Ui& ui, std::span<const Section> all, bool& close_requested);

}  // namespace shortcuts_guide

// ---- Presenter status of a narration line
struct PresenterJob {
  bool running = false;
  std::string status;                // while running
  std::optional<std::string> error;  // when it failed
};

struct PresenterStatusInput {
  const PresenterJob* job = nullptr;
  std::optional<ClipMeta> clip;                 // the line's presenter clip, if any
  std::optional<std::string> engine_to_use;     // none without a chosen avatar
  double audio_seconds = 0;                     // the line's current audio
};

struct PresenterStatusRow {
  enum class Kind : std::uint8_t { NoClip, Running, Failed, Ready };
  static constexpr std::uint8_t kMakeRequest = 28;
  static constexpr std::uint8_t kRedoRequest = 29;
  struct Button {
    std::string label;
    std::string tooltip;
    std::uint8_t request = kMakeRequest;
  };
  Kind kind = Kind::NoClip;
  std::string text;
  std::optional<std::string> badge;
  std::optional<Button> button;
};

PresenterStatusRow presenter_status(const PresenterStatusInput& in);
// The first sentence of the part after the last ": ", without trailing full
// stops, cut to 59 characters and "…" beyond 60.
std::string short_error(std::string_view error);
// "about <cost> on HeyGen for <duration> of video with <engine>".
std::string presenter_cost_text(const std::optional<std::string>& engine, double seconds);

// ---- Values kept in the kit's memory under fixed keys
namespace gui_memory {

inline constexpr std::string_view kCameraSwitchMenu = "camera-switch-menu";
inline constexpr std::string_view kCameraDragProbe = "camera-drag-probe";
inline constexpr std::string_view kCropModeProbe = "crop-mode-probe";
inline constexpr std::string_view kSlideElementDropArea = "slide-element-drop-area";
inline constexpr std::string_view kGradientEditorHovered = "hbrs-gradient-editor-hovered";

struct CameraSwitchMenu {
  std::uint64_t layout_item = 0;  // 0: no item, the menu works on `time_ms`
  ui_kit::Rect anchor;
  ui_kit::Rect block;
  double time_ms = 0;     // the output time the menu was opened at
  bool anchored = false;  // placed over `anchor` rather than the window's centre
};

struct DropArea {
  std::uint64_t id = 0;
  ui_kit::Rect rect;
};

std::optional<CameraSwitchMenu> get_camera_switch_menu(ui_kit::Host& host);
bool is_camera_switch_menu_open(ui_kit::Host& host);
void remove_camera_switch_menu(ui_kit::Host& host);
void put_camera_switch_menu(ui_kit::Host& host, CameraSwitchMenu menu);
std::optional<ui_kit::Rect> get_rect(ui_kit::Host& host, std::string_view key);
void put_rect(ui_kit::Host& host, std::string_view key, std::optional<ui_kit::Rect> rect);
std::optional<DropArea> get_drop_area(ui_kit::Host& host);
void put_drop_area(ui_kit::Host& host, DropArea area);
std::optional<bool> gradient_editor_hovered(ui_kit::Host& host);
void put_gradient_editor_hovered(ui_kit::Host& host, bool hovered);

}  // namespace gui_memory

namespace editor_input {
inline constexpr std::string_view kElementsPrefix = "palvoro-elements:";
// The first of this frame's pasted texts that starts with the slide-element
// prefix, whole; none when there is none.
std::optional<std::string> pasted_elements(std::span<const std::string> pastes);
// Takes the first press of `key` whose modifiers match exactly, so that no
// later widget sees it.
bool consume_shortcut(ui_kit::Host& host, const ui_kit::KeyPress& modifiers, ui_kit::Key key);
}  // namespace editor_input

}  // namespace palvoro
