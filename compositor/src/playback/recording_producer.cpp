#include "compositor/src/playback/recording_producer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace palvoro::playback {

SharedFrame to_shared_frame(feed::RecordingFrame&& f) { return std::make_shared<const DecodedFrame>(std::move(f)); }

// The sample a decoded picture belongs to. Picture times come back in 100 ns
// units, a little before or after the sample's own tick time, so the tick is
// rounded rather than floored.
std::size_t sample_of_picture(const RecordingIndex& index, double seconds) {
  const double ticks = std::round(seconds * static_cast<double>(index.timescale));
  const auto it = std::upper_bound(index.samples.begin(), index.samples.end(), ticks,
                                   [](double t, const IndexedSample& s) {
                                     return t < static_cast<double>(s.presentation_time);
                                   });
  return it == index.samples.begin() ? 0 : static_cast<std::size_t>(it - index.samples.begin()) - 1;
}

Result<std::vector<std::pair<FrameKey, SharedFrame>>> RecordingProducer::decode(const DecodeStep& step) {
  auto got = run_step(step);
  if (!got) {
    // A decoder that failed part-way is in no state to go on from.
    main_ = Slot();
    side_ = Slot();
  }
  return got;
}

void RecordingProducer::release() {
  main_ = Slot();
  side_ = Slot();
}

Result<std::vector<std::pair<FrameKey, SharedFrame>>> RecordingProducer::run_step(const DecodeStep& step) {
  const FrameKey t = step.target;
  if (t.source >= indexes_.size()) return fail("no recorded session " + std::to_string(t.source));
  const SharedIndex& index = indexes_[t.source];
  const std::size_t count = index->samples.size();
  if (t.sample >= count) return fail("sample " + std::to_string(t.sample) + " is past the recording's end");
  const std::size_t key = index->key_at_or_before(t.sample).value_or(0);

  auto can_continue = [&](const Slot& s) {
    return s.decoder && s.source == t.source && key < s.next && s.next <= t.sample;
  };
  Slot* slot = nullptr;
  if (step.kind == DecodeKind::Current) {
    if (!can_continue(main_) && can_continue(side_)) std::swap(main_, side_);
    slot = &main_;
  } else {
    slot = can_continue(main_) ? &main_ : &side_;
  }

  if (!can_continue(*slot)) {
    if (slot->decoder && slot->source == t.source) {
      PV_TRY(slot->decoder->drain());
      slot->decoder->discard_pictures();
    } else {
      slot->decoder.reset();
      PV_TRY_ASSIGN(auto d, feed::RecordingDecoder::open(index, 0, mode_));
      slot->decoder.emplace(std::move(d));
      ++opened_;
    }
    slot->source = t.source;
    slot->next = key;
  }

  const std::size_t end = std::min(step.end, count);
  std::vector<std::pair<FrameKey, SharedFrame>> out;

  while (slot->next < end) {
    const std::size_t chunk_end = std::min(end, slot->next + 6);
    for (std::size_t s = slot->next; s < chunk_end; ++s) {
      // While paused, only the pictures just before the target are worth
      // copying out; the rest are decoded as references only.
      const bool keep = step.kind == DecodeKind::Current ? (step.playing || s + 8 >= t.sample) : s >= t.sample;
      PV_TRY(slot->decoder->push(s, keep));
      ++fed_;
    }
    slot->next = chunk_end;
    PV_TRY(slot->decoder->drain());
    for (;;) {
      PV_TRY_ASSIGN(auto frame, slot->decoder->receive());
      if (!frame) break;
      const std::size_t sample = sample_of_picture(*index, frame->time);

      out.emplace_back(FrameKey{t.source, sample}, to_shared_frame(std::move(*frame)));
    }
  }
  return out;
}

Result<std::unique_ptr<PlaybackDecoder>> start_recording_decoder(std::vector<VideoSource> sources,
                                                                 feed::VideoOutputMode mode, std::uint64_t budget,
                                                                 std::size_t read_ahead) {
  std::vector<SharedIndex> indexes;
  indexes.reserve(sources.size());
  for (const auto& s : sources) {
    PV_TRY_ASSIGN(auto index, mp4::shared_index(s.folder));
    indexes.push_back(std::move(index));
  }
  auto producer = std::make_unique<RecordingProducer>(indexes, mode);
  return PlaybackDecoder::start(std::move(sources), std::move(indexes), std::move(producer), budget, read_ahead);
}

}  // namespace palvoro::playback
