// Clip ids carried across edits: the table-driven matcher must hand out the
// same ids as a plain scan of every old slice for every new one.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "editor/src/state/clips.h"

namespace palvoro {
namespace {

// The plain scan: same place, same content, same slide, overlapping footage,
// each pass over the whole of both lists.
struct PlainCache {
  // Runs parallel to ids: ids[i] belongs to slices[i], and both describe the list given to the
  // last sync.
  std::vector<Slice> slices;
  std::vector<std::uint64_t> ids;
  // The last id handed out, not the next free one. New ids come from ++next_id, so the first clip
  // gets 1 and the 13 slices of base() get 1 to 13.
  std::uint64_t next_id = 0;

  // Four passes hand old ids to new slices, the strictest match first. An old id goes out at most
  // once (used) and a new slice takes at most one (got), so the order of the passes decides who
  // wins when several matches are possible.
  void sync(const std::vector<Slice>& next) {
    if (next == slices) return;
    const std::size_t n_old = slices.size();
    std::vector<bool> used(n_old, false);
    std::vector<std::optional<std::uint64_t>> got(next.size());
    for (std::size_t i = 0; i < std::min(n_old, next.size()); ++i) {
      if (next[i] == slices[i]) got[i] = ids[i], used[i] = true;
    }
    // Slices that moved. Among equal old slices the first unused one gives its id: in "join two"
    // the copy of 2000–3000 at the end takes id 3 from the joined-away original, not its own 13.
    for (std::size_t i = 0; i < next.size(); ++i) {
      for (std::size_t j = 0; j < n_old && !got[i]; ++j) {
        if (!used[j] && slices[j] == next[i]) got[i] = ids[j], used[j] = true;
      }
    }
    // A slide that changed in length or hold is no longer equal but is still the same slide, so
    // its slide id is enough here.
    for (std::size_t j = 0; j < n_old; ++j) {
      for (std::size_t i = 0; i < next.size() && !used[j] && slices[j].slide; ++i) {
        if (!got[i] && next[i].slide && next[i].slide->id == slices[j].slide->id) got[i] = ids[j], used[j] = true;
      }
    }
    // What is left was trimmed, split or joined. Here the old slices choose, in order, among the
    // new ones still without an id.
    for (std::size_t j = 0; j < n_old; ++j) {
      if (used[j]) continue;
      std::optional<std::size_t> same_start, best;
      double best_overlap = 0;
      for (std::size_t i = 0; i < next.size(); ++i) {
        if (got[i]) continue;
        const double overlap = std::min(slices[j].source_end_ms, next[i].source_end_ms) -
                               std::max(slices[j].source_start_ms, next[i].source_start_ms);
        // Clips that only touch share no footage: 0–1000 and 1000–2000 give an overlap of 0.
        if (!(overlap > 0)) continue;
        // The same start beats a larger overlap. Splitting 0–1000 at 500 leaves two halves that
        // overlap it by 500 each; the left one starts at 0 and keeps id 1, the right one becomes
        // new.
        if (!same_start && std::abs(next[i].source_start_ms - slices[j].source_start_ms) <= 1e-6) same_start = i;
        // With >= the later of two equal overlaps wins, so swapping it for > would change the ids.
        if (!best || overlap >= best_overlap) best = i, best_overlap = overlap;
      }
      if (auto pick = same_start ? same_start : best) got[*pick] = ids[j], used[j] = true;
    }
    ids.clear();
    // Numbered only after every pass, in list order. The ids of removed clips are not given out
    // again, because the counter never goes back.
    for (auto& id : got) ids.push_back(id ? *id : ++next_id);
    for (auto id : ids) next_id = std::max(next_id, id);
    slices = next;
  }
};

Slice slide(std::uint64_t id, bool hold = false) {
  Slice s;
  s.slide = SlideRef{id, 3000, hold};
  return s;
}

// Ten source slices, a slide and a hold, and two slices with equal content
// (a duplicated clip), so the content pass has a choice to make.
std::vector<Slice> base() {
  // The cases below rely on these positions: 13 slices, with slide 7 at index 3, the hold at 8 and
  // the second 2000–3000 at 12.
  std::vector<Slice> v;
  for (int k = 0; k < 10; ++k) v.push_back(Slice::source(k * 1000.0, k * 1000.0 + 1000));
  v.insert(v.begin() + 3, slide(7));
  v.insert(v.begin() + 8, slide(9, true));
  v.push_back(Slice::source(2000, 3000));
  return v;
}

TEST(ClipIds, MatchThePlainScanOverEveryKindOfEdit) {
  using Edit = std::function<void(std::vector<Slice>&)>;
  auto split_at = [](std::size_t k) {
    return [k](std::vector<Slice>& v) {
      // A copy, because the end of v[k] is overwritten before the right half is made from it.
      const Slice s = v[k];
      const double mid = (s.source_start_ms + s.source_end_ms) / 2;
      v[k].source_end_ms = mid;
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(k) + 1, Slice::source(mid, s.source_end_ms));
    };
  };
  auto remove_at = [](std::size_t k) { return [k](std::vector<Slice>& v) { v.erase(v.begin() + static_cast<std::ptrdiff_t>(k)); }; };
  auto insert_at = [](std::size_t k, Slice s) {
    return [k, s](std::vector<Slice>& v) { v.insert(v.begin() + static_cast<std::ptrdiff_t>(k), s); };
  };
  // The target counts in the list after the removal, so move(0, 12) puts the first slice at the
  // very end.
  auto move = [](std::size_t from, std::size_t to) {
    return [from, to](std::vector<Slice>& v) {
      const Slice s = v[from];
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
      v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), s);
    };
  };
  struct Case {
    const char* name;
    std::vector<Edit> edits;
  };
  // Each case applies all its edits before a single sync. In "several at once" that leaves two
  // slides with id 7: the one still at index 3 keeps its clip id, the inserted one gets a new one.
  const std::vector<Case> cases = {
      {"split the first", {split_at(0)}},
      {"split in the middle", {split_at(5)}},
      {"split the last", {split_at(12)}},
      {"remove the first", {remove_at(0)}},
      {"remove in the middle", {remove_at(6)}},
      {"remove the last", {remove_at(12)}},
      {"remove the slide", {remove_at(3)}},
      {"insert at the front", {insert_at(0, Slice::source(50000, 51000))}},
      {"insert a duplicate in the middle", {insert_at(6, Slice::source(2000, 3000))}},
      {"insert at the end", {insert_at(13, slide(11))}},
      {"move the first to the end", {move(0, 12)}},
      {"move the last to the front", {move(12, 0)}},
      {"move within the middle", {move(4, 9)}},
      {"retime one", {[](std::vector<Slice>& v) { v[5].time_scale = 0.5; }}},
      {"resize the slide", {[](std::vector<Slice>& v) { v[3].slide->len_ms = 5000; }}},
      {"cut a range", {[](std::vector<Slice>& v) { v.erase(v.begin() + 2, v.begin() + 7); }}},
      {"join two", {[](std::vector<Slice>& v) { v[0].source_end_ms = 3000; v.erase(v.begin() + 1, v.begin() + 3); }}},
      {"several at once", {split_at(0), remove_at(7), move(2, 10), insert_at(4, slide(7))}},
      {"clear", {[](std::vector<Slice>& v) { v.clear(); }}},
  };
  for (const auto& k : cases) {
    ClipCache cache = ClipCache::make(base());
    PlainCache plain;
    plain.sync(base());
    std::vector<Slice> next = base();
    for (const auto& e : k.edits) e(next);
    clips::sync(cache, next);
    plain.sync(next);
    EXPECT_EQ(cache.ids, plain.ids) << k.name;
    // After "clear" both id lists are empty, so only the counter can show a difference: it has to
    // stay at 13.
    EXPECT_EQ(cache.next_id, plain.next_id) << k.name;
  }
}

