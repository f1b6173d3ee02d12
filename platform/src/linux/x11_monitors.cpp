// The RandR monitors of the X display.

#include <charconv>
#include <string>
#include <string_view>

#include <xcb/randr.h>

#include "platform/src/display/monitors.h"
#include "platform/src/linux/x11_connection.h"

namespace palvoro::platform::display {
namespace {

using x11::Reply;

// The name in the reply has no terminating zero, so its length is taken from the reply. A failed
// lookup gives an empty name.
std::string atom_name(xcb_connection_t* c, xcb_atom_t atom) {
  Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
  if (!r) return {};
  return std::string(xcb_get_atom_name_name(r.get()),
                     static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

// "Xft.dpi" of the X resources (the RESOURCE_MANAGER text of the root window);
// 0 when unset or not a positive number.
double resource_dpi(const x11::Connection& x) {
  // The request counts in 32-bit units: 65536 of them are 262144 bytes.
  constexpr std::uint32_t kMaxLongs = 1 << 16;  // 256 KiB of resources is plenty
  Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
      x.get(),
      xcb_get_property(x.get(), 0, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, kMaxLongs),
      nullptr));
  // An unset property comes back with format 0, so this also covers a display without resources.
  if (!r || r->format != 8) return 0;
  std::string_view text(static_cast<const char*>(xcb_get_property_value(r.get())),
                        static_cast<std::size_t>(xcb_get_property_value_length(r.get())));
  double dpi = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The rest is set before the line is looked at, so each continue below still moves on. A last
    // line without a newline leaves nothing and ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.remove_suffix(1);
    if (key != "Xft.dpi") continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    double v = 0;
    // Reads up to the first character that can't belong to the number, whatever the locale: "96 "
    // gives 96.
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
    (void)p;
    // A bad value doesn't undo an earlier good one: 120 followed by 0 stays 120.
    if (ec == std::errc() && v > 0 && v < 10000) dpi = v;  // the last setting wins, as in X
  }
  return dpi;
}

// The refresh rate of the mode shown on `output`; 0 when it has none.
double output_refresh(xcb_connection_t* c, xcb_randr_output_t output,
                      const xcb_randr_get_screen_resources_current_reply_t* res) {
  // The caller passes on a failed resources reply as null; the rate is then simply unknown.
  if (res == nullptr) return 0;
  Reply<xcb_randr_get_output_info_reply_t> info(
      xcb_randr_get_output_info_reply(c, xcb_randr_get_output_info(c, output, res->config_timestamp), nullptr));
  // An output without a CRTC is not showing anything.
  if (!info || info->crtc == XCB_NONE) return 0;
  Reply<xcb_randr_get_crtc_info_reply_t> crtc(
      xcb_randr_get_crtc_info_reply(c, xcb_randr_get_crtc_info(c, info->crtc, res->config_timestamp), nullptr));
  if (!crtc || crtc->mode == XCB_NONE) return 0;
  const xcb_randr_mode_info_t* modes = xcb_randr_get_screen_resources_current_modes(res);
  int n = xcb_randr_get_screen_resources_current_modes_length(res);
  for (int i = 0; i < n; ++i) {
    const xcb_randr_mode_info_t& m = modes[i];
    if (m.id != crtc->mode) continue;
    // Guards the division below against a mode with no timings.
    if (m.htotal == 0 || m.vtotal == 0) return 0;
    // Pixels per second over pixels per frame, blanking included: 148500000 / (2200 × 1125) is 60.
    // The casts keep the product out of integer range limits and the quotient's fraction.
    return static_cast<double>(m.dot_clock) / (static_cast<double>(m.htotal) * m.vtotal);
  }
  return 0;
}

// Matches the start of the name only, case included: "eDP-1" is built in, "DP-1" is not.
bool builtin_panel(std::string_view output_name) {
  for (std::string_view prefix : {"eDP", "LVDS", "DSI"}) {
    if (output_name.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

}  // namespace

// Opens a connection of its own for each call. A missing extension or monitor list is an error,
// while missing resources, names or rates only leave those details empty or 0.
Result<std::vector<Monitor>> monitors() {
  PV_TRY_ASSIGN(x11::Connection x, x11::Connection::open());
  xcb_connection_t* c = x.get();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (ext == nullptr || !ext->present) return fail("the X display has no RandR extension");
  // Tells the server which version this client speaks as well as asking for the server's, so it
  // goes before the monitor request.
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  // 1.4 is refused; 1.5 and any 2.x pass.
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 5)) {
    return fail("the X display's RandR is older than 1.5 and lists no monitors");
  }
  // The last argument, 1, asks for active monitors only.
  Reply<xcb_randr_get_monitors_reply_t> list(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, x.root(), 1), nullptr));
  if (!list) return fail("the X display did not list its monitors");
  // Not checked here, since it serves the refresh rate alone; output_refresh() takes null.
  Reply<xcb_randr_get_screen_resources_current_reply_t> res(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, x.root()), nullptr));

  // One setting for the whole display, so each monitor below gets the same value, 0 when unset.
  const double dpi = resource_dpi(x);
  std::vector<Monitor> out;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(list.get()); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    // Points into the reply, which must outlive the loop.
    const xcb_randr_monitor_info_t* m = it.data;
    Monitor mon;
    mon.handle = m->name;
    mon.device_name = atom_name(c, m->name);
    mon.bounds = PixelRect{m->x, m->y, m->width, m->height};
    // X keeps no work area per monitor; panels reserve their space through
    // the window manager, which the recorder does not depend on.
    mon.work_area = mon.bounds;
    mon.dpi = dpi;
    mon.primary = m->primary != 0;
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(m);
    // A monitor can be defined without outputs and then keeps its default rate. With several
    // outputs, the first one's rate stands for the monitor.
    if (xcb_randr_monitor_info_outputs_length(m) > 0) {
      mon.refresh_rate = output_refresh(c, outputs[0], res.get());
    }
    // Judged by the monitor's name, not its output's; an empty name matches no prefix and counts
    // as external.
    mon.builtin = builtin_panel(mon.device_name);
    out.push_back(std::move(mon));
  }
  return out;
}

}  // namespace palvoro::platform::display
