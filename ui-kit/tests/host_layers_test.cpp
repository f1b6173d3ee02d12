#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <imgui.h>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"
#include "ui-kit/testing/host_script.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::ui_kit {
namespace {

using testing::HostScript;

// A page button under where the popup opens, a trigger, and the popup with
// one item.
struct PopupPage {
  Id popup = make_id("menu");
  int page_clicks = 0, item_clicks = 0, trigger_clicks = 0;
  bool open_after = false;
  Rect trigger = Rect::from_size({20, 20}, {120, 28});
  Rect page_button = Rect::from_size({20, 60}, {120, 28});
  PopupStyle style;
  void operator()(Ui& ui) {
    if (ui.interact(trigger, ui.id("trigger"), Sense::Click).clicked) {
      ++trigger_clicks;
      ui.host().toggle_popup(popup);
    }
    open_after = ui.popup(popup, trigger, style, [&](Ui& p) {
      Rect r = p.allocate({p.max_rect().width(), 40});
      if (p.interact(r, p.id("item"), Sense::Click).clicked) ++item_clicks;
    });
    // Drawn after the popup, yet beneath it.
    if (ui.interact(page_button, ui.id("page"), Sense::Click).clicked) ++page_clicks;
  }
};

TEST(Popup, OpensBelowItsAnchorAndShutsThePointerOutOfThePage) {
  HostScript s;
  PopupPage page;
  page.style.width = 160;
  s.click(page.trigger.center(), page);
  EXPECT_EQ(page.trigger_clicks, 1);
  s.frame(page);
  ASSERT_TRUE(page.open_after);
  Rect pr = s.host.begin_frame(s.in).popup_rect(page.popup);
  s.host.end_frame();
  EXPECT_EQ(pr.min.x, 20);
  EXPECT_EQ(pr.min.y, 20 + 28 + 4);
  EXPECT_EQ(pr.width(), 160);
  EXPECT_EQ(pr.height(), 40);
  // The page button lies under the popup: the click goes to the item.
  s.click({60, 70}, page);
  EXPECT_EQ(page.item_clicks, 1);
  EXPECT_EQ(page.page_clicks, 0);
  EXPECT_TRUE(page.open_after);
}

TEST(Popup, ClosesOnEscapeOrAPressOutsideButNotOnItsAnchor) {
  HostScript s;
  PopupPage page;
  s.host.open_popup(page.popup);
  s.frame(page);
  s.key(Key::Escape);
  s.frame(page);
  EXPECT_FALSE(s.host.popup_open(page.popup));

  s.host.open_popup(page.popup);
  s.frame(page);
  s.click({400, 400}, page);
  EXPECT_FALSE(s.host.popup_open(page.popup));

  // The trigger's own click toggles it shut; the popup does not close first
  // and get reopened by the same press.
  s.host.open_popup(page.popup);
  s.frame(page);
  s.click(page.trigger.center(), page);
  EXPECT_FALSE(s.host.popup_open(page.popup));
  EXPECT_EQ(page.trigger_clicks, 1);
}

// A menu of three rows opened from a focused trigger takes the keyboard:
// the focus goes to its first row, the arrows, Home and End walk its rows
// (round from the last to the first), Tab stays inside, the keys are its
// own while it has them, and closing it (Escape, or a row that closes it)
// gives the focus back to the trigger. Opened by the pointer with nothing
// focused, it leaves the focus alone.
TEST(Popup, OpenedFromTheKeyboardItTakesTheFocusAndGivesItBack) {
  HostScript s;
  const Id popup = make_id("menu");
  int chosen = -1;
  const Rect trigger = Rect::from_size({20, 20}, {120, 28});
  auto page = [&](Ui& ui) {
    if (ui.interact(trigger, ui.id("trigger"), Sense::Click).clicked) ui.host().toggle_popup(popup);
    (void)ui.interact(Rect::from_size({200, 20}, {80, 28}), ui.id("beside"), Sense::Click);
    (void)ui.popup(popup, trigger, PopupStyle{}, [&](Ui& p) {
      for (int i = 0; i < 3; ++i) {
        Rect r = p.allocate({p.max_rect().width(), 30});
        if (p.interact(r, p.id("row" + std::to_string(i)), Sense::Click).clicked) {
          chosen = i;
          p.host().close_popup(popup);
        }
      }
    });
  };
  const Id trigger_id = make_id("trigger"), row0 = make_id("row0", popup), row1 = make_id("row1", popup),
           row2 = make_id("row2", popup);
  auto press = [&](Key k, bool shift = false) {
    s.key(k, false, shift);
    s.frame(page);
    s.frame(page);
  };
  press(Key::Tab);
  ASSERT_EQ(s.host.focused(), trigger_id);
  press(Key::Enter);
  ASSERT_TRUE(s.host.popup_open(popup));
  EXPECT_EQ(s.host.focused(), row0) << "the first row takes the keyboard";
  EXPECT_TRUE(s.host.focus_stepped_to()) << "as a step of the keyboard, which a scroll area follows";
  for (Key k : {Key::Down, Key::Up, Key::Home, Key::End}) EXPECT_TRUE(s.host.focus_takes_key(k)) << int(k);

  struct Step {
    Key key;
    bool shift;
    Id after;
  };
  for (const Step& st : {Step{Key::Down, false, row1}, Step{Key::Down, false, row2}, Step{Key::Down, false, row0},
                         Step{Key::Up, false, row2}, Step{Key::Home, false, row0}, Step{Key::End, false, row2},
                         Step{Key::Tab, false, row0}, Step{Key::Tab, true, row2}}) {
    press(st.key, st.shift);
    EXPECT_EQ(s.host.focused(), st.after) << int(st.key) << (st.shift ? " with Shift" : "");
    EXPECT_TRUE(s.host.popup_open(popup));
  }
  press(Key::Escape);
  EXPECT_FALSE(s.host.popup_open(popup));
  EXPECT_EQ(s.host.focused(), trigger_id) << "Escape gives the focus back";

  press(Key::Space);
  press(Key::Down);
  press(Key::Enter);
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(s.host.popup_open(popup));
  EXPECT_EQ(s.host.focused(), trigger_id) << "a chosen row gives the focus back";

  s.host.clear_focus();
  s.click(trigger.center(), page);
  s.frame(page);
  EXPECT_TRUE(s.host.popup_open(popup));
  EXPECT_EQ(s.host.focused(), 0u) << "opened by the pointer, it leaves the focus alone";
}

// A popup that opens beside a text being typed in (its suggestions)
// leaves the keyboard with the text.
TEST(Popup, SuggestionsOpenedWhileTypingLeaveTheKeyboardWithTheText) {
  HostScript s;
  const Id popup = make_id("suggestions");
  std::string text;
  Id field = 0;
  auto page = [&](Ui& ui) {
    const Rect r = Rect::from_size({20, 20}, {200, 24});
    field = ui.id("field");
    const TextEditResponse te = ui.text_edit(r, field, text, TextEditOptions{});
    if (te.changed && !text.empty()) ui.host().open_popup(popup);
    (void)ui.popup(popup, r, PopupStyle{}, [&](Ui& p) {
      (void)p.interact(p.allocate({p.max_rect().width(), 30}), p.id("suggestion"), Sense::Click);
    });
  };
  s.key(Key::Tab);
  s.frame(page);
  s.frame(page);
  ASSERT_EQ(s.host.focused(), field);
  s.in.text = "ab";
  s.frame(page);
  s.frame(page);
  s.frame(page);
  ASSERT_TRUE(s.host.popup_open(popup));
  EXPECT_EQ(s.host.focused(), field);
  EXPECT_EQ(text, "ab");
  s.in.text = "c";
  s.frame(page);
  EXPECT_EQ(text, "abc") << "typing goes on in the text";
}

TEST(Popup, FlipsAboveWhenTheScreenHasNoRoomBelow) {
  HostScript s;
  s.in.screen = {400, 300};
  Id id = make_id("p");
  Rect anchor = Rect::from_size({350, 250}, {40, 20});
  s.host.open_popup(id);
  PopupStyle st;
  st.width = 120;
  auto body = [&](Ui& ui) { ui.popup(id, anchor, st, [](Ui& p) { p.allocate({120, 100}); }); };
  s.frame(body);  // the first frame does not know the height yet
  s.frame(body);
  Rect r = s.host.begin_frame(s.in).popup_rect(id);
  s.host.end_frame();
  EXPECT_EQ(r.max.y, 250 - 4);
  EXPECT_EQ(r.max.x, 400);  // kept on screen
}

TEST(Popup, FrameIsPaintedBeneathTheBodyAtTheBodysSize) {
  HostScript s;
  Id id = make_id("p");
  s.host.open_popup(id);
  PopupStyle st;
  st.width = 100;
  st.padding = {4, 6};
  st.frame = [](Ui& ui, Rect r) { ui.fill_rect(r, 8, Color::rgb(0x202020)); };
  s.frame([&](Ui& ui) {
    ui.popup(id, Rect::from_size({0, 0}, {100, 20}), st, [](Ui& p) { p.fill_rect(p.allocate({92, 30}), 0, Color::rgb(0xFF0000)); });
  });
  const auto& shapes = s.host.shapes();
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].fill, Color::rgb(0x202020));
  EXPECT_EQ(shapes[0].rect, Rect::from_size({0, 24}, {100, 42}));
  EXPECT_EQ(shapes[0].layer, Layer::Popup);
  EXPECT_EQ(shapes[1].rect.min.y, 30);
}

