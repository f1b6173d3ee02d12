/*
 * Keeps a list of font faces and answers which face suits a family or character, and what a glyph
 * looks like at a given size. Files and memory blocks are parsed on loading, while system fonts
 * are listed from fontconfig's data and read by open() on first need. Faces are only appended
 * until destruction, so an index stays valid and serves as the handle between match(),
 * fallback_for(), hb_font() and glyph(). Glyph images and fallback answers are cached, and even
 * lookups can open files and change face state.
 */
#include "compositor/src/text/font_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "platform/src/process.h"

#ifndef PALVORO_FONT_DIR
#define PALVORO_FONT_DIR ""
#endif

namespace palvoro::text {

// One entry of the database, either fully opened or known only by path, index and charset.
// FreeType and HarfBuzz both read straight from `bytes`, so that buffer must live as long as their
// handles.
struct FontSystem::Face {
  FaceInfo info;
  std::filesystem::path path;
  int index = 0;
  std::shared_ptr<const std::string> bytes;  // null until opened (system fonts)
  FcCharSet* charset = nullptr;              // fontconfig's, for system fonts
  FT_Face ft = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb = nullptr;
  // The size last set on `hb`; -1 makes the first ordinary request set the scale.
  float hb_size = -1;
  // Set when opening fails and never cleared, so a bad file is not read again on each lookup.
  bool broken = false;
  bool color = false;  // colour glyphs (emoji)

  // The body runs before the members are destroyed, so the font bytes are still there while the
  // handles that point into them are released.
  ~Face() {
    if (hb) hb_font_destroy(hb);
    if (hb_face) hb_face_destroy(hb_face);
    if (ft) FT_Done_Face(ft);
    if (charset) FcCharSetDestroy(charset);
  }
};

namespace {

FT_Library lib(void* p) { return static_cast<FT_Library>(p); }

// The typographic family (name 16) when the font has one, else FreeType's.
std::string family_of(FT_Face f) {
  const FT_UInt n = FT_Get_Sfnt_Name_Count(f);
  for (FT_UInt i = 0; i < n; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(f, i, &name) != 0) continue;
    if (name.name_id != 16 || name.platform_id != TT_PLATFORM_MICROSOFT) continue;
    // Microsoft names are big-endian UTF-16.
    std::u16string units;
    // Testing k + 1 leaves out an odd trailing byte. The pair 0x00 0x41 becomes 0x0041, the letter
    // 'A'.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2) {
      units.push_back(char16_t((unsigned(name.string[k]) << 8) | name.string[k + 1]));
    }
    std::string out = unicode::from_utf16(units);
    if (!out.empty()) return out;
  }
  return f->family_name ? f->family_name : "";
}

FaceInfo info_of(FT_Face f) {
  FaceInfo info;
  info.family = family_of(f);
  // A weight of 0 in the table counts as absent, and the bold flag then decides between 700 and
  // 400.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2)); os2 && os2->usWeightClass > 0) {
    info.weight = os2->usWeightClass;
  } else {
    info.weight = (f->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  }
  info.italic = (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  return info;
}

// Ignores case for ASCII letters only; bytes of other UTF-8 characters must match exactly.
bool same_family(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lo = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lo(a[i]) != lo(b[i])) return false;
  }
  return true;
}

}  // namespace

FontSystem::FontSystem() {
  FT_Library l = nullptr;
  FT_Init_FreeType(&l);
  ft_ = l;
  // The array is indexed by the enum's value, so a new Generic needs a larger array as well as a
  // default here.
  generic_[int(Generic::Serif)] = "Times New Roman";
  generic_[int(Generic::SansSerif)] = "Arial";
  generic_[int(Generic::Cursive)] = "Comic Sans MS";
  generic_[int(Generic::Fantasy)] = "Impact";
  generic_[int(Generic::Monospace)] = "Courier New";
}

// Faces go first because FT_Done_FreeType also destroys the faces still open in the library;
// releasing them afterwards would touch freed memory.
FontSystem::~FontSystem() {
  faces_.clear();
  if (ft_) FT_Done_FreeType(lib(ft_));
}

// An index past the end throws std::out_of_range. The reference survives later loads, since each
// Face is a separate heap object and only the pointers move when the vector grows.
const FaceInfo& FontSystem::face(std::size_t i) const { return faces_.at(i)->info; }

void FontSystem::set_generic(Generic g, std::string family) { generic_[int(g)] = std::move(family); }
const std::string& FontSystem::generic(Generic g) const { return generic_[int(g)]; }

