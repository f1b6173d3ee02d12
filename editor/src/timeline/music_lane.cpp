#include "editor/src/timeline/music_lane.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "base/src/thread.h"
#include "compositor/src/audio/music_bed.h"
#include "compositor/src/audio/music_library.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/timeline/lanes.h"
#include "editor/src/timeline/texts.h"
#include "editor/src/timeline/volume_line.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "editor/src/common/song_lengths.h"

namespace palvoro::timeline {

namespace music_lane {
namespace {

constexpr double kFramesPerMs = 48.0;

}  // namespace

MusicLayout layout(std::span<const std::uint64_t> lengths, bool repeat, double crossfade_ms, double total_ms) {
  MusicLayout out;
  if (lengths.empty() || !(total_ms > 0)) return out;
  const auto crossfade = static_cast<std::uint64_t>(std::floor(std::max(crossfade_ms, 0.0) / 1000 * 48000));
  const music::PlaylistLayout pl = music::playlist_layout(lengths, crossfade);
  const std::size_t n = lengths.size();
  const double P = static_cast<double>(pl.total);
  const double T = static_cast<double>(music::loop_period(pl.total, crossfade));
  const auto boundary = [&](std::size_t i) {
    return static_cast<double>(pl.starts[i]) + static_cast<double>(pl.overlaps[i]) / 2;
  };
  for (std::uint64_t pass = 0;; ++pass) {
    const double o = static_cast<double>(pass) * T;
    if (o / kFramesPerMs >= total_ms) break;
    for (std::size_t i = 0; i < n; ++i) {
      const double from = i == 0 ? o : boundary(i) + o;
      const double to = i + 1 < n ? boundary(i + 1) + o : (repeat ? o + T : P);
      const double a = from / kFramesPerMs, b = std::min(to / kFramesPerMs, total_ms);
      if (b > a && a < total_ms) out.segments.push_back({a, b, i, i == 0 && pass > 0});
    }
    if (!repeat) break;
  }
  if (!repeat) out.music_end_ms = std::min(P / kFramesPerMs, total_ms);
  return out;
}

std::string song_title(const std::filesystem::path& path) {
  if (const auto* song = music::builtin_song_or_copy(path)) return std::string(song->title);
  return path.stem().string();
}

}  // namespace music_lane

namespace {

const Color kMusic = Color::rgb(0xD9B44A);

class MusicLane : public Lane {
 public:
  std::string_view id() const override { return "music"; }
  std::string title(const EditorState&) const override { return "Music"; }
  std::string_view icon() const override { return icon_; }
  Color color(const ui_kit::Palette&) const override { return kMusic; }
  float height(const EditorState&) const override { return 40; }
  float min_height(const EditorState&) const override { return 0; }
  bool has_content(const EditorState& s) const override {
    const auto songs = music::songs(s.style.audio.music);
    return std::any_of(songs.begin(), songs.end(), [](const auto& p) { return !p.empty(); });
  }
  LaneSection section() const override { return LaneSection::Sound; }
  float header_width(const EditorState&) const override { return 22; }

  void draw_header(ui_kit::Ui& ui, LaneCtx& ctx, Rect header) override {
    const bool muted = ctx.state.style.audio.music.muted;
    const std::string tip = muted ? "Unmute music" : "Mute music";
    ui_kit::Ui b = ui.child(Rect::from_size({header.max.x - 14 - 11, header.center().y - 11}, {22, 22}));
    auto button = ui_kit::KitButton::icon_button(glyph(muted ? 0xE45A : 0xE450), tip);
    button.selected = muted;
    button.size = ui_kit::ButtonSize::Small;
    if (ui_kit::button_ui(b, std::move(button)).clicked) {
      Style next = ctx.state.style;
      next.audio.music.muted = !muted;
      ctx.state.set_style(std::move(next), tip);
      if (!ctx.state.journal.group_open()) ctx.state.seal();
    }
  }

  void draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) override;

 private:
  std::string icon_ = glyph(0xE340);
};

void MusicLane::draw(ui_kit::Ui& ui, LaneCtx& ctx, Rect body) {
  lane_background(ui, ctx, body, "music");
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const Rect visible = body.intersect(ui.clip());
  const double total = std::max(ctx.model.total_ms, 0.0);
  const Rect band{{std::max(ctx.x_at(0), visible.min.x - 16), body.min.y + 2},
                  {std::min(ctx.x_at(total), visible.max.x + 16), body.max.y - 2}};
  if (band.width() > 0) {
    ui.fill_rect(band, 6, Color{5, 5, 5, 5});
    const MusicSettings& m = ctx.state.style.audio.music;
    const Color music = m.muted ? Color{8, 8, 8, 8} : Color{48, 40, 16, 56};
    const Color faint = pal.dark ? Color::rgb(0x7F7A74) : Color::rgb(0x8F8A83);
    const Color label = m.muted ? faint : (pal.dark ? Color::rgb(0xB0ABA4) : Color::rgb(0x6A655F));
    const FontChoice font{FontFamily::Medium, 11};
    const std::string suffix = m.muted ? "  \xC2\xB7  Muted" : "";

    const auto songs = style_media::song_files(ctx.state.style, ctx.state.folder);
    std::vector<std::uint64_t> lengths;
    for (const auto& p : songs)
      if (auto n = pieces::cached_song_length(p, [] { ui_kit::Window::wake(); })) lengths.push_back(*n);
    if (!songs.empty() && lengths.size() == songs.size()) {
      const MusicLayout lay = music_lane::layout(lengths, m.repeat, m.loop_crossfade_ms, total);
      const double covered = lay.music_end_ms.value_or(total);
      ui.fill_rect({band.min, {std::min(band.max.x, ctx.x_at(covered)), band.max.y}}, 6, music);
      for (const SongSegment& g : lay.segments) {
        const float x0 = ctx.x_at(g.start_ms), x1 = ctx.x_at(g.end_ms);
        if (x1 < visible.min.x || x0 > visible.max.x) continue;
        if (g.start_ms > 0) ui.line({x0, band.min.y + 5}, {x0, band.max.y - 5}, 1, pal.border);
        const std::string title = music_lane::song_title(songs[g.song]);
        lanes::item_label(ui, visible.min.x, {{x0, band.min.y}, {x1, band.max.y}},
                          (g.starts_over ? glyph(0xE3F6) + " " : std::string()) + title + suffix, label, font);
      }
      if (lay.music_end_ms && *lay.music_end_ms < total)
        lanes::item_label(ui, visible.min.x, {{ctx.x_at(*lay.music_end_ms), band.min.y}, band.max}, "Music ends", faint,
                          font);
    } else {
      ui.fill_rect(band, 6, music);
      std::string text = songs.empty() ? std::string() : music_lane::song_title(songs.front());
      if (songs.size() > 1) text += " + " + std::to_string(songs.size() - 1) + " more";
      lanes::item_label(ui, visible.min.x, band, text + suffix, label, font);
    }
  }
  volume_line::draw(ui, ctx, {{body.min.x, body.min.y + 2}, {body.max.x, body.max.y - 2}}, VolumeTrack::Music);
}

}  // namespace

std::unique_ptr<Lane> make_music_lane() { return std::make_unique<MusicLane>(); }

}  // namespace palvoro::timeline
