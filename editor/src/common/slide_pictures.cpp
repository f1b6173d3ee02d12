#include "editor/src/common/slide_pictures.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/src/condition.h"
#include "base/src/json/json.h"
#include "compositor/src/cards/draw.h"
#include "compositor/src/pictures/picture_cache.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/common/made_once.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"

namespace palvoro::slide_pictures {
namespace {

namespace fs = std::filesystem;

// Rendering time for slide pictures in one frame.
constexpr double kThumbnailBudgetMs = 12;

// This frame's share of slow work (reading packages, rendering pictures).
struct FrameShare {
  double frame = -1;
  double spent_ms = 0;
};
FrameShare& frame_share(const ui_kit::Host& host) {
  static FrameShare share;
  if (host.time() != share.frame) share = FrameShare{host.time(), 0};
  return share;
}

// The card drawing context of slide pictures, made once off the UI thread
// (its fonts take a while to load); pictures wait for it.
stage::MadeOnce<std::unique_ptr<CardContext>>& thumbnail_context() {
  static stage::MadeOnce<std::unique_ptr<CardContext>> context;
  context.start("slide-pictures", [] { return std::make_unique<CardContext>(); });
  return context;
}

// When a picture file last changed, so that a picture replaced under the
// same name is drawn again; empty when there is none.
std::string file_stamp(const std::optional<fs::path>& path, const std::optional<fs::path>& folder) {
  if (!path || path->empty()) return {};
  fs::path p = *path;
  if (p.is_relative() && folder) p = *folder / p;
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  return ec ? std::string("-") : std::to_string(t.time_since_epoch().count());
}

// The times of every picture file the slide shows, so that a picture file
// replaced under the same name (its own, its second, an element's) is drawn
// again.
std::string picture_stamps(const SlideItem& slide, const std::optional<fs::path>& folder) {
  std::string out;
  for (const auto& t : slides::picture_file_times(slide.image, slide.after_image, slide.elements, folder))
    out += (t ? std::to_string(t->time_since_epoch().count()) : std::string("-")) + ",";
  return out;
}

// One slide picture to draw: everything it needs, copied, so that the
// drawing thread never reads the project.
struct PictureJob {
  std::string key;
  SlideItem slide;
  std::uint32_t width = 1, height = 1;
  std::uint8_t theme = 0;
  std::optional<Logo> logo;
};

struct DrawnPicture {
  std::string key;
  CardBitmap bitmap;
};

CardBitmap draw(CardContext& ctx, const PictureJob& job) {
  SharedPicture picture;
  if (job.slide.image) picture = ctx.picture_full_size(*job.slide.image);
  return cards::render_slide_thumbnail(ctx, job.slide, job.width, job.height, job.theme, picture, ~std::uint64_t{0},
                                       true, job.logo);
}

// Slide pictures are drawn on the "slide-drawing" thread, one at a time in
// the order they were asked for, with the shared card drawing context; each
// one drawn wakes the window, whose next frame hands it to the kit. The UI
// thread only asks and collects, so a list of new pictures never holds a
// frame up.
class PictureWorker {
 public:
  ~PictureWorker() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  // Asks for the picture unless it is asked for or drawn already; false when
  // the thread could not be started (the caller draws it itself). An urgent
  // picture goes before every other one waiting, even when it was asked for
  // earlier.
  bool ask(const PictureJob& job, bool urgent) {
    {
      std::lock_guard lock(mutex_);
      if (!started_ && !start_locked()) return false;
      if (!asked_.insert(job.key).second) {
        if (!urgent) return true;
        const auto at = std::find_if(waiting_.begin(), waiting_.end(),
                                     [&](const PictureJob& w) { return w.key == job.key; });
        if (at == waiting_.end() || at == waiting_.begin()) return true;
        PictureJob moved = std::move(*at);
        waiting_.erase(at);
        waiting_.push_front(std::move(moved));
        return true;
      }
      if (urgent) waiting_.push_front(job);
      else waiting_.push_back(job);
    }
    changed_.notify_all();
    return true;
  }

