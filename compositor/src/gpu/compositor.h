#pragma once
// The GPU renderer: one object turning a frame description into pixels.
// It holds the composite pass, the output texture and its readback, the
// pending conversion encoder shared by the uploads, supersampling and the
// warm-up slots; the layers of a frame (screen, background, camera,
// captions, pointer, slides, held picture, overlays, keys on screen, output
// sprites) are objects of their own, each owning its textures and stamp.
//
// Frames are described by their three parameter blocks. Drawing into the
// compositor's own output is skipped when the frame key (the blocks and a
// fold over every layer's stamp) equals the one of the picture already
// there.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compositor/src/gpu/background.h"
#include "compositor/src/gpu/camera_look.h"
#include "compositor/src/gpu/composite_pass.h"
#include "compositor/src/gpu/frame_build.h"
#include "compositor/src/gpu/frame_description.h"
#include "compositor/src/gpu/frame_upload.h"
#include "compositor/src/gpu/held_picture.h"
#include "compositor/src/gpu/look_cache.h"
#include "compositor/src/gpu/pointer_sprites.h"
#include "compositor/src/gpu/slide_layer.h"
#include "compositor/src/gpu/warm_up.h"
#include "compositor/src/overlays/captions.h"
#include "compositor/src/gpu/card_cache.h"
#include "compositor/src/gpu/overlay_prep.h"
#include "compositor/src/overlays/keycaps.h"
#include "compositor/src/overlays/keys.h"
#include "compositor/src/overlays/shortcuts.h"
#include "compositor/src/gpu/lens_pass.h"
#include "compositor/src/gpu/overlay_layers.h"
#include "compositor/src/gpu/content_layers.h"
#include "compositor/src/gpu/frame_layers.h"
#include "compositor/src/gpu/sprite_pass.h"
#include "compositor/src/pictures/picture_cache.h"
#include "compositor/src/style/output.h"
#include "gpu/src/readback.h"

namespace palvoro {
struct RgbaPicture;
}

namespace palvoro::compositor {

// A finish's display colour: red in the lowest byte, then green, then blue;
// the top byte is 0 (callers make it opaque).
std::uint32_t device_finish_swatch(DeviceFinish finish);

// Where the overlays of the frame of `scene` at t go: the output size, the
// screen as drawn (centre, size, device rotation, crop), how visible it is
// and its zoom.
overlays::CalloutFrameInput overlay_input(const Scene& scene, double t);

// The join at t as the held picture reads it: its start, the outgoing
// picture's offset, scale and opacity, and mode 0 (under the incoming
// part), 1 (mixed with it) or 2 (no outgoing picture).
JoinState join_state_at(const Scene& scene, double t);

// Which slot a frame upload fills.
enum class FrameSlot : std::uint8_t { Screen, Camera, Held };

// The layers a frame is made of: the recorded screen with its masks, the
// background, the camera, the captions, the pointer, the slides, the held
// picture of a join, the overlays (cards, the click label, the lens) and the
// keys on screen. Each reports a stamp that changes whenever its picture
// does; the frame key folds over every layer's stamp.
enum class FrameLayer : std::uint8_t {
  Screen, Background, Camera, Captions, Pointer, Slides, Held, Overlays, ShortcutKeys
};
inline constexpr std::size_t kFrameLayers = 9;
static_assert(std::size_t(FrameLayer::ShortcutKeys) + 1 == kFrameLayers);

class Compositor {
 public:
  Compositor() = default;
  Compositor(Compositor&&) noexcept = default;
  Compositor& operator=(Compositor&&) noexcept = default;

  // Everything fixed is made here, so that the first frame compiles nothing
  // but the variants it needs.
  static Result<Compositor> create(const gpu::Device& device, std::uint32_t width, std::uint32_t height);

  const gpu::Device& device() const { return device_; }

  // The largest number of motion-blur samples a frame may use (16 at
  // creation; 0 stores 1).
  void set_motion_blur_samples(std::uint32_t n) { motion_blur_samples_ = n == 0 ? 1 : n; }
  std::uint32_t motion_blur_samples() const { return motion_blur_samples_; }

