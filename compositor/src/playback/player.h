#pragma once

// The editor's preview player: a scene, the compositor that draws it, the
// decoders of the recorded screen and camera video and the play clock. It
// decides which decoded pictures are shown for an output time (in a sped-up
// passage the mean of those the frame passes, as the export shows it), how
// long it may wait for one, which coming cut the decoders prepare and how
// many motion-blur samples the preview can afford.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/src/error.h"
#include "compositor/src/gpu/camera_matte.h"
#include "compositor/src/gpu/compositor.h"
#include "compositor/src/playback/audio_output.h"
#include "compositor/src/playback/play_clock.h"
#include "compositor/src/playback/playback_decoder.h"
#include "compositor/src/playback/program_rehearsal.h"
#include "compositor/src/scene/slide_state.h"
#include "compositor/src/scene/scene.h"

namespace palvoro::player {

using playback::PlaybackDecoder;
using playback::SharedFrame;
using playback::VideoSource;

// The recorded sessions of the scene as the decoders address them.
std::vector<VideoSource> screen_video_sources(const Scene& scene);
std::vector<VideoSource> camera_video_sources(const Scene& scene);

// What the preview start builds away from the UI thread.
struct PlayerSources {
  std::unique_ptr<compositor::Compositor> compositor;
  std::unique_ptr<PlaybackDecoder> screen;
  std::unique_ptr<PlaybackDecoder> camera;

  // Starts the compositor's warm-up threads for the scene, then the screen
  // decoder (and the camera decoder when the scene has camera video) in the
  // picture form the compositor takes.
  static Result<PlayerSources> open(const Scene& scene, std::unique_ptr<compositor::Compositor> compositor);

  // Composes the frame for output time t once, off screen, so that the
  // decoders, shaders and textures are ready before the first frame shown.
  // Succeeds without drawing when no screen picture arrives within `wait`.
  // With `rehearse_from_t`, `rehearse(scene, t)` begins as soon as the
  // screen's picture has come, before the frame is drawn.
  Status warm_up(const Scene& scene, double t, std::chrono::milliseconds wait, bool rehearse_from_t = false);

  // Links the programs of the scene's playing frames ahead, from output
  // time t on, on a thread of its own (`ProgramRehearsal`), for pictures in
  // the form the warm-up frame's picture came in (before the warm-up, the
  // form the decoders were asked for), and, once they are linked, the
  // driver's code for the first seconds' states (`PreviewCodeShares`).
  // Stopped with the sources.
  void rehearse(const Scene& scene, double t);
  // What a rehearsal from output time t is started with: the compositor's
  // output size and the screen pictures' form.
  RehearsalOptions rehearsal_options(double t) const;
  // Begins the recording of the rehearsal's frames on the compositor's own
  // device (`Player::prepare_ahead`): its compositor and pictures made now,
  // on the thread the device is current on, so that no step of it between
  // the preview's frames makes them (a press then would wait for that).
  // Nothing when no rehearsal was started.
  Status start_ahead(const Scene& scene);
  ProgramRehearsal programs;
  PreviewCodeShares code;
  // That recording, until the player takes it up.
  std::unique_ptr<RehearsalRun> ahead;
  // What the rehearsal was started with (none when it was not).
  std::optional<RehearsalOptions> rehearsed;
  // The form of the screen pictures decoded so far (none before the first).
  std::optional<compositor::PixelFormat> screen_format;
};

struct Composed {
  std::uint32_t samples = 0;  // 0: nothing could be drawn yet
  bool exact = false;         // the screen picture shown is the one for the time
  // A join needs the outgoing recorded picture and it is not decoded yet:
  // the frame is drawn without it.
  bool held_missing = false;
  // The output time to draw: the asked time, or, when the picture shown is
  // still of another device orientation than that time, the picture's own.
  double time = 0;
};

// A frame made ready to draw: its pictures uploaded and its blocks made,
// and the key that tells it from the frames drawn before.
struct PreparedFrame {
  Composed composed;  // samples 0: nothing can be drawn yet (no blocks)
  compositor::HeldParams held;
  compositor::FrameBlocks blocks;
  std::uint64_t key = 0;  // equal keys, equal pictures
  // Equal for frames that differ only in the recorded pictures they show.
  std::uint64_t still_key = 0;
};

// When each step of the latest playing frame's preparation ended, for the
// log of a measured run: its pictures found and uploaded, its blocks made.
struct PrepareSteps {
  using Instant = std::chrono::steady_clock::time_point;
  Instant began, composed, blocks;
  bool held = false;  // the clock held at this frame until it is drawn
};

class Player {
 public:
  Player(Scene scene, PlayerSources sources, PlayClock::Now now = monotonic_seconds);
  // A player let go of while it plays ends its play for the rehearsal
  // following it.
  ~Player();
  Player(Player&&) = default;
  Player& operator=(Player&&) = default;

