#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/testing/host_script.h"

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
  EXPECT_EQ(p->rect.max.y, page.footer_line.min.y - 0.5f + 60);
  ASSERT_NE(s.host.find_access("Close"), nullptr);
  EXPECT_EQ(s.host.find_access("Close")->rect, Rect::from_size({p->rect.max.x - 40, p->rect.min.y + 12}, {28, 28}));
}

// A sheet's first frame does not know the card's height, so it would place
// the card off centre: that frame shows nothing of the card (the scrim
// only), lists none of its controls, and asks for the frame that centres
// it, and then for no more. (A sheet of the same texts shown before leaves
// nothing else to ask for a frame.)
TEST(Sheet, TheFirstFrameShowsNothingOfTheCardAndAsksForTheFrameThatCentresIt) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage before;
  s.frame(before);
  s.frame(before);
  s.frame([](Ui&) {});
  s.frame([](Ui&) {});
  ASSERT_FALSE(s.host.repaint_requested());
  SheetPage page;
  page.s = sheet::make("another-sheet", "Unsaved changes");
  s.frame(page);
  EXPECT_TRUE(s.host.repaint_requested());
  int painted = 0;
  for (const Shape& sh : s.host.shapes())
    if (sh.layer == Layer::Modal && sh.clip.width() > 0 && sh.clip.height() > 0 && sh.fill.a + sh.stroke.a > 0)
      ++painted;
  EXPECT_EQ(painted, 1) << "only the scrim";
  EXPECT_EQ(s.host.find_access("Close"), nullptr);
  EXPECT_EQ(s.host.find_access("Save"), nullptr);
  EXPECT_EQ(s.host.find_access("Unsaved changes"), nullptr);
  s.frame(page);
  ASSERT_NE(panel(s.host), nullptr);
  EXPECT_NE(s.host.find_access("Save"), nullptr);
  EXPECT_NEAR(panel(s.host)->rect.center().y, 300, 0.5);
  EXPECT_FALSE(s.host.repaint_requested());
}

TEST(Sheet, WithoutHeaderTheBodyStartsTwentyDownAndAnEmptyBodyGetsNoGap) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage page;
  page.s = sheet::make("headerless");
  page.empty_body = true;
  s.frame(page);
  s.frame(page);
  const Shape* p = panel(s.host);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(page.body_rect.min.y, p->rect.min.y + 20);
  EXPECT_EQ(page.footer_line.min.y, p->rect.min.y + 20 + 0.5f);
  // The Close button keeps its corner without a header.
  ASSERT_NE(s.host.find_access("Close"), nullptr);
  EXPECT_EQ(s.host.find_access("Close")->rect.min.y, p->rect.min.y + 12);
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

// A double-click that opens a sheet with its first click (a project card)
// sends its second press to the scrim: that click does not close the sheet.
// A double-click on the scrim of a sheet shown a while closes it, and so
// does a plain click on the scrim right after the gesture.
TEST(Sheet, TheSecondClickOfTheDoubleClickThatOpenedItLeavesItOpen) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  SheetPage page;
  s.in.pointer = {5, 5};
  s.frame(page);  // opened by the first click's release there
  s.frame(page);
  s.in.primary_down = true;
  s.in.double_click = true;  // 0.03 s after it showed
  s.frame(page);
  s.in.double_click = false;
  s.in.primary_down = false;
  s.frame(page);
  EXPECT_FALSE(page.close) << "the double-click's second press closed what its first opened";
  s.click({5, 5}, page);
  EXPECT_TRUE(page.close);

  // Presses close in time but apart in place (a click on the card, then one
  // beside the sheet) are no double-click: the second closes it.
  SheetPage apart;
  apart.s = sheet::make("apart", "Apart");
  s.in.pointer = {400, 300};
  s.frame(apart);
  s.frame(apart);
  s.in.pointer = {5, 5};
  s.in.primary_down = true;
  s.in.double_click = true;
  s.frame(apart);
  s.in.double_click = false;
  s.in.primary_down = false;
  s.frame(apart);
  EXPECT_TRUE(apart.close);

  // Shown for a second, a double-click on the scrim closes it at its first click.
  SheetPage later;
  later.s = sheet::make("later", "Later");
  for (int i = 0; i < 70; ++i) s.frame(later);
  s.click({5, 5}, later);
  EXPECT_TRUE(later.close);
}

