/*
 * Keeps pictures in the host under an id made from their name, and paints them as textured
 * triangles. Each setter swaps the stored source of the pixels (copied bytes, shared pixels or a
 * lent GL texture) and ends with a new generation, noting the changed texels when they are known.
 * A reader that remembers a generation asks `picture_changed_since` what to refresh. The rectangle
 * painters build a mesh for the vertex version of `paint_picture`, which records a shape and then
 * writes ImGui commands carrying the picture's id in their texture id.
 */
#include "ui-kit/src/host/picture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace palvoro::ui_kit {

namespace {

// Picture ids sit in the texture id with this tag above them, so that they
// can never be taken for the font atlas's id (a small pointer or null).
constexpr std::uintptr_t kPictureTag = std::uintptr_t(0x5F1C) << 32;
constexpr std::uintptr_t kTagMask = std::uintptr_t(0xFFFF) << 32;

// Without vertex offsets a list cannot address more than 64k vertices.
constexpr std::size_t kMaxVertices = 30000;

// Finds or creates the entry and overwrites its size, so anything that compares with the old size
// has to run before this. Generation, pixels and change list are left for the caller to update.
Picture& named_picture(Host& host, std::string_view name, int width, int height) {
  const Id id = picture_id(name);
  Picture& p = host.pictures().pictures[id];
  p.id = id;
  if (p.name != name) p.name = std::string(name);
  p.width = width;
  p.height = height;
  return p;
}

// A new generation of `p` (its size now width × height): the change's
// texels kept when they are known, the list cleared when not.
void note_change(Picture& p, bool in_part, const std::optional<PictureRect>& changed) {
  ++p.generation;
  if (!in_part || !changed) {
    p.changes.clear();
    return;
  }
  // A few are enough: the window looks back one frame or two.
  constexpr std::size_t kKept = 8;
  // The list is full, so the oldest change goes. A reader further behind than the list reaches is
  // told that the extent is unknown.
  if (p.changes.size() == kKept) p.changes.erase(p.changes.begin());
  // Clamped to the new size: columns -5 to 20 of a picture 16 wide become 0 to 16.
  const PictureRect c{std::clamp(changed->x0, 0, p.width), std::clamp(changed->y0, 0, p.height),
                      std::clamp(changed->x1, 0, p.width), std::clamp(changed->y1, 0, p.height)};
  p.changes.emplace_back(p.generation, c);
}

}  // namespace

Id picture_id(std::string_view name) { return make_id(name, make_id("picture")); }

namespace {

// Only pixels already set at this size and filter change in part.
bool changes_in_part(const Host& host, std::string_view name, int width, int height, PictureFilter filter) {
  const auto before = host.pictures().pictures.find(picture_id(name));
  return before != host.pictures().pictures.end() && before->second.gl_texture == 0 &&
         before->second.width == width && before->second.height == height && before->second.filter == filter;
}

}  // namespace

Id set_picture(Host& host, std::string_view name, int width, int height, std::span<const std::uint8_t> rgba,
               PictureFilter filter, std::optional<PictureRect> changed) {
  if (width <= 0 || height <= 0) return 0;
  // Widened before multiplying, so the product is not computed in int.
  std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
  if (rgba.size() < bytes) return 0;
  // Asked before `named_picture` and the filter assignment overwrite the values it compares.
  const bool in_part = changes_in_part(host, name, width, height, filter);
  Picture& p = named_picture(host, name, width, height);
  p.filter = filter;
  // assign() reuses the buffer when the size stayed the same.
  p.rgba.assign(rgba.begin(), rgba.begin() + std::ptrdiff_t(bytes));
  // The AND over the alpha bytes stays 255 only if each of them is 255; a single 254 clears a bit
  // that no later pixel can set again.
  std::uint8_t alpha = 255;
  for (std::size_t i = 3; i < bytes; i += 4) alpha &= p.rgba[i];
  p.opaque = alpha == 255;
  // Drops a lent texture and shared pixels from earlier calls, so `rgba` is the only source left.
  p.gl_texture = 0;
  p.gl_fence = nullptr;
  p.server_pixels.reset();
  note_change(p, in_part, changed);
  return p.id;
}

Id set_shared_picture(Host& host, std::string_view name, std::shared_ptr<const ServerPixels> pixels,
                      PictureFilter filter, std::optional<PictureRect> changed) {
  if (!pixels || pixels->width() <= 0 || pixels->height() <= 0) return 0;
  // Size and opacity are read while `pixels` still holds the object; the move below empties it.
  const int width = pixels->width(), height = pixels->height();
  const bool in_part = changes_in_part(host, name, width, height, filter);
  Picture& p = named_picture(host, name, width, height);
  p.filter = filter;
  p.rgba.clear();
  p.opaque = pixels->opaque();
  p.gl_texture = 0;
  p.gl_fence = nullptr;
  p.server_pixels = std::move(pixels);
  note_change(p, in_part, changed);
  return p.id;
}

