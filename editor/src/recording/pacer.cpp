#include "editor/src/recording/pacer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/document.h"
#include "project/src/timeline.h"

namespace palvoro {

namespace {

const SlideItem* page_slide(const EditorState& s, const Slice& slice) {
  if (!slice.is_slide()) return nullptr;
  const SlideItem* slide = edits::find_slide(s, slice.slide->id);
  return slide && slide->template_ == SlideTemplate::Page ? slide : nullptr;
}

std::optional<std::uint64_t> deck_of(const SlideItem& slide) {
  if (slide.deck) return slide.deck->deck;
  return std::nullopt;
}

EditorEffect play_command() { return EditorEffect::run(EditorCommand::of(CommandTag::Play)); }

}  // namespace

std::optional<DeckPagePosition> deck_page_at(const EditorState& s, double t) {
  const std::vector<PlacedSlice> placed = timeline::placed_slices(s.live_slices());
  std::size_t found = placed.size();
  for (std::size_t i = 0; i < placed.size(); ++i)
    if (placed[i].start_ms <= t && t < placed[i].end_ms()) found = i;
  if (found == placed.size()) return std::nullopt;
  const SlideItem* here = page_slide(s, placed[found].slice);
  if (!here) return std::nullopt;
  auto same_deck = [&](std::size_t i) {
    const SlideItem* other = page_slide(s, placed[i].slice);
    return other && deck_of(*other) == deck_of(*here);
  };
  std::size_t first = found, last = found;
  while (first > 0 && same_deck(first - 1)) --first;
  while (last + 1 < placed.size() && same_deck(last + 1)) ++last;
  return DeckPagePosition{found - first + 1, last - first + 1, placed[found].end_ms()};
}

std::optional<std::string> deck_page_hint(const EditorState& s, double total_ms) {
  const auto page = deck_page_at(s, s.playhead_ms);
  if (!page) return std::nullopt;
  return fmt::format("Page {} of {} \u00B7 {}", page->page, page->count,
                     page->end_ms >= total_ms - 1 ? "\u2192 to finish" : "\u2192 next page");
}

RecordingPacer::RecordingPacer(const EditorState& s, double total_ms, Clock clock) : clock_(std::move(clock)) {
  if (const auto at = timeline::slide_at(s.live_slices(), s.playhead_ms); at && !at->ref.hold) {
    slide_id_ = at->ref.id;
    slide_start_ms_ = at->start;
    slide_end_ms_ = at->end;
    has_slide_ = edits::find_slide(s, slide_id_) != nullptr;
  }
  total_ms_ = total_ms;
  furthest_playhead_ms_ = s.playhead_ms;
}

double RecordingPacer::held_ms(const Hold& h) const {
  return (clock_() - h.started_at) * 1000 + (h.playhead_ms - h.slide_end_ms);
}

void RecordingPacer::close_hold() {
  if (!hold_) return;
  waits_.push_back({hold_->slide, std::min(held_ms(*hold_), hold_->limit_ms)});
  hold_.reset();
}

std::optional<double> RecordingPacer::since_resumed() const {
  if (!resumed_at_) return std::nullopt;
  return clock_() - *resumed_at_;
}

std::optional<double> RecordingPacer::held_for() const {
  if (!hold_) return std::nullopt;
  return clock_() - hold_->started_at;
}

void RecordingPacer::update(EditorState& s, bool use_level, float level, bool advance_pressed, bool playing,
                            double total_ms, std::vector<EditorEffect>& out) {
  const double now = clock_();
  started_ = true;
  total_ms_ = total_ms;
  if (playing) resumed_at_.reset();
  if (use_level && level > 0.05f) {
    last_voice_at_ = now;
    if (hold_) hold_->voice_at = now;
  }
  if (finished_) return;

  if (hold_) {
    Hold h = *hold_;
    if (std::min(held_ms(h), h.limit_ms) >= h.limit_ms) {
      hold_.reset();
      waits_.push_back({h.slide, h.limit_ms});
      total_ms_ = h.slide_end_ms;
      finished_ = true;
      return;
    }
    const double quiet_since = h.voice_at ? *h.voice_at : h.started_at;
    const bool release = advance_pressed || pending_advance_ == h.slide || (!h.is_page && now - quiet_since > 0.9);
    if (!release) return;
    pending_advance_.reset();
    has_slide_ = false;
    close_hold();
    if (h.slide_end_ms < total_ms_ - 1) {
      s.set_playhead_clamped(h.slide_end_ms);
      if (!playing) out.push_back(play_command());
      resumed_at_ = now;
    } else {
      finished_ = true;
    }
    return;
  }

  const double p = s.playhead_ms;
  if (p > furthest_playhead_ms_) furthest_playhead_ms_ = p;
  const std::span<const Slice> slices = s.live_slices();
  const auto cur = timeline::slide_at(slices, p);
  const bool cur_exists = cur && !cur->ref.hold && edits::find_slide(s, cur->ref.id);
  const bool had = has_slide_;
  const std::uint64_t prev_id = slide_id_;
  const double prev_start = slide_start_ms_, prev_end = slide_end_ms_;
  has_slide_ = cur_exists;
  if (cur) {
    slide_id_ = cur->ref.id;
    slide_start_ms_ = cur->start;
    slide_end_ms_ = cur->end;
  }

  std::uint64_t id = 0;
  double start = 0, end = 0;
  const bool still_on = cur_exists && cur->ref.id == prev_id;
  if (had && !still_on && !(p < prev_end)) {
    id = prev_id, start = prev_start, end = prev_end;  // passed since the last frame
  } else if (playing && cur_exists) {
    id = cur->ref.id, start = cur->start, end = cur->end;
  } else {
    return;
  }
  const SlideItem* slide = edits::find_slide(s, id);
  if (!slide) return;
  const bool is_page = slide->template_ == SlideTemplate::Page || paced_like_page == id;
  bool is_last = false;
  if (is_page) {
    is_last = end >= total_ms_ - 1;
  } else if (end >= total_ms_ - 1 || slide->fixed_length) {
    return;
  }

  if (advance_pressed || pending_advance_ == id) {
    if (p - start < 1000) {
      pending_advance_ = id;
      return;
    }
    pending_advance_.reset();
    has_slide_ = false;
    waits_.push_back({id, -(end - p)});
    if (is_last) finished_ = true;
    else s.set_playhead_clamped(end);
    return;
  }

  const bool hold = is_page || (use_level && last_voice_at_ && now - *last_voice_at_ < 0.6);
  if (!hold || p < end - 80) return;
  if (playing) out.push_back(play_command());
  s.set_playhead_clamped(end - 1);
  hold_ = Hold{now, last_voice_at_, id, end, p, std::max(start - end + document::kSlideMaxMs, 0.0), is_page};
}

double RecordingPacer::take_end_ms(const EditorState& s) {
  const double p = s.playhead_ms;
  const double end = hold_ ? hold_->slide_end_ms : finished_ ? total_ms_ : (p < total_ms_ ? p : std::isnan(p) ? p : total_ms_);
  double sum = 0;
  for (const auto& w : waits_) sum += w.extra_ms;
  double extra = 0;
  if (hold_) {
    extra = std::min(held_ms(*hold_), hold_->limit_ms);
    waits_.push_back({hold_->slide, extra});
    hold_.reset();
  } else if (!finished_ && furthest_playhead_ms_ <= p + 250) {
    const auto cur = timeline::slide_at(s.live_slices(), p);
    const SlideItem* slide = cur && !cur->ref.hold ? edits::find_slide(s, cur->ref.id) : nullptr;
    const bool page = slide && (slide->template_ == SlideTemplate::Page || paced_like_page == slide->id);
    const bool waited = slide && std::any_of(waits_.begin(), waits_.end(),
                                             [&](const auto& w) { return w.slide_id == slide->id; });
    if (page && p < cur->end - 80 && cur->start < total_ms_ - 1 && !waited) waits_.push_back({slide->id, -(cur->end - p)});
  }
  return end + sum + extra;
}

std::vector<voiceover_record::SlideWait> RecordingPacer::into_waits() {
  close_hold();
  return std::move(waits_);
}

}  // namespace palvoro

