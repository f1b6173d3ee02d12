/*
 * Turns the clipboard's PNG bytes into pixels in two steps: the header gives the size, and only a
 * size within the paste limits goes on to a full decode.
 */
#include "editor/src/frame/clipboard.h"

#include "base/src/log.h"
#include "compositor/src/pictures/codecs.h"
#include "editor/src/state/edits/look_edits.h"
#include "ui-kit/src/host/clipboard_picture.h"

namespace palvoro::frame {

std::optional<ClipboardPicture> picture_from_png(std::span<const std::uint8_t> png) {
  if (codecs::guess_format(png) != codecs::Format::Png) return std::nullopt;
  auto header = codecs::read_header(codecs::Format::Png, png);
  if (!header) return std::nullopt;
  ClipboardPicture out{header->width, header->height, {}};
  // The byte count is worked out in 64 bits because 32 could wrap: 40000 by 40000 at 4 bytes a
  // pixel is 6,400,000,000.
  if (out.width == 0 || out.height == 0 || out.width > edits::kMaxPastedSide || out.height > edits::kMaxPastedSide ||
      std::uint64_t(out.width) * out.height * 4 > edits::kMaxPastedBytes)
    return out;
  // The decoder gets the same bounds, so the decode itself is held to them and not just the
  // header's numbers.
  codecs::Limits limits;
  limits.max_width = limits.max_height = edits::kMaxPastedSide;
  limits.max_alloc = edits::kMaxPastedBytes;
  auto decoded = codecs::decode(codecs::Format::Png, png, limits);
  if (!decoded) {
    log::line("editor", "the clipboard's picture could not be read: " + decoded.error().to_string());
    return std::nullopt;
  }
  out.width = decoded->width;
  out.height = decoded->height;
  out.rgba = std::move(decoded->pixels);
  return out;
}

std::optional<ClipboardPicture> system_clipboard_picture() {
  auto png = ui_kit::read_clipboard_png();
  if (!png) return std::nullopt;
  return picture_from_png(*png);
}

}  // namespace palvoro::frame