Id set_gl_picture(Host& host, std::string_view name, int width, int height, std::uint32_t gl_name,
                  const void* fence, std::optional<PictureRect> changed,
                  std::shared_ptr<const ServerPixels> pixels) {
  if (width <= 0 || height <= 0 || gl_name == 0) return 0;
  const Id id = picture_id(name);
  const auto before = host.pictures().pictures.find(id);
  // Only a picture already lent at this size changes in part.
  const bool in_part = changed && before != host.pictures().pictures.end() && before->second.gl_texture != 0 &&
                       before->second.width == width && before->second.height == height;
  Picture& p = named_picture(host, name, width, height);
  p.rgba.clear();
  p.opaque = false;
  p.gl_texture = gl_name;
  p.gl_fence = fence;
  // Pixels of another size cannot stand for this texture; they are dropped and the texture is
  // shown without them.
  if (pixels && (pixels->width() != width || pixels->height() != height)) pixels.reset();
  p.server_pixels = std::move(pixels);
  note_change(p, in_part, changed);
  return p.id;
}

std::optional<PictureRect> picture_changed_since(const Picture& picture, std::uint64_t generation) {
  if (generation == picture.generation) return PictureRect{};
  // A generation ahead of the picture's can come from an entry since removed and made anew, whose
  // count started again from zero.
  if (generation > picture.generation) return std::nullopt;
  // Every generation after `generation` must have a known change.
  const std::uint64_t wanted = picture.generation - generation;
  // At generation 10, a reader at 7 needs the three changes 8, 9 and 10; with fewer in the list
  // the answer is unknown.
  if (wanted > picture.changes.size()) return std::nullopt;
  std::optional<PictureRect> all;
  std::uint64_t next = generation + 1;
  for (const auto& [made, c] : picture.changes) {
    if (made < next) continue;
    // A gap in the run means a change of unknown extent.
    if (made != next) return std::nullopt;
    ++next;
    // An empty change counts towards the run but must not widen the union, or its corners could
    // stretch it to texels that did not change.
    if (c.empty()) continue;
    if (!all || all->empty()) {
      all = c;
    } else {
      all = PictureRect{std::min(all->x0, c.x0), std::min(all->y0, c.y0), std::max(all->x1, c.x1),
                        std::max(all->y1, c.y1)};
    }
  }
  if (next != picture.generation + 1) return std::nullopt;
  // When the whole run was empty changes, the result is an empty rectangle (nothing differs), not
  // the unknown result.
  return all.value_or(PictureRect{});
}

const Picture* find_picture(const Host& host, Id id) {
  auto it = host.pictures().pictures.find(id);
  return it == host.pictures().pictures.end() ? nullptr : &it->second;
}

void remove_picture(Host& host, Id id) { host.pictures().pictures.erase(id); }

void* picture_texture_id(Id picture) { return reinterpret_cast<void*>(kPictureTag | std::uintptr_t(picture)); }

Id picture_of_texture_id(const void* texture_id) {
  auto v = reinterpret_cast<std::uintptr_t>(texture_id);
  // Only the tag bits are compared; the id lies in the 32 bits below them.
  if ((v & kTagMask) != kPictureTag) return 0;
  return Id(v & 0xFFFFFFFFu);
}

// Works in two halves: the checks and the recorded shape come first, then the drawing, which may
// be skipped. A picture that is clipped away or fully faded is therefore still recorded.
void paint_picture(Ui& ui, Id picture, const std::vector<PictureVertex>& vertices,
                   const std::vector<std::uint32_t>& indices, Color tint) {
  Host& host = ui.host();
  const Picture* pic = find_picture(host, picture);
  if (!pic || vertices.size() < 3 || indices.size() < 3 || vertices.size() > kMaxVertices) return;
  for (const PictureVertex& v : vertices)
    if (!finite_point(v.pos) || !finite_point(v.uv)) return;
  for (std::uint32_t i : indices)
    if (i >= vertices.size()) return;

  Shape s;
  s.kind = ShapeKind::Picture;
  s.picture = picture;
  s.text = pic->name;
  s.fill = tint;
  s.points.reserve(vertices.size());
  Rect b{vertices[0].pos, vertices[0].pos};
  for (const PictureVertex& v : vertices) {
    s.points.push_back(v.pos);
    b.min = {std::min(b.min.x, v.pos.x), std::min(b.min.y, v.pos.y)};
    b.max = {std::max(b.max.x, v.pos.x), std::max(b.max.y, v.pos.y)};
  }
  s.rect = b;
  host.record(ui, std::move(s));

  Rect clip = ui.clip();
  // Written as a negated comparison so that a NaN opacity also paints nothing.
  if (!host.frame_open_ || clip.width() <= 0 || clip.height() <= 0 || !(ui.opacity() > 0)) return;
  if (b.intersect(clip).width() <= 0) return;
  ImDrawList& dl = host.list(ui.layer());
  // With 16-bit indices and no vertex offsets, larger vertex numbers would wrap round to other
  // vertices. Leaving here, before the pushes, keeps the clip and texture stacks balanced.
  if (sizeof(ImDrawIdx) == 2 && !(dl.Flags & ImDrawListFlags_AllowVtxOffset) &&
      dl._VtxCurrentIdx + vertices.size() >= (1u << 16))
    return;
  float o = ui.opacity();
  ImU32 colour = to_draw_color(o < 1 ? tint.scaled(o) : tint);
  // Indices beyond the last full triangle are ignored: 7 indices draw 2 triangles.
  std::size_t tris = indices.size() / 3;
  dl.PushClipRect({clip.min.x, clip.min.y}, {clip.max.x, clip.max.y}, true);
  dl.PushTextureID(picture_texture_id(picture));
  dl.PrimReserve(int(tris * 3), int(vertices.size()));
  // Read after `PrimReserve`, which may start a new vertex offset and reset the counter, and
  // before `PrimWriteVtx` advances it.
  ImDrawIdx base = ImDrawIdx(dl._VtxCurrentIdx);
  for (const PictureVertex& v : vertices) dl.PrimWriteVtx({v.pos.x, v.pos.y}, {v.uv.x, v.uv.y}, colour);
  for (std::size_t i = 0; i < tris * 3; ++i) dl.PrimWriteIdx(ImDrawIdx(base + indices[i]));
  dl.PopTextureID();
  dl.PopClipRect();
}

