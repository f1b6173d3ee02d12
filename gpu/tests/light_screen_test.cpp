// The light screen: its own rasteriser threads, as many as asked, started
// only while the process has one thread, and the same pixels as the others;
// and the windows' screen, started the same way for the window library to
// find; and screens of a device's own, never two live devices on one. Each
// case runs in a process of its own, one no other case started threads in.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "base/src/cores.h"
#include "base/testing/testing.h"
#include "gpu/src/gl_objects.h"
#include "gpu/src/gpu.h"
#include "gpu/tests/draw_gradient.h"

#include <epoxy/egl.h>

#include <X11/Xlib.h>

namespace palvoro::gpu {
namespace {

unsigned rasteriser_threads() {
  unsigned n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.rfind("llvmpipe", 0) == 0) ++n;
  }
  return n;
}

TEST(LightScreen, HasTheThreadsAskedForAndDrawsTheSamePixels) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  ASSERT_FALSE(std::getenv("LP_NUM_THREADS")) << "the driver's thread count is the user's here";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_TRUE(x);
  // Refused while another thread runs: it could read the environment.
  {
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    std::thread other([&] {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return go; });
    });
    EXPECT_FALSE(start_light_screen(x, 3));
    EXPECT_FALSE(has_light_screen());
    {
      std::lock_guard lock(m);
      go = true;
    }
    cv.notify_one();
    other.join();
  }
  ASSERT_TRUE(start_light_screen(x, 3));
  EXPECT_TRUE(has_light_screen());
  EXPECT_EQ(rasteriser_threads(), 0u);
  EXPECT_FALSE(std::getenv("LP_NUM_THREADS"));  // the environment as it was

  DeviceOptions light{"light"};
  light.light = true;
  auto on_light = draw_test_gradient(light);
  ASSERT_TRUE(on_light) << on_light.error().to_string();
  EXPECT_EQ(rasteriser_threads(), 3u);
  auto on_first = draw_test_gradient(DeviceOptions{"first"});
  ASSERT_TRUE(on_first) << on_first.error().to_string();
  // The first screen keeps the driver's own count (one a processor the
  // process may run on, none on one): not the light screen's.
  const unsigned first_screens = rasteriser_threads() - 3;
  EXPECT_LE(first_screens, cores::affinity_cores());
  if (cores::affinity_cores() != 3) {
    EXPECT_NE(first_screens, 3u);
  }
  EXPECT_EQ(*on_light, *on_first);
  EXPECT_NE((*on_light)[4 * 95], (*on_light)[0]);  // a gradient, not a blank
}

// Where a CPU quota grants fewer cores than the process may run on, the
// first screen starts with the threads asked for; once started, it keeps
// its count.
TEST(FirstScreen, StartsWithTheThreadsAskedForOnce) {
  ASSERT_FALSE(std::getenv("LP_NUM_THREADS")) << "the driver's thread count is the user's here";
  ASSERT_TRUE(start_first_screen(2));
  EXPECT_FALSE(std::getenv("LP_NUM_THREADS"));  // the environment as it was
  EXPECT_EQ(rasteriser_threads(), 0u);
  auto drawn = draw_test_gradient(DeviceOptions{"first"});
  ASSERT_TRUE(drawn) << drawn.error().to_string();
  EXPECT_EQ(rasteriser_threads(), 2u);
  EXPECT_NE((*drawn)[4 * 95], (*drawn)[0]);
  EXPECT_FALSE(start_first_screen(3)) << "started already";
}

