#include "editor/src/stage/stage.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "base/src/log.h"
#include "base/src/retire.h"
#include "gpu/src/program_counts.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/stage/preview_action.h"
#include "editor/src/stage/slide_drag.h"
#include "editor/src/stage/callout_drag.h"
#include "editor/src/stage/caption_drag.h"
#include "editor/src/stage/transport.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/common/slide_names.h"
#include "editor/src/common/slide_pictures.h"
#include "editor/src/state/slide_preview.h"
#include "base/src/pixels.h"

namespace palvoro::stage {

using ui_kit::Color;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::Vec2;

namespace {

constexpr const char* kPreparingGlyph = "\uE58C";
constexpr const char* kErrorGlyph = "\uE4E0";
constexpr std::string_view kPictureName = "preview";

float round_half_away(float v) { return std::round(v); }

// BGRA rows to the kit's straight RGBA.
void bgra_to_rgba(std::vector<std::uint8_t>& bytes) {
  swap_red_blue(bytes);
}

std::mutex g_share_mutex;
gpu::ShareGroup g_share_group;

gpu::ShareGroup window_share_group() {
  std::lock_guard lock(g_share_mutex);
  return g_share_group;
}

// Runs `fn(player)` with the player's device current on this thread: between
// two of the worker's draws when one draws the frames.
template <class F>
void on_player(preview::PreviewSlot& slot, F&& fn) {
  if (slot.frames) {
    slot.frames->with_player(fn);
    return;
  }
  (void)slot.device.make_current();
  fn(*slot.player);
}

// As `on_player`, without waiting for a draw in progress on the worker:
// false when one holds the player (`fn` did not run).
template <class F>
bool try_on_player(preview::PreviewSlot& slot, F&& fn) {
  if (slot.frames) return slot.frames->try_with_player(fn);
  (void)slot.device.make_current();
  fn(*slot.player);
  return true;
}

// The player asks for a repaint when it has a new frame.
static void hook_repaint(preview::PreviewSlot& slot) {
  if (slot.repaint_hooked) return;
  preview::Repaint repaint = slot.repaint;
  on_player(slot, [&](player::Player& p) {
    p.set_on_frame([repaint, wake = slot.wake_on_pictures, decoded = slot.pictures_decoded] {
      ++*decoded;
      if (wake->load() && repaint && *repaint) (*repaint)();
    });
  });
  slot.repaint_hooked = true;
}

// The new player takes over: the old one's time and playing state carry on.
void install_player(preview::PreviewSlot& slot, std::shared_ptr<preview::FrameSource> built, std::uint64_t revision) {
  bool was_playing = false;
  double at = 0;
  if (slot.player) {
    const auto t = slot.player->current_time();
    was_playing = t.playing;
    at = t.seconds;
  }
  // The old player falls silent now unless its worker is inside a draw, so
  // that its sound does not run on under the new one's.
  if (was_playing) (void)try_on_player(slot, [](player::Player& p) { p.pause(); });
  // The old player ends behind the window: its worker finishes the draw in
  // progress, then the player (its decoders, sound and rehearsal) goes with
  // its device current on the retiring thread, which lets go of the device
  // after, so that it goes back to the kept ones.
  slot.end_player_behind();
  slot.device = built->device;
  (void)slot.device.make_current();
  slot.player = std::make_unique<player::Player>(std::move(built->scene), std::move(built->sources));
  if (slot.audio) {
    if (auto st = slot.player->enable_sound({}); !st)
      log::line("editor", "preview sound: " + st.error().to_string());
  }
  // 4. Hooked before its worker starts, while nothing else holds it: the
  // worker's first preparation step could otherwise hold the window.
  slot.repaint_hooked = false;
  hook_repaint(slot);
  // A picture still loading is let go of: it loads on behind the window and
  // is dropped.
  slot.backgrounds.drop();
  slot.background_arrived.reset();
  slot.revision = revision;
  slot.render_state = preview::RenderState::MustRender;
  slot.last_rendered.reset();
  if (was_playing) slot.player->play_from(at);
  slot.picture_rate = slot.player->picture_rate();
  slot.still_frames = 0;
  if (slot.synchronous) return;
  // From here on the frames are drawn on the player's own worker, which
  // makes the device current there.
  gpu::release_current_context();
  if (auto started =
          preview::FrameWorker::start(*slot.player, slot.device, slot.gpu.shared(), slot.repaint, slot.repaint_at_once))
    slot.frames = std::move(*started);
  else
    log::line("editor", "the preview draws on the UI thread: " + started.error().to_string());
}

// What the stage holds at rest now: nothing once the editor or the player
// plays.
HeldItems held_now(const EditorState& editor, bool playing, const player::Player& p) {
  return preview::held_still(editor, playing || p.playing());
}

// A play that starts this long after the last press did not start with it.
constexpr std::chrono::seconds kPressCounts{10};

// How many of a play's first frames a measured run's log lists.
constexpr std::size_t kListedFrames = 90;

// A measured run's log line of the steps a play's first frame took, each
// in ms after Play.
void log_first_steps(const preview::PreviewSlot::PlayRun& run, const preview::FrameSteps& s,
                     std::chrono::steady_clock::time_point shown) {
  auto ms = [&](std::chrono::steady_clock::time_point at) {
    return at == std::chrono::steady_clock::time_point{}
               ? -1.0
               : std::chrono::duration<double, std::milli>(at - run.began).count();
  };
  const player::PrepareSteps& p = s.prepare;
  log::line("editor", fmt::format("the first playing frame, ms after Play: the player {:.0f}, asked {:.0f}, taken up "
                                  "{:.0f}, the player free {:.0f}, composed {:.0f}, blocks {:.0f}, drawn {:.0f}, "
                                  "finished {:.0f}, read {:.0f}, shown {:.0f}{}",
                                  ms(run.playing), ms(s.asked), ms(s.taken_up), ms(s.player_held), ms(p.composed),
                                  ms(p.blocks), ms(s.drawn), ms(s.finished), ms(s.read), ms(shown),
                                  p.held ? " (the clock held)" : ""));
}

// A frame reached the window: the log says when the preview's first one
// does, and a play keeps when its first frame came.
void note_frame_shown(preview::PreviewSlot& slot, bool playing, const preview::FinishedFrame* f = nullptr) {
  if (!slot.first_frame_logged) {
    slot.first_frame_logged = true;
    log::line("editor", "the preview shows its first frame");
  }
  if (!playing || !slot.play_run) return;
  preview::PreviewSlot::PlayRun& run = *slot.play_run;
  const auto now = std::chrono::steady_clock::now();
  if (!run.first_shown_ms) {
    run.first_shown_ms = std::chrono::duration<double, std::milli>(now - run.began).count();
    if (slot.measured && f) log_first_steps(run, f->steps, now);
  }
  if (slot.measured && f && run.first_shown.size() < kListedFrames)
    run.first_shown.push_back({f->request.t_ms, f->drawn ? f->render_s * 1000 : 0, f->lost_playing});
}

// Playing started or stopped: a play that ends is summed up in the log
// (frames the preview showed and skipped, programs its device linked, how
// soon after Play its first frame came). `pressed`: when Play was last
// pressed (none, or long ago: now).
void note_play_change(preview::PreviewSlot& slot, bool playing,
                      std::optional<std::chrono::steady_clock::time_point> pressed) {
  const auto now = std::chrono::steady_clock::now();
  if (playing) {
    preview::PreviewSlot::PlayRun run;
    run.requested = slot.frames_requested;
    run.missed = slot.frames_missed;
    run.linked = gpu::programs_linked_by(slot.device);
    run.began = pressed && *pressed <= now && now - *pressed < kPressCounts ? *pressed : now;
    run.playing = now;
    slot.play_run = std::move(run);
    slot.counted_ms = -1;
    return;
  }
  const auto run = std::exchange(slot.play_run, std::nullopt);
  if (!run || slot.frames_requested == run->requested) return;
  const std::uint64_t asked = slot.frames_requested - run->requested, missed = slot.frames_missed - run->missed;
  log::line("editor", fmt::format("the preview played {} frames, {} skipped, {} programs linked on its device; the "
                                  "first showed {:.0f} ms after Play",
                                  asked - std::min(missed, asked), missed,
                                  gpu::programs_linked_by(slot.device) - run->linked, run->first_shown_ms.value_or(-1)));
  if (!slot.measured || run->first_shown.empty()) return;
  std::string listed;
  for (const auto& s : run->first_shown)
    listed += fmt::format("{}{:.0f}:{:.0f}{}", listed.empty() ? "" : " ", s.t_ms, s.draw_ms,
                          s.lost ? fmt::format("(-{})", s.lost) : "");
  log::line("editor", fmt::format("the play's first frames shown (at ms: drawn in ms, frames lost before): {}", listed));
  log::line("editor", fmt::format("the play's window turns: {} frames never asked, {} turns longer than a frame "
                                  "(the longest {:.0f} ms)",
                                  run->unasked, run->long_turns, run->longest_turn_ms));
  if (run->lost.empty()) return;
  std::string lost;
  for (const auto& s : run->lost)
    lost += fmt::format("{}{:.0f}:{:.0f}(-{} u{}/{:.0f} t{}/{:.0f} late {:.0f} queued {:.0f} turn {:.0f} draw "
                        "{:.0f}+{:.0f}+{:.0f}+{:.0f})",
                        lost.empty() ? "" : " ", s.t_ms, s.draw_ms, s.lost, s.unbegun, s.behind_ms, s.untaken,
                        s.untaken_ms, s.late_ms, s.queued_ms, s.turn_ms, s.compose_ms, s.submit_ms, s.finish_ms,
                        s.read_ms);
  log::line("editor", fmt::format("the play's frames lost (at ms: drawn in ms, frames lost: replaced unbegun/the draw "
                                  "under way ms, not taken/ready ms, taken late ms, its ask queued ms, the window's "
                                  "turn ms, the draw's composing + passes + finishing + reading ms): {}",
                                  lost));
}

// A window turn of a paced play at play time `t_ms`: the frames of the pace
// it went past since the turn before were never asked for.
// They are skipped frames too.
void note_turn(preview::PreviewSlot& slot, double t_ms, double rate, double turn_ms) {
  preview::PreviewSlot::PlayRun& run = *slot.play_run;
  const double frame_ms = 1000.0 / rate;
  if (run.last_asked_ms >= 0 && t_ms > run.last_asked_ms + 1.5 * frame_ms) {
    const auto passed = std::uint64_t(std::lround((t_ms - run.last_asked_ms) / frame_ms)) - 1;
    run.unasked += passed;
    slot.frames_requested += passed;
    slot.frames_missed += passed;
  }
  if (run.last_asked_ms >= 0 && turn_ms > 1.5 * frame_ms) ++run.long_turns;
  run.longest_turn_ms = std::max(run.longest_turn_ms, turn_ms);
  run.last_asked_ms = std::max(run.last_asked_ms, t_ms);
}

// A playing frame asked of the worker: one frame of the play however often
// its time is asked (ahead, then again as its time came).
void count_asked(preview::PreviewSlot& slot, double t_ms) {
  if (slot.counted_ms == t_ms) return;
  slot.counted_ms = t_ms;
  ++slot.frames_requested;
}

// Hands a frame the worker finished to the kit and keeps what the stage
// knows of it. True when it was drawn.
bool show_finished(preview::PreviewSlot& slot, ui_kit::Host& host, const preview::FinishedFrame& f, bool no_wait,
                   double* last_preview_ms, std::optional<std::string>& error, double t_ms, double turn_ms) {
  slot.frames_missed += f.lost_playing;
  if (slot.measured && slot.play_run && f.playing && (f.lost_playing || (!f.drawn && !f.unchanged)) &&
      slot.play_run->lost.size() < kListedFrames) {
    preview::PreviewSlot::PlayRun::Shown s;
    s.t_ms = f.request.t_ms;
    s.draw_ms = f.drawn ? f.render_s * 1000 : 0;
    s.lost = f.lost_playing + (f.drawn || f.unchanged ? 0 : 1);
    s.late_ms = t_ms - f.request.t_ms;
    s.queued_ms = std::chrono::duration<double, std::milli>(f.steps.taken_up - f.steps.asked).count();
    s.turn_ms = turn_ms;
    s.unbegun = f.lost_unbegun;
    s.untaken = f.lost_untaken;
    s.behind_ms = f.behind_ms;
    s.untaken_ms = f.untaken_ms;
    auto span = [](std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
      return a == std::chrono::steady_clock::time_point{} || b < a ? 0.0
                                                                   : std::chrono::duration<double, std::milli>(b - a).count();
    };
    s.compose_ms = span(f.steps.player_held, f.steps.prepare.blocks);
    s.submit_ms = span(f.steps.prepare.blocks, f.steps.drawn);
    s.finish_ms = span(f.steps.drawn, f.steps.finished);
    s.read_ms = span(f.steps.finished, f.steps.read);
    slot.play_run->lost.push_back(s);
  }
  // The clock a start holds at its first frame runs from when the window
  // shows that frame, not from when the worker drew it.
  if (f.playing) slot.go_on_wanted = true;
  const bool newest = slot.asked && f.number >= slot.asked->first;
  if (newest) slot.asked.reset();
  if (f.error) {
    error = f.error;
    slot.render_state = preview::RenderState::Incomplete;
    slot.still_frames = 0;
    return false;
  }
  if (f.playing && (f.drawn || f.unchanged)) {
    // Only the recorded pictures moved since the frame before, or more.
    slot.still_frames = f.still_key == slot.still_key ? slot.still_frames + 1 : 0;
    slot.still_key = f.still_key;
  }
  if (f.drawn || f.unchanged) slot.shown_exact = f.exact;
  if (f.unchanged) {
    // The picture on the stage is this frame already.
    note_frame_shown(slot, f.playing, &f);
    slot.last_rendered = f.request;
    slot.render_state = newest && !no_wait && !slot.asked ? preview::RenderState::Shown : preview::RenderState::Incomplete;
    return true;
  }
  if (f.playing && !f.drawn) ++slot.frames_missed;
  if (!f.drawn) {
    if (newest) slot.render_state = preview::RenderState::Incomplete;
    return false;
  }
  slot.last_render_s = f.render_s;
  if (last_preview_ms) *last_preview_ms = f.render_s * 1000.0;
  const preview::PixelSize size = f.request.size;
  std::optional<ui_kit::PictureRect> changed;
  if (f.changed) changed = ui_kit::PictureRect{int(f.changed->x0), int(f.changed->y0), int(f.changed->x1), int(f.changed->y1)};
  if (f.gl_texture)
    ui_kit::set_gl_picture(host, kPictureName, int(size.width), int(size.height), f.gl_texture, f.fence, changed,
                           f.window_pixels);
  else if (f.window_pixels)
    ui_kit::set_shared_picture(host, kPictureName, f.window_pixels, ui_kit::PictureFilter::Linear, changed);
  else
    ui_kit::set_picture(host, kPictureName, int(size.width), int(size.height), f.rgba, ui_kit::PictureFilter::Linear,
                        changed);
  note_frame_shown(slot, f.playing, &f);
  slot.last_rendered = f.request;
  // Shown once the newest ask is on screen; a newer one still to come
  // leaves the render incomplete.
  slot.render_state = newest && !no_wait && !slot.asked ? preview::RenderState::Shown : preview::RenderState::Incomplete;
  return true;
}

// Renders the player's frame at t into the slot's texture and hands it to
// the kit. True when a frame arrived.
Result<bool> render_into_texture(preview::PreviewSlot& slot, ui_kit::Host& host, double t_s,
                                 std::chrono::milliseconds wait) {
  const preview::PixelSize size = slot.texture.size;
  PV_TRY(slot.device.make_current());
  player::GoOnWhenDrawn go_on{*slot.player};
  PV_TRY_ASSIGN(player::PreparedFrame f, slot.player->prepare(t_s, wait));
  if (f.composed.samples == 0) return false;
  slot.shown_exact = f.composed.exact;
  // The texture holds this very frame already.
  if (slot.texture.shown_key == f.key) return true;
  slot.texture.shown_key.reset();
  if (slot.gpu.shared()) {
    PV_TRY(slot.player->draw_prepared(f, slot.texture.texture.view));
    PV_TRY_ASSIGN(slot.texture.fence, gpu::SubmitFence::after_submits(slot.device));
    ui_kit::set_gl_picture(host, kPictureName, int(size.width), int(size.height),
                           gpu::gl_texture_name(slot.texture.texture.texture), slot.texture.fence->handle());
  } else {
    PV_TRY_ASSIGN(std::vector<std::uint8_t> rgba, slot.player->render_prepared_to_bytes(f));
    if (rgba.empty()) return false;
    // The kit keeps its own copy of the pixels; this one dies here.
    bgra_to_rgba(rgba);
    ui_kit::set_picture(host, kPictureName, int(size.width), int(size.height), rgba);
  }
  slot.texture.shown_key = f.key;
  return true;
}

Status ensure_texture(preview::PreviewSlot& slot, preview::PixelSize size) {
  if (slot.texture.present && slot.texture.size == size) return ok();
  slot.texture = {};
  slot.texture.size = size;
  // The worker draws into textures of its own.
  if (slot.gpu.shared() && !slot.frames) {
    PV_TRY(slot.device.make_current());
    PV_TRY_ASSIGN(slot.texture.texture,
                  gpu::create_texture(slot.device, "preview", size.width, size.height,
                                      gpu::TextureFormat::Bgra8UnormSrgb,
                                      gpu::texture_usage::kRenderAttachment | gpu::texture_usage::kTextureBinding |
                                          gpu::texture_usage::kCopySrc));
  }
  slot.texture.present = true;
  slot.render_state = preview::RenderState::MustRender;
  return ok();
}

}  // namespace

// ---- Layout

Rect image_rect(Rect stage, std::uint32_t output_width, std::uint32_t output_height, float size_factor,
                bool fullscreen) {
  const float m = fullscreen ? 0 : 24;
  const float b = fullscreen ? 0 : 56;
  const Rect box{{stage.min.x + m, stage.min.y + 0.75f * m}, {stage.max.x - m, stage.max.y - (0.25f * m + b)}};
  const double a = double(output_width) / double(std::max<std::uint32_t>(output_height, 1));
  const double bw = std::max(0.0f, box.width()), bh = std::max(0.0f, box.height());
  const double box_aspect = bw / std::max(bh, 1.0);
  double w = 0, h = 0;
  if (a < box_aspect) {
    h = bh;
    w = a * h;
  } else {
    w = bw;
    h = a > 0 ? w / a : bh;
  }
  const double f = std::clamp(double(std::isfinite(size_factor) ? size_factor : 1.0f), 0.25, 1.0);
  w = std::max(2.0, w * f);
  h = std::max(2.0, h * f);
  const float left = round_half_away(float(box.min.x + (bw - w) / 2));
  const float top = round_half_away(float(box.min.y + (bh - h) / 2));
  return Rect::from_size({left, top}, {round_half_away(float(w)), round_half_away(float(h))});
}

Rect transport_rect(Rect stage, Rect image, bool fullscreen) {
  (void)fullscreen;
  const float cx = stage.center().x;
  const float box_left = stage.min.x + 24, box_right = stage.max.x - 24;
  float left = std::min(cx - 300, image.min.x);
  float right = std::max(cx + 300, image.max.x);
  left = std::max(left, box_left);
  right = std::min(right, box_right);
  return {{left, stage.max.y - 56}, {std::max(left, right), stage.max.y - 4}};
}

Rect picture_area(Rect stage, Rect image) {
  const float top = std::min(transport_rect(stage, image, false).min.y, stage.max.y);
  return {stage.min, {stage.max.x, std::max(stage.min.y, top)}};
}

// ---- The message card

void message_card(ui_kit::Ui& ui, Rect rect, std::string_view glyph, std::string_view text) {
  const ui_kit::Palette p = ui_kit::theme(ui);
  ui.fill_rect(rect, 8, p.surface);
  const Vec2 c = rect.center();
  ui_kit::paint_text_centered(ui, glyph, c.x, c.y - 14, 28, p.text_muted);
  const FontChoice font{FontFamily::Proportional, 13};
  const float room = std::max(0.0f, rect.width() - 40);
  const std::string shown = ui_kit::fit_one_line(ui, text, font, room);
  const Vec2 size = ui.measure_text(shown, font);
  ui.text({c.x - size.x / 2, c.y + 12 - size.y / 2}, shown, font, p.text_secondary);
  // Read out as the stage's state: "Preparing preview…" or what went wrong.
  ui.access({ui.id("stage-message"), ui_kit::Role::Status, std::string(text), {}, false, false, false, false, rect});
}

// ---- Driving the preview

// Steps 1 to 3 of a frame: a new key starts a build of the frame source,
// else a new background source loads its picture alone; a finished build
// installs its player. The build's error, if it failed.
static std::optional<std::string> follow_builds(preview::PreviewSlot& slot, EditorState& editor, const Style& look,
                                                const preview::PixelSize& size) {
  std::optional<std::string> error;
  // 1. A new key rebuilds the frame source; 2. else a new background source
  // loads the picture alone.
  Style resolved = look;
  style_media::resolve_media_paths(resolved, editor.folder);
  style_media::drop_missing_media(resolved, editor.file_exists_cache);
  const preview::PreviewKey key = preview::preview_key(resolved);
  const bool key_changed = !slot.built_key || slot.built_key->camera_background != key.camera_background ||
                           slot.built_key->background != key.background;
  const bool pending_same = slot.pending && *slot.pending == key;
  std::optional<preview::Built> built;
  if (key_changed && !pending_same) {
    built = preview::start_build(slot, editor, size.width, size.height);
  } else if (!key_changed && key.background != slot.background_in_use) {
    slot.background_in_use = key.background;
    slot.backgrounds.drop();
    slot.background_arrived.reset();
    if (key.background.kind != preview::BackgroundSource::Kind::None)
      preview::start_background_load(slot, key.background);
  }

  // 3. The build's answer (at once for a synchronous slot).
  if (!built && slot.pending) built = slot.builds.take();
  if (built) {
    slot.pending.reset();
    slot.built_key = built->key;
    slot.background_in_use = built->key.background;
    if (built->made) {
      install_player(slot, std::exchange((*built->made)->source, nullptr), built->revision);
      slot.build_error.reset();
    } else {
      error = built->made.error().to_string();
      slot.build_error = error;
    }
  }
  return error;
}

// Step 5: a background picture that arrived is handed to the player. A draw
// or a preparation step in progress on the worker is not waited for: the
// picture is handed over at a later frame.
static void take_background(preview::PreviewSlot& slot, ui_kit::Host& host, std::optional<std::string>& error) {
  if (auto got = slot.backgrounds.take()) {
    if (got->picture && got->source == slot.background_in_use) slot.background_arrived = std::move(got->picture);
  }
  if (slot.background_arrived) {
    const bool handed = try_on_player(slot, [&](player::Player& p) {
      if (auto st = p.compositor().set_background_image(*slot.background_arrived); !st)
        error = st.error().to_string();
    });
    if (handed) {
      slot.background_arrived.reset();
      slot.render_state = preview::RenderState::MustRender;
    } else {
      host.request_repaint_after(0.01);
    }
  }
}

// Hands the player the edited scene, at the pixel size, and what the paused
// stage holds at rest; true when the player was inside a draw and has not
// taken one of them yet.
static bool follow_edits(preview::PreviewSlot& slot, EditorState& editor, const StageInput& in,
                         const preview::PixelSize& size) {
  // 6. The scene follows edits and the pixel size. A draw in progress on
  // the worker (a slow one while an export shares the processor) is not
  // waited for: the stage asks for nothing until the player has the edit,
  // and looks again shortly.
  bool player_behind = false;
  const auto& scene_style = slot.player->scene().style;
  if (editor.scene_revision() != slot.revision || scene_style.width != size.width ||
      scene_style.height != size.height) {
    const bool edited = editor.scene_revision() != slot.revision;
    const bool changed = try_on_player(slot, [&](player::Player& p) {
      p.set_scene(preview::build_scene(editor, size.width, size.height));
      if (edited) p.rehearse_after_edit();
      slot.picture_rate = p.picture_rate();
    });
    if (changed)
      slot.revision = editor.scene_revision();
    else
      player_behind = true;
  }

  // 7. What the paused stage holds at rest: a change draws the frame again.
  const HeldItems held = held_now(editor, in.playing, *slot.player);
  if (!player_behind && held != slot.player->held()) {
    if (try_on_player(slot, [&](player::Player& p) { (void)p.set_held(held); })) {
      ++slot.held_changes;
    } else {
      // Handed in once the draw under way is over: until then the picture
      // shown is not the one at rest.
      player_behind = true;
      slot.render_state = preview::RenderState::Incomplete;
    }
  }
  return player_behind;
}

// What the stage knows of the slot as it decides what to ask or draw.
static preview::PreviewFacts preview_facts(const preview::PreviewSlot& slot, const preview::RenderRequest& request,
                                           double t, bool playing, bool player_behind, bool paced,
                                           const preview::RenderRequest& next) {
  preview::PreviewFacts f;
  f.worker = bool(slot.frames);
  f.render_state = slot.render_state;
  f.shown_is_request = slot.last_rendered == request;
  f.playing = playing;
  f.shown_exact = slot.shown_exact;
  f.asked_again_for_t = slot.asked_again_ms == t;
  f.more_pictures = slot.pictures_decoded->load() != slot.pictures_at_ask;
  f.asked_is_request = slot.asked && slot.asked->second == request;
  f.asked_ahead = slot.asked_ahead;
  f.player_behind = player_behind;
  f.paced = paced;
  f.asked_is_next = slot.asked && slot.asked->second == next;
  return f;
}

std::optional<std::string> drive_preview(preview::PreviewSlot& slot, ui_kit::Ui& ui, const StageInput& in,
                                         Rect image) {
  ui_kit::ActivityScope activity("drawing the preview");
  ui_kit::Host& host = ui.host();
  EditorState& editor = *in.editor;
  std::optional<std::string> error;

  const editor::Quality quality = in.quality ? *in.quality : editor::Quality::Full;
  const Style& look = editor.preview_style ? *editor.preview_style : editor.style;
  const preview::PixelSize size = preview::pixel_size(image.height(), in.pixels_per_point, look.width, look.height,
                                                      quality, in.playing, in.energy_saver);

  error = follow_builds(slot, editor, look, size);

  // Without a player the failed build's error stays on the card until a
  // build succeeds; with one, the old player goes on from the next frame.
  if (!slot.player) return error ? error : slot.build_error;

  take_background(slot, host, error);

  // 6, 7. The scene follows edits and the pixel size, and the player holds
  // what the paused stage holds at rest.
  const bool player_behind = follow_edits(slot, editor, in, size);
  if (player_behind) host.request_repaint_after(0.01);

  // 8. The texture at the pixel size.
  if (auto st = ensure_texture(slot, size); !st) return st.error().to_string();

  // 9. Starting or stopping playback shows a new frame.
  const bool playing = slot.player->playing();
  if (playing != slot.was_playing) {
    slot.render_state = preview::RenderState::MustRender;
    note_play_change(slot, playing, in.play_asked_at);
  }
  slot.was_playing = playing;

  // Playing, the stage draws no more frames a second than the video the
  // project exports holds: each frame is asked ahead of its time, drawn
  // while the one before shows, and taken when its time comes, so that the
  // window draws once a frame of the output. While only the recorded
  // pictures move on the stage (two frames in a row differ in nothing
  // else), a take of fewer pictures than the output has frames is asked for
  // once a picture.
  const double output_fps = std::max(double(look.fps), 1.0);
  double paced = 0;
  if (playing && slot.frames && !in.energy_saver && !in.no_wait) {
    paced = output_fps;
    if (slot.still_frames >= 2 && slot.picture_rate > 0) {
      const double n = std::floor(output_fps / slot.picture_rate + 1e-3);
      if (n >= 2) paced = output_fps / n;
    }
  }
  slot.paced_rate = paced;
  slot.wake_on_pictures->store(!playing);
  // Requested time and rendering.
  const double t = paced > 0 ? preview::paced_time_ms(preview::shown_time_ms(editor), paced)
                             : preview::requested_time_ms(preview::shown_time_ms(editor), playing, in.energy_saver,
                                                          output_fps);
  const preview::RenderRequest request{editor.scene_revision(), t, size, slot.held_changes};
  const auto wait = !playing && !in.no_wait ? std::chrono::milliseconds(120) : std::chrono::milliseconds(0);
  const auto turn_at = std::chrono::steady_clock::now();
  const double turn_ms = slot.last_turn == std::chrono::steady_clock::time_point{}
                             ? 0
                             : std::chrono::duration<double, std::milli>(turn_at - slot.last_turn).count();
  slot.last_turn = turn_at;
  if (playing && slot.play_run && paced > 0) note_turn(slot, t, paced, turn_ms);
  if (slot.frames) {
    // The newest frame the worker finished, then the newest ask: the UI
    // never waits for a draw while playing.
    // (While playing, never a frame asked ahead before its time; nor one
    // asked ahead once paused.)
    const bool ahead_only = playing || slot.asked_ahead;
    if (auto f = slot.frames->take(ahead_only ? std::optional<double>(t) : std::nullopt))
      show_finished(slot, host, *f, in.no_wait, in.last_preview_ms, error, t, turn_ms);
    if (slot.go_on_wanted) {
      if (!slot.player->start_held() || try_on_player(slot, [](player::Player& p) { p.go_on_if_held(); }))
        slot.go_on_wanted = false;
      else
        host.request_repaint_after(0.005);
    }
    // The next picture's frame, drawn while this one shows.
    preview::RenderRequest ahead = request;
    if (paced > 0) ahead.t_ms = preview::paced_time_ms(t + 1000.0 / paced, paced);
    const preview::PreviewAction action =
        preview::next_preview_action(preview_facts(slot, request, t, playing, player_behind, paced > 0, ahead));
    if (action.ask_again_for_t) slot.asked_again_ms = t;
    if (action.must_render) slot.render_state = preview::RenderState::MustRender;
    if (action.step == preview::PreviewStep::Ask) {
      slot.asked_ahead = false;
      slot.pictures_at_ask = slot.pictures_decoded->load();
      const std::uint64_t number =
          slot.frames->ask({request, wait, playing, false, playing && paced > 0, paced > 0 ? 1000.0 / paced : 0});
      if (playing) count_asked(slot, request.t_ms);
      slot.asked.emplace(number, request);
      slot.render_state = preview::RenderState::Incomplete;
      // Paused, a seek or an edit is not waited for either: the picture
      // before stays until the frame is drawn, whose end wakes the window.
    } else if (action.step == preview::PreviewStep::AskAhead) {
      const std::uint64_t number = slot.frames->ask({ahead, std::chrono::milliseconds(0), true, true});
      count_asked(slot, ahead.t_ms);
      slot.asked.emplace(number, ahead);
      slot.asked_ahead = true;
      if (slot.play_run) slot.play_run->last_asked_ms = std::max(slot.play_run->last_asked_ms, ahead.t_ms);
    }
    if (slot.render_state == preview::RenderState::Incomplete) host.request_repaint_after(0.04);
  } else if (preview::next_preview_action(preview_facts(slot, request, t, playing, false, false, request)).step ==
             preview::PreviewStep::DrawHere) {
    // Paused, a frame drawn before its pictures were decoded (a seek on a
    // busy machine, its wait over) shows the picture before it: drawn again
    // each time more pictures came, until it is the time's own.
    slot.pictures_at_ask = slot.pictures_decoded->load();
    const auto start = std::chrono::steady_clock::now();
    auto drawn = render_into_texture(slot, host, t / 1000.0, wait);
    slot.last_render_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (in.last_preview_ms) *in.last_preview_ms = slot.last_render_s * 1000.0;
    if (!drawn) {
      error = drawn.error().to_string();
      slot.render_state = preview::RenderState::Incomplete;
    } else {
      if (playing) {
        ++slot.frames_requested;
        if (!*drawn) ++slot.frames_missed;
      }
      if (*drawn) {
        note_frame_shown(slot, playing);
        slot.last_rendered = request;
        slot.render_state = in.no_wait ? preview::RenderState::Incomplete : preview::RenderState::Shown;
        // Looked at again shortly for the pictures still to come (their
        // decoding also wakes the window).
        if (!playing && !slot.shown_exact) host.request_repaint_after(0.04);
      } else {
        slot.render_state = preview::RenderState::Incomplete;
      }
    }
    if (slot.render_state == preview::RenderState::Incomplete) host.request_repaint_after(0.04);
  }
  if (slot.backgrounds.running()) host.request_repaint_after(0.04);
  if (slot.pending) host.request_repaint_after(0.04);
  return error;
}

// ---- The stage

namespace {
// Where the slide picker's slide is drawn in the output, as fractions of the
// output's width and height; none when no slide shows there.
std::optional<Rect> slide_draft_box(EditorState& editor, const Style& look) {
  const std::uint32_t w = std::max<std::uint32_t>(look.width, 2), h = std::max<std::uint32_t>(look.height, 2);
  const Scene scene = preview::build_scene(editor, w, h);
  const auto card = scene.slide_card_place_at(preview::shown_time_ms(editor) / 1000.0);
  if (!card) return std::nullopt;
  const double cw = card->width * card->scale, ch = card->height * card->scale;
  return Rect{{float(card->top_left.x / w), float(card->top_left.y / h)},
              {float((card->top_left.x + cw) / w), float((card->top_left.y + ch) / h)}};
}

// Whether the stage's picture is the preview's frame of the state as it is.
bool preview_is_current(ui_kit::Host& host, const StageInput& in, const EditorState& editor) {
  const preview::PreviewSlot* slot = in.preview;
  return slot && slot->player && slot->last_rendered && slot->last_rendered->revision == editor.scene_revision() &&
         ui_kit::find_picture(host, ui_kit::picture_id(kPictureName));
}

// The background takes the clicks no tool takes: a click deselects, a
// double click goes full screen (neither on a slide preview).
ui_kit::Response take_background_clicks(ui_kit::Ui& ui, Rect stage, const StageInput& in,
                                        std::vector<EditorEffect>& out) {
  const ui_kit::Response bg = ui.interact(stage, ui.id("stage-bg"), ui_kit::Sense::ClickAndDrag);
  // To a reader the stage is one group, the picture and its controls in it.
  ui.access({ui.id("stage"), ui_kit::Role::Group, "Preview", {}, false, false, false, false, stage});
  const bool slide_preview = in.slide_preview_label.has_value();
  if (!slide_preview && bg.clicked && !ui.host().input().double_click)
    out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::Deselect)));
  if (!slide_preview && bg.hovered && ui.host().input().double_click)
    out.push_back(EditorEffect::run(EditorCommand::of(CommandTag::Fullscreen)));
  return bg;
}

