#pragma once
// The composite pass and the small GPU steps around it: the screen frame's
// upload with its mips, and the frame key that skips unchanged frames.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/gpu/frame_params.h"
#include "compositor/src/gpu/frame_upload.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

namespace composite_binding {
// The backdrop layer (the composite itself does not use this binding).
inline constexpr std::uint32_t kBackdrop = 15;
// The level of the screen that motion-blur samples read, as a view alone.
inline constexpr std::uint32_t kMotionLevel = 16;
// The pointer's shadow map of the frame, and where it lies in the sprite.
inline constexpr std::uint32_t kShadowMap = 17;
inline constexpr std::uint32_t kShadowMapBlock = 18;
// The pointer's shade of the frame (its shadow or contrast guard), one texel.
inline constexpr std::uint32_t kPointerGuard = 19;
// The blurred background kept in its own texels.
inline constexpr std::uint32_t kBackgroundKept = 20;
// The linear value of each 8-bit sRGB value, for the programs that read the
// screen's bytes and decode them.
inline constexpr std::uint32_t kDecoded = 21;
}  // namespace composite_binding

// The texels of the magnified screen's rows pass: what its program writes
// and its interior reads.
constexpr gpu::TextureFormat magnify_rows_format() { return gpu::TextureFormat::Rgba32Uint; }

// The parts of the composite program a frame needs; each set is one
// compiled variant.
struct CompositeFeatures {
  bool motion_blur = false;  // more than one screen or pointer sample
  bool hq = false;           // the windowed filters of a one-sample screen
  bool hq_magnify = false;   // ... shown at its size or larger (else minified)
  bool refine = false;       // ... with the recording-quality improvement
  bool circle_corners = false;  // superellipse exponent 2
  bool bg_blur = false;      // the background may be read blurred
  bool bg_grain = false;
  bool inset = false;
  bool shadow = false;
  bool shadow_directional = false;  // ... cast from a light (else offset)
  bool screen_fading = false;       // ... under a screen shown less than opaque
  bool cursor = false;
  bool caption = false;
  bool clicks = false;  // click effects drawn on the screen
  bool camera = false;
  bool camera_matte = false;  // ... with a person matte (its cut-out, envelope and background)
  bool camera_vignette = false;  // ... darkened towards its edges
  bool camera_grain = false;     // ... with film grain
  bool device = false;  // a drawn device round the screen
  bool backdrop = false;  // background and shadow read from the backdrop layer
  bool bg_kept = false;   // the blurred background read from the kept background
  bool held = false;      // a held picture under or mixed with the frame
  bool ripple = false;    // ripple clicks bend the screen
  // The pointer's parts: its effect (0..6; 7 an unknown one), the shape
  // it changes from, the contrast guard and any shadow.
  unsigned pointer_effect = 0;
  bool pointer_morph = false;
  bool pointer_guard = false;
  bool pointer_shade = false;
  bool pointer_shadow_map = false;  // ... the shadow read from the frame's shadow map
  bool pointer_guard_texel = false;  // ... the contrast guard read from the frame's guard texel
  bool no_screen = false;  // a piece beyond the screen
  bool turned = false;     // the screen turns (an angle at either end of the shutter)
  bool motion_level = false;  // motion-blur samples read one level's view
  // Every pixel of the piece takes this many motion-blur samples (0: each
  // pixel works out its own count).
  unsigned motion_count = 0;
  // The screen keeps its shape over the shutter: the interior's samples of
  // a pixel lie on one line through the stored frame (1), and its width
  // changes little enough over it to follow 1 / width by Newton steps (2).
  unsigned motion_line = 0;
  // Texels each line of the two-pass windowed filter reads (0: seven, the
  // most its taps can touch).
  unsigned filter_texels = 0;
  std::uint64_t bits() const;
  std::vector<std::string> defines() const;
};
CompositeFeatures features_of(const Uniforms& u);
// With the pointer's parts from its block.
CompositeFeatures features_of(const Uniforms& u, const CursorFx& fx);

// Whether the frame's composite reads the screen's levels past the first
// (a screen shown at half its size or smaller, the one-sample filter of a
// minified screen, motion blur over a far-off level); a level a rounding
// error away counts as read. Frames that do not read them need no mips.
bool reads_screen_levels(const Uniforms& u);
// The one level of the screen that every motion-blur sample of the frame
// reads: the nearest to that of the rectangle halfway along the shutter,
// within the screen's levels; `margin` more of a level rounds up (for a
// level a rounding error from the halfway point).
std::uint32_t motion_level_read(const Uniforms& u, float margin = 0);

