#pragma once
// The OpenGL objects behind the layer's handles. Private to gpu/.

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/src/cancel.h"
#include "gpu/src/gpu.h"

namespace palvoro::gpu {

// What tells two pipeline descriptions apart: both stages' sources and
// defines (hashed), the target, the blend and the sampler bindings.
struct ProgramKey {
  std::uint64_t vertex = 0;
  std::uint64_t fragment = 0;
  TextureFormat target = TextureFormat::Rgba8Unorm;
  Blend blend = Blend::None;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> samplers;
  bool operator<(const ProgramKey& o) const {
    return std::tie(vertex, fragment, target, blend, samplers) <
           std::tie(o.vertex, o.fragment, o.target, o.blend, o.samplers);
  }
};

struct DeviceState {
  EGLDisplay display = EGL_NO_DISPLAY;
  // Set when `display` is a screen of the device's own (given back as the
  // device goes).
  bool own_screen = false;
  EGLContext context = EGL_NO_CONTEXT;
  AdapterInfo adapter;
  GLint max_side = 0;
  GLint max_side_3d = 0;
  GLuint empty_vao = 0;
  bool norm16 = true;
  // The driver's program binary formats (0: none) and its identity, which
  // binaries are kept under.
  GLint binary_formats = 0;
  std::string driver;
  // Every program linked on this device, kept for its life: a pipeline
  // asked for again (by the next compositor on the device) is the same
  // program, with the driver's code for it already made.
  std::map<ProgramKey, GLuint> programs;
  // How many of them this device compiled and linked itself (read from
  // other threads: the window sums up a preview's play with it).
  std::atomic<std::uint64_t> linked{0};
  // The states (`EncoderImpl::draw_states`) of the draws submitted so far.
  std::set<std::uint64_t> drawn_states;
  // How many textures were made on it (read from other threads).
  std::atomic<std::uint64_t> textures_made{0};
  // The threads of its screen that shade its draws (none known: a
  // graphics card, or a screen that shades on the drawing thread), whose
  // progress a wait for its work watches.
  std::vector<int> rasteriser_threads;
  // Flags that end a wait for its work early (Device::stop_waits_when).
  std::vector<CancelFlag> wait_stops;
  // Submissions stopped at a program not made yet (NoLinksHere).
  std::atomic<std::uint64_t> left_unlinked{0};

  ~DeviceState();
  // True when the context is current on this thread (made so if needed).
  bool current() const;
};

// A fence set after the submit whose work last wrote a buffer.
struct Fence {
  GLsync sync = nullptr;
  std::shared_ptr<DeviceState> state;
  ~Fence();
};

struct TextureImpl {
  std::shared_ptr<DeviceState> state;
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  TextureDesc desc;
  ~TextureImpl();
};

struct ViewImpl {
  std::shared_ptr<TextureImpl> texture;
  GLuint name = 0;  // the texture itself for the default view
  bool owned = false;
  std::uint32_t base_level = 0;
  std::uint32_t level_count = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  GLuint fbo = 0;  // made the first time the view is drawn to
  ~ViewImpl();
};

struct BufferImpl {
  std::shared_ptr<DeviceState> state;
  GLuint name = 0;
  std::string label;
  std::uint64_t size = 0;
  std::uint32_t usage = 0;
  std::shared_ptr<Fence> written;  // the last submit that copied into it
  ~BufferImpl();
};

struct SamplerImpl {
  std::shared_ptr<DeviceState> state;
  GLuint name = 0;
  std::uint64_t modes = 0;  // its filters and wrapping, as one number
  ~SamplerImpl();
};

// A program the process holds a binary of, made on its device when first
// drawn (or asked about): both stages' whole texts and what they are kept
// under.
struct PendingProgram {
  ProgramKey key;
  std::string vertex, fragment;
  std::uint64_t vertex_hash = 0, fragment_hash = 0;
};

struct PipelineImpl {
  std::shared_ptr<DeviceState> state;
  GLuint program = 0;  // owned by the device's program list; 0 while pending
  std::shared_ptr<const PendingProgram> pending;
  std::string label;
  TextureFormat target = TextureFormat::Rgba8Unorm;
  Blend blend = Blend::None;
  std::vector<TextureSampler> texture_samplers;
  std::uint64_t key_hash = 0;  // its ProgramKey as one number
};

struct EncoderImpl {
  std::shared_ptr<DeviceState> state;
  std::string label;
  // Each command returns an error text, or "" when it ran.
  std::vector<std::function<std::string()>> commands;
  std::vector<std::shared_ptr<BufferImpl>> written_buffers;
  std::string error;  // first recording error
  // Render pass state while commands run.
  std::shared_ptr<PipelineImpl> pipeline;
  // What the commands recorded so far draw with, for the names and areas
  // of the measuring mode (command_timing.h).
  std::string recording_pass, recording_program;
  double target_pixels = 0, scissor_pixels = 0;
  // The state each recorded draw is in, as one number: its pipeline, its
  // target's form and, for each picture it reads, the picture's form and
  // shape and the sampler's modes. A driver that shades on the processor
  // makes a draw's code for each such state at the first draw in it.
  std::shared_ptr<PipelineImpl> recording_pipeline;
  TextureFormat recording_target = TextureFormat::Rgba8Unorm;
  std::vector<BindGroupEntry> recording_entries;
  std::vector<std::uint64_t> draw_states;
  bool corners_only = false;  // CommandEncoder::shade_corners_only
  std::optional<SharedStates> shared;  // CommandEncoder::draw_shared
  std::optional<CancelFlag> stop;  // CommandEncoder::stop_when
  // A draw's program was not made yet, under NoLinksHere: the submission
  // stops there.
  bool left_unlinked = false;
};

struct FormatInfo {
  GLenum internal;
  GLenum format;  // transfer format
  GLenum type;
  std::uint32_t bytes;
};
FormatInfo format_info(TextureFormat f);

}  // namespace palvoro::gpu