void paint_stage_frame(ui_kit::Ui& ui, Rect stage, Rect image, bool fullscreen, const ui_kit::Palette& p) {
  if (fullscreen) {
    ui.fill_rect(stage, 0, Color{0, 0, 0, 255});
  } else {
    ui_kit::paint_shadow(ui, image, 8, 18, 48, Color{0, 0, 0, 120});
    ui.stroke_rect(image.expand(0.5f), 8, 1, p.hairline);
  }
}

// The preview picture, or the message card.
void show_preview_picture(ui_kit::Ui& ui, StageInput& in, Rect image) {
  if (!in.preview) {
    if (in.message) message_card(ui, image, kErrorGlyph, *in.message);
    else message_card(ui, image, kPreparingGlyph, "Preparing preview…");
  } else {
    std::optional<std::string> error = drive_preview(*in.preview, ui, in, image);
    const ui_kit::Id picture = ui_kit::picture_id(kPictureName);
    if (error) {
      message_card(ui, image, kErrorGlyph, *error);
    } else if (in.preview->player && ui_kit::find_picture(ui.host(), picture) &&
               in.preview->last_rendered.has_value()) {
      ui_kit::paint_picture(ui, picture, image);
      ui.access({ui.id("stage-picture"), ui_kit::Role::Image, "Video frame", {}, false, false, false, false, image});
    } else {
      message_card(ui, image, kPreparingGlyph, "Preparing preview…");
    }
  }
}

