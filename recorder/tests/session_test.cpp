// Whole recordings of a private X display through the recorder handle,
// judged from outside: the folder read back with the recording format's
// readers, the events against what was driven.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <xcb/xcb.h>

#include "base/testing/testing.h"
#include "platform/testing/test_accessibility.h"
#include "platform/testing/xvfb_server.h"
#include "project/src/markers.h"
#include "recorder/src/recorder.h"
#include "platform/src/screen/capture_exclusion.h"
#include "platform/src/screen/screen_grabber.h"
#include "recorder/src/session.h"
#include "recorder/testing/test_window.h"
#include "recording-format/src/folder.h"
#include "recorder/src/recover.h"

namespace palvoro {
namespace {

using Clock = std::chrono::steady_clock;

// True when another client of the display may grab Ctrl+Alt+Shift with the
// key of `letter` on the root window: the X server refuses a grab that some
// client already holds, as it would refuse the program's own shortcut.
bool others_may_grab(char letter) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    ADD_FAILURE() << "no X connection";
    return false;
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_window_t root = xcb_setup_roots_iterator(setup).data->root;
  const std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  xcb_keycode_t code = 0;
  if (map) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    const xcb_keysym_t wanted = static_cast<xcb_keysym_t>(std::tolower(letter));
    for (int k = 0; k < count && code == 0; ++k) {
      for (int i = 0; i < map->keysyms_per_keycode; ++i) {
        if (syms[k * map->keysyms_per_keycode + i] == wanted) code = static_cast<xcb_keycode_t>(setup->min_keycode + k);
      }
    }
    std::free(map);
  }
  bool granted = false;
  if (code == 0) {
    ADD_FAILURE() << "no key types " << letter;
  } else {
    const std::uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    xcb_generic_error_t* err = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    granted = err == nullptr;
    std::free(err);
  }
  xcb_disconnect(c);  // lets go of the grab
  return granted;
}

// A desktop as a file manager draws one: a wallpaper published on the root
// window the way wallpaper programs do (_XROOTPMAP_ID; the root's own
// background stays black), and a full-screen window of the desktop type
// that draws the same wallpaper with "icons" on it (a yellow square and a
// white label each), at the bottom of the stack.
class IconDesktop {
 public:
  static constexpr std::uint32_t kLeft = 0x2050a0, kRight = 0x30a050;  // the wallpaper's halves
  static constexpr std::uint32_t kIcon = 0xffd000, kLabel = 0xffffff;
  // The icons' top-left corners; each is 32 × 32 with its label below.
  static constexpr std::array<std::array<std::int16_t, 2>, 3> kIcons{{{40, 40}, {40, 120}, {200, 40}}};

  IconDesktop() {
    conn_ = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    const std::uint16_t w = screen->width_in_pixels, h = screen->height_in_pixels;
    wallpaper_ = xcb_generate_id(conn_);
    xcb_create_pixmap(conn_, screen->root_depth, wallpaper_, screen->root, w, h);
    fill(wallpaper_, kLeft, {0, 0, static_cast<std::uint16_t>(w / 2), h});
    fill(wallpaper_, kRight, {static_cast<std::int16_t>(w / 2), 0, static_cast<std::uint16_t>(w - w / 2), h});
    const xcb_atom_t published = atom("_XROOTPMAP_ID");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, screen->root, published, XCB_ATOM_PIXMAP, 32, 1, &wallpaper_);

    window_ = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, w, h, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXMAP, &wallpaper_);
    const xcb_atom_t type = atom("_NET_WM_WINDOW_TYPE"), desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window_, type, XCB_ATOM_ATOM, 32, 1, &desktop);
    for (const auto& [x, y] : kIcons) {
      child(kIcon, {x, y, 32, 32});
      child(kLabel, {static_cast<std::int16_t>(x - 4), static_cast<std::int16_t>(y + 36), 40, 8});
    }
    xcb_map_window(conn_, window_);
    const std::uint32_t below = XCB_STACK_MODE_BELOW;
    xcb_configure_window(conn_, window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
    xcb_flush(conn_);
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
  }
  ~IconDesktop() { xcb_disconnect(conn_); }
  IconDesktop(const IconDesktop&) = delete;
  IconDesktop& operator=(const IconDesktop&) = delete;

 private:
  void fill(xcb_drawable_t d, std::uint32_t colour, xcb_rectangle_t r) {
    const xcb_gcontext_t gc = xcb_generate_id(conn_);
    xcb_create_gc(conn_, gc, d, XCB_GC_FOREGROUND, &colour);
    xcb_poly_fill_rectangle(conn_, d, gc, 1, &r);
    xcb_free_gc(conn_, gc);
  }
  void child(std::uint32_t colour, xcb_rectangle_t r) {
    const xcb_window_t id = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, id, window_, r.x, r.y, r.width, r.height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, &colour);
    xcb_map_window(conn_, id);
  }
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        conn_, xcb_intern_atom(conn_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
  }

  xcb_connection_t* conn_ = nullptr;
  xcb_pixmap_t wallpaper_ = 0;
  xcb_window_t window_ = 0;
};

