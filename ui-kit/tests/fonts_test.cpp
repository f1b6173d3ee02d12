#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>

#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/glyph_page.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/testing/raster.h"

namespace palvoro::ui_kit {
namespace {

using Names = std::vector<std::string>;

TEST(Fonts, FamiliesWithoutSystemFontsFallBackInOrder) {
  BuiltFonts b = build_fonts(true);
  EXPECT_FALSE(b.system_text_found);
  EXPECT_FALSE(b.system_mono_found);
  const auto& f = b.definitions.families;
  EXPECT_EQ(f.at("proportional"), (Names{"figtree-400", "inter-400", "phosphor", "toolkit-default"}));
  EXPECT_EQ(f.at("ui-bold"), (Names{"figtree-700", "inter-600", "phosphor", "toolkit-default"}));
  EXPECT_EQ(f.at("ui-extrabold"), (Names{"figtree-800", "inter-600", "phosphor", "toolkit-default"}));
  EXPECT_EQ(f.at("ui-mono-medium"), (Names{"jbm-500", "figtree-400", "inter-400", "phosphor", "toolkit-default"}));
  EXPECT_EQ(f.at("ui-icons-fill"), (Names{"phosphor-fill"}));
  // Built-in fonts carry their bytes, and they are font files.
  for (const char* name : {"figtree-400", "inter-600", "jbm-400"}) {
    auto it = b.definitions.fonts.find(name);
    if (it == b.definitions.fonts.end()) GTEST_SKIP() << name << " was not found when building";
    EXPECT_TRUE(looks_like_font(it->second.data)) << name;
  }
}

TEST(Fonts, SystemFilesCountOnlyWhenTheyLookLikeFonts) {
  auto dir = std::filesystem::temp_directory_path() / ("uikit-fonts-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const char* name, std::string bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  std::string text = write("text.ttf", std::string("\0\1\0\0rest", 8));
  std::string notfont = write("notes.ttf", "hello, a text file");
  std::string tiny = write("tiny.ttf", "tru");

  BuiltFonts b = build_fonts_from(false, text, notfont);
  EXPECT_TRUE(b.system_text_found);
  EXPECT_FALSE(b.system_mono_found);
  EXPECT_EQ(b.definitions.families.at("ui-semibold")[1], "system-text-590");
  const FontSource& s = b.definitions.fonts.at("system-text-510");
  EXPECT_EQ(s.variations, (std::vector<std::pair<std::string, float>>{{"wght", 510}, {"opsz", 17}}));

  b = build_fonts_from(false, tiny, write("mono.otf", "OTTOxxxx"));
  EXPECT_FALSE(b.system_text_found);
  EXPECT_TRUE(b.system_mono_found);
  EXPECT_EQ(b.definitions.fonts.at("system-mono-500").variations.at(0).second, 510);
  EXPECT_EQ(b.definitions.families.at("monospace")[1], "system-mono-400");

  b = build_fonts_from(true, text, text);  // switched off: not even read
  EXPECT_FALSE(b.system_text_found);
  EXPECT_FALSE(build_fonts_from(false, (dir / "missing").string(), "").system_text_found);
  std::filesystem::remove_all(dir);
}

TEST(Fonts, ChoicesByWeightAndStyle) {
  EXPECT_EQ(font(0, 13), (FontChoice{FontFamily::Proportional, 13}));
  EXPECT_EQ(font(3, 13).family, FontFamily::Bold);
  EXPECT_EQ(font(4, 20).family, FontFamily::ExtraBold);
  EXPECT_EQ(mono_font(12, true).family, FontFamily::MonoMedium);
  EXPECT_EQ(mono_font(12, false).family, FontFamily::Monospace);
  EXPECT_EQ(icon_fill_font(16).family, FontFamily::IconsFill);
  EXPECT_EQ(text_style(TextStyle::Display), (FontChoice{FontFamily::ExtraBold, 28}));
  EXPECT_EQ(text_style(TextStyle::Title), (FontChoice{FontFamily::SemiBold, 15}));
  EXPECT_EQ(text_style(TextStyle::Monospace), (FontChoice{FontFamily::Monospace, 12}));
}

// Each size of a face is baked from the one copy of its file the host
// keeps: the atlas holds no copy of its own per size.
TEST(Fonts, EverySizeOfAFaceReadsOneCopyOfItsFile) {
  Host h;
  install(h);
  for (int frame = 0; frame < 3; ++frame) {
    Ui ui = h.begin_frame({});
    for (float size : {11.f, 13.f, 17.f, 24.f}) ui.text({0, 0}, "Sizes", size, Color::rgb(0xFFFFFF));
    h.end_frame();
  }
  const ImFontAtlas* atlas = h.context()->IO.Fonts;
  int faces = 0, owned = 0;
  for (const ImFontConfig& c : atlas->ConfigData) {
    ++faces;
    if (c.FontDataOwnedByAtlas) ++owned;
  }
  if (faces <= 4) GTEST_SKIP() << "no font files were found to bake";
  EXPECT_LE(owned, 1);  // the toolkit's own default font, unpacked
  // What is counted is the atlas's pixels (alpha and RGBA) and that font.
  EXPECT_LT(font_bytes(h), std::uint64_t(atlas->TexWidth) * std::uint64_t(atlas->TexHeight) * 5 + (1u << 20));
}

// Texts measured before are found again by where their characters lie; a
// string rewritten in place (a clock, a counter) is measured anew, and the
// same characters in another size or face in that size or face.
TEST(Fonts, ATextRewrittenInPlaceIsMeasuredAnew) {
  Host h;
  install(h);
  Ui ui = h.begin_frame({});
  const std::string wide = "WWWW";
  std::string shown = "iiii";  // one buffer, rewritten in place
  const float narrow = ui.measure_text(shown, 13).x;
  for (char& c : shown) c = 'W';
  EXPECT_EQ(ui.measure_text(shown, 13).x, ui.measure_text(wide, 13).x);
  EXPECT_GT(ui.measure_text(shown, 13).x, narrow);
  for (const FontChoice f : {FontChoice{FontFamily::Proportional, 20}, FontChoice{FontFamily::Bold, 13}})
    EXPECT_EQ(ui.measure_text(shown, f).x, ui.measure_text(wide, f).x) << int(f.family) << " " << f.size;
  h.end_frame();
  // And so in the next frame, after the faces asked for were baked.
  ui = h.begin_frame({});
  for (char& c : shown) c = 'i';
  EXPECT_EQ(ui.measure_text(shown, 13).x, narrow);
  h.end_frame();
}

// A laid-out text is painted as the toolkit paints it one character at a
// time: the same quads, corners, texture corners and colours, in order.
TEST(Fonts, GalleysPaintTheQuadsTheToolkitWritesForEachCharacter) {
  Host h;
  install(h);
  TextLayout l;
  l.sections.push_back({"Café au lait, \u00e9t\u00e9\n", 0, FontChoice{FontFamily::Proportional, 13}, Color{250, 240, 230, 255}, 0});
  l.sections.push_back({"second row \xe2\x80\x94 \xe2\x98\x83 wraps here", 3, FontChoice{FontFamily::SemiBold, 15},
                        Color{20, 40, 60, 128}, 0.5f});
  l.wrap_width = 140;
  for (int frame = 0; frame < 2; ++frame) {  // the first frame asks for the faces
    Ui ui = h.begin_frame({});
    const Galley g = layout_galley(h, l);
    ImDrawList& list = *const_cast<ImDrawList*>(h.draw_lists()[int(Layer::Middle)]);
    for (const Color fill : {Color{}, Color{90, 180, 255, 255}}) {
      const Vec2 at{10.6f, 20.3f};
      const int v0 = list.VtxBuffer.Size, i0 = list.IdxBuffer.Size;
      ui.galley(at, g, fill);
      const int v1 = list.VtxBuffer.Size, i1 = list.IdxBuffer.Size;
      for (const GalleyGlyph& gl : g.glyphs) {
        if (gl.ch == '\n' || gl.ch == ' ') continue;
        const TextSection& sec = g.layout.sections.at(std::size_t(gl.section));
        h.toolkit_font(sec.font)->RenderChar(&list, std::max(1.0f, sec.font.size),
                                             ImVec2(at.x + gl.rect.min.x, at.y + gl.rect.min.y),
                                             to_draw_color(fill.a ? fill : sec.color), ImWchar(gl.ch));
      }
      if (frame == 0) continue;
      ASSERT_GT(v1 - v0, 40);
      ASSERT_EQ(list.VtxBuffer.Size - v1, v1 - v0);
      ASSERT_EQ(list.IdxBuffer.Size - i1, i1 - i0);
      for (int k = 0; k < v1 - v0; ++k) {
        const ImDrawVert &a = list.VtxBuffer[v0 + k], &b = list.VtxBuffer[v1 + k];
        EXPECT_TRUE(a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.uv.x == b.uv.x && a.uv.y == b.uv.y && a.col == b.col)
            << "vertex " << k;
      }
      for (int k = 0; k < i1 - i0; ++k)
        EXPECT_EQ(list.IdxBuffer[i0 + k] + (v1 - v0), list.IdxBuffer[i1 + k]) << "index " << k;
    }
    h.end_frame();
  }
}


// Where each glyph of a face is drawn from: its corners in the texture.
std::map<unsigned, std::array<float, 4>> glyph_places(const ImFont* font) {
  std::map<unsigned, std::array<float, 4>> out;
  for (const ImFontGlyph& g : font->Glyphs)
    if (g.Visible) out[g.Codepoint] = {g.U0, g.V0, g.U1, g.V1};
  return out;
}

// A page of text with a plain rectangle and a line (drawn from the atlas's
// white pixel and its line texels) in a host with the kit's own fonts.
struct TextPage {
  BuiltFonts fonts = build_fonts(true);
  Host host;
  bool ready() const { return fonts.definitions.fonts.count("inter-400") > 0; }
  void draw(std::string_view text, float size = 13) {
    Ui ui = host.begin_frame({});
    ui.fill_rect({{0, 0}, {320, 120}}, 6, Color::rgb(0x202020));
    ui.line({10, 100}, {300, 104}, 1.5f, Color::rgb(0xC0C0C0));
    ui.text({10, 10}, "Always here", FontChoice{FontFamily::SemiBold, 15}, Color::rgb(0xFFFFFF));
    ui.text({10, 40}, text, FontChoice{FontFamily::Proportional, size}, Color::rgb(0xFFFFFF));
    host.end_frame();
  }
  const GlyphPage& page() const { return host.font_page(); }
};

// A character or a size met for the first time adds its glyphs to the page
// beside the others: every glyph drawn before keeps its texels, and so do
// the white pixel and the line texels, and the page says which part of it
// changed, holding the new glyphs, with every texel outside it as it was.
TEST(Fonts, AGlyphMetForTheFirstTimeLeavesEveryGlyphBeforeInItsPlace) {
  TextPage p;
  if (!p.ready()) GTEST_SKIP() << "inter-400 was not found when building";
  p.host.set_fonts(p.fonts.definitions);
  p.draw("Size 12 MB");
  const struct {
    const char* what;
    const char* text;
    float size;
    unsigned met;    // a character of the new glyphs
    bool one_glyph;  // a glyph a face: a small part changed
  } cases[] = {{"a character", "Size \u221e 12 MB", 13, 0x221e, true}, {"a size", "Size 12 MB", 17.5f, 'S', false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImFontAtlas& atlas = *p.host.context()->IO.Fonts;
    const auto body = glyph_places(p.host.toolkit_font({FontFamily::Proportional, 13}));
    const auto title = glyph_places(p.host.toolkit_font({FontFamily::SemiBold, 15}));
    const ImVec2 white = atlas.TexUvWhitePixel;
    const ImVec4 line = atlas.TexUvLines[2];
    const std::vector<std::uint32_t> texels(p.page().pixels(),
                                            p.page().pixels() + std::size_t(p.page().width()) * p.page().height());
    const int width = p.page().width(), height = p.page().height();
    const std::uint64_t before = p.host.font_atlas_generation();
    p.draw(c.text, c.size);  // met: drawn with what there is
    p.draw(c.text, c.size);  // baked before this frame
    ASSERT_GT(p.host.font_atlas_generation(), before);
    const ImFont* shown = p.host.toolkit_font({FontFamily::Proportional, c.size});
    ASSERT_EQ(shown->FontSize, c.size);
    const ImFontGlyph* met = shown->FindGlyphNoFallback(ImWchar(c.met));
    ASSERT_NE(met, nullptr);

    for (const auto& [face, places] : {std::pair{FontChoice{FontFamily::Proportional, 13}, body},
                                       std::pair{FontChoice{FontFamily::SemiBold, 15}, title}}) {
      auto now = glyph_places(p.host.toolkit_font(face));
      for (const auto& [ch, place] : places) EXPECT_EQ(now[ch], place) << "U+" << std::hex << ch;
    }
    const ImFontAtlas& now = *p.host.context()->IO.Fonts;
    EXPECT_TRUE(now.TexUvWhitePixel.x == white.x && now.TexUvWhitePixel.y == white.y);
    EXPECT_TRUE(now.TexUvLines[2].x == line.x && now.TexUvLines[2].y == line.y && now.TexUvLines[2].z == line.z);
    ASSERT_EQ(p.page().width(), width);
    ASSERT_EQ(p.page().height(), height);

    const PageChange change = p.page().changed_since(before);
    ASSERT_FALSE(change.all) << "the whole page changed";
    const PageRect* part = &change.part;
    ASSERT_FALSE(part->empty());
    if (c.one_glyph) {
      EXPECT_LT(std::int64_t(part->w) * part->h, std::int64_t(width) * height / 8);
    }
    const int mx = int(std::lround(met->U0 * float(width))), my = int(std::lround(met->V0 * float(height)));
    EXPECT_TRUE(mx >= part->x && my >= part->y && mx < part->x + part->w && my < part->y + part->h);
    std::size_t moved = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= part->x && y >= part->y && x < part->x + part->w && y < part->y + part->h;
        const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
        moved += !inside && texels[at] != p.page().pixels()[at];
      }
    EXPECT_EQ(moved, 0u);
    const PageChange none = p.page().changed_since(p.host.font_atlas_generation());
    EXPECT_TRUE(!none.all && none.part.empty());
  }
}

// Faces too many for the page's room make it grow taller: the whole page
// changed, the glyphs there were keep their texels, and the text draws as a
// host that had all the faces from its first bake draws it.
TEST(Fonts, AFullGlyphPageGrowsAndDrawsTheSame) {
  const FontChoice large[] = {{FontFamily::Proportional, 40}, {FontFamily::Proportional, 48},
                              {FontFamily::Proportional, 56}, {FontFamily::Proportional, 64}};
  TextPage grown;
  if (!grown.ready()) GTEST_SKIP() << "inter-400 was not found when building";
  grown.host.set_fonts(grown.fonts.definitions);
  grown.draw("Size 12 MB");
  const std::uint64_t before = grown.host.font_atlas_generation();
  const std::int64_t area = std::int64_t(grown.page().width()) * grown.page().height();
  // Where each glyph of the body face lies, in texels.
  const auto texels_of = [&] {
    std::map<unsigned, std::array<long, 4>> out;
    const float w = float(grown.page().width()), h = float(grown.page().height());
    for (const auto& [ch, p] : glyph_places(grown.host.toolkit_font({FontFamily::Proportional, 13})))
      out[ch] = {std::lround(p[0] * w), std::lround(p[1] * h), std::lround(p[2] * w), std::lround(p[3] * h)};
    return out;
  };
  const auto texels = texels_of();
  grown.host.prepare_fonts(large);
  EXPECT_TRUE(grown.page().changed_since(before).all);
  EXPECT_GT(std::int64_t(grown.page().width()) * grown.page().height(), area);
  EXPECT_TRUE(texels_of() == texels);

  TextPage baked_at_once;
  baked_at_once.host.prepare_fonts(large);
  baked_at_once.host.set_fonts(baked_at_once.fonts.definitions);
  for (TextPage* p : {&grown, &baked_at_once})
    for (int frame = 0; frame < 2; ++frame) p->draw("Size 12 MB, big", 64);
  EXPECT_EQ(grown.host.toolkit_font({FontFamily::Proportional, 64})->FontSize, 64.0f);
  const std::vector<std::uint8_t> drawn = testing::rasterise_frame(grown.host, 320, 120);
  EXPECT_TRUE(drawn == testing::rasterise_frame(baked_at_once.host, 320, 120));
  if (const char* dir = std::getenv("PALVORO_UI_GALLERY")) testing::write_rgb_png(drawn, 320, 120, std::string(dir) + "/grown-page.png");
}

}  // namespace
}  // namespace palvoro::ui_kit
