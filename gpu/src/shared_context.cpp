#include "gpu/src/shared_context.h"

#include "gpu/src/gl_objects.h"

namespace palvoro::gpu {

Result<Device> request_sharing(const ShareGroup& group, const std::string& label) {
  if (!group) return fail("requesting a GPU device: the window has no EGL context to share", ErrorKind::Unsupported);
  DeviceOptions options;
  options.label = label;
  options.share_display = group.display;
  options.share_context = group.context;
  return Device::request(options);
}

std::uint32_t gl_texture_name(const Texture& texture) { return texture ? texture.impl()->name : 0; }

Result<std::shared_ptr<SubmitFence>> SubmitFence::after_submits(const Device& device) {
  if (!device) return fail("fencing GPU work: no device");
  if (!device.state()->current()) return fail("fencing GPU work: the GPU device is in use on another thread");
  std::shared_ptr<SubmitFence> fence(new SubmitFence());
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (!sync) return fail("fencing GPU work: no fence could be made");
  // Flushed, so that a wait in another context cannot wait forever.
  glFlush();
  fence->sync_ = sync;
  fence->state_ = device.state();
  return fence;
}

SubmitFence::~SubmitFence() {
  // Deleted through the device's own context: it is in the share group
  // whatever else is current here.
  if (sync_ && state_ && state_->current()) glDeleteSync(static_cast<GLsync>(sync_));
}

void release_current_context() {
  EGLDisplay d = eglGetCurrentDisplay();
  if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace palvoro::gpu
