// The tour player on a real five-second test video made with the ffmpeg
// command line: loading, playing, seeking, speed, the end and a restart,
// sound heard on the sound server, broken sources, and the tour window
// under a private X server with a window manager.

#include <gtest/gtest.h>

#include <png.h>
#include <xcb/xcb.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <array>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/src/native/tour_player.h"
#include "app/tests/native/tour_video.h"
#include "base/src/window_jobs.h"
#include "base/testing/testing.h"
#include "platform/testing/sound_server_lock.h"
#include "platform/src/video_window/video_window.h"
#include "platform/testing/xvfb_server.h"
#include "ui-kit/src/host/picture.h"

extern char** environ;

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using Clock = std::chrono::steady_clock;

using test::eventually;

using tour_testing::have;
using tour_testing::make_video;
using tour_testing::run;
using tour_testing::spawn;

class Tour : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!have("ffmpeg")) return;
    dir_ = new TempDir("tour");
    video_ = make_video(dir_->path(), false);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (video_.empty()) GTEST_SKIP() << "the ffmpeg command line is needed to make the test video";
  }
  static TourPlayer open_ready(const fs::path& file) {
    auto p = TourPlayer::open(file.string());
    EXPECT_TRUE(p.has_value());
    EXPECT_TRUE(eventually([&] { return p->status().load_state != 0; }));
    return std::move(*p);
  }
  // Takes frames until the clock is past `t`.
  static void play_until(TourPlayer& p, double t) {
    ASSERT_TRUE(eventually([&] {
      (void)p.grab_frame();
      return p.status().position >= t;
    }));
  }

  static TempDir* dir_;
  static fs::path video_;
};
TempDir* Tour::dir_ = nullptr;
fs::path Tour::video_;

