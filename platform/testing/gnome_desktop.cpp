/*
 * Drives a headless GNOME desktop the way a person would, by looking at its pictures and moving
 * its pointer and keys. GnomeDesktop describes the running desktop from the environment and builds
 * commands that run inside it. Person::sit_down opens a Mutter remote desktop session joined to a
 * screen cast, and Eyes receives that cast over PipeWire on a loop thread of its own.
 * find_share_dialog works on pixels alone, and answer_share_dialog combines looking, finding and
 * clicking. D-Bus signals arrive when the person's main context is iterated, which sit_down, look
 * and closed do.
 */
#include "platform/testing/gnome_desktop.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gio/gio.h>
#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>

#include <stb/stb_image_write.h>


namespace palvoro::platform::testing {

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An unset variable and an empty one look the same to the callers.
std::string env_or_empty(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

constexpr const char* kRemoteDesktop = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kRemoteSession = "org.gnome.Mutter.RemoteDesktop.Session";
constexpr const char* kScreenCast = "org.gnome.Mutter.ScreenCast";

// The monitor's pictures as PipeWire brings them; the newest one kept.
class Eyes {
 public:
  ~Eyes() { disconnect(); }

  // Returns once the stream has been asked for, without waiting for a picture; newer_than does the
  // waiting. After a failure the members made so far stay set, and disconnect() releases them.
  Status connect(const std::string& runtime, std::uint32_t node) {
    const std::string socket_path = runtime + "/pipewire-0";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socket_path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // Saved first, since close may change errno.
      const int e = errno;
      if (fd >= 0) ::close(fd);
      return fail(Error::system(e).context("reaching the desktop's PipeWire at " + socket_path));
    }
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("gnome-eyes", nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    if (!context_ || pw_thread_loop_start(loop_) < 0) {
      ::close(fd);
      return fail("PipeWire could not start");
    }
    // The loop thread is running from here on, so the core and the stream are made under its lock.
    pw_thread_loop_lock(loop_);
    // PipeWire owns the descriptor from this call on, also when the call fails, so it is not
    // closed below.
    core_ = pw_context_connect_fd(context_, fd, nullptr, 0);
    if (!core_) {
      pw_thread_loop_unlock(loop_);
      return fail("the desktop's PipeWire refused the connection");
    }
    stream_ = pw_stream_new(core_, "test person",
                            pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                              PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // Static because the stream keeps a pointer to the table for as long as the listener is
    // attached.
    static const pw_stream_events events = [] {
      pw_stream_events e{};
      e.version = PW_VERSION_STREAM_EVENTS;
      e.param_changed = [](void* self, std::uint32_t id, const spa_pod* param) {
        static_cast<Eyes*>(self)->on_param(id, param);
      };
      e.process = [](void* self) { static_cast<Eyes*>(self)->on_process(); };
      return e;
    }();
    pw_stream_add_listener(stream_, &listener_, &events, this);
    // The format offer is built in this buffer and params[0] points into it, so it must live until
    // the stream is connected.
    std::uint8_t buffer[1024];
    spa_pod_builder b{};
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    spa_rectangle size_def{1920, 1080}, size_min{1, 1}, size_max{16384, 16384};
    // The lowest rate of 0/1 admits a stream of variable rate, which sends pictures when something
    // changes.
    spa_fraction rate_def{30, 1}, rate_min{0, 1}, rate_max{1000, 1};
    const spa_pod* params[1];
    // In an enum choice the first value is the default and the rest are the alternatives, hence
    // BGRx twice. Both formats have four bytes a pixel with blue first, which on_process and the
    // colour tests rely on.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(3, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size_def, &size_min, &size_max),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate_def, &rate_min, &rate_max)));
    // MAP_BUFFERS has PipeWire map the memory, so that on_process finds a plain pointer in
    // datas[0].data.
    const int rc = pw_stream_connect(
        stream_, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    pw_thread_loop_unlock(loop_);
    if (rc < 0) return fail(Error::system(-rc).context("connecting to the desktop's stream"));
    return ok();
  }

  void disconnect() {
    // Makes a second call harmless: ~Impl disconnects, and the destructor of Eyes then does so
    // again.
    if (!loop_) return;
    pw_thread_loop_lock(loop_);
    if (stream_) {
      spa_hook_remove(&listener_);
      pw_stream_destroy(stream_);
      stream_ = nullptr;
    }
    if (core_) pw_core_disconnect(core_);
    core_ = nullptr;
    // Released before the stop, which joins the loop thread; that thread may need the lock to
    // finish. With the thread gone, the context needs no lock.
    pw_thread_loop_unlock(loop_);
    pw_thread_loop_stop(loop_);
    if (context_) pw_context_destroy(context_);
    context_ = nullptr;
    pw_thread_loop_destroy(loop_);
    loop_ = nullptr;
  }

  // A picture newer than `after`, waited for at most `limit`.
  std::optional<DesktopPicture> newer_than(std::uint64_t& after, std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    // Pictures in between are skipped: with `after` at 3 and sequence_ at 7, the caller gets
    // picture 7 and `after` becomes 7. On a timeout `after` keeps its value.
    if (!changed_.wait_for(guard, limit, [&] { return sequence_ > after; })) return std::nullopt;
    after = sequence_;
    return latest_;
  }

 private:
  void on_param(std::uint32_t id, const spa_pod* param) {
    // A null param means the format was taken away; the last known size is kept.
    if (!param || id != SPA_PARAM_Format) return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) return;
    std::lock_guard guard(lock_);
    width_ = static_cast<int>(info.size.width);
    height_ = static_cast<int>(info.size.height);
  }

  void on_process() {
    pw_buffer* newest = nullptr;
    // Empties the queue and keeps the newest buffer. Older ones go straight back, so the sender
    // does not run out of buffers.
    while (pw_buffer* b = pw_stream_dequeue_buffer(stream_)) {
      if (newest) pw_stream_queue_buffer(stream_, newest);
      newest = b;
    }
    if (!newest) return;
    spa_buffer* buf = newest->buffer;
    // A buffer without data brings no picture: it is returned below and sequence_ stays as it was,
    // so nobody waiting is woken.
    if (buf->n_datas > 0 && buf->datas[0].data && buf->datas[0].chunk && buf->datas[0].chunk->size > 0) {
      std::lock_guard guard(lock_);
      const spa_data& d = buf->datas[0];
      const int stride = d.chunk->stride > 0 ? d.chunk->stride : width_ * 4;
      // Skips the picture while no size has been agreed or when the rows would need more than the
      // buffer holds; 1920x1080 at a stride of 7680 needs 8294400 bytes.
      if (width_ > 0 && height_ > 0 &&
          static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_) <= d.maxsize) {
        latest_.width = width_;
        latest_.height = height_;
        latest_.bgra.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
        const auto* src = static_cast<const std::uint8_t*>(d.data) + d.chunk->offset;
        // Copied row by row because a stride may be longer than the pixels. At 1366 pixels a row
        // has 5464 bytes; with a stride of 5504 the last 40 are left out, so latest_ is packed
        // without gaps.
        for (int y = 0; y < height_; ++y) {
          std::memcpy(latest_.bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) * 4,
                      src + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                      static_cast<std::size_t>(width_) * 4);
        }
        ++sequence_;
        changed_.notify_all();
      }
    }
    pw_stream_queue_buffer(stream_, newest);
  }

  pw_thread_loop* loop_ = nullptr;
  pw_context* context_ = nullptr;
  pw_core* core_ = nullptr;
  pw_stream* stream_ = nullptr;
  spa_hook listener_{};
  // Guards the size, the latest picture and its number, which the loop thread writes and the
  // test's thread reads.
  std::mutex lock_;
  std::condition_variable changed_;
  int width_ = 0, height_ = 0;
  DesktopPicture latest_;
  // Counts the pictures kept. It starts at 0, as Person's `seen` does, so a first look waits for
  // the first picture.
  std::uint64_t sequence_ = 0;
};

struct Grey {
  int lo, hi;
};
// Pixels are blue, green, red. A grey needs channels less than 8 apart: 250,250,247 passes for 200
// to 255, while the pale blue 201,220,244 lies in the range too but fails with a spread of 43.
bool grey_within(const std::uint8_t* p, int lo, int hi) {
  const int r = p[2], g = p[1], b = p[0];
  return std::max({r, g, b}) - std::min({r, g, b}) < 8 && r >= lo && r <= hi && g >= lo && g <= hi && b >= lo &&
         b <= hi;
}
bool near(const std::uint8_t* p, int r, int g, int b, int tolerance) {
  return std::abs(p[2] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[0] - b) <= tolerance;
}
// The light greys of the dialog: its body, its header bar, its rows and
// buttons.
bool dialog_light(const std::uint8_t* p) { return grey_within(p, 200, 255); }

// The largest group of touching pixels for which `match` holds, as its
// bounding box, with its pixel count.
template <class F>
std::pair<Rect, int> largest_blob(const DesktopPicture& pic, F match) {
  // Fills each group from the first pixel met, with a stack of its own: recursion could go as deep
  // as the group has pixels.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height), 0);
  std::pair<Rect, int> best{{}, 0};
  std::vector<std::pair<int, int>> pending;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(pic.width) + static_cast<std::size_t>(x);
      if (seen[i] || !match(pic.at(x, y))) continue;
      int x0 = x, x1 = x, y0 = y, y1 = y, n = 0;
      pending.assign(1, {x, y});
      seen[i] = 1;
      while (!pending.empty()) {
        auto [cx, cy] = pending.back();
        pending.pop_back();
        ++n;
        x0 = std::min(x0, cx), x1 = std::max(x1, cx), y0 = std::min(y0, cy), y1 = std::max(y1, cy);
        // Four neighbours, so pixels that touch at a corner alone do not join.
        const int nx[4] = {cx + 1, cx - 1, cx, cx}, ny[4] = {cy, cy, cy + 1, cy - 1};
        for (int k = 0; k < 4; ++k) {
          if (nx[k] < 0 || ny[k] < 0 || nx[k] >= pic.width || ny[k] >= pic.height) continue;
          const std::size_t j =
              static_cast<std::size_t>(ny[k]) * static_cast<std::size_t>(pic.width) + static_cast<std::size_t>(nx[k]);
          if (seen[j] || !match(pic.at(nx[k], ny[k]))) continue;
          // Marked when pushed, not when popped, so no pixel is stacked or counted twice.
          seen[j] = 1;
          pending.push_back({nx[k], ny[k]});
        }
      }
      // Both edges belong to the box: columns 10 to 49 give a width of 40. Of groups equal in size
      // the first one met stays, and with no match the count is 0.
      if (n > best.second) best = {{x0, y0, x1 - x0 + 1, y1 - y0 + 1}, n};
    }
  }
  return best;
}
}  // namespace