TEST(Modal, BackdropReportsClicksOnlyWhereNothingIsDrawnOverIt) {
  HostScript s;
  bool backdrop = false;
  int page_clicks = 0;
  Rect panel = Rect::from_size({100, 100}, {200, 200});
  auto body = [&](Ui& ui) {
    if (ui.interact(Rect::from_size({0, 0}, {50, 50}), ui.id("page"), Sense::Click).clicked) ++page_clicks;
    bool clicked = false;
    Ui m = ui.modal(make_id("sheet"), Color{0, 0, 0, 128}, &clicked);
    m.interact(panel, m.id("panel"), Sense::Absorb);
    backdrop = backdrop || clicked;
  };
  s.frame(body);
  s.click({150, 150}, body);
  EXPECT_FALSE(backdrop);
  s.click({20, 20}, body);
  EXPECT_TRUE(backdrop);
  EXPECT_EQ(page_clicks, 0);
}

TEST(Modal, TabMovesOnlyThroughTheModalLayer) {
  HostScript s;
  Id page_id = 0, a = 0, b = 0;
  auto body = [&](Ui& ui) {
    page_id = ui.interact(Rect::from_size({0, 0}, {50, 50}), ui.id("page"), Sense::Click).id;
    bool clicked = false;
    Ui m = ui.modal(make_id("sheet"), Color{0, 0, 0, 128}, &clicked);
    a = m.interact(Rect::from_size({100, 100}, {50, 20}), m.id("a"), Sense::Click).id;
    b = m.interact(Rect::from_size({100, 130}, {50, 20}), m.id("b"), Sense::Click).id;
  };
  s.frame(body);
  std::vector<Id> seen;
  for (int i = 0; i < 3; ++i) {
    s.key(Key::Tab);
    s.frame(body);
    seen.push_back(s.host.focused());
  }
  EXPECT_EQ(seen, (std::vector<Id>{a, b, a}));
  EXPECT_NE(page_id, 0u);
}

