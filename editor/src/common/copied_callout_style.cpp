/*
 * Keeps the style in a function-local static, made on first use, with one mutex guarding both the
 * write and the read.
 */
#include "editor/src/common/copied_callout_style.h"

#include <mutex>

namespace palvoro::callout_looks {

namespace {

struct Clipboard {
  std::mutex lock;
  std::optional<CalloutStyle> style;
};
Clipboard& clipboard() {
  static Clipboard c;
  return c;
}

}  // namespace

void set_copied_style(CalloutStyle style) {
  Clipboard& c = clipboard();
  std::lock_guard g(c.lock);
  c.style = std::move(style);
}

std::optional<CalloutStyle> copied_style() {
  Clipboard& c = clipboard();
  std::lock_guard g(c.lock);
  // The copy is made before the guard releases the lock.
  return c.style;
}

}  // namespace palvoro::callout_looks
