// What the capture windows get from the rest of the program: camera
// pictures, the microphone's level, the press watch, cable devices, the
// programs that own windows, and the desktop's text selections for the
// notes.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>

#include "app/src/app/capture_windows.h"
#include "app/src/app/screens_guide.h"
#include "app/src/capture/window_choices.h"
#include "app/src/native/camera_preview.h"
#include "app/src/native/os.h"
#include "app/src/native/press_watch.h"
#include "base/src/file.h"
#include "base/src/log.h"
#include "recorder/src/capture_devices.h"

extern char** environ;

namespace palvoro::app {
namespace {

// The text selections are served by xclip: it keeps the text on offer after
// we hand it over, as a clipboard manager would, so nothing of ours has to
// stay awake for it. Arguments go as a vector, never through a shell.
constexpr std::size_t kSelectionCap = 4u << 20;
constexpr auto kSelectionWait = std::chrono::milliseconds(1500);

struct Child {
  pid_t pid = -1;
  File fd;  // our end of its standard input or output
};

Child spawn_xclip(bool primary, bool write) {
  auto fds = open_pipe();
  if (!fds) return {};
  File& theirs = write ? fds->read : fds->write;
  File& ours = write ? fds->write : fds->read;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, theirs.fd(), write ? 0 : 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args{"xclip", "-selection", primary ? "primary" : "clipboard", write ? "-in" : "-out"};
  if (!write) args.insert(args.end(), {"-target", "UTF8_STRING"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "xclip", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  theirs = File();
  if (rc != 0) return {};
  return {pid, std::move(ours)};
}

// Waits for the child until the deadline, then stops it by its own id.
void reap(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  while (true) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0) return;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return;
    }
    ::usleep(5000);
  }
}

void set_selection(bool primary, const std::string& text) {
  Child c = spawn_xclip(primary, true);
  if (c.pid < 0) {
    log::line("notes", "xclip is not installed; copied text stays inside the notes");
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + kSelectionWait;
  (void)c.fd.write_all(std::string_view(text).substr(0, kSelectionCap));
  c.fd = File();
  reap(c.pid, deadline);
}

std::optional<std::string> get_selection(bool primary) {
  Child c = spawn_xclip(primary, false);
  if (c.pid < 0) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + kSelectionWait;
  std::string out;
  char buf[65536];
  while (out.size() < kSelectionCap) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{c.fd.fd(), POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    auto r = c.fd.read_some(std::span<char>(buf, sizeof buf));
    if (!r || *r == 0) break;
    out.append(buf, std::min<std::size_t>(*r, kSelectionCap - out.size()));
  }
  c.fd = File();
  int status = 0;
  reap(c.pid, deadline);
  (void)status;
  if (out.empty()) return std::nullopt;
  return out;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

launcher::Services launcher_services() {
  launcher::Services s;
  s.start_camera_preview = [](const std::optional<std::string>& id, const std::shared_ptr<Canvas>& canvas,
                              const Rect& rect) -> std::shared_ptr<void> {
    return std::make_shared<CameraPreview>(CameraPreview::start(id, canvas, rect, 8.0));
  };
  // The microphone meter reads the chosen microphone's loudest sample since
  // its last look; the monitor stops when the launcher lets go of its reader.
  s.start_mic_monitor = [](const std::optional<std::string>& id) -> std::optional<launcher::Services::MicMonitor> {
    auto started = MicLevel::start(id);
    if (!started) {
      log::line("launcher", started.error().to_string());
      return std::nullopt;
    }
    std::shared_ptr<MicLevel> level(std::move(*started));
    launcher::Services::MicMonitor m;
    m.level = [level] { return level->take_peak(); };
    return m;
  };
  s.move_camera_preview = [](const std::shared_ptr<void>& preview, const Rect& rect) {
    if (preview) std::static_pointer_cast<CameraPreview>(preview)->update(rect);
  };
  s.list_cable_devices = [] {
    std::vector<launcher::CableDevice> out;
    for (const CaptureDevice& d : list_external_devices()) {
      launcher::CableDevice c;
      c.id = d.id;
      c.name = d.name;
      c.model = d.model;
      const std::string m = lower(d.model);
      c.kind = m.find("ipad") != std::string::npos     ? launcher::DeviceKind::ipad
               : m.find("iphone") != std::string::npos ? launcher::DeviceKind::iphone
                                                       : launcher::DeviceKind::other;
      out.push_back(std::move(c));
    }
    return out;
  };
  s.watch_presses = [](const std::shared_ptr<Panel>& panel, const std::optional<Rect>& anchor) -> std::shared_ptr<void> {
    if (auto st = press_watch::start(panel, anchor); !st) log::line("launcher", st.error().to_string());
    // The handle's end stops the watch.
    return std::shared_ptr<void>(nullptr, [](void*) { press_watch::stop(); });
  };
  s.window_apps = [] {
    // The system sound of one program is taken by its executable's name.
    std::vector<settings::AudioApp> apps;
    for (const picker::WindowChoice& w : window_choices::list(false)) {
      auto exe = w.process_id ? os::process_image_name(w.process_id) : std::nullopt;
      if (!exe) continue;
      settings::AudioApp a{lower(std::filesystem::path(*exe).filename().string()), w.app_name};
      if (a.name.empty()) a.name = a.bundle_id;
      if (std::none_of(apps.begin(), apps.end(), [&](const auto& b) { return b.bundle_id == a.bundle_id; }))
        apps.push_back(std::move(a));
    }
    return apps;
  };
  return s;
}

void install_capture_services() {
  launcher::set_services(launcher_services());

  camera_bubble::set_preview_starter([](const std::optional<std::string>& id, const std::shared_ptr<Canvas>& canvas,
                                        const Rect& picture, double radius) -> std::shared_ptr<void> {
    auto p = std::make_shared<CameraPreview>(CameraPreview::start(id, canvas, picture, radius));
    if (p->is_none()) return nullptr;
    return p;
  });

  prompter::set_selections({set_selection, get_selection});
}

}  // namespace palvoro::app
