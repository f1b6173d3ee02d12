// The kit's typefaces: the fonts built into the program, the named families
// with their fallback order, and the lookups widgets choose fonts with.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui-kit/src/host.h"

namespace palvoro::ui_kit {

enum class FontFamily { Proportional, Medium, SemiBold, Bold, ExtraBold, Monospace, MonoMedium, Icons, IconsFill };

// The family's name in the font definitions.
std::string_view family_name(FontFamily f);

struct FontChoice {
  FontFamily family = FontFamily::Proportional;
  float size = 13;
  friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

// One registered font: its bytes (built in, or read from a system file) and
// the variation coordinates of an instance of a variable font.
struct FontSource {
  std::span<const unsigned char> data;
  std::vector<std::pair<std::string, float>> variations;  // axis tag, value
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

BuiltFonts build_fonts(bool no_system_fonts);
// As above with the two system font paths given; the bytes read are kept
// alive for the process.
BuiltFonts build_fonts_from(bool no_system_fonts, const std::string& text_path, const std::string& mono_path);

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
};

// A laid-out text description: sections drawn one after another.
struct TextLayout {
  std::vector<TextSection> sections;
  float wrap_width = 0;  // 0: no limit
  std::string overflow = "…";
};

// Lays a text out so that every digit takes the same width (the widest
// digit's advance). Needs an open frame.
TextLayout tabular_digits(Host& host, std::string_view text, FontChoice font, Color color);

}  // namespace palvoro::ui_kit
