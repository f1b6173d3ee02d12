/*
 * Checks three things that work together: reveal, which points out a requested item for a short
 * time, the setting row that lays out a label beside a control and paints the reveal wash behind
 * both, and the key names made from a shortcut. A reveal request is kept in the host under the
 * item's name, and its time starts when an item of that name is first drawn. The tests that depend
 * on timing therefore set step to 0 and move Script::t by hand. The layout tests work out their
 * expected widths from text measured in the same frame.
 */
#include "ui-kit/src/widgets/setting_row.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/keycaps.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/testing/script.h"

namespace palvoro::ui_kit {
namespace {

using testing::Script;

// Finds the reveal wash by its look: a rounded rectangle that is not fully transparent and has
// more red than blue. Gives null when no wash was painted, so callers assert on it before use.
const Shape* wash(const Script& s) {
  for (const Shape* r : s.shapes(ShapeKind::Rect))
    if (r->rounding == 6 && r->fill.a > 0 && r->fill.r > r->fill.b) return r;
  return nullptr;
}

TEST(Reveal, StrengthHoldsThenFadesAndTheStateGoes) {
  Script s;
  s.step = 0;
  Rect item{{10, 10}, {200, 38}};
  reveal::request(s.host, "Zoom depth");
  EXPECT_TRUE(reveal::is_target(s.host, "Zoom depth"));
  EXPECT_FALSE(reveal::is_target(s.host, "Other"));
  s.t = 0.5;  // the item is first drawn half a second later
  float first = s.frame([&](Ui& ui) { return reveal::progress(ui, item, "Zoom depth"); });
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(s.host.repaint_requested());
  ASSERT_NE(s.host.get<reveal::ScrollRequest>(reveal::scroll_request_id()), nullptr);
  // The scroll target is the item with a margin of 24, not the bare item rectangle.
  EXPECT_EQ(s.host.get<reveal::ScrollRequest>(reveal::scroll_request_id())->target, item.expand(24));
  struct At {
    double after;
    float strength;
  };
  // The offsets count from the first draw at 0.5, not from the request at 0. The entry 1.1 puts
  // the clock at 1.6, where a strength counted from the request would already be 0.
  for (At a : {At{0.55, 1}, At{1.1, 0.2312f}, At{1.59, 0.0001f}, At{1.6, 0}, At{2.0, 0}}) {
    s.t = 0.5 + a.after;
    float p = s.frame([&](Ui& ui) { return reveal::progress(ui, item, "Zoom depth"); });
    EXPECT_NEAR(p, a.strength, 0.002) << a.after;
  }
  EXPECT_FALSE(reveal::load(s.host).has_value());
  EXPECT_FALSE(reveal::is_target(s.host, "Zoom depth"));
}

TEST(Reveal, LapsesUnlessPickedUpWithinASecondAndTheLatestWins) {
  Script s;
  s.step = 0;
  reveal::request(s.host, "Nobody");
  s.t = 1.01;
  // An empty frame at 1.01 s lets the host see the new time with no item there to pick the request
  // up.
  s.frame([&](Ui&) {});
  EXPECT_FALSE(reveal::is_target(s.host, "Nobody"));
  float p = s.frame([&](Ui& ui) { return reveal::progress(ui, {{0, 0}, {10, 10}}, "Nobody"); });
  EXPECT_EQ(p, 0);

  reveal::request(s.host, "First");
  reveal::request(s.host, "Second");
  // There is room for one request only, so First was dropped when Second was made. The two calls
  // may run in either order, as C++ leaves that open for function arguments.
  auto [a, b] = s.frame([&](Ui& ui) {
    return std::pair(reveal::progress(ui, {{0, 0}, {10, 10}}, "First"), reveal::progress(ui, {{0, 0}, {10, 10}}, "Second"));
  });
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
}

TEST(Reveal, FadedAreaPaintsNothingButTimeRuns) {
  Script s;
  s.step = 0;
  reveal::request(s.host, "k");
  s.frame([&](Ui& ui) {
    Ui faded = ui.child(ui.max_rect());
    faded.multiply_opacity(0);
    reveal::paint_reveal(faded, {{0, 0}, {100, 28}}, "k");
  });
  EXPECT_TRUE(s.host.shapes().empty());
  ASSERT_TRUE(reveal::load(s.host)->started_at.has_value());
  // The clock has not moved since the faded frame started it, so the wash is still at full
  // strength.
  s.frame([&](Ui& ui) { reveal::paint_reveal(ui, {{0, 0}, {100, 28}}, "k"); });
  const Shape* w = wash(s);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->fill, (Color{51, 28, 18, 51}));  // 20 % of the accent at full strength
}

TEST(SettingRow, LabelColumnAndControlCell) {
  struct Case {
    const char* what;
    float W;
    const char* label;
    bool indented;
    float want_L;  // 0: from the label's width
    bool cut;
  };
  // Case keeps only the pointer from c_str(), so this string has to live as long as the table.
  const std::string wide(80, 'W');
  const Case cases[] = {
      {"short label", 400, "Size", false, 88, false},
      {"narrow area", 100, "Size", false, 88, false},
      {"long label capped", 300, wide.c_str(), false, 186, true},
      {"indented", 400, "A rather long setting", true, 0, false},
  };
  for (const Case& c : cases) {
    Script s;
    s.in.screen = {c.W, 200};
    float T = 0;
    Rect cell;
    Response r = s.frame([&](Ui& ui) {
      T = ui.measure_text(c.label, font(0, 13)).x;
      SettingRow row(c.label);
      row.indented = c.indented;
      return setting_row(std::move(row), ui, [&](Ui& cellui) { cell = cellui.max_rect(); });
    });
    // The label column is the text plus 4 and 12 for the indent, but at least 88. A want_L above 0
    // gives the width directly, as for the long label held to 186.
    float L = c.want_L > 0 ? c.want_L : std::max(T + 4 + 12, 88.0f);
    EXPECT_FLOAT_EQ(cell.min.x, L + 8) << c.what;
    // At 400 wide with an 88 column the cell gets 304. At 100 wide only 4 would be left, so the
    // minimum of 40 applies and the cell runs from 96 to 136, past the area's edge.
    EXPECT_FLOAT_EQ(cell.width(), std::max(c.W - L - 8, 40.0f)) << c.what;
    EXPECT_EQ(cell.height(), 28) << c.what;
    EXPECT_EQ(r.rect.height(), 28) << c.what;
    const Shape* text = s.shapes(ShapeKind::Text)[0];
    EXPECT_EQ(text->rect.min.x, c.indented ? 12 : 0) << c.what;
    EXPECT_LE(text->rect.width(), L - 4 - (c.indented ? 12 : 0)) << c.what;
    // The size is tested first because size() - 3 would wrap round on a shorter text and substr
    // would throw.
    bool ends_cut = text->text.size() >= 3 && text->text.substr(text->text.size() - 3) == "\xE2\x80\xA6";
    EXPECT_EQ(ends_cut, c.cut) << c.what;
    // Looked up by the full label, so a label cut on screen must still be reported whole.
    EXPECT_NE(s.host.find_access(c.label), nullptr) << c.what;
  }
}

TEST(SettingRow, ResultDisabledLookAndEmptyLabel) {
  Script s;
  bool on = false;
  // When the callback returns a value, setting_row gives back that value together with the row's
  // own response; with a void callback it gives the response alone.
  auto [res, r] = s.frame([&](Ui& ui) {
    Ui off = ui.child(ui.max_rect());
    off.set_enabled(false);
    return setting_row(SettingRow("Loop"), off, [&](Ui& cell) {
      Toggle t;
      t.on = &on;
      return toggle(cell, t);
    });
  });
  EXPECT_FALSE(res.enabled);
  EXPECT_FALSE(r.enabled);
  EXPECT_EQ(s.text("Loop")->fill, Palette::default_dark().text_disabled);
  // The toggle sits centred on the 28-point cell.
  EXPECT_FLOAT_EQ(res.rect.center().y, 14);

  s.frame([&](Ui& ui) { return setting_row(SettingRow(""), ui, [](Ui& cell) { cell.allocate({10, 10}); }); });
  EXPECT_TRUE(s.shapes(ShapeKind::Text).empty());
}

TEST(SettingRow, RevealWashLiesBehindTheRow) {
  Script s;
  s.step = 0;
  reveal::request(s.host, "Shadow");
  Response r = s.frame([&](Ui& ui) { return setting_row(SettingRow("Shadow"), ui, [](Ui& cell) { cell.allocate({60, 20}); }); });
  const Shape* w = wash(s);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->rect, (Rect{{r.rect.min.x - 6, r.rect.min.y - 2}, {r.rect.max.x + 6, r.rect.max.y + 2}}));
  // In the draw list the wash comes before the label's glyphs.
  const ImDrawList* dl = s.host.draw_lists()[int(Layer::Middle)];
  std::uint32_t wash_col = to_draw_color(w->fill), text_col = to_draw_color(s.text("Shadow")->fill);
  // Drawn order: commands in turn, each one's indices in turn.
  int wash_cmd = -1, text_cmd = -1;
  for (int c = 0; c < dl->CmdBuffer.Size; ++c) {
    const ImDrawCmd& cmd = dl->CmdBuffer[c];
    for (unsigned k = 0; k < cmd.ElemCount; ++k) {
      // An index counts from its command's VtxOffset, so that offset is added before the vertex is
      // looked up.
      ImDrawIdx v = dl->IdxBuffer[int(cmd.IdxOffset + k)];
      // Command and index are folded into one number that sorts in drawn order: command 1, index 5
      // gives 100005. This holds while a command has fewer than 100000 indices. Only the first
      // match is kept.
      if (wash_cmd < 0 && dl->VtxBuffer[int(cmd.VtxOffset + v)].col == wash_col) wash_cmd = c * 100000 + int(k);
      if (text_cmd < 0 && dl->VtxBuffer[int(cmd.VtxOffset + v)].col == text_col) text_cmd = c * 100000 + int(k);
    }
  }
  // -1 means the colour was never found; without these checks a missing wash would pass as drawn
  // before the text.
  ASSERT_GE(wash_cmd, 0);
  ASSERT_GE(text_cmd, 0);
  EXPECT_LT(wash_cmd, text_cmd);
}

}  // namespace
}  // namespace palvoro::ui_kit

