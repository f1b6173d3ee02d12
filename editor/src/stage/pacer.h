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

#include "editor/src/frame/editor.h"
#include "editor/src/stage/voiceover_take.h"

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

}  // namespace palvoro
