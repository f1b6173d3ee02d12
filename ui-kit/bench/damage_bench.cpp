// The damage of an editor-like window while it plays: a tool bar, a stage
// picture, a panel of properties and a timeline of many tracks and clips
// with their labels, where from one frame to the next only the playhead
// moves, the time shown changes and a part of the stage's picture changes.
// On one pinned core, medians of five: 191 µs a frame for its 13,608
// triangles with the boxes' floor and ceiling taken by branches, 150 µs
// without (the still editor 189 and 155).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <optional>
#include <string>

#include "ui-kit/src/host/damage.h"
#include "ui-kit/src/host/picture.h"

namespace palvoro::ui_kit {
namespace {

constexpr Vec2 kScreen{1920, 1080};

void draw_editor(Host& host, float playhead, const std::string& time) {
  FrameInput in;
  in.screen = kScreen;
  Ui ui = host.begin_frame(in);
  ui.fill_rect({{0, 0}, kScreen}, 0, Color::rgb(0x1C1C1E));
  // Tool bar.
  ui.fill_rect({{0, 0}, {1920, 48}}, 0, Color::rgb(0x2A2A2D));
  for (int i = 0; i < 16; ++i) {
    const Rect button = Rect::from_size({12.0f + i * 92.0f, 8}, {84, 32});
    ui.fill_rect(button, 8, Color::rgb(0x3A3A3E));
    ui.text({button.min.x + 10, button.min.y + 8}, "Action " + std::to_string(i), 14, Color::rgb(0xE0E0E0));
  }
  // Stage.
  paint_picture_rounded(ui, picture_id("stage"), {{40, 64}, {1320, 784}}, 12);
  // Properties: a column of labelled rows in its own clip.
  {
    Ui panel = ui.child({{1340, 64}, {1920, 784}});
    panel.set_clip({{1340, 64}, {1920, 784}});
    for (int i = 0; i < 28; ++i) {
      const float y = 72.0f + i * 25.0f;
      panel.fill_rect({{1348, y}, {1912, y + 22}}, 6, Color::rgb(i % 2 ? 0x26262A : 0x2C2C30));
      panel.text({1356, y + 3}, "Property " + std::to_string(i) + " of the selected clip", 13, Color::rgb(0xC8C8C8));
      panel.text({1780, y + 3}, std::to_string(i * 37 % 1000) + " px", 13, Color::rgb(0xFFFFFF));
    }
  }
  // Transport bar with the time.
  ui.fill_rect({{0, 792}, {1920, 830}}, 0, Color::rgb(0x242427));
  ui.text({900, 800}, time, 16, Color::rgb(0xFFFFFF));
  // Timeline: tracks of clips, each in the timeline's clip.
  {
    Ui timeline = ui.child({{0, 836}, {1920, 1080}});
    timeline.set_clip({{0, 836}, {1920, 1080}});
    for (int t = 0; t < 8; ++t) {
      const float y = 844.0f + t * 29.0f;
      timeline.text({8, y + 6}, "Track " + std::to_string(t + 1), 13, Color::rgb(0xB0B0B0));
      for (int c = 0; c < 12; ++c) {
        const Rect clip = Rect::from_size({120.0f + c * 150.0f, y}, {142, 26});
        timeline.fill_rect(clip, 6, Color::rgb(0x3D5AFE - t * 0x101));
        timeline.stroke_rect(clip, 6, 1, Color::rgb(0x8090FF));
        timeline.text({clip.min.x + 6, clip.min.y + 6}, "Clip " + std::to_string(t * 12 + c) + " take", 12, Color::rgb(0xFFFFFF));
      }
    }
    timeline.line({playhead, 836}, {playhead, 1080}, 2, Color::rgb(0xFF3B30));
    timeline.circle({playhead, 842}, 6, Color::rgb(0xFF3B30));
  }
  host.end_frame();
}

std::size_t triangles(const std::vector<const ImDrawList*>& lists) {
  std::size_t n = 0;
  for (const ImDrawList* l : lists) n += std::size_t(l->IdxBuffer.Size) / 3;
  return n;
}

// Two hosts hold the two frames; each update compares one with the other.
void BM_DamageOfAPlayingEditor(benchmark::State& state) {
  Host a, b;
  set_gl_picture(a, "stage", 1920, 1080, 5, nullptr);
  set_gl_picture(b, "stage", 1920, 1080, 5, nullptr);
  draw_editor(a, 700, "00:01:12.40");
  draw_editor(b, 702, "00:01:12.41");
  const auto lists_a = a.draw_lists(), lists_b = b.draw_lists();
  std::uint64_t generation = 1;
  auto key = [&](void* texture) { return picture_of_texture_id(texture) ? generation : 0; };
  const Rect part{{0.40f, 0.30f}, {0.45f, 0.36f}};
  auto changed = [&](void*) -> std::optional<Rect> { return part; };
  FrameDamage damage;
  (void)damage.update(lists_a, kScreen, key, changed);
  std::size_t areas = 0;
  bool odd = false;
  for (auto _ : state) {
    ++generation;
    odd = !odd;
    const std::vector<Rect> r = damage.update(odd ? lists_b : lists_a, kScreen, key, changed);
    areas = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.counters["triangles"] = double(triangles(lists_a));
  state.counters["areas"] = double(areas);
}
BENCHMARK(BM_DamageOfAPlayingEditor);

// The same frame twice: every triangle matches.
void BM_DamageOfAStillEditor(benchmark::State& state) {
  Host a;
  set_gl_picture(a, "stage", 1920, 1080, 5, nullptr);
  draw_editor(a, 700, "00:01:12.40");
  const auto lists = a.draw_lists();
  auto key = [](void*) -> std::uint64_t { return 1; };
  FrameDamage damage;
  (void)damage.update(lists, kScreen, key);
  for (auto _ : state) benchmark::DoNotOptimize(damage.update(lists, kScreen, key).size());
  state.counters["triangles"] = double(triangles(lists));
}
BENCHMARK(BM_DamageOfAStillEditor);

}  // namespace
}  // namespace palvoro::ui_kit
