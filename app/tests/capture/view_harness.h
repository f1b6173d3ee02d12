#pragma once
// Drives a capture window's view without a window: paints it into a
// painter, keeps the zones it registered, runs its input calls and collects
// the actions it posts.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/src/native/actions.h"
#include "app/src/native/canvas.h"
#include "app/src/native/painter.h"

namespace palvoro::capture::testing {

class PostedActions {
 public:
  PostedActions();
  ~PostedActions();
  std::vector<actions::Action> take();

 private:
  std::shared_ptr<std::vector<actions::Action>> seen_;
};

struct Painted {
  Pixmap pixmap;
  std::vector<HitZone> zones;
  std::map<std::uint32_t, ZoneAccess> access;
  bool wants_another_frame = false;
  const HitZone* zone(std::uint32_t id) const;
};

class ViewRig {
 public:
  ViewRig(PanelView& view, double width, double height) : view_(view), width_(width), height_(height) {}
  Painted paint(double time = 0, double scale = 1, std::optional<std::uint32_t> hovered = std::nullopt,
                std::optional<std::uint32_t> pressed = std::nullopt);
  // A click on a zone: on_command, then its effects; the menu it opened.
  std::optional<ViewResponse::Menu> click(std::uint32_t zone);
  bool key(std::uint16_t code, std::string text = {}, bool shift = false, bool ctrl = false);
  // The zone the last key asked the keyboard's focus to go to.
  std::optional<std::uint32_t> focus() const { return focus_; }
  bool press(double x, double y, std::uint32_t clicks = 1);
  void drag(double x, double y);
  void release(double x, double y);
  void hover(std::optional<std::pair<double, double>> point);

 private:
  PanelView& view_;
  double width_, height_;
  std::map<std::uint64_t, Animation> animations_;
  std::optional<std::uint32_t> focus_;
};

// Writes the pixmap as a PNG (premultiplied pixels made straight) into the
// test output folder (PALVORO_TEST_OUTPUT, else the system's temporary
// folder) and returns its path.
std::filesystem::path write_png(const Pixmap& pixmap, const std::string& name);

// The straight RGBA of one pixel.
std::array<std::uint8_t, 4> pixel(const Pixmap& pixmap, std::uint32_t x, std::uint32_t y);

// Runs the effects of a menu item whose text starts with `text`.
bool choose(const ViewResponse::Menu& menu, std::string_view text);
std::vector<std::string> menu_texts(const ViewResponse::Menu& menu);

}  // namespace palvoro::capture::testing
