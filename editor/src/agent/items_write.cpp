// Item list replacement, generic update and delete, and the set_items tool.

#include "editor/src/agent/items_write.h"

#include "editor/src/agent/agent_strip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "agent/src/catalog/words.h"
#include "base/src/json/record.h"
#include "editor/src/agent/edit_tool.h"
#include "editor/src/agent/replies.h"
#include "editor/src/state/snapshot.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/clip_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/narration_edits.h"
#include "editor/src/state/edits/timeline_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slice_edits.h"

namespace palvoro::agents {

namespace {

// Sections whose ids come from the project's one item counter.
constexpr std::array<std::string_view, 8> kSharedIdSections = {"zooms",   "camera_layouts", "masks",      "lenses",
                                                               "markers", "narration",      "voiceovers", "camera_takes"};
// The largest id accepted from an import. Below 2^53 a double holds each integer exactly, so ids
// survive JSON readers that keep numbers as doubles. The gap of 1024 leaves room for the steps
// past the highest id that check_imported_ids takes.
constexpr std::uint64_t kMaxItemId = 9007199254739968ULL;  // 2^53 - 1024

// Decides which way check_imported_ids hands out numbers: from the project-wide counter, or from a
// numbering the section has to itself.
bool shares_counter(std::string_view section) {
  return std::find(kSharedIdSections.begin(), kSharedIdSections.end(), section) != kSharedIdSections.end();
}

// The strict reading, for ids that come in from outside: a whole number from 1 to kMaxItemId. 0,
// -3, 2.5 and "7" all give none, as does an item that is no object.
std::optional<std::uint64_t> valid_id(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  auto it = item.find("id");
  if (it == item.end() || !it->is_number_integer()) return std::nullopt;
  // Read as unsigned first: a value above the signed 64-bit range would not fit the int64 read
  // further down.
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v >= 1 && v <= kMaxItemId) return v;
    return std::nullopt;
  }
  const auto v = it->get<std::int64_t>();
  // The sign is tested before the cast, since -1 as unsigned would turn into a huge number.
  if (v >= 1 && static_cast<std::uint64_t>(v) <= kMaxItemId) return static_cast<std::uint64_t>(v);
  return std::nullopt;
}

// The loose reading, for ids already stored: 0 and numbers above kMaxItemId count too, so such an
// item can still be found, changed or deleted. Only negative numbers, fractions and non-numbers
// give none.
std::optional<std::uint64_t> id_member(const json::Value& item) {
  if (!item.is_object()) return std::nullopt;
  auto it = item.find("id");
  if (it == item.end() || !it->is_number_integer()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  const auto v = it->get<std::int64_t>();
  if (v < 0) return std::nullopt;
  return static_cast<std::uint64_t>(v);
}

// Section names as words for labels and replies: "camera_takes" becomes "camera takes".
std::string spaced(std::string_view section) {
  std::string out(section);
  std::replace(out.begin(), out.end(), '_', ' ');
  return out;
}

// The items without the "id" the reads add to lists that store none.
json::Value without_ids(const json::Value& items) {
  // Works on a copy, because the caller's list is const and may still be in use.
  json::Value out = items;
  for (auto& item : out) {
    if (item.is_object()) item.erase("id");
  }
  return out;
}

// Turns the JSON list into typed items, or into the sentence that says why not. It is all or
// nothing: no partly read list gets out, so a caller can return the refusal with the project
// untouched.
template <class T>
Refd<std::vector<T>> read_items(std::string_view section, const json::Value& items) {
  if (!items.is_array()) return fmt::format("the {} don't read: a list of items is needed", section);
  auto list = json::from_value<std::vector<T>>(items);
  if (!list) return fmt::format("the {} don't read: {}", section, list.error().to_string());
  return std::move(*list);
}

// The common path of the plain lists: read, then apply one change built by `make`, the
// ProjectChange factory for that list. A list that doesn't read returns before apply_change, so
// nothing is half stored.
template <class T>
Checked store(EditorState& s, std::string_view section, const json::Value& items,
              ProjectChange (*make)(const Project&, std::vector<T>)) {
  auto list = read_items<T>(section, items);
  if (auto* why = std::get_if<std::string>(&list)) return std::move(*why);
  s.apply_change(make(s.project, std::move(std::get<std::vector<T>>(list))), s.now_ms());
  return std::nullopt;
}

}  // namespace

