#include <gtest/gtest.h>

#include "ui-kit/src/host/access_tree.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/feedback.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/slider.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/testing/host_script.h"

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

// Words drawn without an id of their own keep their object when they change
// and when a picture or words elsewhere come and go, and are read as text.
TEST(AccessTree, WordsWithoutAnIdKeepTheirObjectAsTheyChangeAndAreReadAsText) {
  auto tree = [](std::vector<AccessNode> nodes) {
    return access_window(nodes, std::vector<AccessExtra>(nodes.size()), {}, "Palvoro", 1, placement(), true);
  };
  auto id_of = [](const A::Window& w, const std::string& name) { return named(w, name) ? named(w, name)->id : 0; };
  const A::Window before = tree({
      node(0, Role::Label, "Elsewhere", {{10, 10}, {90, 20}}),
      node(7, Role::Button, "Play", {{10, 40}, {40, 60}}),
      node(0, Role::Label, "0:00.00", {{50, 40}, {90, 60}}),
      node(0, Role::Label, "of 0:01.00", {{100, 40}, {150, 60}}),
  });
  const A::Window after = tree({
      node(0, Role::Label, "Now and then", {{10, 25}, {90, 35}}),  // came before everything
      node(0, Role::Label, "Elsewhere", {{10, 10}, {90, 20}}),
      node(7, Role::Button, "Play", {{10, 40}, {40, 60}}),
      node(0, Role::Image, "Video frame", {{50, 30}, {60, 40}}),  // a picture beside them
      node(0, Role::Label, "0:00.40", {{50, 40}, {90, 60}}),
      node(0, Role::Label, "of 0:01.00", {{100, 40}, {150, 60}}),
  });
  ASSERT_NE(id_of(before, "0:00.00"), 0u);
  EXPECT_EQ(id_of(after, "0:00.40"), id_of(before, "0:00.00"));
  EXPECT_EQ(id_of(after, "of 0:01.00"), id_of(before, "of 0:01.00"));
  EXPECT_NE(id_of(after, "of 0:01.00"), id_of(after, "0:00.40"));
  const A::Object* time = named(after, "0:00.40");
  ASSERT_TRUE(time->text);
  EXPECT_EQ(time->text->text, "0:00.40");
  EXPECT_FALSE(time->states & A::kEditable);
  EXPECT_FALSE(named(after, "Play")->text);
}

// What a sheet or a popup drew lies in it, even where its rectangle falls
// outside it onto a container of the window beneath (a footer's button
// wider than its sheet, over the timeline's lane), and a group drawn in the
// sheet still holds what is drawn in it.
TEST(AccessTree, WhatASheetOrAPopupDrewLiesInItWhateverLiesBeneath) {
  std::vector<AccessNode> nodes{
      node(1, Role::Group, "Clips", {{0, 400}, {800, 500}}),
      node(2, Role::Group, "Format", {{210, 210}, {590, 300}}),
      node(3, Role::RadioButton, "MP4 video", {{220, 220}, {300, 240}}),
      node(4, Role::Button, "Launch pack", {{150, 420}, {260, 450}}),  // sticks out on the left, over Clips
      node(5, Role::Button, "Export", {{500, 420}, {580, 450}}),
      node(9, Role::Dialog, "Export", {{200, 200}, {600, 460}}),
      node(6, Role::MenuItem, "Slide", {{30, 410}, {110, 430}}),  // a popup's row, wider than it, over Clips
  };
  std::vector<AccessExtra> extras(nodes.size());
  for (std::size_t i = 1; i <= 5; ++i) extras[i].layer = Layer::Modal, extras[i].holder = 9;
  extras[6].layer = Layer::Popup;
  extras[6].holder = 77;
  const A::Window w =
      access_window(nodes, extras, {{77, {{20, 400}, {100, 440}}}}, "Palvoro", 1, placement(), true);
  EXPECT_EQ(parent_of(w, *named(w, "Launch pack"))->role, A::ObjectRole::Dialog);
  EXPECT_EQ(parent_of(w, *named(w, "Launch pack"))->name, "Export");
  EXPECT_EQ(parent_of(w, *named(w, "Export"))->role, A::ObjectRole::Frame);  // the sheet itself
  EXPECT_EQ(parent_of(w, *named(w, "MP4 video"))->name, "Format");
  EXPECT_EQ(parent_of(w, *named(w, "Format"))->role, A::ObjectRole::Dialog);
  EXPECT_EQ(parent_of(w, *named(w, "Slide"))->role, A::ObjectRole::Menu);
}