  // ---- inputs ----
  // A decoded frame into a slot. Y'CbCr frames are converted on the GPU
  // (into a "converted frame" texture, work recorded into the pending
  // encoder) unless PALVORO_DECODE_COPY was set when the compositor was made,
  // in which case they are converted on the processor; BGRA frames are
  // written as they are. Screen and held frames get their mips.
  // `changed`: for a screen frame, where it differs from the screen frame
  // uploaded just before it (`changed_texels` of the two pictures), when
  // the caller knows; a Y'CbCr frame that follows one whose levels were
  // made straight from its planes then has only that part of them made.
  Status upload_frame(FrameSlot slot, const VideoFrame& frame, std::optional<TexelRect> changed = std::nullopt);
  // The screen frame becomes the mean of `frames` (only the last one when
  // their sizes differ).
  Status upload_blended_frames(std::span<const VideoFrame> frames);
  // A BGRA screen frame: uploaded now, its mips recorded into the pending
  // encoder so that they reach the GPU with the next frame.
  Status upload_screen_frame(const BgraFrame& frame);
  // The main frames' slide layer.
  const SlideLayerCache& slide_layer() const { return slides_.main(); }
  bool converts_on_gpu() const { return gpu_conversion_; }
  // The background for frames of width × height: drawn (with its mips,
  // recorded into the pending encoder) only when the background, the size
  // or the background stamp changed since it was last drawn.
  Status update_background(const Background& background, std::uint32_t width, std::uint32_t height);
  // The picture of an image background (straight-alpha sRGB RGBA), scaled
  // down to fit the device when larger; the background is drawn again.
  Status set_background_image(const RgbaPicture& picture) { return background_.set_image(picture); }
  // The recording's pointer pictures filed with the pointer layer
  // (`PointerLayer::load_pictures`).
  Status load_pointer_pictures(const Scene& scene) { return pointer_.load_pictures(scene); }
  // The camera step for the camera frame uploaded last (call it after each
  // camera upload, with the frame's settings): recorded into the pending
  // encoder when its settings, look or frame changed, and the frames that
  // follow show "camera look" in place of the plain camera frame. Settings
  // that change nothing show the plain frame.
  Status prepare_camera(const camera_fx::Fx& fx, const std::optional<LutRef>& look, float look_strength);
  // The held picture of a join: `held` describes the frame at the held
  // time; it is drawn in layer mode from the held frame slot into "held
  // picture" (at the blocks' output size), and only when that description
  // or the held frame changed. Returns whether it drew. Frames whose
  // `held_mode` is 1 or 2 show it.
  Result<bool> prepare_held_picture(const FrameBlocks& held);
  // The held picture of the join in progress at t: drawn (or kept) at the
  // held time from the held frame slot, or from the slide shown then, and
  // how it moves in this frame. Mode 2 (nothing drawn) when no join shows
  // an outgoing picture at t, or when its picture would need a held frame
  // and none was uploaded. Upload the frame of
  // motion::held_source_at(scene, t)->source_time into FrameSlot::Held
  // first. With `supersample` it is drawn at twice the output size.
  Result<HeldParams> prepare_held_picture(const Scene& scene, double t, bool supersample = false);
  // The masks over the screen for the next frames (the combined list;
  // `scale` is content px per reference px). While the list is not empty
  // the frame samples the masked screen in place of the screen frame.
  void set_content_masks(std::vector<MaskFrameItem> items, const MaskStyle& style, double scale);
  // The passes the content layers recorded for the last frame drawn.
  const std::vector<std::string>& content_passes() const { return overlays_.last_passes(); }
  overlays::CardCache& card_cache() { return card_cache_; }
  // The fonts and pictures of cards and slides, made at first use.
  CardContext& card_context();

