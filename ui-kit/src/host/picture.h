// Pictures: RGBA images that the window keeps as GPU textures and that a
// screen replaces in place while it shows them (a playing video's frames, a
// live camera picture, a guide's still). The host keeps the pixels and a
// generation count per picture; the window uploads a picture only when its
// generation moved on, into the texture it already has when the size stayed
// the same. Painting a picture puts a textured mesh into the area's layer
// and records one shape of kind `Picture` named after it, so screens that
// show pictures are tested headless like every other shape.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/server_pixels.h"

namespace palvoro::ui_kit {

enum class PictureFilter : std::uint8_t { Linear, Nearest };

// Texels [x0, x1) × [y0, y1) of a picture.
struct PictureRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  friend bool operator==(const PictureRect&, const PictureRect&) = default;
};

struct Picture {
  Id id = 0;
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight RGBA, rows top first, width × height × 4 bytes
  PictureFilter filter = PictureFilter::Linear;
  std::uint64_t generation = 0;    // bumped by every change of the pixels
  // Every pixel of `rgba` is fully opaque: what the picture covers whole is
  // not seen beneath it. (Unknown, so false, for a lent texture.)
  bool opaque = false;
  // A texture drawn by someone else in the window's share group, painted by
  // its GL name instead of `rgba` (which stays empty), after a wait for the
  // fence (a GLsync) of the work that drew it.
  std::uint32_t gl_texture = 0;
  const void* gl_fence = nullptr;
  // The lent texture's pixels as read back by its owner, when it gave them;
  // or, with neither `rgba` nor a lent texture, the picture's own pixels.
  std::shared_ptr<const ServerPixels> server_pixels;
  // The last few changes whose texels are known, oldest first: the
  // generation each one made and the texels it replaced. A change of
  // unknown extent clears the list.
  std::vector<std::pair<std::uint64_t, PictureRect>> changes;
};

// The texels of `picture` that may differ from what it showed at
// `generation`: empty when it is the same generation, none when that is not
// known (all of them may).
std::optional<PictureRect> picture_changed_since(const Picture& picture, std::uint64_t generation);

// The host's pictures, by id. Used on the UI thread only.
struct PictureStore {
  std::unordered_map<Id, Picture> pictures;
};

// The id of the picture named `name` (the same name always gives the same id).
Id picture_id(std::string_view name);

// Creates the picture `name` or replaces its pixels (edges are clamped when
// it is drawn). Returns its id, or 0 without changing anything when a side
// is not positive or `rgba` holds fewer than width × height × 4 bytes.
// With `changed` (the texels where the new pixels differ from the ones set
// before; the size and filter unchanged), the window uploads and paints
// again only that part.
Id set_picture(Host& host, std::string_view name, int width, int height, std::span<const std::uint8_t> rgba,
               PictureFilter filter = PictureFilter::Linear, std::optional<PictureRect> changed = std::nullopt);
// The picture `name` shown from the GL texture `gl_name` of width × height
// (an sRGB texture is painted as stored, like uploaded pixels); `fence` is
// waited for before the window paints it and must stay alive until the next
// call or until the frame was presented. Call it again after every draw
// into the texture: the window paints the picture's area again only then,
// and only the part over `changed` when it is given (the texels where this
// texture's picture differs from the one set before; the size unchanged).
// `pixels`, when given, hold the texture's texels as they are now (of the
// same size; never written again while this call's picture may show): a
// window that can puts the picture on the display from them.
// 0 for a zero name or size.
Id set_gl_picture(Host& host, std::string_view name, int width, int height, std::uint32_t gl_name,
                  const void* fence, std::optional<PictureRect> changed = std::nullopt,
                  std::shared_ptr<const ServerPixels> pixels = nullptr);
// The picture `name` shown from `pixels` (blue first, as `ServerPixels`
// holds them; never written again while this call's picture may show): the
// window uploads its texture from them, and puts the picture on the display
// straight from them where it can. `changed` as for `set_picture`.
Id set_shared_picture(Host& host, std::string_view name, std::shared_ptr<const ServerPixels> pixels,
                      PictureFilter filter = PictureFilter::Linear, std::optional<PictureRect> changed = std::nullopt);
const Picture* find_picture(const Host& host, Id id);
// Forgets the picture; the window lets go of its texture at its next frame.
void remove_picture(Host& host, Id id);

struct PictureVertex {
  Vec2 pos;  // points
  Vec2 uv;   // 0..1 spans the picture
};

// Paints the picture as triangles (three indices each) in the area's layer,
// clip and fade, each texel multiplied by the tint. Recorded as one shape of
// kind `Picture`: the vertices' bounds, the picture's name as its text, the
// vertex positions as its points. An unknown picture, bad indices or
// non-finite points paint and record nothing.
void paint_picture(Ui& ui, Id picture, const std::vector<PictureVertex>& vertices,
                   const std::vector<std::uint32_t>& indices, Color tint = Color::rgb(0xFFFFFF));

// The picture over the rectangle, texture region uv0..uv1.
void paint_picture(Ui& ui, Id picture, Rect rect, Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1},
                   Color tint = Color::rgb(0xFFFFFF));

// Corners of a rectangle, as bits.
inline constexpr std::uint8_t kCornerTopLeft = 1, kCornerTopRight = 2, kCornerBottomRight = 4, kCornerBottomLeft = 8,
                              kAllCorners = 15;

// The picture over the rectangle with the chosen corners rounded (the radius
// at most half the shorter side), texture region uv0..uv1 spread over it.
void paint_picture_rounded(Ui& ui, Id picture, Rect rect, float radius, std::uint8_t corners = kAllCorners,
                           Vec2 uv0 = {0, 0}, Vec2 uv1 = {1, 1}, Color tint = Color::rgb(0xFFFFFF));

// Draw commands of a picture carry this texture id; a renderer maps it to
// the picture's texture (`picture_of_texture_id` gives the id back, 0 for
// any other texture).
void* picture_texture_id(Id picture);
Id picture_of_texture_id(const void* texture_id);

}  // namespace palvoro::ui_kit
