// The operations that bring media in: a video as a new part, a deck as page
// slides, a saved slide template and a frame of the recording on a slide.
// The media was prepared before the batch; these take it.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/part_place.h"
#include "editor/src/agent/replies.h"
#include "editor/src/agent/slide_content.h"
#include "editor/src/slides/saved_slides.h"
#include "editor/src/state/edits/deck_edits.h"
#include "editor/src/state/edits/recording_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/slide_template_edits.h"
#include "editor/src/state/edits/take_edits.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/templates.h"
#include "project/src/timeline.h"

namespace palvoro::agents {

namespace fs = std::filesystem;

namespace {

// The output length the take plays for in the edit.
double take_output_ms(const EditorState& s, const TakeSpan& take) {
  double total = 0;
  for (const auto& p : timeline::placed_slices(s.project.slices)) {
    const Slice& slice = p.slice;
    if (!slice.is_source()) continue;
    const double mid = (slice.source_start_ms + slice.source_end_ms) / 2;
    if (take.source_start_ms <= mid && mid < take.source_end_ms) total += p.end_ms() - p.start_ms;
  }
  return total;
}

std::string chain(const Error& e) { return e.to_string(); }

}  // namespace

std::vector<std::string> deck_files(const Op::AddDeck& op) {
  if (op.pictures && !op.path) return *op.pictures;
  if (op.path && !op.pictures) return {*op.path};
  return {};
}

OpResult deck_file_problem(const std::string& file) {
  static constexpr std::string_view kPictures[] = {"png", "jpg", "jpeg", "gif", "tif", "tiff", "bmp", "webp", "heic", "heif"};
  const fs::path path(file);
  if (!path.is_absolute()) return fmt::format("{} isn't an absolute path", file);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return fmt::format("there is no file at {}", file);
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const bool known = ext == "pdf" || std::find(std::begin(kPictures), std::end(kPictures), ext) != std::end(kPictures);
  if (!known) return fmt::format("{} isn't a PDF or a picture", file);
  return std::nullopt;
}

namespace ops {

OpResult add_video(EditBatch& b, EditorState& s, const Op::AddVideo& op) {
  const fs::path path(op.path);
  if (!path.is_absolute()) return fmt::format("{} isn't an absolute path", op.path);
  if (!import::is_video_path(path)) return fmt::format("{} isn't an .mp4, .mov or .m4v video", op.path);
  PartPlacement placement = edits::record_target(s);
  std::string where;
  if (op.part) {
    auto read = parts::resolve_part_placement(s, *op.part);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    auto& [p, text] = std::get<std::pair<PartPlacement, std::string>>(read);
    placement = std::move(p);
    where = std::move(text);
  } else {
    where = placement.kind == PartPlacement::Kind::End ? "at the end" : "after the part at the playhead";
  }
  const auto found = std::find_if(b.videos.begin(), b.videos.end(), [&](const JoinedVideo& v) { return v.path == op.path; });
  if (found == b.videos.end()) {
    if (b.dry_run) {
      report::add_note(b, fmt::format("\u201c{}\u201d would come in {} (a dry run doesn't convert it).",
                                      parts::file_part_name(path), where));
      return std::nullopt;
    }
    if (!b.videos_converted) return std::string("the video wasn't converted; retry the edit");
    return fmt::format("{} comes in once per edit", op.path);
  }
  const JoinedVideo video = *found;
  b.videos.erase(found);
  s.pending_label = "Add video";
  s.place_parts(placement, std::span<const TakeSpan>(&video.take, 1), "Add video", video.name);
  report::add_created_take(b, edits::part_label(s, video.take.id));
  const double ms = take_output_ms(s, video.take);
  const double seconds = std::isfinite(ms) ? std::round(ms) / 1000 : 0;
  report::add_note(b, fmt::format("\u201c{}\u201d came in {}: {} s.", video.name, where,
                                  json::Value(seconds).dump()));
  return std::nullopt;
}

OpResult add_deck(EditBatch& b, EditorState& s, const Op::AddDeck& op) {
  const std::vector<std::string> files = deck_files(op);
  if (files.empty()) return std::string("add_deck takes path (a PDF, or a picture) or pictures (a list of picture paths)");
  for (const std::string& file : files) {
    if (auto why = deck_file_problem(file)) return why;
  }
  double at = s.playhead_ms;
  if (op.at) {
    auto t = moment_to_ms(b.read, s, *op.at, false);
    if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
    at = std::get<double>(t);
  }
  const auto prepared =
      std::find_if(b.decks.begin(), b.decks.end(), [&](const PreparedDeck& d) { return d.files == files; });
  if (prepared == b.decks.end()) return std::string("deck was not prepared; retry the edit");
  std::optional<double> length;
  if (op.seconds) length = *op.seconds * 1000;
  auto ids = edits::insert_deck(s, prepared->deck, at, length);
  if (!ids) return fmt::format("the deck couldn't come in: {}", chain(ids.error()));
  if (prepared->deck.left_out > 0) {
    report::add_note(b, fmt::format("Only the first {} pages came in: a deck can have {} ({} left out).", ids->size(),
                                    edits::kDeckPageLimit, prepared->deck.left_out));
  }
  for (const std::uint64_t id : *ids) report::add_created(b, "add_deck", "slides", id);
  return std::nullopt;
}

OpResult add_saved_slide(EditBatch& b, EditorState& s, const Op::AddSavedSlide& op) {
  auto loaded = slide_templates::load(saved_slides::library(), op.template_id);
  if (!loaded) return fmt::format("saved template: {}", chain(loaded.error()));
  if (op.template_revision && *op.template_revision != loaded->revision) {
    return std::string(
        "The saved template changed. Read list_library slide_templates and review it before retrying.");
  }
  auto t = moment_to_ms(b.read, s, op.at, false);
  if (auto* why = std::get_if<std::string>(&t)) return std::move(*why);
  auto id = edits::insert_saved_template(s, *loaded, std::get<double>(t));
  if (!id) return fmt::format("saved template: {}", chain(id.error()));
  if (auto why = apply_slide_content(b, s, *id, op.content)) return why;
  report::add_created(b, "add_saved_slide", "slides", *id);
  json::Value effect = json::Value::object();
  effect["op"] = "add_saved_slide";
  effect["id"] = *id;
  effect["template_id"] = op.template_id;
  effect["template_revision"] = loaded->revision;
  b.effects.push_back(std::move(effect));
  return std::nullopt;
}

OpResult slide_picture_frame(EditBatch& b, EditorState& s, const Op::SlidePictureFrame& op) {
  if (b.frames.empty()) return std::string("recording frame was not prepared; retry the edit");
  const CapturedFrame frame = std::move(b.frames.front());
  b.frames.pop_front();
  const bool after = op.side == PictureSide::After;
  // The drawn frame waits in the stage under the name it takes once the
  // batch commits.
  auto kept = edits::picture_destination(s, frame.picture);
  if (!kept) return fmt::format("slide picture: {}", chain(kept.error()));
  if (auto done = edits::use_frame_on_slide(s, op.id, after, *kept); !done) {
    return fmt::format("slide picture: {}", chain(done.error()));
  }
  json::Value effect = json::Value::object();
  effect["op"] = "slide_picture_frame";
  effect["id"] = op.id;
  effect["side"] = after ? "after" : "before";
  effect["source_ms"] = frame.source_ms;
  effect["at"] = output_seconds(frame.at_ms);
  effect["size"] = json::Value::array({frame.width, frame.height});
  effect["crop"] = json::Value::array({frame.crop[0], frame.crop[1], frame.crop[2], frame.crop[3]});
  effect["privacy_masks_preserved"] = true;
  b.effects.push_back(std::move(effect));
  return std::nullopt;
}

}  // namespace ops

}  // namespace palvoro::agents
