/*
 * Serves timeline thumbnails from a cache on the window's thread and fills it from a background
 * job. A lookup that misses queues its key and starts the job if none runs; the job decodes the
 * key frame at or before that time, scales and turns it, and reports back. The per-frame pump
 * makes kit pictures of the reports and evicts the least recently used. Queue and forget flag
 * share one lock, while the decoding state has none and relies on one run at a time. The pump goes
 * before the frame's lookups, which stamp entries with the frame number it advances.
 */
#include "editor/src/timeline/thumbs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include "base/src/window_first.h"
#include "compositor/src/frames/recording_feed.h"
#include "compositor/src/frames/recording_index.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"

namespace palvoro::timeline {

// The job and the wake callback hold their own references, so this can outlive the service while a
// run is ending. `mutex` guards the requests and `forget`; `repaint_mutex` guards `repaint` alone,
// so a wake does not wait for the queue.
struct Thumbnails::Shared {
  struct Request {
    ThumbKey key;
    double at = 0;
  };
  std::mutex mutex;
  std::vector<Request> requests;
  bool forget = false;  // the job drops the key pictures it decoded

  std::mutex repaint_mutex;
  std::function<void()> repaint;

  void ask_repaint() {
    std::lock_guard lock(repaint_mutex);
    if (repaint) repaint();
  }
};

namespace thumbs {
namespace {

// A float to an integer, saturating, NaN to 0.
std::int64_t saturate(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<std::int64_t>(std::floor(v));
}

}  // namespace

// Each axis is mapped on its own, so an `aspect` unlike the frame's stretches the picture. Neither
// side is enlarged: 1920 × 1080 at 16:9 becomes 199 × 112, while a 50-row frame keeps its 50 rows.
ThumbPicture downsample(const std::uint8_t* bgra, std::size_t bytes, std::size_t stride, std::uint32_t width,
                        std::uint32_t height, float aspect) {
  const std::uint32_t H = std::max<std::uint32_t>(height, 1), W = std::max<std::uint32_t>(width, 1);
  ThumbPicture out;
  out.height = std::min(H, kMaxHeight);
  const double n = std::round(static_cast<double>(aspect) * out.height);
  out.width = static_cast<std::uint32_t>(std::clamp(n == n ? n : 1.0, 1.0, static_cast<double>(W)));
  out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
  // Picks four sample points at 1/8, 3/8, 5/8 and 7/8 of the source cell: from 1120 rows to 112,
  // cell 0 spans rows 0 to 9 and reads 1, 3, 6 and 8. A cell of fewer than four pixels reads some
  // of them twice.
  const auto grid = [](std::uint32_t i, std::uint32_t from, std::uint32_t to, std::array<std::uint32_t, 4>& at) {
    const std::uint64_t a = std::uint64_t(i) * from / to, b = std::uint64_t(i + 1) * from / to;
    const std::uint64_t d = std::max(b, a + 1) - a;
    for (std::uint64_t k = 0; k < 4; ++k)
      at[k] = static_cast<std::uint32_t>(std::min<std::uint64_t>(a + (2 * k + 1) * d / 8, from - 1));
  };
  std::array<std::uint32_t, 4> rows{}, cols{};
  for (std::uint32_t y = 0; y < out.height; ++y) {
    grid(y, H, out.height, rows);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      grid(x, W, out.width, cols);
      std::uint32_t sum[3] = {0, 0, 0}, count = 0;
      for (std::uint32_t r : rows)
        for (std::uint32_t c : cols) {
          const std::size_t at = std::size_t(r) * stride + std::size_t(c) * 4;
          // Samples outside the buffer are left out of the mean, so a short last row causes no
          // read past the end; a pixel with no samples comes out black and opaque.
          if (at + 4 > bytes) continue;
          for (int ch = 0; ch < 3; ++ch) sum[ch] += bgra[at + ch];
          ++count;
        }
      count = std::max(count, 1u);
      std::uint8_t* px = &out.rgba[(std::size_t(y) * out.width + x) * 4];
      px[0] = static_cast<std::uint8_t>(sum[2] / count);
      px[1] = static_cast<std::uint8_t>(sum[1] / count);
      px[2] = static_cast<std::uint8_t>(sum[0] / count);
      px[3] = 255;
    }
  }
  return out;
}

ThumbPicture fit_aspect(const std::uint8_t* bgra, std::size_t bytes, std::size_t stride, std::uint32_t width,
                        std::uint32_t height, float aspect) {
  const float own = static_cast<float>(width) / static_cast<float>(std::max<std::uint32_t>(height, 1));
  if (std::fabs(own - aspect) <= 0.01f * aspect) return downsample(bgra, bytes, stride, width, height, aspect);
  const ThumbPicture src = downsample(bgra, bytes, stride, width, height, own);
  ThumbPicture out;
  out.height = src.height;
  out.width = static_cast<std::uint32_t>(std::max(1.0, std::round(static_cast<double>(aspect) * src.height)));
  out.rgba.assign(std::size_t(out.width) * out.height * 4, 0);
  // Shrinks to fit but never enlarges. A 199 × 112 source for a 112 × 112 output gives e = 112 /
  // 199 = 0.563, so it becomes about 63 rows high with 24 transparent rows above and below; a
  // source narrower than the output keeps its size and gets bars at the sides.
  const double e = std::min(static_cast<double>(out.width) / src.width, 1.0);
  const double f = src.width * e, g = src.height * e;
  const double ox = (out.width - f) / 2, oy = (out.height - g) / 2;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const double cy = y + 0.5;
    if (cy < oy || cy >= oy + g) continue;
    const auto sy = std::min<std::uint32_t>(static_cast<std::uint32_t>((cy - oy) / e), src.height - 1);
    for (std::uint32_t x = 0; x < out.width; ++x) {
      const double cx = x + 0.5;
      if (cx < ox || cx >= ox + f) continue;
      const auto sx = std::min<std::uint32_t>(static_cast<std::uint32_t>((cx - ox) / e), src.width - 1);
      std::copy_n(&src.rgba[(std::size_t(sy) * src.width + sx) * 4], 4, &out.rgba[(std::size_t(y) * out.width + x) * 4]);
    }
  }
  return out;
}