  // The pictures drawn since the last call.
  std::vector<DrawnPicture> take() {
    std::lock_guard lock(mutex_);
    std::vector<DrawnPicture> out = std::move(drawn_);
    drawn_.clear();
    for (const DrawnPicture& d : out) asked_.erase(d.key);
    return out;
  }

  // Waits until every picture asked for is drawn.
  bool wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return waiting_.empty() && !drawing_; });
  }

 private:
  // Pictures drawn and not collected are kept up to this many; a list that
  // closed before collecting its pictures leaves no more than this behind.
  static constexpr std::size_t kKeptDrawn = 16;

  bool start_locked() {
    auto t = Thread::spawn("slide-drawing", [this] { run(); });
    if (!t) {
      if (!start_failure_logged_) log::line("slide-drawing", "could not start: " + t.error().to_string());
      start_failure_logged_ = true;
      return false;
    }
    thread_ = std::move(*t);
    started_ = true;
    return true;
  }

  void run() {
    // The drawing context comes first (its fonts take a while to load).
    while (!thumbnail_context().wait_for(std::chrono::milliseconds(100))) {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    for (;;) {
      PictureJob job;
      {
        std::unique_lock lock(mutex_);
        idle_.notify_all();
        changed_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
        if (stop_) return;
        job = std::move(waiting_.front());
        waiting_.pop_front();
        drawing_ = true;
      }
      std::optional<CardBitmap> bitmap;
      if (auto made = thumbnail_context().get()) bitmap = draw(**made->second, job);
      {
        std::lock_guard lock(mutex_);
        drawing_ = false;
        if (bitmap) {
          drawn_.push_back({job.key, std::move(*bitmap)});
          if (drawn_.size() > kKeptDrawn) {
            asked_.erase(drawn_.front().key);
            drawn_.erase(drawn_.begin());
          }
        } else {
          asked_.erase(job.key);
        }
      }
      ui_kit::Window::wake();
    }
  }

  std::mutex mutex_;
  Condition changed_{"slide pictures: changed"}, idle_{"slide pictures: idle"};
  std::deque<PictureJob> waiting_;
  std::set<std::string> asked_;
  std::vector<DrawnPicture> drawn_;
  bool drawing_ = false;
  bool stop_ = false;
  bool started_ = false;
  bool start_failure_logged_ = false;
  Thread thread_;
};

PictureWorker& picture_worker() {
  // The context is made before the worker, so that it outlives the worker's
  // thread when the process ends.
  (void)thumbnail_context();
  static PictureWorker worker;
  return worker;
}

}  // namespace

bool wait_for_pictures(std::chrono::milliseconds timeout) { return picture_worker().wait_idle(timeout); }

std::optional<std::pair<std::unique_lock<std::mutex>, CardContext*>> card_context() {
  auto made = thumbnail_context().get();
  if (!made) return std::nullopt;
  return std::pair{std::move(made->first), made->second->get()};
}

void prepare_card_context() { (void)thumbnail_context(); }

bool wait_for_card_context(std::chrono::milliseconds timeout) { return thumbnail_context().wait_for(timeout); }

bool share_left(ui_kit::Host& host) {
  if (frame_share(host).spent_ms <= kThumbnailBudgetMs) return true;
  host.request_repaint();
  return false;
}

void spend_since(const ui_kit::Host& host, std::chrono::steady_clock::time_point began) {
  frame_share(host).spent_ms +=
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
}

