// The editor as a screen reader reads it: its tree of objects beside the
// picture, each object's box drawn over the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "editor/src/state/edits/clip_edits.h"
#include "editor/tests/frame/frame_fixture.h"
#include "ui-kit/src/host/access_tree.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::test {
namespace {

namespace A = platform::accessibility;

class EditorReadOut : public FrameFixture {
 protected:
  A::Window tree() const {
    ui_kit::WindowPlacement place;
    place.size = screen;
    return ui_kit::access_window(host, "Alpha — Palvoro", 1, place, true);
  }
  // The tree one object a line, indented by depth.
  static std::string dump(const A::Window& w) {
    std::vector<int> depth(w.objects.size(), 0);
    std::string out;
    for (std::size_t i = 0; i < w.objects.size(); ++i) {
      const A::Object& o = w.objects[i];
      if (o.parent >= 0) depth[i] = depth[std::size_t(o.parent)] + 1;
      out += std::string(std::size_t(depth[i]) * 2, ' ') + std::to_string(int(o.role)) + " \"" + o.name + "\"";
      if (!o.description.empty()) out += " (" + o.description + ")";
      if (!(o.states & A::kShowing)) out += " !showing";
      out += " " + std::to_string(o.extents.x) + "," + std::to_string(o.extents.y) + " " +
             std::to_string(o.extents.width) + "x" + std::to_string(o.extents.height) + "\n";
    }
    return out;
  }
  // The frame with every object's box drawn over it, and the tree beside
  // it, when pictures are asked for.
  void keep(const std::string& name) const {
    const char* folder = std::getenv("PALVORO_TEST_PICTURES");
    if (!folder || !*folder) return;
    const int w = int(screen.x), h = int(screen.y);
    std::vector<std::uint8_t> rgb = ui_kit::testing::rasterise_frame(host, w, h);
    const A::Window t = tree();
    auto put = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
      if (x < 0 || y < 0 || x >= w || y >= h) return;
      std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
      p[0] = r, p[1] = g, p[2] = b;
    };
    for (std::size_t i = 1; i < t.objects.size(); ++i) {
      const A::Object& o = t.objects[i];
      if (!(o.states & A::kShowing)) continue;
      const bool container = o.role == A::ObjectRole::Panel || o.role == A::ObjectRole::Dialog ||
                             o.role == A::ObjectRole::PageTabList || o.role == A::ObjectRole::List;
      const std::uint8_t r = container ? 255 : 0, g = container ? 200 : 255, b = container ? 0 : 80;
      const int x0 = o.extents.x, y0 = o.extents.y, x1 = x0 + o.extents.width - 1, y1 = y0 + o.extents.height - 1;
      for (int x = x0; x <= x1; ++x) put(x, y0, r, g, b), put(x, y1, r, g, b);
      for (int y = y0; y <= y1; ++y) put(x0, y, r, g, b), put(x1, y, r, g, b);
    }
    ui_kit::testing::write_rgb_png(rgb, w, h, std::string(folder) + "/" + name + ".png");
    std::ofstream(std::string(folder) + "/" + name + ".txt") << dump(t);
  }

  const A::Object* find(const A::Window& w, A::ObjectRole role, std::string_view name) const {
    for (const auto& o : w.objects)
      if (o.role == role && o.name.rfind(name, 0) == 0) return &o;
    return nullptr;
  }
  // The names of the containers above `o`, nearest first, up to the frame.
  static std::vector<std::string> above(const A::Window& w, const A::Object& o) {
    std::vector<std::string> out;
    for (std::int32_t p = o.parent; p >= 0; p = w.objects[std::size_t(p)].parent)
      out.push_back(w.objects[std::size_t(p)].name);
    return out;
  }
};

