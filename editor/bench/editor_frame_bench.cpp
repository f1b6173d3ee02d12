// The editor frame at 1920×1080, paused, with a 10-minute project of 200
// clips and the inspector open: built and tessellated headless, and drawn
// into a window (DISPLAY must name an X server, Xvfb will do). The anchor is
// a settings-like kit screen of 40 rows at the same size, both ways, in the
// same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <GLFW/glfw3.h>

#include "base/testing/testing.h"
#include "editor/src/session/editor.h"
#include "editor/src/cells/control_cells.h"
#include "editor/src/frame/frame.h"
#include "editor/src/sidebar/gallery.h"
#include "editor/src/sidebar/sidebar.h"
#include "editor/src/prefs/settings_sheet.h"
#include "project/src/document.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/install.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "editor/src/frame/hosted_bodies.h"
#include "platform/src/accessibility/publisher.h"
#include "ui-kit/src/host/access_tree.h"
#include "platform/testing/accessibility_bus.h"


namespace palvoro {
namespace {

constexpr ui_kit::Vec2 kScreen{1920, 1080};
// Frames drawn before a headless benchmark's clock starts (the sheet's
// opening animation lasts a fraction of a second of frame time).
constexpr int kWarmFrames = 60;

// The anchor screen: 40 labelled switches.
struct KitScreen {
  bool values[40] = {};
  std::string labels[40];
  KitScreen() {
    for (int i = 0; i < 40; ++i) labels[i] = "Setting number " + std::to_string(i) + " with a description";
  }
  void draw(ui_kit::Ui& ui) {
    ui_kit::paint_window_background(ui);
    const ui_kit::Palette p = ui_kit::theme(ui);
    for (int i = 0; i < 40; ++i) {
      ui.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
        const ui_kit::Rect r = row.allocate({360, 24});
        row.text({r.min.x, r.min.y + 5}, labels[i], 13, p.text);
        ui_kit::Toggle t;
        t.on = &values[i];
        t.accessibility_label = labels[i];
        ui_kit::toggle(row, t);
      });
    }
  }
};

// The wallpaper gallery's thumbnails are made once per process on a thread
// of their own and arrive while frames are drawn; they are made before any
// clock starts, so that every run paints the same pictured tiles instead of
// a share of empty ones that depends on how fast that thread was.
void make_wallpaper_thumbnails() {
  static const bool made = [] {
    ui_kit::Host host;
    gallery::WallpaperGallery thumbnails;
    gallery::poll_thumbnails(thumbnails, host, {});
    if (thumbnails.jobs) (void)thumbnails.jobs->settle_by(std::chrono::steady_clock::now() + std::chrono::minutes(5));
    return true;
  }();
  (void)made;
}

// The bench's editor: a 10-minute project of 200 clips, paused, its
// inspector on the Frame tab.
struct BenchEditor {
  test::TempDir dir{"editor-frame-bench"};
  Editor editor{EditorOptions{}};
  BenchEditor() {
    make_wallpaper_thumbnails();
    constexpr double kLength = 10 * 60 * 1000;
    Project p = Project::create("/nonexistent/recording", kLength, {});
    p.slices.clear();
    for (int i = 0; i < 200; ++i) p.slices.push_back(Slice::source(kLength / 200 * i, kLength / 200 * (i + 1)));
    LoadedRecording recording;
    recording.duration_s = kLength / 1000;
    editor.project.emplace(EditorState::make(std::move(p), std::move(recording), Style::defaults(), dir / "b.palvoro"));
    editor.prefs.autosave = false;
    editor.tab = InspectorTab::Frame;
  }
};

// Draws `draw` into a 1920×1080 window every iteration and shows it.
template <class Draw>
void drawn(benchmark::State& state, Draw draw) {
  ui_kit::Host host;
  auto window = ui_kit::Window::open(host, "bench", kScreen);
  if (!window) {
    state.SkipWithError(("no window: " + window.error().to_string()).c_str());
    return;
  }
  glfwSwapInterval(0);  // measure the drawing, not the display's rate
  for (auto _ : state) {
    ui_kit::FrameInput in = (*window)->poll(0);
    in.screen = kScreen;
    ui_kit::Ui ui = host.begin_frame(in);
    draw(ui);
    host.end_frame();
    (*window)->present(ui::editor_clear_color(true));
  }
}

// The last frame's shapes and vertices, beside the time.
void counts(benchmark::State& state, const ui_kit::Host& host) {
  state.counters["shapes"] = double(host.shapes().size());
  state.counters["vertices"] = double(host.vertex_count());
}

void BM_KitSettingsScreen1080(benchmark::State& state) {
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = kScreen;
  KitScreen screen;
  const auto frame = [&] {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    screen.draw(ui);
    host.end_frame();
  };
  // The first frames bake the fonts' sizes and glyphs the screen asks for:
  // they are drawn before the clock starts.
  for (int i = 0; i < kWarmFrames; ++i) frame();
  for (auto _ : state) frame();
  counts(state, host);
}
BENCHMARK(BM_KitSettingsScreen1080)->Unit(benchmark::kMicrosecond);

