#pragma once
// The stage's preview: what a built preview depends on (`PreviewKey`), the
// build of a player's frame source on the "preview-renderer" thread, the
// background picture on "preview-background", the player's frames drawn on
// "preview-frames", the scene the preview shows and its time, the pixel size
// rule, and `PreviewSlot`, the state the stage drives once per frame on the
// UI thread.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/cancel.h"
#include "base/src/error.h"
#include "base/src/kept_latest_job.h"
#include "base/src/latest_job.h"
#include "base/src/retire.h"
#include "compositor/src/pictures/picture.h"
#include "compositor/src/playback/player.h"
#include "compositor/src/scene/scene.h"
#include "editor/src/session/editor_prefs.h"
#include "gpu/src/gpu.h"
#include "gpu/src/readback.h"
#include "gpu/src/shared_context.h"
#include "ui-kit/src/host/server_pixels.h"

namespace palvoro {
struct EditorState;
}

namespace palvoro::preview {

// ---- What a built preview depends on besides the scene

struct BackgroundSource {
  enum class Kind : std::uint8_t { None, Image, Wallpaper, System };
  Kind kind = Kind::None;
  std::filesystem::path path;  // Image
  std::string name;            // Wallpaper
  bool operator==(const BackgroundSource&) const = default;
};

struct PreviewKey {
  std::optional<std::filesystem::path> camera_background;  // the camera's background picture
  BackgroundSource background;
  bool operator==(const PreviewKey&) const = default;
};

// The background source of a look: a picture, a built-in wallpaper (only
// when the library has that name), the desktop picture, else none.
BackgroundSource background_source(const Style& style);
PreviewKey preview_key(const Style& style);

// ---- Pixel size and time

// 1, 0.5 or 0.25.
double quality_factor(editor::Quality q);

struct PixelSize {
  std::uint32_t width = 2;
  std::uint32_t height = 2;
  bool operator==(const PixelSize&) const = default;
};

// The preview's pixel size for an image `image_height` points high: the
// quality (capped at half while playing in energy-saver mode) times the
// image's physical height over the output height (never above 1), each side
// at least 2 and even.
PixelSize pixel_size(double image_height, double pixels_per_point, std::uint32_t output_width,
                     std::uint32_t output_height, editor::Quality quality, bool playing, bool energy_saver);

// The energy saver's frame rate: the output rate divided by the smallest
// whole number that brings it to 30 or below (60 → 30, 50 → 25, 120 → 30).
double preview_fps(double output_fps);

// The output time asked of the player: while playing, on the frame grid
// (the energy saver's rate, else the output rate); the time itself while
// paused.
double requested_time_ms(double t_ms, bool playing, bool energy_saver, double output_fps);
// The time of the frame at `rate` frames a second that shows at `t_ms`.
double paced_time_ms(double t_ms, double rate);

// Playing, whether a step of the preparation ahead, expected to take
// `step_ms`, may begin between two frames at play time `now_ms`: only while
// a drawn frame waits for its time `waiting_due_ms` (none: no frame waits)
// and the step ends a little before it, when the window takes that frame
// and asks for the next one, so that the ask never waits behind the step.
bool ahead_step_fits(std::optional<double> waiting_due_ms, double now_ms, double step_ms);

// ---- Scene inputs

// The scene the preview shows at width × height: the trial look when one is
// set (its missing media dropped), else the working look with its media
// resolved against the project folder; the previewed slices when a take or
// part is previewed, else the project's.
Scene build_scene(EditorState& editor, std::uint32_t width, std::uint32_t height);
// The output time the preview shows: the playhead.
double shown_time_ms(const EditorState& editor);
// What the paused stage holds at rest (`Scene::held`): the selected
// callouts and slides, and the callout or slide whose words are typed on
// the stage; nothing while playing.
HeldItems held_still(const EditorState& editor, bool playing);

// ---- Where builds get their GPU device

class PreviewGpu {
 public:
  // Each build on a device of its own on the surfaceless platform; frames
  // reach the window read back and uploaded.
  static PreviewGpu own_devices();
  // Each build on a device in the window's share group; frames are drawn
  // straight into a texture the window paints.
  static PreviewGpu sharing(gpu::ShareGroup group);