// The window library starts EGL on its own connection later, through the
// legacy call with the connection alone: it must find the screen started
// here, with its few threads, and draw there.
TEST(WindowScreen, TheWindowLibrarysLaterStartFindsItWithItsThreads) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  ASSERT_FALSE(std::getenv("LP_NUM_THREADS")) << "the driver's thread count is the user's here";
  Display* x = XOpenDisplay(nullptr);
  ASSERT_TRUE(x);
  ASSERT_TRUE(start_window_screen(x, 3));
  EXPECT_FALSE(std::getenv("LP_NUM_THREADS"));
  EXPECT_FALSE(has_light_screen());  // the preview's screen is another

  EGLDisplay d = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
  ASSERT_NE(d, EGL_NO_DISPLAY);
  EGLint major = 0, minor = 0;
  ASSERT_TRUE(eglInitialize(d, &major, &minor));
  ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
  const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  EGLContext window_context = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
  ASSERT_NE(window_context, EGL_NO_CONTEXT);
  // A device in the window's share group draws on the window's screen.
  DeviceOptions shared{"window"};
  shared.share_display = d;
  shared.share_context = window_context;
  auto drawn = draw_test_gradient(shared);
  ASSERT_TRUE(drawn) << drawn.error().to_string();
  EXPECT_EQ(rasteriser_threads(), 3u);
  EXPECT_NE((*drawn)[4 * 95], (*drawn)[0]);
  eglDestroyContext(d, window_context);
}

// Screens of a device's own opened as the process starts shade on the
// thread that draws (no rasteriser thread anywhere, the same pixels), and
// only for devices that shade corners: one that shades whole pictures gets
// a screen with threads.
TEST(OwnScreensOpenedAtStart, ShadeOnTheDrawingThreadForCornersOnly) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  ASSERT_FALSE(std::getenv("LP_NUM_THREADS")) << "the driver's thread count is the user's here";
  ASSERT_EQ(start_own_screens(2), 2u);
  EXPECT_EQ(own_screens_on_the_drawing_thread(), 2u);
  EXPECT_FALSE(std::getenv("LP_NUM_THREADS"));  // the environment as it was
  DeviceOptions corners{"corners"};
  corners.own_screen = true;
  corners.shades_corners_only = true;
  auto on_own = draw_test_gradient(corners);
  ASSERT_TRUE(on_own) << on_own.error().to_string();
  EXPECT_EQ(rasteriser_threads(), 0u);
  DeviceOptions whole{"whole"};
  whole.own_screen = true;
  auto on_whole = draw_test_gradient(whole);
  ASSERT_TRUE(on_whole) << on_whole.error().to_string();
  EXPECT_GT(rasteriser_threads(), 0u);
  EXPECT_EQ(*on_whole, *on_own);
  auto on_first = draw_test_gradient(DeviceOptions{"first"});
  ASSERT_TRUE(on_first) << on_first.error().to_string();
  EXPECT_EQ(*on_own, *on_first);
  EXPECT_NE((*on_own)[4 * 95], (*on_own)[0]);
  // Refused once the process runs threads.
  EXPECT_EQ(start_own_screens(1), 0u);
}

// Screens of a device's own opened at the start for whole pictures (an
// export's workers under a CPU quota) keep the threads asked for.
TEST(OwnScreensWithThreadsOpenedAtStart, ForWholePicturesKeepTheThreadsAskedFor) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  ASSERT_FALSE(std::getenv("LP_NUM_THREADS")) << "the driver's thread count is the user's here";
  ASSERT_EQ(start_own_screens_with_threads(1, 3), 1u);
  EXPECT_FALSE(std::getenv("LP_NUM_THREADS"));  // the environment as it was
  EXPECT_EQ(own_screens_on_the_drawing_thread(), 0u);
  DeviceOptions whole{"export"};
  whole.own_screen = true;
  whole.at_callers_priority = true;
  auto drawn = draw_test_gradient(whole);
  ASSERT_TRUE(drawn) << drawn.error().to_string();
  EXPECT_EQ(rasteriser_threads(), 3u);
  EXPECT_NE((*drawn)[4 * 95], (*drawn)[0]);
}