// The slide picker's slide, drawn off the UI thread, stands in on the
// stage where it lands until the preview has drawn the timeline with it.
void show_slide_draft(StageState& state, ui_kit::Ui& ui, const StageInput& in, EditorState& editor, const Style& look,
                      Rect image) {
  if (!in.slide_preview_label.has_value() || preview_is_current(ui.host(), in, editor)) return;
  if (auto draft = edits::placed_slide_draft(editor)) {
    if (state.slide_draft_revision != editor.edit_revision) {
      state.slide_draft_revision = editor.edit_revision;
      state.slide_draft_box = slide_draft_box(editor, look);
    }
    const Rect box = state.slide_draft_box ? Rect{{image.min.x + state.slide_draft_box->min.x * image.width(),
                                                   image.min.y + state.slide_draft_box->min.y * image.height()},
                                                  {image.min.x + state.slide_draft_box->max.x * image.width(),
                                                   image.min.y + state.slide_draft_box->max.y * image.height()}}
                                             : image;
    const double px = std::clamp(double(box.height()) * in.pixels_per_point, 2.0, 720.0);
    const ui_kit::Id stand_in = slide_pictures::thumbnail(ui.host(), editor, draft->slide, std::uint32_t(px), true);
    // Until the slide is drawn, the place where it lands says so rather
    // than showing the recording under the slide preview's label.
    if (stand_in) (void)slide_pictures::paint_fitted(ui, stand_in, box);
    else message_card(ui, box, kPreparingGlyph, "Drawing the slide\u2026");
  }
}

