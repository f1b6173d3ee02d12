// What a frame paints differently from the frame before, as a few
// rectangles, so that a window whose back buffer survives the swap redraws
// only those: an animation in one corner of a page costs its corner, not the
// page. Worked out from the draw lists alone, triangle by triangle, so it
// holds for any screen without the screen saying what moved.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/src/function_ref.h"
#include "ui-kit/src/host/host.h"

struct ImDrawList;
struct ImDrawVert;
struct ImDrawCmd;

namespace palvoro::ui_kit {

namespace damage_detail {
class DamageAreas;
}

class FrameDamage {
 public:
  // Tells a texture's contents apart: the same key for the same texels.
  using TextureKey = std::function<std::uint64_t(void* texture_id)>;
  // For a texture whose key changed since the last update: the part of it
  // (in uv, 0 to 1, with the reach of its filtering) whose texels changed,
  // empty for none; none when that is not known (all of it).
  using ChangedPart = std::function<std::optional<Rect>(void* texture_id)>;

  // The areas of the `screen` (in points, whole pixels, at most a few) where
  // `lists` paint differently from the lists given last time; empty when
  // nothing changed, the whole screen the first time and after `forget`.
  // Pixels outside the areas come out the same when the lists are drawn in
  // order over the last frame's picture. A triangle that stayed where it
  // was while only its texture changed marks only where it shows the
  // texture's changed part, when `changed_part` knows it.
  std::vector<Rect> update(const std::vector<const ImDrawList*>& lists, Vec2 screen, const TextureKey& texture_key,
                           const ChangedPart& changed_part = {});
  // The next update covers the whole screen (the kept picture is gone).
  void forget() { known_ = false; }

  // Up to this many areas; more are merged.
  static constexpr std::size_t kMaxAreas = 4;

 private:
  struct Triangle {
    std::uint64_t shape = 0;  // the vertices and the clip alone
    void* texture = nullptr;
    Rect box;                 // what it can touch, within its clip
    // Its vertices, in the lists of the update that made it (read only then).
    const ImDrawVert* vertex[3] = {nullptr, nullptr, nullptr};
  };
  std::vector<Triangle> last_;
  std::vector<Triangle> next_;
  // Each triangle's hash of its vertices, texture and clip, beside the
  // triangles: what the frames begin and end with is found reading these.
  std::vector<std::uint64_t> last_hash_;
  std::vector<std::uint64_t> next_hash_;
  std::vector<std::uint64_t> vertex_hash_;  // the list's being read, by vertex
  // The first index of each key among the old triangles, in slots kept from
  // one update to the next (no allocation a frame).
  class FirstIndex {
   public:
    void reset(std::size_t keys);
    void add(std::uint64_t key, std::size_t index);  // kept only when the key is new
    std::optional<std::size_t> find(std::uint64_t key) const;

   private:
    static constexpr std::size_t kEmpty = ~std::size_t{0};
    std::vector<std::uint64_t> keys_;
    std::vector<std::size_t> index_;
    std::size_t mask_ = 0;
  };
  FirstIndex by_hash_, by_shape_;

  // The triangles `lists` draw, read into next_ with their hashes; true
  // when something the lists do not show draws as well (a callback).
  bool read_triangles(const std::vector<const ImDrawList*>& lists, const Rect& whole, const TextureKey& texture_key);
  // One command's triangles, from next_[kept] on; the count kept after.
  std::size_t read_command(const ImDrawList& list, const ImDrawCmd& cmd, const Rect& clip,
                           const TextureKey& texture_key, std::size_t kept);
  // Marks where the frame before (next_) and this one (last_) paint
  // differently; `add_part` marks a triangle that stayed over a texture
  // changed in part, and says whether it did. `by_shape`: old triangles are
  // also matched by their shape alone, for `add_part`.
  void mark_differences(bool by_shape, FunctionRef<bool(const Triangle&, const Triangle&)> add_part,
                        damage_detail::DamageAreas& areas);
  // The areas merged to a few, a pixel around each, or the whole screen
  // where most of it changed.
  static std::vector<Rect> finished_areas(damage_detail::DamageAreas& areas, const Rect& whole);
  std::vector<bool> explained_;
  Vec2 screen_;
  bool known_ = false;
};

}  // namespace palvoro::ui_kit
