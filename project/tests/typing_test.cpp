/*
 * Checks how key presses become suggestions to speed up a stretch of the recording, and how such a
 * stretch is applied to the slices. The helpers build evenly spaced presses, which
 * typing::suggestions groups into bursts, limits to the slices and filters against dismissed keys.
 * A suggestion's key is made from the times of its first and last press. The last tests cover
 * finding the run of joined slices around a time and splitting a slice into normal and fast
 * pieces.
 */
#include "project/src/typing.h"

#include <gtest/gtest.h>

namespace palvoro {
namespace {

TypingKeyPress key(double t, KeyClass c = KeyClass::Character, Modifiers m = {}) { return TypingKeyPress{t, c, m}; }

// n key presses `step` ms apart from `start`.
std::vector<TypingKeyPress> burst(double start, int n, double step) {
  std::vector<TypingKeyPress> out;
  for (int i = 0; i < n; ++i) out.push_back(key(start + i * step));
  return out;
}

// Reduces suggestions to their keys in the order returned, so the table below compares both the
// grouping and the order.
std::vector<std::string> keys_of(const std::vector<TypingSuggestion>& s) {
  std::vector<std::string> out;
  for (const auto& x : s) out.push_back(x.key);
  return out;
}

// A burst needs enough presses and enough time. Seven presses over 6000 ms give nothing, while
// eight over 2100 ms do. The break at 2500 leaves two halves of eight presses, but each spans just
// 1400 ms (1000..2400 and 2600..4000), so neither is suggested. The shortcut and escape cases put
// the ending press at 2600, which leaves 1400 ms before it and seven presses after it.
TEST(Typing, BurstsAndWhatEndsThem) {
  const std::vector<Slice> slices = {Slice::source(0, 100000)};
  const TypingOptions opt;
  struct Case {
    const char* name;
    std::vector<TypingKeyPress> keys;
    std::vector<double> breaks;
    std::vector<std::string> want;
  } cases[] = {
      {"eight keys, 7 s", burst(1000, 8, 1000), {}, {"typing-1000-8000"}},
      {"seven keys", burst(1000, 7, 1000), {}, {}},
      {"a pause of 1600 ms splits", [] {
         auto k = burst(1000, 8, 300);
         auto more = burst(1000 + 7 * 300 + 1600, 8, 300);
         k.insert(k.end(), more.begin(), more.end());
         return k;
       }(), {}, {"typing-1000-3100", "typing-4700-6800"}},
      {"a break splits", burst(1000, 16, 200), {2500}, {}},
      {"a break outside keeps it", burst(1000, 16, 200), {500, 90000}, {"typing-1000-4000"}},
      {"a shortcut ends the burst", [] {
         auto k = burst(1000, 16, 200);
         k[8].modifiers.control = true;
         return k;
       }(), {}, {}},
      {"shift continues it", [] {
         auto k = burst(1000, 16, 200);
         k[8].modifiers.shift = true;
         k[9].key_class = KeyClass::Navigation;
         return k;
       }(), {}, {"typing-1000-4000"}},
      {"escape ends it", [] {
         auto k = burst(1000, 16, 200);
         k[8].key_class = KeyClass::Escape;
         return k;
       }(), {}, {}},
      {"unsorted input", [] {
         auto k = burst(1000, 8, 1000);
         std::reverse(k.begin(), k.end());
         return k;
       }(), {}, {"typing-1000-8000"}},
  };
  // The single slice covers all presses and nothing is dismissed, so the burst rules alone decide
  // each result.
  for (const auto& c : cases) {
    EXPECT_EQ(keys_of(typing::suggestions(c.keys, c.breaks, opt, slices, {})), c.want) << c.name;
  }
}

TEST(Typing, StretchLimitsAndWhatBlocksASuggestion) {
  const TypingOptions opt;
  const auto keys = burst(12000, 16, 500);  // 12000 .. 19500
  const std::vector<Slice> one = {Slice::source(0, 60000)};
  auto s = typing::suggestions(keys, {}, opt, one, {});
  ASSERT_EQ(s.size(), 1u);
  // The stretch starts 150 ms before the first press and ends 300 ms after the last: 12000 - 150 =
  // 11850 and 19500 + 300 = 19800. The last two values are the 16 presses and the default speed.
  EXPECT_EQ(s[0], (TypingSuggestion{"typing-12000-19500", 11850, 19800, 16, 3}));

  const std::vector<std::string> dismissed = {"typing-12000-19500"};
  EXPECT_TRUE(typing::suggestions(keys, {}, opt, one, dismissed).empty());

  // The stretch is limited to the run of slices around the first and last key.
  const std::vector<Slice> cut = {Slice::source(11900, 19000), Slice::source(30000, 40000)};
  s = typing::suggestions(keys, {}, opt, cut, {});
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].source_start_ms, 11900);
  EXPECT_EQ(s[0].source_end_ms, 19800);