// The slide preview's label at the image's foot, the camera work's at its
// top.
void show_stage_labels(ui_kit::Ui& ui, const StageInput& in, Rect image, const ui_kit::Palette& p) {
  if (in.slide_preview_label.has_value()) {
    const FontChoice font{FontFamily::Medium, 12};
    const Vec2 ts = ui.measure_text(*in.slide_preview_label, font);
    const Rect box = Rect::from_size({image.min.x + 8, image.max.y - ts.y - 16}, {ts.x + 12, ts.y + 8});
    ui.fill_rect(box, 4, p.panel_bg);
    ui.text({box.min.x + 6, box.min.y + 4}, *in.slide_preview_label, font, p.text);
  }

  if (in.camera_work_label) {
    const FontChoice font{FontFamily::Medium, 12};
    const Vec2 ts = ui.measure_text(*in.camera_work_label, font);
    const Rect box = Rect::from_size({image.min.x + 8, image.min.y + 8}, {ts.x + 12, ts.y + 8});
    ui.fill_rect(box, 4, p.panel_bg);
    ui.text({box.min.x + 6, box.min.y + 4}, *in.camera_work_label, font, p.text);
    ui.access({ui.id("stage-camera-work"), ui_kit::Role::Label, *in.camera_work_label, {}, false, false, false, false,
               box});
  }
}

