#pragma once
// The tools that read what is being recorded: `look` (a picture of it, its
// text and its numbered controls), `find` (where controls or a text are)
// and `wait_until` (until a text shows or goes, a control is there, the
// screen stays still or the person stops using the mouse and keyboard).
// Each runs on a worker thread of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "agent/src/catalog/look_wait.h"
#include "agent/src/wire/client.h"
#include "agent/src/wire/messages.h"
#include "app/src/agents/hands.h"

namespace palvoro::agents::reading {

// A numbered control of the latest look.
struct Mark {
  std::uint32_t number = 0;
  hands::Element element;  // relative to the scope's top-left
};

// The marks of the latest look, and what they belong to.
struct MarksKey {
  std::string label;
  std::uint64_t recording = 0;
  std::uint64_t look = 0;
  bool window = false;
  std::uint32_t window_id = 0, pid = 0;
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MarksKey&) const = default;
};
struct MarksCache {
  MarksKey key;
  std::vector<Mark> marks;
};
struct LookCells {
  std::mutex mutex;
  std::optional<MarksCache> marks;  // guarded by mutex
  std::atomic<std::uint64_t> counter{0};
};
MarksKey marks_key(const hands::Scope& scope, std::string label, std::uint64_t recording, std::uint64_t look);

struct LookArgs {
  bool marks = false;
  bool text = true;
  std::uint32_t width = 1600;
  MarksKey key;
  std::shared_ptr<LookCells> cells;
};
struct FindArgs {
  std::optional<std::string> text;  // the text search
  std::optional<std::string> query, role;
  std::size_t limit = 80;
};
struct WaitArgs {
  look::WaitUntil condition;
  bool activity = false;  // the caller owns the live recording
  std::shared_ptr<hands::Cells> cells;
};
using Work = std::variant<LookArgs, FindArgs, WaitArgs>;

// The text of the screen in what is recorded, in reading order, points from
// its top-left; a failed reply when no still could be taken. A failed
// reading is no text.
std::variant<std::vector<look::TextLine>, Reply> read_screen_text(const hands::Scope& scope, bool enlarge);

// The reply of each tool; none for a wait whose call was cancelled first.
Reply look_at(const hands::Scope& scope, const LookArgs& args, std::vector<Mark>& marks);
Reply find(const hands::Scope& scope, const FindArgs& args);
Reply wait_until(const std::optional<hands::Scope>& scope, const WaitArgs& args, const Cancellation& cancel);

// Seconds since the person last used the mouse or keyboard; 0 when unknown.
double idle_seconds();

// The element's JSON relative to an origin.
json::Value element_json(double origin_x, double origin_y, const hands::Element& e);

struct Job {
  Work work;
  std::optional<hands::Scope> scope;
  Cancellation call;
};
// The body of an "agent-look", "agent-find" or "agent-wait" job: its reply,
// none when the call was called off before it began.
std::optional<Reply> run(Job job);

}  // namespace palvoro::agents::reading