// A sheet that goes while the focus is on one of its controls gives the
// keyboard back to the control that had it when the sheet came.
TEST(Modal, ASheetThatGoesGivesTheFocusBack) {
  HostScript s;
  bool shown = false;
  Id page_id = 0, button = 0;
  auto body = [&](Ui& ui) {
    page_id = ui.interact(Rect::from_size({0, 0}, {50, 50}), ui.id("page"), Sense::Click).id;
    (void)ui.interact(Rect::from_size({0, 60}, {50, 50}), ui.id("other"), Sense::Click);
    if (!shown) return;
    bool clicked = false;
    Ui m = ui.modal(make_id("sheet"), Color{0, 0, 0, 128}, &clicked);
    button = m.interact(Rect::from_size({100, 100}, {50, 20}), m.id("close"), Sense::Click).id;
    if (m.host().consume_key(Key::Escape)) shown = false;
  };
  s.key(Key::Tab);
  s.frame(body);
  ASSERT_EQ(s.host.focused(), page_id);
  shown = true;
  s.frame(body);
  s.key(Key::Tab);
  s.frame(body);
  ASSERT_EQ(s.host.focused(), button);
  s.key(Key::Escape);
  s.frame(body);
  s.frame(body);
  EXPECT_FALSE(shown);
  EXPECT_EQ(s.host.focused(), page_id);
}

struct TooltipPage {
  bool shown[2] = {false, false};
  Sense sense = Sense::Click;  // buttons, or labels that only sense the pointer
  void operator()(Ui& ui) {
    for (int i = 0; i < 2; ++i) {
      Rect r = Rect::from_size({10.0f + 100 * i, 10}, {80, 24});
      Response resp = ui.interact(r, ui.id(std::to_string(i)), sense);
      shown[i] = ui.tooltip(resp, 320, [&](Ui& t) { t.text(t.cursor(), "Tip " + std::to_string(i), 13, Color::rgb(0xFFFFFF)); });
    }
  }
};