  bool shared() const { return bool(group_); }
  Result<gpu::Device> device_for_build() const;

 private:
  gpu::ShareGroup group_;
};

// Asks the UI for a repaint from any thread (wakes the window's wait).
using Repaint = std::shared_ptr<const std::function<void()>>;

// ---- Builds

// What a build hands the stage: the player's frame source with the scene it
// was made for and the device it lives on.
struct FrameSource {
  Scene scene;
  gpu::Device device;
  player::PlayerSources sources;
};

// A frame source on its way to the stage. One nobody takes (its build
// replaced by a newer one, or its slot gone first) is ended with it: its
// decoders and code shares run threads of their own, so it is held as an
// `EndedBehind<MadeSource>` and goes on the retiring thread, the build's
// device current there while its textures go. The stage takes `source`
// out, which leaves nothing to end.
struct MadeSource {
  explicit MadeSource(std::shared_ptr<FrameSource> s) : source(std::move(s)) {}
  MadeSource(const MadeSource&) = delete;
  MadeSource& operator=(const MadeSource&) = delete;
  ~MadeSource();
  std::shared_ptr<FrameSource> source;
};

// What a build answers: the key and scene revision it was made for, and
// its frame source or why there is none.
struct Built {
  PreviewKey key;
  std::uint64_t revision = 0;
  Result<EndedBehind<MadeSource>> made = fail("no preview was made");
};

// Fails with "the recording’s video is missing (<session folder>)" when a
// session of the scene has no video to decode.
Status check_video(const Scene& scene);

// The scene's pictures into a new compositor, motion-blur samples set to the
// scene's preview count (at least 1).
Result<std::unique_ptr<compositor::Compositor>> prepare_compositor(std::unique_ptr<compositor::Compositor> c,
                                                                   const Scene& scene);

// ---- The background picture

// A background picture loaded for `source` (none: no picture).
struct LoadedBackground {
  BackgroundSource source;
  std::shared_ptr<const RgbaPicture> picture;
};

// ---- The stage's preview state

enum class RenderState : std::uint8_t { Incomplete = 0, Shown = 1, MustRender = 2 };

struct RenderRequest {
  std::uint64_t revision = 0;
  double t_ms = 0;
  PixelSize size;
  std::uint64_t held = 0;  // the slot's count of changes to what the stage holds
  bool operator==(const RenderRequest&) const = default;
};

// ---- Frames drawn off the UI thread

// The preview's frames drawn away from the UI thread. One worker per player
// ("preview-frames") owns the player's GPU device while it draws: it takes
// the newest frame the stage asked for, draws it into one of three textures
// of the window's share group (or, without a share group, reads it back as
// pixels), waits until the GPU has finished it and hands it over. The stage
// takes the newest finished frame each UI frame and never waits for a draw
// in progress, except for the bounded wait of a paused seek.
//
// Textures in turn: one the window shows, one it showed last frame (its
// present may still read it), and one the worker draws into; a finished
// frame the stage has not taken yet is drawn over by the next one.
//
// The asks and the player changes posted to the worker are served on its
// one thread by a `KeptLatestJob` (the device is made current there, never
// on a new thread a frame): the newest ask waits behind the one being
// drawn, in place of any that waited, and the worker counts a playing
// frame so replaced as lost. Between asks it goes over the player's
// preparation on its device, a step after each pause, each step giving way
// to anything the window asks. The finished frame, the textures' turns and
// what was lost live under that worker's hand-over lock.

// One frame asked of the worker.
struct FrameAsk {
  RenderRequest request;
  std::chrono::milliseconds wait{0};  // how long the player may wait for decoded pictures
  bool playing = false;               // asked while playing (counted as a requested frame)
  // Asked ahead of its time (the next picture of a playing take): its end
  // wakes no one; the stage takes it when its time comes.
  bool quiet = false;
  // Asked at or after its time while playing at the output's pace: once
  // drawn it is shown at once (the worker's `at_once` wake-up), unless the
  // window asked for a frame more than a frame after it meanwhile (a
  // window that far behind is woken as for any other frame). The pace's
  // frame length, ms.
  bool due = false;
  double frame_ms = 0;
  // When it was asked (set by the worker).
  std::chrono::steady_clock::time_point asked_at{};
};

// When each step of a frame's way through the worker ended, for the log of
// a measured run: asked, taken up by the worker, the player held by it,
// prepared (the player's own steps), drawn and submitted, finished on the
// GPU, read back for the window.
struct FrameSteps {
  using Instant = std::chrono::steady_clock::time_point;
  Instant asked, taken_up, player_held, drawn, finished, read;
  player::PrepareSteps prepare;
};

// A frame the worker finished (drawn or not).
struct FinishedFrame {
  std::uint64_t number = 0;  // the ask's number
  RenderRequest request;
  bool playing = false;
  bool drawn = false;
  // Not drawn: the picture handed over last is this very frame (it stays).
  bool unchanged = false;
  // Drawn or unchanged: whether its pictures are the ones of its time, and
  // the key that is equal for frames that differ only in their pictures.
  bool exact = true;
  std::uint64_t still_key = 0;
  std::optional<std::string> error;
  double render_s = 0;  // the draw on the worker, until the GPU finished it
  // Drawn: the pixels where it differs from the frame handed over before it
  // (empty: none); none when that is not known.
  std::optional<compositor::TexelRect> changed;
  // In the share group: the texture's GL name and the fence after its work.
  std::uint32_t gl_texture = 0;
  const void* fence = nullptr;
  // The texture's texels too, for a window that puts them on the display as
  // they are (none when no window takes them); read back, in place of `rgba`.
  std::shared_ptr<const ui_kit::ServerPixels> window_pixels;
  // Read back: straight RGBA rows.
  std::vector<std::uint8_t> rgba;
  // Frames asked while playing that were drawn over, or replaced before
  // they were drawn, since the last frame taken: none of them was shown.
  std::uint64_t lost_playing = 0;
  // Of those: asks replaced before the worker began them (it was drawing
  // another, for `behind_ms` at most), and frames drawn that the window did
  // not take before a newer one replaced them (ready for `untaken_ms` at
  // most).
  std::uint64_t lost_unbegun = 0, lost_untaken = 0;
  double behind_ms = 0, untaken_ms = 0;
  FrameSteps steps;
};

class FrameWorker {
 public:
  // Starts "preview-frames" for `player`, whose compositor draws on
  // `device`; `shared`: frames stay in textures of the window's share group.
  // The device must not be current on any thread. `repaint` is asked for
  // after every finished frame; `at_once` (when given) in its place after a
  // playing frame whose time has come.
  static Result<std::unique_ptr<FrameWorker>> start(player::Player& player, gpu::Device device, bool shared,
                                                    Repaint repaint, Repaint at_once = nullptr);
  // Lets a draw in progress finish, ends the worker and frees the textures.
  ~FrameWorker();
  // Tells the worker to draw nothing more; never waits (the draw in
  // progress finishes, and the destructor joins).
  void ask_to_stop();
  FrameWorker(const FrameWorker&) = delete;
  FrameWorker& operator=(const FrameWorker&) = delete;

