#pragma once
// The slide layer of a frame: while a slide stands in the screen's place,
// the picture the frame shows of it at output time t. The slide is drawn on
// the processor once per content (a still background and its separately
// animated pieces, kept as textures); each frame then only composes those
// on the GPU, with the pieces coming in one by one, an optional softened
// and tinted view of the recording behind the slide, and a big number
// counting up over its first 1.1 s.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/cards/draw.h"
#include "compositor/src/gpu/slide_backdrop.h"
#include "compositor/src/gpu/sprite_pass.h"
#include "compositor/src/scene/slide_state.h"
#include "compositor/src/scene/scene.h"
#include "gpu/src/gpu.h"

namespace palvoro::compositor {

// The pixel size a slide shown at t is drawn at: the screen's size less
// the inset band, times the largest zoom (1..2) over the slide's span, at
// most min(device_limit, 3840) on its longer side and at least 16 a side.
// 0 × 0 when no slide shows.
struct SlideSize {
  std::uint32_t width = 0, height = 0;
  double zoom = 1;
};
SlideSize slide_size(const Scene& scene, double t, std::uint32_t device_limit);
// The same for the slide slice `where` known to show at t.
SlideSize slide_size(const Scene& scene, double t, const SlideAt& where, std::uint32_t device_limit);

// One separately animated part of a slide, as a texture "slide piece".
struct SlidePiece {
  gpu::GpuTexture texture;
  // 0 free element, 1 logo run, 2 accent bar, 3 text, 4 big number,
  // 5 pictures, 6 point row (step).
  std::uint8_t kind = 0;
  // Kind 0: the element's entrance (0 still, 1 fade, 2 rise, 3 scale,
  // 4 draw, 5 type); kind 1: the logo's motion in the same order.
  std::uint8_t motion = 0;
  std::uint8_t when = 0;  // kind 0: when the element comes in
  float x = 0, y = 0, width = 0, height = 0;  // in slide pixels
  float anchor = 0;  // where a wipe grows from (0 left .. 1 right)
  double cue = 0;    // seconds after the slide starts; infinity: waits for a press
  std::uint16_t order = 0, group = 0;  // place within a group of parts and its size
  std::uint64_t step = 0;  // kind 6: the point's number; kind 0: the element's id
};

// The pieces as textures, in order, with their places carried along.
Result<std::vector<SlidePiece>> upload_pieces(const gpu::Device& device, std::vector<CardPiece> pieces);

namespace slides {

// How far a piece has come in (0 hidden .. 1 in place; an overshooting
// feel may go past 1) in the slide state `st`; `cue` is the piece's time.
double piece_visibility(const SlidePiece& piece, const scene::SlideState& st, double cue);

// Where a piece is drawn at visibility v in a composed picture `H` pixels
// tall, and how opaque. `number` is the big number's rectangle while it
// counts up (kind 4 is drawn from it then).
struct PieceDraw {
  float x = 0, y = 0, width = 0, height = 0;
  float opacity = 0;
};
PieceDraw piece_draw(const SlidePiece& piece, double v, float H, const std::optional<PieceDraw>& number = {});

// A visibility as the compose key keeps it: in 1/4096, clamped to 32 bits.
std::uint32_t quantised(double v);

// How far the softened recording behind a slide leans towards the slide
// theme's colour (sRGB 0xRRGGBB).
struct BackdropTint {
  float amount = 0;
  std::uint32_t colour = 0;
};
BackdropTint backdrop_tint(SlideTheme theme);

// The big number's count-up progress `elapsed` seconds after the slide
// appeared (eased; 1 once it has ended).
double count_up_progress(double elapsed);

}  // namespace slides

// What the slide layer draws with: the compositor's device, card context,
// sprite and backdrop passes, the screen frame (when there is one) and the
// encoder the composition is recorded into (asked for only when there is
// something to record).
struct SlideDrawing {
  gpu::Device device;
  CardContext* cards = nullptr;
  overlays::SpritePass* sprites = nullptr;
  overlays::BackdropPass* backdrop = nullptr;
  const gpu::MipTexture* screen = nullptr;
  // Brings the screen's levels up to date before the backdrop reads them.
  std::function<Status()> screen_levels;
  std::function<gpu::CommandEncoder&()> encoder;
  // The slide shown at the time drawn and its slice, when the caller knows
  // them already (else they are looked up).
  const SlideItem* shown = nullptr;
  std::optional<SlideAt> where;
};

// The composed slide at a time.
struct SlideLayer {
  gpu::TextureView view;
  std::uint32_t width = 0, height = 0;
  // Changes whenever what the picture shows does (never 0): each
  // composition gives a new one, so a slide over the moving recording has
  // a new one every frame while a still slide keeps its own.
  std::uint64_t stamp = 0;
};

// A slide as one layer draws it: the slide with the deck's shared elements,
// its size, tones, project folder, logo and picture, and whether the
// softened recording shows behind it.
struct SlideInputs {
  SlideItem drawn;
  std::uint64_t id = 0;
  std::uint32_t width = 0, height = 0;
  std::uint8_t ink = 0;
  std::uint8_t theme = 0;
  std::optional<std::filesystem::path> folder;
  std::optional<Logo> logo;
  std::optional<std::filesystem::path> picture_path;
  bool backdrop = false;
  bool placeholders = false;
};

class SlideLayerCache {
 public:
  // The slide layer at t, or none when no slide shows (or its picture could
  // not be made this frame). The composition is recorded into the
  // drawing's encoder.
  Result<std::optional<SlideLayer>> layer_at(const SlideDrawing& d, const Scene& scene, double t);
  // The same through `alternate` (the held picture's own cache), so that
  // neither throws the other's slide away.
  Result<std::optional<SlideLayer>> layer_at_held(SlideLayerCache& alternate, const SlideDrawing& d,
                                                  const Scene& scene, double t);

