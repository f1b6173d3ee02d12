#pragma once
// A row of the shortcuts guide as the tests write one.

#include <string>
#include <utility>
#include <vector>

#include "editor/src/common/shortcuts_guide.h"

namespace palvoro::testing {

inline shortcuts_guide::Entry guide_entry(std::string label, std::string shortcut,
                                          std::vector<std::string> extra = {}) {
  shortcuts_guide::Entry e;
  e.label = std::move(label);
  e.shortcut_text = std::move(shortcut);
  e.extra_words = std::move(extra);
  return e;
}

}  // namespace palvoro::testing