namespace palvoro::ui_kit {
namespace {

TEST(SettingRow, HintShowsOnlyOverTheLabel) {
  for (bool over_label : {true, false}) {
    testing::Script s;
    auto body = [&](Ui& ui) {
      return setting_row(SettingRow("Blur").with_hint("How soft the background gets"), ui,
                         [](Ui& cell) { cell.allocate({60, 20}); });
    };
    // x 20 is on the label; x 150 is on the 60-wide control, whose cell starts at 96 with the
    // smallest label column.
    s.in.pointer = over_label ? Vec2{20, 14} : Vec2{150, 14};
    s.frame(body);
    // The pointer rests for a further second before the check, so a hint that appears only after a
    // delay has time to show.
    s.t += 1;
    s.frame(body);
    s.frame(body);
    EXPECT_EQ(s.text("How soft the background gets") != nullptr, over_label);
  }
}

TEST(Keycaps, FromAShortcut) {
  Shortcut k;
  k.ctrl = true;
  k.key = Key::K;
  Keycaps caps = Keycaps::from_shortcut(k);
  // The modifier is listed before the key.
  EXPECT_EQ(caps.keys, (std::vector<std::string>{"Ctrl", "K"}));
  EXPECT_FALSE(caps.small);
}

}  // namespace
}  // namespace palvoro::ui_kit