std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  pclose(p);
  return out;
}

// The first picture of a recorded session folder as packed RGB (decoded by
// ffmpeg from its initialisation segment and media segments in order);
// empty when there is none. With PALVORO_TEST_PICTURES set it is also
// written there as `picture`, to look at.
std::string first_picture(const std::filesystem::path& session, const std::string& picture) {
  std::vector<std::filesystem::path> parts;
  for (const auto& e : std::filesystem::directory_iterator(session)) {
    if (e.path().extension() == ".mp4" || e.path().extension() == ".m4s") parts.push_back(e.path());
  }
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) {
    // The initialisation segment, then the numbered segments in order.
    const std::string x = a.filename().string(), y = b.filename().string();
    if ((x == "init.mp4") != (y == "init.mp4")) return x == "init.mp4";
    return x < y;
  });
  if (parts.size() < 2) return {};
  std::string joined;
  for (const auto& p : parts) joined += test::read_text(p);
  const std::filesystem::path movie = session.parent_path() / (session.filename().string() + "-joined.mp4");
  const std::filesystem::path raw = session.parent_path() / (session.filename().string() + "-first.rgb");
  test::write_text(movie, joined);
  command_output("ffmpeg -v error -y -i '" + movie.string() + "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" +
                 raw.string() + "'");
  if (const char* pictures = std::getenv("PALVORO_TEST_PICTURES")) {
    command_output("ffmpeg -v error -y -i '" + movie.string() + "' -frames:v 1 '" +
                   (std::filesystem::path(pictures) / picture).string() + "'");
  }
  return test::read_text(raw);
}

class SessionTest : public test::TempDirTest {
 protected:
  void SetUp() override {
    test::TempDirTest::SetUp();
    auto server = platform::testing::XvfbServer::start(320, 240);
    if (!server) GTEST_SKIP() << "no X display for this test: " << server.error().to_string();
    server_ = std::move(*server);
  }

  RecorderConfig config() const {
    RecorderConfig c;
    c.output_dir = dir() / "rec";
    c.fps = 10;
    c.capture_microphone = false;
    c.capture_system_audio = false;
    c.describe_clicks = true;
    return c;
  }

  // Waits, bounded, until the handle's run has captured `frames` frames.
  static void wait_frames(RecorderHandle& h, std::uint64_t frames) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (h.status().captured_frames.load() < frames && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(h.status().captured_frames.load(), frames);
  }

  template <class Pred>
  static bool wait_for(Pred pred) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!pred()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // The next message of type T, skipping warnings; bounded.
  template <class T>
  static std::optional<T> next_of(RecorderHandle& h) {
    std::optional<T> found;
    wait_for([&] {
      while (auto m = h.next_message()) {
        if (auto* t = std::get_if<T>(&*m)) {
          found = *t;
          return true;
        }
        if (!std::holds_alternative<RecorderWarning>(*m)) ADD_FAILURE() << "unexpected message";
      }
      return false;
    });
    return found;
  }

  static std::vector<RecorderMessage> drain(RecorderHandle& h) {
    std::vector<RecorderMessage> out;
    while (auto m = h.next_message()) out.push_back(std::move(*m));
    return out;
  }

  std::unique_ptr<platform::testing::XvfbServer> server_;
};

