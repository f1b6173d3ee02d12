#pragma once
// The application's settings: one flat record stored as the JSON object of
// `settings.json`, its nested records and its closed choices.
//
// Reading: a missing key takes its default, an unknown key is skipped, a key
// named twice is refused, a bad value fails the whole read (repair and
// salvage come later, see repair.cpp and settings_file.h). Writing: every
// key in declaration order.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/shortcuts/shortcut.h"
#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro::settings {

// ---------------------------------------------------------------------------
// Closed choices, stored as the member's name.

enum class AfterRecording : std::uint8_t { open_editor, show_in_file_manager };
enum class BubbleShape : std::uint8_t { circle, square, wide };
enum class TargetKind : std::uint8_t { display, window, area, device };
enum class VideoCodec : std::uint8_t { h264, hevc };
enum class CursorSmoothing : std::uint8_t { smooth, medium, rapid };
enum class CameraLayout : std::uint8_t { hidden, bubble, side_by_side, fullscreen, cutout };
enum class TrackPreset : std::uint8_t { none, voice, noise_reduction, podcast, denoise };

PV_JSON(AfterRecording);
PV_JSON(BubbleShape);
PV_JSON(TargetKind);
PV_JSON(VideoCodec);
PV_JSON(CursorSmoothing);
PV_JSON(CameraLayout);
PV_JSON(TrackPreset);

// ---------------------------------------------------------------------------
// Nested records. Positions and sizes are desktop points.

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct SavedArea {
  Rect rect;
  std::uint32_t display_id = 0;
  friend bool operator==(const SavedArea&, const SavedArea&) = default;
};

// x, y, width, height.
using Frame = std::array<double, 4>;
// x, y.
using Point = std::array<double, 2>;

struct PrompterSettings {
  bool auto_scroll = true;
  double speed = 36.0;
  double font_size = 24.0;
  std::optional<Frame> frame;
  bool under_camera = false;
  double docked_font_size = 30.0;
  bool follow_voice = false;
  double voice_wpm = 160.0;
  friend bool operator==(const PrompterSettings&, const PrompterSettings&) = default;
};

struct AudioApp {
  std::string bundle_id;
  std::string name;
  friend bool operator==(const AudioApp&, const AudioApp&) = default;
};

struct AreaPreset {
  std::string name;
  Rect rect;
  std::optional<std::uint32_t> display_id;
  friend bool operator==(const AreaPreset&, const AreaPreset&) = default;
};

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct WhatsNew {
  std::string version;
  std::vector<std::string> notes;
  // The build the notes are of (empty in notes kept by older copies): one
  // version has many builds, so the build decides whose notes they are.
  std::string build;
  friend bool operator==(const WhatsNew&, const WhatsNew&) = default;
};

struct AgentProject {
  std::filesystem::path path;
  std::string agent;
  friend bool operator==(const AgentProject&, const AgentProject&) = default;
};

struct ConnectedAgent {
  std::string client;
  std::string fingerprint;
  bool record_windows = true;
  friend bool operator==(const ConnectedAgent&, const ConnectedAgent&) = default;
};

// The shortcuts' record lives with their rules.
using shortcuts::Shortcut;
using shortcuts::shortcut_with_key;

PV_JSON(Rect);
PV_JSON(SavedArea);
PV_JSON(PrompterSettings);
PV_JSON(AudioApp);
PV_JSON(AreaPreset);
PV_JSON(WindowSize);
PV_JSON(WhatsNew);
PV_JSON(AgentProject);
PV_JSON(ConnectedAgent);

// ---------------------------------------------------------------------------
// The record. Member initializers hold every default except `output_dir`,
// which depends on the environment: use `Settings::defaults()`.

