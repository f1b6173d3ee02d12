// Handlers of the operations on a slide's free elements: adding, changing,
// removing and arranging them, with the element references and the named
// and relative places they share.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "base/src/unicode.h"
#include "compositor/src/cards/draw.h"
#include "compositor/src/scene/scene.h"
#include "compositor/src/scene/tone.h"
#include "editor/src/common/icon_catalogue.h"
#include "editor/src/agent/batch.h"
#include "editor/src/agent/op_words.h"
#include "editor/src/agent/slide_content.h"
#include "editor/src/state/edits/slide_defaults_edits.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/editor_state.h"
#include "project/src/timeline.h"

namespace palvoro::agents {

namespace {

constexpr std::uint64_t kSharedBit = std::uint64_t(1) << 63;
constexpr std::string_view kChooseElement = "Choose an element ID or an unambiguous name from get_timeline";

std::string_view kind_name(const ElementKind& kind) {
  static constexpr std::string_view kNames[] = {"text box", "picture", "logo", "note", "icon", "shape", "line", "arrow"};
  return kNames[kind.index()];
}

// "+12" or "12": an unsigned decimal number and nothing else.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace

Refd<std::uint64_t> element_id_on_slide(const EditorState& s, std::uint64_t slide_id, const json::Value& ref) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return std::string("Slide does not exist");
  if (ref.is_number_unsigned() || (ref.is_number_integer() && ref.get<std::int64_t>() >= 0)) {
    const auto id = ref.get<std::uint64_t>();
    for (const auto& e : slide->elements) {
      if (e.id == id) return id;
    }
    return std::string(kChooseElement);
  }
  if (!ref.is_string()) return std::string(kChooseElement);
  const std::string& text = ref.get_ref<const std::string&>();
  if (text.starts_with("shared:")) {
    const auto id = unsigned_decimal(std::string_view(text).substr(7));
    if (!id) return std::string("Invalid shared element ID");
    for (const auto& e : s.style.slide_branding.on_every_slide) {
      if (e.id == *id) return *id | kSharedBit;
    }
    return std::string("Shared element does not exist");
  }
  const std::string wanted = unicode::to_lower(text);
  std::optional<std::uint64_t> found;
  std::size_t matches = 0;
  for (const auto& e : slide->elements) {
    const std::string name(kind_name(e.kind));
    const std::string numbered = fmt::format("{} {}", name, e.id);
    bool hit = wanted == name || wanted == numbered;
    if (std::holds_alternative<ElementText>(e.kind)) hit = hit || wanted == "text" || wanted == fmt::format("text {}", e.id);
    if (hit) {
      ++matches;
      found = e.id;
    }
  }
  if (matches == 1) return *found;
  return std::string(kChooseElement);
}

namespace {

// A piece of the slide's card as fractions of the card (x, y, width, height).
std::optional<ElementRect> card_piece(EditorState& s, std::uint64_t slide_id, SlidePart part, std::string& why) {
  const auto span = timeline::slide_span(s.live_slices(), slide_id);
  if (!span) {
    why = "Slide is not on the timeline";
    return std::nullopt;
  }
  const double t = (span->start + span->end) / 2 / 1000;
  const Scene scene = s.build_scene_at(std::max<std::uint32_t>(s.style.width, 1), std::max<std::uint32_t>(s.style.height, 1));
  CardContext context;
  const SlideItem* shown = scene.slide_shown_at(t);
  const auto card = scene.slide_card_place_at(t);
  if (!shown || !card || !(card->width > 0) || !(card->height > 0)) {
    why = "Slide cannot be laid out";
    return std::nullopt;
  }
  SharedPicture picture;
  if (shown->image && shown->template_ != SlideTemplate::EndCard) {
    std::filesystem::path path = *shown->image;
    if (path.is_relative() && s.folder) path = *s.folder / path;
    picture = context.picture_full_size(path);
  }
  const auto theme = static_cast<std::uint8_t>(style_tone::card_theme(scene.style));
  const SlideCardGeometry g = cards::slide_card_geometry(context, *shown, card->width, card->height, theme, picture);
  for (const PartRegion& r : g.parts) {
    if (r.part != part) continue;
    const double cw = card->width, ch = card->height;
    return ElementRect{r.current.left / cw, r.current.top / ch, r.current.width / cw, r.current.height / ch};
  }
  why = "The target piece is not present on this slide";
  return std::nullopt;
}

}  // namespace

OpResult apply_place(EditorState& s, std::uint64_t slide_id, SlideElement& e, const json::Value& place) {
  const double w = e.rect[2], h = e.rect[3];
  if (place.is_string()) {
    std::string word = place.get<std::string>();
    std::replace(word.begin(), word.end(), '_', ' ');
    std::replace(word.begin(), word.end(), '-', ' ');
    static constexpr std::string_view kSpots[] = {"top",      "left",      "right",       "center",     "centre",
                                                  "bottom",   "top left",  "top right",   "bottom left", "bottom right"};
    if (std::find(std::begin(kSpots), std::end(kSpots), word) == std::end(kSpots)) {
      return std::string("Unknown place; use top right, bottom left, center, or {below: title}");
    }
    const auto has = [&](std::string_view part) { return word.find(part) != std::string::npos; };
    e.rect[0] = has("left") ? 0.08 : has("right") ? 0.92 - w : (1 - w) * 0.5;
    e.rect[1] = has("top") ? 0.08 : has("bottom") ? 0.92 - h : (1 - h) * 0.5;
    return std::nullopt;
  }
  if (!place.is_object()) return std::string("place must be a named position or {below/beside: target}");
  if (place.size() != 1) return std::string("Choose one relative placement");
  const auto& [key, target] = *place.items().begin();
  if (!target.is_string()) return std::string("Placement target must be a name");
  const std::string& name = target.get_ref<const std::string&>();
  ElementRect r{};  // x, y, width, height
  if (name == "title" || name == "picture") {
    std::string why;
    const auto piece = card_piece(s, slide_id, name == "title" ? SlidePart::Title : SlidePart::Picture, why);
    if (!piece) return why;
    r = *piece;
  } else {
    auto id = element_id_on_slide(s, slide_id, target);
    if (auto* why = std::get_if<std::string>(&id)) return std::move(*why);
    const SlideItem* slide = edits::find_slide(s, slide_id);
    const auto it = std::find_if(slide->elements.begin(), slide->elements.end(), [&](const SlideElement& x) {
      return x.id == std::get<std::uint64_t>(id) && !x.hidden;
    });
    if (it == slide->elements.end()) return std::string("Target element is hidden");
    r = it->rect;
  }
  if (key == "below") {
    e.rect[0] = r[0];
    e.rect[1] = r[1] + r[3] + 0.025;
  } else if (key == "beside") {
    e.rect[0] = r[0] + r[2] + 0.025;
    e.rect[1] = r[1];
  } else {
    return std::string("Use below or beside");
  }
  return std::nullopt;
}

namespace ops {

OpResult add_element(EditBatch& b, EditorState& s, const Op::AddElement& op) {
  static constexpr std::string_view kKinds[] = {"text", "picture", "logo", "note", "icon", "shape", "line", "arrow"};
  const auto at = std::find(std::begin(kKinds), std::end(kKinds), op.kind);
  if (at == std::end(kKinds)) return std::string("kind must be text, picture, logo, shape, line, arrow, note or icon");
  const std::string text = op.text.value_or("");
  ElementKind kind;
  switch (at - std::begin(kKinds)) {
    case 0: kind = ElementText{text}; break;
    case 1: {
      if (!op.path) return std::string("A picture needs an absolute path");
      if (!op.path->is_absolute()) return std::string("Picture path must be absolute");
      auto kept = keep_picture(b, s, *op.path);
      if (auto* why = std::get_if<std::string>(&kept)) return std::move(*why);
      kind = ElementPicture{std::get<std::filesystem::path>(kept)};
      break;
    }
    case 2: kind = ElementLogo{}; break;
    case 3: kind = ElementNote{text}; break;
    case 4: {
      // The icon goes by its name in the icon font's catalogue.
      const auto icon = pieces::find_icon(unicode::trim(text));
      if (!icon) return std::string("Unknown icon; search list_library slide_elements");
      std::string glyph;
      unicode::append_utf8(glyph, icon->glyph);
      kind = ElementIcon{std::move(glyph), false};
      break;
    }
    case 5: kind = ElementShape{}; break;
    case 6: kind = ElementLine{}; break;
    default: kind = ElementArrow{}; break;
  }
  Result<std::uint64_t> added = 0;
  note_new_files(b, s, [&] { added = edits::add_slide_element(s, op.slide, std::move(kind)); });
  if (!added) return added.error().to_string();
  const std::uint64_t id = *added;
  OpResult placed;
  edits::edit_slide_element(s, op.slide, id, "Add slide element", [&](SlideElement& e) {
    if (op.look) e.look = *op.look;
    if (op.comes_in) e.comes_in = *op.comes_in;
    if (op.rect) e.rect = *op.rect;
    if (op.at) {
      e.rect[0] = (*op.at)[0];
      e.rect[1] = (*op.at)[1];
    }
    if (op.place) placed = apply_place(s, op.slide, e, *op.place);
    e = SlideElement::normalized(e);
  });
  if (placed) return placed;
  b.effects.push_back(json::Value::object({{"op", "add_element"}, {"slide", op.slide}, {"id", id}}));
  return std::nullopt;
}

OpResult update_element(EditBatch& b, EditorState& s, const Op::UpdateElement& op) {
  auto ref = element_id_on_slide(s, op.slide, op.id);
  if (auto* why = std::get_if<std::string>(&ref)) return std::move(*why);
  const std::uint64_t id = std::get<std::uint64_t>(ref);
  if (!op.set.is_object()) return std::string("set must be an object");
  if (id & kSharedBit) {
    const auto hidden = op.set.find("hidden");
    if (op.set.size() != 1 || hidden == op.set.end()) {
      return std::string("On a slide, shared elements can be hidden. Change their look/content through "
                         "slide_defaults.on_every_slide.");
    }
    if (!hidden->is_boolean()) return std::string("hidden must be true or false");
    edits::commit_slide_change(s, op.slide, "Hide shared element", [&](SlideItem& x) {
      edits::toggle_shared_element(x, id & ~kSharedBit, hidden->get<bool>());
    });
    return std::nullopt;
  }
  const SlideItem* slide = edits::find_slide(s, op.slide);
  const auto old = std::find_if(slide->elements.begin(), slide->elements.end(), [&](const SlideElement& e) { return e.id == id; });
  const auto [w, h] = edits::picture_pixel_size(s, op.slide);
  json::Value value = json::to_value(SlideElement::set_basis(*old, w, h));
  // nlohmann's objects keep their keys sorted, so the members go in byte order.
  for (const auto& [key, v] : op.set.items()) {
    if (key == "id" || key == "group") return std::string("Element identity is fixed; use arrange_elements to group");
    if (key == "place") continue;
    if (key == "text") {
      value["kind"]["text"] = v;
    } else if (key == "look" || key == "comesIn") {
      if (!v.is_object()) return std::string("look and comesIn must be objects");
      for (const auto& [k, member] : v.items()) value[key][k] = member;
    } else {
      value[key] = v;
    }
  }
  auto read = json::from_value<SlideElement>(value);
  if (!read) return fmt::format("element: {}", read.error().to_string());
  SlideElement next = *read;
  if (auto place = op.set.find("place"); place != op.set.end()) {
    if (auto why = apply_place(s, op.slide, next, *place)) return why;
  }
  if (auto* pic = std::get_if<ElementPicture>(&next.kind); pic && pic->path != std::get_if<ElementPicture>(&old->kind)->path) {
    std::filesystem::path path = pic->path;
    if (path.is_relative() && s.folder) path = *s.folder / path;
    if (!edits::reads_as_picture(path)) return std::string("Picture is missing or unreadable");
    auto kept = keep_picture(b, s, path);
    if (auto* why = std::get_if<std::string>(&kept)) return std::move(*why);
    pic->path = std::get<std::filesystem::path>(kept);
  }
  edits::edit_slide_element(s, op.slide, id, "Update slide element", [&](SlideElement& e) { e = next; });
  return std::nullopt;
}

OpResult remove_element(EditBatch&, EditorState& s, const Op::RemoveElement& op) {
  std::vector<std::uint64_t> ids;
  for (const json::Value& ref : op.ids) {
    if (ref.is_number_integer() && ref.get<std::int64_t>() < 0) {
      return std::string("Hide a shared element with update_element.hidden, or remove it from "
                         "slide_defaults.on_every_slide");
    }
    auto id = element_id_on_slide(s, op.slide, ref);
    if (auto* why = std::get_if<std::string>(&id)) return std::move(*why);
    if (std::get<std::uint64_t>(id) & kSharedBit) {
      return std::string("Hide a shared element with update_element.hidden, or remove it from "
                         "slide_defaults.on_every_slide");
    }
    ids.push_back(std::get<std::uint64_t>(id));
  }
  edits::delete_slide_elements(s, op.slide, ids);
  return std::nullopt;
}

OpResult arrange_elements(EditBatch&, EditorState& s, const Op::ArrangeElements& op) {
  std::vector<std::uint64_t> ids;
  for (const json::Value& ref : op.ids) {
    auto id = element_id_on_slide(s, op.slide, ref);
    if (auto* why = std::get_if<std::string>(&id)) return std::move(*why);
    ids.push_back(std::get<std::uint64_t>(id));
  }
  Status done;
  if (op.action == "before") {
    if (!op.before) return std::string("before requires a destination element");
    auto dest = element_id_on_slide(s, op.slide, *op.before);
    if (auto* why = std::get_if<std::string>(&dest)) return std::move(*why);
    done = edits::reorder_slide_elements(s, op.slide, ids, std::get<std::uint64_t>(dest));
  } else {
    done = edits::arrange_slide_elements(s, op.slide, ids, op.action);
  }
  if (!done) return done.error().to_string();
  return std::nullopt;
}

OpResult slide_defaults(EditBatch& b, EditorState& s, const Op::SlideDefaults& op) {
  edits::ThemeChoice theme = edits::ThemeChoice::kept();
  if (op.theme.is_clear()) theme = edits::ThemeChoice::set(std::nullopt);
  if (op.theme.is_set()) {
    auto read = words::read_word<SlideTheme>("slide default theme", "paper, stage, apricot, minimal, midnight, bold; null restores automatic",
                                             op.theme.value);
    if (auto* why = std::get_if<std::string>(&read)) return std::move(*why);
    theme = edits::ThemeChoice::set(std::get<SlideTheme>(read));
  }
  SlideBranding defaults = s.style.slide_branding;
  if (op.on_every_slide) {
    std::vector<SlideElement> shared = *op.on_every_slide;
    if (shared.size() > edits::kMaxSlideElements) return std::string("Too many shared elements");
    std::set<std::uint64_t> ids;
    for (const SlideElement& e : shared) {
      if (e.id == 0 || (e.id & kSharedBit) || !ids.insert(e.id).second) {
        return std::string("Shared element IDs must be unique positive integers below 2^63");
      }
    }
    for (SlideElement& e : shared) {
      auto* pic = std::get_if<ElementPicture>(&e.kind);
      if (!pic) continue;
      if (!pic->path.is_absolute() || !edits::reads_as_picture(pic->path)) {
        return std::string("Shared pictures need a readable absolute path");
      }
      auto kept = keep_picture(b, s, pic->path);
      if (auto* why = std::get_if<std::string>(&kept)) return std::move(*why);
      pic->path = std::get<std::filesystem::path>(kept);
    }
    defaults.on_every_slide = std::move(shared);
  }
  if (op.logo.is_clear()) defaults.logo.reset();
  if (op.logo.is_set()) {
    Logo logo = op.logo.value;
    std::error_code ec;
    if (!logo.path.is_absolute() || !std::filesystem::is_regular_file(logo.path, ec)) {
      return std::string("slide_defaults.logo.path must be an absolute file path");
    }
    if (!std::isfinite(logo.size) || logo.size < 0.5 || logo.size > 2) {
      return std::string("logo size must be from 0.5 to 2; use logo_overrides.size: null to inherit");
    }
    if (auto error = edits::logo_load_error(s, logo)) return fmt::format("slide_defaults.logo: {}", error->to_string());
    auto kept = keep_picture(b, s, logo.path);
    if (auto* why = std::get_if<std::string>(&kept)) return fmt::format("slide_defaults.logo: {}", *why);
    logo.path = std::get<std::filesystem::path>(kept);
    defaults.logo = std::move(logo);
  }
  if (op.include_pages) defaults.include_pages = *op.include_pages;
  auto applied = edits::apply_slide_defaults(s, theme, std::move(defaults), op.replace_overrides);
  if (!applied) return fmt::format("slide defaults: {}", applied.error().to_string());
  const edits::SlideDefaultsSummary& sum = *applied;
  json::Value impact = json::Value::object({{"changed", sum.changed},
                                            {"theme", sum.theme},
                                            {"logo", sum.logo},
                                            {"own_theme", sum.own_theme},
                                            {"custom_logo", sum.custom_logo},
                                            {"local_placement", sum.local_placement},
                                            {"excluded_pages", sum.excluded_pages}});
  b.effects.push_back(json::Value::object(
      {{"op", "slide_defaults"}, {"impact", std::move(impact)}, {"replace_overrides", op.replace_overrides}}));
  return std::nullopt;
}

}  // namespace ops
}  // namespace palvoro::agents
