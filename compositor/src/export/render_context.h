#pragma once
// What every offline render needs before its first frame: a GPU device of
// its own (adapters tried best first), a compositor of the output size on
// it, and that compositor given the scene's pictures (background, camera
// background, the recording's pointer images) with unusable logos found
// ahead. A render's device goes when the render ends; the programs it drew
// with stay in the process's program store, so the next render links none.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/pictures/picture.h"
#include "compositor/src/scene/scene.h"
#include "gpu/src/gpu.h"

namespace palvoro::exporting {

inline constexpr const char* kNoGraphicsCard = "Palvoro couldn’t find a graphics card to draw the video with";

// Lower sorts first: discrete 0, integrated 1, virtual 2, other 3, CPU 4;
// then Direct3D 12 0, Vulkan 1, every other back end 2.
std::pair<int, int> adapter_order_key(const gpu::AdapterInfo& adapter);
// Stable: adapters with equal keys keep the order they were listed in.
std::vector<gpu::AdapterInfo> order_adapters(std::vector<gpu::AdapterInfo> adapters);

using RequestDevice = std::function<Result<gpu::Device>(const gpu::AdapterInfo&)>;
// The first device that one of the adapters (best first) gives. When none
// does, the last failure (or "no graphics adapter") under kNoGraphicsCard.
Result<gpu::Device> open_device_from(std::vector<gpu::AdapterInfo> adapters, const RequestDevice& request);
// A device on the process's back ends, made on drawing screen `screen`
// (gpu::DeviceOptions::screen), current on the calling thread.
//
// KeepDevice::No: always a new one, which goes with its last handle, and
// with it everything the driver holds for it. Every render that ends (an
// export, a GIF, stills, the wallpaper gallery's thumbnails) asks for one:
// a context that has drawn frames keeps some of their textures' storage
// after they are deleted (the driver lets go of it only with the context),
// about 40 MB at 1080p besides its shaders' code, so a device kept after a
// render would hold that for the rest of the run.
//
// KeepDevice::ForLaterRenders (the editor's preview, which is made again
// whenever the stage changes): one kept from an earlier build when one is
// free, else a new one (kept, a few per screen). A build hands its device
// back by dropping every handle to it, with its context let go of
// (gpu::release_current_context) on the thread that used it last.
//
// kLightScreen: the process's light screen (gpu::start_light_screen) when
// it has one, else screen 0.
//
// kScreenOfItsOwn: a screen no other device draws on while this one lives
// (gpu::DeviceOptions::own_screen), where one can be had, else screen 0;
// always a new device. For renders that may run beside an export's workers
// (stills an agent asks for, a GIF, the gallery's thumbnails): the
// processor's driver must not have two of them drawing on one screen.
enum class KeepDevice { ForLaterRenders, No };
inline constexpr unsigned kLightScreen = ~0u;
inline constexpr unsigned kScreenOfItsOwn = ~0u - 1;
Result<gpu::Device> open_device(unsigned screen = 0, KeepDevice keep = KeepDevice::ForLaterRenders);
// A device of its own (`open_device` with KeepDevice::No), then a
// compositor of width × height on it: the device goes with the compositor.
// An export's workers name their drawing screens; every other render is on
// a screen of its own.
Result<compositor::Compositor> compositor_with_own_device(std::uint32_t width, std::uint32_t height,
                                                          unsigned screen = kScreenOfItsOwn);

// A compositor of width × height for an export's drawing worker `k`, on a
// device of its own: on a screen of its own whose rasteriser threads run
// at the calling thread's priority (the export's, so that every worker's
// shading gives way alike), where the process can have one, else on
// drawing screen k.
Result<compositor::Compositor> compositor_for_export_worker(std::uint32_t width, std::uint32_t height, unsigned k);

// Gives the pages a render freed back to the system when it goes out of
// scope: declared first in a render, it runs once every thread and buffer of
// the render is gone. A render's threads free megabytes each into arenas of
// their own, which the allocator keeps for threads that no longer run.
struct HeapBackAfterRender {
  HeapBackAfterRender() = default;
  HeapBackAfterRender(const HeapBackAfterRender&) = delete;
  HeapBackAfterRender& operator=(const HeapBackAfterRender&) = delete;
  ~HeapBackAfterRender();
};

struct ScenePictures {
  std::vector<std::string> warnings;
  std::optional<RgbaPicture> background;
  std::optional<RgbaPicture> camera_background;
};

// The background and camera background pictures; a picture that cannot be
// read becomes a warning (also written to standard error). Never fails.
ScenePictures load_scene_pictures(const Scene& scene);

// The logos the scene's slides draw, each distinct one loaded once; a logo
// that cannot be loaded becomes a warning.
std::vector<std::string> check_logos(const Scene& scene);

// Gives the compositor what the scene needs before its first frame; the
// warnings an export shows as its notes.
Result<std::vector<std::string>> prepare_compositor(compositor::Compositor& compositor, const Scene& scene);

}  // namespace palvoro::exporting