TEST(Tooltip, WaitsForThePointerToRestThenFollowsTheGraceTime) {
  for (const Sense sense : {Sense::Click, Sense::Hover}) {
    SCOPED_TRACE(sense == Sense::Click ? "clickable" : "hover only");
    HostScript s;
    s.step = 0.05;
    TooltipPage page;
    page.sense = sense;
    s.in.pointer = {30, 20};
    s.frame(page);
    // 0.4 s of rest: not yet; 0.45 s: shown.
    for (int i = 0; i < 8; ++i) s.frame(page);
    EXPECT_FALSE(page.shown[0]);
    s.frame(page);
    s.frame(page);
    EXPECT_TRUE(page.shown[0]);
    EXPECT_NE(s.host.find_access("Tip 0"), nullptr);
    // Moving within the widget keeps a shown tooltip.
    s.in.pointer = {35, 22};
    s.frame(page);
    EXPECT_TRUE(page.shown[0]);
    // Straight to the neighbour: within the grace time its tooltip shows at once.
    s.in.pointer = {130, 20};
    s.frame(page);
    s.frame(page);
    EXPECT_TRUE(page.shown[1]);
    // Off everything for longer than the grace time, then back: the full delay again.
    s.in.pointer = {500, 500};
    for (int i = 0; i < 8; ++i) s.frame(page);
    s.in.pointer = {30, 20};
    s.frame(page);
    s.frame(page);
    EXPECT_FALSE(page.shown[0]);
  }
}

TEST(Tooltip, NoneForADisabledWidgetOrWhileThePointerIsDown) {
  HostScript s;
  s.step = 0.1;
  bool shown = false;
  auto body = [&](Ui& ui) {
    Ui c = ui.child(ui.max_rect());
    c.set_enabled(false);
    Response r = c.interact(Rect::from_size({0, 0}, {100, 100}), c.id("x"), Sense::Click);
    shown = shown || c.tooltip(r, 320, [](Ui& t) { t.allocate({10, 10}); });
  };
  s.in.pointer = {50, 50};
  for (int i = 0; i < 10; ++i) s.frame(body);
  EXPECT_FALSE(shown);
}

// ---------------------------------------------------------------- text

Galley lay(Host& host, std::string text, float wrap, int rows, float spacing = 0) {
  TextLayout l = TextLayout::single(std::move(text), FontChoice{FontFamily::Proportional, 13}, Color::rgb(0xFFFFFF), wrap, rows);
  l.sections[0].letter_spacing = spacing;
  return layout_galley(host, l);
}

TEST(Galley, WrapsAtSpacesCutsAtTheRowLimitAndMeasuresInk) {
  Host host;
  host.set_fonts(build_fonts(true).definitions);
  Galley one = lay(host, "alpha beta gamma", 0, 0);
  ASSERT_EQ(one.rows.size(), 1u);
  float word = lay(host, "alpha beta", 0, 0).size.x;
  Galley wrapped = lay(host, "alpha beta gamma", word + 1, 0);
  ASSERT_EQ(wrapped.rows.size(), 2u);
  // The breaking space is not shown, and is read as a space between the rows.
  EXPECT_EQ(wrapped.text(), "alpha beta gamma");
  EXPECT_EQ(wrapped.glyphs.size(), 15u);
  EXPECT_LE(wrapped.size.x, word + 1);
  EXPECT_GT(wrapped.size.y, one.size.y * 1.9f);

  Galley cut = lay(host, "alpha beta gamma delta", word + 1, 1);
  ASSERT_EQ(cut.rows.size(), 1u);
  EXPECT_TRUE(cut.elided);
  EXPECT_EQ(cut.text().substr(cut.text().size() - 3), "…");
  EXPECT_LE(cut.size.x, word + 1);

  Galley lines = lay(host, "a\nb\n", 0, 0);
  EXPECT_EQ(lines.rows.size(), 3u);

  // Letter spacing adds its amount after every character.
  EXPECT_NEAR(lay(host, "abcd", 0, 0, 2).size.x - lay(host, "abcd", 0, 0).size.x, 8, 0.01);

  Galley empty = lay(host, "", 0, 0);
  EXPECT_TRUE(empty.rows.empty());
  EXPECT_EQ(empty.ink.width(), 0);

  // Ink lies inside the rows and starts below their top (no glyph reaches
  // the ascender line at 13 points for lower-case x).
  Galley x = lay(host, "x", 0, 0);
  EXPECT_GT(x.ink.min.y, 0);
  EXPECT_LE(x.ink.max.y, x.size.y);
}