// A group scrolled in a sidebar holds only what lies in the part of it
// that shows: a section that runs on below the sidebar's end, or lies
// wholly below it, does not take in the timeline's controls drawn beneath
// the sidebar.
TEST(AccessTree, AGroupHoldsOnlyWhatLiesInItsShownPart) {
  std::vector<AccessNode> nodes{
      node(1, Role::Group, "Timeline", {{0, 395}, {800, 600}}),
      node(2, Role::Slider, "Timeline zoom", {{600, 403}, {680, 431}}),
      node(3, Role::Group, "Featured", {{450, 300}, {780, 480}}),  // runs on below the sidebar's end at 395
      node(4, Role::RadioButton, "Ember Rock", {{460, 320}, {560, 370}}),
      node(5, Role::Group, "Blends", {{450, 396}, {780, 574}}),  // wholly below it
      node(6, Role::Button, "End", {{700, 420}, {720, 440}}),
  };
  std::vector<AccessExtra> extras(nodes.size());
  extras[2].clip = extras[3].clip = extras[4].clip = Rect{{440, 52}, {800, 395}};
  const A::Window w = access_window(nodes, extras, {}, "Palvoro", 1, placement(), true);
  EXPECT_EQ(parent_of(w, *named(w, "Timeline zoom"))->name, "Timeline");
  EXPECT_EQ(parent_of(w, *named(w, "End"))->name, "Timeline");
  // What shows of the group still holds its own choices (through their list).
  const A::Object* list = parent_of(w, *named(w, "Ember Rock"));
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->name == "Featured" || parent_of(w, *list)->name == "Featured") << list->name;
}

