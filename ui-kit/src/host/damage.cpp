#include "ui-kit/src/host/damage.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace palvoro::ui_kit {

namespace {

std::uint64_t damage_mix(std::uint64_t h, std::uint64_t v) {
  v *= 0x9E3779B97F4A7C15ull;
  v ^= v >> 32;
  h = (h ^ v) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

std::uint64_t float_pair(float a, float b) {
  std::uint32_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return std::uint64_t(x) << 32 | y;
}

// A bijective finish: inputs that differ come out different.
std::uint64_t damage_finish(std::uint64_t x) {
  x ^= x >> 32;
  x *= 0xD6E8FEB86659FD93ull;
  return x ^ (x >> 29);
}

std::uint64_t damage_rotl(std::uint64_t x, int by) { return x << by | x >> (64 - by); }

// A vertex's position, uv and colour: each taken through its own odd
// multiplier (one to one), so that a vertex that changed in only one of them
// always hashes differently, and the three at once almost always do.
std::uint64_t damage_vertex_hash(const ImDrawVert& v) {
  static_assert(sizeof v.pos == 8 && sizeof v.uv == 8 && sizeof v.col == 4);
  std::uint64_t pos = 0, uv = 0;
  std::memcpy(&pos, &v.pos, sizeof pos);
  std::memcpy(&uv, &v.uv, sizeof uv);
  return damage_finish(pos * 0x9E3779B97F4A7C15ull ^ damage_rotl(uv * 0xC2B2AE3D27D4EB4Full, 21) ^
                       damage_rotl(std::uint64_t(v.col) * 0x165667B19E3779F9ull, 42));
}

// A triangle from its vertices' hashes, in order, and its clip's place; one
// vertex changed alone always changes it.
std::uint64_t damage_triangle_hash(std::uint64_t place, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  return damage_finish((a ^ place) * 0xBF58476D1CE4E5B9ull ^ damage_rotl(b * 0x94D049BB133111EBull, 23) ^
                       damage_rotl(c * 0xFF51AFD7ED558CCDull, 45));
}

// The whole pixels a triangle can touch within its clip: the floor of its
// least corner and the ceiling of its greatest, cut to the clip (a box past
// it comes out empty). Floats past ±2^23 are whole already; they are held at
// that reach, which every clip (within a screen) then cuts to the same box
// the exact value gives. On an axis where a corner is not a number the box
// spans the whole clip (such a triangle draws nothing one can rely on).
constexpr float kWholeReach = 8388608.0f;

#if defined(__SSE2__)
// The clip as the box's four lanes: least x and y, and the greatest negated,
// so that one `max` cuts all four and one floor gives the ceilings too.
__m128 clip_lanes(const Rect& clip) { return _mm_setr_ps(clip.min.x, clip.min.y, -clip.max.x, -clip.max.y); }

// Without branches: whether a coordinate is whole changes from one triangle
// to the next, and a branch guessed on it costs more than all the sums.
Rect triangle_box(const ImVec2& a, const ImVec2& b, const ImVec2& c, __m128 clip) {
  const __m128 negate_high = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
  auto lanes = [&](const ImVec2& p) {
    const __m128 xy = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(&p)));
    return _mm_xor_ps(xy, negate_high);
  };
  const __m128 la = lanes(a), lb = lanes(b), lc = lanes(c);
  __m128 v = _mm_min_ps(_mm_min_ps(la, lb), lc);
  const __m128 unknown = _mm_or_ps(_mm_cmpunord_ps(la, lb), _mm_cmpunord_ps(lc, lc));
  const __m128 far = _mm_set1_ps(-kWholeReach);
  v = _mm_or_ps(_mm_andnot_ps(unknown, v), _mm_and_ps(unknown, far));
  v = _mm_min_ps(_mm_max_ps(v, far), _mm_set1_ps(kWholeReach));
  const __m128i whole = _mm_cvttps_epi32(v);
  const __m128 above = _mm_cmpgt_ps(_mm_cvtepi32_ps(whole), v);
  v = _mm_max_ps(_mm_cvtepi32_ps(_mm_add_epi32(whole, _mm_castps_si128(above))), clip);
  alignas(16) float out[4];
  _mm_store_ps(out, v);
  return {{out[0], out[1]}, {std::max(-out[2], out[0]), std::max(-out[3], out[1])}};
}
#else
Rect clip_lanes(const Rect& clip) { return clip; }

