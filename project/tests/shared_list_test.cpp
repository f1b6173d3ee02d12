// Lists held by several copies of a project: copies share their items until
// one is written, a write never shows in another copy, and the file form is
// that of the plain list.

#include "project/src/shared_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "base/src/json/record.h"
#include "project/src/change.h"
#include "project/src/document.h"

namespace palvoro {
namespace {

using Ints = SharedList<int>;

const void* store(const Ints& l) { return l.items().data(); }

TEST(SharedList, EveryWriteCopiesASharedListFirstAndLeavesTheOtherCopyAlone) {
  struct Case {
    const char* name;
    std::function<void(Ints&)> write;
    std::vector<int> expected;
  };
  const std::vector<Case> cases = {
      {"index", [](Ints& l) { l[1] = 9; }, {1, 9, 3, 4}},
      {"at", [](Ints& l) { l.at(0) = 9; }, {9, 2, 3, 4}},
      {"back", [](Ints& l) { l.back() = 9; }, {1, 2, 3, 9}},
      {"range for", [](Ints& l) { for (auto& v : l) v *= 10; }, {10, 20, 30, 40}},
      {"sort through begin and end", [](Ints& l) { std::sort(l.begin(), l.end(), std::greater<>()); }, {4, 3, 2, 1}},
      {"push_back", [](Ints& l) { l.push_back(5); }, {1, 2, 3, 4, 5}},
      {"pop_back", [](Ints& l) { l.pop_back(); }, {1, 2, 3}},
      {"resize", [](Ints& l) { l.resize(2); }, {1, 2}},
      {"clear", [](Ints& l) { l.clear(); }, {}},
      {"assign a vector", [](Ints& l) { l = std::vector<int>{7}; }, {7}},
      {"edit", [](Ints& l) { l.edit().insert(l.edit().begin(), 0); }, {0, 1, 2, 3, 4}},
      // Positions read before the copy still name the same items after it.
      {"erase at a const position", [](Ints& l) { l.erase(std::as_const(l).begin() + 1); }, {1, 3, 4}},
      {"erase a const range",
       [](Ints& l) { l.erase(std::as_const(l).begin() + 1, std::as_const(l).begin() + 3); },
       {1, 4}},
      {"insert at a const position", [](Ints& l) { l.insert(std::as_const(l).end() - 1, 8); }, {1, 2, 3, 8, 4}},
      {"insert a range", [](Ints& l) { l.insert(l.begin(), {5, 6}); }, {5, 6, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Ints original = std::vector<int>{1, 2, 3, 4};
    const void* before = store(original);
    Ints copy = original;
    ASSERT_EQ(store(copy), before);
    c.write(copy);
    EXPECT_EQ(copy, c.expected);
    EXPECT_EQ(original, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(store(original), before);
    // The written copy is its own from now on: writing it again moves nothing.
    if (!copy.empty()) {
      const void* own = store(copy);
      copy[0] = copy[0];
      EXPECT_EQ(store(copy), own);
    }
  }
}

TEST(SharedList, ReadsNeverCopy) {
  const Ints a = std::vector<int>{1, 2, 3};
  Ints b = a;
  const Ints& read = b;
  int sum = 0;
  for (int v : read) sum += v;
  const std::vector<int>& as_vector = read;
  const std::span<const int> as_span = read;
  EXPECT_EQ(sum + read[0] + read.back() + read.at(1), 12);
  EXPECT_EQ(as_vector.data(), store(a));
  EXPECT_EQ(as_span.data(), store(a));
  // Handing a list that is not const to a read-only parameter is a read too.
  const auto span_data = [](std::span<const int> s) { return s.data(); };
  const auto vector_data = [](const std::vector<int>& v) { return v.data(); };
  EXPECT_EQ(span_data(b), store(a));
  EXPECT_EQ(vector_data(b), store(a));
  EXPECT_EQ(std::span<const int>(b).data(), store(a));
  EXPECT_TRUE(b.shares_items_with(a));
  EXPECT_TRUE(b == a);
  // A list no one else holds is written in place.
  Ints alone = std::vector<int>{1, 2};
  const void* at = store(alone);
  alone[0] = 5;
  alone.erase(alone.begin() + 1);
  EXPECT_EQ(store(alone), at);
  EXPECT_EQ(alone, std::vector<int>{5});
  // Moving a list out hands over its items when no one else holds them.
  Ints mine = std::vector<int>{4, 5};
  const void* items = store(mine);
  std::vector<int> out = std::move(mine);
  EXPECT_EQ(out.data(), items);
  Ints shared = std::vector<int>{4, 5};
  const Ints other = shared;
  std::vector<int> copied = std::move(shared);
  EXPECT_NE(copied.data(), store(other));
  EXPECT_EQ(other, copied);
}

TEST(SharedList, NaNItemsAreNeverEqualEvenWhenShared) {
  const SharedList<double> a = std::vector<double>{1.0, NAN};
  const SharedList<double> b = a;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(SharedList<double>{} == SharedList<double>{});
}

Project two_part_project() {
  Project p = Project::create("/rec/a", 60000, std::vector<std::pair<double, double>>{{1000, 3000}, {5000, 8000}});
  p.slices = {Slice::source(0, 20000), Slice::source(30000, 45000)};
  p.slices[1].volume = 0.5;
  return p;
}

TEST(SharedList, AProjectCopySharesEveryListAnEditLeavesAlone) {
  Project p = two_part_project();
  const Project snapshot = p;
  ASSERT_TRUE(snapshot.slices.shares_items_with(p.slices));

  auto zooms = std::as_const(p).zooms.items();
  zooms[0].level = 3;
  const auto change = ProjectChange::zooms(p, zooms);
  // The change holds the project's own list as its previous value...
  EXPECT_EQ(change.previous_of<&Project::zooms>(), &snapshot.zooms.items());
  change.apply(p);
  // ...and the project takes the change's new list, copying neither.
  EXPECT_EQ(&p.zooms.items(), change.next_of<&Project::zooms>());
  EXPECT_TRUE(p.slices.shares_items_with(snapshot.slices));
  EXPECT_EQ(snapshot.zooms[0].level, 2);
  EXPECT_EQ(p.zooms[0].level, 3);
  change.restore(p);
  EXPECT_TRUE(p.zooms.shares_items_with(snapshot.zooms));
  EXPECT_EQ(p, snapshot);

  // Writing the project's list in place leaves the snapshot's alone.
  p.slices[0].source_end_ms = 100;
  EXPECT_EQ(snapshot.slices[0].source_end_ms, 20000);
  EXPECT_FALSE(p.slices.shares_items_with(snapshot.slices));
}

TEST(SharedList, TheFileFormIsThatOfThePlainList) {
  const Project p = two_part_project();
  const auto text = Project::to_text(p);
  ASSERT_TRUE(text);
  auto read = Project::from_file_text(*text, "project.json");
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(*read, p);
  EXPECT_EQ(*Project::to_text(*read), *text);

  // The lists' arrays are exactly what the plain lists write.
  const auto written = Project::serialize(p);
  ASSERT_TRUE(written);
  const std::vector<Slice> slices = p.slices;
  const std::vector<ZoomItem> zooms = p.zooms;
  EXPECT_EQ(json::dump_pretty((*written)["slices"]), json::dump_pretty(json_write(slices, json::WriteOpts{})));
  EXPECT_EQ(json::dump_pretty((*written)["zooms"]), json::dump_pretty(json_write(zooms, json::WriteOpts{})));
  EXPECT_EQ(json::from_text<std::vector<Slice>>(json::dump_pretty((*written)["slices"])).value(), slices);
}

}  // namespace
}  // namespace palvoro