// A row scrolled below the end of its page keeps its choices in its
// group, and the group in its section, as they will be once scrolled into
// view: the keyboard can step onto a choice there before the page scrolls.
TEST(AccessTree, ChoicesScrolledOutOfSightStayInTheirGroup) {
  std::vector<AccessNode> nodes{
      node(1, Role::Group, "New projects", {{0, 300}, {600, 700}}),  // runs on below the page's end at 400
      node(2, Role::Toggle, "Auto zoom", {{20, 320}, {580, 360}}),
      node(3, Role::Group, "Cursor", {{300, 450}, {580, 480}}),  // wholly below it
      node(4, Role::RadioButton, "Smooth", {{300, 450}, {390, 480}}),
      node(5, Role::RadioButton, "Medium", {{390, 450}, {480, 480}}),
      node(6, Role::Group, "Window", {{0, 800}, {600, 900}}),  // a section wholly below, beside
      // Drawn beneath the page, not scrolled in it: the page's rows out of
      // sight are not its own.
      node(7, Role::Group, "Timeline", {{0, 400}, {800, 1000}}),
      node(8, Role::RadioButton, "Wide", {{20, 850}, {100, 880}}),
  };
  std::vector<AccessExtra> extras(nodes.size());
  for (std::size_t k = 0; k < extras.size(); ++k)
    if (k != 6) extras[k].clip = Rect{{0, 50}, {600, 400}};
  const A::Window w = access_window(nodes, extras, {}, "Settings", 1, placement(), true);
  for (const char* choice : {"Smooth", "Medium"}) {
    SCOPED_TRACE(choice);
    const A::Object* o = named(w, choice);
    ASSERT_TRUE(o);
    EXPECT_FALSE(o->states & A::kShowing);
    EXPECT_EQ(parent_of(w, *o)->name, "Cursor");
  }
  EXPECT_EQ(parent_of(w, *named(w, "Cursor"))->name, "New projects");
  EXPECT_EQ(parent_of(w, *named(w, "Auto zoom"))->name, "New projects");
  EXPECT_NE(parent_of(w, *named(w, "Window"))->name, "Timeline");
  EXPECT_EQ(parent_of(w, *named(w, "Wide"))->name, "Window");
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
  extras[3].value = AccessValue{0, 100, 1, 42, false};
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

// What a press changes is drawn by the frame after it (the widgets drawn
// before the pressed one showed the old state), and nothing need follow a
// press from the keys or from a screen reader: its frame asks for the next,
// and that one, pressing nothing, for none.
TEST(AccessTree, AFrameThatTookAPressAsksForTheNextWhateverPressedIt) {
  enum class By { ScreenReader, EnterKey, Pointer };
  for (const By by : {By::ScreenReader, By::EnterKey, By::Pointer}) {
    SCOPED_TRACE(int(by));
    Host host;
    FrameInput in;
    int presses = 0;
    auto frame = [&] {
      in.time += 0.5;  // past any hover or focus animation
      Ui ui = host.begin_frame(in);
      if (button_ui(ui, KitButton("Projects")).clicked) ++presses;
      host.end_frame();
      in.keys.clear();
      return host.repaint_requested();
    };
    (void)frame();
    const AccessNode* n = host.find_access("Projects");
    ASSERT_TRUE(n);
    const Id id = n->id;
    // The pointer over the button, or the focus on it, drawn until still.
    if (by == By::Pointer) in.pointer = n->rect.center();
    if (by == By::EnterKey) host.request_focus(id);
    for (int i = 0; i < 10 && frame(); ++i) {
    }
    ASSERT_FALSE(frame());
    switch (by) {
      case By::ScreenReader: host.activate(id); break;
      case By::EnterKey: in.keys.push_back(KeyPress{Key::Enter}); break;
      case By::Pointer:
        in.primary_down = true;
        (void)frame();
        in.primary_down = false;
        break;
    }
    EXPECT_TRUE(frame());
    EXPECT_EQ(presses, 1);
    EXPECT_FALSE(frame());
  }
  // A value set through the bus likewise.
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  float opacity = 40;
  auto body = [&](Ui& ui) { (void)percent_box(ui, "Opacity", opacity, 80); };
  s.frame(body);
  A::Window w = access_window(s.host, "Palvoro", 1, placement(), true);
  const auto box = std::find_if(w.objects.begin(), w.objects.end(), [](const A::Object& o) { return o.name == "Opacity"; });
  ASSERT_NE(box, w.objects.end());
  s.host.request_value(access_widget(box->id), 70);
  s.frame(body);
  EXPECT_EQ(opacity, 70);
  EXPECT_TRUE(s.host.repaint_requested());
  s.frame(body);
  EXPECT_FALSE(s.host.repaint_requested());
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

// Number boxes and progress bars as a screen reader reads them: one spin
// button per box (its field's record and the box's are one), its range
// and step, a value set through the bus kept in range; a progress bar's
// fraction, read as its percent, which nobody sets.
// A named tab rail is a tab list of that name, and a segmented control
// given a name is a set of radios of that name: a reader says it as the
// focus comes into it.
TEST(AccessTree, NamedTabRailsAndSegmentedControlsAreNamedLists) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  std::uint8_t tab = 1;
  bool all = false;
  auto body = [&](Ui& ui) {
    Ui left = ui.child(Rect::from_size({0, 0}, {60, 400}));
    TabRail rail;
    rail.name = "Inspector";
    rail.selected = &tab;
    for (std::uint8_t i = 0; i < 3; ++i) {
      TabRailItem item;
      item.name = i == 0 ? "Parts" : i == 1 ? "Frame" : "Zoom";
      item.value = i;
      rail.items.push_back(item);
    }
    (void)tab_rail_ui(std::move(rail), left);
    Ui right = ui.child(Rect::from_size({100, 0}, {300, 40}));
    (void)Segmented<bool>(all).option(false, "Simple").option(true, "All tracks").named("Tracks shown").ui(right);
  };
  s.frame(body);
  s.frame(body);
  const A::Window w = access_window(s.host, "Palvoro", 1, placement(), true);
  struct Case {
    const char* member;
    A::ObjectRole list_role;
    const char* list_name;
  };
  for (const Case& c : {Case{"Frame", A::ObjectRole::PageTabList, "Inspector"},
                        Case{"All tracks", A::ObjectRole::Panel, "Tracks shown"}}) {
    const A::Object* member = named(w, c.member);
    ASSERT_TRUE(member) << c.member;
    const A::Object* list = parent_of(w, *member);
    ASSERT_TRUE(list) << c.member;
    EXPECT_EQ(list->role, c.list_role) << c.member;
    EXPECT_EQ(list->name, c.list_name) << c.member;
    EXPECT_TRUE(list->selection_container) << c.member;
  }
}

TEST(AccessTree, NumberBoxesAndProgressBarsTellTheirValueAndABoxTakesOneInRange) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  float opacity = 40, volume = 0.5f;
  auto body = [&](Ui& ui) {
    (void)percent_box(ui, "Opacity", opacity, 80);
    palvoro::slider::SliderSpec rail;
    rail.label = "Volume";
    rail.min = 0;
    rail.max = 1;
    rail.value_f32 = &volume;
    (void)palvoro::slider::show(rail, ui);
    (void)feedback::progress_bar_ui(ui, feedback::progress_bar(0.25f).with_label("Exporting").with_width(200));
  };
  s.frame(body);
  s.frame(body);
  A::Window w = access_window(s.host, "Palvoro", 1, placement(), true);
  auto all_named = [&](const std::string& name) {
    std::vector<const A::Object*> out;
    for (const auto& o : w.objects)
      if (o.name == name) out.push_back(&o);
    return out;
  };
  for (const auto& o : w.objects) {
    if (o.role == A::ObjectRole::SpinButton || o.role == A::ObjectRole::Slider) {
      EXPECT_NE(o.name, "") << int(o.role);
    }
  }
  ASSERT_EQ(all_named("Opacity").size(), 1u);
  const A::Object& box = *all_named("Opacity")[0];
  EXPECT_EQ(box.role, A::ObjectRole::SpinButton);
  ASSERT_TRUE(box.value);
  EXPECT_EQ(box.value->minimum, 0);
  EXPECT_EQ(box.value->maximum, 100);
  EXPECT_EQ(box.value->step, 1);
  EXPECT_EQ(box.value->current, 40);
  EXPECT_EQ(box.value->text, "40%");
  EXPECT_TRUE(box.value->settable);
  // A slider with its number box beside it is two Tab stops, each told:
  // a slider and a spin button of one name.
  const auto volume_objects = all_named("Volume");
  ASSERT_EQ(volume_objects.size(), 2u);
  EXPECT_NE(volume_objects[0]->role, volume_objects[1]->role);
  for (const A::Object* o : volume_objects) {
    EXPECT_TRUE(o->role == A::ObjectRole::Slider || o->role == A::ObjectRole::SpinButton) << int(o->role);
    ASSERT_TRUE(o->value);
    EXPECT_EQ(o->value->current, 0.5);
  }

  const auto bars = all_named("Exporting");
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0]->role, A::ObjectRole::ProgressBar);
  ASSERT_TRUE(bars[0]->value);
  EXPECT_EQ(bars[0]->value->current, 0.25);
  EXPECT_EQ(bars[0]->value->maximum, 1);
  EXPECT_EQ(bars[0]->value->text, "25%");
  EXPECT_FALSE(bars[0]->value->settable);

  // Set through the bus: taken in the box's next frame, within its range.
  struct Case { double asked; float kept; };
  for (const Case c : {Case{65, 65}, Case{250, 100}, Case{-3, 0}}) {
    s.host.request_value(access_widget(box.id), c.asked);
    s.frame(body);
    EXPECT_EQ(opacity, c.kept) << c.asked;
  }
}