std::optional<GnomeDesktop> GnomeDesktop::from_environment() {
  GnomeDesktop d;
  d.bus = env_or_empty("PALVORO_GNOME_BUS");
  d.runtime = env_or_empty("PALVORO_GNOME_RUNTIME");
  d.wayland = env_or_empty("PALVORO_GNOME_DISPLAY");
  d.x_display = env_or_empty("PALVORO_GNOME_X_DISPLAY");
  d.x_authority = env_or_empty("PALVORO_GNOME_XAUTHORITY");
  d.user = env_or_empty("PALVORO_GNOME_USER");
  d.dir = env_or_empty("PALVORO_GNOME_DIR");
  // atoi gives 0 for an empty or unreadable value, which the test below refuses.
  d.namespace_pid = static_cast<pid_t>(std::atoi(env_or_empty("PALVORO_GNOME_NAMESPACE_PID").c_str()));
  // Signal 0 sends nothing and just asks whether the process can be signalled, so variables left
  // by a desktop that has ended do not count. x_authority may be empty.
  if (d.bus.empty() || d.runtime.empty() || d.wayland.empty() || d.x_display.empty() || d.user.empty() ||
      d.dir.empty() || d.namespace_pid <= 0 || ::kill(d.namespace_pid, 0) != 0) {
    return std::nullopt;
  }
  return d;
}

