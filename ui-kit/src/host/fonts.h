// The kit's typefaces: the fonts built into the program, the named families
// with their fallback order, and the lookups widgets choose fonts with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// The family's name in the font definitions.
std::string_view family_name(FontFamily f);

// One registered font: its bytes (built in, or read from a system file) and
// the variation coordinates of an instance of a variable font.
struct FontSource {
  std::span<const unsigned char> data;
  std::vector<std::pair<std::string, float>> variations;  // axis tag, value
  // A colour emoji face: it gives only the characters shown as emoji, so
  // that they come in colour even where a face before it has a plain one.
  bool emoji = false;
};

struct FontDefinitions {
  std::map<std::string, FontSource> fonts;
  // Each family's fonts in fallback order: a glyph comes from the first that has it.
  std::map<std::string, std::vector<std::string>> families;
};

struct BuiltFonts {
  FontDefinitions definitions;
  bool system_text_found = false;
  bool system_mono_found = false;
};

// The name of the toolkit's own built-in font, the last resort in every list.
inline constexpr std::string_view kToolkitDefaultFont = "toolkit-default";

// Unless `no_system_fonts`, every text family ends with the installed faces
// that the desktop names for the characters our own faces lack (emoji,
// other scripts), so that whatever the machine has a font for is drawn.
BuiltFonts build_fonts(bool no_system_fonts);
// As above with the two system font paths and the fallback faces given;
// the bytes read are kept alive for the process.
BuiltFonts build_fonts_from(bool no_system_fonts, const std::string& text_path, const std::string& mono_path,
                            std::span<const std::filesystem::path> fallback_files = {});

// Whether bytes begin like a TrueType or OpenType font file.
bool looks_like_font(std::span<const unsigned char> bytes);

FontChoice font(int weight, float size);
FontChoice mono_font(float size, bool medium);
FontChoice icon_font(float size);
FontChoice icon_fill_font(float size);

// Named text styles.
enum class TextStyle { Small, Body, Monospace, Button, Heading, Caption, SmallLabel, Title, Headline, Display };
FontChoice text_style(TextStyle style);

struct TextSection {
  std::string text;
  float leading_space = 0;
  FontChoice font;
  Color color;
  float letter_spacing = 0;  // added after every character, in points
  friend bool operator==(const TextSection&, const TextSection&) = default;
};

// A text description: sections set one after another.
struct TextLayout {
  std::vector<TextSection> sections;
  float wrap_width = 0;  // 0: no limit
  std::string overflow = "…";
  int max_rows = 0;       // 0: no limit; the last row kept ends with `overflow`
  bool break_anywhere = false;  // wrap inside words too, not only at spaces
  float halign = 0;       // 0 left, 0.5 centred, 1 right within the widest row
  // Builds a one-section layout.
  static TextLayout single(std::string text, FontChoice font, Color color, float wrap_width = 0, int max_rows = 0);
  friend bool operator==(const TextLayout&, const TextLayout&) = default;
};

// One placed character of a galley.
struct GalleyGlyph {
  char32_t ch = 0;
  Rect rect;           // its advance box (row height tall), relative to the galley
  int section = 0;
  std::size_t byte = 0;  // offset of the character in its section's text
};

struct GalleyRow {
  Rect rect;           // relative to the galley's top left
  std::size_t first = 0, count = 0;  // glyph range
  float baseline = 0;  // from the row's top
};

// A laid-out text: rows of placed characters, ready to paint.
struct Galley {
  TextLayout layout;
  std::vector<GalleyGlyph> glyphs;
  std::vector<GalleyRow> rows;
  Vec2 size;          // the rows' bounds
  Rect ink;           // the painted glyphs' bounds (empty when nothing paints)
  bool elided = false;  // text was cut at the row limit or width
  std::string text() const;  // what the rows show, overflow mark included
};

// Lays a text out with the host's fonts; works outside a frame too.
Galley layout_galley(Host& host, const TextLayout& layout);
// The same, kept by the host: a text shown every frame is laid out once and
// again only when the fonts change. The galley stays valid while held.
std::shared_ptr<const Galley> cached_galley(Host& host, const TextLayout& layout);


}  // namespace palvoro::ui_kit