Refd<std::string_view> parse_section_kind(std::string_view word) {
  if (auto section = catalog::parse_timeline_section(word)) return *section;
  // The word is quoted through a JSON dump, which escapes quotes and control characters the agent
  // may have sent.
  return fmt::format("kind {} isn't one of: {}", json::Value(std::string(word)).dump(), kTimelineSections);
}

// Tests the whole candidate list, since the last rule is about the total length. set_items and
// update_item both come through here before a slice list is applied.
Checked check_slices(const EditorState& s, const std::vector<Slice>& slices) {
  const double length = s.project.source_duration_ms;
  // Volumes are factors from 0 to 2. The finite test comes first in each of these checks, so
  // infinity and NaN are refused too.
  const auto volume_ok = [](double v) { return std::isfinite(v) && v >= 0 && v <= 2; };
  for (const Slice& sl : slices) {
    // The end may pass the recording's length by 0.01 ms, which lets rounded times through: with a
    // 10000 ms source, 10000.005 passes and 10000.02 doesn't. The speed must lie between 1/24 and
    // 10.
    const bool bounds = std::isfinite(sl.source_start_ms) && sl.source_start_ms >= 0 &&
                        std::isfinite(sl.source_end_ms) && sl.source_end_ms <= length + 0.01 &&
                        std::isfinite(sl.time_scale) && sl.time_scale >= 1.0 / 24 && sl.time_scale <= 10 &&
                        volume_ok(sl.volume) && volume_ok(sl.system_volume) && volume_ok(sl.device_volume);
    if (!bounds) return std::string("a clip has invalid source bounds, speed or volume");
    if (!sl.slide) {
      // An ordinary clip plays a stretch of the source, so its start must come before its end. The
      // slide rules below don't concern it.
      if (!(sl.source_start_ms < sl.source_end_ms)) return std::string("clips must have positive source duration");
      continue;
    }
    // A slide or hold is anchored at one moment of the source, so its start and end must agree
    // within 0.01 ms and its time on screen comes from its own length. A slide must also name one
    // of the project's slides; a hold stands for itself and needs no such item.
    const bool piece_ok =
        std::isfinite(sl.slide->len_ms) && sl.slide->len_ms > 0 &&
        std::abs(sl.source_end_ms - sl.source_start_ms) <= 0.01 &&
        (sl.slide->hold || std::any_of(s.project.slides.begin(), s.project.slides.end(),
                                       [&](const SlideItem& item) { return item.id == sl.slide->id; }));
    if (!piece_ok) return std::string("a slide/hold has invalid duration, anchor or reference");
  }
  const double total = timeline::total_ms(slices);
  // Clips that each pass can still add up to too little. Less than 50 ms in total counts as empty,
  // and so does a list without clips.
  if (!std::isfinite(total) || total < 50) return std::string("the video can't be empty");
  return std::nullopt;
}

