// The block lanes' menus in whole editor frames: a secondary click on an
// empty stretch of the blur, zoom, loupe, callout or camera lane offers to
// add one of its items at the playhead, two seconds long and cut short by
// the end of the video, as one undo step; the menu closes once it is used.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/src/state/edits/block_edits.h"
#include "editor/src/state/edits/zoom_edits.h"
#include "editor/tests/state/edits/edit_fixture.h"
#include "editor/tests/timeline/timeline_frame_fixture.h"

namespace palvoro::test {
namespace {

struct Span {
  double start = 0, end = 0;
};

// One lane's menu: where it opens, what it reads, and the spans of the
// lane's items as the project stores them (recording time; the edit keeps
// the whole recording, so that is output time too).
struct LaneCase {
  const char* lane;
  const char* heading;
  const char* item;
  const char* label;
  std::function<std::vector<Span>(const Project&)> spans;
};

template <class List>
std::vector<Span> spans_of(const List& list) {
  std::vector<Span> out;
  for (const auto& it : list) out.push_back({it.source_start_ms, it.source_end_ms});
  return out;
}

const LaneCase kLanes[] = {
    {"masks", "Blurs", "Add blur at playhead", "Add mask", [](const Project& p) { return spans_of(p.masks); }},
    {"zoom", "Zooms", "Add zoom at playhead", "Add zoom", [](const Project& p) { return spans_of(p.zooms); }},
    {"loupe", "Loupe", "Add loupe at playhead", "Add loupe", [](const Project& p) { return spans_of(p.magnifiers); }},
    {"camera", "Camera", "Add camera change at playhead", "Add camera layout",
     [](const Project& p) { return spans_of(p.camera_layouts); }},
    // Last: a new callout opens empty for typing, and an empty one is
    // cleared away once the typing ends.
    {"callouts", "Callouts", "Add callout at playhead", "Add callout", [](const Project& p) { return spans_of(p.callouts); }},
};

class LaneMenus : public TimelineFrameFixture {
 protected:
  void SetUp() override {
    TimelineFrameFixture::SetUp();
    Project p = project_with(20000);
    // A camera take, so that the camera lane shows; it sits past the end of
    // the edit's first stretch used here.
    CameraTake t;
    t.id = 5;
    t.folder = "take-1";
    t.file_ms = 60000;
    t.pieces = {CameraPiece{19000, 0, 1000, 1.0, std::nullopt}};
    p.camera_takes = {t};
    open_project_with(p);
    ASSERT_TRUE(editor.project);
    // One item in each lane over the first second, so that every lane shows.
    EditorState& st = *editor.project;
    ASSERT_NE(edits::add_mask(st, 0, 1000), 0u);
    ASSERT_NE(edits::add_loupe(st, 0, 1000), 0u);
    ASSERT_NE(edits::add_callout(st, 0, 1000), 0u);
    st.project.callouts.back().text = "Open the report";  // not cleared away as empty
    ASSERT_NE(edits::add_zoom_at(st, 0, 1000), 0u);
    ASSERT_TRUE(edits::add_camera_layout(st, 0, 1000, CameraLayout::Bubble));
    st.seal();
    st.select_item(SelectionKind::None, 0);
    for (int i = 0; i < 4; ++i) frame();
  }
  // A point on the empty top band of a lane at output time `ms`.
  ui_kit::Vec2 empty_at(std::string_view lane, double ms) {
    for (const auto& r : editor.timeline->rows)
      if (r.id == lane) return {editor.timeline->vp.x_of(ms), r.body.min.y + 10};
    ADD_FAILURE() << "no lane " << lane;
    return {};
  }
  std::vector<std::string> menu_rows() {
    std::vector<std::string> out;
    for (const auto& n : host.access_nodes())
      if (n.role == ui_kit::Role::MenuItem) out.push_back(n.label);
    return out;
  }
  // Opens the lane's menu at `ms` and chooses its item with the playhead at
  // `playhead`; the span of the item it added (none when nothing was added).
  std::optional<Span> add_from_menu(const LaneCase& c, double playhead, double ms) {
    s().set_playhead_clamped(playhead);
    const std::vector<Span> had = c.spans(s().project);
    open_menu(empty_at(c.lane, ms));
    EXPECT_EQ(menu_rows(), c.lane == std::string_view("camera")
                               ? (std::vector<std::string>{c.item, "Record yourself\xE2\x80\xA6"})
                               : std::vector<std::string>{c.item})
        << c.lane;
    // The heading sits over the item, inside the menu.
    if (const ui_kit::AccessNode* item = node(c.item)) {
      bool heading = false;
      for (const ui_kit::Shape& sh : host.shapes())
        heading |= sh.kind == ui_kit::ShapeKind::Text && sh.text == c.heading && sh.rect.max.y <= item->rect.min.y + 1 &&
                   sh.rect.min.y > item->rect.min.y - 40 && sh.rect.min.x >= item->rect.min.x - 1 &&
                   sh.rect.min.x < item->rect.max.x;
      EXPECT_TRUE(heading) << c.lane << ": no heading " << c.heading;
    }
    // Nothing chosen: it stays open.
    frame(at(empty_at(c.lane, ms), false));
    EXPECT_NE(node(c.item), nullptr) << c.lane;
    press(c.item);
    EXPECT_EQ(node(c.item), nullptr) << c.lane << ": the menu closes";
    const std::vector<Span> now = c.spans(s().project);
    if (now.size() != had.size() + 1) return std::nullopt;
    for (const Span& n : now) {
      const bool old = std::any_of(had.begin(), had.end(), [&](const Span& o) {
        return std::abs(o.start - n.start) < 0.5 && std::abs(o.end - n.end) < 0.5;
      });
      if (!old) return n;
    }
    return std::nullopt;
  }
  EditorState& s() { return *editor.project; }
};

TEST_F(LaneMenus, EachLaneAddsItsItemAtThePlayheadForTwoSecondsAsOneStep) {
  for (const LaneCase& c : kLanes) {
    const std::size_t steps = s().journal.entries.size();
    const auto added = add_from_menu(c, 5000, 12000);
    ASSERT_TRUE(added) << c.lane << ": nothing added";
    EXPECT_NEAR(added->start, 5000, 1) << c.lane;
    EXPECT_NEAR(added->end, 7000, 1) << c.lane;
    ASSERT_NE(s().journal.head_label(), nullptr);
    EXPECT_EQ(*s().journal.head_label(), c.label) << c.lane;
    EXPECT_EQ(s().journal.entries.size(), steps + 1) << c.lane;
    s().select_item(SelectionKind::None, 0);
    frame();
  }
  // The camera change is side by side whatever the layout before.
  EXPECT_EQ(s().project.camera_layouts.back().layout, CameraLayout::SideBySide);
}

// A secondary press on a block opens the block's own menu, never the
// lane's "Add … at playhead" menu as well.
TEST_F(LaneMenus, ASecondaryPressOnABlockOpensItsMenuAlone) {
  for (const LaneCase& c : kLanes) {
    if (c.lane == std::string_view("camera")) continue;  // its blocks are drawn by the camera band
    SCOPED_TRACE(c.lane);
    open_menu(empty_at(c.lane, 500));  // on the block over the first second
    const std::vector<std::string> rows = menu_rows();
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), std::string(c.item)), rows.end());
    ui_kit::FrameInput away = at({4, 4}, false);
    away.keys.push_back({ui_kit::Key::Escape});
    frame(away);
    s().select_item(SelectionKind::None, 0);
    frame();
  }
}

TEST_F(LaneMenus, NearTheEndTheItemStopsAtTheEndOfTheVideo) {
  for (const LaneCase& c : kLanes) {
    if (c.lane == std::string_view("callouts")) continue;  // refuses under 600 ms only; covered below
    const auto added = add_from_menu(c, 18800, 9000);
    ASSERT_TRUE(added) << c.lane;
    EXPECT_NEAR(added->start, 18800, 1) << c.lane;
    EXPECT_NEAR(added->end, 20000, 1) << c.lane << ": a 1.2 s item";
    s().select_item(SelectionKind::None, 0);
    frame();
  }
  // A callout 0.4 s before the end would be too short: the menu closes and
  // nothing is added.
  const std::size_t steps = s().journal.entries.size();
  EXPECT_FALSE(add_from_menu(kLanes[4], 19600, 9000));
  EXPECT_EQ(s().journal.entries.size(), steps);
}

}  // namespace
}  // namespace palvoro::test