// A sheet whose body may hold an open popup.
struct Probe {
  explicit Probe(sheet::Sheet sheet) : s(std::move(sheet)) {}
  sheet::Sheet s;
  bool popup = false;
  bool closed = false;
  int footer_runs = 0;
  Response card;
  void operator()(Ui& ui) {
    auto out = sheet::show(
        s, ui,
        [&](Ui& b) {
          Rect r = b.allocate({100, 30});
          Id pid = b.id("probe-popup");
          if (popup) ui.host().open_popup(pid);
          b.popup(pid, r, PopupStyle{}, [](Ui& p) { p.allocate({50, 20}); });
        },
        [&](Ui&) { ++footer_runs; });
    closed = out.close;
    card = out.response;
  }
};

TEST(Sheet, CloseOrderEscapeWithAPopup) {
  struct Case {
    const char* name;
    bool popup;
    bool escape;
    bool closed;
    bool escape_left;  // the press is still there for others afterwards
  };
  const Case cases[] = {
      {"escape alone", false, true, true, false},
      {"escape over an open popup", true, true, false, false},  // the popup takes it
      {"nothing", false, false, false, false},
  };
  for (const Case& c : cases) {
    HostScript s;
    install_with(s.host, Theme{}, true);
    Probe p{sheet::make("probe", "Probe")};
    s.frame(p);
    p.popup = c.popup;
    if (c.escape) s.key(Key::Escape);
    bool left = false;
    s.frame([&](Ui& ui) {
      p(ui);
      left = ui.host().key_pressed(Key::Escape);
    });
    EXPECT_EQ(p.closed, c.closed) << c.name;
    EXPECT_EQ(left, c.escape_left) << c.name;
    EXPECT_EQ(p.footer_runs, 2) << c.name;  // the footer runs once every frame
  }
}

// A popup open beneath a sheet as it opens closes then: the first Escape
// over the sheet closes the sheet, not a popup nobody sees. A popup opened
// inside the sheet stays open while the sheet shows.
TEST(Sheet, APopupBeneathClosesAsTheSheetOpensAndOneInsideStays) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  const Id beneath = make_id("menu-beneath");
  auto menu = [&](Ui& ui) {
    ui.popup(beneath, Rect::from_size({10, 10}, {40, 20}), PopupStyle{}, [](Ui& p) { p.allocate({50, 20}); });
  };
  s.host.open_popup(beneath);
  s.frame(menu);
  ASSERT_TRUE(s.host.popup_open(beneath));
  Probe p{sheet::make("settings", "Settings")};
  s.frame([&](Ui& ui) {
    menu(ui);
    p(ui);
  });
  EXPECT_FALSE(s.host.popup_open(beneath));
  s.key(Key::Escape);
  s.frame([&](Ui& ui) {
    menu(ui);
    p(ui);
  });
  EXPECT_TRUE(p.closed) << "Escape went elsewhere";

  Probe q{sheet::make("other", "Other")};
  s.frame(q);
  q.popup = true;
  for (int i = 0; i < 3; ++i) s.frame(q);
  q.popup = false;
  s.frame(q);
  EXPECT_TRUE(s.host.any_popup_open()) << "a popup of the sheet's own closed";
}

TEST(Sheet, OnlyTheTopMostOfTwoSheetsTakesEscape) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  Probe below{sheet::make("below", "Below")};
  Probe above{sheet::width(sheet::make("above", "Above"), 300)};
  auto both = [&](Ui& ui) {
    below(ui);
    above(ui);
  };
  s.frame(both);
  s.key(Key::Escape);
  s.frame(both);
  EXPECT_FALSE(below.closed);
  EXPECT_TRUE(above.closed);
  // Once the upper one is gone the lower one is the top-most.
  s.frame([&](Ui& ui) { below(ui); });
  s.key(Key::Escape);
  s.frame([&](Ui& ui) { below(ui); });
  EXPECT_TRUE(below.closed);
}

