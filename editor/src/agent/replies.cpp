// Replies, the edit gate, argument readers and section values.

#include "editor/src/agent/replies.h"

#include <cmath>

#include <fmt/format.h>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/takes/record_yourself.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::agents {

// Gives the editor's agent tools their replies, argument readers, edit gate and section JSON. A
// tool's time argument runs through read_time_arg, which parses a Moment and has resolve_moment
// place it directly on the live timeline, with no capture in between. Plain readers report a bad
// value as absent, while time readers return a sentence that ends up in a bad_arguments reply. For
// a pending reply, answer_ready must run before the take, because the job's answer is what fills
// it.
tl::expected<Reply, NoAnswer> Pending::take() {
  if (jobs) jobs->answer_ready();
  return reply.take();
}

Reply tool_reply(std::string_view text, json::Value data) {
  Reply r;
  r.ok = true;
  r.text = std::string(text);
  r.data = std::move(data);
  return r;
}

Reply tool_error(std::string_view code, std::string_view message) { return Reply::error(code, message); }
Reply tool_error_text(std::string_view code, std::string message) { return Reply::error_with_text(code, std::move(message)); }
Reply bad_arguments(std::string_view message) { return tool_error("bad_arguments", message); }

Reply no_project() {
  return tool_error("no_project",
                    "No project is open in Palvoro. Open one with open_project (\"latest\" opens the newest; "
                    "list_projects lists them).");
}

