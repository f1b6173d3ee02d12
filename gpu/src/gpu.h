#pragma once
// Our GPU layer: devices, textures, buffers, samplers, bind groups, render
// pipelines and command encoders, on OpenGL 4.5 core through EGL.
//
// Conventions shared by every back end we may add:
// - Rows run top to bottom: row 0 of a texture is the top of the picture, a
//   fragment's position has y pointing down, and readback returns the top row
//   first (no flips anywhere).
// - Shader programs are GLSL 4.50 bodies without a `#version` line; uniform
//   blocks are std140 and bound at their binding numbers; a texture binding n
//   is texture unit n, and a pipeline says which sampler binding each texture
//   binding is read through.
// - A device is used from one thread at a time (`make_current` moves it).
// This header includes no GL or EGL header.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"

namespace palvoro::gpu {

// ---- back ends and adapters ----------------------------------------------

enum class Backend : std::uint8_t { Direct3D12, Vulkan, OpenGL };

struct BackendSet {
  bool direct3d12 = false;
  bool vulkan = false;
  bool opengl = false;
  bool contains(Backend b) const;
  friend bool operator==(const BackendSet&, const BackendSet&) = default;
};

enum class DeviceType : std::uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct AdapterInfo {
  std::string name;    // the renderer's name ("llvmpipe (LLVM 15.0.7, 256 bits)")
  std::string driver;  // the driver's version text
  DeviceType type = DeviceType::Other;
  Backend backend = Backend::OpenGL;
};

// The line written when OpenGL joins the set.
inline constexpr const char* kOpenGlDrawsLine =
    "gpu: drawing through OpenGL";

struct BackendChoice {
  BackendSet set;
  bool warn = false;  // write kOpenGlDrawsLine
};

// Evaluated once per process (later calls return the stored set); writes the
// line to standard error when the choice says so.
BackendSet choose_backends();

// The adapters reachable through the given back ends. Only OpenGL exists on
// this build; it reports the one adapter EGL gives (on these machines a CPU
// adapter). Empty when EGL cannot start.
std::vector<AdapterInfo> enumerate_adapters(BackendSet backends);

// ---- formats and usages ---------------------------------------------------

enum class TextureFormat : std::uint8_t {
  Rgba8Unorm,
  Rgba8UnormSrgb,
  // Stored as sRGB RGBA: uploads and readbacks swap blue and red.
  Bgra8UnormSrgb,
  Rgba16Float,
  R8Unorm,
  Rg8Unorm,
  R16Unorm,
  Rg16Unorm,
  // Four unsigned 32-bit integers a texel, for values a shader packs itself:
  // read with texelFetch through a usampler, never filtered, drawn to from a
  // uvec4 output.
  Rgba32Uint,
  // Four 32-bit floats a texel: filtered taps need no conversion from half
  // floats, which makes them cheaper on a processor-shaded device.
  Rgba32Float,
};

// The format holds integers (no sampler filters it, a clear gives integers).
bool is_integer_format(TextureFormat format);

std::uint32_t bytes_per_texel(TextureFormat format);
const char* format_name(TextureFormat format);

namespace texture_usage {
inline constexpr std::uint32_t kCopySrc = 1;
inline constexpr std::uint32_t kCopyDst = 2;
inline constexpr std::uint32_t kTextureBinding = 4;
inline constexpr std::uint32_t kRenderAttachment = 8;
}  // namespace texture_usage

namespace buffer_usage {
inline constexpr std::uint32_t kMapRead = 1;
inline constexpr std::uint32_t kCopySrc = 2;
inline constexpr std::uint32_t kCopyDst = 4;
inline constexpr std::uint32_t kUniform = 8;
}  // namespace buffer_usage

// Row length in a buffer that a texture copy writes: 4 × width rounded up to
// 256 bytes for 4-byte texels; in general bytes_per_texel × width rounded up.
std::uint32_t padded_row_bytes(std::uint32_t width, std::uint32_t texel_bytes = 4);

// Mip levels of a chain for a w × h texture, capped (a 0 side counts as 1).
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height, std::uint32_t cap);