  // Playing from t restarts the sound there too (waiting at most 100 ms for
  // its first 50 ms); pausing stops it.
  void play_from(double t);
  void pause();
  // Playing from t, held there: the playhead stays and no sound plays until
  // the start is made (`play_from`) where the player is held. Safe on any
  // thread beside a draw in progress: a start the window cannot make at
  // once (the worker ends a step it cannot cut short) shows at once.
  void start_held_at(double t) { clock_.hold_at(t); }
  // The playhead stops; the sound and the rest follow with `pause` where
  // the player is held. Safe on any thread, as `start_held_at`.
  void stop_playhead() { clock_.pause(); }
  bool playing() const { return clock_.playing(); }
  // Playing, but held at its first frame until whoever draws it lets it go
  // (`go_on_if_held`). Read on any thread.
  bool start_held() const { return clock_.held(); }
  // The playhead: the time being heard while the sound output's clock can be
  // trusted, else the wall clock.
  PlayheadTime current_time() const;
  PlayheadTime time_at_instant(double q) const;

  // Sound. Asks for sound: the output opens when the scene has anything to
  // hear (now or after a later edit). `volume_lines` are the project's (the
  // scene does not carry them). Errors of opening the output are returned.
  Status enable_sound(std::vector<VolumeLine> volume_lines);
  playback::AudioOutput* audio() { return audio_.get(); }

  void set_on_frame(std::function<void()> callback);
  // The items the paused stage holds at rest, kept on this scene and every
  // later one; false (and nothing changed) when they equal the ones held,
  // else true: the caller redraws. Frames drawn from the held set are told
  // apart by what they show, so nothing cached is thrown away.
  bool set_held(HeldItems held);
  const HeldItems& held() const { return scene_.held; }
  // Replaces the scene after an edit; the camera decoder is kept while the
  // camera sessions stay the same. Renderers the new scene needs and the
  // old one did not are warmed up.
  void set_scene(Scene scene);
  // The scene set last is an edit of the project, not the same frames at
  // another size: it may draw with programs the rehearsal of the scene
  // before never asked for (a zoom added or gone, the pointer's scale, the
  // camera's layout). Its frames are rehearsed again from the playhead, and
  // recorded again on this device (`prepare_ahead`), with the preview
  // paused: at the next step for the first edit of a run, once the run has
  // rested a moment for the edits that follow it closely (an agent's edits,
  // a slider dragged), and at the latest when Play is pressed (its first
  // frame then waits for the first seconds, as a first play's does). A play
  // begun before the edit came links what it meets itself. Nothing when no
  // rehearsal was started.
  void rehearse_after_edit();