  // ---- layers ----
  // Each owns its textures and stamp; what a frame shows of a layer is read
  // here. `prepare_frame` brings them up to date from the scene.
  // The screen and held frames (uploaded through `upload_frame`) and the
  // masks over the screen.
  const ScreenLayer& screen_layer() const { return screen_; }
  BackgroundLayer& background_layer() { return background_; }
  // The camera frame, its matte (frames drawn after a matte upload cut the
  // person out with it, until `clear_matte`), the picture behind a cut-out
  // person and the camera step's picture.
  CameraLayer& camera_layer() { return camera_; }
  const CameraLayer& camera_layer() const { return camera_; }
  // The caption's picture (`upload` puts a bitmap in directly) and the
  // caption renderer's warm-up slot.
  CaptionLayer& caption_layer() { return caption_; }
  // The pointer's sprites, the one shown and the shapes' warm-up slot.
  PointerLayer& pointer_layer() { return pointer_; }
  const HeldLayer& held_layer() const { return held_picture_; }
  // The GPU conversion of Y'CbCr frames and its kept plane sets.
  const YuvConverter& yuv_converter() const { return yuv_; }
  // A Y'CbCr screen frame is converted a part at a time, as far as the
  // frames drawn from it read it (on by default); off, each is converted
  // whole at its upload.
  void set_partial_conversion(bool on) { partial_conversion_ = on; }
  // A playing preview (on only while the player plays; never in an export):
  // a frame whose new Y'CbCr screen picture differs from the one before
  // nearly all over, shown minified two to four times, reads the picture
  // reduced straight from its planes to the size it shows at, in one pass
  // (`YuvConverter::reduce`), through the one-tap filter; neither its levels
  // nor the windowed filter over them are made. A paused frame is drawn
  // from the levels again (its blocks differ, so does its key). A pan or a
  // zoom that moves no point that shows by a quarter of a pixel from where
  // the last playing frame showed it keeps that place and size
  // (`hold_small_pan`).
  void set_playing_preview(bool on) { playing_preview_ = on; }
  // The levels of a screen frame uploaded with where it changed are made
  // only there, over the levels of the frame before (on by default); off,
  // they are made whole (the reference the tests compare with).
  void set_levels_in_part(bool on) { levels_in_part_ = on; }
  // Off: every frame read back is drawn whole into "output", however little
  // of it differs from the frame it holds (the reference that the frames
  // drawn only where they changed are checked against).
  void set_output_in_part(bool on) { output_in_part_ = on; }
  // The texels of the screen frame converted so far (its whole size when
  // nothing is left to convert).
  TexelRect screen_texels_converted() const;
  // The screen stamp of the last frame drawn from the recording (0 before
  // one), and where the screen now differs from what it showed at an
  // earlier one: what the composite's `screen_changed_since` answers.
  std::uint64_t last_screen_stamp() const { return last_screen_stamp_; }
  std::optional<TexelRect> screen_changed_since(std::uint64_t earlier) const {
    return changed_since(screen_changes_, earlier);
  }
  // The overlays over the next frames (callout cards and the click label in
  // order, with their textures in the card cache, and the magnifier lens).
  const OverlayLayer& overlay_layer() const { return overlays_layer_; }
  // The keyboard-shortcut plate of the last frame prepared, when keys show.
  const ShortcutLayer& shortcut_layer() const { return shortcut_layer_; }

  // ---- the pending conversion encoder ----
  // Work that prepares textures for the next frame is recorded here.
  gpu::CommandEncoder& pending_encoder();
  bool has_pending_work() const { return pending_.has_value(); }
  // The pending encoder taken out, or a new one labelled `label`.
  gpu::CommandEncoder take_encoder(const std::string& label);
  // From here on what it records on encoders of its own (its inputs'
  // conversions and levels, the held picture, a frame it renders itself)
  // shades a corner of each target only, in the same states
  // (gpu::CommandEncoder::shade_corners_only): for a compositor whose
  // pictures nobody looks at, drawing only so that the driver makes the
  // code of each state.
  void shade_inputs_corners_only() { corners_only_ = true; }

  // ---- drawing ----
  // Records the frame into `target`; the error "no screen frame uploaded"
  // when no screen frame is there to show.
  Status draw_frame(const FrameBlocks& frame, gpu::CommandEncoder& encoder, const gpu::TextureView& target);
  // The frame's work in an encoder not yet submitted (after any pending
  // conversion work). With `supersample` the blocks describe a frame of
  // twice the target's size: it is drawn into "supersampled" and each
  // target pixel is the mean of the 2 × 2 pixels under it. On error the
  // encoder (with the pending work) is dropped.
  Result<gpu::CommandEncoder> render(const FrameBlocks& frame, const gpu::TextureView& target,
                                     bool supersample = false);