// ---- objects ----------------------------------------------------------------

struct DeviceState;
struct TextureImpl;
struct ViewImpl;
struct BufferImpl;
struct SamplerImpl;
struct PipelineImpl;
struct EncoderImpl;

enum class TextureDimension : std::uint8_t { D2, D3 };

struct TextureDesc {
  std::string label;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  std::uint32_t depth = 1;  // layers of a 3-D texture
  std::uint32_t mip_levels = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::uint32_t usage = 0;
  TextureDimension dimension = TextureDimension::D2;
  // Lets views be made in the sRGB twin of an Rgba8Unorm texture.
  bool srgb_view = false;
  // Lets views be made in the Rgba8Unorm twin of an Rgba8UnormSrgb texture:
  // R'G'B' bytes written as they are into a texture that copies to an sRGB
  // target at memory speed (a copy between the twins is a drawn blit).
  bool byte_view = false;
};

class Texture;

class TextureView {
 public:
  TextureView() = default;
  explicit operator bool() const { return impl_ != nullptr; }
  std::uint32_t width() const;   // of the view's first level
  std::uint32_t height() const;
  TextureFormat format() const;
  std::uint32_t base_level() const;
  // The texture the view shows (for copies; its own default view is not set).
  Texture texture() const;
  const std::shared_ptr<ViewImpl>& impl() const { return impl_; }

 private:
  friend class Texture;
  friend class Device;
  std::shared_ptr<ViewImpl> impl_;
};

struct ViewDesc {
  std::uint32_t base_level = 0;
  std::uint32_t level_count = 0;  // 0: every level from base_level on
  bool srgb = false;              // the sRGB twin of an Rgba8Unorm texture
  bool bytes = false;             // the Rgba8Unorm twin of an Rgba8UnormSrgb texture
};

class Texture {
 public:
  Texture() = default;
  explicit operator bool() const { return impl_ != nullptr; }
  const std::string& label() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  std::uint32_t depth() const;
  std::uint32_t mip_levels() const;
  TextureFormat format() const;
  std::uint32_t usage() const;
  // The view of every level in the texture's own format.
  TextureView default_view() const;
  Result<TextureView> create_view(const ViewDesc& desc) const;
  const std::shared_ptr<TextureImpl>& impl() const { return impl_; }

 private:
  friend class Device;
  friend class TextureView;
  std::shared_ptr<TextureImpl> impl_;
  TextureView default_view_;
};

class Buffer {
 public:
  Buffer() = default;
  explicit operator bool() const { return impl_ != nullptr; }
  const std::string& label() const;
  std::uint64_t size() const;
  std::uint32_t usage() const;
  const std::shared_ptr<BufferImpl>& impl() const { return impl_; }

 private:
  friend class Device;
  std::shared_ptr<BufferImpl> impl_;
};

enum class FilterMode : std::uint8_t { Nearest, Linear };
enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };

struct SamplerDesc {
  std::string label;
  FilterMode mag = FilterMode::Linear;
  FilterMode min = FilterMode::Linear;
  FilterMode mipmap = FilterMode::Nearest;
  AddressMode address = AddressMode::ClampToEdge;
};

class Sampler {
 public:
  Sampler() = default;
  explicit operator bool() const { return impl_ != nullptr; }
  const std::shared_ptr<SamplerImpl>& impl() const { return impl_; }

 private:
  friend class Device;
  std::shared_ptr<SamplerImpl> impl_;
};

struct BufferBinding {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;  // 0: to the end
};

struct BindGroupEntry {
  std::uint32_t binding = 0;
  std::variant<BufferBinding, TextureView, Sampler> resource;
};

class BindGroup {
 public:
  BindGroup() = default;
  const std::string& label() const { return label_; }
  const std::vector<BindGroupEntry>& entries() const { return entries_; }