  // Brings the compositor's pictures up to date for output time t: decoders
  // told the time, the coming cut and whether playing; the pictures found
  // uploaded once each. `wait` bounds the wait for a picture not decoded yet.
  Result<Composed> compose_frame(double t, bool playing, std::chrono::milliseconds wait, std::uint32_t samples);
  // The held picture of a join at t, when the frame needs one, drawn for
  // this frame; none drawn while its recorded picture is missing.
  Result<compositor::HeldParams> held_params(double t, const Composed& c);
  // compose_frame with the adaptive sample count, then the frame drawn into
  // `target` (a texture of the scene's output size) and submitted.
  Result<Composed> render(double t, const gpu::TextureView& target, std::chrono::milliseconds wait);
  // `render` in two halves: the frame at t prepared (its key known before
  // any target is chosen), then drawn into `target` and submitted.
  // Playing, the player's first frame (which may wait for its programs
  // first) holds the clock at t until `go_on_if_held`, once it is drawn
  // and shown.
  Result<PreparedFrame> prepare(double t, std::chrono::milliseconds wait);
  Status draw_prepared(const PreparedFrame& frame, const gpu::TextureView& target);
  // A start held while its first frame waited goes on from that frame, the
  // sound with it.
  void go_on_if_held();
  // The steps of the latest playing frame `prepare` made.
  const PrepareSteps& prepare_steps() const { return steps_; }
  // compose_frame with the adaptive sample count, then the frame's BGRA bytes
  // (empty when nothing could be drawn yet).
  Result<std::pair<Composed, std::vector<std::uint8_t>>> render_to_bytes(double t, std::chrono::milliseconds wait);
  // A prepared frame's BGRA bytes (empty when nothing could be drawn).
  Result<std::vector<std::uint8_t>> render_prepared_to_bytes(const PreparedFrame& frame);
  // The same rows read into `out` (exactly the frame's bytes); false when
  // the frame draws nothing.
  Result<bool> render_prepared_into(const PreparedFrame& frame, std::span<std::uint8_t> out);
  // At rest (the compositor's context current): the compositor frees what
  // a still frame does not read (and the driver what the last frame held),
  // the decoders close once idle (the decoded
  // frames stay cached), and the screen frame and the held frame of a join
  // are uploaded again by the next frame that draws.
  void release_at_rest();
  // Records the GPU time of the last frame (nanoseconds), which steers the
  // motion-blur samples while paused.
  void set_gpu_frame_ns(std::uint64_t ns) { gpu_frame_ns_ = ns; }

  const Scene& scene() const { return scene_; }
  // The most recorded pictures a second of output the scene can show (the
  // recordings' rates times its fastest slice); 0 when not known.
  double picture_rate() const;
  compositor::Compositor& compositor() { return *sources_.compositor; }
  std::optional<double> shown_source_time() const { return shown_source_time_; }
  PlaybackDecoder& screen_decoder() { return *sources_.screen; }
  // The rehearsal of the scene's programs its sources started, if any.
  ProgramRehearsal& program_rehearsal() { return sources_.programs; }
  // The driver's code for the first seconds made on devices of their own.
  PreviewCodeShares& code_shares() { return sources_.code; }
  // The rehearsal's frames recorded again on the preview's own device, one
  // a call, those that draw in a state new to the device drawn (a corner of
  // each draw), so that a driver shading on the processor has made their
  // code (or loaded it from its cache) when the preview draws them: for the
  // thread the device is current on, between frames, while nothing else is
  // asked. Begins once the rehearsal has linked the first seconds' programs
  // (or found them all kept), or, where the shares of the first seconds'
  // code draw, as soon as they do: then each frame waits, at most
  // `behind_wait`, for every share to have gone past it, and is not
  // recorded in this call when they have not (`ahead_behind`). Once
  // `give_way` is set, the frame being recorded stops between two draws and
  // is recorded again at the next call (RehearsalRun::give_way_when).
  // Whether frames are left (none once all are done, or when no rehearsal
  // was started).
  Result<bool> prepare_ahead(std::chrono::milliseconds behind_wait = std::chrono::milliseconds(0),
                             const CancelFlag* give_way = nullptr);
  // The frames `prepare_ahead` has recorded in its run so far (0 when none
  // runs).
  std::uint64_t ahead_frames() const { return ahead_ ? ahead_->report().frames : 0; }
  // `prepare_ahead` has begun recording frames and has some left.
  bool preparing_ahead() const { return ahead_ != nullptr; }
  // Playing, `prepare_ahead` may go on between the frames (once the play's
  // first frame is prepared, shown and let go): the first seconds are not
  // all recorded on this device yet. Its steps then give way to the next
  // frame asked.
  bool ahead_while_playing() const;
  // It has recorded the first seconds' frames (or none are left to record).
  bool ahead_first_seconds_done() const { return !ahead_ || ahead_->first_seconds_done(); }
  // Its last call recorded nothing: the next frame waits for the shares of
  // the driver's code to go past it.
  bool ahead_behind() const { return ahead_behind_; }
  // Its last call left its frame for a program the rehearsal has not made
  // yet (nothing recorded here links while the rehearsal runs): a link
  // takes a while, so it is looked at again after a pause.
  bool ahead_waits_for_programs() const { return ahead_waits_; }
  // `prepare_ahead` has work now or soon: frames left to record, or a
  // rehearsal after an edit still to start.
  bool ahead_wanted() const { return edited_at_ || (sources_.rehearsed && !ahead_over_); }
  // The source and matte time of the camera matte the compositor was given
  // last.
  const std::optional<compositor::CameraMatteKey>& matte_key() const { return mattes_.key(); }

