#pragma once
// Decoded video frames on their way into the compositor: bi-planar Y'CbCr
// 4:2:0 (8- or 10-bit, video or full range) converted to R'G'B' on the GPU,
// or BGRA bytes as they are.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "compositor/src/gpu/frame_params.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

// "420f" 8-bit full range, "420v" 8-bit video range, "x420" 10-bit video
// range, "xf20" 10-bit full range, "BGRA".
enum class PixelFormat : std::uint8_t { Yuv420Full, Yuv420Video, Yuv420Video10, Yuv420Full10, Bgra };
std::optional<PixelFormat> pixel_format_from_code(std::string_view code);
bool is_yuv(PixelFormat format);

// A decoded frame as the compositor reads it: for Y'CbCr the luma plane
// (height rows of width samples), then the interleaved CbCr plane at half
// width and height; 10-bit samples are 16-bit little-endian words with the
// value in their top bits. BGRA rows are 4 × width bytes.
struct VideoFrame {
  std::span<const std::uint8_t> data;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float kr = 0.2126f;
  float kb = 0.0722f;
  PixelFormat format = PixelFormat::Bgra;
};

struct YuvParams {
  float kr = 0.2126f, kb = 0.0722f;
  bool full_range = false;
  bool ten_bit = false;
  static YuvParams of(const VideoFrame& frame);
};

// The conversion program's uniform block (72 bytes). What is the same for
// every texel of a picture is worked out here once, not by the program for
// each texel: the reciprocal of the size, the chroma's offset in texture
// coordinates and the matrix's terms (red, green and blue as the luma plus
// multiples of Cb and Cr).
struct Yuv {
  float kr = 0, kb = 0;
  float y_offset = 0, y_scale = 1, c_offset = 0, c_scale = 1;
  Vec2 size;
  Vec2 c_shift;       // the chroma's offset, in chroma texels
  Vec2 texel;         // 1 / size
  Vec2 chroma_shift;  // c_shift over the chroma plane's size
  float r_cr = 0, g_cb = 0, g_cr = 0, b_cb = 0;
  static Yuv from(const YuvParams& params, std::uint32_t width, std::uint32_t height);
};
static_assert(sizeof(Yuv) == 72);

// The processor's conversion of a frame to BGRA rows (the frame's bytes as
// they are for BGRA). A frame shorter than its size claims is refused.
Result<std::vector<std::uint8_t>> frame_to_bgra(const VideoFrame& frame);

// Texels [x0, x1) × [y0, y1) of a picture.
struct TexelRect {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  bool holds(const TexelRect& r) const { return r.empty() || (x0 <= r.x0 && y0 <= r.y0 && r.x1 <= x1 && r.y1 <= y1); }
  friend bool operator==(const TexelRect&, const TexelRect&) = default;
};

// The smallest rectangle holding both (an empty one adds nothing).
TexelRect united(const TexelRect& a, const TexelRect& b);
// The texels in both (an empty rectangle when none).
TexelRect intersection(const TexelRect& a, const TexelRect& b);
// The texels of level `level` (`width` × `height` there) made from texels
// of `r` in the first level (each texel of a level made from the 2 × 2
// under it): `r` rounded out to that level's grid.
TexelRect at_level(const TexelRect& r, std::uint32_t level, std::uint32_t width, std::uint32_t height);

// The texels of a `width` × `height` screen frame that the composite of a
// frame with these blocks can read, with a margin for its filters; nothing
// when that is not worked out here (a turned screen, a ripple, a frame that
// reads the screen's levels, a pointer effect that shows the screen behind
// it), in which case the whole frame is read.
std::optional<TexelRect> screen_texels_read(const Uniforms& u, const Visuals& v, const CursorFx& fx,
                                            std::uint32_t width, std::uint32_t height);

// Levels [first, last] of a picture's mip chain.
struct LevelSpan {
  std::uint32_t first = 0, last = 0;
  friend bool operator==(const LevelSpan&, const LevelSpan&) = default;
};

