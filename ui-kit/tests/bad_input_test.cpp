// Hostile values for every widget of this row: nothing crashes, nothing
// becomes NaN, and values are not changed without input.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ui-kit/src/widgets/badge.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/gradient.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/widgets/number_box.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

// Rejects NaN and infinity on all four edges, while a huge but finite edge such as 1e9 passes.
bool finite(Rect r) {
  return std::isfinite(r.min.x) && std::isfinite(r.min.y) && std::isfinite(r.max.x) && std::isfinite(r.max.y);
}

TEST(BadInput, WidgetsSurviveHostileValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::string huge(100000, 'x');
  // Mixes an incomplete UTF-8 sequence and bytes that UTF-8 never uses with well-formed multi-byte
  // text, so one string exercises both.
  const std::string broken = "\xE2\x82 \xFF\xFE mixed \xF0\x9F\x98\x80 \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  testing::Script s;
  float number = nan;
  int seg = 0;
  Color color{200, 10, 10, 100};
  // The stop positions are NaN, infinite and negative, and the angle is NaN as well.
  Gradient g{{{nan, Color::rgb(0x112233)}, {std::numeric_limits<float>::infinity(), Color{}}, {-3, Color{9, 9, 9, 9}}}, nan};
  std::uint8_t tab = 0;
  // The values live outside the loop, so whatever one pass writes is fed into the next. Pass 1
  // alone turns on the segmented control's fill, and pass 2 alone sets a flag of the colour
  // button.
  for (int pass = 0; pass < 3; ++pass) {
    s.frame([&](Ui& ui) {
      std::vector<Response> rs;
      rs.push_back(Segmented(seg).option(0, huge).option(1, "").option(2, broken).fill(pass == 1).ui(ui));
      rs.push_back(badge(ui, Badge{broken, "", true, Tone(200)}));
      rs.push_back(keycaps_ui(ui, Keycaps{{"", huge, broken}, true}));
      rs.push_back(wordmark_ui(ui, nan, logo_colors(ui)));
      rs.push_back(play_mark_ui(ui, -5));
      rs.push_back(setting_row(SettingRow(huge), ui, [&](Ui& c) { c.allocate({nan, nan}); }));
      // Every ordered comparison with NaN is false, so neither the value nor this lower bound can
      // be ordered against 5.
      NumberBox nb(number, std::pair{nan, 5.0f});
      nb.width = -10;
      rs.push_back(number_box_ui(nb, ui));
      rs.push_back(color_button(ColorButton{{}, &color, nan, true, pass == 2, {}}, ui));
      TabRail rail;
      rail.selected = &tab;
      rail.gap = nan;
      rail.item_height = nan;
      rail.items.push_back(TabRailItem{huge, broken, "", {}, true, true, true, 0});
      rs.push_back(tab_rail_ui(rail, ui));
      rs.push_back(card(Card{{}, nan, true, true}, ui, [&](Ui& c) { c.allocate({1e9f, 10}); }));
      rs.push_back(gradient_editor_ui(g, ui));
      rs.push_back(color_picker(ColorPicker{{}, &color, nan, true}, ui));
      for (const Response& r : rs) EXPECT_TRUE(finite(r.rect));
      return 0;
    });
  }
  // NaN is unequal even to itself, so an equality check could not prove this.
  EXPECT_TRUE(std::isnan(number));  // never written without input
  // The colour button and the colour picker both get a pointer to this colour, so a change left
  // behind by either one shows here.
  EXPECT_EQ(color, (Color{200, 10, 10, 100}));
  EXPECT_EQ(g.stops.size(), 3u);
  EXPECT_EQ(g.angle, 0);  // an angle that is not a number is kept in range as 0
  for (const Shape& sh : s.host.shapes()) EXPECT_TRUE(finite(sh.rect)) << int(sh.kind);
}

// A caller that hands an empty function where a widget takes its content
// gets the widget without content, not a thrown bad_function_call.
TEST(BadInput, EmptyContentFunctionsDrawTheWidgetAlone) {
  testing::Script s;
  const std::function<void(Ui&)> none;
  s.frame([&](Ui& ui) {
    EXPECT_TRUE(finite(card(Card{}, ui, none).rect));
    EXPECT_TRUE(finite(setting_row_body(SettingRow("Row"), ui, none).rect));
    // There is no result to compare; GoogleTest reports an escaping exception as a failure, which
    // is the check here.
    ui.layout(Ui::Flow::TopDown, Ui::Align::Start, none);
    // With no predicate to accept a key, nothing may be consumed.
    EXPECT_FALSE(s.host.consume_key_if({}));
    gradient::strip_texture(s.host, 7, 1, 16, {});
    return 0;
  });
}

}  // namespace
}  // namespace palvoro::ui_kit