// Equal keys mean equal pictures: the three blocks and what the textures
// hold (`inputs_generation` changes whenever an input texture does).
std::uint64_t frame_key(const Uniforms& u, const Visuals& v, const CursorFx& fx, std::uint64_t inputs_generation);

// A rectangle of target pixels, rows from the top.
struct PixelRect {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

// The frame cut into rectangles: `interior` where only the recorded picture
// shows (drawn by a short program), `interior_overlays` where the pointer,
// the click effects, the camera or the captions lie over it (the short
// program with those layers), `edges` for the rest (the whole program).
// Together they cover the target once. Empty `interior` when the frame has
// nothing that a split would save, or shows things (turns, fades, devices,
// ripples, a held picture) that the short program does not know about.
// The layers over a piece of a split frame (bits): each piece under the
// overlays is drawn by a program with only the layers whose reach it
// touches.
namespace piece_layer {
constexpr std::uint8_t kPointer = 1, kCaption = 2, kCamera = 4, kClicks = 8;
}
struct FramePlan {
  std::vector<PixelRect> interior;
  std::vector<PixelRect> interior_overlays;  // inside, under the pointer, clicks, camera or captions
  std::vector<PixelRect> edges;
  // Part of the edges: pieces beyond the screen at both ends of the
  // shutter, drawn by the whole program without its screen.
  std::vector<PixelRect> outside;
  std::vector<PixelRect> outside_overlays;  // ... under the pointer or captions
  // The layers over each piece of `interior_overlays` and `outside_overlays`
  // (`piece_layer` bits, one per piece, in the same order).
  std::vector<std::uint8_t> interior_layers;
  std::vector<std::uint8_t> outside_layers;
  // ... and over each piece of `edges` (0 for a piece under none of them);
  // empty when the frame is drawn whole.
  std::vector<std::uint8_t> edge_layers;
};
// The part of the pointer's sprite that shows: the uv box of its texels
// above 0, and the sprite's size in texels (0: all of it may show).
struct ShownSprite {
  std::array<float, 4> box{0, 0, 1, 1};
  std::uint32_t width = 0, height = 0;
};
FramePlan plan_frame(const Uniforms& u, const CursorFx& fx, std::uint32_t width, std::uint32_t height,
                     const ShownSprite& sprite = {});
// The output rectangle (left, top, right, bottom) that the pointer's
// samples over the shutter can touch: its sprite, the shape it morphs from
// and its soft shadow.
std::array<double, 4> pointer_box(const Uniforms& u, const CursorFx& fx, const ShownSprite& sprite = {});
// The output pixels (left, top, right, bottom) an upright screen shows its
// picture in: its box and half a pixel more for the edge's coverage, out to
// whole pixels, then `margin` pixels more each side.
std::array<double, 4> screen_pixel_box(const Uniforms& u, double margin);
// The output rectangles (left, top, right, bottom) that the frame's click
// effects can touch; none for ripples, which bend the screen, and labels.
std::vector<std::array<double, 4>> click_boxes(const Uniforms& u);

struct CompositeInputs {
  gpu::TextureView screen;      // linear light (an sRGB texture), with mips
  gpu::TextureView background;  // with mips
  gpu::TextureView cursor;      // premultiplied
  std::array<float, 4> cursor_content{0, 0, 1, 1};  // the uv box of its texels that show (alpha above 0)
  gpu::TextureView cursor_prev; // the shape a pointer morph changes from
  gpu::TextureView caption;     // straight alpha
  gpu::TextureView camera;      // linear light, the camera step's result
  gpu::TextureView matte;       // person probability in red
  gpu::TextureView camera_background;  // the picture behind a cut-out person
  gpu::TextureView held;        // the held picture of a join, premultiplied
  // Changes whenever what `screen` shows does (a new frame, other masks);
  // 0: unknown, so nothing drawn from the screen is kept between frames.
  std::uint64_t screen_stamp = 0;
  // Where `screen` now differs from what it showed when `screen_stamp` was
  // `earlier`: a rectangle of texels of its first level, outside which
  // every texel of every level (a level's texel made from the texels of the
  // first level under it) is as it was then; none when that is not known
  // (all of it may differ). Unset: never known.
  std::function<std::optional<TexelRect>(std::uint64_t earlier)> screen_changed_since;
  // `screen` when it holds the frame's interior at the target's own pixels
  // and in its bytes (read through an sRGB view, texel for pixel): the
  // interior is copied from it, and the layers over the screen read it,
  // in place of the interior's program.
  gpu::TextureView screen_picture;
};

class CompositePass {
 public:
  CompositePass() = default;
  static Result<CompositePass> create(const gpu::Device& device);