  // Asks for a frame; it replaces an ask the worker has not started. Returns
  // the ask's number.
  std::uint64_t ask(const FrameAsk& frame);
  // The newest finished frame not taken yet, if any (and when
  // `not_after_ms` is given, only one of that time or before). In the share
  // group its texture is the one shown from now on; the one shown before is
  // kept for the present of this UI frame and drawn into again from the
  // next.
  std::optional<FinishedFrame> take(std::optional<double> not_after_ms = std::nullopt);
  // An ask waits or is being drawn.
  bool busy() const;
  // For a preview at rest, between two draws: the player lets go of what a
  // still frame does not read, and the textures neither shown nor drawn
  // into are freed (the next frames make them again). Never waits: while a
  // draw or a preparation step holds the player, the worker does it itself
  // once that is over.
  void release_at_rest();

  // Runs `fn(player)` on the calling thread between two draws, with the
  // player's device current there (and let go of afterwards): everything
  // that changes the player or touches its device goes through here.
  template <class F>
  decltype(auto) with_player(F&& fn) {
    std::lock_guard lock(player_mutex_);
    DeviceUse use(device_);
    return fn(*player_);
  }
  // Runs `fn(player)` on the worker as soon as the player is free there:
  // between two steps of its preparation, before its next draw, or at once
  // when it is idle. It replaces a change posted before that has not run.
  // For a change the window could not make at once (a start or a pause
  // during a draw). Its number, for `ran`.
  std::uint64_t post(std::function<void(player::Player&)> fn);
  // The change numbered `n` has run (or was replaced by a later one that
  // has).
  bool ran(std::uint64_t n) const;