// The linear value of each 8-bit sRGB value as the texture unit decodes it,
// as a uniform block of 64 × 4 floats (value i at [i / 4][i % 4]); made by a
// pass that is submitted at once.
Result<gpu::Buffer> srgb_decoded_values(const gpu::Device& device);

// The levels of the screen texture (of `levels` levels) that the composite
// of a frame with these blocks reads, when none of them is the first: the
// one its windowed filter reads, or the two its trilinear taps fall
// between, taking the lower one too where the level is a hair from a
// power of two. Nothing when the frame reads the first level or when that
// is not worked out here (motion blur, a ripple, a turned screen, a
// pointer effect that shows the screen behind it).
std::optional<LevelSpan> screen_levels_read(const Uniforms& u, const CursorFx& fx, std::uint32_t levels);

// The texels of a `width` × `height` camera frame that the camera bubble
// of a frame with these blocks reads (its crop); nothing when it reads
// further (the blurred room behind a cut-out person).
std::optional<TexelRect> camera_texels_read(const Uniforms& u, std::uint32_t width, std::uint32_t height);

// What a conversion recorded.
struct Covered {
  // Anything was converted (for the levels, the picture anew into its
  // second level).
  bool converted = false;
  // The texels of the first level written (for the levels, over which they
  // were), when all of them held the picture before (`PartialConversion::
  // follow`): empty for none; none when any held nothing of it.
  std::optional<TexelRect> written = TexelRect{};
};

// A frame's planes uploaded, converted into its target a part at a time:
// only what a frame reads, the rest when a later frame reads it. It holds
// the planes (they are not used for another frame meanwhile) and the target.
class PartialConversion {
 public:
  // Records the conversion of the texels of `need` not converted yet: the
  // first part asked for alone, and everything left once a later frame
  // reads beyond it; and first, of the texels that hold the picture before
  // where this one differs from it (`follow`).
  Result<Covered> cover(gpu::CommandEncoder& encoder, TexelRect need);
  // Records the conversion of whatever is left.
  Result<Covered> finish(gpu::CommandEncoder& encoder) { return cover(encoder, {0, 0, width_, height_}); }
  bool complete() const { return done_.holds({0, 0, width_, height_}) && stale_.empty(); }
  const TexelRect& done() const { return done_; }
  // Levels of this picture made straight from its planes, or kept for it
  // from the picture before's made so: made from the planes again, they are
  // made in part.
  bool levels_from_planes() const { return level_ > 0 || kept_top_ > 0; }
  // The texture the frame is converted into.
  const gpu::TextureView& target() const { return target_; }
  // What `YuvConverter::cover_levels` recorded was not drawn (its encoder
  // was dropped): the levels hold nothing of this picture, nor anything
  // known of the one before.
  void forget_levels() { level_ = top_ = kept_top_ = 0; }
  // This picture follows the one `before` converts, uploaded just before it
  // into the same target, and differs from it only in `changed` (texels of
  // the first level, `changed_texels`): what the target holds of that
  // picture serves this one, brought up to date only there: the part of
  // the first level converted (by the first `cover`), and the levels made
  // straight from the planes (or kept for it from the one before, when it
  // made none; by `cover_levels`).
  void follow(const PartialConversion& before, const TexelRect& changed);

 private:
  friend class YuvConverter;
  void record(gpu::CommandEncoder& encoder, const TexelRect& part, bool whole);

  gpu::RenderPipeline pipeline_;
  gpu::BindGroup group_;
  gpu::TextureView target_;
  std::uint32_t width_ = 0, height_ = 0;
  TexelRect done_;
  // Texels of `done_` that still hold the picture before, where this one
  // differs from it.
  TexelRect stale_;
  // The level converted straight from the planes (0 for none) and the
  // highest one halved from it since.
  std::uint32_t level_ = 0, top_ = 0;
  // Until then: levels 1 to `kept_top_` (0 for none) hold an earlier
  // picture's, made straight from its planes, which differs from this one
  // only in `kept_changed_`.
  std::uint32_t kept_top_ = 0;
  TexelRect kept_changed_;
};

class MipGenerator;