  // ---- drawing a scene ----
  // The frame of `scene` at output time t (seconds), sized by the scene's
  // style: the caption bitmap, the background and the pointer sprite are
  // brought up to date and the three blocks returned, for `draw_frame`,
  // `render`, `render_to_bytes` or `submit_frame`. The screen frame for t is
  // the caller's to upload first. Runs in a frame memo of its own.
  // With `supersample` the blocks describe a frame of twice that size, for
  // the supersampled forms of `render` and `submit_frame`.
  Result<FrameBlocks> prepare_frame(const Scene& scene, double t, const HeldParams& held = {},
                                    bool supersample = false);
  // The description of the frame of `scene` at t, its callout cards laid
  // out with the compositor's fonts (what `prepare_frame` draws).
  FrameDescription describe(const Scene& scene, double t, const HeldParams& held = {}, bool supersample = false);
  // The same for a frame already described by `describe`: its textures
  // brought up to date and its blocks made.
  Result<FrameBlocks> prepare_frame(const Scene& scene, const FrameDescription& frame);
  // `prepare_frame` and the frame recorded into `target`: false when nothing
  // was drawn. The error "no screen frame uploaded" when there is no screen
  // frame and no slide to show.
  Result<bool> draw_frame(const Scene& scene, double t, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                          const HeldParams& held = {});
  // The second half of `draw_frame`: blocks that `prepare_frame` made with
  // `held`, recorded into `target`.
  Result<bool> draw_prepared(const FrameBlocks& frame, const HeldParams& held, gpu::CommandEncoder& encoder,
                             const gpu::TextureView& target);
  // The frame key of blocks `prepare_frame` just made: equal keys, equal
  // pictures.
  std::uint64_t key_of(const FrameBlocks& frame) const;
  // The key of blocks over inputs of `generation`.
  static std::uint64_t blocks_key(const FrameBlocks& frame, std::uint64_t generation);
  // The key of the blocks with everything but the recorded pictures (the
  // screen's and the camera's): equal for two frames that differ only in
  // which pictures they show.
  std::uint64_t still_key_of(const FrameBlocks& frame) const;
  // Where the frame drawn last (by `draw_prepared` or `draw_frame`) differs
  // from the one drawn before it, in output pixels, both of one size: known
  // when only the screen's picture changed, in part, and nothing else of
  // the frame did (the same blocks, every other layer as it was, no lens,
  // not supersampled); empty when nothing differs; none when not known.
  const std::optional<TexelRect>& changed_output() const { return changed_output_; }
  // How many frames were composed (drawn through the composite) so far: a
  // caller that tracks `changed_output` from frame to frame tells whether
  // anyone else drew in between.
  std::uint64_t composed_frames() const { return composed_frames_; }
  // One frame of the scene at t, read back as BGRA rows.
  Result<std::vector<std::uint8_t>> render_scene_to_bytes(const Scene& scene, double t);

  // ---- output and readback ----
  std::uint32_t output_width() const { return output_.width; }
  std::uint32_t output_height() const { return output_.height; }
  // Renders one frame of the output's size and returns its BGRA rows, top
  // to bottom, without padding.
  Result<std::vector<std::uint8_t>> render_to_bytes(const FrameBlocks& frame, bool supersample = false);
  // The same rows read into `out`, which holds exactly the frame's bytes
  // (a buffer the caller keeps from frame to frame).
  Status render_into(const FrameBlocks& frame, std::span<std::uint8_t> out);

  // Pipelined frames for exports: submits frame n and then reads frame n − 1
  // back into `previous` (returns false for the first frame, when there is
  // none yet). The drawing of a frame whose key equals the previous one's is
  // skipped: the output still holds it. `finish_frames` reads the last one.
  // With `repeated`, a frame whose key equals the previous one's is neither
  // drawn nor read back: `*repeated` is set, and the caller gives out the
  // picture it read last once more.
  Result<bool> submit_frame(const FrameBlocks& frame, std::vector<std::uint8_t>& previous, bool supersample = false,
                            bool* repeated = nullptr);
  Result<bool> finish_frames(std::vector<std::uint8_t>& last);
  // What the compositor has done so far.
  struct Counters {
    std::uint64_t camera_uploads = 0;  // camera frames and mattes
    std::uint64_t matte_uploads = 0;
    std::uint64_t held_uploads = 0;    // frames into the held slot
    std::uint64_t held_pictures = 0;   // held pictures of joins drawn
    std::uint64_t slide_uploads = 0;   // slides drawn on the processor
    std::uint64_t slide_composes = 0;  // slide layers composed (each a new picture)
    std::uint64_t skipped_frames = 0;  // frames not drawn: nothing had changed
    std::uint64_t reduced_screens = 0;  // frames whose screen was drawn from its picture reduced
    double readback_seconds = 0;       // waiting for drawn frames and copying them out
    std::uint64_t warm_up_threads = 0;
  };
  Counters counters() const;
  // For a preview at rest (the GL context current): the textures a still
  // frame does not read are freed: the screen and held frames', the drawn
  // background, the decoded planes nothing recorded still reads, the
  // pictures and rows the composite pass keeps between frames, the lens
  // and supersampling scratch, and the readback buffers when no frame
  // waits in them. The screen frame (and the held frame before a frame
  // that shows a join) is the caller's to upload again; the rest come back
  // with the next frame that needs them. "output" keeps the frame drawn
  // last.
  void release_at_rest();
  // The stamp of one layer: changes whenever the layer's picture does.
  std::uint64_t layer_stamp(FrameLayer layer) const;