  // As `with_player`, unless a draw holds the player: then `fn` does not run
  // and false comes back, so that the window never waits for a draw.
  // A failed try makes the worker give way: it ends its preparation between
  // two steps and begins no other until the window has had the player (or
  // a moment has passed), so that Play reaches a preparing player at the
  // window's next try.
  template <class F>
  bool try_with_player(F&& fn) {
    std::unique_lock lock(player_mutex_, std::try_to_lock);
    if (!lock.owns_lock()) {
      want_player();
      return false;
    }
    player_wanted_since_.store(0);
    DeviceUse use(device_);
    fn(*player_);
    return true;
  }

 private:
  enum class Use : std::uint8_t { Free, Drawing, Ready, Shown, Retiring };
  struct Entry {
    gpu::GpuTexture texture;
    PixelSize size{0, 0};
    std::shared_ptr<gpu::SubmitFence> fence;
    Use use = Use::Free;
  };
  // The device current on this thread for a scope, let go of after it.
  struct DeviceUse {
    explicit DeviceUse(const gpu::Device& device);
    ~DeviceUse();
    DeviceUse(const DeviceUse&) = delete;
    DeviceUse& operator=(const DeviceUse&) = delete;
    Status status;
  };

  using Asks = KeptLatestJob<FrameAsk>;

  FrameWorker(player::Player& player, gpu::Device device, bool shared, Repaint repaint, Repaint at_once);
  // The worker's steps on its thread: an ask drawn and handed over, the
  // pause before the next step of the preparation between asks and that
  // step, and a posted change that came alone.
  void serve(const FrameAsk& ask, std::uint64_t number);
  std::optional<std::chrono::milliseconds> pause_before_ahead();
  void step_ahead(const CancelFlag& give_way);
  void make_posted();
  // The drawn frame `f` of `ask` handed over as the newest finished one
  // (`entry`: its texture, -1 none), under the hand-over lock; how the
  // window is to be woken for it.
  struct Handed {
    bool dropped_drawn = false;  // the frame drawn before will never show
    bool answered_again = false;  // it answers the ask waiting too
    bool due = false;  // shown at once
  };
  Handed hand_over_locked(Asks::Held& held, const FrameAsk& ask, std::uint64_t number, FinishedFrame f, int entry);
  // Draws the ask; `entry` is the texture it took (-1: none).
  FinishedFrame draw(const FrameAsk& ask, std::uint64_t number, int& entry);
  // After a draw: where its frame differs from this worker's frame before
  // (none when not known, or when another frame was composed in between).
  std::optional<compositor::TexelRect> changed_by_this_draw();
  // A drawn texture's texels read into memory the window hands to the
  // display as it is, here, off the window's thread; none when no window
  // takes them or they could not be read.
  std::shared_ptr<const ui_kit::ServerPixels> read_for_window(const Entry& e);
  // A width × height buffer of those that nobody else holds (none: all are).
  std::shared_ptr<ui_kit::ServerPixels> window_buffer(int w, int h);
  int pick_entry();
  // The texture to draw a frame of time `t_ms` into, marked as drawn into
  // (under the hand-over lock).
  int take_entry_locked(double t_ms);
  // A playing frame of time `t_ms`, replaced before it was drawn by an ask
  // of `asked_ms`, will still be drawn or shown another way: the new ask is
  // of its time, or a frame of its time is being drawn or waits to be
  // taken (under the hand-over lock).
  bool coming_locked(const Asks::Held& held, double t_ms, double asked_ms) const;
  std::optional<FinishedFrame> take_locked(std::optional<double> not_after_ms = std::nullopt);

