#include <gtest/gtest.h>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/tests/host_script.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

struct SheetPage {
  sheet::Sheet s = sheet::make("unsaved-changes", "Unsaved changes");
  bool with_footer = true;
  bool empty_body = false;
  Rect body_rect, footer_line;
  bool close = false;
  std::optional<int> action;
  void operator()(Ui& ui) {
    auto body = [&](Ui& b) {
      if (!empty_body) body_rect = b.allocate({100, 40});
      else body_rect = Rect::from_size(b.cursor(), {0, 0});
      return 0;
    };
    if (with_footer) {
      auto out = sheet::show(s, ui, body, [&](Ui& f) -> int {
        return button_ui(f, KitButton("Save").with_kind(ButtonKind::Primary)).clicked ? 1 : 0;
      });
      close = out.close;
      if (out.footer && *out.footer) action = *out.footer;
    } else {
      close = sheet::show(s, ui, [&](Ui& b) { body(b); });
    }
    for (const Shape& sh : ui.host().shapes())
      if (sh.kind == ShapeKind::Line && sh.layer == Layer::Modal && sh.rect.width() == 440) footer_line = sh.rect;
  }
};

const Shape* panel(Host& host) {
  for (const Shape& sh : host.shapes())
    if (sh.kind == ShapeKind::Rect && sh.rounding == 12 && sh.layer == Layer::Modal) return &sh;
  return nullptr;
}

TEST(Sheet, HeaderBodyAndFooterAreStackedInsideACentredPanel) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage page;
  page.s = sheet::subtitle(std::move(page.s), "Save them before closing?");
  s.frame(page);
  s.frame(page);
  const Shape* p = panel(s.host);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rect.width(), 440);
  EXPECT_NEAR(p->rect.center().x, 400, 0.5);
  EXPECT_NEAR(p->rect.center().y, 300, 0.5);
  EXPECT_EQ(page.body_rect.min.x, p->rect.min.x + 20);
  EXPECT_EQ(page.footer_line.min.y, page.body_rect.max.y + 16 + 0.5f);
  EXPECT_EQ(p->rect.max.y, page.footer_line.min.y - 0.5f + 61);
  ASSERT_NE(s.host.find_access("Close"), nullptr);
  EXPECT_EQ(s.host.find_access("Close")->rect, Rect::from_size({p->rect.max.x - 40, p->rect.min.y + 12}, {28, 28}));
}

TEST(Sheet, WithoutHeaderTheBodyStartsTwentyDownAndAnEmptyBodyGetsNoGap) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage page;
  page.s.title.reset();
  page.empty_body = true;
  s.frame(page);
  s.frame(page);
  const Shape* p = panel(s.host);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(page.body_rect.min.y, p->rect.min.y + 20);
  EXPECT_EQ(page.footer_line.min.y, p->rect.min.y + 20 + 0.5f);
}

TEST(Sheet, BackdropEscapeAndTheCloseButtonAskToClose) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage page;
  page.s = sheet::closable(std::move(page.s), false);
  s.frame(page);
  s.frame(page);
  EXPECT_EQ(s.host.find_access("Close"), nullptr);
  s.click({400, 300}, page);  // on the panel: nothing
  EXPECT_FALSE(page.close);
  s.in.primary_down = true;
  s.in.pointer = {5, 5};
  s.frame(page);
  s.in.primary_down = false;
  s.frame(page);
  EXPECT_TRUE(page.close);
  s.key(Key::Escape);
  s.frame(page);
  EXPECT_TRUE(page.close);
  EXPECT_NE(sheet::make("a", "x").id, sheet::make("b", "x").id);
}

}  // namespace
}  // namespace palvoro::ui_kit