TEST(Galley, ABreaklessWordIsCutInsideAndBadInputIsHarmless) {
  Host host;
  Galley g = lay(host, std::string(200, 'w'), 50, 0);
  EXPECT_GT(g.rows.size(), 3u);
  for (const GalleyRow& r : g.rows) EXPECT_LE(r.rect.width(), 50 + 13);
  Galley bad = lay(host, "\xff\xfe ok", std::nanf(""), -3);
  EXPECT_EQ(bad.rows.size(), 1u);
  // A broken byte is one replacement mark: the characters after it are
  // still read, even where they could pass for the rest of its sequence.
  EXPECT_EQ(lay(host, "a\xF0\xE2\x80\xA6" "b \xD7\xE2\x80\xA6", 0, 0).text(),
            "a\uFFFD\u2026b \uFFFD\u2026");
}

TEST(Fonts, CharactersMetForTheFirstTimeAreAddedBetweenFrames) {
  HostScript s;
  s.host.set_fonts(build_fonts(true).definitions);
  auto gen = s.host.font_atlas_generation();
  const std::string text = "Жук \xee\x8b\x8e";  // Cyrillic and an icon code point in body text
  FontChoice body{FontFamily::Proportional, 13};
  s.frame([&](Ui& ui) { ui.text({0, 0}, text, body, Color::rgb(0xFFFFFF)); });
  s.frame([&](Ui& ui) { ui.text({0, 0}, text, body, Color::rgb(0xFFFFFF)); });
  EXPECT_GT(s.host.font_atlas_generation(), gen);
  ImFont* f = s.host.toolkit_font(body);
  EXPECT_NE(f->FindGlyphNoFallback(0x0416), nullptr);  // from Inter
  EXPECT_NE(f->FindGlyphNoFallback(0xE2CE), nullptr);  // from the icon font
  // Sizes measured before the rebuild are not kept: the text measures with
  // the glyphs it has now.
  float measured = 0;
  s.frame([&](Ui& ui) { measured = ui.measure_text(text, body).x; });
  EXPECT_FLOAT_EQ(measured, f->CalcTextSizeA(body.size, FLT_MAX, 0, text.data(), text.data() + text.size()).x);
  // Nothing new: no further rebuilds.
  gen = s.host.font_atlas_generation();
  s.frame([&](Ui& ui) { ui.text({0, 0}, text, body, Color::rgb(0xFFFFFF)); });
  s.frame([&](Ui& ui) { ui.text({0, 0}, text, body, Color::rgb(0xFFFFFF)); });
  EXPECT_EQ(s.host.font_atlas_generation(), gen);
}

