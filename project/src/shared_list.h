#pragma once
// A list that copies of a project hold together. It reads like the
// `std::vector` it stands for (iteration, size, index, `==`, and it binds to
// `const std::vector<T>&` and `std::span<const T>`), but copying it copies a
// pointer: the items are stored once however many copies (an undo step, an
// agent's read snapshot, a background job's project) hold them, and stored
// anew only when a copy that shares them is first written through.
//
// What counts as a write is what could change an item: the non-const forms
// of `[]`, `at`, `front`, `back`, `data`, `begin` and `end` (so a range-for
// over a non-const list), and every growing, shrinking or assigning call.
// Handing a list to a `std::span<const T>` or `const std::vector<T>&`
// parameter is a read, whether or not the list is const. Read a list through
// a const reference (or `std::as_const`) where it is only read, or the first
// such read of a shared list makes the copy. A reference or iterator taken for
// writing must not be kept across a copy of the list: the copy shares what
// it points into.

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/src/error.h"
#include "base/src/json/json.h"

namespace palvoro {

template <class T>
class SharedList {
 public:
  using vector_type = std::vector<T>;
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using const_iterator = typename vector_type::const_iterator;
  using const_reverse_iterator = typename vector_type::const_reverse_iterator;

  // The writing iterator. It is random access but deliberately not
  // contiguous, so that `std::span<const T>` is made from a list through its
  // read-only view even when the list is not const, never by writing it.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    iterator() = default;
    explicit iterator(typename vector_type::iterator at) : at_(at) {}
    operator const_iterator() const { return at_; }  // NOLINT: as the vector's
    typename vector_type::iterator base() const { return at_; }

    T& operator*() const { return *at_; }
    T* operator->() const { return &*at_; }
    T& operator[](difference_type n) const { return at_[n]; }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) { return iterator(at_++); }
    iterator& operator--() {
      --at_;
      return *this;
    }
    iterator operator--(int) { return iterator(at_--); }
    iterator& operator+=(difference_type n) {
      at_ += n;
      return *this;
    }
    iterator& operator-=(difference_type n) {
      at_ -= n;
      return *this;
    }
    friend iterator operator+(iterator a, difference_type n) { return a += n; }
    friend iterator operator+(difference_type n, iterator a) { return a += n; }
    friend iterator operator-(iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.at_ <=> b.at_; }

