// Filled polygons, colour-per-vertex meshes and small CPU-side images.
//
// The kit's pictures are tiny (a 256-texel gradient strip, a 48 × 48
// saturation-value square, a 2 × 2 checkerboard), so an image is kept as its
// texels in the host's per-id memory and painted as a mesh whose vertices sit
// on texel centres: the triangles' colour interpolation is the image's
// linear filtering, and nothing has to be uploaded anywhere.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui-kit/src/host/host.h"

struct ImDrawList;
struct ImDrawListSplitter;

namespace palvoro::ui_kit {

// A place reserved in the area's layer before an item's content is drawn,
// so that something sized by the content (a card's background, a highlight)
// can be painted afterwards and still lie behind it. Slots nest; the layer
// is put back together when `paint_behind` ran or the slot goes away.
class PainterSlot {
 public:
  explicit PainterSlot(Ui& ui);
  ~PainterSlot();
  PainterSlot(const PainterSlot&) = delete;
  PainterSlot& operator=(const PainterSlot&) = delete;

  // Runs `paint` with the area so that what it paints lands in the slot.
  void paint_behind(Ui& ui, const std::function<void(Ui&)>& paint);

 private:
  void merge();
  ImDrawList* list_ = nullptr;
  Layer layer_ = Layer::Middle;
  // Borrowed from the thread's spare splitters and handed back when merged,
  // so its channel buffers keep their room from one frame to the next.
  std::unique_ptr<ImDrawListSplitter> splitter_;
};

struct MeshVertex {
  Vec2 pos;
  Color color;
};

// Triangles (three indices each) in the area's layer, clip and fade. The
// frame records them as one path shape over their bounds whose points are
// the vertices and whose stroke colour is the first vertex's colour.
void paint_mesh(Ui& ui, const std::vector<MeshVertex>& vertices, const std::vector<std::uint32_t>& indices);

// A convex polygon filled with one colour, anti-aliased at its edge.
void paint_convex(Ui& ui, const std::vector<Vec2>& points, Color fill);
// The same polygon filled from `left` at the left of its bounds to `right`
// at their right: each vertex takes the colours' mix at its place (8-bit
// channels, rounded) and keeps its own edge coverage, so the edge still
// fades. A polygon with no width or no height paints nothing.
void paint_convex_gradient(Ui& ui, const std::vector<Vec2>& points, Color left, Color right);

enum class Filter : std::uint8_t { Linear, Nearest };
enum class Wrap : std::uint8_t { Clamp, Repeat };

// An image kept in the host's memory under its id.
struct Texture {
  Id id = 0;
  std::string name;
  int width = 0;
  int height = 0;
  std::vector<Color> texels;  // rows top first, premultiplied
  Filter filter = Filter::Linear;
  Wrap wrap = Wrap::Clamp;
  std::uint64_t key = 0;         // what the texels were made from
  std::uint64_t generation = 0;  // counts rebuilds, for callers that cache on it
};

// Returns the image stored under `id`, building it with `make` when none is
// stored or its key differs from `key`; a rebuild keeps the same entry.
const Texture& cached_texture(Host& host, Id id, std::uint64_t key, int width, int height, Filter filter, Wrap wrap,
                              const std::function<Color(int x, int y)>& make);
const Texture* find_texture(Host& host, Id id);

// The image's colour at a point in texture coordinates (0..1 spans the image),
// by its filter and wrap.
Color sample_texture(const Texture& tex, float u, float v);

// Paints the image into the rectangle with the corner radius (limited to
// half the shorter side), over the texture region uv0..uv1 (beyond 0..1 a
// repeating image repeats), each texel multiplied by the tint.
void paint_texture(Ui& ui, Rect rect, float radius, const Texture& tex, Vec2 uv0, Vec2 uv1,
                   Color tint = Color::rgb(0xFFFFFF));

}  // namespace palvoro::ui_kit