// A text field tells where its caret is and where each of its characters
// lies on the screen, as the editor laid them out.
TEST(AccessTree, ATextFieldTellsItsCaretAndWhereEachCharacterLies) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  std::string text = "Wide mild";
  const Rect field{{10, 10}, {400, 34}};
  auto body = [&](Ui& ui) {
    TextEditOptions o = text_edit_options(ui, {FontFamily::Proportional, 14});
    o.label = "Words";
    (void)ui.text_edit(field, ui.id("words"), text, o);
  };
  auto words = [&] {
    static A::Window w;
    w = access_window(s.host, "Palvoro", 1, placement(), true);
    const A::Object* o = named(w, "Words");
    EXPECT_TRUE(o && o->text);
    return o && o->text ? *o->text : A::TextState{};
  };
  s.frame(body);
  // Not edited: the caret after the last character.
  A::TextState t = words();
  EXPECT_EQ(t.caret, 9);
  ASSERT_EQ(t.characters.size(), 9u);
  const WindowPlacement p = placement();
  EXPECT_EQ(t.characters.front().x, std::int32_t(p.origin.x + field.min.x * p.scale));
  // One after another on the field's line (each rounded to pixels), a wide
  // "W" wider than a narrow "i".
  for (std::size_t i = 0; i < t.characters.size(); ++i) {
    const A::Bounds& c = t.characters[i];
    EXPECT_GT(c.width, 0) << i;
    if (i > 0) {
      EXPECT_NEAR(c.x, t.characters[i - 1].x + t.characters[i - 1].width, 1) << i;
    }
    EXPECT_GE(c.y, std::int32_t(p.origin.y + field.min.y * p.scale)) << i;
    EXPECT_LE(c.y + c.height, std::int32_t(p.origin.y + field.max.y * p.scale) + 1) << i;
  }
  EXPECT_GT(t.characters[0].width, t.characters[1].width);

  // Edited: the caret where the keys put it, and the selection.
  s.host.request_focus(make_id("words"));
  s.frame(body);
  s.frame(body);
  // One key a frame, as a person types them.
  auto press = [&](Key k, bool shift) {
    s.key(k, false, shift);
    s.frame(body);
  };
  press(Key::Home, false);
  press(Key::Right, false);
  press(Key::Right, false);
  t = words();
  EXPECT_EQ(t.caret, 2);
  EXPECT_EQ(t.selection_start, t.selection_end);
  for (int i = 0; i < 3; ++i) press(Key::Right, true);
  t = words();
  EXPECT_EQ(t.caret, 5);
  EXPECT_EQ(t.selection_start, 2);
  EXPECT_EQ(t.selection_end, 5);
}