void paint_picture(Ui& ui, Id picture, Rect rect, Vec2 uv0, Vec2 uv1, Color tint) {
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  std::vector<PictureVertex> v{{rect.min, uv0},
                               {{rect.max.x, rect.min.y}, {uv1.x, uv0.y}},
                               {rect.max, uv1},
                               {{rect.min.x, rect.max.y}, {uv0.x, uv1.y}}};
  paint_picture(ui, picture, v, {0, 1, 2, 0, 2, 3}, tint);
}

void paint_picture_rounded(Ui& ui, Id picture, Rect rect, float radius, std::uint8_t corners, Vec2 uv0, Vec2 uv1,
                           Color tint) {
  if (!(rect.width() > 0) || !(rect.height() > 0)) return;
  // A 100 × 40 rectangle with radius 30 gets 20, so neighbouring arcs meet at most and never
  // overlap. A non-finite radius counts as square corners.
  const float r = std::isfinite(radius) ? std::clamp(radius, 0.f, std::min(rect.width(), rect.height()) / 2) : 0.f;
  if (r <= 0 || (corners & kAllCorners) == 0) {
    paint_picture(ui, picture, rect, uv0, uv1, tint);
    return;
  }
  // Texture coordinates follow the position linearly, so rounding cuts the picture's corners off
  // without distorting it.
  auto uv_at = [&](Vec2 p) {
    return Vec2{uv0.x + (p.x - rect.min.x) / rect.width() * (uv1.x - uv0.x),
                uv0.y + (p.y - rect.min.y) / rect.height() * (uv1.y - uv0.y)};
  };
  // A fan from the centre over the outline, each rounded corner an arc of
  // eight steps, clockwise from the top left.
  constexpr int kSteps = 8;
  constexpr float kHalfPi = 1.57079632679f;
  struct Corner {
    std::uint8_t bit;
    Vec2 at, centre;
    float from;  // angle where the arc starts
  };
  const Corner list[4] = {
      {kCornerTopLeft, rect.min, {rect.min.x + r, rect.min.y + r}, 2 * kHalfPi},
      {kCornerTopRight, {rect.max.x, rect.min.y}, {rect.max.x - r, rect.min.y + r}, 3 * kHalfPi},
      {kCornerBottomRight, rect.max, {rect.max.x - r, rect.max.y - r}, 0},
      {kCornerBottomLeft, {rect.min.x, rect.max.y}, {rect.min.x + r, rect.max.y - r}, kHalfPi},
  };
  std::vector<PictureVertex> v;
  v.reserve(4 * (kSteps + 1) + 1);
  v.push_back({rect.center(), uv_at(rect.center())});
  for (const Corner& c : list) {
    if (!(corners & c.bit)) {
      v.push_back({c.at, uv_at(c.at)});
      continue;
    }
    for (int i = 0; i <= kSteps; ++i) {
      // With y pointing down, growing angles run clockwise on screen: the top left arc starts at
      // its left end (angle pi) and finishes at the top edge.
      const float a = c.from + kHalfPi * static_cast<float>(i) / kSteps;
      const Vec2 p{c.centre.x + r * std::cos(a), c.centre.y + r * std::sin(a)};
      v.push_back({p, uv_at(p)});
    }
  }
  std::vector<std::uint32_t> idx;
  const auto n = static_cast<std::uint32_t>(v.size());
  idx.reserve(3 * (n - 1));
  for (std::uint32_t i = 1; i < n; ++i) {
    idx.push_back(0);
    idx.push_back(i);
    // The last outline vertex joins back to vertex 1, closing the fan. Four rounded corners give
    // 36 outline vertices and as many triangles.
    idx.push_back(i + 1 < n ? i + 1 : 1);
  }
  paint_picture(ui, picture, v, idx, tint);
}

}  // namespace palvoro::ui_kit
