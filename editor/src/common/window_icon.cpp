/*
 * Decodes the embedded icon on the first call and keeps the outcome, good or empty, so a failed
 * decode is logged once and not tried again.
 */
#include "editor/src/common/window_icon.h"

#include "base/src/log.h"
#include "compositor/src/pictures/codecs.h"
#include "editor/src/common/window_icon_png.h"

namespace palvoro::app_icon {

std::shared_ptr<const Icon> shared() {
  // Initialising a function's static is thread-safe: callers arriving during the decode wait for
  // it.
  static const std::shared_ptr<const Icon> icon = [] {
    auto out = std::make_shared<Icon>();
    codecs::Limits limits;
    limits.max_width = limits.max_height = 256;
    auto decoded = codecs::decode(codecs::Format::Png, kIconPng, limits);
    if (!decoded) {
      log::line("app", "the window icon could not be read: " + decoded.error().to_string());
      return std::shared_ptr<const Icon>(out);
    }
    out->width = decoded->width;
    out->height = decoded->height;
    out->rgba = std::move(decoded->pixels);
    return std::shared_ptr<const Icon>(out);
  }();
  return icon;
}

}  // namespace palvoro::app_icon
