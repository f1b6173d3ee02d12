// What the host keeps about its fonts; shared by the host's own sources.
#pragma once

#include <imgui.h>

#include <map>
#include <set>
#include <utility>

#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

struct Host::Fonts {
  FontDefinitions defs;
  std::map<std::pair<int, int>, ImFont*> baked;  // (family, quarter points)
  std::set<std::pair<int, int>> wanted;
  std::set<ImWchar> extra;  // characters met that the baked faces lacked
  std::set<ImWchar> tried;  // characters already asked for once
  ImVector<ImWchar> text_ranges, icon_ranges;
  bool dirty = false;
};

}  // namespace palvoro::ui_kit