  // ---- warm-up ----
  // Starts the "warm-up" threads that get the renderers `scene` needs ready
  // before its first frame: the caption renderer (its fonts loaded and the
  // first caption laid out at the output's scale) when captions show, the
  // built-in pointer shapes of every theme the scene's pointer takes that
  // are not made yet, then the slide and keycap step (`warm_up_slides`). Each renderer has one
  // slot: nothing starts for a renderer already built or whose warm-up is
  // still pending. A renderer collects its warm-up when first used; one
  // whose thread could not start is built then.
  void warm_up(const Scene& scene);
  const WarmUpSlot<std::unique_ptr<CardContext>>& card_context_slot() const { return card_context_; }
  const WarmUpSlot<OverlayTextRenderer>& keycap_renderer_slot() const { return overlay_fonts_; }

  CompositePass& composite_pass() { return pass_; }

 private:
  // Reads a ring slot's frame into `out`, timing the wait and the copy.
  Result<bool> read_slot(std::size_t slot, std::span<std::uint8_t> out);
  // Draws the frame into the output (unless it already holds it) and
  // submits the work; `ring`: its copy into the next readback slot as well,
  // which is returned. With `repeated`, a frame the output already holds is
  // not submitted again and `*repeated` is set.
  Result<std::optional<std::size_t>> draw_output(const FrameBlocks& frame, bool supersample, bool ring,
                                                 bool* repeated);
  // The card renderer with the scene's slide pictures (each file once) when
  // the scene has slides; the keycap renderer at the plate's size when keys
  // on screen are on and there are key presses.
  void warm_up_slides(const Scene& scene);
  // A card context loaded with `pictures` (then the full-size `more`).
  void warm_up_cards(std::vector<cards::WarmPicture> pictures, std::vector<std::filesystem::path> more = {});
  // The keycap renderer with the sample keys laid out at `size` pixels
  // (at least 8) in `theme`.
  void warm_up_keycaps(float size, KeycapTheme theme);
  void resize_output(std::uint32_t width, std::uint32_t height);
  Status ensure_ring();
  // The composite pass (through the supersampled texture when asked) and,
  // outside layer mode, the lens and the overlay sprites over it.
  Status compose(const FrameBlocks& frame, gpu::CommandEncoder& encoder, const gpu::TextureView& target,
                 bool supersample);
  Status draw_overlay_sprites(gpu::CommandEncoder& encoder, const gpu::TextureView& target);
  // Whether a frame draws anything over its composite: the lens, cards,
  // the keys on screen or output sprites.
  bool draws_over_composite(const FrameBlocks& frame) const;
  // The images of the frame's cards and click label in the card cache (drawn
  // and uploaded when it lacks them), and the frame's sprites and lens.
  Status update_overlays(const FrameDescription& d);
  // The slide layer shown at t (none without a slide), composed into the
  // pending encoder; `held`: through the held picture's own cache; `place`:
  // the slide shown there, when the frame's description found it.
  Result<std::optional<SlideLayer>> update_slide(const Scene& scene, double t, bool held,
                                                 const SlidePlace* place = nullptr);
  // `held`: the held frame, swapped into the screen slot, converted whole.
  Status upload_to_screen(const VideoFrame& frame, bool held, const std::optional<TexelRect>& changed);
  // Records the conversion of the texels of `need` (all without it) of the
  // screen frame still partly converted, when it is the one in the slot.
  Status cover_screen(gpu::CommandEncoder& encoder, const std::optional<TexelRect>& need);
  // For a frame that reads the screen frame only past its first level: the
  // levels it reads made straight from the uploaded planes; false (nothing
  // recorded) when the frame reads the first level or the frame is not
  // waiting for its conversion.
  Result<bool> cover_screen_levels(gpu::CommandEncoder& encoder, const FrameBlocks& frame);
  // The one level above the first that a playing blurred pan reads (and
  // nothing else of the screen): none for any other frame.
  std::optional<LevelSpan> playing_blur_levels(const FrameBlocks& frame) const;
  // The fold of every layer's stamp.
  std::uint64_t inputs_generation() const;
  // The same without the screen's (its changes are told apart in part).
  std::uint64_t other_layers_stamp() const;
  // A frame drawn from the recording with this screen stamp: the history
  // `screen_changed_since` answers from gets its entry. `plain`: no masks
  // over the screen.
  void note_screen_stamp(std::uint64_t stamp, bool plain);
  // What a conversion recorded into the screen texture.
  void note_screen_written(const Covered& covered);
  // What a dropped encoder recorded was not drawn.
  void forget_unsubmitted();
  // The screen texture gets a picture converted otherwise, or none: the
  // conversions of the one it held go, and what was written into it since
  // is no longer known.
  void drop_screen_conversions();

