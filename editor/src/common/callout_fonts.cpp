/*
 * Holds one process-wide font system behind a lock. Both ways of asking for it start the making
 * first, so callers needn't call start_callout_fonts beforehand.
 */
#include "editor/src/common/callout_fonts.h"

#include <memory>

#include "compositor/src/text/font_system.h"
#include "compositor/src/text/fonts.h"
#include "editor/src/common/made_once.h"

namespace palvoro::pieces {

namespace {

using Fonts = std::unique_ptr<text::FontSystem>;
stage::MadeOnce<Fonts>& store() {
  static stage::MadeOnce<Fonts> s;
  return s;
}

}  // namespace

void start_callout_fonts() { store().start("callout-fonts", [] { return card_fonts::create(); }); }

bool wait_for_callout_fonts(std::chrono::milliseconds timeout) {
  start_callout_fonts();
  return store().wait_for(timeout);
}

std::optional<std::pair<std::unique_lock<std::mutex>, text::FontSystem*>> callout_fonts() {
  start_callout_fonts();
  auto fonts = store().get();
  // A finished creation that yielded a null pointer also counts as no fonts.
  if (!fonts || !*fonts->second) return std::nullopt;
  // The lock travels with the raw pointer; the caller must keep it for as long as it uses the
  // fonts.
  return std::pair{std::move(fonts->first), fonts->second->get()};
}

}  // namespace palvoro::pieces