  // Mostly cut away: under 2000 ms still shown.
  const std::vector<Slice> mostly_cut = {Slice::source(0, 12500), Slice::source(19000, 60000)};
  EXPECT_TRUE(typing::suggestions(keys, {}, opt, mostly_cut, {}).empty());
  // Already sped up.
  std::vector<Slice> fast = one;
  fast[0].time_scale = 0.5;
  EXPECT_TRUE(typing::suggestions(keys, {}, opt, fast, {}).empty());
  // No slices at all: nothing is shown.
  EXPECT_TRUE(typing::suggestions(keys, {}, opt, {}, {}).empty());

  // The suggested speed is held between 1.5 and 8.
  TypingOptions wild = opt;
  wild.speed = 10;
  EXPECT_EQ(typing::suggestions(keys, {}, wild, one, {})[0].speed, 8);
  wild.speed = 1.2;
  EXPECT_EQ(typing::suggestions(keys, {}, wild, one, {})[0].speed, 1.5);
}

// Slices that touch within a tiny tolerance count as one run: the gap of 0.0000005 ms does not end
// it, the one from 2000 to 5000 does. A slice's start belongs to its run, and a time inside a gap
// has none.
TEST(Typing, SourceRunAt) {
  const std::vector<Slice> slices = {Slice::source(0, 1000), Slice::source(1000.0000005, 2000),
                                     Slice::source(5000, 6000)};
  EXPECT_EQ(typing::source_run_at(slices, 1500), std::make_pair(0.0, 2000.0));
  EXPECT_EQ(typing::source_run_at(slices, 5000), std::make_pair(5000.0, 6000.0));
  EXPECT_EQ(typing::source_run_at(slices, 3000), std::nullopt);
}

TEST(Typing, SpeedUpSplitsTheSliceWithoutShortRemnants) {
  Slice s = Slice::source(10000, 30000);
  s.transition = Transition{Move::Fade, 500};
  // Starting at 10020 would leave a 20 ms remnant in front, so the fast piece begins at the
  // slice's own start and two pieces result, not three. The transition stays with whichever piece
  // comes first.
  auto out = typing::speed_up(std::vector<Slice>{s}, 10020, 20000, 3);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].source_start_ms, 10000);
  EXPECT_EQ(out[0].source_end_ms, 20000);
  EXPECT_DOUBLE_EQ(out[0].time_scale, 1.0 / 3);
  EXPECT_TRUE(out[0].transition);
  EXPECT_EQ(out[1].source_start_ms, 20000);
  EXPECT_EQ(out[1].time_scale, 1);
  EXPECT_FALSE(out[1].transition);

  // 5000 ms in front is long enough to keep as a piece of its own. The speed of 10 is limited to
  // 8.
  out = typing::speed_up(std::vector<Slice>{s}, 15000, 20000, 10);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_TRUE(out[0].transition);
  EXPECT_FALSE(out[1].transition);  // the fast piece is not the first
  EXPECT_DOUBLE_EQ(out[1].time_scale, 1.0 / 8);

  // Overlaps under 50 ms leave the slice alone.
  out = typing::speed_up(std::vector<Slice>{s}, 29980, 40000, 3);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], s);
}

}  // namespace
}  // namespace palvoro
