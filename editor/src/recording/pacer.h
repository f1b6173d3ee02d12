#pragma once
// The recording pacer: while a voiceover is recorded over slides, a slide
// waits on its last frame while the person still talks and goes on once
// they have been quiet for a moment or press the right arrow; deck pages
// always wait for the key; the key also cuts a slide short. Every wait and
// cut is kept, so that saving the take lengthens or shortens the slides by
// exactly those amounts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/src/session/editor.h"
#include "editor/src/state/edits/voiceover_take.h"
#include "project/src/slides/operations.h"

namespace palvoro {

struct DeckPagePosition {
  std::uint64_t page = 1;  // from 1
  std::uint64_t count = 1;
  double end_ms = 0;  // where the page ends on the output timeline
};

// The deck page at output time `t`: a run of page slides of one deck.
std::optional<DeckPagePosition> deck_page_at(const EditorState& s, double t);
// "Page 2 of 5 · → next page" (or "→ to finish" on the last) for the page
// under the playhead.
std::optional<std::string> deck_page_hint(const EditorState& s, double total_ms);

class RecordingPacer {
 public:
  using Clock = std::function<double()>;  // seconds

  // A pacer for a recording starting now at the editor's playhead.
  RecordingPacer(const EditorState& s, double total_ms, Clock clock);

  // One frame. Playback requests go to `out` as the Play command, only when
  // they change whether it plays.
  void update(EditorState& s, bool use_level, float level, bool advance_pressed, bool playing, double total_ms,
              std::vector<EditorEffect>& out);
  // Where the take ends once its waits apply; closes an open hold and may
  // cut a deck page where the recording stopped.
  double take_end_ms(const EditorState& s);
  // Closes an open hold and hands over the waits.
  std::vector<voiceover_record::SlideWait> into_waits();

  bool holding() const { return hold_.has_value(); }
  bool finished() const { return finished_; }
  // Seconds since the last hold was released and playback restarted.
  std::optional<double> since_resumed() const;
  // Seconds since the open hold began.
  std::optional<double> held_for() const;
  const std::vector<voiceover_record::SlideWait>& waits() const { return waits_; }

  // A slide to pace like a deck page (none for a voiceover).
  std::optional<std::uint64_t> paced_like_page;

 private:
  struct Hold {
    double started_at = 0;
    std::optional<double> voice_at;
    std::uint64_t slide = 0;
    double slide_end_ms = 0;
    double playhead_ms = 0;
    double limit_ms = 0;
    bool is_page = false;
  };
  double held_ms(const Hold& h) const;
  void close_hold();

  Clock clock_;
  std::optional<std::uint64_t> pending_advance_;
  bool has_slide_ = false;
  std::uint64_t slide_id_ = 0;
  double slide_start_ms_ = 0, slide_end_ms_ = 0;
  std::vector<voiceover_record::SlideWait> waits_;
  std::optional<Hold> hold_;
  std::optional<double> last_voice_at_;
  std::optional<double> resumed_at_;
  double total_ms_ = 0;
  double furthest_playhead_ms_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

// The page pacer of recording yourself: over a range of the edit, every
// page slide (and the one slide a take is recorded on) holds its last frame
// at its end until the person presses the right arrow; the arrow before the
// end cuts the page short, and the arrow on a slide with click steps brings
// in the next step first. Each wait and cut is kept as a change of that
// page's length; the pacer ends once the last page is left.
class PagePacer {
 public:
  // A pacer over [range_start, range_end) of the output timeline; a
  // `this_slide` is paced like a page.
  static PagePacer make(const EditorState& s, double range_start, double range_end,
                        std::optional<std::uint64_t> this_slide);

  // One frame at monotonic `now` (`elapsed` s into the take). Playback
  // requests go to `out` as the Play command, only when they change whether
  // it plays. Returns whether `advance` was used.
  bool step(EditorState& s, double now, double elapsed, bool advance, bool playing, double range_end,
            std::vector<EditorEffect>& out);
  // Where the take ends on the output timeline once the waits and cuts
  // apply.
  double final_end(const EditorState& s, double now) const;
  // The length change of each page, in the order they were met.
  std::vector<slides::SlideExtra> page_changes() const;
  // What the waits add to the timeline, the running one included.
  double extensions_total(double now) const;

  bool ended() const { return ended_; }
  bool waiting() const { return wait_.has_value(); }
  bool waiting_at_page() const { return wait_ && wait_->page; }
  // When the running wait began (monotonic s).
  std::optional<double> wait_began() const { return wait_ ? std::optional(wait_->began) : std::nullopt; }
  // The last arrow press the pacer took (monotonic s).
  std::optional<double> last_advance() const { return last_advance_; }

  // Longest that one page waits (ms).
  static constexpr double kMaxWaitMs = 30 * 60 * 1000;

 private:
  struct Paced {
    std::uint64_t slide = 0;
    double start = 0, end = 0;
    bool page = false;
  };
  struct Wait {
    Paced at;
    double began = 0;
    double start_amount = 0;
    bool page = false;
  };
  std::optional<Paced> paced_at(const EditorState& s, double t) const;
  void add_change(std::uint64_t slide, double ms);

  std::optional<Paced> current_;  // the paced slide the playhead was on
  std::optional<std::uint64_t> target_;
  std::vector<std::pair<std::uint64_t, double>> changes_;
  std::optional<Wait> wait_;
  std::optional<double> last_advance_;
  double range_start_ = 0, range_end_ = 0;
  bool ended_ = false;
};

}  // namespace palvoro