struct Settings {
  std::filesystem::path output_dir;
  std::vector<std::filesystem::path> recent;
  bool countdown = true;
  std::uint32_t countdown_secs = 3;
  bool hide_desktop_icons = false;
  bool show_own_windows = true;
  bool film_palvoro = false;
  bool camera_bubble = true;
  std::uint32_t fps = 60;
  bool match_refresh_rate = false;
  VideoCodec codec = VideoCodec::h264;
  bool record_key_characters = false;
  bool describe_clicks = true;
  std::vector<AudioApp> system_audio_apps;
  std::uint32_t camera_max_height = 720;
  BubbleShape bubble_shape = BubbleShape::square;
  bool square_bubble_default = true;
  bool recording_widget = true;
  bool highlight_area = true;
  bool dim_outside_area = false;
  bool speaker_notes = false;
  PrompterSettings prompter;
  bool warn_cursor_size = true;
  std::vector<AreaPreset> area_presets;
  std::vector<WindowSize> window_sizes{{1280, 720}, {1440, 900}, {1920, 1080}, {1080, 1080}};
  std::optional<WindowSize> window_size;
  CursorSmoothing cursor_smoothing = CursorSmoothing::medium;
  CameraLayout camera_layout = CameraLayout::bubble;
  bool auto_zooms = true;
  TrackPreset microphone_preset = TrackPreset::none;
  bool remove_noise_when_heard = true;
  AfterRecording after_recording = AfterRecording::open_editor;
  bool quick_export_widget = false;
  bool menu_bar_timer = true;
  bool launcher_on_start = false;
  bool hide_dock_icon = false;
  bool hide_dock_icon_while_recording = false;
  bool onboarded = false;
  std::optional<std::string> onboarding_step;
  bool auto_install_updates = true;
  bool beta_updates = false;
  std::optional<std::string> last_run_build;
  std::optional<WhatsNew> pending_whats_new;
  bool agents_enabled = true;
  std::vector<std::string> allowed_agents;
  std::vector<std::string> recording_agents;
  std::vector<ConnectedAgent> connected_agents;
  bool agents_drive = true;
  std::vector<AgentProject> agent_projects;
  Shortcut stop_shortcut = shortcut_with_key(19);
  std::optional<Shortcut> pause_shortcut = shortcut_with_key(35);
  std::optional<Shortcut> marker_shortcut = shortcut_with_key(46);
  std::optional<Shortcut> cancel_shortcut = shortcut_with_key(51);
  std::optional<Shortcut> restart_shortcut = shortcut_with_key(15);
  std::optional<Shortcut> prompter_back_shortcut = shortcut_with_key(126);
  std::optional<Shortcut> prompter_forward_shortcut = shortcut_with_key(125);
  TargetKind target = TargetKind::display;
  std::optional<std::uint32_t> display_id;
  std::optional<SavedArea> last_area;
  std::optional<std::string> device_id;
  bool capture_microphone = true;
  bool capture_system_audio = true;
  bool capture_camera = false;
  std::optional<std::string> microphone_id;
  std::optional<std::string> camera_id;
  std::optional<Point> control_bar_origin;
  std::optional<Point> bubble_origin;

  friend bool operator==(const Settings&, const Settings&) = default;

  // Every default, with the default output folder looked up afresh.
  static Settings defaults();

  // Reads the record from JSON text (keys in written order, repeated keys
  // refused, only white space after the value) or from a parsed value.
  static Result<Settings> deserialize(std::string_view text);
  static Result<Settings> deserialize_value(const json::Value& value);

  // The text of `settings.json` (two-space indent, every key in declaration
  // order, no final line break), or the record as a parsed value. Fails only
  // for a path that is not valid UTF-8. A number that is not finite is never
  // written: the field's default (or what the repair would make of it) goes
  // in its place, so that the written form always reads back.
  Result<std::string> serialize() const;
  Result<json::Value> serialize_value() const;

  // Puts every value back into its allowed range (see repair.cpp).
  static Settings repair(Settings s);

  // List upkeep (see list_upkeep.cpp). A project folder got a new path.
  void rename_path(const std::filesystem::path& old_path, const std::filesystem::path& new_path);
  // Saves an area as a named preset, or finds the preset it already is;
  // gives the preset's name.
  std::string remember_area(const Rect& rect, std::optional<std::uint32_t> display_id);
};

PV_JSON(Settings);

// The default output folder: the user's videos folder with "Palvoro".
std::filesystem::path default_output_dir();

// How many recent projects the list keeps.
inline constexpr std::size_t kRecentLimit = 10;

// Puts `path` first in the recent list: equal entries are removed and the
// list is cut to `kRecentLimit` entries.
void push_recent(std::vector<std::filesystem::path>& recent, const std::filesystem::path& path);

}  // namespace palvoro::settings
