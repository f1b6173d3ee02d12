#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ui-kit/src/host/font_atlas.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/install.h"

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

}  // namespace
}  // namespace palvoro::ui_kit
