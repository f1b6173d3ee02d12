#include "app/src/native/actions.h"

#include <array>
#include <utility>

namespace palvoro::actions {

namespace {

constexpr std::array<const char*, 64> kNames = {
    "NewRecording",        "OpenEditor",          "OpenProject",
    "OpenRecent",          "ShowProjects",        "OpenSettings",
    "ShowPermissions",     "Quit",                "CheckForUpdates",
    "InstallUpdate",       "OpenChosenPath",      "SetRecordingsFolder",
    "ShowMainWindow",      "Link",                "OpenPathArg",
    "DisplaysChanged",     "SystemSuspending",    "EscapePressed",
    "LauncherChoices",     "CloseLauncher",       "PressOutside",
    "StartRecording",      "OpenMicrophonePrivacy", "OpenCameraPrivacy",
    "PermissionReopen",    "TargetPicked",        "PickerCancelled",
    "CountdownCancel",     "CountdownStartNow",   "StopRecording",
    "TogglePause",         "RestartTake",         "DiscardRecording",
    "AddMarker",           "ControlBarMoved",     "BubbleMoved",
    "ShortcutPressed",     "EditorCommand",       "OpenSettingsPage",
    "ShowTour",            "SendFeedback",        "ConnectAgent",
    "ToggleAgentsPaused",  "ClearRecentProjects", "OpenHelp",
    "RefreshTaskbarButton", "OwnWindowForeground", "OpenText",
    "ToggleSpeakerNotes",  "ToggleHighlightArea", "ToggleRecordingWidget",
    "PrompterSettingsChanged", "HideSpeakerNotes", "SaveArea",
    "QuickExport",         "CancelQuickExport",   "OpenQuickExport",
    "RevealQuickExport",   "DismissQuickExport",  "ZipProject",
    "ApproveLink",         "DeclineLink",         "ApproveAgentRequest",
    "DeclineAgentRequest",
};

}  // namespace

const char* name(const Action& action) {
  const std::size_t i = action.index();
  return i < kNames.size() ? kNames[i] : "?";
}

void Channel::post(Action action) {
  Sink* sink = sink_.load(std::memory_order_acquire);
  if (sink == nullptr) {
    std::unique_lock lock(pending_lock_);
    // `install` may have stored the sink while we waited for the lock; it
    // holds this lock until the sink is in place, so looking again here keeps
    // every pending action ahead of this one.
    sink = sink_.load(std::memory_order_acquire);
    if (sink == nullptr) {
      pending_.push_back(std::move(action));
      return;
    }
  }
  {
    std::lock_guard lock(sink->send_lock);
    sink->sender.send(std::move(action));  // a gone receiver drops it
  }
  if (sink->wake) sink->wake();
}

Receiver<Action> Channel::install(Wake wake) {
  auto [sender, receiver] = channel<Action>();
  std::lock_guard lock(pending_lock_);
  if (sink_.load(std::memory_order_acquire) != nullptr) {
    // The first channel stays in force; this receiver's only sender goes away
    // here, so it never receives anything.
    return std::move(receiver);
  }
  for (Action& action : pending_) sender.send(std::move(action));
  pending_.clear();
  owned_sink_ = std::make_unique<Sink>();
  owned_sink_->sender = std::move(sender);
  owned_sink_->wake = std::move(wake);
  sink_.store(owned_sink_.get(), std::memory_order_release);
  return std::move(receiver);
}

namespace {
std::atomic<Channel*> capture_channel{nullptr};

Channel& process_channel() {
  static Channel* channel = new Channel();  // lives to the end of the process
  return *channel;
}
}  // namespace

void post(Action action) {
  if (Channel* c = capture_channel.load(std::memory_order_acquire)) {
    c->post(std::move(action));
    return;
  }
  process_channel().post(std::move(action));
}

Capture::Capture() : receiver_(channel_.install({})) { capture_channel.store(&channel_, std::memory_order_release); }

Capture::~Capture() { capture_channel.store(nullptr, std::memory_order_release); }

std::vector<Action> Capture::take() {
  std::vector<Action> out;
  while (auto a = receiver_.try_receive()) out.push_back(std::move(*a));
  return out;
}

Receiver<Action> install(Wake wake) { return process_channel().install(std::move(wake)); }

}  // namespace palvoro::actions