ThumbPicture rotate_quarters(const ThumbPicture& p, int quarters) {
  const int q = quarters & 3;
  if (q == 0) return p;
  ThumbPicture out;
  out.width = q == 2 ? p.width : p.height;
  out.height = q == 2 ? p.height : p.width;
  out.rgba.resize(p.rgba.size());
  for (std::uint32_t r = 0; r < out.height; ++r)
    for (std::uint32_t c = 0; c < out.width; ++c) {
      // Works backwards from each output pixel to its source, so none is left unwritten. For one
      // quarter clockwise the output's top left comes from column 0 of the source's last row.
      std::uint32_t sc = 0, sr = 0;
      if (q == 1) sc = r, sr = p.height - 1 - c;
      else if (q == 2) sc = p.width - 1 - c, sr = p.height - 1 - r;
      else sc = p.width - 1 - r, sr = c;
      std::copy_n(&p.rgba[(std::size_t(sr) * p.width + sc) * 4], 4, &out.rgba[(std::size_t(r) * out.width + c) * 4]);
    }
  return out;
}

ThumbPicture cover_resize(const ThumbPicture& p, std::uint32_t width, std::uint32_t height) {
  ThumbPicture out;
  out.width = width;
  out.height = height;
  out.rgba.assign(std::size_t(width) * height * 4, 0);
  if (p.width == 0 || p.height == 0) return out;
  // The larger ratio fills both sides. A turned 112 × 199 picture put into 199 × 112 is scaled by
  // 1.78, which leaves about 63 of its rows visible and cuts 68 above and 68 below.
  const double s = std::max(static_cast<double>(width) / p.width, static_cast<double>(height) / p.height);
  const double ox = (p.width - width / s) / 2, oy = (p.height - height / s) / 2;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto sy = static_cast<std::uint32_t>(std::clamp<double>(std::floor((y + 0.5) / s + oy), 0, p.height - 1));
    for (std::uint32_t x = 0; x < width; ++x) {
      const auto sx = static_cast<std::uint32_t>(std::clamp<double>(std::floor((x + 0.5) / s + ox), 0, p.width - 1));
      std::copy_n(&p.rgba[(std::size_t(sy) * p.width + sx) * 4], 4, &out.rgba[(std::size_t(y) * width + x) * 4]);
    }
  }
  return out;
}

}  // namespace thumbs

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string picture_name(const ThumbKey& k) {
  return "thumb-" + std::to_string(k.session) + "-" + std::to_string(k.bucket);
}

}  // namespace

