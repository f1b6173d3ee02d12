#pragma once
// Devices that share textures with a window's own OpenGL context, and what
// handing a texture over to that window needs: the texture's GL name, a
// fence after the work that drew it, and letting go of a context on a
// worker thread so that another thread can make it current.

#include <cstdint>
#include <memory>

#include "base/src/error.h"
#include "gpu/src/gpu.h"

namespace palvoro::gpu {

// The EGL display and context of a window's OpenGL context, as opaque
// handles (EGLDisplay, EGLContext).
struct ShareGroup {
  void* display = nullptr;
  void* context = nullptr;
  explicit operator bool() const { return display != nullptr && context != nullptr; }
};

// A device on the window's EGL display in its share group: a surfaceless
// OpenGL 4.5 core context of its own, so its textures can be painted by the
// window. Errors as `Device::request`, plus an empty share group.
Result<Device> request_sharing(const ShareGroup& group, const std::string& label = "palvoro");

// The OpenGL name of the texture (valid in every context of its share group).
std::uint32_t gl_texture_name(const Texture& texture);

// A fence put into the device's command stream after everything submitted so
// far, and flushed, so that another context of the group can wait for it.
// Deleted when the last holder lets go.
class SubmitFence {
 public:
  static Result<std::shared_ptr<SubmitFence>> after_submits(const Device& device);
  ~SubmitFence();
  SubmitFence(const SubmitFence&) = delete;
  SubmitFence& operator=(const SubmitFence&) = delete;
  // The GLsync, for a wait in another context of the group.
  const void* handle() const { return sync_; }

 private:
  SubmitFence() = default;
  void* sync_ = nullptr;
  std::shared_ptr<DeviceState> state_;
};

// Lets go of whatever context is current on the calling thread (a worker
// that made a device hands it to the UI thread this way).
void release_current_context();

}  // namespace palvoro::gpu
