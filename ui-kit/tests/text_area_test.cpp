// The several-line field driven headless: wrapped rows and the caret's way
// across them, what Enter does for each kind of caller, selection with the
// clipboard and undo, the pointer, and who has the keyboard.
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/text_area.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

constexpr Rect kAreaBox{{10, 10}, {130, 90}};

struct AreaPage {
  std::string text;
  TextAreaOptions options;
  TextEditResponse last;
  bool later_saw_enter = false;
  void operator()(Ui& ui) {
    last = text_area(ui, kAreaBox, ui.id("area"), text, options);
    later_saw_enter = ui.host().key_pressed(Key::Enter);
  }
};

struct AreaFixture {
  HostScript s;
  AreaPage page;
  AreaFixture() {
    install_with(s.host, Theme{}, true);
    page.options.font = {FontFamily::Proportional, 14};
    page.options.label = "Line";
  }
  Id id() { return make_id("area"); }
  void focus() {
    s.host.request_focus(id());
    s.frame(page);
  }
  void keys(std::initializer_list<KeyPress> ks) {
    for (const KeyPress& k : ks) s.in.keys.push_back(k);
    s.frame(page);
  }
  void type(std::string t) {
    s.in.text = std::move(t);
    s.frame(page);
  }
  std::size_t caret() { return text_area_caret(s.host, id()).value().caret; }
  std::size_t anchor() { return text_area_caret(s.host, id()).value().anchor; }
};

KeyPress area_key(Key k, bool ctrl = false, bool shift = false) {
  KeyPress p{k};
  p.ctrl = ctrl;
  p.shift = shift;
  return p;
}

TEST(TextArea, LongTextWrapsAndTheCaretWalksItsRows) {
  AreaFixture f;
  f.page.text = "one two three four five six seven eight nine ten";
  f.focus();
  ASSERT_TRUE(f.page.last.editing);
  EXPECT_TRUE(f.s.host.text_field_active()) << "shortcuts elsewhere stand back";
  EXPECT_EQ(f.caret(), f.page.text.size()) << "editing starts at the end";

  Ui probe(f.s.host, {{0, 0}, {800, 600}});
  const float one_row = text_area_height(probe, "one", 120, f.page.options);
  const float all = text_area_height(probe, f.page.text, 120, f.page.options);
  EXPECT_EQ(one_row, 14);
  EXPECT_GE(all, 3 * 14) << "wrapped into several rows";
  TextAreaOptions capped = f.page.options;
  capped.rows = 2;
  capped.max_rows = 2;
  EXPECT_EQ(text_area_height(probe, f.page.text, 120, capped), 28);
  EXPECT_EQ(text_area_height(probe, "", 120, capped), 28);

  // Home and End keep to the caret's row; Ctrl takes them to the text's ends.
  f.keys({area_key(Key::Home)});
  const std::size_t last_row = f.caret();
  EXPECT_GT(last_row, 0u);
  EXPECT_EQ(f.page.text[last_row - 1], ' ') << "a row starts after the space the wrap took";
  f.keys({area_key(Key::Up)});
  const std::size_t above = f.caret();
  EXPECT_LT(above, last_row);
  f.keys({area_key(Key::End)});
  EXPECT_LE(f.caret(), last_row);
  EXPECT_GT(f.caret(), above);
  f.keys({area_key(Key::Home, true)});
  EXPECT_EQ(f.caret(), 0u);
  // Down and Up come back to the same place through a row.
  f.keys({area_key(Key::Right), area_key(Key::Right), area_key(Key::Down), area_key(Key::Up)});
  EXPECT_EQ(f.caret(), 2u);
  f.keys({area_key(Key::End, true)});
  EXPECT_EQ(f.caret(), f.page.text.size());
  f.keys({area_key(Key::Down)});
  EXPECT_EQ(f.caret(), f.page.text.size());

  // Hard breaks start rows of their own, empty ones included.
  f.page.text = "ab\n\ncd";
  f.keys({area_key(Key::Home, true), area_key(Key::Down)});
  EXPECT_EQ(f.caret(), 3u) << "the empty row between the breaks";
  f.keys({area_key(Key::Down)});
  EXPECT_EQ(f.caret(), 4u);
}