const char* GnomeDesktop::skip_message() {
  return "no headless GNOME Shell desktop (scripts/test starts one through scripts/test.d/gnome_shell.sh, "
         "as root, when gnome-shell and xdg-desktop-portal-gnome are installed)";
}

std::vector<std::string> GnomeDesktop::inside(const std::vector<std::string>& argv,
                                              const std::vector<std::string>& env) const {
  // The order matters: nsenter joins the desktop's mount namespace while still privileged, setpriv
  // then becomes the user, and env -i starts from an empty environment.
  std::vector<std::string> cmd{"nsenter", "--mount", "--target", std::to_string(namespace_pid),
                               "setpriv", "--reuid=" + user, "--regid=" + user, "--clear-groups", "env", "-i"};
  cmd.insert(cmd.end(), {"PATH=/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS=" + bus, "WAYLAND_DISPLAY=" + wayland,
                         "DISPLAY=" + x_display, "XAUTHORITY=" + x_authority, "XDG_SESSION_TYPE=wayland",
                         "XDG_CURRENT_DESKTOP=GNOME", "XDG_RUNTIME_DIR=" + runtime, "LANG=C.UTF-8"});
  // Placed behind the defaults, because env lets a later assignment of the same name win. A caller
  // can so replace DISPLAY, for example.
  cmd.insert(cmd.end(), env.begin(), env.end());
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  return cmd;
}

// The folder itself must change hands or the call fails; for its contents and the folders above it
// this is tried without reporting a failure.
Status GnomeDesktop::give(const std::string& folder) const {
  const passwd* pw = ::getpwnam(user.c_str());
  if (!pw) return fail(Error("no user " + user));
  std::error_code ec;
  auto own = [&](const fs::path& p) { return ::chown(p.c_str(), pw->pw_uid, pw->pw_gid) == 0; };
  if (!own(folder)) return fail(Error::system(errno).context("giving " + folder + " to " + user));
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    (void)own(it->path());
  }
  // The folders above it must let the user through.
  for (fs::path p = fs::path(folder).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
    // Adds the right to pass through, not to list: mode 0700 becomes 0701. For /tmp/a/b this looks
    // at /tmp/a and /tmp and stops before the root.
    const fs::perms now = fs::status(p, ec).permissions();
    if (!ec && (now & fs::perms::others_exec) == fs::perms::none) {
      fs::permissions(p, fs::perms::others_exec, fs::perm_options::add, ec);
    }
  }
  return ok();
}