  player::Player* player_;
  gpu::Device device_;
  const bool shared_;
  Repaint repaint_;
  Repaint at_once_;

  // Held while the player draws or is changed.
  std::mutex player_mutex_;
  // A release at rest asked while the player was held, for the worker.
  std::atomic<bool> release_wanted_{false};
  // `release_at_rest` with `player_mutex_` held.
  void release_held();
  // The release asked while the player was held, if any (neither lock held).
  void release_if_wanted();
  // One step of the player's preparation on this device between asks,
  // ending early once `give_way` is set; whether more is left.
  bool prepare_ahead(const CancelFlag& give_way);
  // On the worker: the preparation has more left, or is looked at again
  // after the next ask (an edit since gives it frames to record again).
  bool ahead_ = true;
  bool look_again_ = false;
  // That preparation has its first seconds left, or waits for the shares
  // of the driver's code to go past its next frame: its next batch comes
  // after a short pause.
  std::atomic<bool> ahead_soon_{false};
  // Playing, how long a step of that preparation between frames takes
  // (the longest of late, fading with each step and each frame drawn) and
  // the last playing frame's draw, ms:
  // a step begins only where it fits before the next frame is asked.
  double ahead_step_ms_ = 0;
  double last_draw_ms_ = 0;
  // Whether a step between playing frames fits now (`ahead_step_fits`).
  bool ahead_step_fits_now();
  // The window tried to have the player while the worker held it: when
  // (steady clock, ns; 0: it does not wait).
  std::atomic<std::int64_t> player_wanted_since_{0};
  void want_player();
  // The window waits for the player, and began to within a moment.
  bool player_wanted() const;
  // The change posted last, if it has not run, made with the player held.
  void run_posted() { asks_.run_posted(); }

  // Under the hand-over lock of `asks_` (short sections only): the frame
  // finished and not taken yet, the frames lost and the textures' turns.
  std::optional<FinishedFrame> finished_;
  int finished_entry_ = -1;
  std::uint64_t lost_playing_ = 0;
  // Of those, by how they were lost (see `FinishedFrame`).
  std::uint64_t lost_unbegun_ = 0, lost_untaken_ = 0;
  double behind_ms_ = 0, untaken_ms_ = 0;
  std::chrono::steady_clock::time_point drawing_since_{};
  // A finished frame replaced before the window took it: counted lost.
  void lost_untaken_locked(const FinishedFrame& replaced);
  // Where the frames drawn since the last one taken differ from it, all
  // together (none: not known).
  std::optional<compositor::TexelRect> changed_since_taken_;
  // The compositor's count of composed frames after this worker's last
  // draw: a frame drawn by anyone else in between breaks the chain.
  std::uint64_t composed_after_last_ = 0;
  std::array<Entry, 3> entries_;
  // For `read_for_window`: buffers the window may still show or put (taken
  // again once nobody else holds them), and the copy they are read through.
  std::vector<std::shared_ptr<ui_kit::ServerPixels>> window_pixels_;
  gpu::ReadbackRing window_readback_;
  // The key of the frame drawn last, while that frame is the one shown or
  // waiting to be taken (on the worker, under the player's lock).
  std::optional<std::uint64_t> last_key_;