// Which tools show over the image in this frame, and the presses they
// share.
struct StageTools {
  bool secondary_pressed = false;
  bool mask_selected = false;
  bool place_zoom = false;
  bool captions = false;
  bool camera = false;
  bool callouts = false;
};

StageTools stage_tools(StageState& state, ui_kit::Ui& ui, const StageInput& in, const EditorState& editor) {
  StageTools tools;
  const ui_kit::FrameInput& fin = ui.host().input();
  if (fin.primary_down && !state.was_down) state.press = fin.pointer;
  state.was_down = fin.primary_down;
  tools.secondary_pressed = fin.secondary_down && !state.was_secondary_down;
  state.was_secondary_down = fin.secondary_down;
  tools.mask_selected = editor.selected.kind == SelectionKind::Mask;
  tools.place_zoom = in.place_zoom && *in.place_zoom;
  const bool nothing_selected = editor.selected.kind == SelectionKind::None && editor.multi_selection.empty();
  tools.captions = !tools.place_zoom && in.preview && in.preview->player && nothing_selected;
  tools.camera = in.preview && in.preview->player;
  const auto selection = editor.selection_list();
  tools.callouts = !tools.place_zoom && (selection.empty() || (selection.size() == 1 &&
                                                               selection[0].kind == SelectionKind::Callout));
  return tools;
}