// The job's own state: the sessions' sample indexes, opened once, and the
// pictures of key samples already decoded.
struct Thumbnails::Worker {
  std::vector<ThumbSession> sessions;
  std::vector<ThumbTurn> turns;
  float aspect = 1;
  // An empty slot is not opened yet or failed to open; the next request for the session tries
  // again.
  std::vector<std::optional<mp4::SharedIndex>> indexes;
  // Keyed by session and key sample, so the 250 ms buckets between two key frames share one
  // decode.
  std::map<std::pair<std::uint64_t, std::size_t>, ThumbPicture> decoded;

  std::optional<ThumbPicture> picture(const ThumbKey& key) {
    if (key.session >= sessions.size()) return std::nullopt;
    auto& slot = indexes[key.session];
    if (!slot) {
      auto index = mp4::shared_index(sessions[key.session].folder);
      if (!index) return std::nullopt;
      slot = std::move(*index);
    }
    const mp4::RecordingIndex& index = **slot;
    if (index.samples.empty()) return std::nullopt;
    const double t = static_cast<double>(key.bucket) * 250 / 1000;
    const double tick = std::floor(index.timescale * t + 1e-6);
    // Finds the last sample at or before the tick, or the first when there is none; the samples
    // must be in order of presentation time. At a timescale of 600, bucket 5 is 1.25 s and tick
    // 750.
    const auto after = std::upper_bound(index.samples.begin(), index.samples.end(), tick,
                                        [](double v, const mp4::IndexedSample& s) { return v < double(s.presentation_time); });
    const std::size_t sample = after == index.samples.begin() ? 0 : std::size_t(after - index.samples.begin()) - 1;
    const std::size_t key_sample = index.key_at_or_before(sample).value_or(0);
    const auto local = std::make_pair(key.session, key_sample);
    if (auto hit = decoded.find(local); hit != decoded.end()) return hit->second;

    const double at = static_cast<double>(index.samples[key_sample].presentation_time) / std::max(index.timescale, 1u);
    auto decoder = feed::RecordingDecoder::open(*slot, at, feed::VideoOutputMode::Bgra);
    if (!decoder) return std::nullopt;
    auto frame = decoder->next_frame();
    if (!frame || !*frame) return std::nullopt;
    const Picture& f = **frame;
    const auto plane = f.plane(0);
    if (f.format != picture_format("BGRA") || plane.empty()) return std::nullopt;
    ThumbPicture pic = thumbs::fit_aspect(plane.data(), plane.size(), f.stride(), f.width, f.height, aspect);
    // The latest turn at or before the frame's own time counts, not the time asked for, because
    // the key frame can be earlier than that. Needs `turns` in time order within a session.
    for (auto it = turns.rbegin(); it != turns.rend(); ++it) {
      if (it->session != key.session || it->time_s > f.time + 1e-6) continue;
      if ((it->quarters & 3) != 0) {
        const std::uint32_t w = pic.width, h = pic.height;
        // A quarter turn swaps the sides, so the turned picture is cropped back to the thumbnail's
        // size.
        pic = thumbs::cover_resize(thumbs::rotate_quarters(pic, it->quarters & 3), w, h);
      }
      break;
    }
    if (decoded.size() > 256) decoded.clear();
    decoded[local] = pic;
    return pic;
  }
};

