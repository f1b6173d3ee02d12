#pragma once
// The system clipboard's picture for pasting onto a slide.

#include <optional>
#include <span>

#include "editor/src/session/editor.h"

namespace palvoro::frame {

// A PNG from the clipboard as RGBA. A picture wider or taller than a slide
// takes comes back with its size and no pixels (the paste refuses it by
// size); none when the bytes are not a readable PNG.
std::optional<ClipboardPicture> picture_from_png(std::span<const std::uint8_t> png);
// The CLIPBOARD selection's image/png, read and decoded; none when there is
// no picture on it.
std::optional<ClipboardPicture> system_clipboard_picture();

}  // namespace palvoro::frame
