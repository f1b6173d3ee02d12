#include "compositor/src/export/render_context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "base/testing/testing.h"
#include "compositor/tests/device_fixture.h"
#include "gpu/src/gl_objects.h"
#include "gpu/src/shared_context.h"
#include "recording-format/src/cursors.h"

namespace palvoro::exporting {
namespace {

using gpu::AdapterInfo;
using gpu::Backend;
using gpu::DeviceType;

AdapterInfo adapter(std::string name, DeviceType type, Backend backend) { return {std::move(name), "", type, backend}; }

std::vector<std::string> names(const std::vector<AdapterInfo>& list) {
  std::vector<std::string> out;
  for (const auto& a : list) out.push_back(a.name);
  return out;
}

// Kind outranks back end: the virtual adapter on OpenGL comes before the other one on Direct3D 12.
// Within a kind Direct3D 12 precedes Vulkan and Vulkan precedes OpenGL, and dgpu-vk-1 stays ahead
// of dgpu-vk-2 because equals keep their listing order.
TEST(RenderContext, AdaptersOrderedByKindThenBackEndKeepingListingOrder) {
  auto ordered = order_adapters({
      adapter("cpu", DeviceType::Cpu, Backend::Vulkan),
      adapter("igpu-gl", DeviceType::IntegratedGpu, Backend::OpenGL),
      adapter("other", DeviceType::Other, Backend::Direct3D12),
      adapter("igpu-vk", DeviceType::IntegratedGpu, Backend::Vulkan),
      adapter("dgpu-vk-1", DeviceType::DiscreteGpu, Backend::Vulkan),
      adapter("virtual", DeviceType::VirtualGpu, Backend::OpenGL),
      adapter("dgpu-d3d", DeviceType::DiscreteGpu, Backend::Direct3D12),
      adapter("dgpu-vk-2", DeviceType::DiscreteGpu, Backend::Vulkan),
  });
  EXPECT_EQ(names(ordered), (std::vector<std::string>{"dgpu-d3d", "dgpu-vk-1", "dgpu-vk-2", "igpu-vk", "igpu-gl",
                                                      "virtual", "other", "cpu"}));
}

// A device for a render is kept for the next one once handed back; one for
// a job that draws once goes with its last handle, programs and all.
TEST(RenderContext, ADeviceNotKeptGoesWithItsLastHandle) {
  // Weak pointers observe the device states without keeping them alive; a shared pointer here
  // would make the expiry check below fail.
  std::weak_ptr<gpu::DeviceState> kept, once;
  {
    auto device = open_device(0);
    if (!device) GTEST_SKIP() << "no graphics device: " << device.error().to_string();
    kept = device->state();
    auto other = open_device(0, KeepDevice::No);
    ASSERT_TRUE(other) << test::error_text(other);
    once = other->state();
    EXPECT_NE(once.lock(), kept.lock()) << "a device not kept is always a new one";
    // Runs while both handles still exist, so neither device's context is left current on this
    // thread when the block ends and the handles go.
    gpu::release_current_context();
  }
  EXPECT_TRUE(once.expired());
  EXPECT_FALSE(kept.expired());
  auto again = open_device(0);
  ASSERT_TRUE(again) << test::error_text(again);
  EXPECT_EQ(again->state(), kept.lock()) << "the kept device serves the next render";
  gpu::release_current_context();
}

// A render that may run beside an export (stills an agent asks for, a GIF,
// the gallery's thumbnails) draws on a screen that neither the export's
// workers nor another such render draw on: the processor's driver reads
// every busy context of one screen unlocked, and two of them can crash it.
TEST(RenderContext, ARenderBesideAnExportsWorkersDrawsOnAScreenOfItsOwn) {
  auto worker = open_device(0, KeepDevice::No);
  if (!worker) GTEST_SKIP() << "no graphics device: " << worker.error().to_string();
  // The separate screen matters only when the processor draws through an X server, so any other
  // setup skips the test instead of comparing displays.
  if (worker->adapter().type != gpu::DeviceType::Cpu || !std::getenv("DISPLAY"))
    GTEST_SKIP() << "screens are shared safely on a graphics card; screens of their own need an X server";
  auto other_worker = open_device(1, KeepDevice::No);
  // This request leaves the keep argument at its default, under which the earlier test saw a
  // device kept. The expiry check at the end therefore shows that a screen of its own overrides
  // that default.
  auto still = open_device(kScreenOfItsOwn);
  auto gif = open_device(kScreenOfItsOwn, KeepDevice::No);
  ASSERT_TRUE(other_worker && still && gif);
  const std::set<void*> workers{worker->state()->display, other_worker->state()->display};
  EXPECT_FALSE(workers.count(still->state()->display));
  EXPECT_FALSE(workers.count(gif->state()->display));
  EXPECT_NE(still->state()->display, gif->state()->display);
  // Never kept: the screen goes back as the render ends.
  std::weak_ptr<gpu::DeviceState> gone = still->state();
  *still = gpu::Device();
  gpu::release_current_context();
  EXPECT_TRUE(gone.expired());
}

TEST(RenderContext, DeviceRequestsFallBackAndReportTheLastFailure) {
  std::vector<std::string> asked;
  // Builds an opener that notes each adapter it is asked for and fails for the names in the set.
  // The set is captured by copy because the returned lambda outlives this call's argument, while
  // the log is shared by reference so the test can read it.
  auto refuse = [&](const std::set<std::string>& refused) {
    return [&asked, refused](const AdapterInfo& a) -> Result<gpu::Device> {
      asked.push_back(a.name);
      if (refused.count(a.name)) return fail("device lost on " + a.name);
      // An empty device counts as success here, since only the choice of adapter is under test.
      return gpu::Device{};
    };
  };
  // The integrated adapter is listed first on purpose: asking in listing order would log igpu
  // before dgpu and fail the check.
  const std::vector<AdapterInfo> two = {adapter("igpu", DeviceType::IntegratedGpu, Backend::Vulkan),
                                        adapter("dgpu", DeviceType::DiscreteGpu, Backend::Vulkan)};

  // The discrete card is tried first; when it refuses, the integrated one serves.
  ASSERT_TRUE(open_device_from(two, refuse({"dgpu"})));
  EXPECT_EQ(asked, (std::vector<std::string>{"dgpu", "igpu"}));

  // A software adapter alone is still used.
  asked.clear();
  ASSERT_TRUE(open_device_from({adapter("cpu", DeviceType::Cpu, Backend::OpenGL)}, refuse({})));
  EXPECT_EQ(asked, (std::vector<std::string>{"cpu"}));

  asked.clear();
  // With both refusing, the message carries the failure on igpu, the last one tried, and not the
  // earlier one on dgpu.
  auto none = open_device_from(two, refuse({"dgpu", "igpu"}));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().to_string(),
            "Palvoro couldn’t find a graphics card to draw the video with: creating GPU device: device lost on igpu");