// Opens the first face just to learn how many the data holds, then opens each by index. All faces
// of a collection share one buffer through the shared_ptr.
std::size_t FontSystem::add_faces_from(std::shared_ptr<const std::string> bytes, const std::filesystem::path& path) {
  if (!ft_ || !bytes || bytes->empty()) return 0;
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(lib(ft_), reinterpret_cast<const FT_Byte*>(bytes->data()), FT_Long(bytes->size()), 0,
                         &probe) != 0) {
    return 0;
  }
  // Limits how many faces one file can add: a collection of 70 adds at most its first 64.
  const FT_Long count = std::clamp<FT_Long>(probe->num_faces, 1, 64);
  FT_Done_Face(probe);
  std::size_t added = 0;
  for (FT_Long i = 0; i < count; ++i) {
    FT_Face f = nullptr;
    if (FT_New_Memory_Face(lib(ft_), reinterpret_cast<const FT_Byte*>(bytes->data()), FT_Long(bytes->size()), i,
                           &f) != 0) {
      // One unreadable face does not stop the rest of the collection from loading.
      continue;
    }
    auto face = std::make_unique<Face>();
    face->info = info_of(f);
    face->path = path;
    face->index = int(i);
    face->bytes = bytes;
    face->ft = f;
    face->color = FT_HAS_COLOR(f);
    // The blob refers to the bytes without copying them. Destroying it below only drops this
    // reference, as the HarfBuzz face holds its own.
    hb_blob_t* blob = hb_blob_create(bytes->data(), unsigned(bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face->hb_face = hb_face_create(blob, unsigned(i));
    hb_blob_destroy(blob);
    face->hb = hb_font_create(face->hb_face);
    // HarfBuzz reads advances and extents from the font tables itself, so the sizes glyph() sets
    // on the FreeType face do not affect shaping.
    hb_ot_font_set_funcs(face->hb);
    faces_.push_back(std::move(face));
    ++added;
  }
  // A character cached as having no face, or a poorer one, may be covered by the faces just added.
  fallback_cache_.clear();
  return added;
}

std::size_t FontSystem::load_file(const std::filesystem::path& path) {
  fsutil::ReadOptions options;
  options.max_bytes = 64ull << 20;
  auto bytes = fsutil::read_file(path, options);
  if (!bytes) return 0;
  return add_faces_from(std::make_shared<const std::string>(std::move(*bytes)), path);
}

std::size_t FontSystem::load_data(std::shared_ptr<const std::string> bytes) { return add_faces_from(std::move(bytes), {}); }

std::size_t FontSystem::load_system_fonts() { return load_system_fonts_in(nullptr); }

std::size_t FontSystem::load_system_fonts(std::span<const std::filesystem::path> files) {
  // An empty list means no fonts, whereas a null pointer passed on means no filter.
  return files.empty() ? 0 : load_system_fonts_in(&files);
}

// Records what fontconfig knows about each font without opening its file. The strings are copied
// and the charset gets its own reference, because the patterns are destroyed before returning.
std::size_t FontSystem::load_system_fonts_in(const std::span<const std::filesystem::path>* only) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return 0;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_CHARSET, FC_COLOR, nullptr);
  FcFontSet* set = FcFontList(config, pattern, os);
  std::size_t added = 0;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
    // Paths are compared by their text, so a symlink or relative spelling of the same file does
    // not match.
    if (only && std::find(only->begin(), only->end(), std::filesystem::path(reinterpret_cast<const char*>(file))) ==
                    only->end())
      continue;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    FcPatternGetString(p, FC_FAMILY, 0, &family);
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    FcBool color = FcFalse;
    FcPatternGetBool(p, FC_COLOR, 0, &color);
    auto face = std::make_unique<Face>();
    face->path = reinterpret_cast<const char*>(file);
    face->index = index;
    face->info.family = family ? reinterpret_cast<const char*>(family) : "";
    // Fontconfig has its own weight scale, on which bold is 200; converting gives the 700 that the
    // scores in match() expect.
    face->info.weight = FcWeightToOpenType(weight);
    face->info.italic = slant != FC_SLANT_ROMAN;
    face->color = color == FcTrue;
    FcCharSet* cs = nullptr;
    if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch && cs) face->charset = FcCharSetCopy(cs);
    faces_.push_back(std::move(face));
    ++added;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  fallback_cache_.clear();
  return added;
}