float damage_floor(float x) {
  x = x >= -kWholeReach ? x : -kWholeReach;
  x = x <= kWholeReach ? x : kWholeReach;
  const float t = float(std::int32_t(x));
  return t - float(t > x);
}

float damage_ceil(float x) {
  x = x <= kWholeReach ? x : kWholeReach;
  x = x >= -kWholeReach ? x : -kWholeReach;
  const float t = float(std::int32_t(x));
  return t + float(t < x);
}

Rect triangle_box(const ImVec2& a, const ImVec2& b, const ImVec2& c, const Rect& clip) {
  const auto axis = [](float p, float q, float r, float lo, float hi) {
    if (std::isnan(p + q + r)) return std::pair{lo, hi};
    const float from = std::max(damage_floor(std::min({p, q, r})), lo);
    return std::pair{from, std::max(std::min(damage_ceil(std::max({p, q, r})), hi), from)};
  };
  const auto [x0, x1] = axis(a.x, b.x, c.x, clip.min.x, clip.max.x);
  const auto [y0, y1] = axis(a.y, b.y, c.y, clip.min.y, clip.max.y);
  return {{x0, y0}, {x1, y1}};
}
#endif

bool no_pixels(const Rect& r) { return !(r.max.x > r.min.x && r.max.y > r.min.y); }

