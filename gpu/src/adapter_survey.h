#pragma once
// The survey of graphics adapters made when the program starts: what each
// back end reaches and the back ends chosen from it.

#include <functional>
#include <optional>
#include <vector>

#include "gpu/src/gpu.h"

namespace palvoro::gpu {

// The device type of each adapter the given back ends reach, in the order
// the layer lists them.
std::vector<DeviceType> adapter_kinds(BackendSet backends);

// The back ends this build can draw with: OpenGL only. A survey reports
// Direct3D 12 and Vulkan as absent (no adapter is ever found through them).
BackendSet built_backends();

// The start-up survey: the adapters found through Direct3D 12 and Vulkan
// and, only when none of those is a graphics card, through OpenGL, with
// the back ends chosen from them.
struct AdapterSurvey {
  BackendSet built;
  std::vector<DeviceType> primary;
  std::optional<std::vector<DeviceType>> opengl;  // not asked when a card was found
  BackendChoice choice;
};
using ListAdapterKinds = std::function<std::vector<DeviceType>(BackendSet)>;
AdapterSurvey survey_adapters(const ListAdapterKinds& kinds = adapter_kinds);

}  // namespace palvoro::gpu
