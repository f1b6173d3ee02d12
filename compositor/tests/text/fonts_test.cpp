#include "compositor/src/text/fonts.h"

#include <gtest/gtest.h>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "base/testing/testing.h"
#include "compositor/src/text/font_system.h"

namespace palvoro {
namespace {

class Fonts : public test::TempDirTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(text::builtin_font_dir() / "Figtree-SemiBold.ttf")) {
      GTEST_SKIP() << "the built-in fonts were not fetched";
    }
  }
};

TEST_F(Fonts, KeycapsUseTheInstalledFonts) {
  // The desktop's own fonts, whatever another system's font folder holds.
  std::filesystem::create_directories(path("Fonts"));
  std::filesystem::copy_file(text::builtin_font_dir() / "JetBrainsMono-Medium.ttf", path("Fonts") / "segoeui.ttf");
  test::ScopedEnv windir("WINDIR", dir().string());
  const OverlayTextRenderer r = overlay_fonts::create();
  EXPECT_FALSE(r.family);
  EXPECT_EQ(r.text_family(), "sans-serif");
  EXPECT_EQ(r.fonts->generic(text::Generic::SansSerif), "Arial");
  EXPECT_GT(r.fonts->face_count(), 0u);
  EXPECT_TRUE(r.fonts->match("sans-serif", 500, false));
}

// Cards are set in the built-in faces; the installed faces the desktop names
// stand in only for characters those lack (an emoji in colour, Hebrew).
TEST_F(Fonts, CardTextUsesTheBuiltInFacesAndTheInstalledOnesForWhatTheyLack) {
  const auto db = card_fonts::create();
  ASSERT_GE(db->face_count(), 7u);
  // The cards' Inter Medium is carried: no other face stands in for it.
  const auto inter = db->match("Inter", 500, false);
  ASSERT_TRUE(inter);
  EXPECT_EQ(db->face(*inter).family, "Inter");
  EXPECT_EQ(db->face(*inter).weight, 500);
  const auto semibold = db->match("Figtree", 600, false);
  ASSERT_TRUE(semibold);
  EXPECT_EQ(db->face(*semibold).weight, 600);
  const auto sans = db->match("sans-serif", 800, false);
  ASSERT_TRUE(sans);
  EXPECT_EQ(db->face(*sans).family, "Figtree");
  EXPECT_EQ(db->face(*sans).weight, 800);
  // Latin stays in Figtree; what it lacks comes from an installed face.
  EXPECT_EQ(db->fallback_for(U'A', *sans, 800, false), sans);
  const auto rocket = db->fallback_for(U'\U0001F680', *sans, 800, false);
  const auto shin = db->fallback_for(U'\u05E9', *sans, 800, false);
  if (!std::filesystem::exists("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"))
    GTEST_SKIP() << "no colour emoji face installed";
  ASSERT_TRUE(rocket);
  EXPECT_NE(db->face(*rocket).family.find("Emoji"), std::string::npos) << db->face(*rocket).family;
  EXPECT_TRUE(db->has_glyph(*rocket, U'\U0001F680'));
  ASSERT_TRUE(shin);
  EXPECT_NE(db->face(*shin).family, "Figtree");
}

TEST_F(Fonts, CaptionsHaveInstalledAndBuiltInFaces) {
  const auto db = captions::new_font_system();
  EXPECT_TRUE(db->match("Figtree", 600, false));
  EXPECT_EQ(db->generic(text::Generic::Serif), "Times New Roman");
  // The serif family resolves to an installed face through fontconfig.
  const auto serif = db->match("serif", 600, false);
  ASSERT_TRUE(serif);
  EXPECT_NE(db->face(*serif).family, "Figtree");
}

std::uint32_t be(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + std::size_t(i)]);
  return v;
}
void put_be(std::string& s, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// The font with its name table replaced by one that names the family
// (name 1) and the typographic family (name 16) in big-endian UTF-16.
std::string with_family_names(const std::string& font, std::u16string_view family, std::u16string_view typographic) {
  std::string name;
  put_be(name, 0, 2);       // format
  put_be(name, 2, 2);       // records
  put_be(name, 6 + 24, 2);  // where the strings start
  std::string strings;
  for (const auto& [id, text] : {std::pair{1u, family}, std::pair{16u, typographic}}) {
    for (std::uint32_t v : {3u, 1u, 0x409u, id, std::uint32_t(text.size() * 2), std::uint32_t(strings.size())}) {
      put_be(name, v, 2);
    }
    for (char16_t c : text) put_be(strings, c, 2);
  }
  name += strings;

  const std::uint32_t tables = be(font, 4, 2);
  std::string out = font.substr(0, 12 + 16 * std::size_t(tables));
  std::string data;
  for (std::uint32_t t = 0; t < tables; ++t) {
    const std::size_t rec = 12 + 16 * std::size_t(t);
    const bool is_name = font.compare(rec, 4, "name") == 0;
    const std::string body = is_name ? name : font.substr(be(font, rec + 8, 4), be(font, rec + 12, 4));
    const std::uint32_t at = std::uint32_t(out.size() + data.size());
    for (int i = 0; i < 4; ++i) out[rec + 8 + std::size_t(i)] = char((at >> (8 * (3 - i))) & 0xFF);
    for (int i = 0; i < 4; ++i) out[rec + 12 + std::size_t(i)] = char((body.size() >> (8 * (3 - i))) & 0xFF);
    data += body;
    data.append((4 - data.size() % 4) % 4, '\0');
  }
  return out + data;
}

TEST_F(Fonts, FamilyNamesBeyondTheFirstPlaneStayValidText) {
  auto font = fsutil::read_file(text::builtin_font_dir() / "Figtree-SemiBold.ttf");
  ASSERT_TRUE(font);
  struct Case {
    std::u16string typographic;
    std::string family;
  };
  const Case cases[] = {
      {u"Rocket \U0001F680 Sans", "Rocket \xF0\x9F\x9A\x80 Sans"},
      {u"\U00020BB7 Mincho", "\xF0\xA0\xAE\xB7 Mincho"},
      {u"Caf\u00E9", "Caf\xC3\xA9"},
      {std::u16string(u"Half ") + char16_t(0xD83D), "Half \xEF\xBF\xBD"},  // a cut pair is replaced, not copied
  };
  for (const Case& c : cases) {
    text::FontSystem fonts;
    ASSERT_EQ(fonts.load_data(std::make_shared<const std::string>(with_family_names(*font, u"Plain", c.typographic))),
              1u);
    const std::string& got = fonts.face(0).family;
    EXPECT_TRUE(unicode::is_valid_utf8(got)) << c.family;
    EXPECT_EQ(got, c.family);
  }
}

}  // namespace
}  // namespace palvoro
