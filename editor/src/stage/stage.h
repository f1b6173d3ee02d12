#pragma once
// The stage: the large area of the editor window where the edited video
// plays. Once per frame on the UI thread it fits the output frame into its
// space, drives the preview, paints the preview picture (or the message
// card), hosts the tools drawn over it and the transport bar, and hands back
// the requests of the frame as editor effects.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/session/editor_prefs.h"
#include "editor/src/session/editor.h"
#include "editor/src/stage/camera_stage.h"
#include "editor/src/cells/clip_volume_menu.h"
#include "editor/src/recording/voiceover_recorder.h"
#include "editor/src/stage/crop_mode.h"
#include "editor/src/stage/look_picture.h"
#include "editor/src/stage/preview.h"
#include "editor/src/stage/stage_tools.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::stage {

using ui_kit::Rect;

// What the editor frame hands the stage for one frame.
struct StageInput {
  std::optional<std::string> message;          // shown while there is no preview slot
  preview::PreviewSlot* preview = nullptr;     // none until the editor has one
  double shuttle_rate = 0;
  EditorState* editor = nullptr;
  editor::Quality* quality = nullptr;          // changed in place by the quality menu
  double* last_preview_ms = nullptr;           // the last render's time, for the frame statistics
  bool* place_zoom = nullptr;
  float size_factor = 1;
  bool playing = false;
  bool loop = false;
  bool no_wait = false;
  bool fullscreen = false;
  bool energy_saver = false;
  double pixels_per_point = 1;
  // Slide previews and template previews are not part of the editor state
  // yet; when set the stage shows the label and no tools.
  std::optional<std::string> slide_preview_label;
  // What the camera's background analysis is doing ("Cutting out the
  // camera: 40 %"), shown over the picture while it works.
  std::optional<std::string> camera_work_label;
  // The slide canvas over the picture and the slide typing it leaves
  // behind (the editor's hosted bodies; unset draws no canvas).
  const HostedBodies* hosted = nullptr;
  // When Play was last pressed (the playback clock's ask), if ever.
  std::optional<std::chrono::steady_clock::time_point> play_asked_at;
};

// What the stage keeps between frames (owned by the editor).
struct StageState {
  std::optional<Rect> last_image_rect;
  MaskTool masks;
  CameraDrag camera;
  // Where the current press of the primary button began (points).
  std::optional<ui_kit::Vec2> press;
  bool was_down = false;
  bool was_secondary_down = false;
  crop_mode::CropModeState crop;
  // Where the slide picker's slide lands in the output (fractions of its
  // width and height), for the edit revision it was worked out for.
  std::uint64_t slide_draft_revision = ~std::uint64_t{0};
  std::optional<Rect> slide_draft_box;
};

// The image rectangle for an output of width × height in the stage's area.
Rect image_rect(Rect stage, std::uint32_t output_width, std::uint32_t output_height, float size_factor,
                bool fullscreen);

// The transport bar's rectangle under an image.
Rect transport_rect(Rect stage, Rect image, bool fullscreen);
// The stage above the transport bar's row, where the slide canvas lays out
// its bars.
Rect picture_area(Rect stage, Rect image);

// The preview's work for this frame (builds, background pictures, scene
// refresh, the render into the "preview" picture). Returns the text of an
// error to show in the message card, if any.
std::optional<std::string> drive_preview(preview::PreviewSlot& slot, ui_kit::Ui& ui, const StageInput& in,
                                         Rect image);

// The card shown in place of the preview.
void message_card(ui_kit::Ui& ui, Rect rect, std::string_view glyph, std::string_view text);

// The label the stage shows over a slide preview or the slide defaults
// preview (and then no tools); none while neither shows.
std::optional<std::string> preview_label(const EditorState& project);

// The whole stage for one frame.
std::vector<EditorEffect> draw_stage(StageState& state, ui_kit::Ui& ui, Rect stage, StageInput& in);

// ---- The stage in the editor frame

// The preview's GPU side for the program's window: builds draw into its
// share group when it has one (else each build reads its frames back; said
// once in the log).
void use_window_share_group(gpu::ShareGroup group);

// The stage's state and the preview of the open project, kept in the
// `Editor`.
struct StageHost {
  StageState state;
  // The project's look picture: when the next may start, the one running.
  preview_picture::Schedule look_schedule;
  std::unique_ptr<WindowJobs> look_jobs;  // made with the first picture
  WindowJob look_job;
  bool was_dirty = false;
  // Never waits for the preview's workers (a build inside the driver's
  // compile, a frame being drawn, the decoders' threads) nor for the look
  // picture: they are told to stop and ended on the retiring thread.
  ~StageHost();
  std::optional<ClipVolumeMenu> clip_volume_menu;
  audio_ui::AudioUiState voiceover;  // the voiceover recorder
  std::optional<preview::PreviewSlot> slot;
  std::uint64_t session = ~std::uint64_t(0);
  const EditorState* project = nullptr;
  std::filesystem::path recording;  // the folder the preview reads
  double last_preview_ms = 0;
};

// The playback clock's view of the preview's player (the stage keeps it
// pointing at the player it has now).
struct SlotClock : ClockPlayer {
  explicit SlotClock(player::Player* p) : player(p) {}
  // Starting and pausing change the player between two of its worker's
  // draws. While a draw holds the player, the start or pause waits here
  // (the window does not wait for the draw) and the clock answers as if it
  // had been made; `hand_over` gives it to the player.
  void play_from(double seconds) override;
  void pause() override;
  bool playing() const override {
    if (waiting_) return waiting_->play;
    return player && player->playing();
  }
  std::optional<double> current_seconds() const override {
    if (waiting_) return waiting_->play ? std::optional(waiting_->seconds) : std::nullopt;
    if (!player) return std::nullopt;
    const auto t = player->current_time();
    if (!t.playing) return std::nullopt;
    return t.seconds;
  }
  // Gives the player a start or pause that waited for a draw, unless a
  // draw still holds it; true when nothing waits any more.
  bool hand_over();
  player::Player* player = nullptr;
  // When a start was last asked for.
  std::optional<std::chrono::steady_clock::time_point> play_asked_at;
  preview::FrameWorker* frames = nullptr;  // the worker drawing the player's frames, if any

 private:
  struct Waiting {
    bool play = false;
    double seconds = 0;  // where a start plays from
    bool operator==(const Waiting&) const = default;
  };
  // Runs the start or pause on the player now, or keeps it for later.
  void ask(Waiting what);
  std::optional<Waiting> waiting_;
  // The waiting start or pause handed to the worker, which makes it once
  // the player is free there (its number there).
  std::optional<std::uint64_t> posted_;
  Waiting posted_what_;
  const preview::FrameWorker* posted_to_ = nullptr;
};

// Draws the stage of the editor's open project into `area` (the frame's
// stage slot) and queues its requests as effects.
void show(Editor& editor, ui_kit::Ui& ui, Rect area);

// Opens the clip volume menu for `kind` over the selected clips, else the
// clip under the playhead; false when there is no clip to set.
bool open_clip_volume_menu(Editor& editor, TrackKind kind);

// Starts recording a voiceover from the playhead: the countdown first.
void begin_voiceover(Editor& editor);

}  // namespace palvoro::stage