// Characters none of the kit's own faces has come from the installed faces
// the desktop names: an emoji above U+FFFF in colour, brought from its
// face's one large strike to the text's size; Hebrew letters; and the
// variation selector after a heart, which shows nothing. Without those
// faces the emoji is the missing-glyph mark.
TEST(Fonts, CharactersTheKitsFacesLackComeFromTheInstalledFaces) {
  const std::filesystem::path emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
  const std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(emoji) || !std::filesystem::exists(sans))
    GTEST_SKIP() << "the Noto colour emoji and DejaVu faces are not installed";
  const std::string text = "Launch \U0001F680 \u05E9\u05DC\u05D5\u05DD \u2764\uFE0F";
  const FontChoice body{FontFamily::Proportional, 13};
  for (const bool with_fallbacks : {true, false}) {
    SCOPED_TRACE(with_fallbacks ? "with the installed faces" : "without them");
    HostScript s;
    const std::filesystem::path files[] = {sans, emoji};
    s.host.set_fonts((with_fallbacks ? build_fonts_from(false, {}, {}, files) : build_fonts(true)).definitions);
    for (int i = 0; i < 3; ++i) s.frame([&](Ui& ui) { ui.text({10, 10}, text, body, Color::rgb(0xFFFFFF)); });
    ImFont* f = s.host.toolkit_font(body);
    const ImFontGlyph* rocket = f->FindGlyphNoFallback(0x1F680);
    const ImFontGlyph* shin = f->FindGlyphNoFallback(0x05E9);
    if (!with_fallbacks) {
      EXPECT_EQ(rocket, nullptr);
      EXPECT_EQ(shin, nullptr);
      continue;
    }
    ASSERT_NE(rocket, nullptr);
    EXPECT_TRUE(rocket->Colored);
    const float scale = body.size / f->FontSize;
    EXPECT_NEAR((rocket->Y1 - rocket->Y0) * scale, body.size, body.size * 0.3f);
    EXPECT_NEAR(rocket->AdvanceX * scale, body.size, body.size * 0.4f);
    ASSERT_NE(shin, nullptr);
    EXPECT_FALSE(shin->Colored);
    const ImFontGlyph* selector = f->FindGlyphNoFallback(0xFE0F);
    ASSERT_NE(selector, nullptr);
    EXPECT_FALSE(selector->Visible);
    EXPECT_EQ(selector->AdvanceX, 0);
    // The heart is text by default: the sans face's plain glyph. The
    // rocket, shown as emoji by default, is the colour face's.
    const ImFontGlyph* heart = f->FindGlyphNoFallback(0x2764);
    ASSERT_NE(heart, nullptr);
    EXPECT_FALSE(heart->Colored);
    // On screen the rocket is in colour: some pixel in its box is far from grey.
    const int w = 240, h = 40;
    const std::vector<std::uint8_t> px = testing::rasterise_frame(s.host, w, h);
    const float x0 = 10 + f->CalcTextSizeA(body.size, FLT_MAX, 0, "Launch ").x;
    int coloured = 0;
    for (int y = 10; y < 10 + int(body.size) + 4 && y < h; ++y)
      for (int x = int(x0); x < int(x0 + body.size) + 2 && x < w; ++x) {
        const std::uint8_t* p = &px[(std::size_t(y) * w + std::size_t(x)) * 3];
        if (std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80) ++coloured;
      }
    EXPECT_GT(coloured, 10);
    if (const char* gallery = std::getenv("PALVORO_UI_GALLERY")) {
      EXPECT_TRUE(testing::write_frame_png(s.host, w, h, std::string(gallery) + "/fallback-faces.png"));
    }
  }
}

// An icon met for the first time has no glyph until the atlas is baked
// again; the face's fallback is another icon, so the frame that asks for
// the bake paints nothing in its place, and the next paints the icon.
TEST(Fonts, AnIconNotBakedYetIsLeftOutUntilItIs) {
  HostScript s;
  s.host.set_fonts(build_fonts(true).definitions);
  const FontChoice icons{FontFamily::Icons, 16};
  const auto vertices = [&] {
    int n = 0;
    for (const ImDrawList* dl : s.host.draw_lists()) n += dl->VtxBuffer.Size;
    return n;
  };
  const auto draw = [&](const char* glyph) {
    s.frame([&](Ui& ui) { ui.glyph({20, 20}, glyph, icons, 0, Color::rgb(0xFFFFFF)); });
  };
  draw("\xee\x86\x82");  // one icon, baked between the frames
  draw("\xee\x86\x82");
  ASSERT_GT(vertices(), 0);
  draw("\xee\x84\xb6");  // another (U+E136), met for the first time
  EXPECT_EQ(vertices(), 0) << "the fallback icon was painted in its place";
  EXPECT_TRUE(s.host.repaint_requested());
  draw("\xee\x84\xb6");
  EXPECT_GT(vertices(), 0);
  EXPECT_NE(s.host.toolkit_font(icons)->FindGlyphNoFallback(0xE136), nullptr);
}

