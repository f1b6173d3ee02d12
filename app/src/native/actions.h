#pragma once
// The one road from native windows to the application: every window, the
// tray, the menus, the shortcuts and background threads describe what the
// person asked for as an `Action` and `post` it; the application drains the
// channel on the UI thread early in every frame, oldest first. Native code
// never touches the application's state itself.
//
// Actions posted before the application exists wait in a pending list and
// arrive, in order, ahead of everything posted after `install`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/src/settings/settings.h"
#include "base/src/channel.h"

namespace palvoro::actions {

// What the launcher posts after every change of a choice; each field is the
// settings key of the same name.
struct LauncherChoices {
  std::vector<settings::AudioApp> system_audio_apps;
  std::optional<std::string> device_id;
  std::optional<std::string> microphone_id;
  std::optional<std::string> camera_id;
  std::optional<settings::WindowSize> window_size;
  std::uint32_t countdown_secs = 3;  // 0: no countdown, the stored length stays
  bool capture_microphone = false;
  bool capture_camera = false;
  bool capture_system_audio = false;
  bool hide_desktop_icons = false;
  bool camera_bubble = false;
  bool speaker_notes = false;
  bool highlight_area = false;
  settings::TargetKind target = settings::TargetKind::display;
  friend bool operator==(const LauncherChoices&, const LauncherChoices&) = default;
};

// What the picker chose. Frames are desktop points with the origin at the
// main display's top-left corner, y down.
struct PickedDisplay {
  std::uint32_t display_id = 0;
  friend bool operator==(const PickedDisplay&, const PickedDisplay&) = default;
};
struct PickedWindow {
  std::uint32_t window = 0;
  std::uint32_t display_id = 0;
  std::uint32_t process_id = 0;
  settings::Rect frame;
  friend bool operator==(const PickedWindow&, const PickedWindow&) = default;
};
struct PickedArea {
  settings::Rect frame;  // at least 32 by 32
  std::uint32_t display_id = 0;
  friend bool operator==(const PickedArea&, const PickedArea&) = default;
};
// The tag is the alternative's index: 0 display, 1 window, 2 area.
using PickedTarget = std::variant<PickedDisplay, PickedWindow, PickedArea>;

// The permissions page's row of the keyboard and mouse (its fourth).
inline constexpr std::uint8_t kKeysPermissionRow = 3;

// The alternatives, in declaration order; the comment is the index.
struct NewRecording { bool operator==(const NewRecording&) const = default; };            // 0
struct OpenEditor { bool operator==(const OpenEditor&) const = default; };                // 1
struct OpenProject { bool operator==(const OpenProject&) const = default; };              // 2
struct OpenRecent {                                                                         // 3
  std::filesystem::path path;
  std::uint8_t kind = 0;  // as the recent-projects list stores it
  bool operator==(const OpenRecent&) const = default;
};
struct ShowProjects { bool operator==(const ShowProjects&) const = default; };            // 4
struct OpenSettings { bool operator==(const OpenSettings&) const = default; };            // 5
struct ShowPermissions {                                                                   // 6
  // The row to show, as the guide's permission kinds count them; none: the
  // first that needs attention.
  std::optional<std::uint8_t> row;
  bool operator==(const ShowPermissions&) const = default;
};
struct Quit {                                                                               // 7
  // The session ends (SIGTERM, SIGINT, SIGHUP): nobody is there to answer a
  // question, and the end follows within seconds.
  bool session_ending = false;
  bool operator==(const Quit&) const = default;
};
struct CheckForUpdates { bool operator==(const CheckForUpdates&) const = default; };      // 8
struct InstallUpdate { bool operator==(const InstallUpdate&) const = default; };          // 9
struct OpenChosenPath {                                                                     // 10
  std::filesystem::path path;
  std::uint8_t kind = 0;
  bool operator==(const OpenChosenPath&) const = default;
};
struct SetRecordingsFolder {                                                                // 11
  std::filesystem::path path;
  bool operator==(const SetRecordingsFolder&) const = default;
};
struct ShowMainWindow { bool operator==(const ShowMainWindow&) const = default; };        // 12
struct Link {                                                                               // 13
  std::uint8_t command = 0;
  std::uint8_t argument = 0;
  std::string given;  // the link as it came ("palvoro://export"); empty when made here
  bool operator==(const Link&) const = default;
};
struct OpenPathArg {                                                                        // 14
  std::filesystem::path path;
  bool operator==(const OpenPathArg&) const = default;
};
struct DisplaysChanged { bool operator==(const DisplaysChanged&) const = default; };      // 15
struct SystemSuspending { bool operator==(const SystemSuspending&) const = default; };    // 16
struct EscapePressed { bool operator==(const EscapePressed&) const = default; };          // 17
// 18 is `LauncherChoices` itself.
struct CloseLauncher { bool operator==(const CloseLauncher&) const = default; };          // 19
struct PressOutside {                                                                       // 20
  static constexpr std::uint8_t on_tray_icon = 1;
  static constexpr std::uint8_t elsewhere = 2;
  std::uint8_t place = elsewhere;
  bool operator==(const PressOutside&) const = default;
};
struct StartRecording { bool operator==(const StartRecording&) const = default; };        // 21
struct OpenMicrophonePrivacy {                                                              // 22
  bool operator==(const OpenMicrophonePrivacy&) const = default;
};
struct OpenCameraPrivacy { bool operator==(const OpenCameraPrivacy&) const = default; };  // 23
struct PermissionReopen {                                                                   // 24
  bool reopen = false;
  bool operator==(const PermissionReopen&) const = default;
};
struct TargetPicked {                                                                       // 25
  PickedTarget target;
  bool operator==(const TargetPicked&) const = default;
};
struct PickerCancelled { bool operator==(const PickerCancelled&) const = default; };      // 26
struct CountdownCancel { bool operator==(const CountdownCancel&) const = default; };      // 27
struct CountdownStartNow { bool operator==(const CountdownStartNow&) const = default; };  // 28
struct StopRecording { bool operator==(const StopRecording&) const = default; };          // 29
struct TogglePause { bool operator==(const TogglePause&) const = default; };              // 30
struct RestartTake { bool operator==(const RestartTake&) const = default; };              // 31
struct DiscardRecording { bool operator==(const DiscardRecording&) const = default; };    // 32
struct AddMarker { bool operator==(const AddMarker&) const = default; };                  // 33
struct ControlBarMoved {                                                                    // 34
  double x = 0;  // panel space: origin bottom-left of the main display, y up
  double y = 0;
  bool operator==(const ControlBarMoved&) const = default;
};
struct BubbleMoved {                                                                        // 35
  double x = 0;  // panel space
  double y = 0;
  bool operator==(const BubbleMoved&) const = default;
};
struct ShortcutPressed {                                                                    // 36
  // 0 stop, 1 pause, 2 marker, 3 cancel, 4 restart, 5 prompter back,
  // 6 prompter forward.
  std::uint8_t index = 0;
  bool operator==(const ShortcutPressed&) const = default;
};
struct EditorCommand {                                                                      // 37
  std::uint16_t command = 0;  // the editor's command value: code byte, payload byte
  bool operator==(const EditorCommand&) const = default;
};
struct OpenSettingsPage {                                                                   // 38
  std::uint8_t page = 0;
  bool operator==(const OpenSettingsPage&) const = default;
};
struct ShowTour { bool operator==(const ShowTour&) const = default; };                    // 39
struct SendFeedback { bool operator==(const SendFeedback&) const = default; };            // 40
struct ConnectAgent { bool operator==(const ConnectAgent&) const = default; };            // 41
struct ToggleAgentsPaused {                                                                 // 42
  bool operator==(const ToggleAgentsPaused&) const = default;
};
struct ClearRecentProjects {                                                                // 43
  bool operator==(const ClearRecentProjects&) const = default;
};
struct OpenHelp {                                                                           // 44
  std::uint8_t topic = 0;
  bool operator==(const OpenHelp&) const = default;
};
struct RefreshTaskbarButton {                                                               // 45
  bool operator==(const RefreshTaskbarButton&) const = default;
};
struct OwnWindowForeground {                                                                // 46
  bool operator==(const OwnWindowForeground&) const = default;
};
struct OpenText {                                                                           // 47
  std::vector<std::filesystem::path> paths;  // as dropped or handed over, in order
  bool operator==(const OpenText&) const = default;
};
struct ToggleSpeakerNotes {                                                                 // 48
  bool operator==(const ToggleSpeakerNotes&) const = default;
};
struct ToggleHighlightArea {                                                                // 49
  bool operator==(const ToggleHighlightArea&) const = default;
};
struct ToggleRecordingWidget {                                                              // 50
  bool operator==(const ToggleRecordingWidget&) const = default;
};
struct PrompterSettingsChanged {                                                            // 51
  settings::PrompterSettings prompter;
  bool operator==(const PrompterSettingsChanged&) const = default;
};
struct HideSpeakerNotes { bool operator==(const HideSpeakerNotes&) const = default; };    // 52
struct SaveArea {                                                                           // 53
  settings::Rect frame;  // picker space: origin top-left of the main display, y down
  std::uint32_t display_id = 0;
  bool operator==(const SaveArea&) const = default;
};
struct QuickExport {                                                                        // 54
  bool to_clipboard = false;
  bool operator==(const QuickExport&) const = default;
};
struct CancelQuickExport { bool operator==(const CancelQuickExport&) const = default; };  // 55
struct OpenQuickExport { bool operator==(const OpenQuickExport&) const = default; };      // 56
struct RevealQuickExport { bool operator==(const RevealQuickExport&) const = default; };  // 57
struct DismissQuickExport {                                                                 // 58
  bool operator==(const DismissQuickExport&) const = default;
};
struct ZipProject { bool operator==(const ZipProject&) const = default; };                // 59
struct ApproveLink { bool operator==(const ApproveLink&) const = default; };              // 60
struct DeclineLink { bool operator==(const DeclineLink&) const = default; };              // 61
struct ApproveAgentRequest {                                                                // 62
  bool operator==(const ApproveAgentRequest&) const = default;
};
struct DeclineAgentRequest {                                                                // 63
  bool operator==(const DeclineAgentRequest&) const = default;
};

using Action = std::variant<  //
    NewRecording, OpenEditor, OpenProject, OpenRecent, ShowProjects, OpenSettings, ShowPermissions, Quit,
    CheckForUpdates, InstallUpdate, OpenChosenPath, SetRecordingsFolder, ShowMainWindow, Link, OpenPathArg,
    DisplaysChanged, SystemSuspending, EscapePressed, LauncherChoices, CloseLauncher, PressOutside, StartRecording,
    OpenMicrophonePrivacy, OpenCameraPrivacy, PermissionReopen, TargetPicked, PickerCancelled, CountdownCancel,
    CountdownStartNow, StopRecording, TogglePause, RestartTake, DiscardRecording, AddMarker, ControlBarMoved,
    BubbleMoved, ShortcutPressed, EditorCommand, OpenSettingsPage, ShowTour, SendFeedback, ConnectAgent,
    ToggleAgentsPaused, ClearRecentProjects, OpenHelp, RefreshTaskbarButton, OwnWindowForeground, OpenText,
    ToggleSpeakerNotes, ToggleHighlightArea, ToggleRecordingWidget, PrompterSettingsChanged, HideSpeakerNotes,
    SaveArea, QuickExport, CancelQuickExport, OpenQuickExport, RevealQuickExport, DismissQuickExport, ZipProject,
    ApproveLink, DeclineLink, ApproveAgentRequest, DeclineAgentRequest>;

static_assert(std::variant_size_v<Action> == 64);
static_assert(std::is_same_v<std::variant_alternative_t<18, Action>, LauncherChoices>);
static_assert(std::is_same_v<std::variant_alternative_t<47, Action>, OpenText>);

// The variant's name as written above ("NewRecording"), for log lines.
const char* name(const Action& action);

// Asks the UI thread to run a frame: the GUI's wake-up (an empty event into
// its loop). Called outside every lock; may be called from any thread.
using Wake = std::function<void()>;

// One channel with its pending list. The program has one (`post`, `install`
// below); tests make their own.
class Channel {
 public:
  Channel() = default;
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // From any thread; never blocks on the application and never fails. Before
  // `install` the action waits in the pending list; after it, it goes into the
  // channel (dropped silently when the receiver is gone) and the UI is woken.
  void post(Action action);

  // Moves the pending actions, oldest first, into a new channel and makes it
  // the sink. Only the first call takes effect: a later call's receiver never
  // receives anything.
  Receiver<Action> install(Wake wake);

 private:
  struct Sink {
    std::mutex send_lock;
    Sender<Action> sender;
    Wake wake;
  };

  std::atomic<Sink*> sink_{nullptr};  // set once, then read without a lock
  std::unique_ptr<Sink> owned_sink_;
  std::mutex pending_lock_;
  std::vector<Action> pending_;
};

// The process's channel.
void post(Action action);
Receiver<Action> install(Wake wake);

// For tests: while one lives, `post` delivers to it instead of the process
// channel, so that a test sees exactly what the code under test posted.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  // Everything posted so far, oldest first.
  std::vector<Action> take();

 private:
  Channel channel_;
  Receiver<Action> receiver_;
};

}  // namespace palvoro::actions

namespace palvoro {
using actions::Action;
using actions::LauncherChoices;
using actions::PickedTarget;
}  // namespace palvoro
