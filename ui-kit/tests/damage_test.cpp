// The areas a frame paints differently from the frame before, worked out
// from the host's draw lists.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ui-kit/src/host/damage.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro::ui_kit {
namespace {

// A page with a still header and footer around a few moving things.
struct Scene {
  float box_x = 100;        // a square that moves
  float ring = 20;          // a circle whose outline grows (its triangle count changes)
  bool badge = false;       // a dot drawn last, only sometimes
  float clip_right = 600;   // the right edge of the middle's clip
  std::string label = "Still";
};

constexpr Vec2 kScreen{800, 600};
const Rect kHeader{{0, 0}, {800, 40}};
const Rect kFooter{{0, 560}, {800, 600}};

void draw(Ui& ui, const Scene& s) {
  ui.fill_rect(kHeader, 0, Color::rgb(0x202020));
  ui.text({20, 12}, "A header that never moves", 14, Color::rgb(0xFFFFFF));
  Ui middle = ui.child({{0, 40}, {s.clip_right, 560}});
  middle.set_clip({{0, 40}, {s.clip_right, 560}});
  middle.fill_rect(Rect::from_size({s.box_x, 100}, {50, 50}), 6, Color::rgb(0xFF8000));
  middle.circle({400, 300}, s.ring, {}, 2, Color::rgb(0x00A0FF));
  middle.text({300, 450}, s.label, 14, Color::rgb(0xFFFFFF));
  ui.fill_rect(kFooter, 0, Color::rgb(0x303030));
  if (s.badge) ui.circle({760, 580}, 6, Color::rgb(0xFF0000));
}

std::vector<Rect> damage_of(FrameDamage& damage, Host& host, const Scene& s, std::uint64_t texture = 0) {
  FrameInput in;
  in.screen = kScreen;
  Ui ui = host.begin_frame(in);
  draw(ui, s);
  host.end_frame();
  return damage.update(host.draw_lists(), kScreen, [&](void*) { return texture; });
}

bool covers(const std::vector<Rect>& areas, const Rect& r) {
  // Every corner region of r lies in some area (r may span two areas).
  for (float x : {r.min.x + 0.5f, r.max.x - 0.5f})
    for (float y : {r.min.y + 0.5f, r.max.y - 0.5f}) {
      bool in = false;
      for (const Rect& a : areas) in = in || a.contains({x, y});
      if (!in) return false;
    }
  return true;
}

bool touches(const std::vector<Rect>& areas, const Rect& r) {
  for (const Rect& a : areas) {
    const Rect i = a.intersect(r);
    if (i.width() > 0 && i.height() > 0) return true;
  }
  return false;
}

TEST(FrameDamage, TheFirstFrameIsWholeAndAnUnchangedOneIsNothing) {
  Host host;
  FrameDamage damage;
  const Scene s;
  std::vector<Rect> first = damage_of(damage, host, s);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], (Rect{{0, 0}, kScreen}));
  EXPECT_TRUE(damage_of(damage, host, s).empty());
  // A screen of another size, or a forgotten picture, is drawn whole again.
  damage.forget();
  EXPECT_EQ(damage_of(damage, host, s).size(), 1u);
  EXPECT_TRUE(damage_of(damage, host, s).empty());
}

TEST(FrameDamage, MarksWhereSomethingWasAndIsAndNothingElse) {
  struct Case {
    const char* what;
    Scene next;
    std::vector<Rect> changed;  // must be covered
    std::uint64_t texture = 0;
  };
  Scene moved;
  moved.box_x = 300;
  Scene grown;
  grown.ring = 60;  // more segments: the triangles after it shift
  Scene badge;
  badge.badge = true;
  Scene relabelled;
  relabelled.label = "Moving";
  Scene clipped;
  clipped.clip_right = 380;  // cuts the ring and the label
  const std::vector<Case> cases = {
      {"a square moved", moved, {Rect::from_size({100, 100}, {50, 50}), Rect::from_size({300, 100}, {50, 50})}},
      {"a ring grew", grown, {{{340, 240}, {460, 360}}}},
      {"a dot appeared last", badge, {{{754, 574}, {766, 586}}}},
      {"a label changed", relabelled, {{{300, 452}, {320, 462}}}},
      {"a clip narrowed", clipped, {{{380, 280}, {420, 320}}}},
      {"a texture's texels changed", Scene{}, {kHeader, kFooter, Rect::from_size({100, 100}, {50, 50})}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    FrameDamage damage;
    (void)damage_of(damage, host, Scene{});
    const std::vector<Rect> areas = damage_of(damage, host, c.next, c.texture);
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), FrameDamage::kMaxAreas);
    for (const Rect& r : c.changed) EXPECT_TRUE(covers(areas, r)) << r.min.x << "," << r.min.y;
    if (c.texture == 0) {
      // The still header and footer are not drawn again.
      EXPECT_FALSE(touches(areas, kHeader.shrink(2)));
      EXPECT_FALSE(touches(areas, kFooter.shrink(2).intersect({{0, 560}, {700, 600}})));
    }
    for (const Rect& a : areas) {
      EXPECT_EQ(a.min.x, float(int(a.min.x)));
      EXPECT_EQ(a.max.y, float(int(a.max.y)));
    }
    // And the frame after, the same again, changes nothing.
    EXPECT_TRUE(damage_of(damage, host, c.next, c.texture).empty());
  }
}