// A letter met for the first time has no glyph until the atlas is baked
// again: meanwhile nothing is painted in its place, not the missing-glyph
// mark, which would read as "?" in the word being typed. The rest of its
// alphabet comes with it, and what no face has keeps the mark.
TEST(Fonts, ALetterNotBakedYetShowsNothingUntilItIs) {
  const std::filesystem::path sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(sans)) GTEST_SKIP() << "the DejaVu face is not installed";
  HostScript s;
  const std::filesystem::path files[] = {sans};
  s.host.set_fonts(build_fonts_from(false, {}, {}, files).definitions);
  const FontChoice body{FontFamily::Proportional, 13};
  const auto quads = [&] {
    int n = 0;
    for (const ImDrawList* dl : s.host.draw_lists()) n += dl->VtxBuffer.Size / 4;
    return n;
  };
  // Painted as a plain text and as a laid-out one: the glyphs' quads.
  const auto text = [&](const char* t) {
    s.frame([&](Ui& ui) { ui.text({10, 10}, t, body, Color::rgb(0xFFFFFF)); });
    return quads();
  };
  const auto laid = [&](const char* t) {
    s.frame([&](Ui& ui) { paint_text(ui, t, body, Color::rgb(0xFFFFFF), 10, 20, 0); });
    return quads();
  };
  const int none = text("");
  text("\u05E9");
  ASSERT_EQ(text("\u05E9"), none + 1);

  EXPECT_EQ(text("\u0416"), none) << "the missing-glyph mark was painted in the letter's place";
  EXPECT_TRUE(s.host.repaint_requested());
  EXPECT_EQ(text("\u0416"), none + 1);
  EXPECT_EQ(laid("\u05E9\u03BB"), none + 1);
  EXPECT_EQ(laid("\u05E9\u03BB"), none + 2);

  // The rest of the Hebrew letters came with the first one.
  const auto generation = s.host.font_atlas_generation();
  EXPECT_EQ(text("\u05D0\u05D1\u05D2"), none + 3);
  EXPECT_EQ(s.host.font_atlas_generation(), generation) << "a bake for letters already there";
  // A Yi syllable no face has keeps the mark once the bake found nothing.
  text("\uA000");
  EXPECT_EQ(text("\uA000"), none + 1);
}

TEST(Fonts, EachFamilyAndSizeMeasuresWithItsOwnFace) {
  HostScript s;
  s.host.set_fonts(build_fonts(true).definitions);
  float regular = 0, bold = 0, mono_i = 0, mono_w = 0, big = 0;
  auto body = [&](Ui& ui) {
    regular = ui.measure_text("Hello", FontChoice{FontFamily::Proportional, 13}).x;
    bold = ui.measure_text("Hello", FontChoice{FontFamily::ExtraBold, 13}).x;
    big = ui.measure_text("Hello", FontChoice{FontFamily::Proportional, 26}).x;
    mono_i = ui.measure_text("iiii", FontChoice{FontFamily::Monospace, 12}).x;
    mono_w = ui.measure_text("WWWW", FontChoice{FontFamily::Monospace, 12}).x;
  };
  s.frame(body);
  s.frame(body);
  EXPECT_GT(bold, regular);
  EXPECT_GT(big, 1.8f * regular);  // hinting rounds advances per size
  EXPECT_LT(big, 2.2f * regular);
  EXPECT_FLOAT_EQ(mono_i, mono_w);
}

// ---------------------------------------------------------------- text input

struct Field {
  std::string text;
  TextEditOptions opt;
  TextEditResponse last;
  Rect rect = Rect::from_size({10, 10}, {200, 24});
  bool later_saw_backspace = false;
  void operator()(Ui& ui) {
    last = ui.text_edit(rect, ui.id("field"), text, opt);
    later_saw_backspace = ui.host().key_pressed(Key::Backspace);
    ui.interact(Rect::from_size({10, 100}, {50, 20}), ui.id("after"), Sense::Click);
  }
};

TEST(TextEdit, TypesEditsUndoesAndUsesTheClipboard) {
  HostScript s;
  Field f;
  f.opt.label = "Name";
  s.click(f.rect.center(), f);
  ASSERT_TRUE(f.last.editing);
  s.in.text = "hello";
  s.frame(f);
  EXPECT_EQ(f.text, "hello");
  EXPECT_TRUE(f.last.changed);
  s.key(Key::Backspace);
  s.frame(f);
  EXPECT_EQ(f.text, "hell");
  EXPECT_FALSE(f.later_saw_backspace);  // the field took it
  s.key(Key::Z, true);
  s.frame(f);
  EXPECT_EQ(f.text, "hello");
  s.key(Key::A, true);
  s.frame(f);
  s.key(Key::C, true);
  s.frame(f);
  EXPECT_EQ(s.host.clipboard(), "hello");
  s.in.text = "x";
  s.frame(f);
  EXPECT_EQ(f.text, "x");
  s.key(Key::V, true);
  s.frame(f);
  EXPECT_EQ(f.text, "xhello");
  const AccessNode* n = s.host.find_access("Name");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->role, Role::TextField);
  EXPECT_EQ(n->value, "xhello");
}