// Sends each section to its item type and change factory. Ids are not checked or given out here:
// set_items runs check_imported_ids first, while update_item and delete_item pass on lists whose
// ids come from the project.
Checked replace_list(EditorState& s, std::string_view section, const json::Value& items, const std::string& label) {
  // apply_change takes no label, so it is set on the state before any branch applies its change.
  s.pending_label = label;
  if (section == "holds") return std::string("holds are clips: change them with edit's hold, hold_length and delete operations");
  if (section == "clips") {
    // Only an array has its ids stripped. Anything else goes on as it is, so read_items can refuse
    // it with its own sentence.
    auto list = read_items<Slice>(section, items.is_array() ? without_ids(items) : items);
    if (auto* why = std::get_if<std::string>(&list)) return std::move(*why);
    auto& slices = std::get<std::vector<Slice>>(list);
    if (auto why = check_slices(s, slices)) return why;
    s.apply_change(ProjectChange::slices(s.project, std::move(slices)), s.now_ms());
    return std::nullopt;
  }
  if (section == "zooms") return store<ZoomItem>(s, section, items, &ProjectChange::zooms);
  if (section == "masks") return store<Mask>(s, section, items, &ProjectChange::masks);
  if (section == "takes") return store<TakeLabel>(s, section, items, &ProjectChange::takes);
  // The section is called lenses for agents, but the project keeps these as magnifiers.
  if (section == "lenses") return store<MagnifierItem>(s, section, items, &ProjectChange::magnifiers);
  if (section == "markers") return store<Marker>(s, section, items, &ProjectChange::markers);
  if (section == "callouts") return store<Callout>(s, section, items, &ProjectChange::callouts);
  if (section == "narration") return store<NarrationClip>(s, section, items, &ProjectChange::narration);
  if (section == "voiceovers") return store<VoiceoverTake>(s, section, items, &ProjectChange::voiceovers);
  if (section == "camera_takes") return store<CameraTake>(s, section, items, &ProjectChange::camera_takes);
  if (section == "camera_layouts") return store<LayoutItem>(s, section, items, &ProjectChange::camera_layouts);
  if (section == "volume_lines") {
    // As with clips, the ids in this list were added by the read and are not part of the stored
    // line, so they come off before reading.
    return store<VolumeLine>(s, section, items.is_array() ? without_ids(items) : items, &ProjectChange::volume_lines);
  }
  if (section == "audio_tracks") {
    return store<AudioTrackSettings>(s, section, items.is_array() ? without_ids(items) : items,
                                     &ProjectChange::audio_tracks);
  }
  if (section == "slides") {
    // A slide's picture comes in only through the slide operations, which
    // check the file; here every slide keeps the pictures it has.
    auto list = read_items<SlideItem>(section, items);
    if (auto* why = std::get_if<std::string>(&list)) return std::move(*why);
    auto& slides = std::get<std::vector<SlideItem>>(list);
    // Every slide is looked at before anything is applied, so one refused picture leaves the whole
    // list as it was.
    for (const SlideItem& next : slides) {
      const auto old = std::find_if(s.project.slides.begin(), s.project.slides.end(),
                                    [&](const SlideItem& o) { return o.id == next.id; });
      // Both pictures are compared with those of the stored slide that has the same id. A slide
      // with a new id has nothing to match, so it passes only if it names no picture at all.
      const bool same_pictures = old != s.project.slides.end() && old->image == next.image &&
                                 old->after_image == next.after_image;
      const bool no_pictures = !next.image && !next.after_image;
      if (!same_pictures && !no_pictures) {
        return fmt::format("slide {}'s picture can't change here: use update_slide with image or after_image", next.id);
      }
    }
    s.apply_change(ProjectChange::slides(s.project, std::move(slides)), s.now_ms());
    return std::nullopt;
  }
  // Reached only by a name that none of the branches above knows.
  return fmt::format("there is no list {}", section);
}

