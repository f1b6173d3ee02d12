#include "ui-kit/src/host/damage.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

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

std::uint64_t damage_vertex_hash(std::uint64_t h, const ImDrawVert& v) {
  h = damage_mix(h, float_pair(v.pos.x, v.pos.y));
  h = damage_mix(h, float_pair(v.uv.x, v.uv.y));
  return damage_mix(h, v.col);
}

bool no_pixels(const Rect& r) { return !(r.max.x > r.min.x && r.max.y > r.min.y); }

Rect damage_union(const Rect& a, const Rect& b) {
  return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)}, {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

float pixel_area(const Rect& r) { return no_pixels(r) ? 0 : r.width() * r.height(); }

bool damage_overlaps(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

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

}  // namespace

std::vector<Rect> FrameDamage::update(const std::vector<const ImDrawList*>& lists, Vec2 screen,
                                      const TextureKey& texture_key) {
  const Rect whole{{0, 0}, screen};
  next_.clear();
  bool unknown = !known_ || !(screen == screen_);
  for (const ImDrawList* list : lists) {
    if (!list) continue;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // A callback draws what the lists do not show.
      if (cmd.UserCallback) unknown = true;
      if (cmd.ElemCount == 0) continue;
      const Rect clip = Rect{{cmd.ClipRect.x, cmd.ClipRect.y}, {cmd.ClipRect.z, cmd.ClipRect.w}}.intersect(whole);
      if (no_pixels(clip)) continue;
      std::uint64_t seed = damage_mix(texture_key ? texture_key(cmd.TextureId) : 0, float_pair(clip.min.x, clip.min.y));
      seed = damage_mix(seed, float_pair(clip.max.x, clip.max.y));
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vtx = list->VtxBuffer.Data + cmd.VtxOffset;
      const std::size_t vertices = std::size_t(list->VtxBuffer.Size) - std::min<std::size_t>(cmd.VtxOffset, list->VtxBuffer.Size);
      const std::size_t end = std::min<std::size_t>(cmd.ElemCount, std::size_t(list->IdxBuffer.Size) - std::min<std::size_t>(cmd.IdxOffset, list->IdxBuffer.Size));
      for (std::size_t i = 0; i + 2 < end; i += 3) {
        if (idx[i] >= vertices || idx[i + 1] >= vertices || idx[i + 2] >= vertices) continue;
        const ImDrawVert& a = vtx[idx[i]];
        const ImDrawVert& b = vtx[idx[i + 1]];
        const ImDrawVert& c = vtx[idx[i + 2]];
        const Rect box = Rect{{std::floor(std::min({a.pos.x, b.pos.x, c.pos.x})), std::floor(std::min({a.pos.y, b.pos.y, c.pos.y}))},
                              {std::ceil(std::max({a.pos.x, b.pos.x, c.pos.x})), std::ceil(std::max({a.pos.y, b.pos.y, c.pos.y}))}}
                             .intersect(clip);
        // Nothing of it shows: it paints nothing in either frame.
        if (no_pixels(box)) continue;
        next_.push_back({damage_vertex_hash(damage_vertex_hash(damage_vertex_hash(seed, a), b), c), box});
      }
    }
  }
  std::swap(last_, next_);
  screen_ = screen;
  known_ = true;
  if (unknown) return {whole};
  const std::vector<Triangle>& before = next_;
  const std::vector<Triangle>& now = last_;

  // What both frames begin and end with paints the same pixels.
  std::size_t head = 0;
  while (head < before.size() && head < now.size() && before[head].hash == now[head].hash) ++head;
  std::size_t tail = 0;
  while (tail < before.size() - head && tail < now.size() - head &&
         before[before.size() - 1 - tail].hash == now[now.size() - 1 - tail].hash)
    ++tail;
  const std::size_t old_n = before.size() - head - tail, new_n = now.size() - head - tail;
  const Triangle* old_mid = before.data() + head;
  const Triangle* new_mid = now.data() + head;

  // Between them, the triangles found in both frames in the same order paint
  // the same wherever nothing else touches; each of the others marks where
  // it was and where it is.
  DamageAreas areas;
  if (old_n == new_n) {
    for (std::size_t k = 0; k < new_n; ++k)
      if (old_mid[k].hash != new_mid[k].hash) {
        areas.add(old_mid[k].box);
        areas.add(new_mid[k].box);
      }
  } else {
    std::unordered_map<std::uint64_t, std::size_t> where;
    where.reserve(old_n);
    for (std::size_t k = 0; k < old_n; ++k) where.emplace(old_mid[k].hash, k);
    std::size_t unmatched = 0;  // the first old triangle not passed yet
    for (std::size_t k = 0; k < new_n; ++k) {
      const auto it = where.find(new_mid[k].hash);
      if (it != where.end() && it->second >= unmatched) {
        for (std::size_t j = unmatched; j < it->second; ++j) areas.add(old_mid[j].box);
        unmatched = it->second + 1;
      } else {
        areas.add(new_mid[k].box);
      }
    }
    for (std::size_t j = unmatched; j < old_n; ++j) areas.add(old_mid[j].box);
  }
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