  // Slides drawn on the processor, and compositions recorded, so far.
  std::uint64_t renders() const { return renders_; }
  std::uint64_t composes() const { return composes_; }
  // Big numbers drawn so far.
  std::uint64_t number_renders() const { return number_renders_; }
  bool has_number() const { return number_.has_value(); }
  const std::vector<SlidePiece>& pieces() const { return pieces_; }
  std::optional<std::uint64_t> slide_key() const { return slide_key_; }
  std::optional<std::uint64_t> compose_key() const { return compose_key_; }

 private:
  std::optional<std::uint64_t> slide_key_;
  gpu::GpuTexture base_;
  std::vector<SlidePiece> pieces_;
  struct Number {
    std::string text;
    gpu::GpuTexture texture;
    slides::PieceDraw rect;
  };
  std::optional<Number> number_;
  std::optional<std::uint64_t> compose_key_;
  gpu::GpuTexture composed_;
  gpu::Buffer backdrop_uniforms_;
  std::uint64_t renders_ = 0, composes_ = 0, number_renders_ = 0;
  // Which cache this is (it travels with the cache when two are swapped),
  // so that two caches' pictures never share a stamp.
  std::uint64_t serial_ = next_serial();
  static std::uint64_t next_serial();
  SlideLayer shown_layer(std::uint32_t w, std::uint32_t h) const;
  // The steps of one slide layer: the slide's layers drawn on the
  // processor and uploaded (when what they are drawn from changed), the big
  // number's text, the composition's key with each piece's quantised
  // visibility, then the softened recording behind it and the pieces.
  Status render_slide(const SlideDrawing& d, const SlideInputs& in, std::uint64_t key,
                      const std::map<std::uint64_t, double>& cues);
  Status update_number(const SlideDrawing& d, const SlideInputs& in, const scene::SlideState& st);
  std::uint64_t compose_key_of(std::uint64_t key, const scene::SlideState& st,
                               std::vector<std::uint32_t>& shown_at) const;
  Status draw_backdrop(const SlideDrawing& d, gpu::CommandEncoder& enc, const Scene& scene, double t,
                       SlideTheme theme);
  Status draw_pieces(const SlideDrawing& d, gpu::CommandEncoder& enc, const SlideInputs& in,
                     const std::vector<std::uint32_t>& shown_at);
};

}  // namespace palvoro::compositor
