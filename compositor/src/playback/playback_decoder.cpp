#include "compositor/src/playback/playback_decoder.h"

#include <algorithm>
#include <cmath>

#include "base/src/waits.h"
#include "compositor/src/frames/recording_feed.h"

namespace palvoro::playback {

Result<std::unique_ptr<PlaybackDecoder>> PlaybackDecoder::start(std::vector<VideoSource> sources,
                                                                std::vector<SharedIndex> indexes,
                                                                std::unique_ptr<FrameProducer> producer,
                                                                std::uint64_t budget, std::size_t read_ahead) {
  if (indexes.size() != sources.size()) return tl::unexpected(Error("each video source needs its sample index"));
  for (const SharedIndex& i : indexes)
    if (!i) return tl::unexpected(Error("each video source needs its sample index"));
  std::unique_ptr<PlaybackDecoder> d(new PlaybackDecoder);
  d->sources_ = std::move(sources);
  d->indexes_ = std::move(indexes);
  d->producer_ = std::move(producer);
  d->budget_ = budget;
  d->read_ahead_ = read_ahead;
  auto t = Thread::spawn("video decode", [p = d.get()] { p->run(); });
  if (!t) return tl::unexpected(t.error());
  d->thread_ = std::move(*t);
  return d;
}

PlaybackDecoder::~PlaybackDecoder() {
  {
    std::lock_guard lock(mu_);
    quit_ = true;
  }
  work_.notify_all();
  thread_.join();
}

std::optional<FrameKey> PlaybackDecoder::locate(double t) const { return playback::locate(sources_, indexes_, t); }

double PlaybackDecoder::frame_rate() const {
  double rate = 0;
  for (std::size_t i = 0; i < indexes_.size(); ++i) {
    const SharedIndex& index = indexes_[i];
    if (!index || index->timescale == 0) continue;
    // The middle length of the first samples: a sample held long (the
    // screen at rest) or a short one does not move it.
    std::vector<std::uint32_t> lengths;
    for (const IndexedSample& s : index->samples) {
      if (s.duration > 0) lengths.push_back(s.duration);
      if (lengths.size() == 64) break;
    }
    if (lengths.empty()) continue;
    std::nth_element(lengths.begin(), lengths.begin() + lengths.size() / 2, lengths.end());
    const double speed = i < sources_.size() && sources_[i].rate > 0 ? sources_[i].rate : 1;
    rate = std::max(rate, double(index->timescale) / lengths[lengths.size() / 2] * speed);
  }
  return rate;
}

void PlaybackDecoder::request(double t, bool playing, std::vector<double> blend) {
  std::lock_guard lock(mu_);
  if (!(t == requested_) || playing != playing_ || blend != blend_) {
    // A new time retries after a failure; readers stop seeing the old error
    // at once rather than when the thread wakes.
    if (!(t == requested_)) error_.reset();
    requested_ = t;
    playing_ = playing;
    blend_ = std::move(blend);
    work_.notify_one();
  }
}

std::vector<double> PlaybackDecoder::frame_times_between(double a, double b) const {
  const auto from = locate(a), to = locate(b);
  if (!from || !to || from->source != to->source || to->sample <= from->sample) return {};
  const VideoSource& source = sources_[from->source];
  const RecordingIndex& index = *indexes_[from->source];
  std::vector<double> out;
  for (const std::size_t j : feed::spread_indices(to->sample - from->sample))
    out.push_back(sample_time(source, index, from->sample + 1 + j));
  return out;
}

std::vector<FrameKey> PlaybackDecoder::blend_keys(const FrameKey& current) const {
  std::vector<FrameKey> out;
  for (const double t : blend_) {
    const auto k = locate(t);
    if (k && k->source == current.source && k->sample < current.sample && (out.empty() || out.back() < *k))
      out.push_back(*k);
  }
  return out;
}

void PlaybackDecoder::set_upcoming(std::optional<double> t, double rate) {
  if (!(std::isfinite(rate) && rate > 1)) rate = 1.0;
  std::lock_guard lock(mu_);
  if (t != upcoming_ || rate != rate_) {
    upcoming_ = t;
    rate_ = rate;
    work_.notify_one();
  }
}

void PlaybackDecoder::set_held(std::optional<double> t) {
  std::lock_guard lock(mu_);
  if (t != held_) {
    held_ = t;
    work_.notify_one();
  }
}

void PlaybackDecoder::set_on_frame(std::function<void()> callback) {
  std::lock_guard lock(mu_);
  on_frame_ = callback ? std::make_shared<std::function<void()>>(std::move(callback)) : nullptr;
}

void PlaybackDecoder::release_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  release_ = true;
  const std::uint64_t before = releases_;
  work_.notify_one();
  // Done, or dropped because work came first. Bounded by `limit`; the
  // player still asks for it where it draws on the window thread.
  waits::Allow bounded("a decoder's release, bounded by its caller's limit");
  frame_.wait_for(lock, limit, [&] { return releases_ != before || !release_; });
}