 private:
  friend class Device;
  std::string label_;
  std::vector<BindGroupEntry> entries_;
};

enum class Blend : std::uint8_t {
  None,
  // source × constant + destination × (1 − constant), colour and alpha
  Constant,
  // premultiplied over: source + destination × (1 − source alpha)
  PremultipliedOver,
  // straight alpha over: colour by source alpha, alpha as premultiplied over
  AlphaOver,
  // premultiplied multiply: source × destination + destination × (1 − source alpha)
  Multiply,
  // premultiplied screen: source × (1 − destination) + destination
  Screen,
};

struct TextureSampler {
  std::uint32_t texture_binding = 0;
  std::uint32_t sampler_binding = 0;
};

struct RenderPipelineDesc {
  std::string label;
  // GLSL 4.50 bodies without `#version`; each define becomes `#define <text>`
  // at the top of both stages (one compiled variant per define set).
  std::string vertex_source;
  std::string fragment_source;
  std::vector<std::string> defines;
  TextureFormat target = TextureFormat::Rgba8Unorm;
  Blend blend = Blend::None;
  // Which sampler binding each texture binding is read through.
  std::vector<TextureSampler> texture_samplers;
};

struct BlockMember {
  std::string name;  // as the program names it ("u.clicks[0]" is "Uniforms.clicks[0]")
  std::uint32_t offset = 0;
};

struct BlockLayout {
  std::uint32_t size = 0;
  std::vector<BlockMember> members;
};

class RenderPipeline {
 public:
  RenderPipeline() = default;
  explicit operator bool() const { return impl_ != nullptr; }
  // The layout the compiled program gives a uniform block, to check it
  // against the records written into it.
  Result<BlockLayout> uniform_block(const std::string& block) const;
  const std::shared_ptr<PipelineImpl>& impl() const { return impl_; }

 private:
  friend class Device;
  std::shared_ptr<PipelineImpl> impl_;
};

enum class LoadOp : std::uint8_t { Clear, Load };

struct ColorAttachment {
  TextureView view;  // a single-level view (its first level is drawn to)
  LoadOp load = LoadOp::Clear;
  std::array<float, 4> clear{0, 0, 0, 0};  // linear; sRGB targets encode it
};

class CommandEncoder;

// Recorded into its encoder; runs when the encoder's work is submitted.
class RenderPass {
 public:
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(const BindGroup& group);
  void set_blend_constant(std::array<float, 4> c);
  // Both in target pixels, rows counted from the top.
  void set_viewport(float x, float y, float width, float height);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1);

 private:
  friend class CommandEncoder;
  explicit RenderPass(std::shared_ptr<EncoderImpl> e) : enc_(std::move(e)) {}
  std::shared_ptr<EncoderImpl> enc_;
};

struct TextureCopy {
  Texture texture;
  std::uint32_t level = 0;
  std::uint32_t x = 0, y = 0;
};

struct BufferCopy {
  Buffer buffer;
  std::uint64_t offset = 0;
  std::uint32_t bytes_per_row = 0;  // a multiple of 256
  std::uint32_t rows_per_image = 0;
};