GnomeDesktop::Lock::~Lock() {
  // Closing the descriptor gives the lock up.
  if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<GnomeDesktop::Lock> GnomeDesktop::lock() const {
  const std::string path = dir + "/tests.lock";
  // Close-on-exec keeps programs started meanwhile from holding the lock after this object is
  // gone.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) {
    // Waits without a limit until the other holder is done, and asks again when a signal
    // interrupts. If the file could not be opened, the Lock carries -1 and holds nothing.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return std::make_unique<Lock>(fd);
}

Status write_png(const DesktopPicture& picture, const std::string& path) {
  std::vector<std::uint8_t> rgba(picture.bgra.size());
  // PNG wants red first, so red and blue change places. Alpha is set to 255 because the fourth
  // byte of a BGRx pixel means nothing.
  for (std::size_t i = 0; i + 3 < picture.bgra.size(); i += 4) {
    rgba[i] = picture.bgra[i + 2];
    rgba[i + 1] = picture.bgra[i + 1];
    rgba[i + 2] = picture.bgra[i];
    rgba[i + 3] = 255;
  }
  if (!stbi_write_png(path.c_str(), picture.width, picture.height, 4, rgba.data(), picture.width * 4)) {
    return fail(Error("writing " + path));
  }
  return ok();
}

// Finds the Share button by its colour first, then measures the window outward from it, and last
// reads the rows down the window's middle. Returns nothing when no button of a likely size, or no
// window around it, is found.
std::optional<ShareDialog> find_share_dialog(const DesktopPicture& pic) {
  if (pic.width < 200 || pic.height < 200) return std::nullopt;
  // The header bar's Share button, GNOME's blue: strong when a choice is
  // made, pale before.
  auto strong = [](const std::uint8_t* p) { return near(p, 53, 132, 228, 24); };
  // Pale before a choice, paler still while another window has the focus
  // (a click on the dialog gives it back).
  auto pale = [](const std::uint8_t* p) { return near(p, 144, 183, 231, 18) || near(p, 201, 220, 244, 10); };
  // While another window has the focus a choice made shows the button pale
  // too, a few steps lighter than the pale of no choice, and it presses all
  // the same: the dialog may keep showing so after the person's choice.
  auto chosen_behind = [](const std::uint8_t* p) { return near(p, 152, 191, 239, 3); };
  auto [button, count] = largest_blob(pic, strong);
  bool enabled = true, focused = true;
  auto plausible = [](const Rect& r, int n) {
    // The box must be more than half filled, which leaves room for the word on the button: one of
    // 80 by 34 needs over 1360 matching pixels.
    return r.width >= 40 && r.width <= 240 && r.height >= 20 && r.height <= 60 && n > r.width * r.height / 2;
  };
  // The pale blues are tried after the strong one has failed, as the strong one settles both
  // answers at once.
  if (!plausible(button, count)) {
    std::tie(button, count) = largest_blob(pic, pale);
    if (!plausible(button, count)) return std::nullopt;
    // The pale search takes in several blues, so two narrower counts tell them apart. Red 152 and
    // 144, each give or take 3, do not overlap. Mostly the first means chosen but without focus,
    // mostly the second means focused with no choice, and the paler 201 matches neither, so both
    // answers are false.
    int behind = 0, none_chosen = 0;
    for (int y = button.y; y < button.y + button.height; ++y)
      for (int x = button.x; x < button.x + button.width; ++x) {
        behind += chosen_behind(pic.at(x, y));
        none_chosen += near(pic.at(x, y), 144, 183, 231, 3);
      }
    enabled = behind * 2 > count;
    focused = none_chosen * 2 > count;
  }
  ShareDialog d;
  d.share = button;
  d.share_enabled = enabled;
  d.focused = focused;
  // The window: the light header bar and body around the button, walked
  // along a line above the buttons' words.
  const int line = button.y + 3;
  int left = button.x - 1;
  while (left > 0 && dialog_light(pic.at(left - 1, line))) --left;
  int right = button.x + button.width;
  while (right < pic.width && dialog_light(pic.at(right, line))) ++right;
  // Climbs four pixels to the left of the button, where the header bar shows instead of the
  // button's blue.
  int top = button.y;
  while (top > 0 && dialog_light(pic.at(button.x - 4, top - 1))) --top;
  int bottom = button.y + button.height;
  const int column = left + 8;
  while (bottom < pic.height && dialog_light(pic.at(column, bottom))) ++bottom;
  // `right` and `bottom` are the first pixels outside the window, so the differences are its size.
  d.window = {left, top, right - left, bottom - top};
  if (d.window.width < 200 || d.window.height < 100) return std::nullopt;
  // Cancel mirrors Share at the other end of the bar; its width is its own.
  const int margin = right - (button.x + button.width);
  // With the window from 100 to 600 and Share from 510 to 590, the margin is 10 and Cancel starts
  // at 110. Its end is where the colour two pixels inside stops, within 3 a channel.
  const int cx0 = left + margin;
  const std::uint8_t* face = pic.at(cx0 + 2, line);
  int cx1 = cx0 + 2;
  while (cx1 < button.x && near(pic.at(cx1, line), face[2], face[1], face[0], 3)) ++cx1;
  d.cancel = {cx0, button.y, cx1 - cx0, button.height};
  // The rows: boxes of another light grey than the dialog's body, below the
  // header bar, each at least a line of words high, read down the middle
  // (their words, darker, inside them); a line of yet another grey across
  // the whole box between two rows of one list parts them.
  int y = button.y + button.height;
  while (y < bottom && !grey_within(pic.at(column, y), 245, 255)) ++y;  // down to the body
  // Read two pixels into the body to miss its edge, and held above the window's bottom when the
  // body is that short.
  const std::uint8_t* body = pic.at(column, std::min(y + 2, bottom - 1));
  // One channel is enough to compare, because these colours are greys.
  const int bg = body[1];
  // GNOME's list rows are a few steps lighter than the body (255 on 250).
  auto is_row = [&](const std::uint8_t* p) { return dialog_light(p) && std::abs(p[1] - bg) >= 3; };
  auto is_ink = [&](const std::uint8_t* p) { return !dialog_light(p); };
  // For a window 500 wide starting at 100, the outer columns are 160 and 540.
  const int xs[3] = {left + d.window.width * 12 / 100, d.window.cx(), left + d.window.width * 88 / 100};
  int run_start = -1, row_grey = -1;
  // Closes the open run, if there is one. Runs under 24 pixels are dropped as too low for a row,
  // and the box kept spans the outer sample columns, not the row's real edges; its middle is what
  // gets clicked.
  auto end_run = [&](int end) {
    if (run_start >= 0 && end - run_start >= 24)
      d.rows.push_back({xs[0], run_start, xs[2] - xs[0], end - run_start});
    run_start = -1;
  };
  for (; y < bottom - 2; ++y) {
    const std::uint8_t* p = pic.at(d.window.cx(), y);
    if (run_start < 0) {
      if (is_row(p)) {
        run_start = y;
        row_grey = -1;
      }
      continue;
    }
    // Back on the body's grey, the row is over. Dark pixels do not end it, as they are the row's
    // words.
    if (!is_row(p) && !is_ink(p)) {
      end_run(y);
      continue;
    }
    // The row's own grey, read below its edge and outside its words.
    if (row_grey < 0) {
      if (!is_ink(p)) row_grey = p[1];
      continue;
    }
    const std::uint8_t* a0 = pic.at(xs[0], y);
    const std::uint8_t* a2 = pic.at(xs[2], y);
    // A parting line differs from the row by 6 or more and looks the same at both outer columns,
    // which the light edges of letters in the middle do not. With a row of 255 and a line of 240
    // at y 356, one row ends at 356 and the next starts at 357.
    const bool parting = dialog_light(p) && std::abs(p[1] - row_grey) >= 6 && std::abs(a0[1] - p[1]) <= 3 &&
                         std::abs(a2[1] - p[1]) <= 3;
    if (parting) {
      end_run(y);
      run_start = y + 1;
      row_grey = -1;
    }
  }
  // Closes a row that reaches down to where the scan stops.
  end_run(bottom - 2);
  return d;
}

// What one person holds on the desktop. `node` and `closed` are set by signal callbacks, which run
// while `context` is iterated. `seen` is the number of the last picture looked at.
struct Person::Impl {
  GDBusConnection* bus = nullptr;
  GMainContext* context = nullptr;
  std::string remote, stream;
  std::uint32_t node = 0;
  std::atomic<bool> closed{false};
  guint closed_sub = 0, added_sub = 0;
  Eyes eyes;
  std::uint64_t seen = 0;

  ~Impl() {
    // Stop is sent just for a session that was opened and is not known to have closed.
    if (bus && !remote.empty() && !closed) {
      GVariant* r = g_dbus_connection_call_sync(bus, kRemoteDesktop, remote.c_str(), kRemoteSession, "Stop", nullptr,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    // The stream is let go before the bus connection that its session belongs to.
    eyes.disconnect();
    if (bus) {
      if (closed_sub) g_dbus_connection_signal_unsubscribe(bus, closed_sub);
      if (added_sub) g_dbus_connection_signal_unsubscribe(bus, added_sub);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    if (context) g_main_context_unref(context);
  }

  // The caller owns the returned value and must unref it. A floating `args` is taken over by the
  // call, and no answer within 10 s is an error.
  Result<GVariant*> call(const char* dest, const std::string& path, const char* iface, const char* method,
                         GVariant* args) {
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(bus, dest, path.c_str(), iface, method, args, nullptr,
                                              G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    if (!r) {
      Error e(err ? err->message : "no answer");
      g_clear_error(&err);
      return fail(e.context(std::string("calling ") + iface + "." + method));
    }
    return r;
  }
  // For calls on the remote desktop session whose answer carries nothing of use; it releases the
  // reply, and errors pass through.
  Status notify(const char* method, GVariant* args) {
    PV_TRY_ASSIGN(GVariant * r, call(kRemoteDesktop, remote, kRemoteSession, method, args));
    g_variant_unref(r);
    return ok();
  }
};

// Defined here because the unique_ptr needs the complete Impl to delete it.
Person::~Person() = default;

namespace {
// Reads the shell's OverviewActive property and, if it is on, turns it off and asks every 100 ms
// until it reads false, for up to 10 s. An overview already closed costs one call.
Status leave_overview(Person::Impl& m) {
  auto active = [&]() -> Result<bool> {
    PV_TRY_ASSIGN(GVariant * r, m.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.gnome.Shell", "OverviewActive")));
    GVariant* v = nullptr;
    // Unpacking the variant gives a reference of its own, so both values are released.
    g_variant_get(r, "(v)", &v);
    const bool on = g_variant_get_boolean(v);
    g_variant_unref(v);
    g_variant_unref(r);
    return on;
  };
  PV_TRY_ASSIGN(bool on, active());
  if (!on) return ok();
  PV_TRY_ASSIGN(GVariant * r, m.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                                      g_variant_new("(ssv)", "org.gnome.Shell", "OverviewActive",
                                                    g_variant_new_boolean(FALSE))));
  g_variant_unref(r);
  // Its closing animation ends before the desktop is seen.
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < end) {
    PV_TRY_ASSIGN(on, active());
    if (!on) return ok();
    std::this_thread::sleep_for(100ms);
  }
  return fail("the shell's overview did not close");
}
}  // namespace

// Opens the remote desktop session, ties a screen cast of a monitor to it, subscribes to the
// signals, leaves the overview, starts the session and waits for its stream. A failure on the way
// destroys the person, whose Impl stops what was opened.
Result<std::unique_ptr<Person>> Person::sit_down(const GnomeDesktop& desktop, bool eyes) {
  std::unique_ptr<Person> person(new Person());
  person->impl_ = std::make_unique<Impl>();
  Impl& m = *person->impl_;
  m.context = g_main_context_new();
  // Signals subscribed to below are delivered to this context, since it is the thread's default at
  // that moment.
  g_main_context_push_thread_default(m.context);
  GError* err = nullptr;
  m.bus = g_dbus_connection_new_for_address_sync(
      desktop.bus.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &err);
  // The exits below go through here, so the thread's default context is put back on success and
  // failure alike.
  auto done = [&](Status s) -> Result<std::unique_ptr<Person>> {
    g_main_context_pop_thread_default(m.context);
    if (!s) return fail(s.error());
    return std::move(person);
  };
  if (!m.bus) {
    Error e(err ? err->message : "no answer");
    g_clear_error(&err);
    return done(fail(e.context("reaching the GNOME desktop's bus")));
  }
  // A desktop that goes away must not end the test process with it.
  g_dbus_connection_set_exit_on_close(m.bus, FALSE);
  Status s = [&]() -> Status {
    PV_TRY_ASSIGN(GVariant * r, m.call(kRemoteDesktop, "/org/gnome/Mutter/RemoteDesktop", kRemoteDesktop,
                                        "CreateSession", nullptr));
    const gchar* path = nullptr;
    // "&o" lends a pointer into the reply, so the path is copied before the reply is released. The
    // later unpackings into `path` follow the same rule.
    g_variant_get(r, "(&o)", &path);
    m.remote = path;
    g_variant_unref(r);
    PV_TRY_ASSIGN(r, m.call(kRemoteDesktop, m.remote, "org.freedesktop.DBus.Properties", "Get",
                            g_variant_new("(ss)", kRemoteSession, "SessionId")));
    GVariant* id = nullptr;
    g_variant_get(r, "(v)", &id);
    const std::string session_id = g_variant_get_string(id, nullptr);
    g_variant_unref(id);
    g_variant_unref(r);
    // The callback keeps a plain pointer to Impl. That stays good when the person is moved out,
    // because Impl is on the heap, and ~Impl unsubscribes.
    m.closed_sub = g_dbus_connection_signal_subscribe(
        m.bus, nullptr, kRemoteSession, "Closed", m.remote.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
          static_cast<Impl*>(self)->closed = true;
        },
        &m, nullptr);

    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE_VARDICT);
    // Joins the cast to the remote desktop session. This is why a single Start, sent to the remote
    // desktop session, brings the pictures too, and why pointer positions can name the stream.
    g_variant_builder_add(&props, "{sv}", "remote-desktop-session-id", g_variant_new_string(session_id.c_str()));
    PV_TRY_ASSIGN(r, m.call(kScreenCast, "/org/gnome/Mutter/ScreenCast", kScreenCast, "CreateSession",
                            g_variant_new("(a{sv})", &props)));
    g_variant_get(r, "(&o)", &path);
    const std::string cast = path;
    g_variant_unref(r);
    GVariantBuilder record;
    g_variant_builder_init(&record, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&record, "{sv}", "cursor-mode", g_variant_new_uint32(1));  // drawn in the pictures
    PV_TRY_ASSIGN(r, m.call(kScreenCast, cast, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                            g_variant_new("(sa{sv})", "", &record)));
    g_variant_get(r, "(&o)", &path);
    m.stream = path;
    g_variant_unref(r);
    // Subscribed before Start, as the signal would otherwise be missed and `node` would stay 0.
    m.added_sub = g_dbus_connection_signal_subscribe(
        m.bus, nullptr, "org.gnome.Mutter.ScreenCast.Stream", "PipeWireStreamAdded", m.stream.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* p, gpointer self) {
          g_variant_get(p, "(u)", &static_cast<Impl*>(self)->node);
        },
        &m, nullptr);
    // The shell shows its overview after a start, as after a login; the
    // person leaves it (a test before may have left it open too).
    PV_TRY(leave_overview(m));
    PV_TRY(m.notify("Start", nullptr));
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (m.node == 0 && std::chrono::steady_clock::now() < end) g_main_context_iteration(m.context, TRUE);
    if (m.node == 0) return fail("the desktop gave the remote desktop session no stream");
    // Without eyes the session can still move and press, but look() gets no pictures.
    if (!eyes) return ok();
    return m.eyes.connect(desktop.runtime, m.node);
  }();
  return done(std::move(s));
}

Result<DesktopPicture> Person::look() {
  // A desktop that changes nothing sends no new picture: a small move of
  // the pointer, there and back, makes it send one.
  while (g_main_context_iteration(impl_->context, FALSE)) {
  }
  auto p = impl_->eyes.newer_than(impl_->seen, 1500ms);
  // After 1.5 s without a picture the pointer goes one step right and one back, which leaves it
  // where it was. Errors of the two moves are ignored, since a missing picture is reported below
  // anyway.
  if (!p) {
    (void)impl_->notify("NotifyPointerMotionRelative", g_variant_new("(dd)", 1.0, 0.0));
    (void)impl_->notify("NotifyPointerMotionRelative", g_variant_new("(dd)", -1.0, 0.0));
    p = impl_->eyes.newer_than(impl_->seen, 10s);
  }
  if (!p) return fail("the desktop sent no new picture within 10 s");
  return std::move(*p);
}

// Positions belong to the recorded monitor's stream, so points found in a picture are used as they
// are.
Status Person::move(int x, int y) {
  return impl_->notify("NotifyPointerMotionAbsolute",
                       g_variant_new("(sdd)", impl_->stream.c_str(), double(x), double(y)));
}

Status Person::click(int x, int y) {
  PV_TRY(move(x, y));
  // A hand rests on the place before it presses and holds the button a
  // moment: a window that sees the press before the pointer came, or the
  // release in the same instant, takes no click.
  std::this_thread::sleep_for(120ms);
  constexpr std::int32_t kLeftButton = 0x110;  // BTN_LEFT
  PV_TRY(impl_->notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE)));
  std::this_thread::sleep_for(60ms);
  return impl_->notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