TEST(TourSizes, PicturesWiderThan1920AreScaledDownToAnEvenHeight) {
  struct Case {
    std::uint32_t w, h, ow, oh;
  } cases[] = {
      {3840, 2160, 1920, 1080}, {2048, 1081, 1920, 1012}, {1920, 1080, 1920, 1080},
      {640, 361, 640, 361},  // not wider: left alone
      {0, 100, 0, 0},          {100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    auto [w, h] = TourPlayer::frame_size(c.w, c.h);
    EXPECT_EQ(w, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.oh) << c.w << "x" << c.h;
  }
}

TEST(TourSizes, FramesAreLetterboxedInTheWindow) {
  struct Case {
    int cw, ch;
    std::uint32_t fw, fh;
    platform::video_window::Window::Placement p;
  } cases[] = {
      {480, 270, 1920, 1080, {0, 0, 480, 270}},
      {480, 400, 640, 360, {0, 65, 480, 270}},    // bars above and below
      {1000, 270, 640, 360, {260, 0, 480, 270}},  // bars left and right
      {0, 270, 640, 360, {0, 0, 0, 0}},
      {480, 270, 0, 360, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto p = platform::video_window::Window::letterbox(c.cw, c.ch, c.fw, c.fh);
    EXPECT_EQ(p.x, c.p.x);
    EXPECT_EQ(p.y, c.p.y);
    EXPECT_EQ(p.width, c.p.width);
    EXPECT_EQ(p.height, c.p.height);
  }
}

TEST_F(Tour, PlaysSeeksRunsFasterEndsAndStartsAgain) {
  TourPlayer p = open_ready(video_);
  TourStatus s = p.status();
  ASSERT_EQ(s.load_state, 1);
  EXPECT_TRUE(s.has_duration);
  EXPECT_NEAR(s.duration, 5.0, 0.1);
  EXPECT_FALSE(s.playing);
  EXPECT_EQ(s.rate, 1.0f);

  // Loaded but not playing: the first picture is there, the clock stands.
  ASSERT_TRUE(eventually([&] { return p.grab_frame().value_or(false); }));
  EXPECT_EQ(p.frame().width, 640u);
  EXPECT_EQ(p.frame().height, 360u);
  EXPECT_NEAR(p.frame().time, 0.0, 0.05);
  const auto& px = *p.frame().pixels;
  ASSERT_EQ(px.size(), 640u * 360 * 4);
  EXPECT_EQ(px[3], 255);
  EXPECT_TRUE(std::any_of(px.begin(), px.end(), [](std::uint8_t v) { return v > 40 && v < 250; }));

  p.play();
  EXPECT_TRUE(p.status().playing);
  play_until(p, 0.5);
  EXPECT_GT(p.frame().time, 0.3);

  // Seeking while paused shows the picture at the new place.
  p.pause();
  p.seek(3.0);
  ASSERT_TRUE(eventually([&] {
    (void)p.grab_frame();
    return std::abs(p.frame().time - 3.0) < 0.05;
  }));
  EXPECT_NEAR(p.status().position, 3.0, 1e-6);
  EXPECT_FALSE(p.status().playing);

  // Speed 2: the clock runs twice as fast as the wall.
  p.set_rate(2);
  p.seek(0.5);
  p.play();
  auto t0 = Clock::now();
  double p0 = p.status().position;
  std::this_thread::sleep_for(300ms);
  double p1 = p.status().position;
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  EXPECT_NEAR((p1 - p0) / wall, 2.0, 0.2);
  EXPECT_EQ(p.status().rate, 2.0f);

  // The end: playing stops at the duration.
  p.seek(4.6);
  ASSERT_TRUE(eventually([&] {
    (void)p.grab_frame();
    return !p.status().playing;
  }));
  EXPECT_NEAR(p.status().position, p.status().duration, 1e-6);
  // The last picture stays up.
  EXPECT_TRUE(eventually([&] {
    (void)p.grab_frame();
    return p.frame().time > 4.9;
  }));

  // Play at the end starts again from the beginning.
  p.set_rate(1);
  p.play();
  s = p.status();
  EXPECT_TRUE(s.playing);
  EXPECT_LT(s.position, 0.5);
  ASSERT_TRUE(eventually([&] {
    (void)p.grab_frame();
    return p.frame().time < 0.5;
  }));
}

TEST_F(Tour, TheGuidePageGetsThePictureWithRoundedTopCorners) {
  TourPlayer p = open_ready(video_);
  ui_kit::Host host;
  ui_kit::Rect rect{{40, 40}, {520, 310}};
  std::vector<ui_kit::Shape> pictures;
  ASSERT_TRUE(eventually([&] {
    ui_kit::Ui ui = host.begin_frame({});
    p.draw(ui, rect);
    host.end_frame();
    pictures.clear();
    for (const auto& s : host.shapes())
      if (s.kind == ui_kit::ShapeKind::Picture) pictures.push_back(s);
    return !pictures.empty();
  }));
  EXPECT_EQ(pictures[0].text, "tour-video");
  // Two rounded corners of 13 points, two sharp ones, and the centre.
  EXPECT_EQ(pictures[0].points.size(), 1u + 13 + 13 + 1 + 1);
  const ui_kit::Picture* pic = ui_kit::find_picture(host, ui_kit::picture_id("tour-video"));
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 640);
  EXPECT_FALSE(host.repaint_requested());  // not playing

  p.play();
  std::uint64_t generation = pic->generation;
  ASSERT_TRUE(eventually([&] {
    ui_kit::Ui ui = host.begin_frame({});
    p.draw(ui, rect);
    host.end_frame();
    return ui_kit::find_picture(host, pic->id)->generation != generation && host.repaint_requested();
  }));
}

TEST_F(Tour, SoundIsHeardOnTheSoundServer) {
  if (!have("parec") || run({"pactl", "info"}) != 0) GTEST_SKIP() << "no sound server (scripts/test starts one)";
  platform::testing::SoundServerLock lock;
  TourPlayer p = open_ready(video_);
  p.play();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t rec = spawn({"parec", "-d", "@DEFAULT_MONITOR@", "--format=float32le", "--channels=1", "--rate=48000",
                     "--raw", "--latency-msec=50"},
                    fds[1]);
  close(fds[1]);
  ASSERT_GT(rec, 0);
  // Reads half-second blocks until one is clearly loud (the tone plays at
  // an eighth of full scale).
  double loudest = 0;
  std::vector<float> block(24000);
  for (int i = 0; i < 12 && loudest < 0.03; ++i) {
    std::size_t want = block.size() * sizeof(float), got = 0;
    auto* bytes = reinterpret_cast<char*>(block.data());
    while (got < want) {
      ssize_t n = read(fds[0], bytes + got, want - got);
      if (n <= 0) break;
      got += std::size_t(n);
    }
    if (got < want) break;
    double sum = 0;
    for (float v : block) sum += double(v) * v;
    loudest = std::max(loudest, std::sqrt(sum / double(block.size())));
    (void)p.grab_frame();
  }
  kill(rec, SIGTERM);
  waitpid(rec, nullptr, 0);
  close(fds[0]);
  EXPECT_GT(loudest, 0.03);
}

TEST_F(Tour, BrokenSourcesEndInTheFailedState) {
  fs::path text = dir_->path() / "not-a-video.mp4";
  std::ofstream(text) << "this is not a video\n";
  // A file cut in the middle: its index (written last) is gone.
  fs::path cut = dir_->path() / "cut.mp4";
  fs::copy_file(video_, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  for (const std::string& url : {dir_->path().string() + "/missing.mp4", text.string(), cut.string(),
                                 std::string("https://127.0.0.1:9/tour/palvoro-tour-2.mp4")}) {
    auto p = TourPlayer::open(url);
    ASSERT_TRUE(p.has_value()) << url;
    ASSERT_TRUE(eventually([&] { return p->status().load_state == 2; })) << url;
    // A failed player still answers every command.
    p->play();
    p->seek(2);
    p->set_rate(2);
    EXPECT_FALSE(p->grab_frame().value_or(true));
    EXPECT_EQ(p->status().load_state, 2) << url;
  }
}

// The program's quit ends a player still held whose source stalls (a
// server that takes the request and never answers): its read is cut short
// and it ends in the failed state, long before the read's own timeout.
TEST(TourQuit, TheQuitEndsAPlayerWhoseSourceStalls) {
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::listen(server, 4), 0);
  socklen_t len = sizeof at;
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&at), &len), 0);
  auto p = TourPlayer::open("http://127.0.0.1:" + std::to_string(ntohs(at.sin_port)) + "/tour.mp4");
  ASSERT_TRUE(p.has_value());
  // The player has asked: the request is in, and no answer comes.
  const int asked = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(asked, 0);
  window_jobs::begin_quit();
  EXPECT_TRUE(window_jobs::end_by(Clock::now() + 3s));
  EXPECT_EQ(p->status().load_state, 2);
  ::close(asked);
  ::close(server);
}

