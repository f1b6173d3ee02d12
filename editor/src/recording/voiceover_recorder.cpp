/*
 * Runs the voiceover recorder as a state machine that show advances once per frame, from a
 * microphone answer through the countdown and the recording back to idle. When the countdown ends,
 * show opens the microphone, queues playback and creates the pacer. From then on record_frame ties
 * the first sample to the timeline, feeds the pacer and decides whether to go on, finish or
 * discard. Finishing writes the samples to a WAV file and adds the take together with the pacer's
 * waits. All state lives in AudioUiState, and playback is changed only through queued commands.
 */
#include "editor/src/recording/voiceover_recorder.h"
#include "editor/src/recording/voiceover_buttons.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/src/fsutil.h"
#include "editor/src/state/edits/voiceover_take.h"
#include "editor/src/recording/voiceover_ui.h"
#include "editor/src/state/editor_state.h"
#include "project/src/narration.h"
#include "project/src/voiceover.h"
#include "project/src/wav.h"

namespace palvoro::audio_ui {

namespace {

class SystemMic final : public MicInput {
 public:
  explicit SystemMic(voiceover::VoiceoverInput in) : in_(std::move(in)) {}
  float level() const override { return in_.level(); }
  bool is_stalled() const override { return in_.is_stalled(); }
  std::optional<double> status() const override { return in_.status(); }
  // Stopping moves the input out of in_, so it is called once, as the last use of this object.
  voiceover::Take stop() override { return std::move(in_).stop(); }

 private:
  voiceover::VoiceoverInput in_;
};

double steady_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The instant of the first sample is subtracted from this time, so a custom clock must share the
// microphone's time base.
double now_of(const AudioUiState& st) { return st.clock ? st.clock() : steady_s(); }

EditorEffect play_command() { return EditorEffect::run(EditorCommand::of(CommandTag::Play)); }

// The same Play command starts and stops playback, so it is sent only when playback is running;
// sent while paused, it would start it.
void stop_playback(bool playing, std::vector<EditorEffect>& out) {
  if (playing) out.push_back(play_command());
}

// Stops the capture and drops its samples. Files are written only in finish, so there is none to
// remove here.
void discard(AudioUiState& st, bool playing, std::vector<EditorEffect>& out) {
  if (auto* r = std::get_if<Recording>(&st.recorder); r && r->input) (void)r->input->stop();
  st.recorder = Idle{};
  stop_playback(playing, out);
  out.push_back(EditorEffect::toast(ToastLevel::Info, "Voiceover discarded"));
}

// Moves the recording out and goes idle first, so every early return below leaves the recorder
// ready for another take.
void finish(AudioUiState& st, EditorState& s, bool playing, std::vector<EditorEffect>& out) {
  Recording r = std::move(std::get<Recording>(st.recorder));
  st.recorder = Idle{};
  stop_playback(playing, out);
  // Must come before into_waits: working out the end can still close a hold or cut a page, and
  // those changes belong in the waits handed over next.
  const double take_end = r.pacer->take_end_ms(s);
  const std::vector<voiceover_record::SlideWait> waits = r.pacer->into_waits();
  const voiceover::Take take = r.input->stop();
  // At 48 kHz, 4800 samples are 0.1 s; a take of exactly that length still counts as too short.
  if (take.samples.size() < 4801) {
    out.push_back(EditorEffect::toast(ToastLevel::Info, "Nothing was recorded (the take was too short)"));
    return;
  }
  if (!s.folder) {
    out.push_back(EditorEffect::error("Couldn\u2019t save the voiceover", "The project has no folder yet."));
    return;
  }
  st.saved_takes += 1;
  const double wall = st.wall_ms ? st.wall_ms()
                                 : double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::system_clock::now().time_since_epoch())
                                              .count());
  const std::string file = voiceover::take_file_name(std::uint64_t(std::max(wall, 0.0)), st.saved_takes);
  auto path = narration::voiceover_path(*s.folder, file);
  // Carries a path error into the same check that handles a failed write.
  Status written = path ? Status{} : Status(tl::unexpected(path.error()));
  if (path) {
    std::error_code ec;
    fsutil::create_private_dirs(path->parent_path(), ec);
    std::vector<std::int16_t> pcm(take.samples.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      // Non-finite samples become silence, and the clamp keeps the scaled value within -32767 to
      // 32767, which fits 16 bits.
      const float v = std::isfinite(take.samples[i]) ? std::clamp(take.samples[i], -1.0f, 1.0f) : 0.0f;
      pcm[i] = std::int16_t(std::lround(v * 32767));
    }
    written = narration::write_wav(*path, 48000, pcm);
  }
  if (!written) {
    out.push_back(EditorEffect::error("Couldn\u2019t save the voiceover", written.error().to_string()));
    return;
  }
  // 48 samples make a millisecond. The take is cut at the end the pacer gave: 96000 samples last
  // 2000 ms, but with the anchor at 5000 and the end at 6500 only 1500 ms are used.
  const double length_ms = double(take.samples.size()) / 48.0;
  const double duration = std::min(length_ms, std::max(take_end - r.anchor_ms, 0.0));
  if (!voiceover_record::add_take(s, file, duration, r.anchor_ms, r.start_playhead_ms, waits, true)) {
    // The take wasn't added, so the file just written is removed rather than left behind without a
    // take.
    std::error_code ec;
    std::filesystem::remove(*path, ec);
    out.push_back(EditorEffect::toast(ToastLevel::Info, "Nothing was recorded over the video"));
    return;
  }
  out.push_back(EditorEffect::edit_notice("Recorded a voiceover take at " +
                                          take_time_label(std::max({r.anchor_ms, r.start_playhead_ms, 0.0}))));
  if (auto notice = take_recorder::dropout_notice(take.filled_gap)) out.push_back(std::move(*notice));
}