namespace {

// The body of the job "thumbnails": the newest picture asked for first,
// reported as it is decoded, until none is asked for or the stop is set.
// Requests older than 0.9 s are reported dropped instead.
void draw_asked(Thumbnails::Worker& w, Thumbnails::Shared& shared, const Thumbnails::Clock& clock,
                const CancelFlag& stop, const Reports<Thumbnails::Result>& reports) {
  // The strip's pictures come as they come; the preview's frame and the
  // window go first when the processor is short.
  give_way_to_the_window();
  // Has to come before the first picture, which checks the key against `sessions` only. Later runs
  // find the size right and keep the opened indexes.
  w.indexes.resize(w.sessions.size());
  while (!stop.is_cancelled()) {
    Thumbnails::Shared::Request next;
    {
      std::unique_lock lock(shared.mutex);
      if (shared.forget) {
        // The pictures are freed without the lock, so the window does not wait for that; the flag
        // falls only afterwards, which keeps letting_go() true until they are gone.
        lock.unlock();
        w.decoded = {};
        lock.lock();
        shared.forget = false;
      }
      const double now = clock();
      std::vector<Thumbnails::Shared::Request> kept;
      for (const auto& r : shared.requests) {
        if (now - r.at >= 0.9) {
          // A dropped key must still be reported, or it would stay in `in_flight_` and not be
          // asked for again. The mutex is held here, so sending must not need it.
          if (!reports.send({r.key, Thumbnails::Result::Kind::Drop, {}})) return;
        } else {
          kept.push_back(r);
        }
      }
      shared.requests = std::move(kept);
      if (shared.requests.empty()) return;
      next = shared.requests.back();
      shared.requests.pop_back();
    }
    auto pic = w.picture(next.key);
    Thumbnails::Result r{next.key, pic ? Thumbnails::Result::Kind::Picture : Thumbnails::Result::Kind::Failure, {}};
    if (pic) r.picture = std::move(*pic);
    if (!reports.send(std::move(r))) return;
  }
}

}  // namespace

float thumb_aspect(double width, double height) {
  const double a = width / std::max(height, 1.0);
  return static_cast<float>(std::clamp(a == a ? a : 1.0, 0.3, 4.0));
}

Thumbnails::Thumbnails(std::vector<ThumbSession> sessions, float aspect, std::vector<ThumbTurn> turns, Clock clock)
    : sessions_(std::move(sessions)), aspect_(aspect), clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      shared_(std::make_shared<Shared>()),
      worker_(std::make_shared<Worker>(Worker{sessions_, std::move(turns), aspect_, {}, {}})),
      jobs_(std::make_unique<WindowJobs>([shared = shared_] { shared->ask_repaint(); })) {}

Thumbnails::~Thumbnails() {
  // The job owns its copy of the sessions and shares the rest: told to
  // stop, it ends behind the window, after the picture it is reading.
  drawing_.drop();
  jobs_.reset();
}

void Thumbnails::start_drawing() {
  if (drawing_.pending()) return;
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->requests.empty() && !shared_->forget) return;
  }
  // The quit stops it between two pictures.
  drawing_ = jobs_->stream<Result>(
      "thumbnails", AtQuit::Stop,
      [worker = worker_, shared = shared_, clock = clock_](const CancelFlag& stop, const Reports<Result>& reports) {
        draw_asked(*worker, *shared, clock, stop, reports);
      },
      [arrived = arrived_](Result r) { arrived->push_back(std::move(r)); }, [] {});
}