// Long chains of random edits: ids depend on the whole history, so both
// caches follow the same one and are compared after every step.
TEST(ClipIds, FollowThePlainScanOverRandomHistories) {
  std::mt19937 rng(61);
  for (int round = 0; round < 20; ++round) {
    std::vector<Slice> v = base();
    ClipCache cache = ClipCache::make(v);
    PlainCache plain;
    plain.sync(v);
    for (int step = 0; step < 40; ++step) {
      // Needs n of at least 1, as n - 1 wraps around at 0. Hence the checks for an empty list, and
      // the + 1 where the end is a valid place to insert.
      const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
      switch (pick(6)) {
        case 0:
          if (!v.empty()) v.erase(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size())));
          break;
        case 1: {
          // Starts fall on the same whole seconds as in base(), so many inserts are duplicates or
          // overlap a clip already there.
          const double at = static_cast<double>(pick(12)) * 1000;
          v.insert(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size() + 1)), Slice::source(at, at + 1000));
          break;
        }
        case 2:
          if (!v.empty()) {
            const std::size_t k = pick(v.size());
            if (v[k].is_source()) {
              const double mid = (v[k].source_start_ms + v[k].source_end_ms) / 2;
              const Slice right = Slice::source(mid, v[k].source_end_ms);
              v[k].source_end_ms = mid;
              v.insert(v.begin() + static_cast<std::ptrdiff_t>(k) + 1, right);
            }
          }
          break;
        case 3:
          if (v.size() > 1) {
            const std::size_t from = pick(v.size());
            const Slice s = v[from];
            v.erase(v.begin() + static_cast<std::ptrdiff_t>(from));
            v.insert(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size() + 1)), s);
          }
          break;
        case 4:
          // Only four slide ids, so the same slide soon appears several times, with and without
          // hold.
          v.insert(v.begin() + static_cast<std::ptrdiff_t>(pick(v.size() + 1)), slide(pick(4) + 1, pick(2) == 0));
          break;
        default:
          if (!v.empty()) v[pick(v.size())].source_end_ms += 250;
          break;
      }
      clips::sync(cache, v);
      plain.sync(v);
      // Stops at the first difference, since every later step would inherit it.
      ASSERT_EQ(cache.ids, plain.ids) << "round " << round << " step " << step;
    }
  }
}

}  // namespace
}  // namespace palvoro
