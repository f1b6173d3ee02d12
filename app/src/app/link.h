#pragma once
// `palvoro://` links: the grammar, the sixteen commands and the question
// the link panel asks before a link may start, stop, discard, restart,
// pause, export or zip anything.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace palvoro::link {

inline constexpr std::uint8_t kNoArgument = 255;
// A link of our scheme whose command word is not one of ours: it runs
// nothing, and the person is told so.
inline constexpr std::uint8_t kUnknownCommand = 254;
// The record command's target kind of a phone or tablet.
inline constexpr std::uint8_t kDeviceTarget = 3;

enum Command : std::uint8_t {
  Record = 0,
  FinishRecording = 1,
  CancelRecording = 2,
  RestartRecording = 3,
  PauseRecording = 4,
  AddMarker = 5,
  NewRecording = 6,
  OpenSettings = 7,
  ConnectAgent = 8,
  OpenProjects = 9,
  OpenProjectsFolder = 10,
  Export = 11,
  CopyAndZipProject = 12,
  ToggleSpeakerNotes = 13,
  ToggleAreaHighlight = 14,
  ToggleRecordingControls = 15,
};

struct LinkCommand {
  std::uint8_t command = 0;
  std::uint8_t argument = kNoArgument;
  friend bool operator==(const LinkCommand&, const LinkCommand&) = default;
};

// None for anything that is not a link command.
std::optional<LinkCommand> parse(std::string_view text);
// As `parse`, and a text of our scheme with a command word that is not ours
// gives `kUnknownCommand`.
std::optional<LinkCommand> parse_or_unknown(std::string_view text);

// The canonical command word ("record-area", "open-settings/shortcuts", ...).
std::string command_text(std::uint8_t command, std::uint8_t argument);

// The command words of a link as it was given, to show after our scheme:
// "export" for "palvoro://export/?x=1", the case kept. The canonical words
// when nothing was given, or when the given words are not a short printable
// text.
std::string shown_text(std::string_view given, std::uint8_t command, std::uint8_t argument);

// What the link panel shows.
struct LinkQuestion {
  std::string icon;  // one glyph of the icon font
  std::string title;
  std::string body;
  std::optional<std::string> button;
  bool danger = false;
  friend bool operator==(const LinkQuestion&, const LinkQuestion&) = default;
};

inline constexpr std::string_view kOnlyIfYouAsked = "Allow it only if you just used a shortcut, script or launcher.";

LinkQuestion question(std::uint8_t command, std::uint8_t argument, const std::optional<std::string>& project_label,
                      bool paused);


// The agent client a link word names; 255 for none.
std::uint8_t parse_client(std::string_view word);

}  // namespace palvoro::link