TEST(TextArea, EnterSubmitsOrBreaksTheLineAsTheCallerAsks) {
  struct EnterCase {
    bool enter_submits;
    KeyPress press;
    bool submitted;
    std::string text;
  };
  const EnterCase cases[] = {
      {true, area_key(Key::Enter), true, "ab"},
      {true, area_key(Key::Enter, false, true), false, "ab\n"},
      {true, area_key(Key::Enter, true), true, "ab"},
      {false, area_key(Key::Enter), false, "ab\n"},
      {false, area_key(Key::Enter, false, true), false, "ab\n"},
      {false, area_key(Key::Enter, true), true, "ab"},
  };
  for (const EnterCase& c : cases) {
    AreaFixture f;
    f.page.options.enter_submits = c.enter_submits;
    f.focus();
    f.type("ab");
    f.keys({c.press});
    SCOPED_TRACE(::testing::PrintToString(c.enter_submits) + " " + c.text);
    EXPECT_EQ(f.page.text, c.text);
    EXPECT_EQ(f.page.last.submitted, c.submitted);
    EXPECT_EQ(f.page.last.lost_focus, c.submitted);
    EXPECT_EQ(f.page.last.editing, !c.submitted);
    EXPECT_EQ(f.s.host.text_field_active(), !c.submitted);
    EXPECT_FALSE(f.page.later_saw_enter) << "the field took the key";
  }

  // Escape cancels and lets the keyboard go, the changed text left to the caller.
  AreaFixture f;
  f.focus();
  f.type("changed");
  f.keys({area_key(Key::Escape)});
  EXPECT_TRUE(f.page.last.cancelled);
  EXPECT_TRUE(f.page.last.lost_focus);
  EXPECT_FALSE(f.s.host.text_field_active());
  EXPECT_EQ(f.s.host.focused(), 0u);
  f.type("more");
  EXPECT_EQ(f.page.text, "changed") << "nothing reaches a field that stopped editing";
}

TEST(TextArea, SelectionClipboardAndUndo) {
  AreaFixture f;
  f.page.text = "hello world";
  f.focus();
  f.keys({area_key(Key::Left, true, true)});
  EXPECT_EQ(f.anchor(), 11u);
  EXPECT_EQ(f.caret(), 6u) << "Ctrl+Shift+Left selects the word";
  f.keys({area_key(Key::C, true)});
  EXPECT_EQ(f.s.host.clipboard(), "world");
  f.keys({area_key(Key::X, true)});
  EXPECT_EQ(f.page.text, "hello ");
  EXPECT_TRUE(f.page.last.changed);

  // Pasted text keeps its line breaks, Windows ends made single, tabs spaces
  // and other control characters gone.
  f.s.host.set_clipboard_text("a\r\nb\tc\x01" "d\xc2\x85");
  f.keys({area_key(Key::V, true)});
  EXPECT_EQ(f.page.text, "hello a\nb cd");
  // Typed characters never bring a line break.
  f.type("!\n?");
  EXPECT_EQ(f.page.text, "hello a\nb cd!?");

  f.keys({area_key(Key::Z, true)});
  EXPECT_EQ(f.page.text, "hello a\nb cd");
  f.keys({area_key(Key::Z, true), area_key(Key::Z, true)});
  EXPECT_EQ(f.page.text, "hello world");
  f.keys({area_key(Key::Y, true)});
  EXPECT_EQ(f.page.text, "hello ");

  // Select all and type over it; Backspace and Delete by character and word.
  f.keys({area_key(Key::A, true)});
  f.type("caf\u00e9 au lait");
  f.keys({area_key(Key::Backspace)});
  EXPECT_EQ(f.page.text, "caf\u00e9 au lai");
  f.keys({area_key(Key::Backspace, true)});
  EXPECT_EQ(f.page.text, "caf\u00e9 au ");
  f.keys({area_key(Key::Home, true), area_key(Key::Right), area_key(Key::Right), area_key(Key::Right), area_key(Key::Delete)});
  EXPECT_EQ(f.page.text, "caf au ") << "the two bytes of é go as one character";
}

TEST(TextArea, CaretPlacedByCharactersWhenEditingStarts) {
  AreaFixture f;
  f.page.text = "caf\u00e9 noir";
  text_area_place_caret(f.s.host, f.id(), 4, 0);
  f.focus();
  EXPECT_EQ(f.caret(), 5u) << "four characters are five bytes";
  EXPECT_EQ(f.anchor(), 0u);
  f.type("th\u00e9");
  EXPECT_EQ(f.page.text, "th\u00e9 noir");
  // Far past the end is the end.
  f.keys({area_key(Key::Escape)});
  text_area_place_caret(f.s.host, f.id(), 99);
  f.focus();
  EXPECT_EQ(f.caret(), f.page.text.size());
}