// A still slide's elements, then a template slide's parts over its card
// unless an element has the pointer, all under the tools so that they
// keep the pointer.
void show_slide_tools(StageState& state, ui_kit::Ui& ui, Rect stage, Rect image, StageInput& in, EditorState& editor,
                      const StageTools& tools, std::vector<EditorEffect>& out) {
  const bool slide_preview = in.slide_preview_label.has_value();
  bool canvas_took = false;
  if (!in.fullscreen && !slide_preview && !in.playing && !tools.place_zoom && !tools.mask_selected && in.hosted &&
      in.hosted->slide_canvas)
    canvas_took = in.hosted->slide_canvas(ui, editor, image, picture_area(stage, image), out);
  if (!in.fullscreen && !slide_preview && !tools.place_zoom && !tools.mask_selected && !canvas_took)
    slide_drag::show(ui, editor, image, in.playing, state.press, tools.secondary_pressed, out);
}

// The tools that work on the scene as it shows: the camera, the zoom being
// aimed, the masks, callouts and captions.
void show_scene_tools(StageState& state, ui_kit::Ui& ui, Rect image, StageInput& in, EditorState& editor,
                      const ui_kit::Response& bg, const StageTools& tools, std::vector<EditorEffect>& out) {
  const bool slide_preview = in.slide_preview_label.has_value();
  if (!in.fullscreen && !slide_preview &&
      (tools.place_zoom || tools.mask_selected || tools.captions || tools.camera || tools.callouts)) {
    std::optional<Scene> own;
    const Scene* scene = nullptr;
    if (in.preview && in.preview->player) {
      scene = &in.preview->player->scene();
    } else {
      own = preview::build_scene(editor, std::uint32_t(std::max(2.0f, std::round(image.width()))),
                                 std::uint32_t(std::max(2.0f, std::round(image.height()))));
      own->held = preview::held_still(editor, in.playing);
      scene = &*own;
    }
    if (in.preview && in.preview->player) camera_on_stage(ui, image, *scene, editor, state.camera, in.playing, state.press, out);
    if (tools.place_zoom) {
      state.masks.drag = {};
      aim_zoom(ui, image, *scene, editor, *in.place_zoom, out);
    } else if (tools.mask_selected) {
      edit_masks(ui, image, *scene, editor, editor.selected.id, state.masks, bg, state.press, out);
    } else {
      state.masks.drag = {};
    }
    if (tools.callouts) callout_drag::show(ui, editor, *scene, image, state.press, tools.secondary_pressed, out);
    if (tools.captions) caption_drag::show(ui, editor, *scene, image, state.press, out);
  } else {
    state.masks.drag = {};
  }
}