// One frame of a recording that runs (waiting for sound or recording).
void record_frame(AudioUiState& st, ui_kit::Ui& ui, EditorState& s, const PlayerClock& player, bool playing,
                  bool escape, std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  // This refers into st.recorder, which finish and discard replace, so r must not be used after
  // either call.
  Recording& r = std::get<Recording>(st.recorder);
  const double now = now_of(st);
  const double total = s.length_ms();

  // The first sample's place on the timeline, refined during the first second.
  if (playing && (!r.anchored || now - r.started_at < 1.0)) {
    if (const auto instant = r.input->status()) {
      // Without an answer from the player, the anchor is the playhead less the time since the
      // first sample: playhead 5.0 s and 0.2 s elapsed give 4.8 s, stored as 4800 ms.
      std::optional<double> at = player ? player(*instant) : std::nullopt;
      const double anchor = at ? *at : s.playhead_ms / 1000 - (now - *instant);
      r.anchored = true;
      r.anchor_ms = anchor * 1000;
    }
  }

  const bool advance = host.consume_key_if([](const ui_kit::KeyPress& k) {
    return k.key == ui_kit::Key::Right && !k.shift && !k.ctrl && !k.alt && !k.command;
  });
  // Until the first sample is placed the pacer stands still, and an arrow press consumed above has
  // no effect.
  if (r.anchored) r.pacer->update(s, true, r.input->level(), advance, playing, total, out);

  // Backward steps of up to 250 ms are tolerated; a larger one counts as a jump back and can end
  // the take below.
  const bool moved_back = r.last_playhead_ms > s.playhead_ms + 250;
  r.last_playhead_ms = s.playhead_ms;
  const double elapsed = now - r.started_at;
  const bool stalled = r.input->is_stalled();
  const auto since_resumed = r.pacer->since_resumed();
  const bool just_resumed = since_resumed && *since_resumed < 1.0;
  std::string label = "Recording voiceover";
  if (stalled) label = "The microphone stopped";
  else if (auto hint = deck_page_hint(s, total)) label = *hint;
  else if (r.pacer->holding() || just_resumed) label = "Keep going \u00B7 the slide waits \u00B7 \u2192 next";
  const bool stop_pressed = voiceover_ui::recording_pill(ui, label, elapsed, stalled ? std::nullopt : std::optional(r.input->level()));

  // 0 goes on, 1 finishes, and 2 leaves the choice to the playback state. During a hold playback
  // should be paused, so playing more than 0.4 s into it ends the take. For a second after a hold
  // neither a pause nor a jump back counts, as the restart is only a queued command.
  int c = 0;
  if (r.pacer->finished()) c = 1;
  else if (r.pacer->holding()) c = playing && r.pacer->held_for().value_or(0) > 0.4 ? 1 : 0;
  else c = just_resumed ? 0 : 2;
  // Playback that stopped outside a hold ends the take. The first 0.3 s are exempt because the
  // Play command queued at the start may not have taken effect yet.
  if (!playing && elapsed > 0.3 && c == 2) {
    if (escape) discard(st, playing, out);
    else finish(st, s, playing, out);
    return;
  }
  if (c == 2) c = moved_back ? 1 : 0;
  if (escape) discard(st, playing, out);
  else if (stop_pressed || c == 1) finish(st, s, playing, out);
  else host.request_repaint_after(0.033);
}

}  // namespace