class YuvConverter {
 public:
  YuvConverter() = default;
  static Result<YuvConverter> create(const gpu::Device& device);
  // Uploads the two planes and records the conversion into `target` (an
  // Rgba8Unorm view; the values stay gamma-encoded). With `mix` below 1 the
  // result is blended over what the target holds with that weight.
  Status convert(gpu::CommandEncoder& encoder, const VideoFrame& frame, const YuvParams& params,
                 const gpu::TextureView& target, float mix);
  // Records the whole conversion of planes uploaded with `upload` into
  // their target, blended over what it holds with weight `mix` (1: written
  // over it).
  Status convert_whole(gpu::CommandEncoder& encoder, PartialConversion& conversion, float mix);
  // Uploads the two planes with nothing converted yet: the caller records
  // the parts its frames read (`PartialConversion::cover`) before they
  // read them.
  Result<PartialConversion> upload(const VideoFrame& frame, const YuvParams& params, const gpu::TextureView& target);
  // For a frame that reads only the levels `span` of `texture` (the mip
  // chain of the conversion's target, `span.first` at least 1): the
  // picture's second level converted straight from the planes, texel for
  // texel as the halving pass makes it from the first level, which is not
  // made; then the levels above it up to `span.last` halved from it. What
  // the levels already hold for this picture is not made again; where they
  // hold the picture before it (`PartialConversion::follow`), only the
  // texels that differ from it are.
  Result<Covered> cover_levels(gpu::CommandEncoder& encoder, PartialConversion& conversion,
                                     const gpu::MipTexture& texture, LevelSpan span, MipGenerator& mips);
  // The picture of `conversion`'s planes reduced straight into `into` (an
  // Rgba8Unorm view written with R'G'B', as the conversion writes; a few
  // first-level texels per texel), in one pass over `area` of it (left,
  // top, right, bottom): each texel shows the first-level point `from`
  // maps its centre to (x, y scale, offset, then the least and greatest
  // point), the light of the 4 × 4 luma texels about it by a tent, and the
  // chroma there. What a playing preview shows of a screen that changed all
  // over, without the levels it would read (nothing of the conversion's
  // target is written).
  // With `mix` below 1 the reduced picture is blended over what `into`
  // holds with that weight.
  Status reduce(gpu::CommandEncoder& encoder, const PartialConversion& conversion, const gpu::TextureView& into,
                const std::array<float, 8>& from, const std::array<std::uint32_t, 4>& area, float mix = 1);
  // For a preview at rest: the plane sets nothing recorded refers to are
  // freed; frames after this make new sets as they need them.
  void release_idle();
  // The plane sets kept (the spare included), for the memory figures.
  std::size_t kept_sets() const { return planes_.size() + (spare_.luma.texture ? 1 : 0); }

 private:
  // The planes of one frame and its block; used again for a later frame of
  // the same size once nothing recorded refers to them any more.
  struct Planes {
    gpu::GpuTexture luma, chroma;
    gpu::Buffer block;
    bool ten_bit = false;
    long luma_refs = 0, chroma_refs = 0, block_refs = 0;  // references held by the set alone
    std::uint64_t taken = 0;  // when it was last taken
    bool idle() const;
  };
  Result<Planes*> planes_for(std::uint32_t width, std::uint32_t height, bool ten_bit);

  gpu::Device device_;
  gpu::RenderPipeline plain_, mix_;
  // The program that converts into the second level, made on first use.
  gpu::RenderPipeline halved_;
  gpu::RenderPipeline reduced_, reduced_mix_;
  gpu::Buffer reduce_block_;
  gpu::Sampler sampler_;
  // For the levels made straight from the planes: the linear value of each
  // 8-bit sRGB value as the texture unit decodes it (the halving passes'
  // decoding), made and submitted on first use.
  Result<gpu::Buffer> decoded_values();
  gpu::Buffer decoded_;
  std::vector<Planes> planes_;
  Planes spare_;  // when every kept set is still in use
  std::uint64_t taken_ = 0;
};

}  // namespace palvoro::compositor