// A field of several rows tells each character where its row draws it.
TEST(AccessTree, AWrappedTextAreaTellsEachCharacterOnItsRow) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  std::string text = "First row\nSecond";
  auto body = [&](Ui& ui) {
    TextAreaOptions o = text_area_options(ui, {FontFamily::Proportional, 14});
    o.label = "Words";
    (void)text_area(ui, {{10, 10}, {300, 80}}, ui.id("words"), text, o);
  };
  s.frame(body);
  const A::Window w = access_window(s.host, "Palvoro", 1, placement(), true);
  const A::Object* o = named(w, "Words");
  ASSERT_TRUE(o && o->text);
  const auto& c = o->text->characters;
  ASSERT_EQ(c.size(), text.size());
  // "S" starts the second row: below the first, back at the left edge.
  EXPECT_GT(c[10].y, c[0].y);
  EXPECT_EQ(c[10].x, c[0].x);
  EXPECT_EQ(c[8].y, c[0].y);
  // The line break is drawn nowhere: an empty box after "w".
  EXPECT_EQ(c[9].width, 0);
  EXPECT_NEAR(c[9].x, c[8].x + c[8].width, 1);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

// A list scrolled within its area: rows out of sight are not showing (and
// so under no point), a row cut by the area's edge is where it shows, and
// the highlighted row of a list whose keys a field keeps has the focus.
TEST(AccessTree, RowsScrolledOutOfSightDoNotShowAndAHighlightedRowHasTheFocus) {
  Host host;
  FrameInput in;
  in.screen = {800, 600};
  Ui ui = host.begin_frame(in);
  const Id field = ui.widget_id("field", "query");
  host.request_focus(field);
  host.end_frame();
  ui = host.begin_frame(in);
  AccessNode query = node(field, Role::TextField, "Search commands", {{10, 10}, {300, 40}});
  ui.access(query);
  Ui list = ui.child(Rect{{10, 50}, {300, 1000}});
  list.set_clip(Rect{{10, 50}, {300, 150}});  // room for two rows and a half
  for (int i = 0; i < 6; ++i)
    list.access(node(Id(100 + i), Role::MenuItem, "Row " + std::to_string(i),
                     Rect{{10, 50.f + 40.f * float(i)}, {300, 90.f + 40.f * float(i)}}));
  host.mark_access_focus(Id(101));
  host.end_frame();
  const A::Window w = access_window(host, "Palvoro", 1, placement(), true);
  struct Case {
    const char* row;
    bool showing;
  };
  for (const Case& c : {Case{"Row 0", true}, Case{"Row 1", true}, Case{"Row 2", true}, Case{"Row 3", false},
                        Case{"Row 5", false}}) {
    SCOPED_TRACE(c.row);
    const A::Object* o = named(w, c.row);
    ASSERT_TRUE(o);
    EXPECT_EQ((o->states & A::kShowing) != 0, c.showing);
  }
  // Row 2 runs from 130 to 170 and shows down to 150: its box ends there
  // (points to screen pixels: twice, from 50).
  const A::Object* cut = named(w, "Row 2");
  EXPECT_EQ(cut->extents.y, 50 + 130 * 2);
  EXPECT_EQ(cut->extents.height, 20 * 2);
  // The highlighted row has the focus, the field no longer.
  EXPECT_TRUE(named(w, "Row 1")->states & A::kFocused);
  EXPECT_FALSE(named(w, "Search commands")->states & A::kFocused);
  EXPECT_FALSE(named(w, "Row 0")->states & A::kFocused);
}


