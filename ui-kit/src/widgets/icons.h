// Glyphs of the kit's icon font used by the kit itself, as UTF-8 text. The
// same code points draw outlined in the regular family and solid in the
// filled one.
#pragma once

namespace palvoro::ui_kit::icons {

inline constexpr const char* kCaretRight = "\xee\x84\xba";   // U+E13A
inline constexpr const char* kChevron = "\xee\x85\x80";  // U+E140
inline constexpr const char* kCheck = "\xee\x86\x82";        // U+E182
inline constexpr const char* kCheckCircle = "\xee\x86\x84";  // U+E184
inline constexpr const char* kInfo = "\xee\x8b\x8e";         // U+E2CE
inline constexpr const char* kMagnifier = "\xee\x8c\x8c";    // U+E30C
inline constexpr const char* kWarning = "\xee\x93\xa0";      // U+E4E0
inline constexpr const char* kWarningCircle = "\xee\x93\xa2";  // U+E4E2
inline constexpr const char* kX = "\xee\x93\xb6";            // U+E4F6
inline constexpr const char* kXCircle = "\xee\x93\xb8";      // U+E4F8

}  // namespace palvoro::ui_kit::icons