// The transport bar: under the image, or in full screen over its foot
// while the pointer is near.
void show_transport(ui_kit::Ui& ui, Rect stage, Rect image, const EditorState& editor, const StageInput& in,
                    const ui_kit::Palette& p, std::vector<EditorEffect>& out) {
  transport::TransportState ts;
  if (editor.slice_preview) ts.previewing = "part";
  ts.current_ms = editor.playhead_ms;
  ts.total_ms = timeline::total_ms(editor.live_slices());
  ts.rate = in.shuttle_rate;
  ts.playing = in.playing;
  ts.looping = in.loop;
  if (!in.fullscreen) {
    transport::show(ui, transport_rect(stage, image, false), ts, in.quality, false, out);
  } else {
    const ui_kit::Vec2 ptr = ui.host().input().pointer;
    const bool near = stage.contains(ptr) && ptr.y > stage.max.y - 140;
    const float t = ui.host().animate_bool(ui.id("theater-transport"), near, 0.18f);
    if (t > 0.01f) {
      const float w = std::min(stage.width() - 32, 560.0f);
      const float cy = stage.max.y - 48 + (1 - t) * 12;
      const Rect bar{{stage.center().x - w / 2, cy - 26}, {stage.center().x + w / 2, cy + 26}};
      ui_kit::paint_shadow(ui, bar, 12, 10, 30, p.shadow);
      ui.fill_rect(bar, 12, p.surface.scaled(0.94f * t));
      ui.stroke_rect(bar, 12, 1, p.hairline.scaled(t));
      ui_kit::Ui inner = ui.child({{bar.min.x + 14, bar.min.y}, {bar.max.x - 14, bar.max.y}});
      inner.multiply_opacity(t);
      transport::show(inner, inner.max_rect(), ts, in.quality, true, out);
    }
  }
}
}  // namespace

std::optional<std::string> preview_label(const EditorState& project) {
  if (project.defaults_preview) return std::string("Slide defaults preview \u00b7 not applied");
  if (!project.slide_preview) return std::nullopt;
  // Waiting for a saved template to be picked: nothing is previewed yet.
  if (project.slide_preview->saved_mode && !project.slide_preview->saved_template)
    return std::string("Choose a saved template");
  return std::string("Slide preview \u00b7 not inserted");
}

std::vector<EditorEffect> draw_stage(StageState& state, ui_kit::Ui& ui, Rect stage, StageInput& in) {
  std::vector<EditorEffect> out;
  if (!in.editor) return out;
  EditorState& editor = *in.editor;
  const ui_kit::Palette p = ui_kit::theme(ui);
  const Style& look = editor.preview_style ? *editor.preview_style : editor.style;
  // Crop mode takes the whole stage in place of the preview.
  if (editor.crop_draft && !in.fullscreen) {
    crop_mode::show(state.crop, ui, editor, {stage.min, {stage.max.x, stage.max.y - 4}}, out);
    return out;
  }
  const Rect image = image_rect(stage, look.width, look.height, in.size_factor, in.fullscreen);
  state.last_image_rect = image;

  const ui_kit::Response bg = take_background_clicks(ui, stage, in, out);
  paint_stage_frame(ui, stage, image, in.fullscreen, p);
  show_preview_picture(ui, in, image);
  show_slide_draft(state, ui, in, editor, look, image);
  show_stage_labels(ui, in, image, p);

  // The tools over the image.
  const StageTools tools = stage_tools(state, ui, in, editor);
  // Words typed into a slide's text box land once that typing is over.
  if (in.hosted && in.hosted->slide_typing_left_behind) in.hosted->slide_typing_left_behind(ui.host(), editor, in.playing);
  show_slide_tools(state, ui, stage, image, in, editor, tools, out);
  show_scene_tools(state, ui, image, in, editor, bg, tools, out);

  // A selection or typing the tools began in this frame is held from the
  // next one.
  if (in.preview && in.preview->player && held_now(editor, in.playing, *in.preview->player) != in.preview->player->held())
    ui.host().request_repaint();

  show_transport(ui, stage, image, editor, in, p, out);
  return out;
}

// ---- In the editor frame

void SlotClock::play_from(double seconds) {
  play_asked_at = std::chrono::steady_clock::now();
  ask({true, seconds});
}

void SlotClock::pause() { ask({false, 0}); }

void SlotClock::ask(Waiting what) {
  if (!player) return;
  // The newest ask replaces one that waits, also one handed to the worker.
  waiting_ = what;
  (void)hand_over();
}

bool SlotClock::hand_over() {
  if (!waiting_) return true;
  if (!player) return false;
  const Waiting what = *waiting_;
  auto apply = [what](player::Player& p) {
    if (what.play) p.play_from(what.seconds);
    else p.pause();
  };
  // A start or pause the worker makes after its step still moves the
  // playhead in this frame: a start holds it at its first frame, which the
  // window asks for now.
  auto show_now = [&] {
    if (what.play) player->start_held_at(what.seconds);
    else player->stop_playhead();
  };
  if (frames) {
    // One handed to a worker since replaced is forgotten with it.
    if (posted_ && posted_to_ != frames) posted_.reset();
    if (posted_) {
      // The worker makes it between two of its steps (it holds the player
      // for a preparation or a draw), and the window does not wait for that.
      // A newer ask replaces it there, or comes after it.
      if (posted_what_ != what) {
        show_now();
        posted_ = frames->post(apply);
        posted_what_ = what;
        return false;
      }
      if (!frames->ran(*posted_)) return false;
      posted_.reset();
    } else if (!frames->try_with_player(apply)) {
      show_now();
      posted_ = frames->post(apply);
      posted_what_ = what;
      posted_to_ = frames;
      return false;
    }
  } else {
    apply(*player);
  }
  waiting_.reset();
  return true;
}