TEST(Sheet, WidthsAndTheCardResponse) {
  HostScript s;
  install_with(s.host, Theme{}, true);
  for (float w : {420.0f, 500.0f}) {
    Probe p{sheet::width(sheet::make("w", "Width"), w)};
    s.frame(p);
    s.frame(p);
    EXPECT_EQ(p.card.rect.width(), w);
    EXPECT_NEAR(p.card.rect.center().x, 400, 0.5);
  }
  Probe bad{sheet::width(sheet::make("nan", "Width"), std::nanf(""))};
  s.frame(bad);
  EXPECT_EQ(bad.card.rect.width(), 440);
  // A click inside the card is swallowed; on the scrim it closes.
  s.frame(bad);
  s.click(bad.card.rect.center(), bad);
  EXPECT_FALSE(bad.closed);
  s.click({bad.card.rect.min.x - 5, bad.card.rect.center().y}, bad);
  EXPECT_TRUE(bad.closed);
}

// Twelve 40-high rows, each a button, under a header and over a footer: a
// card of about 680 that a 300-high window cannot hold.
struct TallSheet {
  sheet::Sheet s = sheet::make("tall", "Export");
  std::vector<Rect> rows;
  std::optional<int> row_clicked;
  bool saved = false;
  Rect card;
  void operator()(Ui& ui) {
    rows.clear();
    auto out = sheet::show(
        s, ui,
        [&](Ui& b) {
          for (int i = 0; i < 12; ++i) {
            Rect r = b.allocate({200, 40});
            rows.push_back(r);
            if (b.interact(r, make_id("row", make_id(std::to_string(i))), Sense::Click).clicked) row_clicked = i;
          }
        },
        [&](Ui& f) { return button_ui(f, KitButton("Save").with_kind(ButtonKind::Primary)).clicked; });
    saved = saved || (out.footer && *out.footer);
    card = out.response.rect;
  }
};

TEST(Sheet, ASheetTallerThanTheWindowFitsItAndScrollsItsBody) {
  HostScript s;
  s.in.screen = {800, 300};
  install_with(s.host, Theme{}, true);
  TallSheet page;
  for (int i = 0; i < 3; ++i) s.frame(page);
  // The card keeps 16 from the window's edges, so the footer is on screen.
  EXPECT_EQ(page.card.min.y, 16);
  EXPECT_EQ(page.card.max.y, 300 - 16);
  const AccessNode* save = s.host.find_access("Save");
  ASSERT_NE(save, nullptr);
  EXPECT_LE(save->rect.max.y, 300 - 16);
  s.click(save->rect.center(), page);
  EXPECT_TRUE(page.saved);

  // A row hidden under the footer is not clickable through it.
  float footer_top = page.card.max.y - 60;
  ASSERT_GT(page.rows.back().min.y, footer_top);
  s.click({page.rows.back().center().x, footer_top + 2}, page);
  EXPECT_FALSE(page.row_clicked);

  // The wheel over the body brings the last row above the footer, and no further.
  s.in.pointer = page.rows.front().center();
  for (int i = 0; i < 4; ++i) {
    s.in.scroll = {0, -200};
    s.frame(page);
    s.in.scroll = {};
  }
  s.frame(page);
  EXPECT_NEAR(page.rows.back().max.y, footer_top - 16, 0.5);
  s.click(page.rows.back().center(), page);
  EXPECT_EQ(page.row_clicked, 11);

  // Dragging the handle back to the top shows the first row under the header.
  float top_of_body = page.rows.back().max.y - 12 * 40 - 11 * 8;
  Vec2 grip{page.card.max.x - 7, footer_top - 16 - 10};
  s.in.pointer = grip;
  s.in.primary_down = true;
  s.frame(page);
  for (int i = 0; i < 6; ++i) {
    s.in.pointer.y -= 40;
    s.frame(page);
  }
  s.in.primary_down = false;
  s.frame(page);
  s.frame(page);
  EXPECT_GT(page.rows.front().min.y, top_of_body + 1);
  EXPECT_GT(page.rows.front().min.y, page.card.min.y);

  // Back in a tall window the whole card fits again, centred, and unscrolled.
  s.in.screen = {800, 900};
  s.frame(page);
  s.frame(page);
  EXPECT_NEAR(page.card.center().y, 450, 0.5);
  EXPECT_GT(page.rows.front().min.y, page.card.min.y);
  EXPECT_LT(page.rows.back().max.y, page.card.max.y - 60);
}

}  // namespace
}  // namespace palvoro::ui_kit