Rect damage_union(const Rect& a, const Rect& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)}, {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

float pixel_area(const Rect& r) { return no_pixels(r) ? 0 : r.width() * r.height(); }

bool damage_overlaps(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

}  // namespace

namespace damage_detail {

// Changed boxes gathered into a few rectangles: boxes that touch or lie
// close share one, and past a handful the pair that grows least is merged.
class DamageAreas {
 public:
  void add(const Rect& box) {
    Rect r = box;
    // Neighbours closer than this are drawn as one area: a pass per area
    // costs more than the few pixels between them.
    constexpr float kNear = 8;
    for (;;) {
      auto near = std::find_if(rects_.begin(), rects_.end(), [&](const Rect& q) { return damage_overlaps(q, r.expand(kNear)); });
      if (near == rects_.end()) break;
      r = damage_union(r, *near);
      rects_.erase(near);
    }
    rects_.push_back(r);
    if (rects_.size() > kKept) merge_to(kKept);
  }
  std::vector<Rect> take(std::size_t most) {
    merge_to(most);
    return std::move(rects_);
  }
  bool empty() const { return rects_.empty(); }

 private:
  static constexpr std::size_t kKept = 16;
  void merge_to(std::size_t most) {
    while (rects_.size() > most) {
      std::size_t bi = 0, bj = 1;
      float best = std::numeric_limits<float>::max();
      for (std::size_t i = 0; i < rects_.size(); ++i)
        for (std::size_t j = i + 1; j < rects_.size(); ++j) {
          const float growth = pixel_area(damage_union(rects_[i], rects_[j])) - pixel_area(rects_[i]) - pixel_area(rects_[j]);
          if (growth < best) {
            best = growth;
            bi = i;
            bj = j;
          }
        }
      rects_[bi] = damage_union(rects_[bi], rects_[bj]);
      rects_.erase(rects_.begin() + std::ptrdiff_t(bj));
    }
  }
  std::vector<Rect> rects_;
};

}  // namespace damage_detail

using damage_detail::DamageAreas;

namespace {

// Where a triangle shows the part `uv` of its texture: the part's corners
// taken through the triangle's map from uv to points, within its box; all
// of its box when its uv do not span a plane.
Rect shown_part(const ImDrawVert* const (&v)[3], const Rect& box, const Rect& uv) {
  const float du1 = v[1]->uv.x - v[0]->uv.x, dv1 = v[1]->uv.y - v[0]->uv.y;
  const float du2 = v[2]->uv.x - v[0]->uv.x, dv2 = v[2]->uv.y - v[0]->uv.y;
  const float det = du1 * dv2 - du2 * dv1;
  if (!(std::abs(det) > 1e-12f)) return box;
  // pos = p0 + (uv - uv0) · [dp1 dp2] · [du dv]⁻¹
  const float dx1 = v[1]->pos.x - v[0]->pos.x, dy1 = v[1]->pos.y - v[0]->pos.y;
  const float dx2 = v[2]->pos.x - v[0]->pos.x, dy2 = v[2]->pos.y - v[0]->pos.y;
  float lo_x = std::numeric_limits<float>::max(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
  for (float u : {uv.min.x, uv.max.x}) {
    for (float w : {uv.min.y, uv.max.y}) {
      const float a = ((u - v[0]->uv.x) * dv2 - (w - v[0]->uv.y) * du2) / det;
      const float b = ((w - v[0]->uv.y) * du1 - (u - v[0]->uv.x) * dv1) / det;
      const float x = v[0]->pos.x + a * dx1 + b * dx2, y = v[0]->pos.y + a * dy1 + b * dy2;
      lo_x = std::min(lo_x, x), hi_x = std::max(hi_x, x);
      lo_y = std::min(lo_y, y), hi_y = std::max(hi_y, y);
    }
  }
  if (!std::isfinite(lo_x) || !std::isfinite(lo_y) || !std::isfinite(hi_x) || !std::isfinite(hi_y)) return box;
  return Rect{{std::floor(lo_x), std::floor(lo_y)}, {std::ceil(hi_x), std::ceil(hi_y)}}.expand(1).intersect(box);
}

}  // namespace

void FrameDamage::FirstIndex::reset(std::size_t keys) {
  std::size_t slots = 16;
  while (slots < 2 * keys) slots *= 2;
  if (index_.size() != slots) {
    keys_.resize(slots);
    index_.resize(slots);
  }
  std::fill(index_.begin(), index_.end(), kEmpty);
  mask_ = slots - 1;
}

void FrameDamage::FirstIndex::add(std::uint64_t key, std::size_t index) {
  for (std::size_t at = damage_finish(key) & mask_;; at = (at + 1) & mask_) {
    if (index_[at] == kEmpty) {
      keys_[at] = key;
      index_[at] = index;
      return;
    }
    if (keys_[at] == key) return;
  }
}

std::optional<std::size_t> FrameDamage::FirstIndex::find(std::uint64_t key) const {
  for (std::size_t at = damage_finish(key) & mask_;; at = (at + 1) & mask_) {
    if (index_[at] == kEmpty) return std::nullopt;
    if (keys_[at] == key) return index_[at];
  }
}

bool FrameDamage::read_triangles(const std::vector<const ImDrawList*>& lists, const Rect& whole,
                                 const TextureKey& texture_key) {
  // Room for every triangle the lists hold; those that show nothing are
  // written and then written over (cheaper than a branch that guesses).
  std::size_t room = 0;
  for (const ImDrawList* list : lists)
    if (list) room += std::size_t(std::max(list->IdxBuffer.Size, 0)) / 3;
  next_.resize(room);
  next_hash_.resize(room);
  std::size_t kept = 0;
  bool unknown = false;
  for (const ImDrawList* list : lists) {
    if (!list) continue;
    // Each vertex hashed once, for all the triangles that share it.
    vertex_hash_.resize(std::size_t(std::max(list->VtxBuffer.Size, 0)));
    for (std::size_t i = 0; i < vertex_hash_.size(); ++i) vertex_hash_[i] = damage_vertex_hash(list->VtxBuffer.Data[i]);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback draws what the lists do not show.
      if (cmd.UserCallback) unknown = true;
      if (cmd.ElemCount == 0) continue;
      const Rect clip = Rect{{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}}.intersect(whole);
      if (no_pixels(clip)) continue;
      kept = read_command(*list, cmd, clip, texture_key, kept);
    }
  }
  next_.resize(kept);
  next_hash_.resize(kept);
  return unknown;
}

std::size_t FrameDamage::read_command(const ImDrawList& list, const ImDrawCmd& cmd, const Rect& clip,
                                      const TextureKey& texture_key, std::size_t kept) {
  const auto lanes = clip_lanes(clip);
  std::uint64_t place = damage_mix(0x51ED2705ull, float_pair(clip.min.x, clip.min.y));
  place = damage_mix(place, float_pair(clip.max.x, clip.max.y));
  const std::uint64_t seed = damage_mix(place, texture_key ? texture_key(cmd.TextureId) : 0);
  const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
  const std::size_t first = std::min<std::size_t>(cmd.VtxOffset, list.VtxBuffer.Size);
  const ImDrawVert* vtx = list.VtxBuffer.Data + first;
  const std::uint64_t* vhash = vertex_hash_.data() + first;
  const std::size_t vertices = std::size_t(list.VtxBuffer.Size) - first;
  const std::size_t end = std::min<std::size_t>(
      cmd.ElemCount, std::size_t(list.IdxBuffer.Size) - std::min<std::size_t>(cmd.IdxOffset, list.IdxBuffer.Size));
  for (std::size_t i = 0; i + 2 < end; i += 3) {
    const std::size_t ia = idx[i], ib = idx[i + 1], ic = idx[i + 2];
    if (ia >= vertices || ib >= vertices || ic >= vertices) continue;
    const ImDrawVert& a = vtx[ia];
    const ImDrawVert& b = vtx[ib];
    const ImDrawVert& c = vtx[ic];
    const Rect box = triangle_box(a.pos, b.pos, c.pos, lanes);
    const std::uint64_t shape = damage_triangle_hash(place, vhash[ia], vhash[ib], vhash[ic]);
    // Written in place, field by field: a record built aside and copied
    // in was read back before its parts had landed, and cost more than
    // all the hashing.
    next_hash_[kept] = damage_finish(shape ^ seed);
    Triangle& t = next_[kept];
    t.shape = shape;
    t.texture = cmd.TextureId;
    t.box = box;
    t.vertex[0] = &a;
    t.vertex[1] = &b;
    t.vertex[2] = &c;
    // Nothing of it shows: it paints nothing in either frame.
    kept += !no_pixels(box);
  }
  return kept;
}

std::vector<Rect> FrameDamage::update(const std::vector<const ImDrawList*>& lists, Vec2 screen,
                                      const TextureKey& texture_key, const ChangedPart& changed_part) {
  const Rect whole{{0, 0}, screen};
  bool unknown = !known_ || !(screen == screen_);
  if (read_triangles(lists, whole, texture_key)) unknown = true;
  std::swap(last_, next_);
  std::swap(last_hash_, next_hash_);
  screen_ = screen;
  known_ = true;
  if (unknown) return {whole};

  DamageAreas areas;
  // The part of a texture that changed, asked once per texture.
  std::vector<std::pair<void*, std::optional<Rect>>> parts;
  auto part_of = [&](void* texture) -> const std::optional<Rect>& {
    for (const auto& p : parts)
      if (p.first == texture) return p.second;
    parts.emplace_back(texture, changed_part(texture));
    return parts.back().second;
  };
  // A triangle that stays where it was over a texture changed in part
  // marks where it shows that part; whether it did.
  auto add_part = [&](const Triangle& was, const Triangle& is) {
    if (!changed_part || was.shape != is.shape || was.texture != is.texture) return false;
    const std::optional<Rect>& part = part_of(is.texture);
    if (!part) {
      // Changed all over, in place: it paints the same pixels as before, all
      // within its box, so the pixel added around every area for the edges'
      // smoothing is taken off again (a picture that changes every frame
      // sends its own pixels and no others).
      const Rect& b = is.box;
      areas.add(b.width() > 2 && b.height() > 2 ? b.shrink(1) : b);
      return true;
    }
    if (!no_pixels(*part)) {
      const Rect shown = shown_part(is.vertex, is.box, *part);
      if (!no_pixels(shown)) areas.add(shown);
    }
    return true;
  };
  mark_differences(bool(changed_part), add_part, areas);
  return finished_areas(areas, whole);
}

void FrameDamage::mark_differences(bool by_shape, FunctionRef<bool(const Triangle&, const Triangle&)> add_part,
                                   DamageAreas& areas) {
  const std::vector<std::uint64_t>& before = next_hash_;
  const std::vector<std::uint64_t>& now = last_hash_;
  // What both frames begin and end with paints the same pixels.
  std::size_t head = 0;
  while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < now.size() - head &&
         before[before.size() - 1 - tail] == now[now.size() - 1 - tail])
    ++tail;
  const std::size_t old_n = before.size() - head - tail, new_n = now.size() - head - tail;
  const Triangle* old_mid = next_.data() + head;
  const Triangle* new_mid = last_.data() + head;
  const std::uint64_t* old_hash = before.data() + head;
  const std::uint64_t* new_hash = now.data() + head;

  // Between them, the triangles found in both frames in the same order paint
  // the same wherever nothing else touches; each of the others marks where
  // it was and where it is.
  if (old_n == new_n) {
    for (std::size_t k = 0; k < new_n; ++k)
      if (old_hash[k] != new_hash[k] && !add_part(old_mid[k], new_mid[k])) {
        areas.add(old_mid[k].box);
        areas.add(new_mid[k].box);
      }
    return;
  }
  FirstIndex& where = by_hash_;
  where.reset(old_n);
  for (std::size_t k = 0; k < old_n; ++k) where.add(old_hash[k], k);
  // Old triangles by shape, for those whose texture changed in part.
  FirstIndex& shapes = by_shape_;
  std::vector<bool>& explained = explained_;
  explained.clear();
  if (by_shape) {
    shapes.reset(old_n);
    for (std::size_t k = 0; k < old_n; ++k) shapes.add(old_mid[k].shape, k);
    explained.assign(old_n, false);
  }
  auto add_old = [&](std::size_t j) {
    if (explained.empty() || !explained[j]) areas.add(old_mid[j].box);
  };
  std::size_t unmatched = 0;  // the first old triangle not passed yet
  for (std::size_t k = 0; k < new_n; ++k) {
    const std::optional<std::size_t> at = where.find(new_hash[k]);
    if (at && *at >= unmatched) {
      for (std::size_t j = unmatched; j < *at; ++j) add_old(j);
      unmatched = *at + 1;
      continue;
    }
    if (by_shape) {
      const std::optional<std::size_t> same = shapes.find(new_mid[k].shape);
      if (same && *same >= unmatched && !explained[*same] && add_part(old_mid[*same], new_mid[k])) {
        explained[*same] = true;
        continue;
      }
    }
    areas.add(new_mid[k].box);
  }
  for (std::size_t j = unmatched; j < old_n; ++j) add_old(j);
}

std::vector<Rect> FrameDamage::finished_areas(DamageAreas& areas, const Rect& whole) {
  if (areas.empty()) return {};
  std::vector<Rect> out = areas.take(kMaxAreas);
  float total = 0;
  for (Rect& r : out) {
    // A pixel's worth around, for the edges' smoothing.
    r = r.expand(1).intersect(whole);
    total += pixel_area(r);
  }
  out.erase(std::remove_if(out.begin(), out.end(), [](const Rect& r) { return no_pixels(r); }), out.end());
  // Most of the screen changed: one pass over all of it is cheaper.
  if (total > 0.6f * pixel_area(whole)) return {whole};
  return out;
}

}  // namespace palvoro::ui_kit