// The states of draws (CommandEncoder::draws_new_states) that devices
// drawing the same frames share out (CommandEncoder::draw_shared). Copies
// share one set; safe to use from any thread.
class SharedStates {
 public:
  SharedStates();
  // Whether the state is `owner`'s: taken by it now or earlier.
  bool take(std::uint64_t state, const void* owner) const;

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

// Work recorded now and run at submit; an encoder dropped unsubmitted runs
// nothing. Errors found while recording are reported by finish().
class CommandEncoder {
 public:
  CommandEncoder() = default;
  const std::string& label() const;
  RenderPass begin_render_pass(const std::string& label, const ColorAttachment& color);
  void copy_texture_to_buffer(const TextureCopy& src, const BufferCopy& dst, std::uint32_t width,
                              std::uint32_t height);
  void copy_texture_to_texture(const TextureCopy& src, const TextureCopy& dst, std::uint32_t width,
                               std::uint32_t height);
  std::size_t recorded() const;  // commands so far
  // Whether a draw recorded so far is in a state (its program, target and
  // blend, the forms of the pictures it reads and their samplers) that no
  // draw submitted on the encoder's device was in: a driver that shades on
  // the processor makes the code of each such state at its first draw.
  bool draws_new_states() const;
  // From here on each draw recorded shades only a corner of its target, a
  // few pixels: work drawn only so that the driver makes the code of each
  // state drawn in, not to be shown.
  void shade_corners_only();
  // From here on a draw is drawn only when its state is this device's
  // among `states`: the first device to come to a draw in a state takes
  // it, the others leave such draws out (counting the state as drawn, its
  // code made). Devices drawing the same frames so make each state's code
  // once between them, each as much as it gets to.
  void draw_shared(const SharedStates& states);
  // Its submission stops between two commands once `cancel` is set: the
  // rest is not drawn, and its states are not counted as drawn.
  void stop_when(const CancelFlag& cancel);

 private:
  friend class Device;
  friend class Queue;
  std::shared_ptr<EncoderImpl> impl_;
};

class Queue {
 public:
  // Queue writes happen before the work of any later submit.
  Status write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);
  // Rows of `bytes_per_row` bytes (at least the texel bytes of `width`); for
  // Bgra8UnormSrgb the bytes are blue, green, red, alpha.
  Status write_texture(const TextureCopy& dst, std::span<const std::uint8_t> bytes,
                       std::uint32_t bytes_per_row, std::uint32_t width, std::uint32_t height,
                       std::uint32_t depth = 1);
  // Runs the encoder's work; the encoder is empty afterwards.
  Status submit(CommandEncoder& encoder);

 private:
  friend class Device;
  std::shared_ptr<DeviceState> state_;
};

struct DeviceOptions {
  std::string label = "palvoro";
  // When set (an EGLDisplay and an EGLContext), the device is made on that
  // display in the context's share group instead of on the surfaceless
  // platform, so that its textures are the window's too (shared_context.h).
  void* share_display = nullptr;
  void* share_context = nullptr;
  // Which of the process's drawing screens the device is made on (taken
  // modulo drawing_screens()). On a device that shades on the processor the
  // contexts of one screen draw one at a time, each draw spread over that
  // screen's threads; devices on different screens draw at the same time.
  unsigned screen = 0;
  // On the light screen when the process started one (start_light_screen),
  // else on `screen`.
  bool light = false;
  // On a screen no other device draws on while this one lives, for devices
  // that draw beside others (the preparations behind a preview, a render
  // beside an export's workers). The processor's driver reads every context
  // of a screen each time one of them hands a texture or buffer to the
  // processor, while their own threads change what it reads; two such
  // devices on one screen can crash the process. A screen of its own is on an X connection of its own;
  // where none can be opened (no X display, or twelve such screens taken)
  // or the device draws on a graphics card, the device is made on `screen`.
  bool own_screen = false;
  // With `own_screen`: every draw the device submits shades a corner only
  // (CommandEncoder::shade_corners_only), if it submits any. It takes one
  // of the screens start_own_screens opened, which shade on the thread that
  // draws, where one is free; a device that shades whole pictures never does.
  bool shades_corners_only = false;
  // With `own_screen`: a screen whose rasteriser threads run at the calling
  // thread's priority (its nice value), or one whose threads have not
  // started yet (they start at the priority of the thread that makes the
  // screen's first context, and keep it). For work that must draw at its
  // own priority on every screen it uses, such as an export's workers.
  bool at_callers_priority = false;
};

// How many independent drawing screens this process can open (at least one).
unsigned drawing_screens();