StageHost::~StageHost() {
  if (slot) slot->retire();
}

void use_window_share_group(gpu::ShareGroup group) {
  std::lock_guard lock(g_share_mutex);
  g_share_group = group;
}

void show(Editor& e, ui_kit::Ui& ui, Rect area) {
  if (!e.project) return;
  if (!e.stage) e.stage = std::make_shared<StageHost>();
  StageHost& h = *e.stage;
  EditorState& project = *e.project;
  if (h.project != &project || h.session != project.session_number || h.recording != project.recording.folder) {
    // Another session, or its recording moved with a renamed project: a
    // preview of its own, whose decoders open the files where they are now;
    // the old one ends behind the window.
    if (h.slot) h.slot->retire();
    h.slot.reset();
    if (h.project == &project && h.session == project.session_number)
      log::line("editor", "the preview starts again from " + project.recording.folder.string());
    h.project = &project;
    h.session = project.session_number;
    h.recording = project.recording.folder;
    h.was_dirty = project.dirty;
  }
  if (!h.slot) {
    // The slide pictures' drawing context starts loading its fonts now, so
    // that the slide picker's pictures come at once when it opens.
    (void)slide_pictures::card_context();
    h.slot.emplace();
    const gpu::ShareGroup group = window_share_group();
    if (group) {
      h.slot->gpu = preview::PreviewGpu::sharing(group);
    } else {
      static std::once_flag said;
      std::call_once(said, [] {
        log::line("editor", "the preview is read back and uploaded: it draws apart from the window");
      });
    }
    h.slot->repaint = std::make_shared<const std::function<void()>>([] { ui_kit::Window::wake(); });
    h.slot->repaint_at_once = std::make_shared<const std::function<void()>>([] { ui_kit::Window::wake_at_once(); });
    h.slot->audio = e.options.preview_sound;
  }

  StageInput in;
  in.preview = &*h.slot;
  in.shuttle_rate = e.shuttle_speed;
  in.editor = &project;
  in.hosted = &e.hosted;
  in.quality = &e.prefs.preview_quality;
  in.last_preview_ms = &h.last_preview_ms;
  in.place_zoom = &e.place_zoom_mode;
  in.size_factor = e.prefs.preview_size == editor::PreviewSize::Large    ? 0.75f
                   : e.prefs.preview_size == editor::PreviewSize::Medium ? 0.5f
                                                                          : 1.0f;
  in.playing = e.playing || e.shuttle_speed != 0;
  in.loop = e.loop;
  in.no_wait = e.shuttle_speed != 0;
  in.fullscreen = e.fullscreen;
  in.energy_saver = e.prefs.energy_mode == editor::EnergyMode::EnergySaver;
  in.slide_preview_label = preview_label(project);
  if (auto* clock = dynamic_cast<SlotClock*>(e.player.get())) in.play_asked_at = clock->play_asked_at;
  h.slot->measured = e.stats && e.stats->enabled();
  if (auto work = project.camera_work()) in.camera_work_label = std::move(work->text);
  else in.camera_work_label.reset();
  const editor::Quality quality_before = e.prefs.preview_quality;
  std::vector<EditorEffect> effects = draw_stage(h.state, ui, area, in);
  if (e.stats && e.stats->enabled()) e.stats->overlay(ui, area);
  if (e.prefs.preview_quality != quality_before) e.mark_prefs_changed();
  for (EditorEffect& effect : effects) e.push_effect(std::move(effect));

  // A project just saved gets its look picture.
  if (project.folder && h.was_dirty && !project.dirty) {
    const double now = ui.host().input().time;
    if (h.look_jobs) h.look_jobs->answer_ready();
    const bool running = h.look_job.pending();
    if (h.look_schedule.should_start(*project.folder, now, e.prefs.quicklook_preview, running)) {
      if (!h.look_jobs) h.look_jobs = std::make_unique<WindowJobs>([] { ui_kit::Window::wake(); });
      h.look_job = preview_picture::start(*h.look_jobs, *project.folder);
      if (h.look_job) {
        h.look_schedule.last_folder = *project.folder;
        h.look_schedule.last_start_s = now;
      }
    }
  }
  h.was_dirty = project.dirty;

  // The clip volume menu over everything the stage drew.
  std::vector<EditorEffect> menu_effects;
  clip_volume_menu::show(ui, h.clip_volume_menu, project, menu_effects);
  for (EditorEffect& effect : menu_effects) e.push_effect(std::move(effect));

  // The voiceover recorder above everything.
  std::vector<EditorEffect> voice_effects;
  player::Player* shown = h.slot->player.get();
  const audio_ui::PlayerClock player_clock = [shown](double instant) -> std::optional<double> {
    if (!shown) return std::nullopt;
    const auto t = shown->time_at_instant(instant);
    if (!t.playing) return std::nullopt;
    return t.seconds;
  };
  audio_ui::show(h.voiceover, ui, project, player_clock, e.playing, voice_effects);
  e.voiceover_recording = audio_ui::busy(h.voiceover);
  for (EditorEffect& effect : voice_effects) e.push_effect(std::move(effect));

  // The playback clock drives the preview's player.
  if (h.slot->player && !e.player) e.player = std::make_unique<SlotClock>(h.slot->player.get());
  if (e.player) {
    if (auto* clock = dynamic_cast<SlotClock*>(e.player.get())) {
      clock->player = h.slot->player.get();
      clock->frames = h.slot->frames.get();
      // A start or pause that came during a draw: handed over once the
      // draw lets the player go.
      if (!clock->hand_over()) ui.host().request_repaint_after(0.01);
    }
  }
}

bool open_clip_volume_menu(Editor& e, TrackKind kind) {
  if (!e.project) return false;
  EditorState& s = *e.project;
  ClipVolumeMenu menu;
  menu.kind = kind;
  for (const SelectedItem& item : s.selection_list())
    if (item.kind == SelectionKind::Clip && s.clips.index_of(item.id)) menu.clips.push_back(item.id);
  if (menu.clips.empty()) {
    if (auto i = timeline::slice_index_at(s.project.slices, s.playhead_ms)) {
      if (auto id = s.clips.id_at(*i)) menu.clips.push_back(*id);
    }
  }
  if (menu.clips.empty()) return false;
  if (!e.stage) e.stage = std::make_shared<StageHost>();
  e.stage->clip_volume_menu = std::move(menu);
  return true;
}

void begin_voiceover(Editor& e) {
  if (!e.project) return;
  if (!e.stage) e.stage = std::make_shared<StageHost>();
  std::vector<EditorEffect> effects;
  audio_ui::begin_countdown(e.stage->voiceover, e.playing, effects);
  e.voiceover_recording = true;
  for (EditorEffect& effect : effects) e.push_effect(std::move(effect));
}

}  // namespace palvoro::stage