TEST_F(SessionTest, RecordsTheScreenAndTheInputOfATake) {
  auto handle = recorder::start(config(), false, false);
  PV_ASSERT_OK(handle);
  auto first = handle->next_message();
  ASSERT_TRUE(first);
  ASSERT_TRUE(std::holds_alternative<RecordingPrepared>(*first));
  handle->resume();
  wait_frames(*handle, 3);

  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "100", "50"}));
  PV_ASSERT_OK(server_->run({"xdotool", "click", "--repeat", "2", "--delay", "50", "1"}));
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "30", "40", "click", "3"}));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Escape"}));
  const auto folder = dir() / "rec";
  ASSERT_TRUE(wait_for([&] {
    auto events = read_input_events(folder);
    if (!events) return false;
    return std::any_of(events->begin(), events->end(), [](const InputEvent& e) {
      return std::holds_alternative<input::KeyUp>(e.kind);
    });
  }));
  wait_frames(*handle, 10);
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);

  auto metadata = Metadata::read(folder);
  PV_ASSERT_OK(metadata);
  ASSERT_EQ(metadata->sessions.size(), 1u);
  const Session& s = metadata->sessions[0];
  EXPECT_TRUE(s.finalized);
  EXPECT_GE(s.segment_count, 1u);
  EXPECT_GE(s.frame_count, 10u);
  EXPECT_EQ(s.video_width, 320u);
  EXPECT_TRUE(s.end_process_ms.has_value());
  EXPECT_EQ(result->metadata, *metadata);
  EXPECT_EQ(recover::count_segments(folder / "session-0"), s.segment_count);

  auto events = read_input_events(folder);
  PV_ASSERT_OK(events);
  std::vector<input::MouseDown> downs;
  std::vector<input::MouseUp> ups;
  std::vector<std::int64_t> keys;
  for (const InputEvent& e : *events) {
    if (auto* d = std::get_if<input::MouseDown>(&e.kind)) downs.push_back(*d);
    if (auto* u = std::get_if<input::MouseUp>(&e.kind)) ups.push_back(*u);
    if (auto* k = std::get_if<input::KeyDown>(&e.kind)) keys.push_back(k->key_code);
  }
  ASSERT_EQ(downs.size(), 3u);
  EXPECT_NEAR(downs[0].x, 100, 1);
  EXPECT_NEAR(downs[0].y, 50, 1);
  EXPECT_EQ(downs[0].click_count, 1);
  EXPECT_EQ(downs[1].click_count, 2);
  EXPECT_EQ(downs[2].button, MouseButton::Right);
  EXPECT_NEAR(downs[2].x, 30, 1);
  EXPECT_EQ(ups.size(), 3u);
  EXPECT_EQ(keys, std::vector<std::int64_t>{53});  // Escape
  // The take opens with the pointer's position.
  ASSERT_FALSE(events->empty());
  EXPECT_TRUE(std::holds_alternative<input::MouseMove>(events->front().kind));
  // The pointer's shape is stored once and named in the events.
  auto cursors = test::read_text(folder / "cursors.json");
  EXPECT_NE(cursors.find(".png"), std::string::npos) << cursors;
}

// A recording folder holds the screen, the sound and every key: it is the
// owner's alone under the usual umask. Without take hotkeys the run grabs
// none of Ctrl+Alt+Shift+R/N/P/S/M, which the program uses for its own
// shortcuts; with them it holds all five.
TEST_F(SessionTest, RecordsPrivatelyAndGrabsOnlyTheHotkeysItUses) {
  test::ScopedUmask usual(022);
  for (const bool hotkeys : {false, true}) {
    SCOPED_TRACE(hotkeys ? "take hotkeys on" : "take hotkeys off");
    RecorderConfig c = config();
    c.output_dir = dir() / (hotkeys ? "on" : "off") / "rec";
    auto handle = recorder::start(c, true, hotkeys);
    PV_ASSERT_OK(handle);
    wait_frames(*handle, 2);
    for (const char letter : std::string("RNPSM")) EXPECT_EQ(others_may_grab(letter), !hotkeys) << letter;
    EXPECT_EQ(test::mode_of(c.output_dir), 0700u);
    EXPECT_EQ(test::mode_of(c.output_dir.parent_path()), 0700u);
    PV_ASSERT_OK(std::move(*handle).finish());
  }
}