// A row's choices as a reader names them: the group labelled by the row's
// label (a reader says "Format" as the focus comes into the group, once),
// each choice by its own name and a member of one group with the others; a
// menu row's shortcut is the key binding of its action.
TEST(AccessTree, ARowsLabelNamesItsChoicesAndAMenuRowTellsItsKeys) {
  testing::HostScript s;
  install_with(s.host, Theme{}, true);
  int format = 0;
  s.frame([&](Ui& ui) {
    (void)setting_row(SettingRow("Format"), ui, [&](Ui& cell) {
      return Segmented<int>(format).option(0, "MP4 video").option(1, "GIF").ui(cell);
    });
    menu::MenuItem undo("Undo");
    undo.shortcut = Shortcut{false, true, false, false, false, Key::Z};
    (void)menu::item_ui(ui, undo);
    (void)menu::item_ui(ui, menu::MenuItem("Paste"));
  });
  const A::Window w = access_window(s.host, "Palvoro", 1, placement(), true);
  const A::Object* label = nullptr;
  for (const auto& o : w.objects)
    if (o.role == A::ObjectRole::Label && o.name == "Format") label = &o;
  ASSERT_TRUE(label);
  const A::Object* mp4 = named(w, "MP4 video");
  const A::Object* gif = named(w, "GIF");
  ASSERT_TRUE(mp4 && gif);
  const A::Object* group = parent_of(w, *mp4);
  ASSERT_TRUE(group->selection_container);
  EXPECT_EQ(group->labelled_by, std::vector<std::uint64_t>{label->id});
  EXPECT_EQ(label->label_for, std::vector<std::uint64_t>{group->id});
  EXPECT_TRUE(mp4->labelled_by.empty());
  EXPECT_EQ(mp4->member_of, (std::vector<std::uint64_t>{mp4->id, gif->id}));
  EXPECT_EQ(gif->member_of, mp4->member_of);
  EXPECT_TRUE(group->member_of.empty());

  EXPECT_EQ(named(w, "Undo")->key_binding, ";;<Control>z");
  EXPECT_EQ(named(w, "Paste")->key_binding, "");
}

TEST(AccessTree, AShortcutIsWrittenAsTheDesktopWritesAnAccelerator) {
  const std::pair<Shortcut, const char*> cases[] = {
      {{false, true, false, false, false, Key::Z}, "<Control>z"},
      {{false, false, true, false, true, Key::K}, "<Control><Shift>k"},
      {{true, false, false, false, false, Key::Left}, "<Alt>Left"},
      {{false, false, false, false, false, Key::Delete}, "Delete"},
      {{false, false, false, true, false, Key::Comma}, "<Control>comma"},
      {{false, false, false, false, false, Key::Num3}, "3"},
      {{false, false, true, false, false, Key::F5}, "<Shift>F5"},
      {{false, false, false, false, false, Key::Space}, "space"},
  };
  for (const auto& [shortcut, written] : cases) EXPECT_EQ(accelerator_name(shortcut), written) << written;
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

// A hover text that begins with the control's name is described by what
// follows it, so a reader does not say the name twice.
TEST(AccessTree, ADescriptionDoesNotRepeatTheName) {
  const struct {
    const char* name;
    const char* hover;
    const char* description;
  } cases[] = {
      {"Projects\u2026", "Projects\u2026  Ctrl+O", "Ctrl+O"},
      {"Close", "Close", ""},
      {"Export", "Export \u00b7 Ctrl+E", "Ctrl+E"},
      {"Crop", "Cut the edges of the recording", "Cut the edges of the recording"},
      {"", "Only a hover text", "Only a hover text"},
      {"Play", "Playback speed", "Playback speed"},
  };
  for (const auto& c : cases) EXPECT_EQ(description_beside(c.name, c.hover), c.description) << c.hover;
}

}  // namespace
}  // namespace palvoro::ui_kit
