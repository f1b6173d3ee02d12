/*
 * Drives button_ui through a Host one frame at a time and checks what comes out: the returned
 * rect, the shapes painted and the accessibility nodes. Script holds the host, the input and a
 * clock between frames, so hover, focus and eased colours carry over from one frame to the next
 * within a test. Input is set before a frame, and its shapes and nodes are read after it. Focus
 * changes need a further frame before they can be seen.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"

namespace palvoro::ui_kit {
namespace {

// One host with its own clock. Cases that must not affect each other each make a new Script, since
// eased amounts and focus live on in the host.
struct Script {
  Host host;
  FrameInput in;
  double t = 0;
  Response last;
  // Runs one whole frame around the body and keeps its Response, so the body has to return one.
  // The keys are cleared afterwards, so a key pushed before the call is pressed for one frame
  // only, while the rest of the input stays as set.
  template <class F>
  void frame(F&& body) {
    in.time = t;
    Ui ui = host.begin_frame(in);
    last = body(ui);
    host.end_frame();
    in.keys.clear();
    t += 0.5;  // long enough for every eased amount to settle
  }
  // Gives the first shape of a kind in the host's list, or null when there is none. The tests rely
  // on the button's box coming before any other rect, such as the focus ring.
  const Shape* first(ShapeKind kind) const {
    for (const Shape& s : host.shapes())
      if (s.kind == kind) return &s;
    return nullptr;
  }
};

TEST(Button, WidthFromContentSizeAndFlags) {
  Script s;
  // The table is built inside the frame because the expected widths come from measure_text, which
  // needs a live Ui. A default button is 24 wider than its label; an icon adds 16 and a gap of 6
  // and takes 2 off the padding, so the label's width plus 44. A NAN minimum counts as none.
  s.frame([&](Ui& ui) {
    float lw = ui.measure_text("Export", 13).x;
    struct Case { KitButton b; float w, h; };
    Case cases[] = {
        {KitButton::icon_button("+", "Add"), 28, 28},
        {KitButton("Export").with_icon("+"), 24 + 16 + 6 + lw - 2, 28},
        {KitButton("Export"), 24 + lw, 28},
        {KitButton("").with_icon("+"), 28, 28},  // an empty label is no label
        {KitButton("Export").with_size(ButtonSize::Small), 18 + ui.measure_text("Export", 12).x, 24},
        {KitButton("Export").with_size(ButtonSize::XLarge), 40 + ui.measure_text("Export", 14).x, 42},
        {KitButton("Export").with_min_width(300), 300, 28},
        {KitButton("Export").with_min_width(NAN), 24 + lw, 28},
        {KitButton("Export").with_full_width(true), 800, 28},
    };
    for (auto& c : cases) {
      Response r = button_ui(ui, c.b);
      EXPECT_FLOAT_EQ(r.rect.width(), c.w) << c.b.label.value_or("(none)");
      EXPECT_EQ(r.rect.height(), c.h);
    }
    // The sizes were checked in the loop; this empty Response only satisfies Script::frame.
    return Response{};
  });
  // The icon button paints "+", yet it is found by its second argument, the name told to
  // accessibility.
  const AccessNode* n = s.host.find_access("Add");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::Button);
}

TEST(Button, MinWidthKeepsTheLabelCentred) {
  Script s;
  s.frame([&](Ui& ui) { return button_ui(ui, KitButton("Go").with_min_width(200)); });
  const Shape* text = s.first(ShapeKind::Text);
  ASSERT_NE(text, nullptr);
  // The button starts at x 0 and is 200 wide, so its middle is 100; the label may be off by one
  // for rounding.
  EXPECT_NEAR(text->rect.center().x, 100, 1);
}

TEST(Button, LooksByKindStateAndEnabled) {
  Palette pal = Palette::default_dark();
  struct Case { ButtonKind kind; bool selected; bool enabled; Color fill; bool shadow; Color text; };
  Color d = pal.danger;
  // Being selected changes the fill of a secondary button but not of a danger one, which keeps the
  // same tint and text either way.
  Case cases[] = {
      {ButtonKind::Secondary, false, true, pal.surface, false, pal.text},
      {ButtonKind::Secondary, true, true, pal.surface_pressed, false, pal.text},
      {ButtonKind::Ghost, false, true, {}, false, pal.text_secondary},
      {ButtonKind::Danger, false, true, d.scaled(0.14f), false, mix_color(d, Color::rgb(0xFFFFFF), 0.15f)},
      {ButtonKind::Danger, true, true, d.scaled(0.14f), false, mix_color(d, Color::rgb(0xFFFFFF), 0.15f)},
      // A disabled primary button is a dimmed secondary one, without a shadow.
      {ButtonKind::Primary, false, false, pal.surface.scaled(0.5f), false, pal.text_disabled},
  };
  for (const Case& c : cases) {
    Script s;
    s.frame([&](Ui& ui) {
      // Enabled is set on a child covering the same area, so the button takes the state from the
      // Ui it is placed in.
      Ui area = ui.child(ui.max_rect());
      area.set_enabled(c.enabled);
      return button_ui(area, KitButton("Save").with_kind(c.kind).with_selected(c.selected));
    });
    const Shape* box = s.first(ShapeKind::Rect);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->fill, c.fill) << int(c.kind) << c.selected << c.enabled;
    EXPECT_EQ(s.first(ShapeKind::Shadow) != nullptr, c.shadow);
    EXPECT_EQ(s.first(ShapeKind::Text)->fill, c.text);
  }
  // An enabled primary button: shadow, a gradient lighter at the top, a highlight line.
  Script s;
  s.frame([&](Ui& ui) { return button_ui(ui, KitButton("Save").with_kind(ButtonKind::Primary)); });
  ASSERT_NE(s.first(ShapeKind::Shadow), nullptr);
  const Shape* box = s.first(ShapeKind::Rect);
  EXPECT_TRUE(box->gradient);
  EXPECT_EQ(box->fill, pal.accent);
  EXPECT_EQ(box->fill_top, lighten(pal.accent));
  // Colours hold channels already multiplied by alpha, so four times 40 is white at an opacity of
  // 40/255.
  EXPECT_EQ(s.first(ShapeKind::Line)->stroke, (Color{40, 40, 40, 40}));
}

TEST(Button, KeyboardFocusShowsOnlyTheRingAndActivates) {
  Script s;
  int clicks = 0;
  auto body = [&](Ui& ui) {
    Response r = button_ui(ui, KitButton("Save"));
    clicks += r.clicked;
    return r;
  };
  s.frame(body);
  s.in.keys.push_back({Key::Tab});
  s.frame(body);  // Tab moves focus at the end of this frame
  s.frame(body);  // focused: the ring starts fading in
  s.frame(body);
  // The box keeps its resting fill, so focus is told by the ring alone and does not look like
  // hover.
  EXPECT_EQ(s.first(ShapeKind::Rect)->fill, Palette::default_dark().surface);  // fill at rest
  int rings = 0;
  // The stroke must equal the full focus colour, so a ring still fading in would not be counted.
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Rect && sh.stroke == Palette::default_dark().focus) ++rings;
  EXPECT_EQ(rings, 1);
  s.in.keys.push_back({Key::Enter});
  s.frame(body);
  EXPECT_EQ(clicks, 1);
}

// A button that stays pressed is a toggle button, on while selected; a
// row of choice buttons is a set of radios: one Tab stop on the chosen one,
// whose arrows choose the next, and each says whether it is chosen.
TEST(Button, TogglesAndRowsOfChoicesAreToldAsSuch) {
  Script s;
  // The middle choice starts chosen, so a Tab that landed on the first button of the row would be
  // noticed.
  int chosen = 1;
  bool loop = true;
  auto body = [&](Ui& ui) {
    Ui row = ui.child(Rect::from_size({10, 10}, {400, 28}), Ui::Flow::LeftToRight);
    for (int i = 0; i < 3; ++i) {
      row.push_id(std::to_string(i));
      if (button_ui(row, KitButton(std::to_string(i + 1) + "\u00D7").as_radio(chosen == i)).clicked) chosen = i;
    }
    Ui below = ui.child(Rect::from_size({10, 60}, {400, 28}), Ui::Flow::LeftToRight);
    (void)button_ui(below, KitButton("Plain").with_selected(true));
    return button_ui(below, KitButton::icon_button("+", "Loop playback").as_toggle(loop));
  };
  s.frame(body);
  struct Case {
    const char* name;
    Role role;
    bool checked;
  };
  // "Plain" is drawn selected but stays an ordinary, unchecked button: only as_radio and as_toggle
  // change the role and report the checked state.
  for (const Case& c : {Case{"1\u00D7", Role::RadioButton, false}, Case{"2\u00D7", Role::RadioButton, true},
                        Case{"Plain", Role::Button, false}, Case{"Loop playback", Role::Toggle, true}}) {
    const AccessNode* n = s.host.find_access(c.name);
    ASSERT_TRUE(n) << c.name;
    EXPECT_EQ(n->role, c.role) << c.name;
    EXPECT_EQ(n->checked, c.checked) << c.name;
  }
  auto focused = [&]() -> std::string {
    for (const AccessNode& n : s.host.access_nodes())
      if (n.focused) return n.label;
    return "nothing";
  };
  s.in.keys.push_back({Key::Tab});
  // The first frame takes the key and moves the focus; the second builds nodes that show where it
  // went. The same pair follows each key below.
  s.frame(body);
  s.frame(body);
  EXPECT_EQ(focused(), "2\u00D7") << "Tab lands on the chosen one";
  s.in.keys.push_back({Key::Right});
  s.frame(body);
  s.frame(body);
  // The arrow reaches the body as a click on the next radio, so the choice moves together with the
  // focus.
  EXPECT_EQ(chosen, 2);
  EXPECT_EQ(focused(), "3\u00D7");
  s.in.keys.push_back({Key::Tab});
  s.frame(body);
  s.frame(body);
  EXPECT_EQ(focused(), "Plain") << "one Tab leaves the row";
}

}  // namespace
}  // namespace palvoro::ui_kit