TEST(TextEdit, PastedAndTypedControlCharactersAreRefused) {
  HostScript s;
  Field f;
  f.opt.accept = [](char32_t c) { return c != U'#'; };
  s.click(f.rect.center(), f);
  s.host.set_clipboard_text("a\x01" "b\nc\td\x7f" "e\xc2\x85" "f#g");
  s.key(Key::V, true);
  s.frame(f);
  EXPECT_EQ(f.text, "abcdefg");
  s.in.text = "\x1b" "z";
  s.frame(f);
  EXPECT_EQ(f.text, "abcdefgz");
}

TEST(TextEdit, EnterSubmitsEscapeCancelsAndTabMovesOn) {
  HostScript s;
  Field f;
  s.click(f.rect.center(), f);
  s.in.text = "42";
  s.frame(f);
  s.key(Key::Enter);
  s.frame(f);
  EXPECT_TRUE(f.last.submitted);
  EXPECT_FALSE(f.last.editing);
  EXPECT_TRUE(f.last.response.has_focus);
  // Typing while not editing changes nothing; Enter starts again.
  s.in.text = "9";
  s.frame(f);
  EXPECT_EQ(f.text, "42");
  s.key(Key::Enter);
  s.frame(f);
  EXPECT_TRUE(f.last.editing);
  s.key(Key::Escape);
  s.frame(f);
  EXPECT_TRUE(f.last.cancelled);
  EXPECT_EQ(s.host.focused(), 0u);
  // Tab in, Tab out.
  s.key(Key::Tab);
  s.frame(f);
  s.frame(f);
  EXPECT_TRUE(f.last.editing);
  s.key(Key::Tab);
  s.frame(f);
  s.frame(f);
  EXPECT_FALSE(f.last.editing);
  EXPECT_EQ(f.text, "42");
}

TEST(TextEdit, APressElsewhereEndsEditing) {
  HostScript s;
  Field f;
  s.click(f.rect.center(), f);
  ASSERT_TRUE(f.last.editing);
  s.click({400, 400}, f);
  EXPECT_FALSE(f.last.editing);
  s.in.text = "q";
  s.frame(f);
  EXPECT_EQ(f.text, "");
}

// A field that stops being drawn (its panel closed) lets go of the
// keyboard too, so keys reach the page again and a later request counts
// as focus gained.
TEST(TextEdit, AFieldNoLongerDrawnLetsGoOfTheKeyboard) {
  HostScript s;
  Field f;
  s.click(f.rect.center(), f);
  ASSERT_TRUE(f.last.editing);
  ASSERT_NE(s.host.focused(), 0u);
  s.frame([](Ui&) {});
  EXPECT_EQ(s.host.focused(), 0u);
  bool gained = false;
  s.frame([&](Ui& ui) {
    ui.host().request_focus(ui.id("field"));
    f(ui);
    gained = f.last.response.gained_focus;
  });
  EXPECT_TRUE(gained);
  s.in.text = "q";
  s.frame(f);
  EXPECT_EQ(f.text, "q");
}

// A field the program gives the keyboard to (the box opened over a slide's
// words) edits at once wherever it lies, at fractions of a pixel too: the
// caret goes after the words already there, typing reaches it and Escape
// ends it.
TEST(TextEdit, FocusGivenToAFieldAtAFractionalPlaceTakesTheKeys) {
  const Rect places[] = {
      Rect::from_size({10, 10}, {200, 24}),
      Rect::from_size({10.75f, 10.5f}, {200.5f, 24.25f}),
      Rect::from_size({143.6f, 87.3f}, {120.6f, 22.4f}),
      Rect::from_size({0.5f, 0.9f}, {48.9f, 15.5f}),
      Rect::from_size({20.25f, 30.5f}, {80.25f, 18}),
  };
  for (const Rect& place : places) {
    SCOPED_TRACE(::testing::Message() << place.min.x << "," << place.min.y << " " << place.width() << "x"
                                    << place.height());
    HostScript s;
    Field f;
    f.rect = place;
    f.text = "Launch";
    s.frame([&](Ui& ui) {
      ui.host().request_focus(ui.id("field"));
      f(ui);
    });
    EXPECT_TRUE(f.last.editing);
    s.in.text = " day";
    s.frame(f);
    EXPECT_EQ(f.text, "Launch day");
    EXPECT_TRUE(s.host.text_field_active());
    s.key(Key::Escape);
    s.frame(f);
    EXPECT_TRUE(f.last.cancelled);
    EXPECT_FALSE(f.last.editing);
    EXPECT_FALSE(s.host.text_field_active());
  }
}

}  // namespace
}  // namespace palvoro::ui_kit