// A drawing screen beside the others for small pictures drawn often (the
// editor's playing preview), with `threads` rasteriser threads. A screen
// that draws on the processor wakes every one of its threads for each pass
// and waits for them all, whatever the pass covers, so a frame made of many
// small passes costs several times less on a screen of a few threads; the
// exports' screens keep one a core. The driver reads the count only from
// the environment, as the screen starts: this sets it for that moment, so
// it must run before the process starts any thread. The screen is made on
// `x_display` (an X Display*, kept open for the process's life), a display
// of its own whatever the other screens are. Nothing is made (false) when
// the user chose the driver's thread count, the display draws on a graphics
// card, or EGL cannot start there.
bool start_light_screen(void* x_display, unsigned threads);
bool has_light_screen();

// Starts the first drawing screen (the one every device draws on unless
// it asks for another) now, with `threads` rasteriser threads instead of
// the driver's own one a processor the process may run on: for a process
// whose CPU quota grants it fewer cores than that. The same rules as
// start_light_screen: before any thread, not when the user chose the
// count. False when it was not started here with that count (it was
// started before, or EGL cannot start).
bool start_first_screen(unsigned threads);

// The same for the screen of an X connection a window library opened
// (`x_display`, its Display*), before it starts EGL there: the library's
// own start later finds this screen already started, with `threads`
// rasteriser threads, and its windows draw on it. Kept started for the
// process's life (the library ends it as it ends). The same rules as
// start_light_screen: before any thread, not when the user chose the count,
// not on a graphics card.
bool start_window_screen(void* x_display, unsigned threads);

// Opens up to `count` screens of a device's own (DeviceOptions::own_screen)
// now, each shading on the thread that draws instead of on rasteriser
// threads of its own, for devices that shade only corners
// (DeviceOptions::shades_corners_only), for which waking a screen's threads
// costs more than the shading. Any screen of a device's own opened later
// has the driver's own count. The driver reads the count only from the
// environment, so the same rules as start_light_screen: before the process
// starts any thread, not when the user chose the count, not on a graphics
// card, and only with an X display. The number opened.
unsigned start_own_screens(unsigned count);
// The same for screens of a device's own that shade whole pictures, each
// with `threads` rasteriser threads instead of the driver's own one a
// processor the process may run on: for a process whose CPU quota grants
// it fewer cores than that (the screens an export's workers take). The
// number opened.
unsigned start_own_screens_with_threads(unsigned count, unsigned threads);
// How many screens start_own_screens opened in this process.
unsigned own_screens_on_the_drawing_thread();

// Programs compiled and linked by every device of the process so far. A
// device links a pipeline's program once: asked for the same description
// again it hands out the program it has. Where the driver gives program
// binaries, a program is linked once for the whole process: another device
// loads the binary the first one's link left (and waits for a link in
// progress rather than making its own), and later runs of the program load
// the binaries kept in the per-user cache's "programs" folder.
std::uint64_t programs_linked();
// Programs made from such binaries instead of being linked.
std::uint64_t programs_loaded();

// While one lives on the calling thread, nothing is linked there: a
// pipeline whose program this process holds no binary of yet is left to be
// made when first drawn, and a submission that comes to a draw whose
// program is neither made on the device nor held as a binary (one another
// device is still linking included) stops there, as a cancelled one does,
// its states not counted as drawn, and the device counts it
// (`submits_left_unlinked`). For work done ahead of the frames shown, on
// their own device: a link there cannot be cut short, and the frame asked
// next would wait for it.
class NoLinksHere {
 public:
  NoLinksHere();
  ~NoLinksHere();
  NoLinksHere(const NoLinksHere&) = delete;
  NoLinksHere& operator=(const NoLinksHere&) = delete;
};
// Whether a `NoLinksHere` lives on the calling thread.
bool no_links_here();
// Where binaries are kept between runs (empty: nowhere). The binaries held
// in memory are forgotten, as at the start of a run; a program being linked
// is waited for first.
void set_program_folder(std::filesystem::path folder);

