// The guide's pictures, drawn as vectors every frame: the welcome scene, the
// camera placeholder, and the
// tray scene with the launcher it opens. What stays the same from frame to
// frame is made once as a picture the window keeps: the window backdrop and
// the radial gradients (small ones, one per parameter set).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"
#include "ui-kit/src/host/mesh.h"

namespace palvoro::onboarding::art {

float smoothstep(float e0, float e1, float x);

inline constexpr int kRadialWidth = 48;
inline constexpr int kRadialHeight = 44;

// The 48 × 44 picture behind `paint_radial`, rows top first.
std::vector<ui_kit::Color> radial_image(float cx, float cy, float rx, float ry, ui_kit::Color inner,
                                        ui_kit::Color outer);

// `covered`: a part of the rectangle something opaque is drawn over, left
// out (here and below, nothing is left out while the area fades).
void paint_radial(ui_kit::Ui& ui, ui_kit::Rect rect, float corner, float cx, float cy, float rx, float ry,
                  ui_kit::Color inner, ui_kit::Color outer, ui_kit::Rect covered = {});
// The part of circle A that lies inside circle B.
void paint_lens(ui_kit::Ui& ui, ui_kit::Vec2 b_center, float b_radius, ui_kit::Vec2 a_center, float a_radius,
                ui_kit::Color color);
// Circle A clipped to circle B as a polygon (empty when fewer than three points remain).
std::vector<ui_kit::Vec2> lens_polygon(ui_kit::Vec2 b_center, float b_radius, ui_kit::Vec2 a_center,
                                       float a_radius);
void paint_dashed_outline(ui_kit::Ui& ui, ui_kit::Rect rect, float radius, float width, ui_kit::Color color);
// The closed outline the dashes follow.
std::vector<ui_kit::Vec2> rounded_outline(ui_kit::Rect rect, float radius);
// The soft shadow `paint_shadow` paints, as one mesh that paints each pixel
// once (the same picture within a level or two of each channel), leaving out
// `covered`: the part of the shadow something opaque is drawn over.
void paint_soft_shadow(ui_kit::Ui& ui, ui_kit::Rect rect, float radius, float dy, float blur, ui_kit::Color color,
                       ui_kit::Rect covered);

// The guide's window backdrop (premultiplied, rows top first): `base` with
// a glow of the accent colour in its upper middle and a grid of soft dots
// fading away from it.
std::vector<ui_kit::Color> backdrop_image(int width, int height, ui_kit::Color base, ui_kit::Color accent, bool dark);
void paint_backdrop(ui_kit::Ui& ui, ui_kit::Rect rect, ui_kit::Rect covered = {});
void welcome_art(ui_kit::Ui& ui, ui_kit::Rect rect);
// The part of `welcome_art` in `rect` that is opaque.
ui_kit::Rect welcome_art_cover(ui_kit::Rect rect);
void welcome_scene(ui_kit::Ui& ui, ui_kit::Rect rect, bool show_caption);
void camera_placeholder(ui_kit::Ui& ui, ui_kit::Rect rect, float dim);
// Without a tray on this desktop the scene shows the launcher alone, and its
// line says where the launcher opens from instead.
void menu_bar_scene(ui_kit::Ui& ui, ui_kit::Rect rect, bool tray = true);

// Whether pictures move: the kit's animation time is above 0.
bool animating(const ui_kit::Ui& ui);

}  // namespace palvoro::onboarding::art