namespace palvoro {

PagePacer PagePacer::make(const EditorState& s, double range_start, double range_end,
                          std::optional<std::uint64_t> this_slide) {
  PagePacer p;
  p.target_ = this_slide;
  p.range_start_ = range_start;
  p.range_end_ = range_end;
  p.current_ = p.paced_at(s, range_start);
  return p;
}

std::optional<PagePacer::Paced> PagePacer::paced_at(const EditorState& s, double t) const {
  const auto at = timeline::slide_at(s.live_slices(), t);
  if (!at || at->ref.hold) return std::nullopt;
  const SlideItem* slide = edits::find_slide(s, at->ref.id);
  if (!slide) return std::nullopt;
  const bool page = slide->template_ == SlideTemplate::Page;
  const bool target = target_ && *target_ == slide->id;
  if (!page && !target) return std::nullopt;
  // Only what lies within the range (widened by 1 ms at each end) waits.
  if (at->start < range_start_ - 1 || at->end > range_end_ + 1) return std::nullopt;
  return Paced{slide->id, at->start, at->end, page};
}

void PagePacer::add_change(std::uint64_t slide, double ms) {
  if (!std::isfinite(ms) || ms == 0) return;
  changes_.emplace_back(slide, ms);
}

bool PagePacer::step(EditorState& s, double now, double elapsed, bool advance, bool playing, double range_end,
                     std::vector<EditorEffect>& out) {
  range_end_ = range_end;
  if (ended_) return false;
  if (wait_) {
    const Paced at = wait_->at;
    // The slide's click steps come in before the page goes on.
    if (advance && edits::present_step(s, at.slide, elapsed, true)) {
      last_advance_ = now;
      return true;
    }
    if (!advance) {
      s.set_playhead_clamped(at.end - 1);
      return false;
    }
    add_change(at.slide, std::min(kMaxWaitMs, std::max(now - wait_->began, 0.0) * 1000 + wait_->start_amount));
    wait_.reset();
    last_advance_ = now;
    if (at.end >= range_end - 1) {
      ended_ = true;
      return true;
    }
    s.set_playhead_clamped(at.end);
    current_ = paced_at(s, s.playhead_ms);
    if (!playing) out.push_back(play_command());
    return true;
  }

  const std::optional<Paced> here = paced_at(s, s.playhead_ms);
  // The end of the page played last frame: it waits there.
  if (current_ && playing && s.playhead_ms >= current_->end - 1 && s.playhead_ms < current_->end + 1000) {
    const double over = std::max(s.playhead_ms - (current_->end - 1), 0.0);
    wait_ = Wait{*current_, now, over, current_->page};
    s.set_playhead_clamped(current_->end - 1);
    out.push_back(play_command());
    (void)edits::present_step(s, current_->slide, elapsed, false);
    return false;
  }
  current_ = here;
  if (!here) return false;
  (void)edits::present_step(s, here->slide, elapsed, false);
  if (!advance) return false;
  last_advance_ = now;
  if (edits::present_step(s, here->slide, elapsed, true)) return true;
  // The arrow before the end cuts the page short there.
  add_change(here->slide, -(here->end - s.playhead_ms));
  if (here->end >= range_end - 1) {
    ended_ = true;
    return true;
  }
  s.set_playhead_clamped(here->end);
  current_ = paced_at(s, s.playhead_ms);
  return true;
}

double PagePacer::extensions_total(double now) const {
  double total = 0;
  for (const auto& [slide, ms] : changes_) total += ms;
  if (wait_) total += std::min(kMaxWaitMs, std::max(now - wait_->began, 0.0) * 1000 + wait_->start_amount);
  return total;
}

double PagePacer::final_end(const EditorState& s, double now) const {
  double at = std::min(s.playhead_ms, range_end_);
  if (wait_) at = wait_->at.end;
  if (ended_) at = range_end_;
  return at + extensions_total(now);
}

std::vector<slides::SlideExtra> PagePacer::page_changes() const {
  std::vector<slides::SlideExtra> out;
  for (const auto& [slide, ms] : changes_) out.push_back({slide, ms});
  return out;
}

}  // namespace palvoro
