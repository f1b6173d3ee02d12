/*
 * Looks up a slide's step number in the cache shared through the editor state, recounting under
 * the cache's lock when the edit revision differs from the one it was built at.
 */
#include "editor/src/slides/step_numbers.h"

#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"

namespace palvoro::slide_steps {

std::shared_ptr<Cache> new_cache() { return std::make_shared<Cache>(); }

std::uint32_t number(const EditorState& s, const SlideItem& slide) {
  if (slide.template_ != SlideTemplate::TextImage || !slide.step) return 0;
  // A state moved from has no cache left: it counts afresh each time.
  const std::shared_ptr<Cache> cache = s.step_numbers_cache ? s.step_numbers_cache : new_cache();
  std::lock_guard hold(cache->lock);
  // An empty `built_at` differs from any revision, so the first call counts.
  if (cache->built_at != s.edit_revision) {
    cache->numbers.clear();
    const auto counted = slides::step_numbers(s.project.slides, s.project.slices);
    for (const SlideItem& x : s.project.slides) {
      const auto n = counted.find(x.id);
      if (n != counted.end() && x.step) cache->numbers.emplace(x.id, std::pair{x.step->sequence, n->second});
    }
    cache->built_at = s.edit_revision;
    ++cache->counts;
  }
  const auto found = cache->numbers.find(slide.id);
  // The caller's slide may carry another sequence than the counted one; it then gets 0 instead of
  // a number from the old sequence.
  if (found == cache->numbers.end() || found->second.first != slide.step->sequence) return 0;
  return found->second.second;
}

std::optional<std::uint32_t> shown_number(const EditorState& s, const SlideItem& slide) {
  const std::uint32_t n = number(s, slide);
  return n == 0 ? std::nullopt : std::optional(n);
}

}  // namespace palvoro::slide_steps