Status Person::drag(int x0, int y0, int x1, int y1) {
  PV_TRY(move(x0, y0));
  std::this_thread::sleep_for(120ms);
  constexpr std::int32_t kLeftButton = 0x110;  // BTN_LEFT
  PV_TRY(impl_->notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, TRUE)));
  // Through the way, as a hand goes, so that each step is seen.
  constexpr int kSteps = 12;
  for (int i = 1; i <= kSteps; ++i) {
    std::this_thread::sleep_for(25ms);
    // Multiplying before dividing keeps the rounding from adding up: from 0 to 100 the steps go 8,
    // 16, 25 and end at exactly 100, while steps of 100 / 12 would stop at 96.
    PV_TRY(move(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps));
  }
  // The desktop may fold the last steps together: the end is told again
  // once the hand rests there.
  std::this_thread::sleep_for(300ms);
  PV_TRY(move(x1, y1));
  std::this_thread::sleep_for(300ms);
  return impl_->notify("NotifyPointerButton", g_variant_new("(ib)", kLeftButton, FALSE));
}

// Takes the symbol wanted, not a key's position on the keyboard. The key is held for 40 ms, so
// that press and release do not fall together.
Status Person::press_key(std::uint32_t keysym) {
  PV_TRY(impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, TRUE)));
  std::this_thread::sleep_for(40ms);
  return impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", keysym, FALSE));
}

