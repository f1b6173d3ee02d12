#pragma once
// Our font system: a database of faces (loaded from files, from memory, or
// found through fontconfig), generic family names, a locale, font fallback
// by character, and a cache of rasterised glyphs. Shaping (HarfBuzz) and
// line layout live in layout.h; this file only knows faces and glyphs.
// One thread uses a font system at a time.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct hb_font_t hb_font_t;

namespace palvoro::text {

enum class Generic { Serif, SansSerif, Cursive, Fantasy, Monospace };

struct FaceInfo {
  std::string family;  // the typographic family when the font names one
  int weight = 400;    // from the OS/2 table
  bool italic = false;
};

// A rasterised glyph: a coverage mask (one byte a pixel) or a colour image
// (four bytes a pixel, RGBA, premultiplied), placed relative to the pen
// position on the baseline: `left` px right, `top` px up.
struct GlyphImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool color = false;
  std::vector<std::uint8_t> data;
};

struct FaceMetrics {
  float ascent = 0;   // px above the baseline
  float descent = 0;  // px below (positive)
};

class FontSystem {
 public:
  // An empty database with the default generic names and locale "en-US".
  FontSystem();
  ~FontSystem();
  FontSystem(const FontSystem&) = delete;
  FontSystem& operator=(const FontSystem&) = delete;

  // Every face of a font file (or collection); a file that cannot be read or
  // parsed adds nothing. Returns the number of faces added.
  std::size_t load_file(const std::filesystem::path& path);
  std::size_t load_data(std::shared_ptr<const std::string> bytes);
  // The installed fonts as fontconfig lists them (opened when first used).
  std::size_t load_system_fonts();
  // Only those of the installed fonts that lie in these files, opened when
  // first used like the rest.
  std::size_t load_system_fonts(std::span<const std::filesystem::path> files);

  std::size_t face_count() const { return faces_.size(); }
  const FaceInfo& face(std::size_t i) const;

  void set_generic(Generic g, std::string family);
  const std::string& generic(Generic g) const;
  void set_locale(std::string locale) { locale_ = std::move(locale); }
  const std::string& locale() const { return locale_; }

  // The face for a family (a real family or "serif", "sans-serif",
  // "monospace", "cursive", "fantasy") nearest to the weight and style. A
  // family that no face has is asked of fontconfig; with no answer the
  // first face of the database stands in. None only for an empty database.
  std::optional<std::size_t> match(std::string_view family, int weight, bool italic);

  bool has_glyph(std::size_t face, char32_t c);
  // A face holding `c`, preferring `preferred`; none when no face has it.
  std::optional<std::size_t> fallback_for(char32_t c, std::size_t preferred, int weight, bool italic);

  // The face's HarfBuzz font at `size` px (scale in 1/64 px).
  hb_font_t* hb_font(std::size_t face, float size);
  FaceMetrics metrics(std::size_t face, float size);
  const GlyphImage& glyph(std::size_t face, std::uint32_t glyph_id, float size);

 private:
  std::size_t load_system_fonts_in(const std::span<const std::filesystem::path>* only);
  struct Face;
  Face* open(std::size_t i);
  std::size_t add_faces_from(std::shared_ptr<const std::string> bytes, const std::filesystem::path& path);

  std::vector<std::unique_ptr<Face>> faces_;
  std::string generic_[5];
  std::string locale_ = "en-US";
  void* ft_ = nullptr;  // FT_Library
  std::unordered_map<std::uint64_t, GlyphImage> glyphs_;
  std::map<std::pair<char32_t, std::size_t>, std::optional<std::size_t>> fallback_cache_;
};

// The folder of the built-in font files carried with the program.
std::filesystem::path builtin_font_dir();
// Loads one built-in font ("Figtree-SemiBold", "JetBrainsMono-Medium", ...);
// false when it is missing.
bool load_builtin(FontSystem& fonts, std::string_view name);

}  // namespace palvoro::text