// Works in two passes: it first checks the ids that came with the list, then numbers the items
// without one, writing into `items`. It can raise the project's counter even when it ends in a
// refusal, so the caller needs a snapshot to go back to, as set_items_tool has.
Checked check_imported_ids(EditorState& s, std::string_view section, json::Value& items) {
  // These lists are passed on without any id being checked or given.
  if (section == "clips" || section == "holds" || section == "takes" || section == "volume_lines" ||
      section == "audio_tracks") {
    return std::nullopt;
  }
  const bool shared = shares_counter(section);
  if (shared) {
    // The valid ids the import brings along. An invalid one is left out here and refused by the
    // pass below.
    std::set<std::uint64_t> given;
    for (const auto& item : items) {
      if (auto id = valid_id(item)) given.insert(*id);
    }
    for (std::string_view other : kSharedIdSections) {
      // The section's own items are about to be replaced, so bringing their ids back is no clash.
      if (other == section) continue;
      const json::Value rows = section_value(s, other);
      for (const auto& row : rows) {
        // Stored rows are read with the loose id_member; a match means two items under the one
        // counter would share a number.
        if (auto id = id_member(row); id && given.count(*id)) return fmt::format("an imported id is already used by {}", other);
      }
    }
    // Moves the counter past the highest imported id, so later items can't get it again: with the
    // counter at 40 and an import that holds 57, it goes to 58.
    if (!given.empty()) s.project.next_zoom_id = std::max(s.project.next_zoom_id, *given.rbegin() + 1);
  }
  std::set<std::uint64_t> seen;
  for (const auto& item : items) {
    // A missing id is fine and gets filled in below. An id that is there but invalid is refused,
    // since replacing it silently would break what the agent refers to.
    if (!item.is_object() || !item.contains("id")) continue;
    const auto id = valid_id(item);
    if (!id) return std::string("id must be a positive safe integer below the allocation limit");
    if (!seen.insert(*id).second) return fmt::format("id {} is used twice", *id);
  }
  const std::uint64_t highest = seen.empty() ? 0 : *seen.rbegin();
  std::uint64_t next_own = 0;
  // Slides and callouts count for themselves. Starting above both the project's next number and
  // the highest imported one avoids either: if the next callout would be 4 and the import holds 9,
  // the first new one gets 10.
  if (section == "slides") next_own = std::max(Project::next_slide_id(s.project), highest + 1);
  if (section == "callouts") next_own = std::max<std::uint64_t>(callouts::next_id(s.project.callouts), highest + 1);
  for (auto& item : items) {
    // A number or string in the list has no place for an id, so it is refused here, before any
    // typed reading.
    if (!item.is_object()) return std::string("every item must be a JSON object");
    if (valid_id(item)) continue;
    if (!shared) {
      item["id"] = next_own++;
      continue;
    }
    while (seen.count(s.project.next_zoom_id)) ++s.project.next_zoom_id;
    // Taking the number also moves the counter on, so neither the next item nor another shared
    // section can get the same one.
    item["id"] = s.project.next_zoom_id++;
  }
  return std::nullopt;
}