MicStarter system_microphone() {
  return []() -> Result<std::unique_ptr<MicInput>> {
    auto in = voiceover::VoiceoverInput::start();
    if (!in) return tl::unexpected(in.error());
    return std::unique_ptr<MicInput>(std::make_unique<SystemMic>(std::move(*in)));
  };
}

void begin_countdown(AudioUiState& st, bool playing, std::vector<EditorEffect>& out) {
  stop_playback(playing, out);
  // A capture still running is stopped before the countdown replaces it; its samples are dropped
  // without a toast.
  if (auto* r = std::get_if<Recording>(&st.recorder); r && r->input) (void)r->input->stop();
  st.recorder = Countdown{now_of(st) + 3};
}

// Waiting for the microphone answer doesn't count, so show leaves Escape to others during that
// time.
bool busy(const AudioUiState& st) {
  return std::holds_alternative<Countdown>(st.recorder) || std::holds_alternative<Recording>(st.recorder);
}

std::string take_time_label(double ms) {
  // Rounds down to hundredths, so 59999 ms reads 0:59.99 and not 1:00.00. Negative and non-finite
  // times read 0:00.00.
  const auto c = static_cast<unsigned long long>(std::floor(std::max(std::isfinite(ms) ? ms : 0.0, 0.0) / 10));
  return fmt::format("{}:{:02}.{:02}", c / 6000, (c / 100) % 60, c % 100);
}

void show(AudioUiState& st, ui_kit::Ui& ui, EditorState& s, const PlayerClock& player, bool playing,
          std::vector<EditorEffect>& out) {
  ui_kit::Host& host = ui.host();
  const bool escape = host.key_pressed(ui_kit::Key::Escape) && busy(st) && host.consume_key(ui_kit::Key::Escape);

  if (auto* wait = std::get_if<AwaitingMicrophone>(&st.recorder)) {
    auto answer = wait->answer.try_receive();
    // Empty means no answer yet, so it asks again in 0.1 s. Any other receive error is treated
    // like a refusal.
    if (!answer && answer.error() == RecvError::Empty) {
      host.request_repaint_after(0.1);
    } else if (answer && *answer) {
      begin_countdown(st, playing, out);
    } else {
      st.recorder = Idle{};
      out.push_back(EditorEffect::toast(ToastLevel::Info, "The microphone wasn\u2019t allowed: nothing was recorded"));
    }
    return;
  }

  if (auto* countdown = std::get_if<Countdown>(&st.recorder)) {
    if (escape) {
      st.recorder = Idle{};
      out.push_back(EditorEffect::toast(ToastLevel::Info, "Voiceover cancelled"));
      return;
    }
    const double remaining = countdown->deadline - now_of(st);
    if (remaining > 0) {
      voiceover_ui::countdown_overlay(ui, remaining, "Voiceover starts\u2026 Esc cancels");
      host.request_repaint_after(0);
      return;
    }
    const MicStarter start = st.start_microphone ? st.start_microphone : system_microphone();
    // The microphone opens before Play is queued, so a failure here leaves the edit paused.
    auto input = start();
    if (!input) {
      st.recorder = Idle{};
      out.push_back(EditorEffect::error("Couldn\u2019t start the microphone", input.error().to_string()));
      return;
    }
    if (!playing) out.push_back(play_command());
    Recording r;
    r.input = std::move(*input);
    // The pacer's clock keeps a reference to st, so st must stay at the same address for as long
    // as the recording lives.
    r.pacer = std::make_unique<RecordingPacer>(s, s.length_ms(), [&st] { return now_of(st); });
    r.started_at = now_of(st);
    r.start_playhead_ms = r.last_playhead_ms = s.playhead_ms;
    st.recorder = std::move(r);
    host.request_repaint_after(0.033);
    return;
  }

  if (std::holds_alternative<Recording>(st.recorder)) record_frame(st, ui, s, player, playing, escape, out);
}

}  // namespace palvoro::audio_ui
