#pragma once
// The settings window's "Sharing" page: the person's own share server (its
// address and the key they issued themselves), a connection test, and the
// links already on that server with its storage use. All network work is
// the connection's, on its workers; the page draws what it holds and asks
// for links to be opened or copied through the window's request list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/ui/settings_view/settings_view.h"
#include "share/src/settings.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::share_view {

using share::Connection;
using share::Video;

struct ShareView {
  Connection connection;
  std::string address_input;
  std::string key_input;
  std::optional<std::string> confirm_stop;  // the link whose "Stop sharing" awaits confirmation
  bool editing_address = false;
  bool editing_key = false;

  // The process-wide key slots and share.json.
  static ShareView create();
  explicit ShareView(Connection c) : connection(std::move(c)) {}

  bool has_address() const { return !connection.settings().server.empty(); }
  bool set_up() const { return has_address() && connection.has_key(); }
};

// Draws the page for one frame. `wake` is called from the connection's
// workers when they have posted a result.
void show(ShareView& view, ui_kit::Ui& ui, settings_view::RequestList& requests, const Connection::Wake& wake);

// The second line of a link's row: "Still uploading · 3 views · 1:05 ·
// shared 5 Jan 2026", the parts that apply.
std::string video_line(const Video& video);
// A duration as "m:ss" below an hour, "h:mm:ss" from an hour on.
std::string duration_text(double seconds);
// "shared 5 Jan 2026" for an RFC 3339 time or a bare date (the UTC day);
// none for a text that does not read as one.
std::optional<std::string> shared_day(std::string_view created_at);

}  // namespace palvoro::share_view