// Changes the named fields of one item and leaves the rest. Holds and clips have their own paths;
// other sections are read as JSON, patched and stored again as a whole list.
Checked update_item(EditorState& s, std::string_view kind_word, std::uint64_t id, const json::Value& set) {
  auto kind = parse_section_kind(kind_word);
  if (auto* why = std::get_if<std::string>(&kind)) return std::move(*why);
  const std::string_view section = std::get<std::string_view>(kind);
  if (!set.is_object()) return std::string("set must be a JSON object of the fields to change");
  if (section == "holds") {
    std::optional<double> ms;
    // "seconds" is looked at first and turned into milliseconds, so 2.5 becomes 2500. "len_ms"
    // counts only when there is no numeric "seconds".
    if (auto it = set.find("seconds"); it != set.end() && it->is_number()) {
      ms = it->get<double>() * 1000;
    } else if (auto len = set.find("len_ms"); len != set.end() && len->is_number()) {
      ms = len->get<double>();
    }
    if (!ms) return std::string("a hold has one setting: seconds");
    // Holds live among the slices and not in a list, so the id is looked up in the spans of the
    // live slices before the length is set.
    const auto holds = timeline::hold_spans(s.live_slices());
    if (std::none_of(holds.begin(), holds.end(), [&](const HoldSpan& h) { return h.id == id; })) {
      return fmt::format("there is no hold {}", id);
    }
    edits::set_hold_length(s, id, timeline::hold_length(*ms));
    return std::nullopt;
  }
  if (section == "clips") {
    const auto index = s.clips.index_of(id);
    const auto shown = s.live_slices();
    // The id gives a position in the slice list. It is checked against the live slices as well,
    // because it indexes them below.
    if (!index || *index >= shown.size()) return fmt::format("there is no clip with id {}", id);
    // The clip makes a round trip through JSON: written out, patched, read back. Fields the patch
    // doesn't name keep their values, and a value of the wrong type shows up as a reading error.
    json::Value item = json::to_value(shown[*index]);
    catalog::merge_patch(item, set);
    auto slice = json::from_value<Slice>(item);
    if (!slice) return fmt::format("the clip doesn't read: {}", slice.error().to_string());
    std::vector<Slice> next(shown.begin(), shown.end());
    next[*index] = *slice;
    // The full list is checked with the changed clip in place, as the new speed or bounds may make
    // the whole video too short.
    if (auto why = check_slices(s, next)) return why;
    edits::commit(s, "Clip", ProjectChange::slices(s.project, std::move(next)));
    return std::nullopt;
  }
  json::Value items = section_value(s, section);
  json::Value* target = nullptr;
  if (items.is_array()) {
    for (auto& item : items) {
      // An item without a readable id gives none, which never equals a number, so it is skipped.
      if (id_member(item) == id) {
        target = &item;
        break;
      }
    }
  }
  if (!target) return fmt::format("there is no {} item with id {}", section, id);
  // Copied before the patch and put back after it, so a patch that holds "id" can't renumber the
  // item or make it clash with another.
  const json::Value kept = target->at("id");
  catalog::merge_patch(*target, set);
  if (target->is_object()) (*target)["id"] = kept;
  // Going through replace_list puts the patched item under the same rules as an imported list,
  // such as the one on slide pictures.
  return replace_list(s, section, items, "Edit");
}

// Four ways to delete, by where the item lives: clips and slide or hold pieces are slices,
// recorded and spoken items have their own removal, and the rest are lists stored back without the
// item.
Checked delete_item(EditorState& s, std::string_view kind_word, std::uint64_t id) {
  auto kind = parse_section_kind(kind_word);
  if (auto* why = std::get_if<std::string>(&kind)) return std::move(*why);
  const std::string_view section = std::get<std::string_view>(kind);
  const std::string only = "that's the only clip; the video can't be empty";
  if (section == "clips") {
    const auto index = s.clips.index_of(id);
    if (!index) return fmt::format("there is no clip with id {}", id);
    // A count of 0 from delete_clips is taken as its refusal to remove the last of the video.
    if (edits::delete_clips(s, {*index}) == 0) return only;
    return std::nullopt;
  }
  if (section == "holds" || section == "slides") {
    const bool holds = section == "holds";
    // Several slices may carry the same slide, so all their positions are gathered and deleted in
    // one call. A slide that is stored but placed nowhere gives the refusal below.
    std::vector<std::size_t> at;
    const auto slices = s.live_slices();
    for (std::size_t i = 0; i < slices.size(); ++i) {
      // The hold flag is compared as well as the id, so slide 3 and hold 3 are not taken for each
      // other.
      if (slices[i].slide && slices[i].slide->id == id && slices[i].slide->hold == holds) at.push_back(i);
    }
    if (at.empty()) return fmt::format("there is no {} {} in the video", holds ? "hold" : "slide", id);
    if (edits::delete_clips(s, std::move(at)) == 0) return only;
    return std::nullopt;
  }
  if (section == "narration" || section == "voiceovers" || section == "camera_takes") {
    // These keep spoken and recorded files beside the list: the editor's own
    // removal keeps those in step with it.
    const auto has = [&](const auto& list) {
      // Each removal is preceded by this test, so that an unknown id gets a sentence instead of a
      // silent success.
      return std::any_of(list.begin(), list.end(), [&](const auto& item) { return item.id == id; });
    };
    const std::uint64_t ids[] = {id};
    if (section == "narration") {
      if (!has(s.project.narration)) return fmt::format("there is no narration line {}", id);
      edits::delete_narration_lines(s, ids);
    } else if (section == "voiceovers") {
      if (!has(s.project.voiceovers)) return fmt::format("there is no voiceover take {}", id);
      edits::delete_voiceover_takes(s, ids);
    } else {
      if (!has(s.project.camera_takes)) return fmt::format("there is no camera take {}", id);
      edits::delete_camera_takes(s, ids);
    }
    return std::nullopt;
  }
  json::Value items = section_value(s, section);
  if (!items.is_array()) return std::string("nothing to delete");
  const std::size_t before = items.size();
  json::Value kept = json::Value::array();
  for (auto& item : items) {
    if (id_member(item) != id) kept.push_back(std::move(item));
  }
  // An unchanged size means no item had the id. Without this test the same list would be stored
  // again and reported as a deletion.
  if (kept.size() == before) return fmt::format("there is no {} item with id {}", section, id);
  return replace_list(s, section, kept, "Delete");
}