TEST_F(SessionTest, KeepsTheProgramsWindowsOutWhileItRecords) {
  using platform::screen::is_excluded_from_capture;
  test::TestWindow main_window(test::WindowOptions::at(0, 0, 100, 100).managed().ours());
  test::TestWindow panel(test::WindowOptions::at(150, 0, 60, 40).ours());  // bypasses the window manager
  RecorderConfig c = config();
  c.exclude_process_ids = {static_cast<std::int32_t>(::getpid())};
  c.keep_excluded_normal_windows = true;
  auto handle = recorder::start(c, true, false);
  PV_ASSERT_OK(handle);
  // Ready to record: the floating panel is kept out, the main window is not.
  EXPECT_TRUE(is_excluded_from_capture(panel.id()));
  EXPECT_FALSE(is_excluded_from_capture(main_window.id()));
  // A panel opened during the recording is kept out within about a second.
  test::TestWindow toast(test::WindowOptions::at(0, 150, 60, 40).ours());
  EXPECT_TRUE(wait_for([&] { return is_excluded_from_capture(toast.id()); }));
  wait_frames(*handle, 2);
  PV_ASSERT_OK(std::move(*handle).finish());
  // Finished: the windows can be captured again.
  EXPECT_FALSE(is_excluded_from_capture(panel.id()));
  EXPECT_FALSE(is_excluded_from_capture(toast.id()));
}

// Recorded with and without the desktop's icons: hidden, the icons' places
// show the wallpaper the desktop publishes, while a window over the desktop
// still shows; shown, the icons are in the picture.
TEST_F(SessionTest, HiddenDesktopIconsLeaveTheWallpaperInTheirPlace) {
  if (command_output("command -v ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
  IconDesktop desktop;
  test::TestWindow window(test::WindowOptions::at(180, 120, 100, 80, 0xff0000).managed());
  ASSERT_TRUE(platform::screen::desktop_icons_shown());
  auto near = [](const std::string& rgb, int x, int y, std::uint32_t colour) {
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (std::size_t(y) * 320 + x) * 3;
    const int want[3] = {int(colour >> 16 & 0xff), int(colour >> 8 & 0xff), int(colour & 0xff)};
    for (int k = 0; k < 3; ++k) {
      if (std::abs(p[k] - want[k]) > 40) return false;
    }
    return true;
  };
  for (const bool hide : {true, false}) {
    SCOPED_TRACE(hide ? "icons hidden" : "icons shown");
    RecorderConfig c = config();
    c.output_dir = dir() / (hide ? "hidden" : "shown");
    c.hide_desktop_icons = hide;
    auto handle = recorder::start(c, false, false);
    PV_ASSERT_OK(handle);
    handle->resume();
    wait_frames(*handle, 3);
    PV_ASSERT_OK(std::move(*handle).finish());
    const std::string rgb =
        first_picture(c.output_dir / "session-0", hide ? "desktop-icons-hidden.png" : "desktop-icons-shown.png");
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    for (const auto& [x, y] : IconDesktop::kIcons) {
      const std::uint32_t wallpaper = x < 160 ? IconDesktop::kLeft : IconDesktop::kRight;
      EXPECT_TRUE(near(rgb, x + 16, y + 16, hide ? wallpaper : IconDesktop::kIcon)) << x << "," << y;
      EXPECT_TRUE(near(rgb, x + 16, y + 40, hide ? wallpaper : IconDesktop::kLabel)) << x << "," << y;
    }
    // Beside the icons the wallpaper, and the window above it, either way.
    EXPECT_TRUE(near(rgb, 120, 200, IconDesktop::kLeft));
    EXPECT_TRUE(near(rgb, 300, 20, IconDesktop::kRight));
    EXPECT_TRUE(near(rgb, 230, 160, 0xff0000));
  }
}

TEST_F(SessionTest, TakesPausesRetakesAndMarkers) {
  auto handle = recorder::start(config(), true, false);
  PV_ASSERT_OK(handle);
  ASSERT_TRUE(next_of<RecordingPrepared>(*handle));
  auto r0 = next_of<RecordingResumed>(*handle);
  ASSERT_TRUE(r0);
  EXPECT_EQ(r0->session, 0u);
  wait_frames(*handle, 2);
  handle->add_marker(std::string("first"));
  ASSERT_TRUE(wait_for([&] { return handle->status().markers_added() == 1; }));
  handle->pause();
  handle->add_marker(std::nullopt);  // paused: dropped
  handle->pause();                   // twice ends one take
  auto p0 = next_of<RecordingPaused>(*handle);
  ASSERT_TRUE(p0);
  EXPECT_EQ(p0->session, 0u);
  handle->resume();
  auto r1 = next_of<RecordingResumed>(*handle);
  ASSERT_TRUE(r1);
  EXPECT_EQ(r1->session, 1u);
  EXPECT_FALSE(r1->retake_of);
  wait_frames(*handle, 2);
  handle->retake();
  ASSERT_TRUE(next_of<RecordingPaused>(*handle));
  auto r2 = next_of<RecordingResumed>(*handle);
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->session, 2u);
  EXPECT_EQ(r2->retake_of, std::optional<std::uint64_t>(1));
  wait_frames(*handle, 2);
  handle->add_marker(std::nullopt);
  ASSERT_TRUE(wait_for([&] { return handle->status().markers_added() == 2; }));
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);

  const auto& sessions = result->metadata.sessions;
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].index, 0u);
  EXPECT_EQ(sessions[1].index, 1u);
  EXPECT_EQ(sessions[2].index, 2u);
  EXPECT_EQ(sessions[2].retake_of, std::optional<std::uint64_t>(1));
  EXPECT_FALSE(sessions[1].retake_of);
  // The restart threw the whole attempt away: the part before the pause too.
  EXPECT_EQ(result->thrown_away, (std::vector<std::uint64_t>{0, 1}));
  for (const Session& s : sessions) EXPECT_TRUE(s.finalized);
  EXPECT_EQ(result->metadata.markers_file, std::optional<std::string>("markers.json"));
  auto markers = MarkerLog::read(dir() / "rec");
  PV_ASSERT_OK(markers);
  ASSERT_EQ(markers->markers.size(), 2u);
  EXPECT_EQ(markers->markers[0].id, "m-0");
  EXPECT_EQ(markers->markers[0].label, std::optional<std::string>("first"));
  EXPECT_EQ(markers->markers[1].id, "m-1");
}