// A triangle that appears marks the whole pixels it can touch within its
// clip, and a pixel around them, wherever its corners fall.
TEST(FrameDamage, ATriangleMarksTheWholePixelsItCanTouchWithinItsClip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    ImVec2 a, b, c;
    Rect clip;
    std::vector<Rect> marked;
  };
  const Rect all{{0, 0}, kScreen};
  const std::vector<Case> cases = {
      {"corners between pixels", {10.5f, 20.25f}, {30, 20.25f}, {10.5f, 40.75f}, all, {{{9, 19}, {31, 42}}}},
      {"whole corners", {10, 20}, {30, 20}, {10, 40}, all, {{{9, 19}, {31, 41}}}},
      {"across its clip's edge", {-5.5f, 50}, {20.5f, 50}, {-5.5f, 70}, {{0, 40}, {100, 100}}, {{{0, 49}, {22, 71}}}},
      {"outside its clip", {200, 50}, {220, 50}, {200, 70}, {{0, 40}, {100, 100}}, {}},
      {"far past the screen", {150, 150}, {1e20f, 150}, {150, 1e20f}, {{100, 100}, {300, 300}}, {{{149, 149}, {301, 301}}}},
      {"a corner not a number", {150, 150}, {nan, 150}, {150, 180}, {{100, 100}, {300, 300}}, {{{99, 149}, {301, 181}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImDrawListSharedData shared;
    shared.ClipRectFullscreen = {0, 0, kScreen.x, kScreen.y};
    ImDrawList list(&shared);
    list._ResetForNewFrame();
    list.Flags = ImDrawListFlags_None;
    FrameDamage damage;
    (void)damage.update({&list}, kScreen, {});
    list.PushClipRect({c.clip.min.x, c.clip.min.y}, {c.clip.max.x, c.clip.max.y});
    list.PrimReserve(3, 3);
    for (const ImVec2& p : {c.a, c.b, c.c}) list.PrimVtx(p, {0, 0}, IM_COL32_WHITE);
    list.PopClipRect();
    EXPECT_EQ(damage.update({&list}, kScreen, {}), c.marked);
  }
}

TEST(FrameDamage, MostOfTheScreenChangedIsTheWholeScreen) {
  Host host;
  FrameDamage damage;
  (void)damage_of(damage, host, Scene{});
  FrameInput in;
  in.screen = kScreen;
  Ui ui = host.begin_frame(in);
  ui.fill_rect({{0, 0}, kScreen}, 0, Color::rgb(0x101010));
  host.end_frame();
  const std::vector<Rect> areas = damage.update(host.draw_lists(), kScreen, {});
  ASSERT_EQ(areas.size(), 1u);
  EXPECT_EQ(areas[0], (Rect{{0, 0}, kScreen}));
}

// Quads written straight into draw lists, each of four vertices shared by
// its two triangles, so that one vertex can change alone.
struct Quads {
  struct Quad {
    Rect at;
    ImU32 colour = 0xFFFFFFFF;
    float u = 0;  // the right edge's uv
  };
  std::vector<std::vector<std::vector<Quad>>> lists;  // lists of commands of quads
  int vertex_offset = 0;                              // unused vertices before each command's
};

std::vector<Rect> damage_of_quads(FrameDamage& damage, const std::vector<std::unique_ptr<ImDrawList>>& keep) {
  std::vector<const ImDrawList*> lists;
  for (const auto& l : keep) lists.push_back(l.get());
  return damage.update(lists, kScreen, [](void* t) { return std::uint64_t(reinterpret_cast<std::uintptr_t>(t)); });
}

std::vector<std::unique_ptr<ImDrawList>> build_quads(const Quads& q) {
  std::vector<std::unique_ptr<ImDrawList>> out;
  for (const auto& commands : q.lists) {
    auto list = std::make_unique<ImDrawList>(nullptr);
    for (const auto& quads : commands) {
      ImDrawCmd cmd;
      cmd.ClipRect = {0, 0, kScreen.x, kScreen.y};
      cmd.TextureId = reinterpret_cast<ImTextureID>(std::uintptr_t(7));
      for (int i = 0; i < q.vertex_offset; ++i) list->VtxBuffer.push_back({{-5, -5}, {0, 0}, 0});
      cmd.VtxOffset = unsigned(list->VtxBuffer.Size);
      cmd.IdxOffset = unsigned(list->IdxBuffer.Size);
      for (const auto& quad : quads) {
        const auto base = ImDrawIdx(list->VtxBuffer.Size - int(cmd.VtxOffset));
        list->VtxBuffer.push_back({{quad.at.min.x, quad.at.min.y}, {0, 0}, quad.colour});
        list->VtxBuffer.push_back({{quad.at.max.x, quad.at.min.y}, {quad.u, 0}, quad.colour});
        list->VtxBuffer.push_back({{quad.at.max.x, quad.at.max.y}, {quad.u, 1}, quad.colour});
        list->VtxBuffer.push_back({{quad.at.min.x, quad.at.max.y}, {0, 1}, quad.colour});
        for (int k : {0, 1, 2, 0, 2, 3}) list->IdxBuffer.push_back(ImDrawIdx(base + k));
      }
      cmd.ElemCount = unsigned(list->IdxBuffer.Size) - cmd.IdxOffset;
      list->CmdBuffer.push_back(cmd);
    }
    out.push_back(std::move(list));
  }
  return out;
}

// A change to one vertex that its two triangles share (its colour, its uv,
// a fraction of a point of its place) is seen in any list and command, and
// triangles that only moved from one list or command to the next, painting
// in the same order, are not.
TEST(FrameDamage, OneSharedVertexChangedAloneIsSeenWhereverItIs) {
  const Rect changed{{300, 300}, {340, 320}};
  const Rect still{{20, 20}, {200, 100}};
  auto scene = [&](int vertex_offset) {
    Quads q;
    q.vertex_offset = vertex_offset;
    using Quad = Quads::Quad;
    const Quad other{{{20, 200}, {200, 260}}}, right{{{400, 20}, {600, 80}}};
    q.lists = {{{Quad{still}}, {other}}, {{right}, {Quad{changed}}}};
    return q;
  };
  struct Case {
    const char* what;
    std::function<void(Quads&, std::vector<std::unique_ptr<ImDrawList>>&)> change;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"a colour", [](Quads&, auto& l) { l[1]->VtxBuffer[l[1]->VtxBuffer.Size - 2].col = 0xFFFFFFFE; }, true},
      {"a uv", [](Quads&, auto& l) { l[1]->VtxBuffer[l[1]->VtxBuffer.Size - 2].uv.y = 0.999f; }, true},
      {"a place by a tenth", [](Quads&, auto& l) { l[1]->VtxBuffer[l[1]->VtxBuffer.Size - 2].pos.x += 0.1f; }, true},
      {"the first list's", [](Quads&, auto& l) { l[0]->VtxBuffer[l[0]->VtxBuffer.Size - 1].col = 0xFF00FFFF; }, true},
      {"moved to the next list", [](Quads& q, auto& l) {
         q.lists[1][0].insert(q.lists[1][0].begin(), q.lists[0][1].begin(), q.lists[0][1].end());
         q.lists[0].pop_back();
         l = build_quads(q);
       }, false},
      {"moved into the next command", [](Quads& q, auto& l) {
         q.lists[1][1].insert(q.lists[1][1].begin(), q.lists[1][0].begin(), q.lists[1][0].end());
         q.lists[1].erase(q.lists[1].begin());
         l = build_quads(q);
       }, false},
  };
  for (int vertex_offset : {0, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (vertex_offset ? ", after unused vertices" : ""));
      FrameDamage damage;
      Quads q = scene(vertex_offset);
      auto lists = build_quads(q);
      ASSERT_EQ(damage_of_quads(damage, lists).size(), 1u);
      lists = build_quads(q);
      EXPECT_TRUE(damage_of_quads(damage, lists).empty());
      c.change(q, lists);
      const std::vector<Rect> areas = damage_of_quads(damage, lists);
      if (!c.seen) {
        EXPECT_TRUE(areas.empty());
        continue;
      }
      const bool in_first = std::string(c.what) == "the first list's";
      EXPECT_TRUE(covers(areas, in_first ? Rect{{20, 200}, {200, 260}} : changed));
      EXPECT_FALSE(touches(areas, still));
    }
  }
}