ui_kit::Id thumbnail(ui_kit::Host& host, EditorState& s, const SlideItem& slide, std::uint32_t height, bool urgent) {
  height = std::max<std::uint32_t>(height, 1);
  const SlideItem shown = SlideItem::with_shared_elements(slide, edits::slide_branding(s), s.folder);
  const bool own_aspect = shown.template_ == SlideTemplate::BeforeAfter || shown.template_ == SlideTemplate::Blank ||
                          !shown.elements.empty() || (shown.template_ == SlideTemplate::TextImage && shown.step);
  std::uint32_t w = std::max<std::uint32_t>(1, std::uint32_t(height * 16.0 / 9.0 + 0.5)), h = height;
  if (own_aspect && s.style.width > 0 && s.style.height > 0)
    w = std::max<std::uint32_t>(1, std::uint32_t(double(height) * s.style.width / s.style.height + 0.5));
  const auto theme = static_cast<std::uint8_t>(style_tone::card_theme(s.style));
  const std::optional<Logo> logo = SlideItem::effective_logo(shown, edits::slide_branding(s));
  const std::string key = "saved-slide-preview|" + json::dump_compact(json::to_value(shown)) + "|" + std::to_string(w) +
                          "x" + std::to_string(h) + "|" + std::to_string(theme) + "|" +
                          picture_stamps(shown, s.folder) + "|" +
                          file_stamp(logo ? std::optional(logo->path) : std::nullopt, s.folder);
  const ui_kit::Id id = ui_kit::picture_id(key);
  if (ui_kit::find_picture(host, id)) return id;
  // Pictures drawn since the last frame reach the kit now.
  PictureWorker& worker = picture_worker();
  for (DrawnPicture& d : worker.take())
    (void)ui_kit::set_picture(host, d.key, int(d.bitmap.width), int(d.bitmap.height), d.bitmap.pixels);
  if (ui_kit::find_picture(host, id)) return id;
  PictureJob job{key, shown, w, h, theme,
                 logo ? std::optional(Logo::resolved_in(*logo, s.folder)) : std::nullopt};
  if (worker.ask(job, urgent)) return 0;
  // Without the drawing thread the picture is drawn here, within this
  // frame's share.
  if (!share_left(host)) return 0;
  auto made = thumbnail_context().get();
  if (!made) {
    host.request_repaint_after(0.05);
    return 0;
  }
  const auto began = std::chrono::steady_clock::now();
  const CardBitmap bitmap = draw(**made->second, job);
  spend_since(host, began);
  return ui_kit::set_picture(host, key, int(bitmap.width), int(bitmap.height), bitmap.pixels);
}

ui_kit::Rect paint_fitted(ui_kit::Ui& ui, ui_kit::Id picture, ui_kit::Rect box) {
  const ui_kit::Picture* p = ui_kit::find_picture(ui.host(), picture);
  float pw = box.width(), ph = box.height();
  if (p && p->width > 0 && p->height > 0 && ph > 0) {
    const float aspect = float(p->width) / float(p->height);
    if (pw / ph > aspect) pw = ph * aspect;
    else ph = pw / aspect;
  }
  const ui_kit::Vec2 o{box.min.x + (box.width() - pw) / 2, box.min.y + (box.height() - ph) / 2};
  const ui_kit::Rect r{o, {o.x + pw, o.y + ph}};
  ui_kit::paint_picture(ui, picture, r);
  return r;
}

}  // namespace palvoro::slide_pictures

namespace palvoro::slides {

std::vector<std::optional<std::filesystem::file_time_type>> picture_file_times(
    const std::optional<std::filesystem::path>& image, const std::optional<std::filesystem::path>& second_image,
    std::span<const SlideElement> elements, const std::optional<std::filesystem::path>& folder) {
  auto time_of = [&](const std::filesystem::path& stored) -> std::optional<std::filesystem::file_time_type> {
    std::filesystem::path p = stored;
    if (folder && !p.empty() && p.is_relative()) p = *folder / p;
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(p, ec);
    if (ec) return std::nullopt;
    return t;
  };
  std::vector<std::optional<std::filesystem::file_time_type>> out;
  for (const auto* path : {&image, &second_image})
    if (*path) out.push_back(time_of(**path));
  for (const SlideElement& e : elements)
    if (const auto* picture = std::get_if<ElementPicture>(&e.kind)) out.push_back(time_of(picture->path));
  return out;
}

}  // namespace palvoro::slides