TEST_F(SessionTest, MessagesComeInOrderAndDroppingTheHandleFinishes) {
  const auto folder = dir() / "rec";
  {
    auto handle = recorder::start(config(), true, false);
    PV_ASSERT_OK(handle);
    wait_frames(*handle, 3);
    auto messages = drain(*handle);
    ASSERT_GE(messages.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<RecordingPrepared>(messages[0]));
    ASSERT_TRUE(std::holds_alternative<RecordingResumed>(messages[1]));
    EXPECT_EQ(std::get<RecordingResumed>(messages[1]).session, 0u);
  }  // dropped while the hooks run
  auto metadata = Metadata::read(folder);
  PV_ASSERT_OK(metadata);
  ASSERT_EQ(metadata->sessions.size(), 1u);
  EXPECT_TRUE(metadata->sessions[0].finalized);

  // The folder now holds a recording: a new one is refused, an appended
  // run adds its take after the first.
  auto again = recorder::start(config(), false, false);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().to_string(), folder.string() + " already contains a recording (use append to add takes)");
  auto c = config();
  c.append = true;
  std::filesystem::create_directories(folder / "session-1");  // taken: skipped
  auto appended = recorder::start(c, true, false);
  PV_ASSERT_OK(appended);
  wait_frames(*appended, 2);
  auto result = std::move(*appended).finish();
  PV_ASSERT_OK(result);
  ASSERT_EQ(result->metadata.sessions.size(), 2u);
  EXPECT_EQ(result->metadata.sessions[1].index, 2u);
  EXPECT_GE(result->metadata.sessions[1].start_process_ms, metadata->sessions[0].end_process_ms.value_or(0));
}

