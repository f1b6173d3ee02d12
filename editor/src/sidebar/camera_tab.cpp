#include "editor/src/sidebar/camera_tab.h"

#include <fmt/format.h>

#include "compositor/src/looks/looks.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/state/edits/camera_layout_edits.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::camera_tab {

using inspector::StyleTab;
using ui_kit::Ui;

namespace {

SettingSpec share_row(std::string label, float& v, std::string hint) {
  return {std::move(label), std::move(hint),
          SettingControl{SettingControl::Float32Slider{[&v]() -> float& { return v; }, 100, 0, 1, 0, "%", std::nullopt, 0}}};
}
SettingSpec switch_row(std::string label, bool& v, std::string hint) {
  return {std::move(label), std::move(hint), SettingControl{SettingControl::Toggle{[&v]() -> bool& { return v; }}}};
}

// Draws rows; a changed row names the step after itself (the key light's
// side after what it moves).
void draw_rows(Ui& ui, StyleTab& tab, const std::vector<SettingSpec>& rows) {
  for (const SettingSpec& row : rows) {
    if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
          return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
        }))
      tab.label = row.label == "From" ? "Key light side" : row.label;
  }
}

constexpr CameraLayout kLayouts[] = {CameraLayout::Hidden, CameraLayout::Bubble, CameraLayout::SideBySide,
                                     CameraLayout::Fullscreen, CameraLayout::Cutout};

}  // namespace

std::vector<SettingSpec> touch_up_rows(CameraStyle& camera) {
  TouchUp& t = camera.touch_up;
  std::vector<SettingSpec> rows{share_row(
      "Touch up", t.amount,
      "Smoother skin that still looks like skin. Only your skin changes: eyes, brows, lips, beard and hair stay sharp")};
  if (t.amount > 0 || t.even_tone || t.reduce_shine) {
    rows.push_back(switch_row("Even out skin tone", t.even_tone, "Blotches and redness drift toward your skin's own colour"));
    rows.push_back(switch_row("Reduce shine", t.reduce_shine, "Tones down shiny spots on the forehead and nose"));
  }
  return rows;
}

std::vector<SettingSpec> light_rows(CameraStyle& camera) {
  CameraLight& l = camera.light;
  std::vector<SettingSpec> rows{
      switch_row("Fix my lighting", l.fix,
                 "Brightness and colour set from your face and the room, changing slowly so it never flickers. It "
                 "never makes skin lighter than the light it is in"),
      share_row("Key light", l.key, "A soft pool of light on your face, as from a lamp beside the camera")};
  if (l.key > 0)
    rows.push_back({"From", std::nullopt,
                    SettingControl{SettingControl::Choice{[&l] { return static_cast<std::size_t>(l.key_side); },
                                                          {"Left", "Front", "Right"},
                                                          [&l](std::size_t i) { l.key_side = static_cast<KeySide>(std::min<std::size_t>(i, 2)); }}}});
  return rows;
}

std::string look_note(const CameraStyle& camera) {
  const auto [look, differ] = camera_looks::closest_look(camera);
  if (differ.empty()) return {};
  return fmt::format("{}, {} changed", camera_looks::look_label(look), differ.size());
}

std::uint8_t background_segment(const CameraBackground& b) {
  if (b.as<CameraBackground::Blur>()) return 1;
  if (b.as<CameraBackground::Solid>()) return 2;
  if (b.as<CameraBackground::Image>()) return 3;
  if (b.as<CameraBackground::Dim>()) return 4;
  return 0;
}

std::optional<CameraBackground> background_for_segment(std::uint8_t segment) {
  CameraBackground b;
  switch (segment) {
    case 0: b.choice = CameraBackground::Original{}; break;
    case 1: b.choice = CameraBackground::Blur{0.06f}; break;
    case 2: b.choice = CameraBackground::Solid{Color{30.0f / 255, 30.0f / 255, 30.0f / 255, 1.0f}}; break;
    case 4: b.choice = CameraBackground::Dim{0.5f}; break;
    default: return std::nullopt;
  }
  return b;
}

void edge_rows(Ui& ui, StyleTab& tab) {
  CameraStyle& cam = tab.working.camera;
  draw_rows(ui, tab,
            {switch_row("Refine edge", cam.refine_edge,
                        "Use your face to clean up the outline: stray patches away from you are dropped and the edge "
                        "around your head stays crisp")});
  double soft = cam.edge_falloff;
  const SettingSpec row{"Soft edge", std::string("How soft the line between you and the background is"),
                        SettingControl{SettingControl::Float64Slider{[&soft]() -> double& { return soft; }, 1, 0, 1,
                                                                     0.4, "", std::nullopt, 2}}};
  if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
        return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
      })) {
    cam.edge_falloff = static_cast<float>(soft);
    tab.label = "Camera edge";
  }
}