class Device {
 public:
  Device() = default;
  // A device on the surfaceless EGL platform; an error when EGL or an OpenGL
  // 4.5 core context cannot be had.
  static Result<Device> request(const DeviceOptions& options = {});

  explicit operator bool() const { return state_ != nullptr; }
  const AdapterInfo& adapter() const;
  std::uint32_t max_texture_side() const;
  std::uint32_t max_texture_side_3d() const;
  bool has_norm16() const;  // R16Unorm and Rg16Unorm can be used

  // Makes the device's context current on the calling thread.
  Status make_current() const;
  // Lets go of the device's context when it is current on the calling
  // thread (another thread may make it current then); else does nothing.
  void let_go() const;
  // A wait for this device's work (reading a buffer back) ends early, with
  // an error of kind Interrupted, once `stop` is set. Call it on the thread
  // that uses the device.
  void stop_waits_when(const CancelFlag& stop) const;
  // Whether the device's context is current on the calling thread.
  bool current_here() const;

  Queue queue() const;
  // Refuses empty or oversized textures and views of formats the texture
  // cannot have, naming the texture.
  Result<Texture> create_texture(const TextureDesc& desc) const;
  Result<Buffer> create_buffer(const std::string& label, std::uint64_t size, std::uint32_t usage) const;
  Sampler create_sampler(const SamplerDesc& desc) const;
  Result<RenderPipeline> create_render_pipeline(const RenderPipelineDesc& desc) const;
  BindGroup create_bind_group(const std::string& label, std::vector<BindGroupEntry> entries) const;
  CommandEncoder create_command_encoder(const std::string& label) const;

  // Waits for the work that wrote the buffer, then copies `rows` rows that
  // lie `padded_row` bytes apart from its start out of it: the first
  // `row_bytes` of each, packed tightly into `out`. The buffer must have the
  // map-read usage.
  Status read_rows(const Buffer& buffer, std::uint32_t padded_row, std::uint32_t row_bytes, std::uint32_t rows,
                   std::span<std::uint8_t> out) const;
  // Waits for the work submitted so far, then writes level 0 of `texture`
  // (a colour texture) into `out` as its rows top
  // to bottom without padding, exactly width × height texels: one copy,
  // where a readback buffer costs two (into the buffer, then out of it).
  Status read_texture(const Texture& texture, std::span<std::uint8_t> out) const;
  // Waits until all submitted work has finished.
  Status wait_idle() const;

  const std::shared_ptr<DeviceState>& state() const { return state_; }

 private:
  std::shared_ptr<DeviceState> state_;
};

// ---- texture records ----------------------------------------------------------

struct GpuTexture {
  Texture texture;
  TextureView view;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TextureFormat format = TextureFormat::Rgba8Unorm;
};

struct MipTexture {
  GpuTexture base;
  std::uint32_t levels = 0;
  std::vector<TextureView> level_views;
};

// A 2-D texture of one level and its default view.
Result<GpuTexture> create_texture(const Device& device, const std::string& label, std::uint32_t width,
                                  std::uint32_t height, TextureFormat format, std::uint32_t usage);
// A 2-D texture with min(floor(log2(max(w, h, 1))) + 1, cap) levels, usable
// for copies, sampling and drawing, with one view per level.
Result<MipTexture> create_mip_texture(const Device& device, const std::string& label, std::uint32_t width,
                                      std::uint32_t height, TextureFormat format, std::uint32_t level_cap);
// A render target that can be sampled and copied from; starts transparent black.
Result<GpuTexture> create_target_texture(const Device& device, const std::string& label, std::uint32_t width,
                                         std::uint32_t height, TextureFormat format);

// Makes the driver let go of what the device's last draw read and drew
// into. A driver keeps the textures and the target of the draw before until
// a later draw replaces them, deleted or not, so a device at rest that let
// go of its textures would still hold their memory. One pixel drawn from
// nothing into a target of its own replaces them; waits for the device's
// work to end.
Status release_last_draw(const Device& device);

}  // namespace palvoro::gpu