  // The asks and posted changes, served one after another on the worker's
  // own thread ("preview-frames"); last, so that it ends first.
  Asks asks_;
};


// The texture the stage shows: drawn in the window's share group, or read
// back and handed to the kit as pixels (the kit keeps the only copy).
struct PreviewTexture {
  gpu::GpuTexture texture;                      // shared path
  std::shared_ptr<gpu::SubmitFence> fence;      // after the last frame drawn into it
  PixelSize size;
  const void* device = nullptr;                 // the device it was made on
  bool present = false;
  // The key of the frame it shows, drawn on the UI thread (no worker).
  std::optional<std::uint64_t> shown_key;
};

// A player with what draws it, ended in one order wherever it goes (a slot
// ending, a player replaced): the frame being drawn finishes, the player
// falls silent and goes with its device current, its texture after it, and
// the device is let go of last.
void end_player(std::unique_ptr<FrameWorker>& frames, std::unique_ptr<player::Player>& player, gpu::Device& device,
                PreviewTexture& texture);

struct PreviewSlot {
  PreviewGpu gpu = PreviewGpu::own_devices();
  Repaint repaint;
  // Asks for a repaint at once, for a playing frame drawn late (none: as
  // `repaint`).
  Repaint repaint_at_once;
  // Draws the player's frames off the UI thread (none for a synchronous
  // slot, which draws on the calling thread). Declared before the player,
  // so that a move over this slot ends the old worker before the old player.
  std::unique_ptr<FrameWorker> frames;
  std::unique_ptr<player::Player> player;
  gpu::Device device;  // the player's compositor draws on it
  std::optional<PreviewKey> built_key;
  // The last build's error, shown while there is no player to show.
  std::optional<std::string> build_error;
  // The key of the build under way, and the builds ("preview-renderer"):
  // only the newest one's answer lands; what an older one made ends behind
  // the window.
  std::optional<PreviewKey> pending;
  LatestJob<Built> builds;
  BackgroundSource background_in_use;
  // The background picture loading ("preview-background"), the newest
  // one asked for; one let go of loads on and is dropped.
  LatestJob<LoadedBackground> backgrounds;
  // The background picture received and not yet handed to the player.
  std::shared_ptr<const RgbaPicture> background_arrived;
  std::uint64_t revision = 0;
  // Moves on each time the player is given other items to hold.
  std::uint64_t held_changes = 0;
  PreviewTexture texture;
  RenderState render_state = RenderState::MustRender;
  std::optional<RenderRequest> last_rendered;
  // The frame asked of the worker and not finished yet.
  std::optional<std::pair<std::uint64_t, RenderRequest>> asked;
  // Playing frames asked (each time once) and lost, and the time counted
  // last.
  std::uint64_t frames_requested = 0;
  std::uint64_t frames_missed = 0;
  double counted_ms = -1;
  // While playing: frames in a row that differed from the one before only
  // in their recorded pictures, and the key they share; the recorded
  // pictures a second the scene shows; the rate frames are asked ahead at
  // (the output's, or once a picture while only those move; 0: not paced,
  // each frame asked when the window draws), the frame
  // shown last of its pictures' time, the time asked again for its own
  // pictures, and whether the frame asked is one asked ahead of its time.
  std::uint32_t still_frames = 0;
  std::uint64_t still_key = 0;
  double picture_rate = 0;
  double paced_rate = 0;
  bool shown_exact = true;
  double asked_again_ms = -1;
  bool asked_ahead = false;
  // Decoded pictures wake the window (a paused seek waits for them; a
  // playing take's frames come on its clock).
  std::shared_ptr<std::atomic<bool>> wake_on_pictures = std::make_shared<std::atomic<bool>>(true);
  // The pictures the player decoded so far, and how many it had when the
  // last frame was asked for: a paused frame drawn before its pictures came
  // is asked again once more came.
  std::shared_ptr<std::atomic<std::uint64_t>> pictures_decoded = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::uint64_t pictures_at_ask = 0;
  double last_render_s = 0;
  bool synchronous = false;
  bool audio = false;
  bool repaint_hooked = false;
  bool was_playing = false;
  bool readback_logged = false;
  // A play under way, for the log line that sums it up as it ends: the
  // counts and the links on the preview's device as it began, when, and
  // when its first frame showed (ms after).
  struct PlayRun {
    std::uint64_t requested = 0, missed = 0, linked = 0;
    // When Play was pressed, and when the player took it.
    std::chrono::steady_clock::time_point began, playing;
    std::optional<double> first_shown_ms;
    // A measured run's: each frame shown in the play's first seconds, its
    // draw's time and the frames lost before it.
    struct Shown {
      double t_ms = 0, draw_ms = 0;
      std::uint64_t lost = 0;
      // How far past its time the window took it (ms of the play), how long
      // its ask waited for the worker, the window's turn before this one
      // (ms since), and of the frames lost before it how many were replaced
      // unbegun or drawn and not taken (see `FinishedFrame`).
      double late_ms = 0, queued_ms = 0, turn_ms = 0, behind_ms = 0, untaken_ms = 0;
      // Its draw's parts: composing the frame (its pictures and blocks),
      // the passes submitted, the driver finishing them, the read for the
      // window.
      double compose_ms = 0, submit_ms = 0, finish_ms = 0, read_ms = 0;
      std::uint64_t unbegun = 0, untaken = 0;
    };
    std::vector<Shown> first_shown;
    // And each frame of the whole play that came after frames were lost,
    // or was not drawn itself (counted among those lost).
    std::vector<Shown> lost;
    // Frames of the play's paced times the window never asked for (its
    // turns came too far apart), the turns that spanned more than a frame,
    // the longest turn, and the play time asked last.
    std::uint64_t unasked = 0, long_turns = 0;
    double longest_turn_ms = 0, last_asked_ms = -1;
  };
  std::optional<PlayRun> play_run;
  bool first_frame_logged = false;
  // When the stage last drove the preview (a window turn).
  std::chrono::steady_clock::time_point last_turn{};
  // The frame statistics are on: the log also says how a play's first
  // frames went, step by step.
  bool measured = false;
  // A playing frame reached the stage while the player may hold its clock
  // at the first frame: the hold is let go at the next chance.
  bool go_on_wanted = false;

  ~PreviewSlot();
  PreviewSlot();
  PreviewSlot(PreviewSlot&&) noexcept;
  PreviewSlot& operator=(PreviewSlot&&) noexcept;

  // Tells the player's worker to stop and hands the player with what draws
  // it to the retiring thread, which ends them in their order (see
  // `end_player`). Never waits.
  void end_player_behind();
  // Ends the player behind the window as `end_player_behind` does and lets
  // go of the builds and loads under way (what they make ends behind the
  // window too); this one is left empty. Never waits.
  void retire();
};

// Starts a build of the editor's scene at width × height and of the frame
// source for it: on the calling thread when the slot is synchronous (for a
// caller that waits for it, drawing on its own thread), its answer coming
// back here; else on a "preview-renderer" thread, whose answer the slot's
// `builds` hands over at a later frame, a newer build replacing it. An
// answer comes back here too when no thread could start.
std::optional<Built> start_build(PreviewSlot& slot, EditorState& editor, std::uint32_t width, std::uint32_t height);

// Starts loading the source's picture on "preview-background" in place of
// the one loading; the slot's `backgrounds` hands its answer over.
void start_background_load(PreviewSlot& slot, const BackgroundSource& source);

}  // namespace palvoro::preview