// Checks the arguments, then the editor, and only then touches the project. From the snapshot on,
// each way out either restores it or finishes the step, so a refused list leaves nothing behind.
Reply set_items_tool(Editor* editor, const AgentInfo& agent, const json::Value& args) {
  std::optional<std::string> section;
  if (args.is_object()) {
    auto kind = args.find("kind");
    if (kind != args.end() && kind->is_string()) {
      if (auto name = catalog::parse_timeline_section(kind->get<std::string>())) section = std::string(*name);
    }
  }
  if (!section) return bad_arguments(fmt::format("kind must be one of: {}.", kTimelineSections));
  const json::Value* given = nullptr;
  if (auto items = args.find("items"); items != args.end() && items->is_array()) given = &*items;
  if (!given) return bad_arguments("items must be a list of items (as get_items gives them).");
  if (editor) {
    // Asked before the project test, so an editor that is busy says so even when no project is
    // open.
    if (auto busy = edit_busy_check(*editor)) return *busy;
  }
  if (!editor || !editor->project) return no_project();
  EditorState& s = *editor->project;

  // Must come before check_imported_ids, which may raise the item counter: the snapshot has to
  // hold the old value.
  auto [snapshot, before] = begin_agent_step(s);
  // A copy, because ids are written into the items and the arguments are const.
  json::Value items = *given;
  if (auto why = check_imported_ids(s, *section, items)) {
    std::move(snapshot).restore(s);
    return bad_arguments(*why);
  }
  const std::string label = fmt::format("{}: {}", agent_name(agent), spaced(*section));
  // The group is closed on both outcomes, before the result is looked at, so a refusal can't leave
  // it open.
  s.begin_edit_group();
  auto failed = replace_list(s, *section, items, label);
  s.end_edit_group();
  if (failed) {
    std::move(snapshot).restore(s);
    return tool_error_text("edit_failed",
                           fmt::format("Couldn't replace the {}: {}. Nothing was changed.", spaced(*section), *failed));
  }
  if (!journal_stepped(before, s)) {
    // Nothing to keep: the counters raised for fresh ids go back too.
    std::move(snapshot).restore(s);
    return tool_reply(fmt::format("Nothing changed: the {} were already so.", spaced(*section)), nullptr);
  }
  finish_agent_step(s, label);
  agent_strip::note_agent_edit(s, agent_name(agent), label);
  const double length = timeline::total_ms(s.live_slices());
  json::Value data = json::Value::object();
  // Read back from the project and not copied from the arguments, so the agent sees the ids its
  // new items were given.
  data["items"] = section_value(s, *section);
  data["length"] = output_seconds(length);
  data["step"] = label;
  return tool_reply(fmt::format("Replaced the {} as one step (Ctrl+Z takes it back). The video is {} long.",
                                spaced(*section), format_clock_tenths(length)),
                    std::move(data));
}

}  // namespace palvoro::agents