  // Writes the blocks and records the pass into `target` (Bgra8UnormSrgb or
  // another sRGB format). Missing inputs read as transparent black.
  Status draw(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u, const Visuals& v,
              const CursorFx& fx, const CompositeInputs& inputs);

  // The programs a frame is drawn with: the whole composite, the short
  // screen-only one for the interior (with the windowed filter done in one
  // pass, or in two: the rows pass first, into an Rgba16Float texture).
  // The backdrop layer: the background darkened by the screen's shadow.
  enum class Program : unsigned {
    Whole,
    Interior,
    InteriorSeparable,
    Rows,
    Backdrop,
    InteriorMagnified,
    MagnifyRows,
    Guard,
    InteriorKept,
    BackgroundKept,
    MagnifyRowsBytes  // the magnified rows from the screen's bytes
  };
  // The variant for a feature set, compiled on first use.
  Result<gpu::RenderPipeline> pipeline(const CompositeFeatures& f, gpu::TextureFormat target,
                                       Program program = Program::Whole);

  // Off: every frame is one full-screen draw of the whole program (the
  // reference that the split frame is checked against).
  void set_split(bool on) { split_ = on; }
  // Off: the pointer's soft shadow takes its nine taps of the sprite for
  // every sample (the reference that the shadow map is checked against).
  void set_shadow_map(bool on) { shadow_map_on_ = on; }
  // Off: the shadow map is drawn for every frame, with its rings at the
  // shutter's two ends however little the pointer turns (the reference
  // that the kept map and the one ring are checked against).
  void keep_shadow_map(bool on) { keep_shadow_map_ = on; }
  // On (the playing preview): a kept one-ring map also serves a pointer
  // whose tilt has moved on further, as far as the ring's eight taps turned
  // by that much stay within a step of the frame's own (kPlayingTurn);
  // a pointer tilting steadily as it moves then reads one map over many
  // frames. Off (the default): the reach that keeps every frame within the
  // same step as one ring's; a map kept from while it was on is dropped, so
  // the frame after is drawn as it would be after a seek.
  static constexpr float kPlayingTurn = 0.01f;
  void hold_turning_shadow_map(bool on) {
    if (hold_turning_map_ && !on) shadow_map_making_.reset();
    hold_turning_map_ = on;
  }
  // Off: the blurred background is worked out by every pixel that shows
  // it (the reference that the kept background is checked against).
  void keep_background(bool on) { keep_background_ = on; }
  // Off: a new picture of a screen that holds its place draws the kept
  // screen picture and its rows whole, however little of it changed, and
  // the minified screen's rows pass draws every row of the filter's level,
  // not only those the view reads, and the motion-blur level in linear
  // light is converted whole where it would be brought up to date in part
  // (the reference that the redraw of the changed part, the rows of a
  // zoomed-in view and the patched level are checked against).
  void set_partial_screen(bool on) { partial_screen_ = on; }
  // On (a playing preview only): a sharp, minified screen whose place moved
  // by whole pixels since the kept screen picture was drawn, nothing else
  // about it changed, moves that picture by as much and draws only the
  // pixels it did not hold and those that read where the screen changed
  // since, with the rows they read. Each pixel is worked out as a draw of
  // the whole would, but from blocks that differ by the move, so the float
  // sums may round apart: within a step of the frame drawn whole.
  void shift_pans(bool on) { shift_pans_ = on; }
  // The interior of a pan (the screen keeping its size over the shutter)
  // whose sample count is at most `most` is drawn by a program with that
  // count compiled in, one program for each count a project's pans take;
  // the same pixels, for less processor time each. Exports compile every
  // count (kEveryPanCount), whose programs are linked once and kept; the
  // playing preview only its few; 0 (the default): the count is a value of
  // the frame. Playing (`shift_pans`), a screen that keeps its shape as it
  // grows or shrinks draws its interior with the frame's whole count, when
  // that is compiled, at every pixel (more samples where a point travels
  // little: not the paused frame's pixels, for less time).
  static constexpr std::uint32_t kEveryPanCount = 63;
  void compile_pan_counts(std::uint32_t most) { compile_pan_counts_ = std::min(most, kEveryPanCount); }
  // On: a pan's interior also makes the programs of the other counts the
  // same pan could take (each compiled count up to the frame's samples, and
  // the counted loop), so that a rehearsal of the frames leaves none for a
  // preview drawing them at other instants, with other travel.
  void prepare_every_pan_count(bool on) { prepare_every_pan_count_ = on; }

