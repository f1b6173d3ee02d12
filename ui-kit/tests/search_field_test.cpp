/*
 * Drives a search field through scripted frames and checks what it draws, what it reports for
 * accessibility and what it does to the caller's query string. Page is the frame body: it builds a
 * new SearchField every frame from its own settings, so focus has to outlive that object. The
 * tests set input on the HostScript, run frames, then read Page::last or the host's shapes and
 * nodes.
 */
#include <gtest/gtest.h>

#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/search_field.h"
#include "ui-kit/testing/host_script.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

struct Page {
  std::string query;
  std::optional<Shortcut> shortcut;
  bool enabled = true;
  bool large = false;
  Response last;
  bool later_saw_k = false;
  void operator()(Ui& ui) {
    Ui c = ui.child(Rect::from_size({0, 0}, {300, 100}));
    c.set_enabled(enabled);
    SearchField f = search_field(query);
    f.focus_shortcut = shortcut;
    f.large = large;
    last = search_field_ui(f, c);
    // Read after the field has run, so it tells whether the field used up the press or left it for
    // later code. Asked before search_field_ui, it could not tell the two apart.
    later_saw_k = ui.host().key_pressed(Key::K);
  }
};

Shortcut ctrl_k() {
  Shortcut s;
  s.ctrl = true;
  s.key = Key::K;
  return s;
}

std::vector<Rect> cap_rects(Host& host) {
  std::vector<Rect> out;
  for (const Shape& s : host.shapes())
    if (s.kind == ShapeKind::Text && (s.text == "Ctrl" || s.text == "K")) out.push_back(s.rect);
  return out;
}

TEST(SearchField, ShortcutCapsGiveWayToFocusAndTyping) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Page page;
  page.shortcut = ctrl_k();
  s.frame(page);
  EXPECT_EQ(page.last.rect.max.x, 300 - 44);  // the text area leaves room for the caps
  auto caps = cap_rects(s.host);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_LE(caps.back().max.x, 300 - 8);

  // The chord focuses the field and goes no further.
  s.key(Key::K, true);
  s.frame(page);
  EXPECT_FALSE(page.later_saw_k);
  s.step = 0.1;
  s.frame(page);
  s.frame(page);
  EXPECT_TRUE(cap_rects(s.host).empty());
  // No click comes first: the text reaches the query through the focus the chord gave.
  s.in.text = "a";
  s.frame(page);
  EXPECT_EQ(page.query, "a");
  s.frame(page);
  EXPECT_EQ(page.last.rect.max.x, 300 - 28);
  const AccessNode* clear = s.host.find_access("Clear search");
  ASSERT_NE(clear, nullptr);
  // The button spans x 276 to 296, which leaves 4 to the field's right edge at 300 and 4 to the
  // text area's end at 272.
  EXPECT_EQ(clear->rect, Rect::from_size({276, 4}, {20, 20}));
}

TEST(SearchField, ClearButtonAndEscapeEmptyTheQuery) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Page page;
  page.query = "voice";
  s.frame(page);
  // The middle of the clear button: 276 + 10 and 4 + 10.
  s.click({286, 14}, page);
  EXPECT_EQ(page.query, "");
  s.frame(page);
  s.frame(page);
  EXPECT_TRUE(page.last.has_focus);  // the keyboard stays in the field
  s.in.text = "abc";
  s.frame(page);
  EXPECT_EQ(page.query, "abc");
  s.key(Key::Escape);
  s.frame(page);
  EXPECT_EQ(page.query, "");
}

TEST(SearchField, DisabledIgnoresTheChordAndLargeIsTaller) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Page page;
  page.shortcut = ctrl_k();
  page.enabled = false;
  s.key(Key::K, true);
  s.frame(page);
  EXPECT_TRUE(page.later_saw_k);
  EXPECT_FALSE(page.last.has_focus);
  page.large = true;
  page.enabled = true;
  s.frame(page);
  bool frame34 = false;
  for (const Shape& sh : s.host.shapes())
    if (sh.kind == ShapeKind::Rect && sh.rounding == 6 && sh.rect.height() == 34 && sh.rect.width() == 300) frame34 = true;
  EXPECT_TRUE(frame34);
  // A later text field node overwrites the flag, so it reports on the last one and stays false if
  // there is none.
  bool labelled = false;
  for (const AccessNode& n : s.host.access_nodes())
    if (n.role == Role::TextField) labelled = n.label == "Search";
  EXPECT_TRUE(labelled);
}

}  // namespace
}  // namespace palvoro::ui_kit
