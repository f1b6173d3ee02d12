#include "app/src/agents/targets.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/src/agents/server.h"
#include "app/src/native/os.h"
#include "platform/src/host/desktop.h"
#include "platform/src/screen/screen_stream.h"
#include "platform/src/screen/window_frames.h"
#include "recorder/src/capture_devices.h"

namespace palvoro::agents {

namespace windows {

namespace {
constexpr double kSmallest = 40;
constexpr std::size_t kListed = 60;
}  // namespace

std::vector<Entry> enumerate(bool own) {
  std::vector<Entry> out;
  const auto self = static_cast<std::uint32_t>(::getpid());
  for (const auto& w : platform::desktop::client_windows()) {
    if (w.minimised || w.title.empty()) continue;
    if (!own && w.pid == self) continue;
    auto frame = platform::screen::window_frame(w.window);
    if (!frame || frame->width < kSmallest || frame->height < kSmallest) continue;
    Entry e;
    e.id = w.window;
    e.title = w.title;
    e.pid = w.pid;
    e.app = window_list::app_name(w.pid, w.pid ? os::process_image_name(w.pid) : std::nullopt);
    // The desktop's pixels are its points.
    e.x = frame->x;
    e.y = frame->y;
    e.width = frame->width;
    e.height = frame->height;
    out.push_back(std::move(e));
  }
  return out;
}

std::optional<Entry> find_by_id(std::uint32_t id) {
  for (auto& e : enumerate(false))
    if (e.id == id) return e;
  return std::nullopt;
}

}  // namespace windows

namespace record {

Targets current_targets() {
  Targets t;
  t.displays = panel::displays();
  t.windows = windows::enumerate(false);
  if (t.windows.size() > windows::kListed) t.windows.resize(windows::kListed);
  t.microphones = list_microphones();
  t.cameras = list_cameras();
  t.desktop_picks_windows = platform::screen::pictures_from_stream();
  return t;
}

Reply list_targets(const Targets& t, bool drive) {
  auto plural = [](std::size_t n) { return n == 1 ? "" : "s"; };
  json::Value displays = json::Value::array();
  for (std::size_t i = 0; i < t.displays.size(); ++i) {
    const Display& d = t.displays[i];
    auto px = [&](double points) {
      return static_cast<std::uint32_t>(std::clamp(std::round(points * d.scale), 0.0, 4294967295.0));
    };
    displays.push_back(json::Value::object({{"height", d.size.y},
                                            {"id", d.id},
                                            {"main", i == 0},
                                            {"name", d.name},
                                            {"pixels", {px(d.size.x), px(d.size.y)}},
                                            {"width", d.size.x},
                                            {"x", d.origin.x},
                                            {"y", d.origin.y}}));
  }
  json::Value wins = json::Value::array();
  for (const auto& w : t.windows)
    wins.push_back(json::Value::object({{"app", w.app},
                                        {"height", w.height},
                                        {"id", w.id},
                                        {"title", w.title},
                                        {"width", w.width},
                                        {"x", w.x},
                                        {"y", w.y}}));
  auto devices = [](const std::vector<std::pair<std::string, std::string>>& list) {
    json::Value out = json::Value::array();
    for (const auto& [id, name] : list) out.push_back(json::Value::object({{"id", id}, {"name", name}}));
    return out;
  };
  std::string text = fmt::format("{} display{}, {} window{} (front to back). Record one with record_start.",
                                 t.displays.size(), plural(t.displays.size()), t.windows.size(),
                                 plural(t.windows.size()));
  std::string note =
      "Positions are desktop pixels, from the top-left corner of the whole desktop. Palvoro's own windows aren't "
      "listed.";
  if (t.desktop_picks_windows) {
    text += std::string(" ") + kWindowsFromDesktop;
    note += std::string(" ") + kWindowsFromDesktop;
  }
  Reply r = ok_reply(std::move(text));
  const Targets::Permissions& p = t.permissions;
  r.data = json::Value::object(
      {{"cameras", devices(t.cameras)},
       {"devices", json::Value::array()},
       {"displays", std::move(displays)},
       {"microphones", devices(t.microphones)},
       {"note", note},
       {"permissions", json::Value::object({{"accessibility", p.accessibility},
                                            {"camera", p.camera},
                                            {"input_monitoring", p.input_monitoring},
                                            {"microphone", p.microphone},
                                            {"screen_recording", p.screen_recording}})},
       {"pointer_and_keyboard", drive},
       {"window_ask", t.desktop_picks_windows},
       {"windows", std::move(wins)}});
  return r;
}

}  // namespace record
}  // namespace palvoro::agents
