#pragma once
// A window's accessibility tree from the host's records of its last frame,
// in the shape a person sees: the window a frame named by its title, sheets
// and groups holding the controls drawn inside them, an open popup a menu
// of its items, a run of tabs or of radio buttons one list to choose from.
// Objects are named by the kit's widget ids, so they keep their identity
// from frame to frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/accessibility/publisher.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::ui_kit {

// Where the window's points lie on the screen.
struct WindowPlacement {
  Vec2 origin;       // screen pixels of the drawing area's top left
  float scale = 1;   // pixels per point
  Vec2 size;         // points
};

// The object id of a widget of the window `window_key` (1, 2, ...): the
// window itself is widget 0.
inline std::uint64_t access_object_id(std::uint32_t window_key, Id widget) {
  return (std::uint64_t(window_key) << 32) | widget;
}
inline std::uint32_t access_window_key(std::uint64_t object) { return std::uint32_t(object >> 32); }
inline Id access_widget(std::uint64_t object) { return Id(object & 0xffffffffu); }

// What a hover text says beside a control's name, as its description: the
// part after the name when it begins with it ("Projects…  Ctrl+O" beside
// "Projects…" is "Ctrl+O"), else all of it; none when it is the name.
std::string description_beside(std::string_view name, std::string_view hover);

platform::accessibility::Window access_window(const Host& host, std::string_view title, std::uint32_t window_key,
                                              const WindowPlacement& placement, bool active);

// The same from records alone (popups given apart), for tests and for
// windows that keep records of their own.
platform::accessibility::Window access_window(const std::vector<AccessNode>& nodes,
                                              const std::vector<AccessExtra>& extras,
                                              const std::vector<std::pair<Id, Rect>>& popups, std::string_view title,
                                              std::uint32_t window_key, const WindowPlacement& placement,
                                              bool active);

// What a window's tree is made from: a copy of a frame's records, which
// another thread can turn into the tree.
struct AccessRecords {
  std::vector<AccessNode> nodes;
  std::vector<AccessExtra> extras;
  std::vector<std::pair<Id, Rect>> popups;
  std::string title;
  std::uint32_t window_key = 0;
  WindowPlacement placement;
  bool active = false;
  platform::accessibility::Window tree() const {
    return access_window(nodes, extras, popups, title, window_key, placement, active);
  }
};

// The records of a window's frames, copied again only when the frame
// changed what a screen reader reads (its records, the window's title,
// place or activity): most frames (a pointer move, a playing preview)
// change nothing of it.
class AccessSnapshots {
 public:
  // The new records when anything changed since the last call; nothing
  // otherwise.
  std::shared_ptr<const AccessRecords> update(const Host& host, std::string_view title, std::uint32_t window_key,
                                              const WindowPlacement& placement, bool active);

 private:
  std::shared_ptr<const AccessRecords> last_;
  std::shared_ptr<AccessRecords> spare_;  // the one before, for its storage
};

}  // namespace palvoro::ui_kit