  // Declared first so that it goes last: once every texture of the
  // compositor is deleted, one small draw makes the driver let go of those
  // the last frame read and drew into (it keeps them until a later draw
  // replaces them, so a device kept for later renders would hold a frame's
  // worth of textures at rest). Nothing when moved from, when the device
  // goes with the compositor, or when the device is not current on the
  // thread that ends the compositor (its textures were not deleted there
  // either).
  struct LastDrawRelease {
    gpu::Device device;
    LastDrawRelease() = default;
    LastDrawRelease(LastDrawRelease&&) noexcept = default;
    LastDrawRelease& operator=(LastDrawRelease&& other) noexcept;
    ~LastDrawRelease();
  };
  LastDrawRelease last_draw_release_;
  gpu::Device device_;
  std::uint32_t motion_blur_samples_ = 16;
  CompositePass pass_;
  MipGenerator mips_;
  gpu::RenderPipeline box_;
  gpu::Sampler box_sampler_;
  gpu::GpuTexture output_;
  BackgroundLayer background_;
  CaptionLayer caption_;
  PointerLayer pointer_;
  ScreenLayer screen_;
  CameraLayer camera_;
  // The key of the last frame a caller drew in layer mode.
  std::optional<std::uint64_t> layer_key_;
  HeldLayer held_picture_;
  overlays::OverlayRenderer overlays_;
  overlays::SpritePass sprite_pass_;
  WarmUpSlot<std::unique_ptr<CardContext>> card_context_;
  SlideLayers slides_;
  overlays::BackdropPass backdrop_pass_;
  overlays::CardCache card_cache_;
  overlays::LensPass lens_pass_;
  OverlayLayer overlays_layer_;
  std::optional<gpu::GpuTexture> lens_scratch_;
  // The keys-on-screen overlay: the presses as it reads them (made again
  // when the scene's list changes), its fonts, and the plate.
  KeyPressList key_presses_;
  WarmUpSlot<OverlayTextRenderer> overlay_fonts_;
  ShortcutLayer shortcut_layer_;
  YuvConverter yuv_;
  bool gpu_conversion_ = true;
  bool partial_conversion_ = true;
  // The screen frame's conversion while part of it is left, and how many
  // times a part was added (the kept pictures made from the screen are made
  // again when it grows).
  std::optional<PartialConversion> screen_conversion_;
  // The planes of the pictures whose mean is the screen frame, oldest first,
  // until the mean is made: whole into the screen frame when a frame reads
  // it (`cover_screen`), or only at the size it shows at for a playing
  // preview (one reduced pass per picture), which leaves them waiting.
  std::vector<PartialConversion> blend_conversions_;
  // That conversion once it was complete, while the screen texture holds
  // the whole picture it made and nothing else wrote there since: the next
  // picture follows it (a pan over a still screen, which read all of it,
  // then converts only where the next picture differs).
  std::optional<PartialConversion> screen_converted_;
  bool playing_preview_ = false;
  // The blocks of the frame a playing preview prepared last, as it shows
  // the screen (a pan too small to see keeps that place), and how far a
  // shutter's end may move before the screen follows it, in output pixels.
  std::optional<FrameBlocks> playing_shown_;
  static constexpr float kHeldPanReach = 0.25f;
  // How far a blurred pan's shutter travel may drift from the one shown
  // before it is taken afresh (a third of a pixel: the streaks of two
  // samples a pixel show no such change).
  static constexpr float kBlurredTravelReach = 0.34f;
  // ... or, for a longer travel, a quarter of its length: a glide's streaks
  // change by a tenth or more each frame, which no eye tells apart at the
  // preview's rate while the streak moves, and a paused frame takes its own.
  static constexpr float kBlurredTravelShare = 0.25f;
  // The screen picture uploaded last differs from the one before nearly all
  // over (or where is not known).
  bool screen_changed_all_over_ = true;
  // The last frame drawn from the recording read its picture reduced, and
  // the pictures in a row since the last one changed all over.
  bool screen_drawn_reduced_ = false;
  std::uint32_t small_changes_ = 0;
  std::uint64_t reduced_screens_ = 0;
  // The reduced picture of the screen a playing preview draws from, at the
  // size the frame shows it.
  std::optional<gpu::GpuTexture> reduced_screen_;
  gpu::TextureView reduced_write_;  // its bytes, written as R'G'B'
  std::uint64_t screen_parts_ = 0;
  bool levels_in_part_ = true;
  // The screen stamps of the last frames drawn from the recording, each
  // with where the screen changed since the entry before (none: not known)
  // and whether it changed in a way not known while the stamp held.
  struct ScreenChange {
    std::uint64_t stamp = 0;
    std::optional<TexelRect> since_before;
    bool spoilt = false;
  };
  std::vector<ScreenChange> screen_changes_;
  std::uint64_t last_screen_stamp_ = 0;
  static std::optional<TexelRect> changed_since(const std::vector<ScreenChange>& changes, std::uint64_t earlier);
  // A playing preview's frame of a screen changed all over reads its
  // picture reduced to the size it shows at (`set_playing_preview`).
  void reduce_screen(FrameBlocks& f) const;
  // The texels of the first level written into the screen texture since
  // the last entry (none: not known), and the screen layer's level builds
  // and masks then.
  std::optional<TexelRect> screen_written_ = TexelRect{};
  // The texels of the first level of the screen texture `levels_behind_of_`
  // written since its levels were last made from that level: they are
  // made again there alone. Not known: made whole.
  std::optional<TexelRect> levels_behind_;
  const void* levels_behind_of_ = nullptr;
  std::uint64_t screen_levels_built_ = 0;
  std::uint64_t screen_masks_stamp_ = 0;
  // Where the levels were made again since the last entry, while every
  // build since was one in part (`levels_rebuilt_through_` the screen
  // layer's count after the last of them): the levels changed only over
  // those texels of the first level, rounded out to each level.
  TexelRect levels_rebuilt_;
  std::uint64_t levels_rebuilt_through_ = 0;
  std::optional<gpu::GpuTexture> supersampled_;
  std::optional<gpu::CommandEncoder> pending_;
  bool corners_only_ = false;
  // Readback: a ring of two buffers and the frame waiting in it.
  gpu::ReadbackRing ring_;
  std::optional<std::size_t> in_flight_;
  // The key of the picture in "output".
  std::optional<std::uint64_t> output_key_;
  // Whether "output" holds the composite's last frame and nothing drawn
  // over it (no lens, cards, keys or sprites), as submitted: the next frame
  // drawn there need draw only where it differs from that one.
  bool output_plain_ = false, output_in_part_ = true;
  // The other layers' stamps of the frame composed last, and where that
  // frame differs from the one before it.
  std::optional<std::uint64_t> composed_others_;
  std::optional<TexelRect> changed_output_;
  std::uint64_t composed_frames_ = 0;
  std::uint64_t skipped_ = 0;
  double readback_seconds_ = 0;
  std::uint64_t warm_up_threads_ = 0;
};

}  // namespace palvoro::compositor
