// A clickable card for grids of visual choices: a 16:10 picture with a
// rounded border, an optional badge on it, and one or two lines of text.
#pragma once

#include <optional>
#include <string>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::ui_kit {

struct ThumbnailCard {
  const Texture* image = nullptr;  // none: a placeholder glyph
  std::string title;
  std::optional<std::string> subtitle;
  std::optional<std::string> badge;
  float width = 160;
  bool selected = false;
};

Response thumbnail_card(const ThumbnailCard& card, Ui& ui);

}  // namespace palvoro::ui_kit
