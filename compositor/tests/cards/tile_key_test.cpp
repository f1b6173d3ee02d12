/*
 * Checks that a tile's key depends on every field and on both sizes, and that its value never
 * drifts. The tests start from base_tile(), so changing a field there also changes the fixed
 * number expected at the end.
 */
#include "compositor/src/cards/tile_key.h"

#include <gtest/gtest.h>

#include <set>

namespace palvoro {
namespace {

cards::LookTile base_tile() {
  cards::LookTile t;
  t.look = CalloutLook::Steps;
  t.color = CalloutColor{CalloutColorKind::Custom, 0x336699};
  t.numbered = true;
  t.tone = "light";
  t.design = "classic";
  return t;
}

TEST(TileKey, EqualTilesShareAKeyAndEveryFieldOrSizeChangesIt) {
  const cards::LookTile t = base_tile();
  EXPECT_EQ(cards::tile_key(t, 176, 116), cards::tile_key(base_tile(), 176, 116));

  std::vector<cards::LookTile> variants(8, t);
  variants[0].look = CalloutLook::Label;
  variants[1].color = CalloutColor{CalloutColorKind::Custom, 0x336698};
  variants[2].color = CalloutColor{CalloutColorKind::Ink, 0};
  variants[3].numbered = false;
  variants[4].tone = "dark";
  variants[5].design = "glass";
  // Text fields that only swap characters between them still differ.
  variants[6].tone = "lightc";
  // Joined without a boundary, "lightc" and "lassic" read the same as "light" and "classic", so
  // the key has to mark where each text ends.
  variants[6].design = "lassic";
  variants[7].tone = "";
  variants[7].design = "lightclassic";

  // Written side by side, 17 and 6116 give the same digits as 176 and 116, and must still differ.
  std::set<std::uint64_t> keys{cards::tile_key(t, 176, 116), cards::tile_key(t, 116, 176), cards::tile_key(t, 176, 117),
                               cards::tile_key(t, 17, 6116)};
  EXPECT_EQ(keys.size(), 4u);
  for (const auto& v : variants) keys.insert(cards::tile_key(v, 176, 116));
  EXPECT_EQ(keys.size(), 12u);
}

// The key names textures across runs and machines, so its value is fixed.
TEST(TileKey, KeyIsStableAcrossRuns) {
  EXPECT_EQ(cards::tile_key(base_tile(), 176, 116), 8796103675120705180ull);
}

}  // namespace
}  // namespace palvoro
