#pragma once
// Copy-and-change edits of timeline item lists whose items carry an `id`.
// The caller normalises the result as its list requires.

#include <cstdint>
#include <span>
#include <vector>

namespace palvoro::id_list {

// A copy in which the first item with the id is changed by `change`; an
// unchanged copy when no item has it.
template <class T, class F>
std::vector<T> edited(std::span<const T> list, std::uint64_t id, F&& change) {
  std::vector<T> out(list.begin(), list.end());
  for (auto& item : out) {
    if (item.id == id) {
      change(item);
      break;
    }
  }
  return out;
}

// A copy without any item of the id.
template <class T>
std::vector<T> without(std::span<const T> list, std::uint64_t id) {
  std::vector<T> out;
  out.reserve(list.size());
  for (const auto& item : list) {
    if (item.id != id) out.push_back(item);
  }
  return out;
}

// A copy in which `item` takes the place of every item of its id, at the end.
template <class T>
std::vector<T> replaced(std::span<const T> list, const T& item) {
  std::vector<T> out = without(list, item.id);
  out.push_back(item);
  return out;
}

}  // namespace palvoro::id_list