  // The background texture was drawn again in place: the backdrop layer
  // made from it is stale.
  void background_changed() { ++background_stamp_; }
  // Whether the last frame read its background and shadow from the
  // backdrop layer, and how many times that layer was drawn.
  bool used_backdrop() const { return used_backdrop_; }
  // The features of the last frame drawn whose backdrop layer would pay but
  // was not drawn, being the first of its kind in a row (a second frame in
  // the same place would read it, in other programs); none otherwise.
  // Taking it forgets it.
  std::optional<std::uint64_t> take_backdrop_left_out() { return std::exchange(backdrop_left_out_, std::nullopt); }
  // For a preview at rest: the pictures kept from frame to frame (screen
  // picture, rows, backdrop, the motion-blur level) are freed and their
  // keys forgotten; the next frames draw them again as they need them.
  void release_at_rest();
  // The encoder of the last draw is dropped unsubmitted: a backdrop layer
  // that draw recorded was never drawn.
  void forget_unsubmitted() {
    if (backdrop_fresh_) backdrop_key_.reset(), backdrop_fresh_ = false;
    if (picture_fresh_) picture_key_.reset(), picture_fresh_ = false;
    if (rows_fresh_) rows_key_.reset(), rows_fresh_ = false;
    if (linear_level_fresh_) linear_level_key_.reset(), linear_level_fresh_ = false;
    if (shadow_map_fresh_) shadow_map_making_.reset(), shadow_map_fresh_ = false;
    if (bg_kept_fresh_) bg_kept_key_.reset(), bg_kept_fresh_ = false;
    // The frame drawn before the next one is not the one recorded last.
    drawn_.reset();
    changed_output_.reset();
    target_kept_ = false;
  }
  // The output pixels where the frame drawn last can differ from the one
  // this pass drew before it into a target of the same size, when the two
  // have the same blocks and the screen's picture changed only in part
  // (`CompositeInputs::screen_changed_since`): those that read a texel that
  // changed, and the pointer's box when its shade reads the screen. Empty
  // when nothing can differ; none when that is not known. The caller knows
  // whether the other inputs (background, pointer, captions, camera...)
  // stayed as they were.
  const std::optional<PixelRect>& changed_output() const { return changed_output_; }
  // Said before a draw by a caller that knows its target still holds the
  // frame this pass drew into it last, and nothing else: a frame that can
  // differ from that one only inside `changed_output` is drawn into the
  // target only there (the rest of it already shows the same pixels). Holds
  // for the next draw alone.
  void target_holds_last_frame() { target_kept_ = true; }
  // How many frames were drawn into their target only where they changed,
  // and the pixels the last of them drew.
  std::uint64_t clipped_frames() const { return clipped_frames_; }
  std::uint64_t clipped_pixels() const { return clipped_pixels_; }
  std::uint64_t backdrop_draws() const { return backdrop_draws_; }
  // Whether the last frame copied the screen's interior from the kept
  // screen picture, and how many times that picture was drawn.
  bool used_screen_picture() const { return used_picture_; }
  // How many programs of the screen's interior the pass has made so far.
  std::size_t interior_programs() const;
  std::uint64_t screen_picture_draws() const { return picture_draws_; }
  // How many frames drew again only the part of the kept screen picture
  // (and of its rows) that reads where the screen changed, and how many
  // interior pixels the last of them drew.
  std::uint64_t screen_picture_patches() const { return picture_patches_; }
  std::uint64_t screen_rows_patches() const { return rows_patches_; }
  // How many frames moved the kept screen picture by whole pixels (a
  // playing pan, `shift_pans`) and drew only what it lacked, and how many
  // interior pixels the last of them drew.
  std::uint64_t screen_picture_shifts() const { return picture_shifts_; }
  std::uint64_t shifted_pixels() const { return shifted_pixels_; }
  // The rows the last rows pass drew.
  std::uint32_t screen_rows_drawn() const { return rows_drawn_; }
  std::uint64_t patched_pixels() const { return patched_pixels_; }
  // How many times the motion-blur level was converted to linear light,
  // and how many times only where the screen changed since the picture it
  // held.
  std::uint64_t linear_level_draws() const { return linear_level_draws_; }
  std::uint64_t linear_level_patches() const { return linear_level_patches_; }
  // How many times the pointer's shadow map was drawn.
  std::uint64_t shadow_map_draws() const { return shadow_map_draws_; }
  // Whether the last frame read its blurred background from the kept
  // background, and how many times that was made.
  bool used_kept_background() const { return used_bg_kept_; }
  std::uint64_t kept_background_draws() const { return bg_kept_draws_; }