Status Person::press_chord(const std::vector<std::uint32_t>& keysyms) {
  for (std::uint32_t k : keysyms) {
    PV_TRY(impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", k, TRUE)));
    std::this_thread::sleep_for(40ms);
  }
  // Released in the reverse order, as a hand does: Control, Shift, T lets go of T first, so the
  // modifiers are down for as long as the key is.
  for (auto k = keysyms.rbegin(); k != keysyms.rend(); ++k) {
    PV_TRY(impl_->notify("NotifyKeyboardKeysym", g_variant_new("(ub)", *k, FALSE)));
    std::this_thread::sleep_for(40ms);
  }
  return ok();
}

bool Person::closed() const {
  // No thread runs this context, so a Closed signal waits in it until it is iterated; without this
  // loop the flag would lag behind.
  while (g_main_context_iteration(impl_->context, FALSE)) {
  }
  return impl_->closed;
}

std::uint32_t Person::node() const { return impl_->node; }

namespace {
bool same_place(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
}  // namespace

Status Person::answer_share_dialog(std::size_t row, bool share, std::chrono::milliseconds think,
                                   std::chrono::milliseconds limit) {
  // Sharing goes through the other overload with a choice that returns the same row whatever it
  // sees. When declining, `row` is not used.
  if (share) {
    return answer_share_dialog([row](const DesktopPicture&, const ShareDialog&) -> Result<std::size_t> { return row; },
                               think, limit);
  }
  auto seen = look_until([&](const DesktopPicture& p) { return find_share_dialog(p).has_value(); }, limit);
  if (!seen) return fail("the desktop's Screen Share dialog did not show");
  last_dialog_ = find_share_dialog(*seen);
  last_dialog_picture_ = *seen;
  std::this_thread::sleep_for(think);
  // Looked for again after the pause, because the dialog may have moved or grown; Cancel is
  // clicked where it lies now.
  auto now = look_until([&](const DesktopPicture& p) { return find_share_dialog(p).has_value(); }, 10s);
  if (!now) return fail("the desktop's Screen Share dialog closed while the person read it");
  last_dialog_ = find_share_dialog(*now);
  last_dialog_picture_ = *now;
  return click(last_dialog_->cancel.cx(), last_dialog_->cancel.cy());
}

Status Person::answer_share_dialog(const RowChoice& choose, std::chrono::milliseconds think,
                                   std::chrono::milliseconds limit) {
  // last_dialog_ and its picture are set as soon as the dialog shows, so they are there even when
  // a later step fails.
  auto seen = look_until([&](const DesktopPicture& p) { return find_share_dialog(p).has_value(); }, limit);
  if (!seen) return fail("the desktop's Screen Share dialog did not show");
  last_dialog_ = find_share_dialog(*seen);
  last_dialog_picture_ = *seen;
  // A person reads the dialog first; the desktop keeps showing it.
  std::this_thread::sleep_for(think);
  // The dialog grows in and fills its list as the desktop finds the windows
  // (slowly on a busy desktop): a row is chosen where it lies once two
  // pictures in a row show the dialog and its rows at the same places.
  // (A picture caught while the dialog is drawn anew may not show it: the
  // look starts over.)
  std::optional<ShareDialog> before;
  auto now = look_until([&](const DesktopPicture& p) {
    auto d = find_share_dialog(p);
    // The first sight has nothing to compare with and fails. A dialog seen with 2 rows, then 3,
    // then the same 3 is still at the third picture. The counts are compared first because
    // std::equal trusts the second list to be as long.
    const bool still = d && before && same_place(before->window, d->window) && before->rows.size() == d->rows.size() &&
                       std::equal(d->rows.begin(), d->rows.end(), before->rows.begin(), same_place);
    before = d;
    return still;
  }, limit);
  if (!now) return fail("the desktop's Screen Share dialog closed while the person read it, or never held still");
  ShareDialog d = *find_share_dialog(*now);
  last_dialog_ = d;
  last_dialog_picture_ = *now;
  PV_TRY_ASSIGN(const std::size_t row, choose(*now, d));
  // Rows count from 0 at the top. A dialog that held still without any rows ends here too, with 0
  // in the message.
  if (row >= d.rows.size()) {
    return fail(Error("the dialog shows " + std::to_string(d.rows.size()) + " rows, not row " + std::to_string(row)));
  }
  PV_TRY(click(d.rows[row].cx(), d.rows[row].cy()));
  auto chosen = look_until(
      [&](const DesktopPicture& p) {
        auto again = find_share_dialog(p);
        // Pressable includes the pale blue of a choice made while another window has the focus, so
        // a lost focus does not hold this up.
        return again && again->share_enabled;
      },
      10s);
  if (!chosen) return fail("Share did not become pressable after choosing a row");
  // Measured afresh, so that Share is clicked where it lies after the choice.
  d = *find_share_dialog(*chosen);
  last_dialog_ = d;
  return click(d.share.cx(), d.share.cy());
}

}  // namespace palvoro::platform::testing
