#pragma once
// Live camera previews. A preview is one background thread, "camera-preview",
// that opens the camera through the media layer's shared camera, scales each
// frame to the size its view needs and leaves the newest in a one-frame slot;
// the view takes the newest picture when it draws and never waits for the
// thread, which never waits for the view. A camera that fails or goes away
// is retried with a back-off (1, 2, 4, 8, 8... seconds), each distinct error
// written to standard error once.
//
// Two views show a preview: a panel canvas (the camera bubble, the launcher's
// tile) through a media view that the canvas polls on its 16 ms timer, and a
// kit screen through a picture of the kit host.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/src/native/canvas.h"
#include "app/src/native/painter.h"
#include "base/src/cancel.h"
#include "base/src/error.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::camera_preview {

// The newest frame, shared between the worker and the view: the picture as
// a panel canvas draws it (RGBA, alpha 255, so premultiplied and straight
// alike), shared and never copied.
struct FrameSlot {
  std::mutex mutex;
  std::uint64_t stamp = 0;  // 0 before the first frame, then 1, 2, 3...
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::shared_ptr<const Pixmap> pixels;
};

// The slot's newest picture when its stamp differs from `last_stamp`: what
// a canvas's media view draws from.
std::optional<MediaPicture> latest(FrameSlot& slot, std::uint64_t last_stamp);

// What a preview needs of a panel canvas. `CanvasLink` fits the panel
// canvas (or anything with the same calls) to it and keeps only a weak
// reference, so a canvas that went first is simply left alone.
class MediaCanvas {
 public:
  virtual ~MediaCanvas() = default;
  // The display scale of the canvas (pixels per point); 0 once it is gone.
  virtual double media_scale() const = 0;
  // Adds a media view (mirrored pictures are flipped left to right) and
  // returns its id; 0 once the canvas is gone.
  virtual std::uint32_t add_media(const Rect& rect, double radius, bool mirrored, FrameSource source) = 0;
  virtual void set_media_rect(std::uint32_t id, const Rect& rect, double radius) = 0;
  virtual void set_media_hidden(std::uint32_t id, bool hidden) = 0;
  virtual void remove_media(std::uint32_t id) = 0;
};

template <class C>
class CanvasLink final : public MediaCanvas {
 public:
  explicit CanvasLink(const std::shared_ptr<C>& canvas) : canvas_(canvas) {}
  double media_scale() const override {
    auto c = canvas_.lock();
    return c ? c->scale() : 0.0;
  }
  std::uint32_t add_media(const Rect& rect, double radius, bool mirrored, FrameSource source) override {
    auto c = canvas_.lock();
    return c ? c->add_media(rect, radius, mirrored, std::move(source)) : 0;
  }
  void set_media_rect(std::uint32_t id, const Rect& rect, double radius) override {
    if (auto c = canvas_.lock()) c->set_media_rect(id, rect, radius);
  }
  void set_media_hidden(std::uint32_t id, bool hidden) override {
    if (auto c = canvas_.lock()) c->set_media_hidden(id, hidden);
  }
  void remove_media(std::uint32_t id) override {
    if (auto c = canvas_.lock()) c->remove_media(id);
  }

 private:
  std::weak_ptr<C> canvas_;
};

// The largest side in pixels that a picture of `rect` needs at `scale`:
// ceil(max side × scale), kept within 160..1280.
std::uint32_t largest_side(const Rect& rect, double scale);

// ---- the worker

// What the worker does besides reading the camera, so that tests can run it
// on a fake clock and read what it logs.
struct WorkerEnv {
  // Waits this long, or less when the stop flag rises (the worker checks
  // the flag again afterwards).
  std::function<void(std::chrono::milliseconds)> sleep;
  // One line for standard error, without its line feed.
  std::function<void(const std::string&)> log;
};

struct WorkerInput {
  std::optional<std::string> camera_id;  // none: the first camera
  CancelFlag stop;
  std::uint32_t largest_side = 160;
  std::shared_ptr<FrameSlot> slot;
  std::function<void()> wake;  // after each new frame; may be empty
  CancelFlag quit;             // the program's quit: stops it as `stop` does
};