TEST_F(Tour, AFileCutShortOfItsIndexEndsWhereItsPicturesEnd) {
  fs::path fast = make_video(dir_->path(), true);
  ASSERT_FALSE(fast.empty());
  fs::path cut = dir_->path() / "cut-fast.mp4";
  fs::copy_file(fast, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, fs::file_size(cut) / 2);
  TourPlayer p = open_ready(cut);
  ASSERT_EQ(p.status().load_state, 1);
  p.set_rate(4);
  p.play();
  ASSERT_TRUE(eventually([&] {
    (void)p.grab_frame();
    return !p.status().playing;
  }));
  TourStatus s = p.status();
  EXPECT_EQ(s.load_state, 1);
  EXPECT_LT(s.duration, 4.5);
  EXPECT_GT(s.duration, 0.5);
  EXPECT_NEAR(s.position, s.duration, 1e-6);
}

// ---- the tour window under a private X server with a window manager

struct Root {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  Root() {
    c = xcb_connect(nullptr, nullptr);
    screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  }
  ~Root() { xcb_disconnect(c); }
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
  }
  std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* prop, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    if (auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(prop), type, 0, 64), nullptr)) {
      auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
      out.assign(v, v + xcb_get_property_value_length(r) / 4);
      free(r);
    }
    return out;
  }
  bool viewable(xcb_window_t w) {
    auto* r = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    bool v = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    free(r);
    return v;
  }
  // The window's place on the root and its size.
  std::array<int, 4> frame(xcb_window_t w) {
    std::array<int, 4> out{};
    auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    auto* t = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr);
    if (g && t) out = {t->dst_x, t->dst_y, g->width, g->height};
    free(g);
    free(t);
    return out;
  }
  // The whole screen as a PNG, for a person to look at.
  bool save_png(const fs::path& path) {
    int w = screen->width_in_pixels, h = screen->height_in_pixels;
    auto* img = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, std::uint16_t(w), std::uint16_t(h), ~0u),
        nullptr);
    if (!img || xcb_get_image_data_length(img) < w * h * 4) {
      free(img);
      return false;
    }
    const std::uint8_t* d = xcb_get_image_data(img);
    std::vector<std::uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
    for (std::size_t i = 0; i < std::size_t(w) * std::size_t(h); ++i) {
      rgb[3 * i] = d[4 * i + 2];
      rgb[3 * i + 1] = d[4 * i + 1];
      rgb[3 * i + 2] = d[4 * i];
    }
    free(img);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = std::uint32_t(w);
    png.height = std::uint32_t(h);
    png.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
  }
  bool has_state(xcb_window_t w, const char* state) {
    auto states = cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
    return std::find(states.begin(), states.end(), atom(state)) != states.end();
  }
};