// Makes a face ready for FreeType and HarfBuzz, reading its file the first time. Returns null for
// a face that failed now or earlier, so callers test the result. Faces added from files or memory
// already have `ft` set and return at once.
FontSystem::Face* FontSystem::open(std::size_t i) {
  Face* f = faces_.at(i).get();
  if (f->ft || f->broken) return f->broken ? nullptr : f;
  fsutil::ReadOptions options;
  options.max_bytes = 256ull << 20;
  auto bytes = fsutil::read_file(f->path, options);
  if (!bytes) {
    f->broken = true;
    return nullptr;
  }
  f->bytes = std::make_shared<const std::string>(std::move(*bytes));
  if (FT_New_Memory_Face(lib(ft_), reinterpret_cast<const FT_Byte*>(f->bytes->data()), FT_Long(f->bytes->size()),
                         f->index, &f->ft) != 0) {
    f->ft = nullptr;
    f->broken = true;
    return nullptr;
  }
  hb_blob_t* blob = hb_blob_create(f->bytes->data(), unsigned(f->bytes->size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  f->hb_face = hb_face_create(blob, unsigned(f->index));
  hb_blob_destroy(blob);
  f->hb = hb_font_create(f->hb_face);
  hb_ot_font_set_funcs(f->hb);
  return f;
}

// Tries the family by name, then the family fontconfig substitutes for it, then the closest weight
// and style in the whole database. A generic keyword is first replaced by the name configured for
// it.
std::optional<std::size_t> FontSystem::match(std::string_view family, int weight, bool italic) {
  if (faces_.empty()) return std::nullopt;
  std::string name(family);
  std::optional<Generic> generic;
  if (same_family(family, "serif")) generic = Generic::Serif;
  else if (same_family(family, "sans-serif")) generic = Generic::SansSerif;
  else if (same_family(family, "monospace")) generic = Generic::Monospace;
  else if (same_family(family, "cursive")) generic = Generic::Cursive;
  else if (same_family(family, "fantasy")) generic = Generic::Fantasy;
  if (generic) name = generic_[int(*generic)];

  auto best_of = [&](std::string_view fam) -> std::optional<std::size_t> {
    std::optional<std::size_t> best;
    int best_score = INT32_MAX;
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      const FaceInfo& fi = faces_[i]->info;
      if (!same_family(fi.family, fam) || faces_[i]->broken) continue;
      // A wrong slant costs 1000, which outweighs usual weight differences: for upright 600, an
      // upright 700 scores 100 and beats an italic 600 at 1000. On a tie the face loaded earlier
      // stays.
      const int score = std::abs(fi.weight - weight) + (fi.italic != italic ? 1000 : 0);
      if (score < best_score) {
        best_score = score;
        best = i;
      }
    }
    return best;
  };
  if (auto b = best_of(name)) return b;
  // Not in the database under that name: ask fontconfig which installed font
  // stands in for it, and use that face when we hold it.
  if (FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(
          (generic ? std::string(family) : name).c_str()))) {
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult r;
    FcPattern* m = FcFontMatch(nullptr, p, &r);
    if (m) {
      FcChar8* fam = nullptr;
      if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch && fam) {
        // `fam` points into the matched pattern, so the search runs before that pattern is
        // destroyed.
        if (auto b = best_of(reinterpret_cast<const char*>(fam))) {
          FcPatternDestroy(m);
          FcPatternDestroy(p);
          return b;
        }
      }
      FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
  }
  // Nearest weight among every face.
  std::size_t best = 0;
  int best_score = INT32_MAX;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const int score = std::abs(faces_[i]->info.weight - weight) + (faces_[i]->info.italic != italic ? 1000 : 0);
    if (score < best_score) {
      best_score = score;
      best = i;
    }
  }
  return best;
}

bool FontSystem::has_glyph(std::size_t i, char32_t c) {
  Face* f = faces_.at(i).get();
  // Fontconfig's charset answers for a system font without reading its file; once the face is
  // open, its own character map is asked.
  if (!f->ft && f->charset) return FcCharSetHasChar(f->charset, FcChar32(c));
  f = open(i);
  return f && FT_Get_Char_Index(f->ft, FT_ULong(c)) != 0;
}

