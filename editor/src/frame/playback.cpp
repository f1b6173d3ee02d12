#include "editor/src/frame/playback.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "base/src/heap.h"
#include "editor/src/stage/stage.h"
#include "editor/src/timeline/thumbs.h"
#include "editor/src/timeline/view.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/keys.h"

namespace palvoro::frame {
namespace {

void stop_all(Editor& e) {
  e.playing = false;
  e.shuttle_speed = 0;
  e.stop_at.reset();
}

constexpr auto kRestBeforeTrim = std::chrono::seconds(1);

// The preview's textures a still frame does not read; the preview makes
// them again on the next frame that needs them.
void release_preview_at_rest(Editor& e) {
  if (!e.stage || !e.stage->slot || !e.stage->slot->player) return;
  preview::PreviewSlot& slot = *e.stage->slot;
  // With a frame worker the player's device belongs to it: release between
  // two of its draws, the device current here only for that.
  if (slot.frames) {
    slot.frames->release_at_rest();
    return;
  }
  if (!slot.device.make_current()) return;
  slot.player->release_at_rest();
  slot.texture.shown_key.reset();
}

// Set by the frame whose trim ended a rest, for the trim after it is shown.
bool& trim_after_frame(ui_kit::Host& host) {
  return host.get_or<bool>(ui_kit::make_id("editor-heap-rest-after-frame"), false);
}

}  // namespace

bool heap_due(HeapRest& rest, bool busy, HeapRest::Clock::time_point now) {
  if (busy) {
    rest.quiet_since = now;
    return false;
  }
  if (!rest.quiet_since || now - *rest.quiet_since < kRestBeforeTrim) return false;
  rest.quiet_since.reset();
  return true;
}

void give_back_heap_at_rest(Editor& e, ui_kit::Host& host) {
  struct Seen {
    HeapRest rest;
    double playhead = -1;
    std::uint64_t revision = 0;
    // The open project's session (0: none): another project opened is a
    // change like an edit, and what the one before left is given back at
    // the next rest.
    std::uint64_t session = 0;
    // The window lets go of the pictures freed at rest when it next shows a
    // frame, and the thumbnail worker on its own thread: the pages those
    // free are given back once both are done.
    bool trim_again = false;
  };
  Seen& seen = host.get_or<Seen>(ui_kit::make_id("editor-heap-rest"), Seen{});
  bool& after_frame = trim_after_frame(host);
  const double playhead = e.project ? e.project->playhead_ms : -1;
  const std::uint64_t revision = e.project ? e.project->edit_revision : 0;
  const std::uint64_t session = e.project ? e.project->session_number : 0;
  const bool busy = e.playing || e.shuttle_speed != 0 || host.any_button_held() || playhead != seen.playhead ||
                    revision != seen.revision || session != seen.session;
  seen.playhead = playhead;
  seen.revision = revision;
  seen.session = session;
  if (busy) seen.trim_again = false;
  if (heap_due(seen.rest, busy, HeapRest::Clock::now())) {
    release_preview_at_rest(e);
    if (e.timeline && e.timeline->thumbs) e.timeline->thumbs->release_unshown(host);
    heap::give_back_behind();
    seen.trim_again = true;
    host.request_repaint_after(0.1);
  } else if (seen.trim_again) {
    if (e.timeline && e.timeline->thumbs && e.timeline->thumbs->letting_go()) {
      host.request_repaint_after(0.1);  // its pictures are freed on its own thread
    } else {
      seen.trim_again = false;
      heap::give_back_behind();
      after_frame = true;
    }
  } else if (seen.rest.quiet_since) {
    host.request_repaint_after(std::chrono::duration<double>(kRestBeforeTrim).count() + 0.05);
  }
}

bool give_back_heap_after_frame(ui_kit::Host& host) {
  bool& after_frame = trim_after_frame(host);
  if (!after_frame) return false;
  after_frame = false;
  heap::give_back_behind();
  return true;
}

void set_heap_policy() {
  (void)::mallopt(M_MMAP_THRESHOLD, int(kOwnMappingFrom));
  (void)::mallopt(M_TRIM_THRESHOLD, int(kHeapKeepsAtTop));
}

double next_frame_delay(double t_ms, std::uint32_t rate) {
  const double frame_ms = 1000.0 / double(std::max<std::uint32_t>(rate, 1));
  // A playhead within a thousandth of a frame of a boundary is on it, so the
  // repaint waits for the following frame instead of coming at once; never
  // sooner than 1 ms.
  const double next_ms = (std::floor(t_ms / frame_ms + 0.001) + 1.0) * frame_ms - t_ms;
  return std::max(next_ms, 1.0) / 1000.0;
}

void run_playback_clock(Editor& e, ui_kit::Host& host, double dt) {
  if (!e.project) return;
  EditorState& s = *e.project;
  dt = std::clamp(dt, 0.0, 0.1);
  const double total = timeline::total_ms(s.live_slices());
  auto clamp = [&](double v) { return std::clamp(v, 0.0, total); };

  if (!e.player) {
    e.clock_running = false;
    if (!e.playing && e.shuttle_speed == 0) return;
    const double next = s.playhead_ms + dt * 1000.0 * (e.playing ? 1.0 : e.shuttle_speed);
    s.playhead_ms = clamp(next);
    if (e.stop_at && next >= e.stop_at->first) {
      s.playhead_ms = clamp(e.stop_at->second);
      stop_all(e);
    } else if (next <= 0 || next >= total) {
      stop_all(e);
    }
    host.request_repaint();
    return;
  }

  ClockPlayer& p = *e.player;
  if (e.shuttle_speed != 0) {
    if (p.playing()) p.pause();
    const double next = s.playhead_ms + dt * 1000.0 * e.shuttle_speed;
    if (next > 0 && next < total) {
      s.playhead_ms = next;
      e.clock_running = false;
    } else if (e.loop) {
      s.playhead_ms = next >= total ? 0.0 : total;
    } else {
      s.playhead_ms = clamp(next);
      stop_all(e);
      e.clock_running = false;
    }
    host.request_repaint();
    return;
  }
  if (!e.playing) {
    if (p.playing()) p.pause();
    e.clock_running = false;
    return;
  }
  if (e.clock_running && s.playhead_ms != e.clock_playhead) {
    // Someone moved the playhead while playing: play on from there.
    e.stop_at.reset();
    p.play_from(s.playhead_ms / 1000.0);
  } else if (!p.playing()) {
    ui_kit::ActivityScope activity("starting the preview's playback");
    p.play_from(s.playhead_ms / 1000.0);
  }
  if (auto t = p.current_seconds()) s.playhead_ms = clamp(*t * 1000.0);
  if (e.stop_at && s.playhead_ms >= e.stop_at->first) {
    p.pause();
    s.playhead_ms = clamp(e.stop_at->second);
    stop_all(e);
    e.clock_running = false;
    host.request_repaint();
    return;
  }
  if (s.playhead_ms >= total - 0.5) {
    if (e.loop) {
      s.set_playhead_clamped(0);
      p.play_from(0);
    } else {
      // A play that ran to its end rests on the end, not the instant before
      // it where the last frame's clock stood: the time then reads the end.
      e.playing = false;
      p.pause();
      s.playhead_ms = total;
    }
  }
  e.clock_running = true;
  e.clock_playhead = s.playhead_ms;
  if (e.prefs.energy_mode == editor::EnergyMode::EnergySaver) {
    const std::uint32_t fps = std::max<std::uint32_t>(s.style.fps, 1);
    const std::uint32_t n = (fps + 29) / 30;
    host.request_repaint_after(next_frame_delay(s.playhead_ms, fps / n));
  } else if (const double paced = e.stage && e.stage->slot ? e.stage->slot->paced_rate : 0; paced > 0) {
    // The stage draws at the output's frame rate (or once a recorded
    // picture, when only those move): the window looks again at the next
    // of those frames' times.
    host.request_repaint_after(next_frame_delay(s.playhead_ms, paced));
  } else {
    host.request_repaint();
  }
}

}  // namespace palvoro::frame
