// The gallery of callout looks: its grid, the looks and their texts, the
// style a tile stands for, the tiles filling in a few a frame, and the
// gallery used in the Callouts tab (current tile, hover preview, deleting a
// saved style).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "editor/src/sidebar/callout_looks.h"
#include "editor/src/sidebar/look_gallery.h"
#include "ui-kit/src/host/picture.h"
#include "editor/src/stage/callout_drag.h"
#include "editor/tests/sidebar/panel_fixture.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/testing/raster.h"
#include "editor/src/common/callout_fonts.h"

namespace palvoro::test {
namespace {

using namespace std::chrono_literals;

TEST(LookGallery, GridLooksAndTheStyleATileStandsFor) {
  struct Grid {
    float width, tile_w, tile_h;
  };
  for (const Grid& g : {Grid{322, 76, 50}, Grid{290, 68, 45}, Grid{10, 0, 0}}) {
    const auto grid = callout_looks::tile_grid(g.width);
    EXPECT_FLOAT_EQ(grid.width, g.tile_w) << g.width;
    EXPECT_FLOAT_EQ(grid.height, g.tile_h) << g.width;
  }
  const auto grid = callout_looks::tile_grid(322);
  // The sixth tile: second column, second row.
  const ui_kit::Rect r = grid.tile(5, {10, 100});
  EXPECT_FLOAT_EQ(r.min.x, 10 + 82);
  EXPECT_FLOAT_EQ(r.min.y, 100 + 50 + 18 + 6);
  EXPECT_FLOAT_EQ(r.height(), 50 + 18);
  EXPECT_FLOAT_EQ(grid.rows_height(5), 2 * 68 + 6);
  EXPECT_FLOAT_EQ(grid.rows_height(0), 0);

  const CalloutStyle bare = callout_looks::built_in_style(std::nullopt, CalloutLook::Arrow);
  EXPECT_EQ(bare, (CalloutStyle{"", CalloutLook::Arrow, 1.0, CalloutColor{}, std::nullopt, std::nullopt, std::nullopt}));
  CalloutStyle mine{"Mine", CalloutLook::Ring, 1.3, CalloutColor{CalloutColorKind::Ink, 0}, CalloutLine::Curved,
                    LineEnd::Arrow, CalloutMotion::Fade};
  CalloutStyle as_tag = mine;
  as_tag.look = CalloutLook::Tag;
  EXPECT_EQ(callout_looks::built_in_style(mine, CalloutLook::Tag), as_tag);

  // A tile's picture follows what it shows: its look, colour, the video's
  // theme and numbering; the same settings give the same key.
  const CardStyle cards;
  const auto key = [&](const CardStyle& c, const CalloutStyle& s, bool numbered) {
    return callout_looks::tile_hash(callout_looks::tile_settings(c, s, numbered));
  };
  const std::uint64_t base = key(cards, bare, false);
  EXPECT_EQ(base, key(cards, bare, false));
  CardStyle dark = cards;
  dark.palette = SlideTheme::Midnight;
  CalloutStyle inked = bare;
  inked.color = CalloutColor{CalloutColorKind::Ink, 0};
  CalloutStyle steps = bare;
  steps.look = CalloutLook::Steps;
  const std::set<std::uint64_t> keys{base, key(dark, bare, false), key(cards, inked, false), key(cards, bare, true),
                                     key(cards, callout_looks::built_in_style(std::nullopt, CalloutLook::Ring), false)};
  EXPECT_EQ(keys.size(), 5u);
  EXPECT_EQ(key(cards, steps, false), key(cards, callout_looks::built_in_style(std::nullopt, CalloutLook::Label), true))
      << "the step look is the numbered pill";
}

TEST(LookGallery, TwentyNewTilesFillInOverFourFrames) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  ui_kit::Host host;
  std::vector<LookSettings> tiles;
  for (std::uint32_t i = 0; i < 20; ++i) {
    LookSettings s;
    s.choice = CalloutColorKind::Custom;
    s.custom = 0x102030 + i * 0x010101;
    tiles.push_back(s);
  }
  const auto ready = [&] {
    std::size_t n = 0;
    for (const LookSettings& s : tiles)
      n += ui_kit::find_picture(host, ui_kit::picture_id(callout_looks::tile_picture_name(callout_looks::tile_hash(s)))) != nullptr;
    return n;
  };
  std::vector<std::size_t> after;
  for (int frame = 0; frame < 5; ++frame) {
    ui_kit::FrameInput in;
    in.time = 1.0 + frame / 60.0;
    in.screen = {800, 600};
    ui_kit::Ui ui = host.begin_frame(in);
    for (std::size_t i = 0; i < tiles.size(); ++i)
      callout_looks::paint_tile(ui, ui_kit::Rect::from_size({float(i % 5) * 80, float(i / 5) * 60}, {76, 50}), tiles[i], 6);
    host.end_frame();
    after.push_back(ready());
  }
  EXPECT_EQ(after, (std::vector<std::size_t>{6, 12, 18, 20, 20}));
  // Each tile shows as its picture, over its rectangle.
  std::size_t pictures = 0;
  for (const ui_kit::Shape& shape : host.shapes())
    if (shape.kind == ui_kit::ShapeKind::Picture && shape.text.starts_with("callout-tile-")) ++pictures;
  EXPECT_EQ(pictures, tiles.size());
}

// A slider dragged over the look's settings makes a new tile for every
// value: the pictures kept stay bounded, the ones painted longest ago go
// first, a tile that stays in view is kept, and one let go comes back
// rendered again when it shows.
TEST(LookGallery, AtMostSixtyFourTilePicturesAreKeptTheLongestUnpaintedGoFirst) {
  ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  ui_kit::Host host;
  std::vector<LookSettings> tiles(72);
  for (std::uint32_t i = 0; i < tiles.size(); ++i) {
    tiles[i].choice = CalloutColorKind::Custom;
    tiles[i].custom = 0x102030 + i * 0x010101;
  }
  const auto kept = [&](const LookSettings& s) {
    return ui_kit::find_picture(host, ui_kit::picture_id(callout_looks::tile_picture_name(callout_looks::tile_hash(s)))) != nullptr;
  };
  double time = 1.0;
  const auto frame = [&](std::initializer_list<std::size_t> shown) {
    ui_kit::FrameInput in;
    in.time = time += 1.0 / 60;
    in.screen = {800, 600};
    ui_kit::Ui ui = host.begin_frame(in);
    float x = 0;
    for (std::size_t i : shown) callout_looks::paint_tile(ui, ui_kit::Rect::from_size({x += 80, 0}, {76, 50}), tiles[i], 6);
    host.end_frame();
  };
  // Tile 0 stays in view while a new one comes every frame.
  for (std::size_t i = 1; i < tiles.size(); ++i) frame({0, i});
  const auto count = [&] {
    return std::size_t(std::count_if(tiles.begin(), tiles.end(), kept));
  };
  EXPECT_EQ(count(), callout_looks::kKeptTiles);
  EXPECT_TRUE(kept(tiles[0]));
  for (std::size_t i = 1; i <= 8; ++i) EXPECT_FALSE(kept(tiles[i])) << "tile " << i;
  for (std::size_t i = 9; i < tiles.size(); ++i) EXPECT_TRUE(kept(tiles[i])) << "tile " << i;
  frame({0, 1});
  EXPECT_TRUE(kept(tiles[1]));
  EXPECT_FALSE(kept(tiles[9])) << "the tile painted longest ago made room";
  EXPECT_EQ(count(), callout_looks::kKeptTiles);
}

class LookGalleryDrawn : public PanelFixture {
 protected:
  void SetUp() override {
    appdata = std::make_unique<ScopedEnv>("APPDATA", (dir / "appdata").string());
    std::filesystem::create_directories(dir / "appdata");
    ASSERT_TRUE(pieces::wait_for_callout_fonts(10s)) << "no callout fonts";
  }
  void open(Style style) {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    open_project_with(p);
    editor.project->style = std::move(style);
    editor.tab = InspectorTab::Callouts;
    for (int i = 0; i < 6; ++i) frame();
  }
  std::size_t steps() { return editor.project->journal.entries.size(); }
  std::unique_ptr<ScopedEnv> appdata;
};

TEST_F(LookGalleryDrawn, CurrentTileHoverPreviewAndDeletingASavedStyle) {
  // Without saved styles the gallery starts with the built-in looks; the
  // step look is shown as the pill.
  Style style = Style::defaults();
  style.cards.look = CalloutLook::Steps;
  open(style);
  EXPECT_FALSE(node("Your styles"));
  const auto* pill = node_with_role("Pill", ui_kit::Role::RadioButton);
  ASSERT_TRUE(pill);
  EXPECT_TRUE(pill->selected);
  EXPECT_FALSE(node_with_role("Ring", ui_kit::Role::RadioButton)->selected);
  EXPECT_EQ(node_with_role("Ring", ui_kit::Role::RadioButton)->value,
            "A ring on what you clicked, no words. Good for many clicks in a row");
  // Sixteen looks under three headings, each once, the step look not among them.
  // A heading sits right above the first tile of its group.
  auto heads_a_group = [&](const ui_kit::Shape& sh) {
    for (const auto& a : host.access_nodes())
      if (a.role == ui_kit::Role::RadioButton && std::abs(a.rect.min.x - sh.rect.min.x) < 2 &&
          a.rect.min.y > sh.rect.min.y && a.rect.min.y - sh.rect.min.y < 40)
        return true;
    return false;
  };
  std::vector<float> heads;
  for (const char* head : {"Words", "Marks", "Drawn on"})
    for (const auto& sh : host.shapes())
      if (sh.kind == ui_kit::ShapeKind::Text && sh.text == head && heads_a_group(sh)) heads.push_back(sh.rect.min.y);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_TRUE(std::is_sorted(heads.begin(), heads.end())) << "in the order shown";
  std::set<std::string> tiles;
  for (const auto& a : host.access_nodes())
    if (a.role == ui_kit::Role::RadioButton && !a.value.empty()) {
      EXPECT_TRUE(tiles.insert(a.label).second) << a.label;
    }
  EXPECT_EQ(tiles.size(), 16u);
  EXPECT_FALSE(tiles.count("Steps"));

  // Resting on a look previews it and records nothing.
  const std::size_t before = steps();
  ui_kit::FrameInput hover;
  hover.pointer = in_view("Ring")->rect.center();
  for (int i = 0; i < 3; ++i) frame(hover);
  EXPECT_EQ(steps(), before);
  EXPECT_EQ(editor.project->style.cards.look, CalloutLook::Steps);
  ASSERT_TRUE(editor.project->preview_style);
  EXPECT_EQ(editor.project->preview_style->cards.look, CalloutLook::Ring);

  // A saved style comes first and goes with its menu's one item.
  ASSERT_TRUE(callout_looks::save_style(CalloutStyle{"Demo", CalloutLook::Ring, 1.0, {}, {}, {}, {}}));
  open(Style::defaults());
  ASSERT_TRUE(node("Your styles"));
  const auto* demo = in_view("Demo");
  ASSERT_TRUE(demo);
  EXPECT_EQ(demo->value, "Demo · right-click to delete");
  const ui_kit::Vec2 at = demo->rect.center();
  ui_kit::FrameInput right;
  right.pointer = at;
  frame(right);
  right.secondary_down = true;
  frame(right);
  right.secondary_down = false;
  frame(right);
  for (int i = 0; i < 3; ++i) frame();
  const auto* item = node("Delete this style");
  ASSERT_TRUE(item);
  click(item->rect.center());
  frame();
  EXPECT_TRUE(callout_looks::saved_styles().empty());
  const auto titles = toast_titles();
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Deleted the style “Demo”"), titles.end());
  EXPECT_FALSE(node("Your styles"));
  EXPECT_TRUE(ui_kit::testing::write_frame_png(host, 1280, 800, (gallery() / "look-gallery.png").string()));
}

}  // namespace
}  // namespace palvoro::test