   private:
    typename vector_type::iterator at_{};
  };
  using reverse_iterator = std::reverse_iterator<iterator>;

  SharedList() = default;
  SharedList(vector_type items) { adopt(std::move(items)); }  // NOLINT: stands in for the vector
  SharedList(std::initializer_list<T> items) { adopt(vector_type(items)); }
  template <class It>
  SharedList(It first, It last) {
    adopt(vector_type(first, last));
  }
  // Holds the very items `items` points to; they are copied before any
  // write while anyone else holds them.
  explicit SharedList(std::shared_ptr<const vector_type> items) : items_(std::move(items)) {}

  SharedList& operator=(vector_type items) {
    adopt(std::move(items));
    return *this;
  }
  SharedList& operator=(std::initializer_list<T> items) {
    adopt(vector_type(items));
    return *this;
  }

  // The items as a vector, read only; never copies.
  const vector_type& items() const { return items_ ? *items_ : empty_items(); }
  operator const vector_type&() const& { return items(); }  // NOLINT: reads like the vector
  operator std::span<const T>() const { return items(); }   // NOLINT
  // Moves the items out when no one else holds them, else copies them.
  operator vector_type() && { return take(); }  // NOLINT
  vector_type take() {
    if (!items_) return {};
    vector_type out = unique() ? std::move(writable()) : vector_type(*items_);
    items_.reset();
    return out;
  }

  // The items for writing: copied first when they are shared.
  vector_type& edit() {
    if (!items_) {
      items_ = std::make_shared<vector_type>();
    } else if (!unique()) {
      items_ = std::make_shared<vector_type>(*items_);
    }
    return writable();
  }

  // The stored items, shared (for holding them elsewhere without a copy).
  std::shared_ptr<const vector_type> shared() const { return items_ ? items_ : empty_shared(); }
  // True when the two hold one store of items (two empty lists always do).
  bool shares_items_with(const SharedList& other) const { return items_ == other.items_ || (empty() && other.empty()); }

  // Reading.
  size_type size() const { return items_ ? items_->size() : 0; }
  bool empty() const { return size() == 0; }
  size_type capacity() const { return items_ ? items_->capacity() : 0; }
  const T& operator[](size_type i) const { return items()[i]; }
  const T& at(size_type i) const { return items().at(i); }
  const T& front() const { return items().front(); }
  const T& back() const { return items().back(); }
  const T* data() const { return items().data(); }
  const_iterator begin() const { return items().begin(); }
  const_iterator end() const { return items().end(); }
  const_reverse_iterator rbegin() const { return items().rbegin(); }
  const_reverse_iterator rend() const { return items().rend(); }

  // Writing (each copies the items first when they are shared).
  T& operator[](size_type i) { return edit()[i]; }
  T& at(size_type i) { return edit().at(i); }
  T& front() { return edit().front(); }
  T& back() { return edit().back(); }
  T* data() { return edit().data(); }
  iterator begin() { return iterator(edit().begin()); }
  iterator end() { return iterator(edit().end()); }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }

  void push_back(const T& item) { edit().push_back(item); }
  void push_back(T&& item) { edit().push_back(std::move(item)); }
  template <class... A>
  T& emplace_back(A&&... args) {
    return edit().emplace_back(std::forward<A>(args)...);
  }
  void pop_back() { edit().pop_back(); }
  void clear() { items_.reset(); }
  void reserve(size_type n) { edit().reserve(n); }
  void resize(size_type n) { edit().resize(n); }
  void resize(size_type n, const T& item) { edit().resize(n, item); }
  void shrink_to_fit() { edit().shrink_to_fit(); }
  template <class It>
  void assign(It first, It last) {
    adopt(vector_type(first, last));
  }
  void assign(size_type n, const T& item) { adopt(vector_type(n, item)); }
  void swap(SharedList& other) noexcept { items_.swap(other.items_); }
  friend void swap(SharedList& a, SharedList& b) noexcept { a.swap(b); }

  // Positions may come from either the const or the writing iterators: they
  // are taken as offsets, so one read before the copy still points right.
  iterator insert(const_iterator at, const T& item) {
    const auto i = offset(at);
    return iterator(edit().insert(edit().begin() + i, item));
  }
  iterator insert(const_iterator at, T&& item) {
    const auto i = offset(at);
    return iterator(edit().insert(edit().begin() + i, std::move(item)));
  }
  iterator insert(const_iterator at, size_type n, const T& item) {
    const auto i = offset(at);
    return iterator(edit().insert(edit().begin() + i, n, item));
  }
  template <class It>
  iterator insert(const_iterator at, It first, It last) {
    const auto i = offset(at);
    return iterator(edit().insert(edit().begin() + i, first, last));
  }
  iterator insert(const_iterator at, std::initializer_list<T> items) {
    const auto i = offset(at);
    return iterator(edit().insert(edit().begin() + i, items));
  }
  template <class... A>
  iterator emplace(const_iterator at, A&&... args) {
    const auto i = offset(at);
    return iterator(edit().emplace(edit().begin() + i, std::forward<A>(args)...));
  }
  iterator erase(const_iterator at) {
    const auto i = offset(at);
    return iterator(edit().erase(edit().begin() + i));
  }
  iterator erase(const_iterator first, const_iterator last) {
    const auto i = offset(first);
    const auto j = offset(last);
    return iterator(edit().erase(edit().begin() + i, edit().begin() + j));
  }

  // Compared item by item, even when the two share their items: a NaN in
  // an item never equals itself, as in the vector.
  friend bool operator==(const SharedList& a, const SharedList& b) { return a.items() == b.items(); }
  friend bool operator==(const SharedList& a, const vector_type& b) { return a.items() == b; }

 private:
  void adopt(vector_type&& items) {
    if (items.empty() && items.capacity() == 0) {
      items_.reset();
    } else {
      items_ = std::make_shared<vector_type>(std::move(items));
    }
  }

  // Only this list holds the items. The fence orders this list's writes
  // after whatever another holder did before it let go of them.
  bool unique() const {
    if (items_.use_count() != 1) return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  // Every store this list makes is a non-const vector, and it writes one only
  // while it is the only holder, so the cast is sound.
  vector_type& writable() { return const_cast<vector_type&>(*items_); }

  difference_type offset(const_iterator at) const {
    // An iterator of the writing form converts to the const one; either
    // belongs to the items as they are now.
    return at - items().begin();
  }

  static const vector_type& empty_items() {
    static const vector_type none;
    return none;
  }
  static const std::shared_ptr<const vector_type>& empty_shared() {
    static const std::shared_ptr<const vector_type> none = std::make_shared<const vector_type>();
    return none;
  }

  std::shared_ptr<const vector_type> items_;
};

// Read and written as the array the vector would be.
template <class T>
Status json_read(json::In in, SharedList<T>& out) {
  std::vector<T> items;
  auto st = json_read(in, items);
  if (st) out = std::move(items);
  return st;
}

template <class T>
json::OValue json_write(const SharedList<T>& list, const json::WriteOpts& o) {
  return json_write(list.items(), o);
}

}  // namespace palvoro