// Clicks described from the accessibility tree, and typing that is kept
// while an ordinary field has the focus and hidden while a password field
// has it.
TEST_F(SessionTest, DescribesClicksAndKeepsPasswordsOut) {
  using platform::testing::TestElement;
  TestElement root{"AXWindow", "", "Sign in", {0, 0, 320, 240}, 4242, "Test App", {}};
  TestElement save{"AXButton", "", "", {20, 20, 100, 30}, 4242, "Test App", {}};
  save.children.push_back(TestElement{"AXStaticText", "", "  Save   now ", {30, 25, 60, 20}, 4242, "Test App", {}});
  root.children.push_back(save);
  TestElement open{"AXButton", "", "Open file", {140, 20, 100, 30}, 4242, "Test App", {}};
  open.children.push_back(TestElement{"AXStaticText", "", "Open", {150, 25, 60, 20}, 4242, "Test App", {}});
  root.children.push_back(open);
  root.children.push_back(TestElement{"AXTextField", "AXSecureTextField", "hunter2", {20, 100, 200, 30}, 4242,
                                      "Test App", {}});
  auto tree = std::make_shared<platform::testing::TestAccessibility>(root);
  platform::accessibility::install(tree);
  struct Uninstall {
    ~Uninstall() { platform::accessibility::install(nullptr); }
  } uninstall;

  auto c = config();
  c.record_key_characters = true;
  auto handle = recorder::start(c, true, false);
  PV_ASSERT_OK(handle);
  wait_frames(*handle, 2);
  const auto folder = dir() / "rec";
  auto count_keys = [&] {
    auto events = read_input_events(folder);
    if (!events) return std::size_t{0};
    return static_cast<std::size_t>(std::count_if(events->begin(), events->end(), [](const InputEvent& e) {
      return std::holds_alternative<input::KeyUp>(e.kind);
    }));
  };
  // On Save beside its label: the button takes its name from the label.
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "110", "35", "click", "1"}));
  // On the label inside a named button: the button stands for the click.
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "170", "35", "click", "1"}));
  PV_ASSERT_OK(server_->run({"xdotool", "type", "ab"}));
  ASSERT_TRUE(wait_for([&] { return count_keys() == 2; }));
  tree->password_focused = true;
  PV_ASSERT_OK(server_->run({"xdotool", "mousemove", "60", "110", "click", "1"}));
  PV_ASSERT_OK(server_->run({"xdotool", "type", "secret"}));
  PV_ASSERT_OK(server_->run({"xdotool", "key", "Return"}));
  ASSERT_TRUE(wait_for([&] { return count_keys() == 9; }));
  auto result = std::move(*handle).finish();
  PV_ASSERT_OK(result);

  auto events = read_input_events(folder);
  PV_ASSERT_OK(events);
  std::vector<input::KeyDown> keys;
  for (const InputEvent& e : *events) {
    if (auto* k = std::get_if<input::KeyDown>(&e.kind)) keys.push_back(*k);
  }
  ASSERT_EQ(keys.size(), 9u);
  EXPECT_EQ(keys[0].key_code, 0);  // A
  EXPECT_EQ(keys[0].characters, std::optional<std::string>("a"));
  EXPECT_EQ(keys[1].characters, std::optional<std::string>("b"));
  for (std::size_t i = 2; i < 8; ++i) {
    EXPECT_EQ(keys[i].key_code, events::kHiddenKeyCode) << i;
    EXPECT_FALSE(keys[i].characters) << i;
  }
  EXPECT_EQ(keys[8].key_code, 36);  // Return tells nothing of what was typed
  const std::string text = test::read_text(folder / "events.ndjson");
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_EQ(text.find("\"s\""), std::string::npos);

  // The click-elements worker was joined before the run reported its end:
  // every press is described.
  const std::string elements = test::read_text(folder / "elements.ndjson");
  std::vector<std::string> lines;
  for (std::size_t at = 0, nl; (nl = elements.find('\n', at)) != std::string::npos; at = nl + 1) {
    lines.push_back(elements.substr(at, nl - at));
  }
  ASSERT_EQ(lines.size(), 3u) << elements;
  EXPECT_NE(lines[0].find(R"("role":"AXButton")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("name":"Save now")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find(R"("frame":{"x":20.0,"y":20.0,"width":100.0,"height":30.0})"), std::string::npos)
      << lines[0];
  EXPECT_NE(lines[0].find(R"("app":"Test App")"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find(R"("role":"AXButton")"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(R"("name":"Open file")"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find(R"("frame":{"x":140.0,"y":20.0,"width":100.0,"height":30.0})"), std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find(R"("secure":true)"), std::string::npos) << lines[2];
  EXPECT_EQ(lines[2].find("hunter2"), std::string::npos) << lines[2];
}

}  // namespace
}  // namespace palvoro