// A device that asks for a screen at its caller's priority shades on
// threads at that priority only: a thread that gives way gets a screen
// whose threads start at its own priority, not the free one whose threads
// started at the process's, and that one goes again to a device that asks
// at the priority its threads have.
TEST(OwnScreenAtPriority, TheCallersPriorityIsTheThreads) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  auto nice_of = [](int tid) {
    errno = 0;
    const int n = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? n : -100;
  };
  const int base = nice_of(static_cast<int>(::syscall(SYS_gettid)));
  if (base > 16) GTEST_SKIP() << "the tests run at nice " << base << ": no lower priority to give a thread";
  DeviceOptions at_priority{"export"};
  at_priority.own_screen = true;
  at_priority.at_callers_priority = true;
  auto a = Device::request(at_priority);
  ASSERT_TRUE(a) << a.error().to_string();
  if (a->adapter().type != DeviceType::Cpu) GTEST_SKIP() << "a graphics card has no rasteriser threads";
  const EGLDisplay a_screen = a->state()->display;
  for (int tid : a->state()->rasteriser_threads) EXPECT_EQ(nice_of(tid), base);
  *a = Device();

  EGLDisplay lower_screen = EGL_NO_DISPLAY;
  std::vector<int> lower_nices;
  std::thread giving_way([&] {
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), base + 3);
    auto b = Device::request(at_priority);
    if (!b) return;
    lower_screen = b->state()->display;
    for (int tid : b->state()->rasteriser_threads) lower_nices.push_back(nice_of(tid));
    b->let_go();
  });
  giving_way.join();
  EXPECT_NE(lower_screen, EGL_NO_DISPLAY);
  EXPECT_NE(lower_screen, a_screen);
  EXPECT_FALSE(lower_nices.empty());
  for (int n : lower_nices) EXPECT_EQ(n, base + 3);

  auto c = Device::request(at_priority);
  ASSERT_TRUE(c) << c.error().to_string();
  EXPECT_EQ(c->state()->display, a_screen);
}

// Devices that draw at the same time on screens of their own: each live one
// on a display no other device has (the first screen's included), the same
// pixels there, and a gone device's screen handed to the next one rather
// than another connection opened.
TEST(OwnScreen, LiveDevicesNeverShareOneAndAGoneDevicesIsTakenAgain) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X server (the xvfb service)";
  auto first = Device::request(DeviceOptions{"first"});
  ASSERT_TRUE(first) << first.error().to_string();
  if (first->adapter().type != DeviceType::Cpu) GTEST_SKIP() << "screens are shared safely on a graphics card";
  DeviceOptions own{"own"};
  own.own_screen = true;
  auto a = Device::request(own);
  auto b = Device::request(own);
  ASSERT_TRUE(a && b);
  const EGLDisplay a_screen = a->state()->display;
  EXPECT_NE(a_screen, b->state()->display);
  EXPECT_NE(a_screen, first->state()->display);
  EXPECT_NE(b->state()->display, first->state()->display);
  EXPECT_EQ(own_screens_on_the_drawing_thread(), 0u);  // opened as asked, with threads

  // Drawing on two screens of their own at once, as the preparations do.
  Result<std::vector<std::uint8_t>> on_a = fail("not drawn"), on_b = fail("not drawn");
  a->let_go();
  b->let_go();
  std::thread one([&] { on_a = draw_test_gradient(own); });
  std::thread two([&] { on_b = draw_test_gradient(own); });
  one.join();
  two.join();
  ASSERT_TRUE(on_a) << on_a.error().to_string();
  ASSERT_TRUE(on_b) << on_b.error().to_string();
  auto on_first = draw_test_gradient(DeviceOptions{"first"});
  ASSERT_TRUE(on_first) << on_first.error().to_string();
  EXPECT_EQ(*on_a, *on_first);
  EXPECT_EQ(*on_b, *on_first);

  // A gone device's screen goes to the next device that asks.
  *a = Device();
  auto c = Device::request(own);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->state()->display, a_screen);
  auto d = Device::request(own);
  auto e = Device::request(own);
  ASSERT_TRUE(d && e);
  std::set<EGLDisplay> screens{b->state()->display, c->state()->display, d->state()->display,
                               e->state()->display, first->state()->display};
  EXPECT_EQ(screens.size(), 5u);
}

}  // namespace
}  // namespace palvoro::gpu