// The window manager answers in its own time; on a loaded machine that is
// seconds. Each wait below follows a notice it sends (a state, a frame).
constexpr std::chrono::seconds kWindowManagerPace{60};

TEST_F(Tour, TheTourWindowFloatsInTheCornerGoesFullScreenAndHides) {
  platform::testing::XvfbOptions options;
  options.window_manager = true;
  auto x = platform::testing::XvfbServer::start(options);
  if (!x) GTEST_SKIP() << x.error().to_string();
  Root root;

  fs::path shots = fs::path(::testing::TempDir()) / "tour-window";
  fs::create_directories(shots);
  auto shoot = [&](const std::string& name) { EXPECT_TRUE(root.save_png(shots / (name + ".png"))) << name; };

  {
    TourPlayer p = open_ready(video_);
    p.seek(2.0);
    p.show_window(false);
    ASSERT_TRUE(p.status().window_visible);
    ASSERT_TRUE(p.status().playing);

    // Find our window: the one named "Palvoro tour".
    xcb_window_t win = 0;
    ASSERT_TRUE(eventually([&] {
      for (auto w : root.cardinals(root.screen->root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
        auto* r = xcb_get_property_reply(root.c, xcb_get_property(root.c, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
                                         nullptr);
        std::string name = r ? std::string(static_cast<const char*>(xcb_get_property_value(r)),
                                           std::size_t(xcb_get_property_value_length(r)))
                             : "";
        free(r);
        if (name == "Palvoro tour") win = w;
      }
      return win != 0 && root.viewable(win);
    }, kWindowManagerPace));
    EXPECT_TRUE(eventually([&] { return root.has_state(win, "_NET_WM_STATE_ABOVE"); }, kWindowManagerPace));
    auto f = root.frame(win);
    EXPECT_EQ(f[2], 480);
    EXPECT_EQ(f[3], 270);
    // In the bottom-right corner, the whole frame 24 pixels clear of the
    // edges (the frame is no thicker than 24 pixels under this window manager).
    EXPECT_GT(f[0], 1280 / 2);
    EXPECT_GT(f[1], 720 / 2);
    EXPECT_LE(f[0] + f[2], 1280 - 24);
    EXPECT_LE(f[1] + f[3], 720 - 24);
    EXPECT_GE(f[0] + f[2], 1280 - 48);
    EXPECT_GE(f[1] + f[3], 720 - 48);

    // The picture is put: the middle of the window is not black.
    ASSERT_TRUE(eventually([&] {
      auto* img = xcb_get_image_reply(
          root.c, xcb_get_image(root.c, XCB_IMAGE_FORMAT_Z_PIXMAP, win, 200, 100, 80, 60, ~0u), nullptr);
      if (!img) return false;
      const std::uint8_t* d = xcb_get_image_data(img);
      int n = xcb_get_image_data_length(img);
      bool lit = std::any_of(d, d + n, [](std::uint8_t v) { return v > 30; });
      free(img);
      return lit;
    }, kWindowManagerPace));
    shoot("windowed");

    // With the window showing, the guide page paints nothing.
    ui_kit::Host host;
    {
      ui_kit::Ui ui = host.begin_frame({});
      p.draw(ui, {{0, 0}, {400, 300}});
      host.end_frame();
    }
    EXPECT_TRUE(std::none_of(host.shapes().begin(), host.shapes().end(),
                             [](const ui_kit::Shape& s) { return s.kind == ui_kit::ShapeKind::Picture; }));

    // A click pauses, another plays on; a double click goes full screen.
    std::string id = std::to_string(win);
    ASSERT_EQ(run({"xdotool", "mousemove", "--window", id, "240", "135", "click", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return !p.status().playing; }, kWindowManagerPace));
    std::this_thread::sleep_for(500ms);  // apart enough not to make a double click
    ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return p.status().playing; }, kWindowManagerPace));
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(run({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"}), 0);
    EXPECT_TRUE(eventually([&] { return root.has_state(win, "_NET_WM_STATE_FULLSCREEN"); }, kWindowManagerPace));
    p.show_window(false);
    EXPECT_TRUE(eventually([&] { return !root.has_state(win, "_NET_WM_STATE_FULLSCREEN"); }, kWindowManagerPace));

    p.show_window(true);
    EXPECT_TRUE(eventually([&] {
      auto g = root.frame(win);
      return root.has_state(win, "_NET_WM_STATE_FULLSCREEN") && g[2] == 1280 && g[3] == 720;
    }, kWindowManagerPace));
    std::this_thread::sleep_for(200ms);  // let a frame be put at the new size for the picture
    shoot("full-screen");

    // Escape leaves full screen; the window stays.
    ASSERT_EQ(run({"xdotool", "key", "--window", std::to_string(win), "Escape"}), 0);
    EXPECT_TRUE(eventually([&] { return !root.has_state(win, "_NET_WM_STATE_FULLSCREEN"); }, kWindowManagerPace));
    EXPECT_TRUE(p.status().window_visible);

    // Closing it from full screen only hides it; playback goes on, and the
    // next pop-out opens windowed at its place.
    p.show_window(true);
    EXPECT_TRUE(eventually([&] { return root.has_state(win, "_NET_WM_STATE_FULLSCREEN"); }, kWindowManagerPace));
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = win;
    close.type = root.atom("WM_PROTOCOLS");
    close.data.data32[0] = root.atom("WM_DELETE_WINDOW");
    xcb_send_event(root.c, 0, win, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(root.c);
    EXPECT_TRUE(eventually([&] { return !root.viewable(win) && !p.status().window_visible; }, kWindowManagerPace));
    EXPECT_TRUE(p.status().playing);
    p.show_window(false);
    EXPECT_TRUE(eventually([&] { return root.viewable(win); }, kWindowManagerPace));
    EXPECT_TRUE(eventually([&] {
      auto g = root.frame(win);
      return !root.has_state(win, "_NET_WM_STATE_FULLSCREEN") && g[2] == 480 && g[3] == 270;
    }, kWindowManagerPace));

    // Bringing the video back hides the window; playback goes on.
    p.hide_window();
    EXPECT_FALSE(p.status().window_visible);
    EXPECT_TRUE(eventually([&] { return !root.viewable(win); }, kWindowManagerPace));
    EXPECT_TRUE(p.status().playing);
  }
}

}  // namespace
}  // namespace palvoro
