// The items read tool.

#include "editor/src/agent/items_read.h"

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "editor/src/agent/timeline_read.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::agents {

// Answers get_items: it reads one section of the project as JSON and, for sections whose items sit
// in time, works out where each one plays in the current edit. get_items lays out the live slices
// once and passes that layout to item_playback for ranges or marker_playback for single moments.
// Both give none for an item they can't place, so the playback list can be shorter than the items
// and is matched to them by id.
std::optional<json::Value> item_playback(const timeline::Layout& layout, const json::Value& item) {
  if (!item.is_object() || !item.contains("id")) return std::nullopt;
  auto from = item.find("sourceStartMs");
  auto to = item.find("sourceEndMs");
  if (from == item.end() || to == item.end() || !from->is_number() || !to->is_number()) return std::nullopt;
  return merge_playback(json::Value::object({{"id", item.at("id")}}),
                        source_span(layout, from->get<double>(), to->get<double>()));
}

// A marker is one moment, not a range, so a cut one still gets an entry: "at" null with "cut"
// true. That keeps it apart from a marker that couldn't be read, which gets no entry.
std::optional<json::Value> marker_playback(const timeline::Layout& layout, const json::Value& item) {
  if (!item.is_object() || !item.contains("id")) return std::nullopt;
  auto at = item.find("sourceMs");
  if (at == item.end() || !at->is_number()) return std::nullopt;
  json::Value entry = json::Value::object({{"id", item.at("id")}});
  if (auto shown = layout.try_source_to_output_ms(at->get<double>())) {
    entry["at"] = output_seconds(*shown);
  } else {
    entry["at"] = nullptr;
    entry["cut"] = true;
  }
  return entry;
}

Reply get_items(const EditorState* state, const json::Value& args) {
  if (!state) return no_project();
  std::optional<std::string_view> section;
  if (args.is_object()) {
    auto kind = args.find("kind");
    if (kind != args.end() && kind->is_string()) section = catalog::parse_timeline_section(kind->get<std::string>());
  }
  if (!section) return bad_arguments(fmt::format("kind must be one of: {}.", kTimelineSections));

  json::Value items = section_value(*state, *section);
  const timeline::Layout layout(state->live_slices());
  // Volume lines and the track settings are not placed in time as a whole
  // (a line's points each have their own time): no "playback" for them.
  const bool placed = *section != "volume_lines" && *section != "audio_tracks";
  json::Value playback = json::Value::array();
  if (*section == "clips") {
    // Clip entries come from the laid-out slices, not from the stored JSON, so they follow playing
    // order.
    for (const PlacedSlice& p : layout.placed()) playback.push_back(clip_playback_entry(*state, p));
  } else if (items.is_array()) {
    for (const json::Value& item : items) {
      auto entry = *section == "markers" ? marker_playback(layout, item) : item_playback(layout, item);
      if (entry) playback.push_back(std::move(*entry));
    }
  }
  // Counted here because the items are moved into the reply's data below; the text needs the
  // number after that.
  const std::size_t count = items.is_array() ? items.size() : 0;
  std::string text = fmt::format(
      "{} {}. Times are source milliseconds (the recording's own clock){}. "
      "Change fields with edit {{\"op\":\"update\",\"kind\":\"{}\",\"id\":\u2026,\"set\":{{\u2026}}}}.",
      count, *section, placed ? "; \"playback\" says where each plays now" : "", *section);
  json::Value data = json::Value::object({{"kind", std::string(*section)}, {"items", std::move(items)}});
  if (placed) data["playback"] = std::move(playback);
  return tool_reply(text, std::move(data));
}

}  // namespace palvoro::agents