std::optional<ui_kit::Id> Thumbnails::get(double source_ms) {
  const double t = source_ms / 1000;
  std::optional<std::uint64_t> session;
  // Searched from the end for the latest session already started, so `sessions_` must be ordered
  // by start. A time before the first one has no picture.
  for (std::size_t i = sessions_.size(); i-- > 0;)
    if (sessions_[i].start_s <= t + 1e-6) {
      session = i;
      break;
    }
  if (!session) return std::nullopt;
  // For a session starting at 10 s, 11300 ms is 1.3 s in and gives bucket 5. The floor at zero
  // takes up the slack allowed above.
  const ThumbKey key{*session, thumbs::saturate(std::max(0.0, t - sessions_[*session].start_s) * 1000 / 250)};
  if (auto hit = cache_.find(key); hit != cache_.end()) {
    hit->second.last_used = frame_;
    return hit->second.id;
  }
  // A key has one request under way at a time; a failed one waits until the pump forgets the
  // failure.
  if (!in_flight_.count(key) && !failed_.count(key)) {
    in_flight_.insert(key);
    {
      std::lock_guard lock(shared_->mutex);
      shared_->requests.push_back({key, clock_()});
    }
    start_drawing();
  }
  // Nearest first, the earlier of two equally near, and within the same session: 12 steps of 250
  // ms are 3 s.
  for (std::int64_t d = 1; d <= 12; ++d)
    for (std::int64_t b : {key.bucket - d, key.bucket + d})
      if (auto near = cache_.find({key.session, b}); near != cache_.end()) {
        near->second.last_used = frame_;  // shown in the missing one's place
        return near->second.id;
      }
  return std::nullopt;
}

void Thumbnails::pump(ui_kit::Host& host) {
  ++frame_;
  {
    std::lock_guard lock(shared_->repaint_mutex);
    if (!shared_->repaint) shared_->repaint = [] { ui_kit::Window::wake(); };
  }
  const double now = clock_();
  jobs_->answer_ready();
  for (const Result& r : std::exchange(*arrived_, {})) {
    in_flight_.erase(r.key);
    if (r.kind == Result::Kind::Picture) {
      const ui_kit::Id id = ui_kit::set_picture(host, picture_name(r.key), static_cast<int>(r.picture.width),
                                                static_cast<int>(r.picture.height), r.picture.rgba);
      // Without an id the key is neither cached nor marked failed, so the next lookup may ask
      // again.
      if (id) cache_[r.key] = {id, frame_};
    } else if (r.kind == Result::Kind::Failure) {
      failed_[r.key] = now;
    }
  }
  // Pictures asked for while the last run ended start the next.
  start_drawing();
  if (cache_.size() > thumbs::kCacheSize) {
    // Works on a copy because entries are erased on the way. The longest unused go first, with
    // session and bucket breaking ties: 485 entries lose 5.
    std::vector<std::pair<ThumbKey, Entry>> all(cache_.begin(), cache_.end());
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
      return std::tie(a.second.last_used, a.first.session, a.first.bucket) <
             std::tie(b.second.last_used, b.first.session, b.first.bucket);
    });
    for (std::size_t i = 0; i + thumbs::kCacheSize < all.size(); ++i) {
      ui_kit::remove_picture(host, all[i].second.id);
      cache_.erase(all[i].first);
    }
  }
  std::erase_if(failed_, [&](const auto& f) { return now - f.second >= 10; });
}

void Thumbnails::release(ui_kit::Host& host) {
  for (const auto& [key, entry] : cache_) ui_kit::remove_picture(host, entry.id);
  cache_.clear();
}

void Thumbnails::release_unshown(ui_kit::Host& host) {
  std::erase_if(cache_, [&](const auto& e) {
    // Relies on the lanes having asked for this frame's pictures already; straight after a pump
    // only newly arrived entries carry this frame number, and the rest would go.
    if (e.second.last_used == frame_) return false;
    ui_kit::remove_picture(host, e.second.id);
    return true;
  });
  // The job's copies of the pictures go too, on its own thread.
  {
    std::lock_guard lock(shared_->mutex);
    shared_->forget = true;
  }
  // A run under way sees the flag at its next turn; otherwise one starts for it, even with no
  // requests.
  start_drawing();
}

bool Thumbnails::letting_go() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->forget;
}

std::uint64_t Thumbnails::held_bytes(const ui_kit::Host& host) const {
  std::uint64_t total = 0;
  for (const auto& [key, entry] : cache_)
    if (const ui_kit::Picture* p = ui_kit::find_picture(host, entry.id)) total += p->rgba.size();
  return total;
}

}  // namespace palvoro::timeline