TEST(TextArea, ThePointerPlacesSelectsAndLeaves) {
  AreaFixture f;
  f.page.text = "first\nsecond";
  f.s.frame(f.page);
  EXPECT_FALSE(f.page.last.editing);
  const AccessNode* node = f.s.host.find_access("Line");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->role, Role::TextField);
  EXPECT_EQ(node->value, "first\nsecond");

  // A press on the second row, at its left edge, puts the caret there.
  f.s.in.pointer = {kAreaBox.min.x + 1, kAreaBox.min.y + 14 + 3};
  f.s.in.primary_down = true;
  f.s.frame(f.page);
  EXPECT_TRUE(f.page.last.editing);
  EXPECT_EQ(f.caret(), 6u);
  // Dragging to the far right of the first row selects back to there.
  f.s.in.pointer = {kAreaBox.max.x - 2, kAreaBox.min.y + 3};
  f.s.frame(f.page);
  EXPECT_EQ(f.anchor(), 6u);
  EXPECT_EQ(f.caret(), 5u);
  f.s.in.primary_down = false;
  f.s.frame(f.page);
  EXPECT_EQ(f.caret(), 5u);
  EXPECT_TRUE(f.s.host.find_access("Line")->focused);

  // A press elsewhere ends editing.
  f.s.in.pointer = {400, 400};
  f.s.in.primary_down = true;
  f.s.frame(f.page);
  EXPECT_TRUE(f.page.last.lost_focus);
  EXPECT_FALSE(f.page.last.editing);
  EXPECT_FALSE(f.s.host.text_field_active());
  f.s.in.primary_down = false;
  f.s.frame(f.page);

  // A field that stops being drawn lets the keyboard go, and starts afresh.
  f.focus();
  EXPECT_TRUE(f.s.host.text_field_active());
  f.s.frame([](Ui&) {});
  EXPECT_FALSE(f.s.host.text_field_active());
  f.page.text = "x";
  f.s.host.clear_focus();
  f.s.frame(f.page);
  EXPECT_FALSE(f.page.last.editing);
}

// The filled rect of `color` the last frame painted: the caret or the
// selection.
std::optional<Rect> painted(const Host& host, Color color) {
  for (const Shape& sh : host.shapes())
    if (sh.kind == ShapeKind::Rect && sh.fill == color) return sh.rect;
  return std::nullopt;
}

TEST(TextArea, AlignedRowsCarryTheCaretSelectionAndPointer) {
  constexpr Color kCaret{1, 2, 3, 255};
  constexpr Color kSelection{4, 5, 6, 255};
  constexpr float kRoom = 118;  // the field's width less its edge
  struct AlignCase {
    TextAreaAlign align;
    float share;         // of the room a row leaves, to its left
    std::size_t middle;  // where a press at the field's middle puts the caret in "ab"
  };
  const AlignCase cases[] = {
      {TextAreaAlign::Left, 0, 2},
      {TextAreaAlign::Center, 0.5f, 1},
      {TextAreaAlign::Right, 1, 0},
  };
  for (const AlignCase& c : cases) {
    SCOPED_TRACE(c.share);
    AreaFixture f;
    f.page.options.align = c.align;
    f.page.options.caret = kCaret;
    f.page.options.selection = kSelection;
    const float ab = layout_galley(f.s.host, TextLayout::single("ab", f.page.options.font, {})).size.x;
    const float row_left = kAreaBox.min.x + (kRoom - ab) * c.share;

    // An empty field's caret sits where its words will start.
    f.focus();
    ASSERT_TRUE(painted(f.s.host, kCaret));
    EXPECT_NEAR(painted(f.s.host, kCaret)->min.x, kAreaBox.min.x + kRoom * c.share, 0.5);

    f.type("ab");
    EXPECT_NEAR(painted(f.s.host, kCaret)->min.x, row_left + ab, 0.5) << "the caret follows the row";
    f.keys({area_key(Key::A, true)});
    ASSERT_TRUE(painted(f.s.host, kSelection));
    EXPECT_NEAR(painted(f.s.host, kSelection)->min.x, row_left, 0.5);
    EXPECT_NEAR(painted(f.s.host, kSelection)->max.x, row_left + ab, 0.5) << "the selection covers the words";

    // Presses land on the characters where they are drawn.
    f.s.click({kAreaBox.min.x + kRoom * 0.5f, kAreaBox.min.y + 3}, f.page);
    EXPECT_EQ(f.caret(), c.middle);
    f.s.click({row_left + 1, kAreaBox.min.y + 3}, f.page);
    EXPECT_EQ(f.caret(), 0u);
    f.s.click({row_left + ab - 1, kAreaBox.min.y + 3}, f.page);
    EXPECT_EQ(f.caret(), 2u);

    // Wrapped and broken rows each take their own place; the caret on the
    // empty row between two breaks too.
    f.page.text = "one two three four five six seven eight nine ten\n\nend";
    f.keys({area_key(Key::Home, true)});
    const Galley first = layout_galley(f.s.host, TextLayout::single("one two three four five six seven eight nine ten",
                                                                    f.page.options.font, {}, kRoom));
    ASSERT_GE(first.rows.size(), 2u);
    EXPECT_NEAR(painted(f.s.host, kCaret)->min.x, kAreaBox.min.x + (kRoom - first.rows[0].rect.width()) * c.share, 0.5)
        << "Home";
    f.keys({area_key(Key::End)});
    const float row = first.rows[0].rect.width();
    EXPECT_NEAR(painted(f.s.host, kCaret)->min.x, kAreaBox.min.x + (kRoom - row) * c.share + row, 0.5);
    f.keys({area_key(Key::End, true), area_key(Key::Up)});
    EXPECT_EQ(f.caret(), f.page.text.size() - 4) << "Up from the last row reaches the empty one";
    EXPECT_NEAR(painted(f.s.host, kCaret)->min.x, kAreaBox.min.x + kRoom * c.share, 0.5);
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