// The editor settings sheet over an inspector-like column of 40 cells
// (sliders, segmented controls, colour buttons), built and tessellated;
// against the kit screen above.
// range(0): 1 the column, 2 the sheet, 3 both.
void BM_SettingsSheetOverCells1080(benchmark::State& state) {
  const bool with_cells = (state.range(0) & 1) != 0, with_sheet = (state.range(0) & 2) != 0;
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = kScreen;
  settings_sheet::SettingsSheetState sheet{std::nullopt, true, {}};
  editor::EditorPrefs prefs;
  std::vector<EditorEffect> effects;
  double values[40] = {};
  std::uint8_t choices[40] = {};
  std::array<float, 4> colours[40];
  for (auto& c : colours) c = {0.2f, 0.4f, 0.8f, 1};
  const auto frame = [&] {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::paint_window_background(ui);
    ui_kit::Ui column = ui.child({{1500, 60}, {1900, 1060}});
    for (int i = 0; i < (with_cells ? 40 : 0); ++i) {
      column.layout(ui_kit::Ui::Flow::LeftToRight, ui_kit::Ui::Align::Center, [&](ui_kit::Ui& row) {
        row.push_id(std::to_string(i));
        switch (i % 3) {
          case 0: {
            SettingSpec setting{"Damping", std::nullopt,
                             SettingControl{SettingControl::Float64Slider{[&, i]() -> double& { return values[i]; }, 1, 1,
                                                                          150, 60, "", std::nullopt, 0}}};
            (void)cells::setting_control_cell(setting, row, 300);
            break;
          }
          case 1: {
            SettingSpec setting{"Quality", std::nullopt,
                             SettingControl{SettingControl::Choice{[&, i] { return std::size_t(choices[i]); },
                                                                   {"Studio", "Social", "Web", "Web low"},
                                                                   [&, i](std::size_t k) { choices[i] = std::uint8_t(k); }}}};
            (void)cells::setting_control_cell(setting, row, 300);
            break;
          }
          default: {
            SettingSpec setting{"Colour", std::nullopt,
                             SettingControl{SettingControl::Colour{[&, i]() -> std::array<float, 4>& { return colours[i]; }, true}}};
            (void)cells::setting_control_cell(setting, row, 300);
          }
        }
      });
    }
    if (with_sheet) (void)settings_sheet::show(sheet, ui, prefs, true, std::nullopt, effects, {});
    host.end_frame();
  };
  for (int i = 0; i < kWarmFrames; ++i) frame();
  for (auto _ : state) frame();
  counts(state, host);
}
BENCHMARK(BM_SettingsSheetOverCells1080)->Arg(3)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_EditorFrame1080(benchmark::State& state) {
  BenchEditor b;
  ui_kit::Host host;
  ui_kit::FrameInput in;
  in.screen = kScreen;
  for (auto _ : state) {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(b.editor, ui, ui::WindowFrame{});
    host.end_frame();
  }
  state.counters["clips"] = 200;
}
BENCHMARK(BM_EditorFrame1080)->Unit(benchmark::kMicrosecond);

// The editor frame while a screen reader listens: after each frame the
// window's records are copied when they changed and handed to the
// accessibility bus, whose thread makes the tree and tells the changes;
// and the same with every frame changing what a screen reader reads (a
// playing take's time); against the
// same frame while nothing listens (nothing is built then), in the same run.
// range(0): 0 nothing listens, 1 a screen reader listens, 2 one listens
// and every frame changes what it reads. range(1): 0 frames back to back,
// 1 frames a millisecond apart (out of the timing), as the display's rate
// spaces them in the program, so the bus thread does its work between
// frames rather than beside the next one. With no accessibility bus
// (AT_SPI_BUS_ADDRESS) the records are still copied, for nobody.
void BM_EditorFrame1080Read(benchmark::State& state) {
  const bool listened = state.range(0) != 0, every_frame = state.range(0) == 2, paced = state.range(1) != 0;
  BenchEditor b;
  ui_kit::Host host;
  ui_kit::FrameInput in;
  in.screen = kScreen;
  std::unique_ptr<platform::accessibility::Publisher> bus;
  std::optional<platform::testing::EventRegistration> reader;
  if (listened) {
    bus = platform::accessibility::join_accessibility_bus({});
    // A screen reader of our own registers for every event, as one does.
    if (bus) reader.emplace(std::vector<std::string>{"object:", "focus:"});
  }
  ui_kit::WindowPlacement placement;
  placement.size = kScreen;
  std::size_t objects = 0;
  ui_kit::AccessSnapshots snapshots;
  // The bus thread's processor time, read from the kernel's count of the
  // thread of that name (nanoseconds on a processor).
  const auto bus_thread_ns = [] {
    double ns = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind("accessibility", 0) != 0) continue;
      std::ifstream stat(task.path() / "schedstat");
      double on_cpu = 0;
      if (stat >> on_cpu) ns += on_cpu;
    }
    return ns;
  };
  const double bus_before = bus_thread_ns();
  std::uint64_t changes = 0;
  for (auto _ : state) {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui::draw_editor(b.editor, ui, ui::WindowFrame{});
    host.end_frame();
    if (listened) {
      // As the program does: the records copied when the frame changed
      // what a screen reader reads (2: every frame, as a playing take's
      // time would: here the window's name), the tree made from them on
      // the bus thread.
      const std::string title = every_frame ? "Untitled " + std::to_string(++changes) : std::string("Untitled");
      if (auto records = snapshots.update(host, title, 1, placement, true)) {
        objects = records->nodes.size();
        if (bus)
          bus->publish_later([records] {
            auto tree = std::make_shared<platform::accessibility::Tree>();
            tree->windows.push_back(records->tree());
            return std::shared_ptr<const platform::accessibility::Tree>(std::move(tree));
          });
      }
    }
    if (paced) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      state.ResumeTiming();
    }
  }
  state.counters["records"] = double(objects);
  state.counters["on_bus"] = bus && bus->listening() ? 1 : 0;
  state.counters["reader_registered"] = reader && reader->ok() ? 1 : 0;
  state.counters["bus_thread_us_per_frame"] =
      state.iterations() ? (bus_thread_ns() - bus_before) / 1000.0 / double(state.iterations()) : 0;
  bus.reset();
}
BENCHMARK(BM_EditorFrame1080Read)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_KitSettingsScreen1080Drawn(benchmark::State& state) {
  KitScreen screen;
  bool installed = false;
  drawn(state, [&](ui_kit::Ui& ui) {
    if (!installed) ui_kit::install(ui.host());
    installed = true;
    screen.draw(ui);
  });
}
BENCHMARK(BM_KitSettingsScreen1080Drawn)->Unit(benchmark::kMicrosecond);

