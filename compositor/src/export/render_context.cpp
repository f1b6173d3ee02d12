#include "compositor/src/export/render_context.h"

#include <fmt/format.h>
#include "base/src/heap.h"

#include <algorithm>
#include <mutex>
#include <cstdio>
#include <set>
#include <tuple>

#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"
#include "compositor/src/scene/wallpapers.h"
#include "project/src/slides/slide.h"
#include "base/src/log_print.h"

namespace palvoro::exporting {

std::pair<int, int> adapter_order_key(const gpu::AdapterInfo& adapter) {
  int kind = 3;
  switch (adapter.type) {
    case gpu::DeviceType::DiscreteGpu: kind = 0; break;
    case gpu::DeviceType::IntegratedGpu: kind = 1; break;
    case gpu::DeviceType::VirtualGpu: kind = 2; break;
    case gpu::DeviceType::Other: kind = 3; break;
    case gpu::DeviceType::Cpu: kind = 4; break;
  }
  int backend = 2;
  switch (adapter.backend) {
    case gpu::Backend::Direct3D12: backend = 0; break;
    case gpu::Backend::Vulkan: backend = 1; break;
    case gpu::Backend::OpenGL: backend = 2; break;
  }
  return {kind, backend};
}

std::vector<gpu::AdapterInfo> order_adapters(std::vector<gpu::AdapterInfo> adapters) {
  std::stable_sort(adapters.begin(), adapters.end(), [](const gpu::AdapterInfo& a, const gpu::AdapterInfo& b) {
    return adapter_order_key(a) < adapter_order_key(b);
  });
  return adapters;
}

Result<gpu::Device> open_device_from(std::vector<gpu::AdapterInfo> adapters, const RequestDevice& request) {
  if (!request) return fail(Error("no way to open a graphics device").context(kNoGraphicsCard));
  Error last("no graphics adapter");
  for (const gpu::AdapterInfo& adapter : order_adapters(std::move(adapters))) {
    auto device = request(adapter);
    if (device) return device;
    last = std::move(device.error()).context("creating GPU device");
  }
  return fail(std::move(last).context(kNoGraphicsCard));
}

namespace {

// Devices kept between preview builds, a few per drawing screen. A device
// keeps the driver's code for every program it drew with, so the builds
// after the first on a kept device compile nothing. One is free when
// nothing but this list holds it and it can be made current here (the
// build before let go of it).
constexpr std::size_t kKeptPerScreen = 3;

struct KeptDevices {
  std::mutex mutex;
  std::vector<std::vector<gpu::Device>> screens;
};

KeptDevices& kept_devices() {
  static KeptDevices kept;
  return kept;
}

}  // namespace

Result<gpu::Device> open_device(unsigned screen, KeepDevice keep) {
  const unsigned screens = std::max(gpu::drawing_screens(), 1u);
  const bool light = screen == kLightScreen && gpu::has_light_screen();
  const bool own = screen == kScreenOfItsOwn;
  screen = light ? screens : screen == kLightScreen || own ? 0 : screen % screens;
  auto request = [screen, light, own](const gpu::AdapterInfo&) {
    // This build reaches one adapter, the one EGL gives.
    gpu::DeviceOptions options{"compositor"};
    options.screen = screen;
    options.light = light;
    options.own_screen = own;
    return gpu::Device::request(options);
  };
  if (keep == KeepDevice::No || own) return open_device_from(gpu::enumerate_adapters(gpu::choose_backends()), request);
  KeptDevices& kept = kept_devices();
  std::lock_guard lock(kept.mutex);
  // The light screen's devices are kept after the drawing screens'.
  if (kept.screens.size() < screens + 1) kept.screens.resize(screens + 1);
  std::vector<gpu::Device>& list = kept.screens[screen];
  for (auto it = list.begin(); it != list.end();) {
    if (it->state().use_count() != 1) {
      ++it;
    } else if (it->make_current()) {
      return *it;
    } else {
      // Nothing else holds it, yet its context is still current on some
      // thread (a render that ended without letting go): it makes room.
      it = list.erase(it);
    }
  }
  auto made = open_device_from(gpu::enumerate_adapters(gpu::choose_backends()), request);
  if (made && list.size() < kKeptPerScreen) list.push_back(*made);
  return made;
}

HeapBackAfterRender::~HeapBackAfterRender() { heap::give_back(); }

Result<compositor::Compositor> compositor_with_own_device(std::uint32_t width, std::uint32_t height,
                                                          unsigned screen) {
  PV_TRY_ASSIGN(gpu::Device device, open_device(screen, KeepDevice::No));
  return compositor::Compositor::create(device, width, height);
}

Result<compositor::Compositor> compositor_for_export_worker(std::uint32_t width, std::uint32_t height, unsigned k) {
  const unsigned screens = std::max(gpu::drawing_screens(), 1u);
  auto request = [k, screens](const gpu::AdapterInfo&) {
    gpu::DeviceOptions options{"compositor"};
    options.screen = k % screens;
    options.own_screen = true;
    options.at_callers_priority = true;
    return gpu::Device::request(options);
  };
  PV_TRY_ASSIGN(gpu::Device device, open_device_from(gpu::enumerate_adapters(gpu::choose_backends()), request));
  return compositor::Compositor::create(device, width, height);
}

namespace {

void add_warning(ScenePictures& out, const char* label, const std::filesystem::path& path, const Error& e) {
  std::string w = fmt::format("{} {} skipped: {}", label, path.string(), e.to_string());
  palvoro::log::print("compositor: warning: %s\n", w.c_str());
  out.warnings.push_back(std::move(w));
}

}  // namespace

ScenePictures load_scene_pictures(const Scene& scene) {
  ScenePictures out;
  const Background& bg = scene.style.background;
  if (const auto* image = bg.as<Background::Image>()) {
    if (!image->path.empty()) {
      auto pic = images::load_picture(image->path);
      if (pic) out.background = std::move(*pic);
      else add_warning(out, "background image", image->path, pic.error());
    }
  } else {
    // Wallpapers and the desktop picture log their own failures.
    out.background = background::picture(bg);
  }
  if (const auto* image = scene.style.camera.background.as<CameraBackground::Image>(); image && !image->path.empty()) {
    auto pic = images::load_picture(image->path);
    if (pic) out.camera_background = std::move(*pic);
    else add_warning(out, "camera background", image->path, pic.error());
  }
  return out;
}

std::vector<std::string> check_logos(const Scene& scene) {
  std::vector<std::string> warnings;
  if (!scene.callouts) return warnings;
  const SlideBranding& b = scene.style.slide_branding;
  const SlideBrandingView branding{b.logo, b.include_pages, b.on_every_slide};
  // A logo's size does not change whether it can be read.
  std::set<std::tuple<std::filesystem::path, bool, LogoPosition>> seen;
  auto check = [&](const Logo& logo) {
    if (!seen.emplace(logo.path, logo.legacy_image, logo.position).second) return;
    auto loaded = logos::load_logo(logos::LogoFile{logo.path, logo.legacy_image}, 128);
    if (!loaded) warnings.push_back(fmt::format("Logo {} skipped: {}", logo.path.string(), loaded.error().to_string()));
  };
  for (const SlideItem& slide : scene.callouts->slides) {
    const SlideItem drawn = SlideItem::with_shared_elements(slide, branding, scene.callouts->project_folder);
    if (drawn.logo.mode == SlideLogoMode::Custom) check(drawn.logo.logo);
  }
  return warnings;
}

Result<std::vector<std::string>> prepare_compositor(compositor::Compositor& compositor, const Scene& scene) {
  ScenePictures pictures = load_scene_pictures(scene);
  std::vector<std::string> warnings = std::move(pictures.warnings);
  for (std::string& w : check_logos(scene)) warnings.push_back(std::move(w));
  if (pictures.background) PV_TRY(compositor.set_background_image(*pictures.background));
  // An unreadable pointer picture fails the export before it starts.
  PV_TRY(compositor.load_pointer_pictures(scene));
  if (pictures.camera_background) PV_TRY(compositor.camera_layer().set_background(*pictures.camera_background));
  return warnings;
}

}  // namespace palvoro::exporting
