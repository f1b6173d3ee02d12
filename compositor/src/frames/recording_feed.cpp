#include "compositor/src/frames/recording_feed.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/src/fsutil.h"
#include "recording-format/src/folder.h"
#include "media/src/pixels.h"

namespace palvoro::feed {
namespace {

constexpr double kEpsilon = 1e-6;

// floor(seconds × timescale + 1e-6), saturated; not-a-number gives 0.
std::int64_t target_tick(double seconds, double timescale) {
  const double v = std::floor(seconds * timescale + kEpsilon);
  if (std::isnan(v)) return 0;
  if (v >= 9.2233720368547748e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547748e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Number of samples shown at or before `tick`.
std::size_t samples_up_to(const mp4::RecordingIndex& index, std::int64_t tick) {
  return static_cast<std::size_t>(
      std::upper_bound(index.samples.begin(), index.samples.end(), tick,
                       [](std::int64_t t, const mp4::IndexedSample& s) { return t < s.presentation_time; }) -
      index.samples.begin());
}

}  // namespace

Result<RecordingDecoder> RecordingDecoder::open(mp4::SharedIndex index, double time, VideoOutputMode mode) {
  const bool ten_bit = (static_cast<unsigned>(mode) & 1) != 0;
  auto video = VideoDecoder::open(index->codec, index->codec_config, index->width, index->height, ten_bit);
  if (!video) return fail(std::move(video.error()).context("decoding " + index->folder.string()));
  RecordingDecoder d(std::move(*video));
  const YuvMatrix m = index->colour ? yuv_matrix(index->colour->matrix, index->colour->full_range,
                                                  unsignalled_recording())
                                     : unsignalled_recording();
  d.kr_ = m.kr;
  d.kb_ = m.kb;
  d.full_range_ = m.full_range;
  d.decoder_.set_matrix(m);
  if (index->samples.empty()) return fail(index->folder.string() + " has no video samples");
  d.timescale_ = index->timescale;
  d.mode_ = mode;
  const std::size_t shown = samples_up_to(*index, target_tick(time, d.timescale_));
  const std::size_t target = shown == 0 ? 0 : shown - 1;
  d.next_sample_ = index->key_at_or_before(target).value_or(0);
  d.skip_until_ = static_cast<double>(index->samples[target].presentation_time) / d.timescale_;
  d.index_ = std::move(index);
  return d;
}

void RecordingDecoder::skip_to(double time) {
  const std::size_t shown = samples_up_to(*index_, target_tick(time, timescale_));
  if (shown == 0) return;
  skip_until_ = std::max(skip_until_, static_cast<double>(index_->samples[shown - 1].presentation_time) / timescale_);
}

bool RecordingDecoder::key_ahead_of(double time) const {
  const std::size_t shown = samples_up_to(*index_, target_tick(time, timescale_));
  if (shown == 0) return false;
  const auto key = index_->key_at_or_before(shown - 1);
  return key && *key > next_sample_;
}

Result<ByteView> RecordingDecoder::read_sample(const mp4::IndexedSample& s) {
  const auto path = index_->folder / video_segment_file_name(s.segment);
  if (!segment_.file || segment_.number != s.segment) {
    segment_ = OpenSegment();
    auto file = File::open(path, O_RDONLY | O_NONBLOCK);
    if (!file) return fail(std::move(file).error().context("opening " + path.string()));
    segment_.file = std::move(*file);
    segment_.number = s.segment;
  }
  sample_.resize(s.size);
  PV_TRY(with_context(segment_.file.read_exact_at(sample_, s.offset), "opening " + path.string()));
  return ByteView(sample_);
}

Result<RecordingFrame> RecordingDecoder::to_frame(Picture&& d) const {
  if (mode_ != VideoOutputMode::Bgra) return std::move(d);
  const auto sample = d.wide() ? yuv::SampleWidth::P010 : yuv::SampleWidth::Nv12;
  const std::span<const std::uint8_t> luma = d.plane(0), chroma = d.plane(1);
  if (luma.size() < d.stride() * d.height) return fail("decoded picture is smaller than its size");
  PV_TRY_ASSIGN(auto bgra, yuv::nv12_to_bgra(sample, luma, d.stride(), chroma, d.stride(), d.width, d.height,
                                        YuvMatrix{kr_, kb_, full_range_}));
  return bgra_picture(std::move(bgra), d.width, d.height, d.time);
}

Status RecordingDecoder::push(std::size_t i, bool keep) {
  if (i >= index_->samples.size()) return fail("sample " + std::to_string(i) + " is past the recording's end");
  const auto& s = index_->samples[i];
  PV_TRY_ASSIGN(ByteView bytes, read_sample(s));
  const double seconds = static_cast<double>(s.presentation_time) / timescale_;
  const double ticks = std::round(seconds * 1e7);
  std::int64_t time = 0;
  if (ticks >= 9.2233720368547748e18) time = std::numeric_limits<std::int64_t>::max();
  else if (ticks <= -9.2233720368547748e18) time = std::numeric_limits<std::int64_t>::min();
  else if (!std::isnan(ticks)) time = static_cast<std::int64_t>(ticks);
  return decoder_.decode(bytes, time, s.key, keep);
}

Result<std::optional<RecordingFrame>> RecordingDecoder::receive() {
  auto d = decoder_.take_frame();
  if (!d) return std::optional<RecordingFrame>();
  PV_TRY_ASSIGN(auto frame, to_frame(std::move(*d)));
  return std::optional<RecordingFrame>(std::move(frame));
}

Result<std::optional<RecordingFrame>> RecordingDecoder::next_frame() {
  const auto& samples = index_->samples;
  for (;;) {
    if (auto d = decoder_.take_frame()) {
      if (d->time + kEpsilon < skip_until_) continue;
      PV_TRY_ASSIGN(auto frame, to_frame(std::move(*d)));
      return std::optional<RecordingFrame>(std::move(frame));
    }
    if (next_sample_ < samples.size()) {
      const auto& s = samples[next_sample_];
      PV_TRY_ASSIGN(ByteView bytes, read_sample(s));
      const double seconds = static_cast<double>(s.presentation_time) / timescale_;
      const auto time = static_cast<std::int64_t>(std::llround(seconds * 1e7));
      PV_TRY(decoder_.decode(bytes, time, s.key, seconds + kEpsilon >= skip_until_));
      ++next_sample_;
      continue;
    }
    if (!drained_) {
      drained_ = true;
      PV_TRY(decoder_.drain());
      continue;
    }
    return std::optional<RecordingFrame>();
  }
}

RecordingFeed::RecordingFeed(std::vector<FeedSource> sources, VideoOutputMode mode)
    : sources_(std::move(sources)), index_cache_(sources_.size()), mode_(mode) {}

std::pair<std::size_t, double> RecordingFeed::choose(double t) const {
  std::size_t chosen = 0;
  for (std::size_t i = sources_.size(); i-- > 0;) {
    if (sources_[i].choose_from.value_or(sources_[i].start) <= t + 1e-9) {
      chosen = i;
      break;
    }
  }
  const auto& s = sources_[chosen];
  return {chosen, std::max((t - s.start) * s.speed, 0.0)};
}

Status RecordingFeed::reopen(std::size_t source, double x) {
  if (!index_cache_[source]) {
    PV_TRY_ASSIGN(index_cache_[source], mp4::shared_index(sources_[source].folder));
  }
  PV_TRY_ASSIGN(auto decoder, RecordingDecoder::open(index_cache_[source], x, mode_));
  decoder_.emplace(std::move(decoder));
  current_ = source;
  pending_.reset();
  delivered_ = false;
  return ok();
}

Result<std::optional<RecordingFrame>> RecordingFeed::take_next() {
  if (pending_) return std::exchange(pending_, std::nullopt);
  return decoder_->next_frame();
}

Result<std::optional<RecordingFrame>> RecordingFeed::frame_at(double t) {
  const auto [i, x] = choose(t);
  // Going on decodes every picture up to x; a key sample past those fed
  // already starts nearer (a reader that jumps from click to click).
  if (current_ != i || !decoder_ || x < last_time_ - kEpsilon || x > last_time_ + 3 || decoder_->key_ahead_of(x))
    PV_TRY(reopen(i, x));
  else
    decoder_->skip_to(x);  // the pictures passed over are not copied out
  last_time_ = x;
  std::optional<RecordingFrame> best;
  for (;;) {
    if (!pending_) {
      PV_TRY_ASSIGN(pending_, decoder_->next_frame());
      if (!pending_) break;
    }
    if (pending_->time <= x + kEpsilon || (!delivered_ && !best)) {
      best = std::exchange(pending_, std::nullopt);
      continue;
    }
    break;
  }
  delivered_ = delivered_ || best.has_value();
  return best;
}

Result<std::vector<RecordingFrame>> RecordingFeed::frames_between(double a, double b) {
  PV_TRY_ASSIGN(auto first, frame_at(a));
  const auto [i, y] = choose(b);
  std::vector<RecordingFrame> result;
  if (current_ != i || y > last_time_ + 3 || !index_cache_[i]) {
    PV_TRY_ASSIGN(auto only, frame_at(b));
    if (only) result.push_back(std::move(*only));
    return result;
  }
  const auto& index = *index_cache_[i];
  const auto ts = static_cast<double>(index.timescale);
  const auto nb = static_cast<std::int64_t>(samples_up_to(index, target_tick(y, ts)));
  const auto na = static_cast<std::int64_t>(samples_up_to(index, target_tick(last_time_, ts)));
  const std::int64_t m = std::max<std::int64_t>(std::max<std::int64_t>(nb - 1, 0) - std::max<std::int64_t>(na - 1, 0), 0);
  const auto kept = spread_indices(static_cast<std::size_t>(m));
  last_time_ = y;
  std::optional<RecordingFrame> last;
  for (std::size_t j = 0;; ++j) {
    PV_TRY_ASSIGN(auto next, take_next());
    if (!next) break;
    if (next->time > y + kEpsilon) {
      pending_ = std::move(next);
      break;
    }
    if (std::find(kept.begin(), kept.end(), j) != kept.end()) {
      result.push_back(std::move(*next));
      last.reset();
    } else {
      last = std::move(next);
    }
  }
  if (last) result.push_back(std::move(*last));
  if (result.empty() && first) result.push_back(std::move(*first));
  delivered_ = delivered_ || !result.empty();
  return result;
}

std::vector<std::size_t> spread_indices(std::size_t n) {
  const std::size_t k = std::min<std::size_t>(n, 6);
  if (k == 0) return {};
  if (k == 1) return {0};
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < k; ++j) {
    out.push_back(static_cast<std::size_t>(
        std::llround(static_cast<double>(j * (n - 1)) / static_cast<double>(k - 1))));
  }
  return out;
}

}  // namespace palvoro::feed
