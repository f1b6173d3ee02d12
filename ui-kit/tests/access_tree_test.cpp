#include <gtest/gtest.h>

#include "ui-kit/src/host/access_tree.h"
#include "ui-kit/src/widgets/button.h"

namespace palvoro::ui_kit {
namespace {

namespace A = platform::accessibility;

AccessNode node(Id id, Role role, std::string label, Rect rect) {
  AccessNode n;
  n.id = id;
  n.role = role;
  n.label = std::move(label);
  n.rect = rect;
  return n;
}

const A::Object* named(const A::Window& w, const std::string& name) {
  for (const auto& o : w.objects)
    if (o.name == name) return &o;
  return nullptr;
}
const A::Object* parent_of(const A::Window& w, const A::Object& o) {
  return o.parent < 0 ? nullptr : &w.objects[std::size_t(o.parent)];
}

WindowPlacement placement() {
  WindowPlacement p;
  p.origin = {100, 50};
  p.scale = 2;
  p.size = {800, 600};
  return p;
}

TEST(AccessTree, ContainersHoldWhatIsDrawnInThemAndTabsBecomeAListToChooseFrom) {
  std::vector<AccessNode> nodes{
      node(1, Role::Button, "Beneath", {{300, 300}, {340, 320}}),   // under the sheet, drawn before it
      node(2, Role::Tab, "Cursor", {{10, 10}, {60, 30}}),
      node(3, Role::Tab, "Camera", {{60, 10}, {110, 30}}),
      node(4, Role::Button, "Save", {{320, 310}, {380, 330}}),
      node(5, Role::Dialog, "Export", {{200, 200}, {600, 500}}),
      node(6, Role::MenuItem, "Copy", {{410, 110}, {500, 130}}),
  };
  nodes[2].selected = true;
  std::vector<AccessExtra> extras(nodes.size());
  extras[3].layer = extras[4].layer = Layer::Modal;
  extras[5].layer = Layer::Popup;
  const A::Window w = access_window(nodes, extras, {{77, {{400, 100}, {520, 140}}}}, "Palvoro", 1, placement(), true);

  ASSERT_FALSE(w.objects.empty());
  EXPECT_EQ(w.objects[0].role, A::ObjectRole::Frame);
  EXPECT_EQ(w.objects[0].name, "Palvoro");
  EXPECT_TRUE(w.objects[0].states & A::kActive);
  // Parents always come before their children.
  for (std::size_t i = 1; i < w.objects.size(); ++i) EXPECT_LT(w.objects[i].parent, std::int32_t(i));

  const A::Object* save = named(w, "Save");
  ASSERT_TRUE(save);
  EXPECT_EQ(parent_of(w, *save)->name, "Export");
  EXPECT_EQ(parent_of(w, *save)->role, A::ObjectRole::Dialog);
  EXPECT_TRUE(parent_of(w, *save)->states & A::kModal);
  // A control beneath the sheet is not in it, though the sheet covers it.
  EXPECT_EQ(parent_of(w, *named(w, "Beneath"))->role, A::ObjectRole::Frame);

  const A::Object* camera = named(w, "Camera");
  ASSERT_TRUE(camera);
  const A::Object* list = parent_of(w, *camera);
  EXPECT_EQ(list->role, A::ObjectRole::PageTabList);
  EXPECT_TRUE(list->selection_container);
  EXPECT_EQ(parent_of(w, *named(w, "Cursor")), list);
  EXPECT_TRUE(camera->states & A::kSelected);
  EXPECT_FALSE(named(w, "Cursor")->states & A::kSelected);

  // An open popup of menu items is a menu.
  const A::Object* copy = named(w, "Copy");
  EXPECT_EQ(parent_of(w, *copy)->role, A::ObjectRole::Menu);

  // Screen pixels from the window's origin and scale.
  EXPECT_EQ(save->extents.x, 100 + 640);
  EXPECT_EQ(save->extents.y, 50 + 620);
  EXPECT_EQ(save->extents.width, 120);
  // The kit's ids name the objects, so they stay from frame to frame.
  EXPECT_EQ(save->id, access_object_id(1, 4));
  EXPECT_EQ(access_widget(save->id), 4u);
  EXPECT_EQ(access_window_key(save->id), 1u);
}

TEST(AccessTree, StatesAndActionsFollowTheRecords) {
  std::vector<AccessNode> nodes{node(1, Role::Toggle, "Show clicks", {{0, 0}, {40, 20}}),
                                node(2, Role::Button, "Export", {{0, 30}, {40, 50}}),
                                node(3, Role::TextField, "Title", {{0, 60}, {200, 80}}),
                                node(4, Role::Slider, "Volume", {{0, 90}, {200, 110}}),
                                node(0, Role::Label, "Plain words", {{0, 120}, {200, 140}}),
                                node(5, Role::Button, "Far away", {{0, 2000}, {40, 2020}})};
  nodes[0].checked = true;
  nodes[1].disabled = true;
  nodes[1].focused = true;
  nodes[2].value = "Héllo";
  std::vector<AccessExtra> extras(nodes.size());
  extras[3].value = AccessValue{0, 100, 1, 42};
  const A::Window w = access_window(nodes, extras, {}, "Palvoro", 1, placement(), false);

  const A::Object* toggle = named(w, "Show clicks");
  EXPECT_EQ(toggle->role, A::ObjectRole::ToggleButton);
  EXPECT_TRUE(toggle->states & A::kChecked);
  EXPECT_TRUE(toggle->states & A::kEnabled);
  EXPECT_EQ(toggle->actions, std::vector<std::string>{"toggle"});

  const A::Object* exp = named(w, "Export");
  EXPECT_FALSE(exp->states & A::kEnabled);
  EXPECT_FALSE(exp->states & A::kSensitive);
  EXPECT_TRUE(exp->states & A::kFocused);
  EXPECT_EQ(exp->actions, std::vector<std::string>{"press"});

  const A::Object* title = named(w, "Title");
  ASSERT_TRUE(title->text);
  EXPECT_EQ(title->text->text, "Héllo");
  EXPECT_EQ(title->text->caret, 5);  // characters, not bytes
  EXPECT_TRUE(title->states & A::kEditable);

  const A::Object* volume = named(w, "Volume");
  ASSERT_TRUE(volume->value);
  EXPECT_EQ(volume->value->current, 42);
  EXPECT_EQ(volume->value->maximum, 100);

  EXPECT_EQ(named(w, "Plain words")->role, A::ObjectRole::Label);
  EXPECT_NE(access_widget(named(w, "Plain words")->id), 0u);
  EXPECT_TRUE(named(w, "Title")->states & A::kShowing);
  EXPECT_FALSE(named(w, "Far away")->states & A::kShowing);
}

TEST(AccessTree, AnActivatedButtonClicksOnceAndNotUnderAModalLayer) {
  Host host;
  FrameInput in;
  auto frame = [&](bool modal) {
    Ui ui = host.begin_frame(in);
    const bool clicked = button_ui(ui, KitButton("Blank project")).clicked;
    if (modal) (void)ui.modal(ui.id("sheet"), Color{}, nullptr);
    host.end_frame();
    return clicked;
  };
  (void)frame(false);
  const AccessNode* n = host.find_access("Blank project");
  ASSERT_TRUE(n);
  const Id id = n->id;
  host.activate(id);
  EXPECT_TRUE(frame(false));
  EXPECT_FALSE(frame(false));  // once
  (void)frame(true);           // a sheet opens over it
  host.activate(id);
  EXPECT_FALSE(frame(true));
}

TEST(AccessTree, ATreeIsBuiltAgainOnlyWhenTheFrameChangedWhatItReads) {
  Host host;
  FrameInput in;
  AccessSnapshots snapshots;
  auto frame = [&](const std::string& label) {
    Ui ui = host.begin_frame(in);
    (void)button_ui(ui, KitButton(label));
    host.end_frame();
    return snapshots.update(host, "Palvoro", 1, placement(), true);
  };
  EXPECT_TRUE(frame("Export"));
  EXPECT_FALSE(frame("Export"));
  const auto renamed = frame("Export…");
  ASSERT_TRUE(renamed);
  EXPECT_TRUE(named(renamed->tree(), "Export…"));
  EXPECT_FALSE(frame("Export…"));
  EXPECT_TRUE(snapshots.update(host, "Untitled — Palvoro", 1, placement(), true));  // a new title
}

}  // namespace
}  // namespace palvoro::ui_kit