// A lent picture of 400 × 200 texels shown one texel a point with rounded
// corners, and a line of text beside it; only some of the picture's texels
// change from one frame to the next.
TEST(FrameDamage, APictureChangedInPartMarksOnlyWhereItShowsThatPart) {
  const Rect shown{{200, 100}, {600, 300}};
  struct Frame {
    Vec2 at{200, 100};
    std::string label = "12.34";
  };
  auto draw_frame = [&](Host& host, const Frame& f) {
    FrameInput in;
    in.screen = kScreen;
    Ui ui = host.begin_frame(in);
    ui.fill_rect({{0, 0}, kScreen}, 0, Color::rgb(0x202020));
    paint_picture_rounded(ui, picture_id("stage"), Rect::from_size(f.at, {400, 200}), 12);
    ui.text({620, 420}, f.label, 14, Color::rgb(0xFFFFFF));
    host.end_frame();
  };
  struct Case {
    const char* what;
    Frame next;
    std::optional<Rect> part;           // uv; none: unknown
    std::vector<Rect> changed;          // must be covered
    std::vector<Rect> still;            // must not be touched
  };
  const Rect part_uv{{50 / 400.0f, 20 / 200.0f}, {60 / 400.0f, 30 / 200.0f}};
  const Rect part_points{{250, 120}, {260, 130}};
  const Rect far_corner{{500, 240}, {590, 290}};
  Frame moved;
  moved.at = {210, 100};
  Frame relabelled;
  relabelled.label = "1.5";  // fewer glyphs: the triangles after them shift
  const std::vector<Case> cases = {
      {"a part", Frame{}, part_uv, {part_points}, {far_corner, {{0, 0}, {800, 90}}}},
      {"nothing of it", Frame{}, Rect{}, {}, {shown}},
      {"unknown", Frame{}, std::nullopt, {shown}, {}},
      {"a part while it moved", moved, part_uv, {shown, Rect::from_size(moved.at, {400, 200})}, {}},
      {"a part and a shorter label", relabelled, part_uv, {part_points, {{630, 424}, {640, 430}}}, {far_corner}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    FrameDamage damage;
    std::uint64_t generation = 1;
    auto key = [&](void* texture) { return picture_of_texture_id(texture) ? generation : 0; };
    auto part = [&](void* texture) -> std::optional<Rect> {
      EXPECT_EQ(picture_of_texture_id(texture), picture_id("stage"));
      return c.part;
    };
    ASSERT_NE(set_gl_picture(host, "stage", 400, 200, 5, nullptr), 0u);
    draw_frame(host, Frame{});
    (void)damage.update(host.draw_lists(), kScreen, key, part);
    ++generation;
    draw_frame(host, c.next);
    const std::vector<Rect> areas = damage.update(host.draw_lists(), kScreen, key, part);
    for (const Rect& r : c.changed) EXPECT_TRUE(covers(areas, r)) << r.min.x << "," << r.min.y;
    for (const Rect& r : c.still) EXPECT_FALSE(touches(areas, r)) << r.min.x << "," << r.min.y;
    if (c.changed.empty()) {
      EXPECT_TRUE(areas.empty());
    }
  }
}

// The texels a lent picture's owner says changed, gathered over the
// generations a window skipped.
TEST(FrameDamage, APictureKnowsWhatChangedSinceAnEarlierGeneration) {
  Host host;
  const Id id = set_gl_picture(host, "stage", 400, 200, 5, nullptr);
  const std::uint64_t first = find_picture(host, id)->generation;
  // Set without a part (the first time, or another size): unknown.
  EXPECT_FALSE(picture_changed_since(*find_picture(host, id), first - 1));
  set_gl_picture(host, "stage", 400, 200, 6, nullptr, PictureRect{10, 10, 20, 20});
  set_gl_picture(host, "stage", 400, 200, 7, nullptr, PictureRect{100, 50, 120, 60});
  set_gl_picture(host, "stage", 400, 200, 5, nullptr, PictureRect{});
  const Picture& p = *find_picture(host, id);
  EXPECT_EQ(picture_changed_since(p, p.generation), PictureRect{});
  EXPECT_EQ(picture_changed_since(p, p.generation - 1), PictureRect{});
  EXPECT_EQ(picture_changed_since(p, first + 1), (PictureRect{100, 50, 120, 60}));
  EXPECT_EQ(picture_changed_since(p, first), (PictureRect{10, 10, 120, 60}));
  // Another size, or a part set without one, starts over.
  set_gl_picture(host, "stage", 200, 100, 5, nullptr, PictureRect{0, 0, 1, 1});
  EXPECT_FALSE(picture_changed_since(*find_picture(host, id), find_picture(host, id)->generation - 1));
  set_gl_picture(host, "stage", 200, 100, 6, nullptr, PictureRect{0, 0, 1, 1});
  set_gl_picture(host, "stage", 200, 100, 7, nullptr);
  EXPECT_FALSE(picture_changed_since(*find_picture(host, id), find_picture(host, id)->generation - 2));
  EXPECT_EQ(picture_changed_since(*find_picture(host, id), find_picture(host, id)->generation), PictureRect{});
}

}  // namespace
}  // namespace palvoro::ui_kit