// The worker's loop, run on the calling thread until a stop flag rises.
// The previews run it on their thread, registered as a device monitor.
void run_worker(const WorkerInput& input, const WorkerEnv& env);

// The real environment: sleeping in 50 ms steps until a stop flag rises,
// logging to standard error.
WorkerEnv real_env(CancelFlag stop, CancelFlag quit = {});

// ---- the kit view's steps, shared with the tour video

// Makes the picture `name` from the pixels or replaces them in place;
// nothing when a side is 0 or the bytes are short. Returns the picture's id
// (0 when nothing was uploaded).
ui_kit::Id upload(ui_kit::Host& host, const std::string& name, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint8_t>& pixels);

// Corner radii in points: top-left, top-right, bottom-right, bottom-left.
struct Corners {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
};

// Paints the picture into `rect` (points) without distortion, centred and
// cropped to cover it, with rounded corners (each clamped to half the
// shorter side; 12 segments a corner), flipped left to right when mirrored.
void draw_texture(ui_kit::Ui& ui, ui_kit::Id picture, ui_kit::Rect rect, Corners radii, bool mirrored);

// The visible texture range along x (u0, u1) and y (v0, v1) for a picture
// of `tex_w` × `tex_h` covering a rect of `rect_w` × `rect_h`.
struct TexRange {
  float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
};
TexRange cover_range(float rect_w, float rect_h, float tex_w, float tex_h, bool mirrored);

}  // namespace palvoro::camera_preview

namespace palvoro {

// The handle of one live camera preview. Dropping it tells its job to stop
// and never waits (the worker ends within 100 ms while reading, 50 ms while
// waiting to retry; the quit stops it alike) and removes its media view
// from a canvas that still exists.
class CameraPreview {
 public:
  CameraPreview(CameraPreview&&) noexcept;
  CameraPreview& operator=(CameraPreview&&) noexcept;
  ~CameraPreview();

  // A preview in a panel canvas: the picture `rect` (body points) with the
  // corner `radius`, mirrored. The none variant, holding the error, when
  // the thread cannot be started (the window shows its placeholder).
  template <class C>
  static CameraPreview start(const std::optional<std::string>& camera_id, const std::shared_ptr<C>& canvas,
                             const Rect& rect, double radius) {
    if (!canvas) return start_linked(camera_id, nullptr, rect, radius);
    return start_linked(camera_id, std::make_shared<camera_preview::CanvasLink<C>>(canvas), rect, radius);
  }
  static CameraPreview start_linked(const std::optional<std::string>& camera_id,
                                    std::shared_ptr<camera_preview::MediaCanvas> canvas, const Rect& rect,
                                    double radius);

  // A preview in a kit screen, at most `largest_side` pixels on its longer
  // side (kept within 160..1280). `wake` is called from the worker after each
  // new frame, to wake the GUI (may be empty).
  static CameraPreview start_in_kit(const std::optional<std::string>& camera_id, std::uint32_t largest_side,
                                    double radius, std::function<void()> wake);

  // Panel: moves the media view. Kit: nothing (see `draw`).
  void update(const Rect& rect);
  // Kit: takes a newer frame, uploads it as the picture "camera-preview"
  // and, unless hidden, paints it into `rect` (points), mirrored. Panel and
  // none: nothing.
  void draw(ui_kit::Ui& ui, ui_kit::Rect rect);
  void set_hidden(bool hidden);

  bool is_none() const;
  // Why a none preview has no thread.
  const std::optional<Error>& error() const { return error_; }
  // Kit: whether a picture was ever uploaded.
  bool has_picture() const;

 private:
  struct Native;
  struct Kit;
  CameraPreview() = default;
  void stop_now();

  std::optional<Error> error_;
  std::unique_ptr<Native> native_;
  std::unique_ptr<Kit> kit_;
};

}  // namespace palvoro