 private:
  Result<std::optional<SharedFrame>> find(PlaybackDecoder& d, double time, bool playing,
                                          std::chrono::milliseconds wait, bool& exact);
  // The pictures at recording times `times` (oldest first, the last one
  // `newest`, the playhead's) that are decoded, for a mean; those missing
  // make the frame not exact. Paused or given a wait, waits for them within
  // `wait` in all.
  Result<std::vector<SharedFrame>> blend_pictures(PlaybackDecoder& d, std::span<const double> times,
                                                  const SharedFrame& newest, bool playing,
                                                  std::chrono::milliseconds wait, bool& exact);
  // `changed`: where a screen picture differs from the one in the slot.
  Status upload(std::size_t slot, const SharedFrame& frame, std::optional<compositor::TexelRect> changed);
  // The person matte of the camera picture at camera time c, handed to the
  // compositor when it is another one than it holds.
  Status show_camera_matte(double c);
  // The sound side of a scene change: a new plan for the output, or the
  // output opened when the new scene has something to hear.
  void update_sound(const Scene& scene);
  // Playing but held at t, the sound silent, until the next start or pause.
  void hold_at(double t);
  // The rehearsal of the scene as it is now, from output time t, in place
  // of the one before (which is let end, not waited for), and its frames
  // to record again on this device.
  void rehearse_again(double t);
  // The first seconds' frames are recorded on this device without waiting
  // for the rehearsal elsewhere: no program was linked in the process when
  // this was first asked (every one was kept from an earlier run), and no
  // edit has been rehearsed again since (an edit may ask for new ones).
  bool ahead_at_once();
  // The frames recorded on this device follow the shares of the first
  // seconds' code (`PreviewCodeShares`) rather than the rehearsal.
  bool follows_code_shares(bool at_once) const;

  // The screen decoder over the scene's sessions, started again when they
  // changed.
  void restart_screen(const Scene& scene);

  Scene scene_;
  PlayerSources sources_;
  PlayClock clock_;
  std::vector<VideoSource> screen_sources_;
  std::vector<VideoSource> camera_sources_;
  SharedFrame slots_[3];  // screen, camera, held picture of a join
  // The pictures whose mean the screen slot holds (none: the screen slot's
  // own picture).
  std::vector<SharedFrame> shown_blend_;
  std::optional<double> shown_source_time_;
  // Why the screen decoder of the current scene could not start.
  std::optional<Error> screen_error_;
  compositor::MatteUploads mattes_;
  std::uint64_t gpu_frame_ns_ = 0;
  std::uint32_t samples_ = 1;
  std::shared_ptr<std::function<void()>> on_frame_;
  bool with_sound_ = false;
  std::vector<VolumeLine> volume_lines_;
  std::unique_ptr<playback::AudioOutput> audio_;
  // Held from Play to the pause, its first frame's wait included: the work
  // done ahead for frames far from the playhead waits (`preview_plays`).
  PauseHold plays_;
  // `prepare_ahead`'s run, and whether it is over.
  std::unique_ptr<RehearsalRun> ahead_;
  bool ahead_over_ = false;
  bool ahead_behind_ = false;
  bool ahead_waits_ = false;
  // When the edit not rehearsed yet came, on the play clock's instants
  // (none: every edit is).
  std::optional<double> edited_at_;
  // The edit not rehearsed yet began a run of edits: it is rehearsed at
  // the next step, without waiting for the run to rest.
  bool edit_at_once_ = false;
  // When the latest edit came, rehearsed or not.
  std::optional<double> last_edit_;
  bool prepared_playing_ = false;  // the frame prepared last was a playing one
  bool first_played_ = false;  // a playing frame was prepared
  PrepareSteps steps_;
  std::optional<bool> at_once_;
  bool rehearsed_again_ = false;
};

// Whoever draws a prepared frame lets a held start go on once it is drawn,
// or given up: this does it as it goes out of scope.
struct GoOnWhenDrawn {
  Player& player;
  ~GoOnWhenDrawn() { player.go_on_if_held(); }
};

// The preview's sound output for a scene, started (not yet playing); none
// when nothing in it can be heard (no recorded track, clip, music or click
// sound).
Result<std::unique_ptr<playback::AudioOutput>> open_sound(const Scene& scene, std::span<const VolumeLine> volume_lines);

}  // namespace palvoro::player
