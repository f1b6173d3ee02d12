// The select tool.

#include "editor/src/agent/select_tool.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "editor/src/agent/jobs.h"
#include "editor/src/agent/replies.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/selection_edits.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/agent/agent_selection.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro::agents {

namespace {

// Pairs the word an agent writes for a kind with the selection kind the editor stores. The words
// must match the section names that parse_timeline_section gives back, since select_tool compares
// the two for equality.
struct SelectableKind {
  std::string_view word;
  SelectionKind kind;
};
constexpr std::array<SelectableKind, 9> kKinds = {{{"clips", SelectionKind::Clip},
                                                   {"zooms", SelectionKind::Zoom},
                                                   {"camera_layouts", SelectionKind::CameraLayout},
                                                   {"masks", SelectionKind::Mask},
                                                   {"lenses", SelectionKind::Loupe},
                                                   {"narration", SelectionKind::NarrationClip},
                                                   {"voiceovers", SelectionKind::VoiceoverTake},
                                                   {"callouts", SelectionKind::Callout},
                                                   {"camera_takes", SelectionKind::CameraTake}}};

// Gives null both for a missing key and for args that aren't an object, so callers may pass any
// value, such as a range that came as a number. The pointer points into args and is good only
// while args lives.
const json::Value* arg_member(const json::Value& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Takes a number stored as signed too, as long as it is not negative. A fraction, even 2.0, is
// refused because it is stored as floating point.
bool whole(const json::Value& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// One whole number or a list of them; none for anything else.
std::optional<std::vector<std::uint64_t>> indexes(const json::Value& v) {
  std::vector<std::uint64_t> out;
  if (whole(v)) return std::vector<std::uint64_t>{v.get<std::uint64_t>()};
  if (!v.is_array()) return std::nullopt;
  for (const json::Value& e : v) {
    // One bad element refuses the whole list, so no caller acts on part of what was asked. An
    // empty list passes and gives an empty vector, which differs from none.
    if (!whole(e)) return std::nullopt;
    out.push_back(e.get<std::uint64_t>());
  }
  return out;
}

void set_selection(EditorState& s, std::vector<SelectedItem> items) { edits::select_items(s, std::move(items)); }

// An unset mark becomes JSON null, so a range with only one mark keeps both of its places.
json::Value seconds_of(std::optional<double> ms) { return ms ? output_seconds(*ms) : json::Value(); }

}  // namespace

Reply select_tool(Editor& editor, const json::Value& args) {
  EditorState& s = *editor.project;
  // Kept at zero or more because the clamp of the playhead below needs an upper bound that isn't
  // under its lower one.
  const double total = std::max(0.0, s.length_ms());
  std::optional<double> playhead;
  // The playhead is read first but moved last: a time that can't be read refuses the call before
  // anything is selected, and a refusal in a branch below leaves the playhead where it was.
  if (const json::Value* p = arg_member(args, "playhead")) {
    auto at = read_time_arg(s, *p, "playhead");
    if (auto* refused = std::get_if<Reply>(&at)) return *refused;
    playhead = std::get<double>(at);
  }

  std::string message;
  // The branches are tried in the order none, words, range, clips, kind, and the first that
  // applies wins; the others are then ignored. Each checks its whole input before it changes the
  // state. A none that isn't true counts as not given.
  const json::Value* none = arg_member(args, "none");
  if (none && none->is_boolean() && none->get<bool>()) {
    set_selection(s, {});
    s.word_selection.reset();
    s.in_mark.reset();
    s.out_mark.reset();
    message = "Nothing is selected.";
  } else if (const json::Value* w = arg_member(args, "words")) {
    if (!w->is_array() || w->size() != 2 || !whole((*w)[0]) || !whole((*w)[1]))
      return bad_arguments("words takes [from_word, to_word] (get_transcript's indexes).");
    if (!s.transcript || s.transcript->words.empty())
      return tool_error("not_transcribed", "The project isn't transcribed yet (call transcribe).");
    const auto from = (*w)[0].get<std::uint64_t>(), to = (*w)[1].get<std::uint64_t>();
    const std::size_t n = s.transcript->words.size();
    // Both ends are included and count from 0. With 10 words, [8, 9] passes and [8, 10] is
    // refused. As from can't exceed to, checking to against the count covers both.
    if (to < from || to >= n)
      return bad_arguments(fmt::format("words {}\u2013{} aren't a range of the transcript's {} words.", from, to, n));
    set_selection(s, {});
    s.word_selection = WordRange{from, to};
    message = fmt::format("Selected words {}\u2013{}.", from, to);
  } else if (const json::Value* r = arg_member(args, "range")) {
    const json::Value* from = arg_member(*r, "from");
    const json::Value* to = arg_member(*r, "to");
    if (!from || !to) return bad_arguments("range takes {\"from\", \"to\"} (seconds or anchors, as edit takes).");
    auto a = read_time_arg(s, *from, "range's from");
    if (auto* refused = std::get_if<Reply>(&a)) return *refused;
    auto b = read_time_arg(s, *to, "range's to");
    if (auto* refused = std::get_if<Reply>(&b)) return *refused;
    const double in = std::get<double>(a), out = std::get<double>(b);
    // The times are in milliseconds, so the marks must lie at least 1 ms apart: 2000 to 2000.5 is
    // refused. Written as a negated test so that a NaN is refused as well.
    if (!(out - in >= 1)) return bad_arguments("range's to must come after its from.");
    s.in_mark = in;
    s.out_mark = out;
    message = fmt::format("Marked {}\u2013{} (in and out).", format_clock_tenths(in), format_clock_tenths(out));
  } else if (auto clips = arg_member(args, "clips") ? indexes(*arg_member(args, "clips")) : std::nullopt) {
    const std::size_t count = s.live_slices().size();
    std::vector<SelectedItem> items;
    for (std::uint64_t i : *clips) {
      // Agents name clips by their place on the timeline, while the selection holds ids, so each
      // index is turned into an id. The bound is tested before the lookup.
      auto id = i < count ? s.clips.id_at(i) : std::nullopt;
      if (!id) return bad_arguments(fmt::format("There is no clip {}: the video has {} (numbered from 0).", i, count));
      items.push_back({SelectionKind::Clip, *id});
    }
    set_selection(s, items);
    message = fmt::format("Selected {} clip{}.", clips->size(), clips->size() == 1 ? "" : "s");
  } else if (auto kind = arg_text(args, "kind")) {
    const auto section = catalog::parse_timeline_section(*kind);
    if (!section) return bad_arguments(fmt::format("There is no kind {}.", quote_literal(*kind)));
    const json::Value* ids_value = arg_member(args, "ids");
    auto ids = ids_value ? indexes(*ids_value) : std::nullopt;
    if (!ids || ids->empty()) return bad_arguments("kind goes with ids: [id, \u2026] from get_items or get_timeline.");
    // A section can be a known one and still not be selectable, so this lookup may fail. The loop
    // below tests the result before using it, and since ids isn't empty that test is sure to run.
    auto found = std::find_if(kKinds.begin(), kKinds.end(), [&](const SelectableKind& k) { return k.word == *section; });
    std::vector<SelectedItem> items;
    for (std::uint64_t id : *ids) {
      if (found == kKinds.end())
        return bad_arguments(fmt::format("kind {} can't be selected; one of: clips, zooms, camera_layouts, masks, "
                                         "lenses, narration, voiceovers, callouts, camera_takes",
                                         quote_literal(*section)));
      const SelectedItem item{found->kind, id};
      // An id that doesn't exist refuses the whole call; the selection is set only once all of
      // them have been found.
      if (!s.item_exists(item))
        return bad_arguments(fmt::format("there is no {} item {} (get_items lists them)", *section, id));
      items.push_back(item);
    }
    set_selection(s, items);
    std::string words(*section);
    std::replace(words.begin(), words.end(), '_', ' ');
    message = fmt::format("Selected {} of the {}.", ids->size(), words);
  } else {
    return bad_arguments(
        "select takes clips [n, \u2026], kind with ids, words [from, to], range {from, to}, or none: true.");
  }
  if (playhead) s.set_playhead_clamped(std::clamp(*playhead, 0.0, total));

  // The reply is read back from the state, not from the arguments, so the agent sees what really
  // holds now, such as a playhead that was clamped to the video's length.
  json::Value selected = json::Value::object();
  json::Value items = agent_view::selection_to_agent_json(s);
  for (json::Value& item : items) {
    // This tool takes clips by index, so a clip's id would be of no use here and could be taken
    // for an index.
    if (item.value("kind", "") == "clips") item.erase("id");
  }
  selected["items"] = std::move(items);
  // The stored range may run backwards, with first after last. It is put in order here: first 7
  // and last 3 read as [3, 7].
  selected["words"] = s.word_selection ? json::Value::array({std::min(s.word_selection->first, s.word_selection->last),
                                                             std::max(s.word_selection->first, s.word_selection->last)})
                                       : json::Value();
  selected["range"] = s.in_mark || s.out_mark ? json::Value::array({seconds_of(s.in_mark), seconds_of(s.out_mark)})
                                              : json::Value();
  selected["playhead"] = output_seconds(s.playhead_ms);
  return tool_reply(ui_kit::words::in_desktop_words_owned(message +
                                                     " run_action acts on it (and the playhead) as the person's Ctrl+K "
                                                     "would."),
                    json::Value::object({{"selected", std::move(selected)}}));
}

}  // namespace palvoro::agents