FrameLookup PlaybackDecoder::frame_at(double t, bool nearest) {
  auto key = locate(t);
  if (!key) return {};
  std::lock_guard lock(mu_);
  if (error_) return {LookupKind::Failed, nullptr, Error(*error_)};
  if (auto it = cache_.find(*key); it != cache_.end()) return {LookupKind::Exact, it->second, std::nullopt};
  if (nearest) {
    auto it = cache_.lower_bound(*key);
    if (it != cache_.begin()) {
      --it;
      if (it->first.source == key->source) return {LookupKind::Nearest, it->second, std::nullopt};
    }
  }
  return {};
}

Result<SharedFrame> PlaybackDecoder::wait_frame(double t, std::chrono::milliseconds timeout) {
  auto key = locate(t);
  if (!key) return SharedFrame{};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(mu_);
  // Bounded by `timeout`; the player still asks for frames this way where it
  // draws on the window thread.
  waits::Allow bounded("a decoded frame, bounded by its caller's timeout");
  for (;;) {
    if (error_) return tl::unexpected(Error(*error_));
    if (auto it = cache_.find(*key); it != cache_.end()) return it->second;
    if (frame_.wait_until(lock, deadline) == std::cv_status::timeout) {
      if (error_) return tl::unexpected(Error(*error_));
      if (auto it = cache_.find(*key); it != cache_.end()) return it->second;
      return SharedFrame{};
    }
  }
}

std::size_t PlaybackDecoder::cached_count() {
  std::lock_guard lock(mu_);
  return cache_.size();
}

std::uint64_t PlaybackDecoder::cached_bytes() {
  std::lock_guard lock(mu_);
  std::uint64_t total = 0;
  for (const auto& [key, frame] : cache_) total += frame->bytes();
  return total;
}

std::optional<PlaybackDecoder::Target> PlaybackDecoder::choose_work() {
  if (std::isnan(requested_)) return std::nullopt;
  const auto current = locate(requested_);
  if (!current) return std::nullopt;
  const std::size_t count = indexes_[current->source]->samples.size();
  if (count == 0) return std::nullopt;  // a session without pictures gives none
  auto cached = [&](FrameKey k) { return cache_.count(k) != 0; };
  // The pictures blended with the playhead's come out of one pass from the
  // earliest missing one through the playhead's.
  const auto blend = blend_keys(*current);
  const auto missing = std::find_if(blend.begin(), blend.end(), [&](const FrameKey& k) { return !cached(k); });
  if (!cached(*current)) {
    if (missing != blend.end()) return Target{*missing, DecodeKind::Current, current->sample, true};
    return Target{*current, DecodeKind::Current};
  }
  if (missing != blend.end()) {
    const auto last = std::find_if(blend.rbegin(), blend.rend(), [&](const FrameKey& k) { return !cached(k); });
    return Target{*missing, DecodeKind::Current, last->sample, true};
  }
  if (held_) {
    if (auto h = locate(*held_); h && !cached(*h) && !indexes_[h->source]->samples.empty()) return Target{*h, DecodeKind::Held};
  }
  if (!playing_) return std::nullopt;

  std::optional<std::uint64_t> frame_bytes;
  if (!cache_.empty()) frame_bytes = cache_.begin()->second->bytes();
  const std::size_t n = read_ahead_window(rate_, read_ahead_, budget_, frame_bytes);
  const std::size_t stop = std::min(count, current->sample + n + 1);
  for (std::size_t s = current->sample + 1; s < stop; ++s)
    if (!cached({current->source, s})) return Target{{current->source, s}, DecodeKind::Current};
  if (current->sample + n >= count && current->source + 1 < sources_.size()) {
    if (auto next = locate(sources_[current->source + 1].effective_start());
        next && next->source == current->source + 1 && !cached(*next) &&
        !indexes_[next->source]->samples.empty())
      return Target{*next, DecodeKind::Current};
  }
  if (upcoming_) {
    if (auto u = locate(*upcoming_); u && *u != *current) {
      const std::size_t ucount = indexes_[u->source]->samples.size();
      for (std::size_t s = u->sample; s < std::min(ucount, u->sample + 4); ++s)
        if (!cached({u->source, s})) return Target{{u->source, s}, DecodeKind::Upcoming};
    }
  }
  return std::nullopt;
}

std::vector<CachedFrame> PlaybackDecoder::cached_frames(const DecodeStep* coming) const {
  std::vector<CachedFrame> frames;
  frames.reserve(cache_.size() + (coming ? coming->end - coming->target.sample : 0));
  for (const auto& [key, frame] : cache_)
    frames.push_back({key, sample_time(sources_[key.source], *indexes_[key.source], key.sample), frame->bytes()});
  // The step's pictures weigh as one of its source's already held (sources
  // may differ in size); with none of its source held, they are left to the
  // eviction after the step.
  const std::size_t source = coming ? coming->target.source : 0;
  const auto same_source = cache_.lower_bound({source, 0});
  if (coming && same_source != cache_.end() && same_source->first.source == source) {
    const std::uint64_t bytes = same_source->second->bytes();
    for (std::size_t s = coming->target.sample; s < coming->end; ++s)
      if (!cache_.count({source, s})) frames.push_back({{source, s}, sample_time(sources_[source], *indexes_[source], s), bytes});
    std::sort(frames.begin(), frames.end(), [](const CachedFrame& a, const CachedFrame& b) { return a.key < b.key; });
  }
  return frames;
}