std::optional<std::size_t> FontSystem::fallback_for(char32_t c, std::size_t preferred, int weight, bool italic) {
  // A preferred face that has the character wins outright, even for an emoji it can only draw
  // without colour.
  if (preferred < faces_.size() && has_glyph(preferred, c)) return preferred;
  const auto key = std::pair{c, preferred};
  if (auto it = fallback_cache_.find(key); it != fallback_cache_.end()) return it->second;
  std::optional<std::size_t> best;
  int best_score = INT32_MAX;
  const std::string& pref_family = preferred < faces_.size() ? faces_[preferred]->info.family : std::string();
  // Characters shown as emoji by default look for a colour face first.
  const bool emoji = u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION);
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (faces_[i]->broken) continue;
    const FaceInfo& fi = faces_[i]->info;
    // The penalties rank colour above family, family above slant, and slant above weight. For an
    // emoji, a colour face of another family costs 10000 and beats a plain face of the preferred
    // family at 20000.
    int score = std::abs(fi.weight - weight) + (fi.italic != italic ? 1000 : 0) + (fi.family == pref_family ? 0 : 10000) +
                (emoji && !faces_[i]->color ? 20000 : 0);
    // The score is checked first because has_glyph() may have to open a font file.
    if (score >= best_score) continue;
    if (!has_glyph(i, c)) continue;
    best_score = score;
    best = i;
  }
  // A failed search is stored too, so a character that no face holds is not searched for again
  // until fonts are loaded.
  fallback_cache_[key] = best;
  return best;
}

// Each face has a single HarfBuzz font, whose scale is changed in place. A pointer obtained for 12
// px therefore works at 20 px once this is called with 20, so finish with one size before asking
// for another. The face keeps ownership.
hb_font_t* FontSystem::hb_font(std::size_t i, float size) {
  Face* f = open(i);
  if (!f) return nullptr;
  if (f->hb_size != size) {
    const int s = int(std::lround(size * 64));
    hb_font_set_scale(f->hb, s, s);
    f->hb_size = size;
  }
  return f->hb;
}

FaceMetrics FontSystem::metrics(std::size_t i, float size) {
  hb_font_t* font = hb_font(i, size);
  // A face that cannot be opened still gets usable line metrics: at 20 px, 16 above the baseline
  // and 4 below.
  if (!font) return {size * 0.8f, size * 0.2f};
  hb_font_extents_t e{};
  hb_font_get_h_extents(font, &e);
  // Extents come in 1/64 px with a negative descender, so -256 becomes a descent of 4 px.
  return {float(e.ascender) / 64.0f, float(-e.descender) / 64.0f};
}