namespace {
// Returns a pointer into args, so it is good only while args lives unchanged. Arguments that
// aren't an object read as having no keys.
const json::Value* member(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> arg_text(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  if (!v || !v->is_string()) return std::nullopt;
  // The trimmed view still points into args; the return makes the copy that outlives it.
  std::string_view t = unicode::trim(v->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::optional<double> arg_number(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  // Integers and fractions both pass, but a number sent as text, such as "3", reads as absent.
  if (!v || !v->is_number()) return std::nullopt;
  const double d = v->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<bool> arg_bool(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<Reply> edit_gate(const Editor& editor, bool sheet_may_wait) {
  // The order matters: record_yourself is dereferenced only after the open check has passed. With
  // sheet_may_wait, a sheet that is still waiting lets the edit through.
  const bool yourself = takes::record_yourself_open(editor) && !(sheet_may_wait && editor.record_yourself->waiting());
  if (editor.part_recording || editor.voiceover_recording || yourself) {
    return tool_error("busy", "The person is recording; edit once they stop.");
  }
  // Checked after recording, so a person who does both gets the recording message. A drag counts
  // only while a project is open.
  if (editor.project && editor.timeline_dragging) {
    return tool_error("busy", "The person is dragging something in the editor; try again in a moment.");
  }
  return std::nullopt;
}

std::string format_clock_tenths(double ms) {
  // Negative and non-finite times become 0 first, since converting them to an unsigned integer
  // below would be undefined.
  const double t = std::isfinite(ms) ? std::max(ms, 0.0) : 0.0;
  // Rounding comes before the split into minutes and seconds so that a carry reaches the minutes:
  // 59960 ms rounds to 600 tenths and reads 1:00.0, not 0:60.0.
  const double tenths = std::round(t / 100);  // halves away from zero
  const auto whole = static_cast<std::uint64_t>(tenths);
  const std::uint64_t minutes = whole / 600;
  const std::uint64_t rest = whole - minutes * 600;  // tenths of a second
  return fmt::format("{}:{:02}.{}", minutes, rest / 10, rest % 10);
}

json::Value output_seconds(double ms) {
  // JSON has no way to write NaN or infinity, so they become 0.0.
  if (!std::isfinite(ms)) return json::Value(0.0);
  return json::Value(std::round(ms) / 1000.0);
}

namespace {

bool same_label(std::string_view a, std::string_view b) {
  return unicode::equal_ignoring_ascii_case(unicode::trim(a), unicode::trim(b));
}

}  // namespace

// An overload of the one that takes a TimelineAsRead. This one finishes in a single step with an
// output time, which holds only until the next edit.
std::variant<double, std::string> resolve_moment(const EditorState& state, const Moment& moment, bool ends_range) {
  const std::span<const Slice> slices = state.live_slices();
  const double length = timeline::total_ms(slices);
  struct Visit {
    const EditorState& state;
    std::span<const Slice> slices;
    double length;
    bool ends_range;

    std::variant<double, std::string> operator()(double seconds) const {
      const double ms = seconds * 1000;
      // In a 10000 ms video, 10000.5 ms is accepted and clamped to 10000, while 10002 is refused.
      if (!std::isfinite(ms) || ms < -1 || ms > length + 1) {
        return fmt::format("{} s is outside the video (0 to {:.1f} s)", seconds, length / 1000);
      }
      return std::clamp(ms, 0.0, length);
    }
    std::variant<double, std::string> operator()(Named n) const {
      if (n == Named::Start) return 0.0;
      if (n == Named::End) return length;
      // Unlike a time given in seconds, a playhead outside the video is pulled in and not refused.
      return std::clamp(state.playhead_ms, 0.0, length);
    }
    std::variant<double, std::string> operator()(const Moment::Click& c) const {
      const auto& clicks = state.recording.clicks;
      if (c.click >= clicks.size()) return fmt::format("there is no click {} (the recording has {})", c.click, clicks.size());
      auto at = timeline::try_source_to_output_ms(slices, clicks[c.click].t * 1000);
      if (!at) return fmt::format("click {} is in a cut part", c.click);
      return add_offset(*at, c.offset);
    }
    std::variant<double, std::string> operator()(const Moment::Word& w) const {
      if (!state.transcript || state.transcript->words.empty()) {
        return std::string("the project isn't transcribed yet (call transcribe)");
      }
      const auto& words = state.transcript->words;
      if (w.word >= words.size()) return fmt::format("there is no word {} (the transcript has {})", w.word, words.size());
      const Word& word = words[w.word];
      // The mapping below returns a plain number that can't say the word was cut, so this has to
      // be asked first.
      if (!transcript::word_in_slices(slices, word)) return fmt::format("word {} is cut", w.word);
      const double at = timeline::source_to_output_ms(slices, ends_range ? word.end_ms : word.start_ms);
      return add_offset(at, w.offset);
    }
    std::variant<double, std::string> operator()(const Moment::Marker& m) const {
      for (const Marker& marker : state.project.markers) {
        const bool hit = std::holds_alternative<std::uint64_t>(m.marker.ref)
                             ? marker.id == std::get<std::uint64_t>(m.marker.ref)
                             : same_label(marker.label, std::get<std::string>(m.marker.ref));
        if (!hit) continue;
        // The first marker that matches settles the answer: when it is cut, a later one with the
        // same label isn't tried.
        auto at = timeline::try_source_to_output_ms(slices, marker.source_ms);
        if (!at) return std::string("that marker is in a cut part");
        return add_offset(*at, m.offset);
      }
      if (const auto* id = std::get_if<std::uint64_t>(&m.marker.ref)) return fmt::format("there is no marker {}", *id);
      // Written as a JSON string, so quotes and control characters in the label come out escaped.
      return fmt::format("there is no marker labelled {}", json::Value(std::get<std::string>(m.marker.ref)).dump());
    }
    std::variant<double, std::string> operator()(const Moment::Slide& s) const {
      auto span = timeline::slide_ref_span(slices, s.slide);
      if (!span) return fmt::format("there is no slide {} on the timeline", s.slide);
      const double len = span->end - span->start;
      // The offset can't leave the slide: for one from 8000 to 12000 ms, an offset of 5 s is held
      // to 4000 and gives 12000. The inner max keeps the clamp's bounds in order.
      const double off = std::isfinite(s.offset) ? std::clamp(s.offset * 1000, 0.0, std::max(len, 0.0)) : 0.0;
      return span->start + off;
    }
    // For clicks, words and markers the offset may run past the item but not past the video: 9000
    // ms plus 2 s in a 10000 ms video gives 10000.
    std::variant<double, std::string> add_offset(double at, double offset) const {
      const double ms = at + (std::isfinite(offset) ? offset * 1000 : 0.0);
      return std::clamp(ms, 0.0, length);
    }
  };
  return std::visit(Visit{state, slices, length, ends_range}, moment.at);
}

// A word means its start here, as ends_range is false. A refusal carries the argument's name in
// front, as in "from: there is no click 9 (the recording has 4)".
std::variant<double, Reply> read_time_arg(const EditorState& state, const json::Value& value, std::string_view name) {
  auto moment = json::from_value<Moment>(value);
  if (!moment) {
    return bad_arguments(std::string(name) +
                         " must be playback seconds, \"start\", \"end\", \"playhead\", or {\"click\": n}, {\"word\": n}, "
                         "{\"marker\": id}, {\"slide\": id}.");
  }
  auto at = resolve_moment(state, *moment, false);
  if (auto* why = std::get_if<std::string>(&at)) return bad_arguments(std::string(name) + ": " + *why);
  return std::get<double>(at);
}

void add_index_ids(json::Value& list) {
  if (!list.is_array()) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Replaces an "id" the element already has. Elements that aren't objects are skipped but still
    // count, so ids match the array positions.
    if (list[i].is_object()) list[i]["id"] = i;
  }
}

namespace {
// The result is an array whatever the conversion gives, so callers can index it or add ids without
// checking.
template <class T>
json::Value list_value(const std::vector<T>& items) {
  json::Value v = json::to_value(items);
  return v.is_array() ? v : json::Value::array();
}
}  // namespace

// Names are compared exactly, so case and spaces count.
json::Value section_value(const EditorState& state, std::string_view section) {
  const Project& p = state.project;
  if (section == "clips") {
    json::Value v = list_value(p.slices.items());
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (!v[i].is_object()) continue;
      // Ids live in the clip list, not in the slices, and are paired by position; both must be in
      // the same order. A slice with no id there gets null, so agents still see the key.
      auto id = state.clips.id_at(i);
      v[i]["id"] = id ? json::Value(*id) : json::Value(nullptr);
    }
    return v;
  }
  if (section == "holds") {
    json::Value v = json::Value::array();
    // Holds have no list of their own in this function; they are read off the slices, with their
    // length taken from where each starts and ends.
    for (const HoldSpan& h : timeline::hold_spans(p.slices)) {
      v.push_back(json::Value::object({{"id", h.id}, {"len_ms", static_cast<double>(h.end - h.start)}}));
    }
    return v;
  }
  if (section == "zooms") return list_value(p.zooms.items());
  if (section == "masks") return list_value(p.masks);
  if (section == "takes") return list_value(p.takes);
  if (section == "slides") return list_value(p.slides.items());
  if (section == "lenses") return list_value(p.magnifiers);
  if (section == "markers") return list_value(p.markers);
  if (section == "callouts") return list_value(p.callouts);
  if (section == "narration") return list_value(p.narration);
  if (section == "voiceovers") return list_value(p.voiceovers);
  if (section == "camera_takes") return list_value(p.camera_takes);
  if (section == "camera_layouts") return list_value(p.camera_layouts);
  if (section == "volume_lines" || section == "audio_tracks") {
    json::Value v = section == "volume_lines" ? list_value(p.volume_lines) : list_value(p.audio_tracks);
    // The id is the position in the list, so it shifts when an earlier entry is removed, unlike a
    // clip's id.
    add_index_ids(v);
    return v;
  }
  return nullptr;
}

}  // namespace palvoro::agents