void background_rows(Ui& ui, StyleTab& tab) {
  CameraStyle& cam = tab.working.camera;
  ui.allocate({1, 4});
  inspector::section_heading(ui, "Background");
  ui.allocate({1, 2});
  std::uint8_t segment = background_segment(cam.background);
  SegmentedControl control;
  std::uint8_t i = 0;
  for (std::string_view label : {"Original", "Blur", "Dim", "Colour", "Image"}) {
    static constexpr std::uint8_t kValues[] = {0, 1, 4, 2, 3};
    control = segmented::option_u8(std::move(control), kValues[i++], label);
  }
  ui.push_id("camera-background");
  if (segmented::show(ui, control, segment, "Background").changed) {
    tab.label = "Camera background";
    if (auto next = background_for_segment(segment)) cam.background = std::move(*next);
    else tab.requests.push_back(EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture));
  }
  std::visit(
      [&](auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, CameraBackground::Blur>) {
          const SettingSpec row{"Blur", std::nullopt,
                                SettingControl{SettingControl::Float32Slider{[&b]() -> float& { return b.amount; }, 1, 0,
                                                                             0.2f, 0.06f, "", std::nullopt, 2}}};
          draw_rows(ui, tab, {row});
          if (tab.label == "Blur") tab.label = "Camera blur";
        } else if constexpr (std::is_same_v<B, CameraBackground::Dim>) {
          SettingSpec row = share_row("Dim", b.amount, "How much darker the room behind you gets");
          std::get<SettingControl::Float32Slider>(row.control.kind).reset = 0.5f;
          draw_rows(ui, tab, {row});
          if (tab.label == "Dim") tab.label = "Dim the background";
        } else if constexpr (std::is_same_v<B, CameraBackground::Solid>) {
          std::array<float, 4> rgba{b.color.r, b.color.g, b.color.b, b.color.a};
          const SettingSpec row{"Colour", std::nullopt,
                                SettingControl{SettingControl::Colour{[&rgba]() -> std::array<float, 4>& { return rgba; }, true}}};
          if (inspector::setting_row_with_hint(ui, row.label, row.hint, [&](Ui& cell) {
                return cells::setting_control_cell(row, cell, ui_kit::available_width(cell));
              })) {
            b.color = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
            tab.label = "Camera background colour";
          }
        } else if constexpr (std::is_same_v<B, CameraBackground::Image>) {
          inspector::setting_row_with_hint(ui, "Image", std::nullopt, [&](Ui& cell) {
            ui_kit::KitButton pick(b.path.filename().string());
            pick.size = ui_kit::ButtonSize::Small;
            pick.icon = segmented::icon_glyph(0xE2CA);
            pick.tooltip = "Pick another image";
            if (ui_kit::button_ui(cell, std::move(pick)).clicked)
              tab.requests.push_back(EditorEffect::choose_media(FileChoicePurpose::BackgroundPicture));
            return false;
          });
        }
      },
      cam.background.choice);
  if (cam.background.as<CameraBackground::Blur>() || cam.background.as<CameraBackground::Solid>() ||
      cam.background.as<CameraBackground::Image>())
    edge_rows(ui, tab);
}

void show(Ui& ui, StyleTab& tab, Editor&) {
  CameraStyle& cam = tab.working.camera;
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "Where you appear");
    std::vector<std::string> names;
    for (CameraLayout l : kLayouts) names.emplace_back(edits::camera_layout_name(l));
    // Five names do not fit one segmented row beside a label: chips wrap.
    std::size_t picked = 0;
    for (std::size_t i = 0; i < std::size(kLayouts); ++i)
      if (kLayouts[i] == cam.default_layout) picked = i;
    if (inspector::chip_row(c, "camera-layout", names, picked) && picked < std::size(kLayouts)) {
      cam.default_layout = kLayouts[picked];
      tab.label = "Camera: " + std::string(edits::camera_layout_name(cam.default_layout));
    }
    inspector::note_text(c, "How you appear wherever the video has no camera change of its own.");
  });
  inspector::card(ui, [&](Ui& c) {
    inspector::section_heading(c, "Look");
    std::vector<std::string> looks;
    for (auto l : camera_looks::all_looks()) looks.emplace_back(camera_looks::look_label(l));
    std::size_t picked = camera_looks::matching_look(cam) ? static_cast<std::size_t>(*camera_looks::matching_look(cam))
                                                          : camera_looks::kLookCount;
    if (inspector::chip_row(c, "camera-look", looks, picked) && picked < camera_looks::kLookCount) {
      camera_looks::apply_look(camera_looks::all_looks()[picked], cam);
      tab.label = "Camera look";
    }
    if (const std::string note = look_note(cam); !note.empty()) inspector::note_text(c, note);
    draw_rows(c, tab, touch_up_rows(cam));
    draw_rows(c, tab, light_rows(cam));
    background_rows(c, tab);
  });
}

}  // namespace palvoro::camera_tab