EvictionView PlaybackDecoder::eviction_view(bool playing) const {
  const auto current = std::isnan(requested_) ? std::nullopt : locate(requested_);
  std::vector<FrameKey> blend = current ? blend_keys(*current) : std::vector<FrameKey>{};
  if (!blend.empty()) blend.push_back(*current);
  return EvictionView{requested_, playing, upcoming_, held_ ? locate(*held_) : std::nullopt, std::move(blend)};
}

void PlaybackDecoder::evict(const DecodeStep* coming) {
  for (const FrameKey& k : frames_to_evict(cached_frames(coming), eviction_view(playing_), budget_)) cache_.erase(k);
}

std::vector<SharedFrame> PlaybackDecoder::take_unshown_at_rest() {
  if (cache_.empty() || std::isnan(requested_)) return {};
  // What a play from the playhead reads first: the read-ahead's count and
  // one more of the pictures nearest to it, those after it first, each
  // sized as the playhead's picture (or any held one).
  const auto current = locate(requested_);
  const auto at = current ? cache_.find(*current) : cache_.end();
  const SharedFrame& sized = (at != cache_.end() ? at : cache_.begin())->second;
  const std::uint64_t frame_bytes = std::max<std::uint64_t>(sized->bytes(), 1);
  const std::uint64_t kept = std::min<std::uint64_t>(budget_, frame_bytes * (read_ahead_ + 1));
  std::vector<SharedFrame> out;
  for (const FrameKey& k : frames_to_evict(cached_frames(), eviction_view(true), kept)) {
    auto it = cache_.find(k);
    out.push_back(std::move(it->second));
    cache_.erase(it);
  }
  return out;
}

void PlaybackDecoder::run() {
  std::unique_lock lock(mu_);
  while (!quit_) {
    auto target = choose_work();
    if (!target) {
      if (release_) {
        std::vector<SharedFrame> unshown = take_unshown_at_rest();
        lock.unlock();
        unshown.clear();
        producer_->release();
        lock.lock();
        release_ = false;
        ++releases_;
        frame_.notify_all();
        continue;
      }
      work_.wait(lock);
      continue;
    }
    // Work came before the decoders were let go of: they are in use again.
    release_ = false;
    // The end of the step: one picture for the held one, four at a coming
    // cut, six at the playhead while playing.
    const std::size_t count = indexes_[target->key.source]->samples.size();
    std::size_t end = target->key.sample + 1;
    if (target->kind == DecodeKind::Upcoming) end = target->key.sample + 4;
    else if (target->kind == DecodeKind::Current && playing_) end = target->key.sample + 6;
    end = std::max(end, target->through + 1);
    const DecodeStep step{target->key, std::min(end, count), target->kind, playing_};
    evict(&step);

    lock.unlock();
    Result<std::vector<std::pair<FrameKey, SharedFrame>>> got;
    try {
      got = producer_->decode(step);
    } catch (...) {
      got = tl::unexpected(Error("the video decoder hit a bug"));
    }
    lock.lock();
    const double asked = requested_;

    std::shared_ptr<std::function<void()>> callback;
    if (!got) {
      error_ = got.error().to_string();
    } else {
      const auto want_current = locate(requested_);
      const auto want_held = held_ ? locate(*held_) : std::nullopt;
      const auto want_blend = want_current ? blend_keys(*want_current) : std::vector<FrameKey>{};
      bool wanted = false;
      for (auto& [key, frame] : *got) {
        if (!frame || key.source >= sources_.size()) continue;
        wanted = wanted || key == want_current || key == want_held ||
                 std::find(want_blend.begin(), want_blend.end(), key) != want_blend.end();
        cache_[key] = std::move(frame);
      }
      if (wanted) callback = on_frame_;
      evict();
      // A target that comes out without its own picture would be asked for
      // again at once: note it as failed rather than spin.
      if (!cache_.count(target->key) && got->empty())
        error_ = "the video decoder gave no picture for sample " + std::to_string(target->key.sample);
      // A blended picture that did not come out is not asked for again
      // until the next request: the mean goes without it.
      if (target->blended && !cache_.count(target->key))
        std::erase_if(blend_, [&](double t) { return locate(t) == target->key; });
    }
    frame_.notify_all();
    if (callback) {
      lock.unlock();
      (*callback)();
      lock.lock();
    }
    if (error_) {
      while (!quit_ && requested_ == asked) work_.wait(lock);
      error_.reset();
    }
  }
}

}  // namespace palvoro::playback