// The editor is not a flat list: the timeline, each lane (labelled by its
// title), the preview and the chosen tab's page hold what is drawn in them,
// a row scrolled out of the page still in the page; the typing badge is a
// button named by its whole label.
TEST_F(EditorReadOut, TheTreeHoldsEachPartOfTheEditorInItsPlace) {
  open_project(10000);
  // A steady burst of typing in the recording, which the clip's badge offers to speed up.
  for (int i = 0; i < 12; ++i) {
    KeyPress k;
    k.characters = "a";
    k.time_ms = 2000 + i * 200;
    editor.project->recording.keys.push_back(k);
  }
  for (int i = 0; i < 4; ++i) frame();
  keep("editor-tree");
  A::Window w = tree();
  const A::Object* clip = find(w, A::ObjectRole::ListItem, "Clip 1 ");
  ASSERT_TRUE(clip);
  EXPECT_EQ(above(w, *clip), (std::vector<std::string>{"Clips", "Timeline", "Alpha — Palvoro"}));
  const A::Object* lane = &w.objects[std::size_t(clip->parent)];
  const A::Object* title = find(w, A::ObjectRole::Label, "Clips");
  ASSERT_TRUE(title);
  EXPECT_EQ(lane->labelled_by, std::vector<std::uint64_t>{title->id});
  // A clip is an item to choose: selectable, and selected once chosen.
  EXPECT_TRUE(clip->states & A::kSelectable);
  EXPECT_FALSE(clip->states & (A::kSelected | A::kPressed));
  editor.project->select_item(SelectionKind::Clip, *editor.project->clips.id_at(0));
  frame();
  {
    const A::Window chosen = tree();
    const A::Object* now = find(chosen, A::ObjectRole::ListItem, "Clip 1 ");
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->states & A::kSelected);
    EXPECT_FALSE(now->states & A::kPressed);
  }
  editor.project->select_item(SelectionKind::None, 0);
  frame();
  w = tree();

  const A::Object* play = find(w, A::ObjectRole::PushButton, "Play");
  ASSERT_TRUE(play);
  EXPECT_EQ(above(w, *play), (std::vector<std::string>{"Preview", "Alpha — Palvoro"}));

  // The chosen tab holds its page.
  const A::Object* background = find(w, A::ObjectRole::Label, "Background");
  ASSERT_TRUE(background);
  const std::vector<std::string> page = above(w, *background);
  ASSERT_GE(page.size(), 3u);
  EXPECT_EQ(w.objects[std::size_t(w.objects[std::size_t(background->parent)].parent)].role, A::ObjectRole::PageTab);
  EXPECT_EQ(page[0], page[1]) << "the page is named by its tab";
  const A::Object* heading = find(w, A::ObjectRole::Heading, "Frame");
  ASSERT_TRUE(heading) << dump(w);
  EXPECT_EQ(above(w, *heading).front(), "Frame") << "the heading is in its page";
  EXPECT_TRUE(find(w, A::ObjectRole::Label, "What sits around your screen."));
  for (const auto& o : w.objects)
    if (!(o.states & A::kShowing) && o.parent >= 0) {
      const auto up = above(w, o);
      EXPECT_NE(std::find(up.begin(), up.end(), page[0]), up.end()) << o.name << " is out of sight in the page";
    }

  // Every tab's page: nothing that shows is said to lie nowhere.
  for (int tab = 0; tab < 9; ++tab) {
    editor.tab = InspectorTab(tab);
    frame();
    frame();
    for (const auto& o : tree().objects)
      if (o.parent >= 0 && o.extents.width == 0 && o.extents.height == 0)
        ADD_FAILURE() << "tab " << tab << ": \"" << o.name << "\" has no box";
  }
  editor.tab = InspectorTab::Frame;
  frame();
  frame();

  w = tree();
  const A::Object* badge = find(w, A::ObjectRole::PushButton, "Typing \xC2\xB7 3");
  ASSERT_TRUE(badge) << dump(w);
  EXPECT_NE(badge->description.find("keystrokes"), std::string::npos) << badge->description;
  EXPECT_EQ(above(w, *badge).front(), "Clips");

  // A clip's speed chip is said with the clip (a sped-up clip offers no
  // typing badge).
  const std::size_t first_clip[] = {0};
  edits::set_clip_speed(*editor.project, first_clip, 2);
  frame();
  frame();
  w = tree();
  const A::Object* fast = find(w, A::ObjectRole::ListItem, "Clip 1 ");
  ASSERT_TRUE(fast);
  EXPECT_TRUE(fast->name.ends_with(", 2\u00d7 speed")) << fast->name;
}

// Words that show are read where they show: the crop row's value beside
// its name, in the Frame page, and an empty lane's hint in its lane.
TEST_F(EditorReadOut, ARowsValueAndAnEmptyLanesHintAreRead) {
  open_project(10000);
  struct Case {
    const char* state;
    double crop_width;  // of the recording shown, 1: whole
    const char* value;
  };
  for (const Case& c : {Case{"whole", 1, "Whole recording"}, Case{"cropped", 0.5, "50 % \u00d7 100 %"}}) {
    SCOPED_TRACE(c.state);
    editor.project->style.output.crop.width = c.crop_width;
    for (int i = 0; i < 3; ++i) frame();
    const A::Window w = tree();
    const A::Object* value = find(w, A::ObjectRole::Label, c.value);
    ASSERT_TRUE(value) << dump(w);
    const A::Object* row = find(w, A::ObjectRole::Label, "Showing");
    ASSERT_TRUE(row);
    EXPECT_GT(value->extents.x, row->extents.x + row->extents.width) << "beside the row's name";
    EXPECT_NEAR(value->extents.y + value->extents.height / 2.0, row->extents.y + row->extents.height / 2.0, 2);
    EXPECT_EQ(above(w, *value).front(), "Frame");
  }
  const A::Window w = tree();
  const A::Object* hint = find(w, A::ObjectRole::Label, "Drag to add a zoom");
  ASSERT_TRUE(hint) << dump(w);
  EXPECT_EQ(above(w, *hint).front(), "Zooms");
  // A lane with a zoom in it has no hint.
  (void)edits::add_zoom_at_playhead(*editor.project);
  frame();
  frame();
  EXPECT_FALSE(find(tree(), A::ObjectRole::Label, "Drag to add a zoom"));
}

}  // namespace
}  // namespace palvoro::test
