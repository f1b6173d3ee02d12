// The settings record's JSON form.

#include "app/src/settings/settings.h"

#include <cmath>

#include "base/src/dirs.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"

namespace palvoro::settings {

namespace {

constexpr std::string_view kAfterRecordingNames[] = {"openEditor", "showInFileManager"};
constexpr std::string_view kBubbleShapeNames[] = {"circle", "square", "wide"};
constexpr std::string_view kTargetKindNames[] = {"display", "window", "area", "device"};
constexpr std::string_view kVideoCodecNames[] = {"h264", "hevc"};
constexpr std::string_view kCursorSmoothingNames[] = {"smooth", "medium", "rapid"};
constexpr std::string_view kCameraLayoutNames[] = {"hidden", "bubble", "sideBySide", "fullscreen", "cutout"};
constexpr std::string_view kTrackPresetNames[] = {"none", "voice", "noiseReduction", "podcast", "denoise"};

constexpr auto kAfterRecording = json::enumeration<AfterRecording>("AfterRecording", kAfterRecordingNames);
constexpr auto kBubbleShape = json::enumeration<BubbleShape>("BubbleShape", kBubbleShapeNames);
constexpr auto kTargetKind = json::enumeration<TargetKind>("TargetKind", kTargetKindNames);
constexpr auto kVideoCodec = json::enumeration<VideoCodec>("VideoCodec", kVideoCodecNames);
constexpr auto kCursorSmoothing = json::enumeration<CursorSmoothing>("CursorSmoothing", kCursorSmoothingNames);
constexpr auto kCameraLayout = json::enumeration<CameraLayout>("CameraLayout", kCameraLayoutNames);
constexpr auto kTrackPreset = json::enumeration<TrackPreset>("TrackPreset", kTrackPresetNames);

using json::def;
using json::req;

constexpr auto kRect = json::record<Rect>("Rect",  //
                                          req("x", &Rect::x), req("y", &Rect::y), req("width", &Rect::width),
                                          req("height", &Rect::height));

constexpr auto kSavedArea = json::record<SavedArea>("SavedArea",  //
                                                    req("rect", &SavedArea::rect),
                                                    req("displayId", &SavedArea::display_id));

constexpr auto kPrompter = json::record<PrompterSettings>(
    "PrompterSettings",  //
    def("autoScroll", &PrompterSettings::auto_scroll), def("speed", &PrompterSettings::speed),
    def("fontSize", &PrompterSettings::font_size), def("frame", &PrompterSettings::frame),
    def("underCamera", &PrompterSettings::under_camera), def("dockedFontSize", &PrompterSettings::docked_font_size),
    def("followVoice", &PrompterSettings::follow_voice), def("voiceWpm", &PrompterSettings::voice_wpm));

constexpr auto kAudioApp = json::record<AudioApp>("AudioApp",  //
                                                  req("bundleId", &AudioApp::bundle_id), req("name", &AudioApp::name));

// `displayId` may be left out of the positional form too.
constexpr auto kAreaPreset = json::record<AreaPreset>("AreaPreset",  //
                                                      req("name", &AreaPreset::name), req("rect", &AreaPreset::rect),
                                                      def("displayId", &AreaPreset::display_id));

constexpr auto kWindowSize = json::record<WindowSize>("WindowSize",  //
                                                      req("width", &WindowSize::width),
                                                      req("height", &WindowSize::height));

constexpr auto kWhatsNew = json::record<WhatsNew>("WhatsNew",  //
                                                  def("version", &WhatsNew::version), def("notes", &WhatsNew::notes),
                                                  def("build", &WhatsNew::build));

constexpr auto kAgentProject = json::record<AgentProject>("AgentProject",  //
                                                          req("path", &AgentProject::path),
                                                          req("agent", &AgentProject::agent));

constexpr auto kConnectedAgent = json::record<ConnectedAgent>("ConnectedAgent",  //
                                                              req("client", &ConnectedAgent::client),
                                                              req("fingerprint", &ConnectedAgent::fingerprint),
                                                              def("recordWindows", &ConnectedAgent::record_windows));

using S = Settings;

constexpr auto kSettings = json::record<Settings>(
    "Settings",  //
    def("outputDir", &S::output_dir).when_absent(default_output_dir), def("recent", &S::recent),
    def("countdown", &S::countdown), def("countdownSecs", &S::countdown_secs),
    def("hideDesktopIcons", &S::hide_desktop_icons), def("showOwnWindows", &S::show_own_windows),
    def("filmPalvoro", &S::film_palvoro), def("cameraBubble", &S::camera_bubble), def("fps", &S::fps),
    def("matchRefreshRate", &S::match_refresh_rate), def("codec", &S::codec),
    def("recordKeyCharacters", &S::record_key_characters), def("describeClicks", &S::describe_clicks),
    def("systemAudioApps", &S::system_audio_apps), def("cameraMaxHeight", &S::camera_max_height),
    def("bubbleShape", &S::bubble_shape), def("squareBubbleDefault", &S::square_bubble_default),
    def("recordingWidget", &S::recording_widget), def("highlightArea", &S::highlight_area),
    def("dimOutsideArea", &S::dim_outside_area), def("speakerNotes", &S::speaker_notes),
    def("prompter", &S::prompter), def("warnCursorSize", &S::warn_cursor_size),
    def("areaPresets", &S::area_presets), def("windowSizes", &S::window_sizes), def("windowSize", &S::window_size),
    def("cursorSmoothing", &S::cursor_smoothing), def("cameraLayout", &S::camera_layout),
    def("autoZooms", &S::auto_zooms), def("microphonePreset", &S::microphone_preset),
    def("removeNoiseWhenHeard", &S::remove_noise_when_heard), def("afterRecording", &S::after_recording),
    def("quickExportWidget", &S::quick_export_widget), def("menuBarTimer", &S::menu_bar_timer),
    def("launcherOnStart", &S::launcher_on_start), def("hideDockIcon", &S::hide_dock_icon),
    def("hideDockIconWhileRecording", &S::hide_dock_icon_while_recording), def("onboarded", &S::onboarded),
    def("onboardingStep", &S::onboarding_step), def("autoInstallUpdates", &S::auto_install_updates),
    def("betaUpdates", &S::beta_updates), def("lastRunBuild", &S::last_run_build),
    def("pendingWhatsNew", &S::pending_whats_new), def("agentsEnabled", &S::agents_enabled),
    def("allowedAgents", &S::allowed_agents), def("recordingAgents", &S::recording_agents),
    def("connectedAgents", &S::connected_agents), def("agentsDrive", &S::agents_drive),
    def("agentProjects", &S::agent_projects), def("stopShortcut", &S::stop_shortcut),
    def("pauseShortcut", &S::pause_shortcut), def("markerShortcut", &S::marker_shortcut),
    def("cancelShortcut", &S::cancel_shortcut), def("restartShortcut", &S::restart_shortcut),
    def("prompterBackShortcut", &S::prompter_back_shortcut),
    def("prompterForwardShortcut", &S::prompter_forward_shortcut), def("target", &S::target),
    def("displayId", &S::display_id), def("lastArea", &S::last_area), def("deviceId", &S::device_id),
    def("captureMicrophone", &S::capture_microphone), def("captureSystemAudio", &S::capture_system_audio),
    def("captureCamera", &S::capture_camera), def("microphoneId", &S::microphone_id),
    def("cameraId", &S::camera_id), def("controlBarOrigin", &S::control_bar_origin),
    def("bubbleOrigin", &S::bubble_origin));

static_assert(decltype(kSettings)::kFields == 67);

bool finite(double v) { return std::isfinite(v); }
bool finite(const Rect& r) { return finite(r.x) && finite(r.y) && finite(r.width) && finite(r.height); }
template <std::size_t N>
bool finite(const std::array<double, N>& a) {
  for (double v : a) {
    if (!finite(v)) return false;
  }
  return true;
}

double finite_or(double v, double fallback) { return finite(v) ? v : fallback; }

// The record as it may be written: every number finite. A number that is not
// finite would be written as null, which no reader takes back, and the next
// load would then reset the whole nested record that holds it. So each one
// gives way to its field's default, or to what the repair makes of it.
Settings writable(const Settings& in) {
  Settings s = in;
  const PrompterSettings def_prompter;
  s.prompter.speed = finite_or(s.prompter.speed, def_prompter.speed);
  s.prompter.font_size = finite_or(s.prompter.font_size, def_prompter.font_size);
  s.prompter.docked_font_size = finite_or(s.prompter.docked_font_size, def_prompter.docked_font_size);
  s.prompter.voice_wpm = finite_or(s.prompter.voice_wpm, def_prompter.voice_wpm);
  if (s.prompter.frame && !finite(*s.prompter.frame)) s.prompter.frame.reset();
  std::erase_if(s.area_presets, [](const AreaPreset& p) { return !finite(p.rect); });
  if (s.last_area && !finite(s.last_area->rect)) s.last_area.reset();
  if (s.control_bar_origin && !finite(*s.control_bar_origin)) s.control_bar_origin.reset();
  if (s.bubble_origin && !finite(*s.bubble_origin)) s.bubble_origin.reset();
  return s;
}

bool utf8_path(const std::filesystem::path& p) { return unicode::is_valid_utf8(p.native()); }

Status check_paths(const Settings& s) {
  bool ok = utf8_path(s.output_dir);
  for (const auto& p : s.recent) ok = ok && utf8_path(p);
  for (const auto& a : s.agent_projects) ok = ok && utf8_path(a.path);
  if (!ok) return fail("path contains invalid UTF-8 characters");
  return palvoro::ok();
}

}  // namespace

PV_JSON_IMPL(AfterRecording, kAfterRecording)
PV_JSON_IMPL(BubbleShape, kBubbleShape)
PV_JSON_IMPL(TargetKind, kTargetKind)
PV_JSON_IMPL(VideoCodec, kVideoCodec)
PV_JSON_IMPL(CursorSmoothing, kCursorSmoothing)
PV_JSON_IMPL(CameraLayout, kCameraLayout)
PV_JSON_IMPL(TrackPreset, kTrackPreset)

PV_JSON_IMPL(Rect, kRect)
PV_JSON_IMPL(SavedArea, kSavedArea)
PV_JSON_IMPL(PrompterSettings, kPrompter)
PV_JSON_IMPL(AudioApp, kAudioApp)
PV_JSON_IMPL(AreaPreset, kAreaPreset)
PV_JSON_IMPL(WindowSize, kWindowSize)
PV_JSON_IMPL(WhatsNew, kWhatsNew)
PV_JSON_IMPL(AgentProject, kAgentProject)
PV_JSON_IMPL(ConnectedAgent, kConnectedAgent)
PV_JSON_IMPL(Settings, kSettings)

std::filesystem::path default_output_dir() { return videos_dir(); }

Settings Settings::defaults() {
  Settings s;
  s.output_dir = default_output_dir();
  return s;
}

Result<Settings> Settings::deserialize(std::string_view text) { return json::from_text<Settings>(text); }

Result<Settings> Settings::deserialize_value(const json::Value& value) { return json::from_value<Settings>(value); }

Result<std::string> Settings::serialize() const {
  PV_TRY(check_paths(*this));
  return json::to_pretty(writable(*this));
}

Result<json::Value> Settings::serialize_value() const {
  PV_TRY(check_paths(*this));
  return json::to_value(writable(*this));
}

}  // namespace palvoro::settings
