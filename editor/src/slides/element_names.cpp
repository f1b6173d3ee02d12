#include "editor/src/slides/element_names.h"

#include <algorithm>
#include <utility>

#include "editor/src/choosers/dialogs.h"
#include "editor/src/slides/icon_picker.h"
#include "editor/src/state/edits/batch_edits.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/style_field_edits.h"
#include "editor/src/session/file_choice.h"
#include "editor/src/cells/icon_names.h"

namespace palvoro::slide_elements {

namespace {

constexpr std::string_view kStarGlyph = "\xee\x91\xaa";  // U+E46A

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The first line of words that is not blank, cut to 28 characters.
std::optional<std::string> words_label(std::string_view words) {
  while (!words.empty()) {
    const auto nl = words.find('\n');
    const std::string_view line = trim(words.substr(0, nl));
    if (!line.empty()) {
      std::size_t bytes = 0, chars = 0;
      while (bytes < line.size() && chars < 28) {
        const auto lead = static_cast<unsigned char>(line[bytes]);
        bytes += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++chars;
      }
      bytes = std::min(bytes, line.size());
      std::string out(line.substr(0, bytes));
      if (bytes < line.size()) out += "…";
      return out;
    }
    if (nl == std::string_view::npos) break;
    words.remove_prefix(nl + 1);
  }
  return std::nullopt;
}

const std::string* words_of(const SlideElement& e) {
  if (const auto* t = std::get_if<ElementText>(&e.kind)) return &t->text;
  if (const auto* n = std::get_if<ElementNote>(&e.kind)) return &n->text;
  return nullptr;
}

}  // namespace

std::string_view kind_label(const SlideElement& e) {
  switch (e.kind.index()) {
    case 0: return "Text box";
    case 1: return "Picture";
    case 2: return "Logo";
    case 3: return "Note";
    case 4: return "Icon";
    case 5:
      switch (e.look.shape) {
        case ShapeKind::Circle: return "Circle";
        case ShapeKind::Pill: return "Pill";
        default: return "Box";
      }
    case 6: return "Line";
    default: return "Arrow";
  }
}

char32_t kind_glyph(const SlideElement& e) {
  constexpr char32_t glyphs[8] = {0xE48A, 0xE2CA, 0xE606, 0xE348, 0xE46A, 0xEC5E, 0xE6D2, 0xE092};
  return glyphs[std::min<std::size_t>(e.kind.index(), 7)];
}

std::string element_label(const SlideElement& e, std::span<const SlideElement> all) {
  if (const std::string* words = words_of(e))
    if (auto label = words_label(*words)) return *label;
  if (const auto* icon = std::get_if<ElementIcon>(&e.kind))
    if (auto named = icons::label_for_glyph(icon->glyph)) return *named + " icon";
  const std::string_view name = kind_label(e);
  std::size_t count = 0, position = 0;
  for (const SlideElement& other : all) {
    if (kind_label(other) != name) continue;
    ++count;
    if (other.id == e.id) position = count;
  }
  if (count < 2 || position == 0) return std::string(name);
  return std::string(name) + " " + std::to_string(position);
}

namespace {

void report(Editor& e, const Result<std::uint64_t>& added) {
  if (!added) e.push_effect(EditorEffect::toast(ToastLevel::Warning, added.error().to_string(), std::nullopt, 4.5));
}

void ask_picture(Editor& e, std::uint64_t slide_id, std::optional<std::uint64_t> element_id) {
  FileChoice choice{FileChoicePurpose::ElementPicture, dialogs::choose_picture(e.wake), std::nullopt, false, slide_id, 0,
                    std::nullopt, {}};
  if (element_id) choice.index = std::size_t(*element_id);
  (void)session::ask(e, std::move(choice));
}

}  // namespace

void add_element(Editor& e, std::uint64_t slide_id, std::size_t position) {
  if (!e.project || position >= kAddableKinds) return;
  EditorState& s = *e.project;
  ElementKind kind;
  switch (position) {
    case 0: kind = ElementText{}; break;
    case 1: return ask_picture(e, slide_id, std::nullopt);
    case 2: kind = ElementShape{}; break;
    case 3: kind = ElementArrow{}; break;
    case 4: kind = ElementIcon{std::string(kStarGlyph), false}; break;
    case 5: kind = ElementLine{}; break;
    case 6: kind = ElementNote{"", CalloutLook::Sticky}; break;
    default: kind = ElementLogo{}; break;
  }
  const bool typed = std::holds_alternative<ElementText>(kind) || std::holds_alternative<ElementNote>(kind);
  const Result<std::uint64_t> added = edits::add_slide_element(s, slide_id, std::move(kind));
  report(e, added);
  // Words and notes open for typing at once.
  if (added && typed) s.typing_request = std::pair{slide_id, *added};
}

void take_chosen_picture(Editor& e, std::uint64_t slide_id, std::optional<std::uint64_t> element_id,
                         const std::filesystem::path& path) {
  if (!e.project) return;
  EditorState& s = *e.project;
  if (!element_id) return report(e, edits::add_slide_element(s, slide_id, ElementPicture{path}));
  auto kept = edits::readable_picture_path(s, path);
  if (!kept) {
    e.push_effect(EditorEffect::toast(ToastLevel::Warning, kept.error().to_string(), std::nullopt, 4.5));
    return;
  }
  auto stored = edits::picture_destination(s, *kept);
  if (!stored) {
    e.push_effect(EditorEffect::toast(ToastLevel::Warning, stored.error().to_string(), std::nullopt, 4.5));
    return;
  }
  edits::seal_unless_grouped(s);
  edits::edit_slide_element(s, slide_id, *element_id, "Replace picture", [&](SlideElement& el) {
    if (auto* pic = std::get_if<ElementPicture>(&el.kind)) pic->path = *stored;
  });
  edits::seal_unless_grouped(s);
}

void replace_picture(Editor& e, std::uint64_t slide_id, std::uint64_t element_id) {
  ask_picture(e, slide_id, element_id);
}

void show_on_every_slide(Editor& e, std::uint64_t slide_id, std::uint64_t element_id) {
  if (e.project) show_on_every_slide(*e.project, slide_id, element_id, e.effects);
}

void show_on_every_slide(EditorState& s, std::uint64_t slide_id, std::uint64_t element_id,
                         std::vector<EditorEffect>& out) {
  const SlideItem* slide = edits::find_slide(s, slide_id);
  if (!slide) return;
  const auto found = std::find_if(slide->elements.begin(), slide->elements.end(),
                                  [&](const SlideElement& x) { return x.id == element_id; });
  if (found == slide->elements.end()) return;
  const auto [w, h] = edits::picture_pixel_size(s, slide_id);
  SlideElement shared = SlideElement::set_basis(*found, w, h);
  Style next = s.style;
  auto& list = next.slide_branding.on_every_slide;
  std::uint64_t largest = 0;
  for (const SlideElement& x : list) largest = std::max(largest, x.id);
  shared.id = largest + 1;
  list.push_back(std::move(shared));
  {
    if (!s.journal.group_open()) s.seal();
    edits::EditGroup group(s);
    s.set_style(std::move(next), "Show on every slide");
    const std::uint64_t ids[] = {element_id};
    edits::delete_slide_elements(s, slide_id, ids);
  }
  out.push_back(EditorEffect::edit_notice("It's on every slide now"));
}

}  // namespace palvoro::slide_elements