void BM_EditorFrame1080Drawn(benchmark::State& state) {
  BenchEditor b;
  drawn(state, [&](ui_kit::Ui& ui) { ui::draw_editor(b.editor, ui, ui::WindowFrame{std::nullopt, true, std::nullopt}); });
}
BENCHMARK(BM_EditorFrame1080Drawn)->Unit(benchmark::kMicrosecond);

// The inspector alone in its 340-point column: the Frame tab (wallpaper
// tiles, gradient and colour rows, presets), and a callout's selection card.
// The anchor is the kit settings screen above, in the same run.
void inspector_frames(benchmark::State& state, BenchEditor& b) {
  frame::host_bodies(b.editor);
  ui_kit::Host host;
  ui_kit::install(host);
  ui_kit::FrameInput in;
  in.screen = kScreen;
  const auto frame = [&] {
    in.time += 1.0 / 60;
    ui_kit::Ui ui = host.begin_frame(in);
    ui_kit::Ui column = ui.child({{kScreen.x - 340, 50}, {kScreen.x, kScreen.y - 300}});
    inspector::show(b.editor, column);
    host.end_frame();
  };
  // The callout looks' tiles are rendered a few a frame at first.
  for (int i = 0; i < kWarmFrames; ++i) frame();
  for (auto _ : state) frame();
  counts(state, host);
}

void BM_InspectorFrameTab(benchmark::State& state) {
  BenchEditor b;
  inspector_frames(state, b);
}
BENCHMARK(BM_InspectorFrameTab)->Unit(benchmark::kMicrosecond);

void BM_InspectorCalloutCard(benchmark::State& state) {
  BenchEditor b;
  EditorState& s = *b.editor.project;
  s.project.callouts = {Callout::new_note(7, 2000, 4000, {0.5, 0.5})};
  s.after_change();
  s.select_item(SelectionKind::Callout, 7);
  inspector_frames(state, b);
}
BENCHMARK(BM_InspectorCalloutCard)->Unit(benchmark::kMicrosecond);

// A slider dragged: every frame the look is copied, changed, compared and
// committed under one label, merging into one undo step. The anchor is a
// style read from its JSON value and written back, in the same run.
void BM_SliderDragCommit(benchmark::State& state) {
  BenchEditor b;
  EditorState& s = *b.editor.project;
  double now = 0;
  s.clock_source = [&] { return now; };
  inspector::InspectorState is;
  float radius = 0;
  for (auto _ : state) {
    Style working = s.style;
    working.corner_radius = radius = radius >= 64 ? 0 : radius + 1;
    inspector::commit_style(s, is, InspectorTab::Frame, std::move(working), {"Corners", false, std::nullopt});
    now += 1000.0 / 60;
  }
  state.counters["steps"] = double(s.journal.entries.size());
}
BENCHMARK(BM_SliderDragCommit)->Unit(benchmark::kMicrosecond);

void BM_StyleReadAndWriteAnchor(benchmark::State& state) {
  const json::Value value = Style::defaults().to_value();
  for (auto _ : state) {
    json::Value copy = value;
    auto read = Style::from_value(std::move(copy));
    json::Value back = read->to_value();
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_StyleReadAndWriteAnchor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palvoro