// Rasterises a glyph on first request and returns the cached image afterwards. The reference stays
// valid as other glyphs are added, since unordered_map does not move its elements. Width and
// height of 0 mean there is nothing to draw.
const GlyphImage& FontSystem::glyph(std::size_t i, std::uint32_t glyph_id, float size) {
  static const GlyphImage kEmpty;
  // Sizes are cached in steps of 1/16 px: 16 and 16.02 both give 256 and share the image made for
  // whichever came first.
  const std::uint64_t q = std::uint64_t(std::lround(std::max(size, 0.0f) * 16)) & 0xFFFFF;
  // The size takes the low 20 bits, the glyph id the next 32, and the face index starts at bit 52,
  // so the parts do not overlap.
  const std::uint64_t key = (std::uint64_t(i) << 52) ^ (std::uint64_t(glyph_id) << 20) ^ q;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  // The empty entry goes in before any work, so each early return below leaves a cached blank and
  // the failure is not repeated.
  GlyphImage& out = glyphs_[key];
  Face* f = open(i);
  if (!f || size <= 0) return out;
  FT_Face ft = f->ft;
  float scale = 1;
  if (FT_IS_SCALABLE(ft)) {
    if (FT_Set_Char_Size(ft, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) != 0) return out;
  } else if (ft->num_fixed_sizes > 0) {
    // Bitmap-only faces (colour emoji): the nearest strike, scaled below.
    int best = 0;
    for (int s = 1; s < ft->num_fixed_sizes; ++s) {
      if (std::abs(ft->available_sizes[s].y_ppem / 64.0 - size) < std::abs(ft->available_sizes[best].y_ppem / 64.0 - size)) {
        best = s;
      }
    }
    if (FT_Select_Size(ft, best) != 0) return out;
    // Asking for 32 px from a 128 px strike gives 0.25.
    scale = size / float(ft->available_sizes[best].y_ppem / 64.0);
  } else {
    return out;
  }
  if (FT_Load_Glyph(ft, glyph_id, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING | FT_LOAD_COLOR) != 0) return out;
  if (ft->glyph->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return out;
  }
  const FT_Bitmap& bm = ft->glyph->bitmap;
  const int w = int(bm.width), h = int(bm.rows);
  if (w <= 0 || h <= 0) return out;
  GlyphImage src;
  src.left = ft->glyph->bitmap_left;
  src.top = ft->glyph->bitmap_top;
  src.width = w;
  src.height = h;
  if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
    src.color = true;
    src.data.resize(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* row = bm.buffer + std::ptrdiff_t(y) * bm.pitch;
      for (int x = 0; x < w; ++x) {
        std::uint8_t* d = &src.data[(std::size_t(y) * w + x) * 4];
        // FreeType stores colour pixels as premultiplied BGRA; swapping red and blue gives the
        // RGBA that GlyphImage promises.
        d[0] = row[x * 4 + 2];
        d[1] = row[x * 4 + 1];
        d[2] = row[x * 4 + 0];
        d[3] = row[x * 4 + 3];
      }
    }
  } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
    src.data.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) std::memcpy(&src.data[std::size_t(y) * w], bm.buffer + std::ptrdiff_t(y) * bm.pitch, std::size_t(w));
  } else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
    src.data.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Eight pixels share a byte, leftmost in the highest bit: x = 10 reads byte 1 shifted
        // right by 5. Set bits become full coverage.
        src.data[std::size_t(y) * w + x] = ((bm.buffer[std::ptrdiff_t(y) * bm.pitch + x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
      }
    }
  } else {
    return out;
  }
  if (scale == 1) {
    out = std::move(src);
    return out;
  }
  // Box-filter a strike bitmap down (or nearest up) to the wanted size.
  const int nw = std::max(1, int(std::lround(w * scale))), nh = std::max(1, int(std::lround(h * scale)));
  const int ch = src.color ? 4 : 1;
  out.color = src.color;
  out.width = nw;
  out.height = nh;
  // The offsets shrink or grow with the image, so the glyph keeps its place relative to the pen.
  out.left = int(std::lround(src.left * scale));
  out.top = int(std::lround(src.top * scale));
  out.data.assign(std::size_t(nw) * nh * ch, 0);
  for (int y = 0; y < nh; ++y) {
    // Maps an output row to the source rows it covers, at least one. At scale 0.25, row 2 averages
    // rows 8 to 11; at scale 2, row 3 reads only row 1.
    const int y0 = int(y / scale), y1 = std::max(y0 + 1, std::min(h, int((y + 1) / scale)));
    for (int x = 0; x < nw; ++x) {
      const int x0 = int(x / scale), x1 = std::max(x0 + 1, std::min(w, int((x + 1) / scale)));
      for (int c = 0; c < ch; ++c) {
        unsigned sum = 0, n = 0;
        for (int yy = y0; yy < y1 && yy < h; ++yy) {
          // Channels are averaged separately, which is correct for colour because the pixels are
          // premultiplied by alpha.
          for (int xx = x0; xx < x1 && xx < w; ++xx, ++n) sum += src.data[(std::size_t(yy) * w + xx) * ch + c];
        }
        out.data[(std::size_t(y) * nw + x) * ch + c] = std::uint8_t(n ? sum / n : 0);
      }
    }
  }
  return out;
}

// The environment variable is read on each call and comes first. The installed folder is looked up
// once, so one created later in the run is not noticed.
std::filesystem::path builtin_font_dir() {
  if (const char* env = std::getenv("PALVORO_FONT_DIR"); env && *env) return env;
  // An installed (or unpacked) copy carries its fonts in its data folder; a
  // build tree's programs read the folder the build fetched them into.
  static const std::optional<std::filesystem::path> installed = [] {
    auto data = platform::program_data_dir();
    std::error_code ec;
    if (data && std::filesystem::is_directory(*data / "fonts", ec)) return std::optional(*data / "fonts");
    return std::optional<std::filesystem::path>();
  }();
  if (installed) return *installed;
  return PALVORO_FONT_DIR;
}

bool load_builtin(FontSystem& fonts, std::string_view name) {
  const std::filesystem::path dir = builtin_font_dir();
  for (const char* ext : {".ttf", ".otf"}) {
    std::error_code ec;
    const std::filesystem::path file = dir / (std::string(name) + ext);
    // The first extension that exists decides the result: if the .ttf is there but does not load,
    // the .otf is not tried.
    if (std::filesystem::exists(file, ec)) return fonts.load_file(file) > 0;
  }
  return false;
}

}  // namespace palvoro::text
