/*
 * Reads em-relative metrics from font bytes in one call, or keeps a face open to look up glyphs
 * and rasterise them through FreeType. FreeType reads the caller's memory in place, so the bytes
 * must stay valid while a face is open. An OutlineFace owns its own library handle and shares no
 * state with other faces.
 */
#include "compositor/src/text/face_probe.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace palvoro::text {

namespace {

struct Library {
  FT_Library lib = nullptr;
  Library() { FT_Init_FreeType(&lib); }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
};

}  // namespace

// The library object is declared before the face is opened, so each early return still releases
// it.
std::optional<EmMetrics> em_metrics(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return std::nullopt;
  Library l;
  FT_Face f = nullptr;
  if (!l.lib || FT_New_Memory_Face(l.lib, bytes.data(), FT_Long(bytes.size()), 0, &f) != 0) return std::nullopt;
  const double upem = f->units_per_EM == 0 ? 1.0 : double(f->units_per_EM);
  EmMetrics m;
  // The horizontal header's values, as shaping engines read them.
  const auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  if (hhea) {
    m.ascent = hhea->Ascender / upem;
    m.descent = hhea->Descender / upem;
    m.line_gap = hhea->Line_Gap / upem;
  } else {
    m.ascent = f->ascender / upem;
    m.descent = f->descender / upem;
    // FreeType's height spans ascent, descent and gap, and the descender is negative. With height
    // 1200, ascender 900, descender -250 and 1000 units per em, the gap is 50 / 1000 = 0.05.
    m.line_gap = std::max(0.0, (f->height - f->ascender + f->descender) / upem);
  }
  const auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  // The capital height field exists only from version 2 of the OS/2 table. The table belongs to
  // the face, so it is read before FT_Done_Face.
  if (os2 && os2->version >= 2 && os2->sCapHeight != 0) m.cap_height = os2->sCapHeight / upem;
  FT_Done_Face(f);
  return m;
}

std::unique_ptr<OutlineFace> OutlineFace::open(std::span<const unsigned char> bytes) {
  if (bytes.empty()) return nullptr;
  // Handles are stored in the object as soon as they exist, so a later failure releases them
  // through the destructor.
  std::unique_ptr<OutlineFace> face(new OutlineFace());
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return nullptr;
  face->library_ = lib;
  FT_Face f = nullptr;
  if (FT_New_Memory_Face(lib, bytes.data(), FT_Long(bytes.size()), 0, &f) != 0) return nullptr;
  face->face_ = f;
  for (FT_Int i = 0; i < f->num_charmaps; ++i) {
    if (f->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) face->has_symbol_map_ = true;
  }
  return face;
}

OutlineFace::~OutlineFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::uint32_t OutlineFace::glyph_for(char32_t cp) {
  FT_Face f = static_cast<FT_Face>(face_);
  if (FT_Select_Charmap(f, FT_ENCODING_UNICODE) == 0) {
    if (const FT_UInt g = FT_Get_Char_Index(f, FT_ULong(cp))) return g;
  }
  // Symbol fonts place their codes in a private range: 'A' (0x41) is looked up as 0xF041.
  if (cp <= 0xFF && has_symbol_map_ && FT_Select_Charmap(f, FT_ENCODING_MS_SYMBOL) == 0) {
    const FT_UInt g = FT_Get_Char_Index(f, FT_ULong(0xF000 + cp));
    FT_Select_Charmap(f, FT_ENCODING_UNICODE);
    if (g) return g;
  }
  return 0;
}

std::optional<CoverageBitmap> OutlineFace::render(std::uint32_t glyph, double size_px) {
  FT_Face f = static_cast<FT_Face>(face_);
  // NaN and infinity become 0 and give no image; larger sizes are capped at 4096 px.
  const double size = std::isfinite(size_px) ? std::clamp(size_px, 0.0, 4096.0) : 0.0;
  if (!(size > 0)) return std::nullopt;
  // At 72 dpi a point equals a pixel, so 13.5 px is passed as 864 sixty-fourths.
  if (FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) != 0) return std::nullopt;
  if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
  if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
  const FT_Bitmap& bm = f->glyph->bitmap;
  if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
  CoverageBitmap out;
  out.width = bm.width;
  out.height = bm.rows;
  out.coverage.resize(std::size_t(bm.width) * bm.rows);
  for (unsigned y = 0; y < bm.rows; ++y) {
    // Rows are copied one by one because the pitch can differ from the width. The glyph slot is
    // reused by the next load, so the pixels cannot stay there.
    std::memcpy(&out.coverage[std::size_t(y) * bm.width], bm.buffer + std::ptrdiff_t(y) * bm.pitch, bm.width);
  }
  return out;
}

}  // namespace palvoro::text
