// A settings-like screen built and tessellated headless, against a bare
// frame of the host as the anchor measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/color_button.h"
#include "ui-kit/src/widgets/color_picker.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/segmented.h"
#include "ui-kit/src/widgets/setting_row.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"

namespace palvoro::ui_kit {
namespace {

void BM_BareFrame(benchmark::State& state) {
  Host host;
  FrameInput in;
  in.screen = {1280, 800};
  for (auto _ : state) {
    in.time += 1.0 / 60;
    Ui ui = host.begin_frame(in);
    paint_window_background(ui);
    host.end_frame();
  }
}
BENCHMARK(BM_BareFrame);

void BM_SettingsScreen(benchmark::State& state) {
  Host host;
  FrameInput in;
  in.screen = {1280, 800};
  in.pointer = {400, 300};
  bool values[40] = {};
  for (int i = 0; i < 40; i += 3) values[i] = true;
  std::string labels[40];
  for (int i = 0; i < 40; ++i) labels[i] = "Setting number " + std::to_string(i) + " with a description";
  for (auto _ : state) {
    in.time += 1.0 / 60;
    Ui ui = host.begin_frame(in);
    paint_window_background(ui);
    Palette p = theme(ui);
    ui.set_spacing({8, 2});
    for (int i = 0; i < 40; ++i) {
      ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
        Rect r = row.allocate({360, 24});
        row.text({r.min.x, r.min.y + 5}, labels[i], 13, p.text);
        Toggle t;
        t.on = &values[i];
        t.accessibility_label = labels[i];
        toggle(row, t);
        if (i % 8 == 0) checkbox(row, Checkbox{std::string("Also"), &values[(i + 1) % 40]});
      });
      if (i % 10 == 9) separator(ui);
    }
    ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      button_ui(row, KitButton("Cancel"));
      button_ui(row, KitButton("Save").with_kind(ButtonKind::Primary));
      button_ui(row, KitButton::icon_button("+", "Add"));
    });
    host.end_frame();
    benchmark::DoNotOptimize(host.vertex_count());
  }
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_SettingsScreen);

// The full settings screen: 40 setting rows with toggles, a segmented
// control, a colour button, and (with the argument 1) a sheet over it
// holding a colour picker and its swatch palette, in the kit's installed
// fonts.
void BM_FullSettingsScreen(benchmark::State& state) {
  Host host;
  install(host);
  FrameInput in;
  in.screen = {1280, 800};
  in.pointer = {400, 300};
  bool values[40] = {};
  for (int i = 0; i < 40; i += 3) values[i] = true;
  std::string labels[40];
  for (int i = 0; i < 40; ++i) labels[i] = "Setting number " + std::to_string(i) + " with a description";
  int mode = 1;
  Color accent = Color::rgb(0xFF8A5C);
  Color picked{40, 80, 120, 160};
  std::vector<Color> palette;
  for (std::uint32_t i = 0; i < 12; ++i) palette.push_back(Color::rgb(0x102030 * (i + 1) & 0xFFFFFF));
  const bool with_sheet = state.range(0) != 0;
  for (auto _ : state) {
    in.time += 1.0 / 60;
    Ui root = host.begin_frame(in);
    paint_window_background(root);
    Ui ui = root.child(Rect{{24, 16}, {620, 800}});
    ui.set_spacing({8, 0});
    setting_row(SettingRow("Capture"), ui, [&](Ui& cell) {
      Segmented(mode).option(0, "Display").option(1, "Window").option(2, "Area").ui(cell);
    });
    setting_row(SettingRow("Accent colour"), ui, [&](Ui& cell) {
      color_button(ColorButton{{}, &accent, 28, false, false, {}}, cell);
    });
    for (int i = 0; i < 40; ++i) {
      setting_row(SettingRow(labels[i]), ui, [&](Ui& cell) {
        Toggle t;
        t.on = &values[i];
        return toggle(cell, t);
      });
    }
    if (with_sheet) {
      sheet::Sheet sh = sheet::subtitle(sheet::make("bench_sheet", "Brand colours"), "Pick the accent");
      sheet::show(sh, root, [&](Ui& body) { color_picker(ColorPicker{palette, &picked, 232, true}, body); });
    }
    host.end_frame();
    benchmark::DoNotOptimize(host.vertex_count());
  }
  state.counters["vertices"] = double(host.vertex_count());
}
BENCHMARK(BM_FullSettingsScreen)->Arg(0)->Arg(1);

}  // namespace
}  // namespace palvoro::ui_kit
