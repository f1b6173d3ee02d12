// A flat hash table keyed by widget id: one array probed linearly, so a
// lookup touches a cache line or two and a frame's entries are kept without
// allocating per widget. Clearing is one counter step; the array stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace palvoro::ui_kit {

template <class T>
class IdTable {
 public:
  using Key = std::uint32_t;

  T* find(Key id) {
    if (slots_.empty()) return nullptr;
    for (std::size_t i = home(id);; i = next(i)) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) return nullptr;
      if (s.id == id) return &s.value;
    }
  }

  // The entry for `id`, made from `initial` when there is none; `made`
  // tells which.
  T& get_or(Key id, T initial, bool* made = nullptr) {
    if ((count_ + 1) * 4 > slots_.size() * 3) grow();
    std::size_t i = home(id);
    for (;; i = next(i)) {
      Slot& s = slots_[i];
      if (s.stamp != stamp_) break;
      if (s.id == id) {
        if (made) *made = false;
        return s.value;
      }
    }
    Slot& s = slots_[i];
    s.id = id;
    s.stamp = stamp_;
    s.value = std::move(initial);
    ++count_;
    if (made) *made = true;
    return s.value;
  }

  void erase(Key id) {
    if (slots_.empty()) return;
    std::size_t i = home(id);
    for (;; i = next(i)) {
      if (slots_[i].stamp != stamp_) return;
      if (slots_[i].id == id) break;
    }
    // Backward shift: entries after the hole that may sit in it move up,
    // so probes never stop early at a gap.
    for (std::size_t j = next(i);; j = next(j)) {
      Slot& s = slots_[j];
      if (s.stamp != stamp_) break;
      const std::size_t h = home(s.id);
      const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
      if (stays) continue;
      slots_[i] = std::move(s);
      i = j;
    }
    slots_[i].stamp = stamp_ - 1;
    --count_;
  }

  // Forgets every entry and keeps the array.
  void clear() {
    count_ = 0;
    if (++stamp_ == 0) {
      for (Slot& s : slots_) s.stamp = 0;
      stamp_ = 1;
    }
  }

  std::size_t size() const { return count_; }

 private:
  struct Slot {
    Key id = 0;
    std::uint32_t stamp = 0;  // the entry is live when this equals the table's
    T value{};
  };

  std::size_t home(Key id) const {
    // Ids are text hashes already; a multiply spreads neighbouring ones.
    return std::size_t((std::uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
  }
  std::size_t next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const std::uint32_t old_stamp = stamp_;
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    stamp_ = 1;
    count_ = 0;
    for (Slot& s : old)
      if (s.stamp == old_stamp) get_or(s.id, std::move(s.value));
  }

  std::vector<Slot> slots_;
  std::uint32_t stamp_ = 1;
  std::size_t count_ = 0;
};

}  // namespace palvoro::ui_kit
