#pragma once
// The three font systems the compositor draws text with: keycaps (the overlay
// family, found in the Windows fonts folder, else the installed fonts, else
// the built-in faces), cards (built-in faces only) and captions (installed
// fonts plus the built-in faces).

#include <memory>
#include <optional>
#include <string>

#include "compositor/src/text/font_system.h"

namespace palvoro {

struct OverlayTextRenderer {
  std::unique_ptr<text::FontSystem> fonts;
  std::optional<std::string> family;  // the overlay family, when one was found

  // Keycap text: the overlay family, else the generic sans-serif family.
  std::string text_family() const { return family ? *family : std::string("sans-serif"); }
};

namespace overlay_fonts {
OverlayTextRenderer create();
}  // namespace overlay_fonts

namespace card_fonts {
std::unique_ptr<text::FontSystem> create();
}  // namespace card_fonts

namespace captions {
std::unique_ptr<text::FontSystem> new_font_system();
}  // namespace captions

}  // namespace palvoro