 private:
  Status record(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u, const Visuals& v,
                const CursorFx& fx, const CompositeInputs& inputs);
  // The frame's blocks written and the bind group of its textures.
  Result<gpu::BindGroup> bind_frame(const Uniforms& u, const Visuals& v, const CursorFx& fx,
                                    const CompositeInputs& inputs);
  // The backdrop layer (when it pays) and the motion-blur level added to
  // the frame's features and bind group.
  Status bind_backdrop_and_motion(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u,
                                  const CompositeInputs& inputs, CompositeFeatures& feats, gpu::BindGroup& group);
  // The pointer's shadow map of the frame, drawn when the pointer has a
  // shadow and keeps its turn over the shutter (then added to the frame's
  // features and bind group).
  Status record_shadow_map(gpu::CommandEncoder& encoder, const Uniforms& u, const CursorFx& fx,
                           const CompositeInputs& inputs, CompositeFeatures& feats, gpu::BindGroup& group);
  // The pointer's shade under the contrast guard, worked out once a frame
  // into a texel that every pixel near the pointer reads (then added to
  // the frame's features and bind group).
  Status record_guard(gpu::CommandEncoder& encoder, CompositeFeatures& feats, gpu::BindGroup& group);
  // The whole frame's program, its bind group and the plan of its pieces.
  struct WholeFrame {
    const CompositeFeatures& features;
    const gpu::RenderPipeline& pipeline;
    const gpu::BindGroup& group;
    const FramePlan& plan;
  };
  // A frame drawn in pieces: the interior's program and filter, whether
  // its picture is kept, copied or drawn straight, then the pieces.
  Status record_pieces(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u,
                       const Visuals& v, const CursorFx& fx, const CompositeInputs& inputs, const WholeFrame& whole);
  // What a rows pass draws: its program, the texture's format and size
  // (columns from the split block's first column; rows of the filter's
  // level from the block's first row).
  struct RowsLayout {
    Program program = Program::Rows;
    gpu::TextureFormat format = gpu::TextureFormat::Rgba16Float;
    std::uint32_t columns = 0, rows = 0;
    // The texture's width, when it is wider than the columns drawn (the
    // magnified rows, read by texel, keep their texture); 0: the columns.
    std::uint32_t width = 0;
    // The rows drawn, from the first: those the interior reads (0: all of
    // them from the first).
    std::uint32_t drawn_first = 0;
    std::uint32_t drawn_rows = 0;
  };
  // What a kept texture is made of: its key, the same key with the
  // screen's picture left out (the screen's place, filter and size), and
  // the screen stamp of the picture it shows.
  struct Making {
    std::uint64_t key = 0, place = 0, stamp = 0;
  };
  // The rows pass of a two-pass screen filter into "screen rows" (kept
  // while `rows.key` holds; drawn only when `rows_read`: only over `part`
  // when one is given, the rows held being those of the same place drawn
  // from an earlier picture that differs from this one only there), and
  // the interior's bind group that reads them.
  Result<gpu::BindGroup> record_rows(gpu::CommandEncoder& encoder, const CompositeFeatures& screen_only,
                                     const CompositeInputs& inputs, const RowsLayout& layout,
                                     const float (&block)[4], const Making& rows, bool rows_read,
                                     std::optional<PixelRect> part);
  // The programs of a split frame's pieces: the short one inside the
  // screen, the same with the layers over it, and the screenless ones
  // beyond it (each made only when the plan has such pieces; those under
  // the overlays one per set of `piece_layer` bits the plan's pieces have).
  // With `kept` the layers inside the screen go over the kept screen
  // picture rather than over the screen filtered again.
  struct PiecePrograms {
    gpu::RenderPipeline inner, outside;
    std::map<std::uint8_t, gpu::RenderPipeline> inner_overlays, outside_overlays, edges;
    bool kept = false;
  };
  Result<PiecePrograms> piece_programs(const FramePlan& plan, const CompositeFeatures& whole,
                                       const CompositeFeatures& all, const CompositeFeatures& screen_only,
                                       Program inner_program, gpu::TextureFormat format, bool kept);
  // The kept screen picture drawn over `region` with the interior's program.
  Status draw_screen_picture(gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                             const gpu::RenderPipeline& inner, const gpu::BindGroup& inner_group,
                             const std::vector<PixelRect>& region);
  // Rectangles of the target this frame draws: all of them, or their parts
  // inside the part that changed when only that part is drawn.
  std::vector<PixelRect> in_clip(const std::vector<PixelRect>& rects) const;
  // The interior's rectangles copied from the kept screen picture.
  void copy_screen_picture(gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                           const std::vector<PixelRect>& interior, const gpu::Texture& from);
  // The frame's pass: the edges with the whole program, the pieces beyond
  // the screen, the interior when drawn straight, the layers over it.
  // `kept`: the picture the layers over the interior read when the
  // programs keep it.
  void draw_pieces(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const CompositeInputs& inputs,
                   const WholeFrame& whole, const PiecePrograms& programs, const gpu::BindGroup& inner_group,
                   bool interior_direct, const gpu::TextureView& kept);
  // How the screen's interior comes into the frame: drawn straight into
  // the target, drawn into the kept screen picture and copied from there,
  // copied from the picture kept by an earlier frame, or copied after the
  // part of it that reads where the screen changed was drawn again
  // (`patch`: that pays). `making` is what the interior is made of;
  // `small_change`: the screen changed little since the frame before, so
  // a picture drawn now is likely to be patched by the next frame.
  // `Shift`: the kept picture moved by whole pixels and drawn where it
  // lacks (`shift_pans`).
  enum class Interior { Direct, Draw, Copy, Patch, Shift };
  Interior interior_for(const Making& making, bool patch, bool small_change);
  // A frame whose interior cannot be kept: the next one starts afresh.
  Interior interior_for_moving_screen();
  // The steps of a frame drawn in pieces, over what they share of it.
  struct Pieces;
  void choose_interior_program(Pieces& f);
  Status prepare_other_pan_counts(const Pieces& f, Program program, bool kept);
  void span_interior(Pieces& f);
  void key_interior(Pieces& f);
  void note_changed_output(Pieces& f);
  Status draw_over_given_picture(Pieces& f);
  void find_patch(Pieces& f);
  void find_shift(Pieces& f);
  void choose_interior_mode(Pieces& f);
  RowsLayout interior_rows_layout(const Pieces& f) const;
  Status record_interior_rows(Pieces& f);
  Status shift_picture(Pieces& f, const PiecePrograms& programs);
  Status draw_picture(Pieces& f, const PiecePrograms& programs);
  Status draw_picture_under_overlays(Pieces& f, const PiecePrograms& programs);
  void note_kept_picture(const Pieces& f);
  // The view of the one screen level that every motion-blur sample of the
  // frame reads (made again only when the screen or the level changes).
  Result<gpu::TextureView> motion_level_view(const Uniforms& u, const gpu::TextureView& screen);
  // The interior's bind group with the motion-blur level in linear light
  // in place of the sRGB one, when it pays: when the level kept from an
  // earlier frame still holds, or can be brought up to date where the
  // screen changed since, or when the interior takes enough samples to
  // repay converting it (`taps`: about how many the interior takes); and
  // converted whole for a picture that changed little from the one before,
  // whose frames read it too (the next pictures patch it).
  Result<gpu::BindGroup> with_linear_level(gpu::CommandEncoder& encoder, const Uniforms& u, const Visuals& v,
                                           const CursorFx& fx, const CompositeInputs& inputs,
                                           const gpu::BindGroup& group, double taps);
  // The backdrop layer for this frame when it pays: drawn when two frames
  // in a row share its inputs, read by every later one that shares them.
  Result<bool> prepare_backdrop(gpu::CommandEncoder& encoder, const gpu::TextureView& target, const Uniforms& u,
                                const gpu::TextureView& background, const gpu::BindGroup& group);
  // The blurred background in its own texels for this frame when it pays
  // (a frame whose backdrop moves with the screen, the background's look
  // and scale holding): made when two frames in a row share them, read by
  // every later one that shares them.
  Result<bool> prepare_kept_background(gpu::CommandEncoder& encoder, const Uniforms& u,
                                       const gpu::TextureView& background, const gpu::BindGroup& group);

