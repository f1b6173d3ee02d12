#pragma once
// The events of a panel window that only shows pixels (a tooltip, a
// benchmark's window): every one is left alone.

#include "platform/src/panels/panel_windows.h"

namespace palvoro::platform::panels {

class IgnoredEvents : public WindowEvents {
 public:
  void pointer_moved(std::int32_t, std::int32_t) override {}
  void left_down(std::int32_t, std::int32_t, std::uint32_t) override {}
  void left_up(std::int32_t, std::int32_t) override {}
  void pointer_left() override {}
  void capture_lost() override {}
  void key_down(const Key&) override {}
  void timer(std::uint32_t) override {}
  void repaint_requested() override {}
};

}  // namespace palvoro::platform::panels