  auto empty = open_device_from({}, refuse({}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().to_string(),
            "Palvoro couldn’t find a graphics card to draw the video with: no graphics adapter");
}

class PrepareCompositorTest : public test::DeviceTest {
 protected:
  // Without a device this returns early and the compositor stays default-constructed, which is why
  // each test checks ready() before using it.
  void SetUp() override {
    test::DeviceTest::SetUp();
    if (!ready()) return;
    auto c = compositor::Compositor::create(*device_, 64, 36);
    ASSERT_TRUE(c) << c.error().to_string();
    compositor_ = std::move(*c);
  }

  // A 24 × 24 white arrow-like picture saved as a recording's pointer image.
  void write_cursor(const std::filesystem::path& folder, const std::string& id) {
    CursorImage image;
    image.width = image.height = 24;
    image.rgba.assign(24 * 24 * 4, 0);
    for (std::uint32_t y = 0; y < 24; ++y) {
      // Row y gets y / 2 + 1 opaque pixels from the left edge: one in row 0, twelve in row 23. The
      // rest keeps alpha 0.
      for (std::uint32_t x = 0; x <= y / 2; ++x) {
        std::uint8_t* p = &image.rgba[(y * 24 + x) * 4];
        p[0] = p[1] = p[2] = 20;
        p[3] = 255;
      }
    }
    auto png = cursors::encode_png(image);
    ASSERT_TRUE(png);
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a test reads it.
    std::ofstream(folder / (id + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
  }

  test::TempDir tmp_;
  compositor::Compositor compositor_;
};

TEST_F(PrepareCompositorTest, UnreadablePicturesBecomeWarningsAndAnEmptyPathIsNothing) {
  if (!ready()) return;
  Scene scene;
  // An empty path means no picture was chosen, so it must not even produce a warning.
  scene.style.background.choice = Background::Image{""};
  auto quiet = prepare_compositor(compositor_, scene);
  ASSERT_TRUE(quiet) << quiet.error().to_string();
  EXPECT_TRUE(quiet->empty());

  const auto missing = tmp_.path() / "gone.png";
  scene.style.background.choice = Background::Image{missing};
  scene.style.camera.background.choice = CameraBackground::Image{missing};
  auto warned = prepare_compositor(compositor_, scene);
  ASSERT_TRUE(warned) << warned.error().to_string();
  ASSERT_EQ(warned->size(), 2u);
  // A search limited to position 0 is a prefix test: the wording up to the path is fixed, while
  // the reason after it is left open. The scene's background is reported before the camera's.
  EXPECT_EQ((*warned)[0].rfind("background image " + missing.string() + " skipped: ", 0), 0u) << (*warned)[0];
  EXPECT_EQ((*warned)[1].rfind("camera background " + missing.string() + " skipped: ", 0), 0u) << (*warned)[1];
  EXPECT_FALSE(compositor_.camera_layer().has_background());
}

TEST_F(PrepareCompositorTest, PicturesReachTheCompositor) {
  if (!ready()) return;
  // A readable picture for both backgrounds: the recording's pointer image.
  write_cursor(tmp_.path(), "abc");
  Scene scene;
  scene.style.background.choice = Background::Image{tmp_.path() / "abc.png"};
  scene.style.camera.background.choice = CameraBackground::Image{tmp_.path() / "abc.png"};
  scene.cursor_folder = tmp_.path();
  // The id doubles as the file name: "abc" is looked for as abc.png in the scene's cursor folder,
  // the file written above.
  scene.cursor_images.emplace("abc", CursorInfo::describe("abc", 24, 24, 0, 0, 1));
  auto warnings = prepare_compositor(compositor_, scene);
  ASSERT_TRUE(warnings) << warnings.error().to_string();
  EXPECT_TRUE(warnings->empty());
  EXPECT_TRUE(compositor_.camera_layer().has_background());
  auto sprite = compositor_.pointer_layer().sprites().sprite(CursorTheme::Classic, compositor::PointerKey{std::nullopt, "abc", false});
  ASSERT_TRUE(sprite) << sprite.error().to_string();
  EXPECT_EQ((*sprite)->name, "abc");
  EXPECT_FALSE((*sprite)->mask);
}

// A missing background only earns a warning, but a pointer image that can't be read stops the
// preparation. No nope.png is ever written, and the error has to name that file.
TEST_F(PrepareCompositorTest, AnUnreadablePointerImageFailsThePreparation) {
  if (!ready()) return;
  Scene scene;
  scene.cursor_folder = tmp_.path();
  scene.cursor_images.emplace("nope", CursorInfo::describe("nope", 24, 24, 0, 0, 1));
  auto r = prepare_compositor(compositor_, scene);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().to_string().find("nope.png"), std::string::npos) << r.error().to_string();
}

}  // namespace
}  // namespace palvoro::exporting
