#pragma once
// The editor's command catalogue: every action offered by a shortcut, the
// command palette, a menu or an agent is one `EditorCommand`, and this table
// gives each its stable id, title, group, icon, search words and shortcut,
// so one command reads the same everywhere.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/keys.h"

namespace palvoro {

namespace ui_kit::command_palette {
struct CommandPalette;
}

// The commands in catalogue order. The four parametric ones (zoom level,
// camera layout, preview resolution, inspector tab) read their payload byte.
enum class CommandTag : std::uint8_t {
  Play, ShuttleBack, ShuttleStop, ShuttleForward, FrameBack, FrameForward, SecondBack, SecondForward,
  PrevEdit, NextEdit, GoStart, GoEnd, Loop, Fullscreen, Undo, Redo, Split, Delete, RippleDelete, Speed,
  MarkIn, MarkOut, ClearMarks, SelectAll, Deselect, ApplySpeedToAll, ResetTrim, ResetAllCuts, MergeNext,
  MergePrevious, ToggleClipCursor, ToggleClipSmoothing, ClipVolume, ClipSystemVolume, ClipDeviceVolume,
  AddZoom, AutoZoom, ManualZoom, DuplicateZoom, ZoomLevel, ZoomLevelUp, ZoomLevelDown, RestoreAutoZooms,
  RemoveAllZooms, Loupe, FollowMouseZoom, ApplyZoomToAll, DisableZooms, EnableZooms, AddLayout,
  CameraLayout, RemoveAllLayouts, LutStudio, AddMask, AddHighlight, AddLoupe, DisableMasks, EnableMasks,
  RemoveMasks, AddMarker, PrevMarker, NextMarker, AddNote, AddCallouts, NumberSteps, CopyCalloutStyle,
  PasteCalloutStyle, RemoveCallouts, AddSlide, AddHold, TidyUp, TimelineZoomIn, TimelineZoomOut,
  TimelineFit, Snapping, TimelineTracks, PreviewResolution, Transcribe, ToggleCaptions, ExportSrt,
  Transcript, Takes, CleanUpSpeech, RemoveFillers, TightenPauses, FixRestarts, NextRestart,
  HideFromCaptions, RestoreWords, CorrectText, ParagraphBreak, TranscribeNewTakes, Narration,
  AddNarration, SpeakNarration, MakePresenterClips, RecordVoiceover, RecordYourself, PresentDeck,
  InspectorTab, Export, QuickExport, CopyExport, ExportGif, ExportDemo, ExportLaunchPack, Save, SaveAs,
  Open, RecordTake, ExportFrame, SavePreset, ImportPreset, ImportVideo, NewBlankProject, AddVideo,
  RevealProject, QuickExportSettings, ShareLink, ExportSound,
};
inline constexpr std::size_t kEditorCommandCount = 120;

// The menu commands: window, preview and file actions that the command guard
// carries out itself. Only `PreviewSize` reads the payload.
enum class MenuCommand : std::uint8_t {
  Blade, VolumeLines, ToggleLayoutDisabled, PlaceZoom, CropMode, AddMaskRect, ShowAllShortcuts,
  PreviewBigger, PreviewSmaller, PreviewSize, PreviewSharper, PreviewCoarser, EnergySaver, RenamePreset,
  OpenLastProject, DeleteProject, CopyProjectZip, ExtractRaw, ShortcutsGuide, EditorSettings,
  ToggleAutosave, OpenHelp, SendFeedback, ConnectAgent,
};
inline constexpr std::size_t kMenuKindCount = 24;

// A tag and a one-byte payload. The code byte is the editor command's place
// in the catalogue, or 120 + the menu kind; `value()` packs it with the
// payload (code low, payload high) as the application's menus post it.
struct EditorCommand {
  std::uint8_t code = 0;
  std::uint8_t payload = 0;

  static constexpr EditorCommand of(CommandTag tag, std::uint8_t payload = 0) {
    return {static_cast<std::uint8_t>(tag), payload};
  }
  static constexpr EditorCommand menu(MenuCommand kind, std::uint8_t payload = 0) {
    return {static_cast<std::uint8_t>(kEditorCommandCount + static_cast<std::size_t>(kind)), payload};
  }
  // None for a code past the last menu kind.
  static std::optional<EditorCommand> from_value(std::uint16_t value);
  std::uint16_t value() const { return static_cast<std::uint16_t>(code | (payload << 8)); }

  bool is_menu() const { return code >= kEditorCommandCount; }
  CommandTag tag() const { return static_cast<CommandTag>(code); }
  MenuCommand menu_kind() const { return static_cast<MenuCommand>(code - kEditorCommandCount); }
  bool is(CommandTag t) const { return !is_menu() && tag() == t; }
  bool is(MenuCommand k) const { return is_menu() && menu_kind() == k; }
  friend bool operator==(EditorCommand, EditorCommand) = default;
};

struct CommandInfo {
  std::string id;
  std::string title;
  std::string_view group;
  std::string_view icon;  // one glyph of the kit's icon font
  std::span<const std::string_view> search_words;
  std::optional<ui_kit::Shortcut> shortcut;
};

namespace commands {

CommandInfo command_info(std::string id, std::string title, std::string_view group, std::string_view icon);
CommandInfo describe(EditorCommand command);
CommandInfo describe_menu_command(EditorCommand command);
// The 26 menu values in menu order.
std::vector<EditorCommand> menu_commands();
// Every command in catalogue order with the parametric variants expanded,
// then the menu commands; "export-demo" only with interactive demos on.
std::vector<EditorCommand> all(bool interactive_demos);
// A shortcut with no ctrl, mac_cmd or command flag (a bare key, maybe with
// shift or alt): such a shortcut must not fire while a text field has keys.
bool has_plain_shortcut(EditorCommand command);
// The command with this exact id among `all`, if any.
std::optional<EditorCommand> find(std::string_view id, bool interactive_demos);
// The zoom amount of a zoom-level payload (0 is 2.0, then 1.0 in 0.2 steps).
double zoom_level_amount(std::uint8_t payload);
// Empties the palette, then adds every command of `all` and the settings
// entries.
void fill_palette(ui_kit::command_palette::CommandPalette& palette, bool interactive_demos);

// What a palette choice asks for: a command, the settings row to reveal, or
// nothing.
struct PaletteChoice {
  std::optional<EditorCommand> command;
  std::optional<std::size_t> setting_row;
};
PaletteChoice palette_choice(std::string_view id, bool interactive_demos);

}  // namespace commands
}  // namespace palvoro