  gpu::Device device_;
  gpu::Buffer uniforms_, visuals_, fx_, split_block_;
  gpu::GpuTexture rows_, magnify_rows_;
  // The screen's interior as the short program draws it (final bytes), kept
  // while the screen's picture and its place hold still; and the key of
  // what the rows texture holds.
  // The view of one level of the screen for motion-blur samples, by the
  // screen view it was made from.
  gpu::TextureView motion_view_, motion_from_;
  // The screen's first level as its plain bytes, for the magnified rows pass
  // (when the screen is an sRGB view of plain bytes), and the sRGB table.
  Result<std::optional<gpu::TextureView>> screen_bytes_view(const gpu::TextureView& screen);
  gpu::TextureView bytes_view_, bytes_from_;
  gpu::Buffer decoded_;
  std::uint32_t motion_level_ = 0;
  // That level in linear light (half floats), which the interior's many
  // samples read faster than the sRGB bytes; kept while the screen's
  // picture and the level hold.
  gpu::GpuTexture linear_level_;
  gpu::RenderPipeline linear_level_pipe_;
  gpu::TextureFormat linear_level_pipe_format_ = gpu::TextureFormat::Rgba16Float;
  // The level converted (its view and size), the screen stamp of the
  // picture it holds, and the texels of it converted.
  std::optional<std::uint64_t> linear_level_key_;
  std::uint64_t linear_level_stamp_ = 0;
  TexelRect linear_level_part_;
  bool linear_level_fresh_ = false;
  std::uint64_t linear_level_draws_ = 0, linear_level_patches_ = 0;
  // The level the frame before asked for in linear light, the stamp of its
  // picture, and that of the picture before that one.
  std::uint64_t linear_asked_source_ = 0, linear_asked_stamp_ = 0, linear_asked_before_ = 0;
  // The screen under the layers over it, for a frame that draws the screen
  // straight into the output.
  gpu::GpuTexture under_overlays_;
  gpu::GpuTexture picture_;
  // The picture a shift moves the kept one into (then the kept one), and
  // the screen's centre at both ends of the shutter the kept one was drawn
  // for.
  gpu::GpuTexture picture_moved_;
  std::array<float, 4> picture_centres_{};
  // ... and its interior's region and the rows' block then.
  std::vector<PixelRect> picture_region_;
  float picture_block_[4] = {};
  bool shift_pans_ = false;
  std::uint64_t picture_shifts_ = 0, shifted_pixels_ = 0;
  std::optional<std::uint64_t> picture_key_, picture_wanted_, rows_key_;
  std::optional<std::uint64_t> last_place_;  // the screen's place in the last frame that could keep it
  std::uint64_t last_stamp_ = 0;             // ... and its screen stamp
  // With the keys: the place and stamp the picture and the rows hold.
  std::uint64_t picture_place_ = 0, picture_stamp_ = 0, rows_place_ = 0, rows_stamp_ = 0;
  std::uint64_t picture_draws_ = 0, picture_patches_ = 0, rows_patches_ = 0, patched_pixels_ = 0;
  std::uint32_t rows_drawn_ = 0;
  bool partial_screen_ = true;
  std::uint32_t compile_pan_counts_ = 0;
  bool prepare_every_pan_count_ = false;
  bool used_picture_ = false, picture_fresh_ = false, rows_fresh_ = false;
  // Whether the picture drawn last was copied by a later frame, or drawn
  // again there in part: while pictures are drawn and never shown again (a
  // recording that changes all over every frame), a new one is drawn
  // straight into the target.
  bool picture_paid_ = true;
  gpu::GpuTexture backdrop_;
  std::optional<std::uint64_t> backdrop_key_, backdrop_wanted_;
  std::uint64_t background_stamp_ = 0, backdrop_draws_ = 0;
  bool used_backdrop_ = false, backdrop_fresh_ = false, backdrop_waits_ = false;
  std::optional<std::uint64_t> backdrop_left_out_;
  gpu::GpuTexture bg_kept_;
  std::optional<std::uint64_t> bg_kept_key_, bg_kept_wanted_;
  std::uint64_t bg_kept_draws_ = 0;
  bool used_bg_kept_ = false, bg_kept_fresh_ = false, keep_background_ = true;
  gpu::GpuTexture shadow_map_;
  gpu::Buffer shadow_map_block_;
  gpu::RenderPipeline shadow_map_pipe_;
  // What the shadow map holds: the sprite, the map's block (its texels, the
  // uv they cover and the turns of its rings), the sprite's level and the
  // ring's radius in uv. A frame asking for the same (a pointer holding its
  // shape and size, and its tilt within a hair) reads the map as it is.
  struct ShadowMapMaking {
    gpu::TextureView sprite;
    std::array<float, 8> block{};
    float level = 0, ring_x = 0, ring_y = 0;
  };
  // Whether the map held serves a frame that wants `wanted`, the pointer
  // turned by `near` and `far` at the shutter's ends.
  // `reach`: how far both ends of its shutter may lie from a one-ring
  // map's turn.
  static bool holds_shadow_map(const ShadowMapMaking& held, const ShadowMapMaking& wanted, float near, float far,
                               float reach);
  std::optional<ShadowMapMaking> shadow_map_making_;
  bool shadow_map_fresh_ = false, keep_shadow_map_ = true, hold_turning_map_ = false;
  gpu::GpuTexture guard_;
  gpu::Sampler sampler_;
  gpu::GpuTexture placeholder_;
  std::map<std::uint64_t, gpu::RenderPipeline> pipelines_;
  bool split_ = true;
  bool shadow_map_on_ = true;
  // The frame drawn last: its blocks, its target's size and format, and
  // its screen stamp; and where it differs from the one before.
  struct Drawn {
    // The blocks without the pointer's place and turn (when it has no
    // effect beyond its box), then those apart, and the box it drew in.
    std::vector<std::uint8_t> blocks;
    std::array<float, 7> pointer_place{};
    std::optional<std::array<double, 4>> pointer;
    std::uint32_t width = 0, height = 0;
    gpu::TextureFormat format{};
    std::uint64_t screen_stamp = 0;
    std::weak_ptr<void> target;  // the texture drawn into
  };
  std::optional<Drawn> drawn_;
  std::optional<PixelRect> changed_output_;
  // While a frame is recorded: the target still holds the frame drawn last
  // (said by the caller, and the same texture), and the part of the target
  // drawn when only that part can differ from it.
  bool target_kept_ = false, target_same_ = false;
  std::optional<PixelRect> clip_;
  std::uint64_t clipped_frames_ = 0, clipped_pixels_ = 0;
  // While a frame is recorded: the screen stamp of the frame before it when
  // the two compare (0: they do not).
  std::uint64_t compared_stamp_ = 0;
  // ... and, when only the pointer's place tells their blocks apart, where
  // the pointer can have drawn in either of them.
  std::optional<std::array<double, 4>> pointer_moved_;
  std::uint64_t shadow_map_draws_ = 0;
};

// Halves pictures level by level, in linear light (sRGB and float views):
// the box filter takes the mean of the 2 × 2 texels under a pixel, the tent
// filter weights the 4 × 4 texels under it [1 3 3 1] ⊗ [1 3 3 1] / 64.
class MipGenerator {
 public:
  MipGenerator() = default;
  static Result<MipGenerator> create(const gpu::Device& device);
  // Fills every level of `texture` from its level 0.
  Status record(gpu::CommandEncoder& encoder, const gpu::MipTexture& texture, bool box = true);
  // One halving pass from `source` into `target` (a single-level view).
  Status render_level(gpu::CommandEncoder& encoder, const gpu::TextureView& source, const gpu::TextureView& target,
                      bool box);
  // The box pass over the texels `part` of `target` alone; the rest keeps
  // what it holds. Each texel is made from the 2 × 2 source texels under it
  // and nothing else, so a part of the source rounded out to the target's
  // grid bounds what it changes there.
  Status render_level_part(gpu::CommandEncoder& encoder, const gpu::TextureView& source,
                           const gpu::TextureView& target, const TexelRect& part);
  // The pipeline for a target format and filter, made on first use.
  Result<gpu::RenderPipeline> pipeline(gpu::TextureFormat format, bool box);

 private:
  // One halving pass, over `part` of the target alone when given.
  Status halve(gpu::CommandEncoder& encoder, const gpu::TextureView& source, const gpu::TextureView& target, bool box,
               const TexelRect* part);

  gpu::Device device_;
  std::map<std::pair<gpu::TextureFormat, bool>, gpu::RenderPipeline> pipelines_;
  gpu::Sampler sampler_;
};

// A screen frame as the capture gives it: BGRA rows, `stride` bytes apart.
struct BgraFrame {
  std::span<const std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;
};

// Uploads a frame into `screen` (made again as "screen", Bgra8UnormSrgb,
// at most 6 levels, when the size changes) and rebuilds its mips, recorded
// into `encoder` when one is given (else submitted at once); with
// `build_mips` false the levels are left for the caller to build. A frame
// whose bytes are fewer than its size claims is refused.
Status upload_screen_frame(const gpu::Device& device, MipGenerator& mips, gpu::MipTexture& screen,
                           const BgraFrame& frame, gpu::CommandEncoder* encoder = nullptr, bool build_mips = true);

}  // namespace palvoro::compositor
