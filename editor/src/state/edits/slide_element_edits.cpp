#include "editor/src/state/edits/slide_element_edits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/logos.h"
#include "editor/src/state/asset_stage.h"
#include "editor/src/state/edits/edit_support.h"
#include "editor/src/state/edits/slide_element_rules.h"
#include "editor/src/state/edits/slide_issues.h"
#include "editor/src/state/editor_state.h"
#include "project/src/slides/operations.h"

namespace palvoro::edits {

namespace {

// A picture an agent's batch staged is read where it waits.
std::filesystem::path absolute_in(const EditorState& s, const std::filesystem::path& path) {
  if (s.agent_stage) {
    const std::filesystem::path waiting = projects::unstage_path(*s.agent_stage, path);
    if (waiting != path) return waiting;
  }
  if (path.is_relative() && s.folder) return *s.folder / path;
  return path;
}

// Where a new element should not go: the visible elements as drawn (with
// the shared ones) and, on the timeline, the boxes of the slide's words.
std::vector<ElementRect> occupied_regions(EditorState& s, std::uint64_t slide_id, double w, double h) {
  std::vector<ElementRect> regions;
  const SlideItem drawn = SlideItem::with_shared_elements(*find_slide(s, slide_id), slide_branding(s), std::nullopt);
  for (const auto& e : drawn.elements) {
    if (!e.hidden) regions.push_back(SlideElement::set_basis(e, w, h).rect);
  }
  if (const auto facts = slide_card_facts(s, slide_id)) {
    for (const auto& box : facts->word_boxes) {
      regions.push_back({box[0] / facts->width, box[1] / facts->height, box[2] / facts->width, box[3] / facts->height});
    }
  }
  return regions;
}

std::vector<SlideElement> rebased_elements(const EditorState& s, const SlideItem& slide) {
  const auto [w, h] = picture_pixel_size(s, slide.id);
  std::vector<SlideElement> out;
  for (const auto& e : slide.elements) out.push_back(SlideElement::set_basis(e, w, h));
  return out;
}

}  // namespace

bool reads_as_picture(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".svg") return logos::render_svg(path, 128).has_value();
  return images::load_picture(path).has_value();
}

bool select_slide_clip(EditorState& s, std::uint64_t slide_id) {
  if (s.selected.kind == SelectionKind::Clip) {
    const auto index = s.clips.index_of(s.selected.id);
    if (index && *index < s.project.slices.size() && s.project.slices[*index].is_slide() &&
        s.project.slices[*index].slide->id == slide_id)
      return true;
  }
  const auto& slices = s.project.slices;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    if (!slices[i].is_slide() || slices[i].slide->id != slide_id) continue;
    const auto id = s.clips.id_at(i);
    if (!id) return false;
    s.select_item(SelectionKind::Clip, *id);
    return true;
  }
  return false;
}

const SlideItem* find_slide(const EditorState& s, std::uint64_t slide_id) {
  const auto& slides = s.project.slides;
  auto it = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& x) { return x.id == slide_id; });
  return it == slides.end() ? nullptr : &*it;
}

SlideBrandingView slide_branding(const EditorState& s) {
  const auto& b = s.style.slide_branding;
  return SlideBrandingView{b.logo, b.include_pages, b.on_every_slide};
}

std::optional<std::uint64_t> selected_slide(const EditorState& s) {
  const auto list = s.selection_list();
  if (list.size() != 1 || list.front().kind != SelectionKind::Clip) return std::nullopt;
  const auto index = s.clips.index_of(list.front().id);
  if (!index || *index >= s.project.slices.size() || !s.project.slices[*index].is_slide()) return std::nullopt;
  const std::uint64_t id = s.project.slices[*index].slide->id;
  if (!find_slide(s, id)) return std::nullopt;
  return id;
}

bool has_selected_element(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return false;
  for (const SlideElement& x : slide->elements)
    if (!x.hidden && std::find(s.selected_elements.begin(), s.selected_elements.end(), x.id) != s.selected_elements.end())
      return true;
  return false;
}

std::optional<std::string> elements_clipboard_text(std::span<const SlideElement> elements) {
  try {
    return std::string(kElementsMarker) + json::to_compact(std::vector<SlideElement>(elements.begin(), elements.end()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Result<std::vector<SlideElement>> elements_from_clipboard(std::string_view text) {
  if (text.size() < kElementsMarker.size() || text.substr(0, kElementsMarker.size()) != kElementsMarker) {
    return fail("Not slide elements");
  }
  auto read = json::from_text<std::vector<SlideElement>>(text.substr(kElementsMarker.size()));
  if (!read) return fail(read.error().to_string());
  return std::move(*read);
}

Result<std::vector<SlideElement>> elements_for_slide(const SlideItem& slide, std::vector<SlideElement> pasted) {
  if (slide.elements.size() + pasted.size() > kMaxSlideElements) return fail("Too many elements");
  std::uint64_t max_id = 0, max_group = 0;
  for (const auto& e : slide.elements) {
    max_id = std::max(max_id, e.id);
    if (e.group) max_group = std::max(max_group, *e.group);
  }
  std::map<std::uint64_t, std::uint64_t> groups;
  for (auto& e : pasted) {
    if (max_id == std::numeric_limits<std::uint64_t>::max()) return fail("No element IDs available");
    e.id = ++max_id;
    if (e.group) {
      auto [it, fresh] = groups.try_emplace(*e.group, 0);
      if (fresh) it->second = ++max_group;
      e.group = it->second;
    }
  }
  return pasted;
}

ElementRect dropped_rect(ElementRect rect, double x, double y, std::size_t index) {
  const double step = 0.02 * static_cast<double>(index);
  rect[0] = x - rect[2] / 2 + step;
  rect[1] = y - rect[3] / 2 + step;
  return rect;
}

// ---- Over the editor state

std::optional<std::string> copy_slide_elements(const EditorState& s, std::uint64_t slide_id,
                                               std::span<const std::uint64_t> ids) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return std::nullopt;
  // The slide as drawn, so the deck's shared elements can be copied too.
  const SlideItem drawn = SlideItem::with_shared_elements(*slide, slide_branding(s), std::nullopt);
  std::vector<SlideElement> kept;
  for (const auto& e : drawn.elements) {
    if (std::find(ids.begin(), ids.end(), e.id) == ids.end()) continue;
    SlideElement copy = e;
    if (auto* pic = std::get_if<ElementPicture>(&copy.kind); pic && !pic->path.empty()) {
      pic->path = absolute_in(s, pic->path);
    }
    kept.push_back(std::move(copy));
  }
  return elements_clipboard_text(kept);
}

Result<std::filesystem::path> picture_destination(const EditorState& s, const std::filesystem::path& path) {
  if (!s.folder) return path;
  const std::filesystem::path& folder = *s.folder;
  if (fsutil::is_plain_relative(path)) return path;
  // What an agent's batch brings in waits in its stage, under the name it
  // will have once the batch commits.
  const auto* stage = s.agent_stage;
  if (stage && path.is_absolute() && fsutil::is_within(path, stage->staging())) {
    return projects::stage_picture_path(*stage, path);
  }
  if (path.is_absolute() && fsutil::is_within(path, folder)) return path.lexically_relative(folder);
  const std::filesystem::path source = absolute_in(s, path);
  if (stage) return projects::stage_picture_path(*stage, source);
  auto name = copy_picture_into(folder / "assets" / "slides", source);
  if (!name) return tl::unexpected(name.error());
  return std::filesystem::path("assets") / "slides" / *name;
}

Result<std::string> copy_picture_into(const std::filesystem::path& dir, const std::filesystem::path& source) {
  auto bytes = fsutil::read_file(source);
  if (!bytes) return tl::unexpected(bytes.error());
  if (auto made = fsutil::create_private_dirs(dir); !made) return tl::unexpected(made.error());
  const std::string stem = source.stem().string(), ext = source.extension().string();
  for (unsigned n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? stem + ext : fmt::format("{} {}{}", stem, n, ext);
    const std::filesystem::path candidate = dir / name;
    if (fsutil::exists_no_follow(candidate)) {
      // The same bytes under that name are the same picture.
      auto there = fsutil::read_file(candidate, fsutil::own_file(fsutil::kDocumentFileLimit));
      if (there && *there == *bytes) return name;
      continue;
    }
    if (auto written = fsutil::write_atomic(candidate, *bytes); !written) return tl::unexpected(written.error());
    return name;
  }
  return fail("no free name for " + source.filename().string() + " in " + dir.string());
}

namespace {

// Runs the change on the copy of the slide and keeps its moved parts right:
// all of them go when the template changed, the logo's when its place did.
void change_keeping_moved_parts(const EditorState& s, SlideItem& slide, FunctionRef<void(SlideItem&)> change) {
  const SlideBrandingView branding = slide_branding(s);
  const SlideTemplate template_before = slide.template_;
  auto logo_position = [&](const SlideItem& x) -> std::optional<LogoPosition> {
    if (auto logo = SlideItem::effective_logo(x, branding)) return logo->position;
    return std::nullopt;
  };
  const auto position_before = logo_position(slide);
  change(slide);
  if (slide.template_ != template_before) {
    slide.moved.offsets.clear();
  } else if (logo_position(slide) != position_before) {
    slide.moved.offsets.erase(SlidePart::Logo);
  }
  slide = SlideItem::normalized(std::move(slide));
}

}  // namespace

void commit_slide_change(EditorState& s, std::uint64_t slide_id, const std::string& label,
                         FunctionRef<void(SlideItem&)> change) {
  auto slides = s.project.slides;
  auto it = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& x) { return x.id == slide_id; });
  if (it == slides.end()) return;
  change_keeping_moved_parts(s, *it, change);
  if (!s.journal.group_open()) s.seal();
  s.begin_edit_group();
  commit(s, label, ProjectChange::slides(s.project, std::move(slides)));
  s.end_edit_group();
  if (!s.journal.group_open()) s.seal();
}

void edit_slide(EditorState& s, std::uint64_t slide_id, const std::string& label, FunctionRef<void(SlideItem&)> change) {
  auto slides = s.project.slides;
  auto it = std::find_if(slides.begin(), slides.end(), [&](const SlideItem& x) { return x.id == slide_id; });
  if (it == slides.end()) return;
  const double natural_before = SlideItem::reading_ms(*it);
  const bool fixed_before = it->fixed_length;
  change_keeping_moved_parts(s, *it, change);
  std::optional<double> fitted;
  // A comparison with a value that is not a number counts as a change.
  if (!(SlideItem::reading_ms(*it) == natural_before) || it->fixed_length != fixed_before) {
    const Project& p = s.project;
    fitted = SlideItem::fitted_ms(*it, p.slices, p.voiceovers, p.camera_takes, p.narration);
  }
  s.begin_edit_group();
  commit(s, label, ProjectChange::slides(s.project, std::move(slides)));
  if (fitted) commit(s, label, ProjectChange::slices(s.project, slides::with_slide_length(s.project.slices, slide_id, *fitted)));
  s.end_edit_group();
}

std::string slide_text(const SlideItem& slide, std::int64_t part, std::uint64_t row) {
  if (part == 0) return slide.title;
  if (part == 1) return slide.body;
  return row < slide.points.size() ? slide.points[row] : std::string();
}

void set_slide_text(EditorState& s, std::uint64_t slide_id, const std::string& label, std::int64_t part,
                    std::uint64_t row, const std::string& text) {
  edit_slide(s, slide_id, label, [&](SlideItem& slide) {
    if (part == 0) {
      slide.title = text;
    } else if (part == 1) {
      slide.body = text;
    } else {
      if (slide.points.size() <= row) slide.points.resize(row + 1);
      slide.points[row] = text;
    }
  });
}

void set_slide_template(SlideItem& slide, SlideTemplate kind) {
  if (slide.template_ == kind) return;
  slide.template_ = kind;
  if (kind == SlideTemplate::Points && slide.points.empty()) slide.points = {""};
}

void set_step_numbering(SlideItem& slide, bool on) {
  if (!on) {
    slide.step.reset();
  } else if (!slide.step) {
    slide.step = SlideStep{slides::new_step_id()};
  }
}

void toggle_shared_element(SlideItem& slide, std::uint64_t element_id, bool hide) {
  auto& hidden = slide.hidden_shared_elements;
  std::erase(hidden, element_id);
  if (hide) hidden.push_back(element_id);
}

Status paste_slide_elements(EditorState& s, std::uint64_t slide_id, std::string_view text) {
  auto pasted = elements_from_clipboard(text);
  if (!pasted) return tl::unexpected(pasted.error());
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("Slide does not exist");
  auto fresh = elements_for_slide(*slide, std::move(*pasted));
  if (!fresh) return tl::unexpected(fresh.error());
  // Every picture is checked and placed before anything is committed.
  for (auto& e : *fresh) {
    auto* pic = std::get_if<ElementPicture>(&e.kind);
    if (!pic || pic->path.empty()) continue;
    if (!reads_as_picture(absolute_in(s, pic->path))) return fail("Picture is missing");
    auto placed = picture_destination(s, pic->path);
    if (!placed) return tl::unexpected(placed.error());
    pic->path = *placed;
  }
  std::vector<std::uint64_t> ids;
  for (const auto& e : *fresh) ids.push_back(e.id);
  seal_unless_grouped(s);
  commit_slide_change(s, slide_id, "Paste slide elements", [&](SlideItem& target) {
    target.elements.insert(target.elements.end(), fresh->begin(), fresh->end());
  });
  seal_unless_grouped(s);
  s.selected_elements = std::move(ids);
  return {};
}

std::pair<double, double> picture_pixel_size(const EditorState& s, std::uint64_t slide_id) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (slide && slide->template_ == SlideTemplate::Page && slide->image) {
    if (auto size = images::picture_size(absolute_in(s, *slide->image)); size && size->first > 0 && size->second > 0) {
      return {static_cast<double>(size->first), static_cast<double>(size->second)};
    }
  }
  return {std::max<double>(s.style.width, 1), std::max<double>(s.style.height, 1)};
}

Result<std::uint64_t> add_slide_element(EditorState& s, std::uint64_t slide_id, ElementKind kind) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("Slide does not exist");
  if (slide->elements.size() >= kMaxSlideElements) {
    return fail(fmt::format("A slide can have at most {} elements", kMaxSlideElements));
  }
  std::uint64_t max_id = 0;
  for (const auto& e : slide->elements) max_id = std::max(max_id, e.id);
  if (max_id == std::numeric_limits<std::uint64_t>::max()) return fail("No element IDs available");
  const auto [w, h] = picture_pixel_size(s, slide_id);
  SlideElement element = SlideElement::set_basis(default_element(std::move(kind), max_id + 1), w, h);
  element.rect = free_spot(element, occupied_regions(s, slide_id, w, h));
  element.home = SlideElement::normalized(element).rect;
  if (auto* pic = std::get_if<ElementPicture>(&element.kind)) {
    if (pic->path.empty() || !reads_as_picture(absolute_in(s, pic->path))) {
      return fail("The picture is missing or unreadable");
    }
    auto placed = picture_destination(s, pic->path);
    if (!placed) return tl::unexpected(placed.error());
    pic->path = *placed;
  }
  commit_slide_change(s, slide_id, "Add slide element", [&](SlideItem& target) { target.elements.push_back(element); });
  if (select_slide_clip(s, slide_id)) s.selected_elements = {element.id};
  return element.id;
}

void delete_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids) {
  const std::vector<std::uint64_t> gone(ids.begin(), ids.end());
  commit_slide_change(s, slide_id, "Delete slide elements", [&](SlideItem& slide) {
    std::erase_if(slide.elements, [&](const SlideElement& e) { return listed(gone, e.id); });
  });
  std::erase_if(s.selected_elements, [&](std::uint64_t id) { return listed(gone, id); });
}

Result<std::vector<std::uint64_t>> duplicate_slide_elements(EditorState& s, std::uint64_t slide_id,
                                                            std::span<const std::uint64_t> ids) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("Slide does not exist");
  auto copies = duplicates_of(rebased_elements(s, *slide), ids);
  if (!copies) return tl::unexpected(copies.error());
  std::vector<std::uint64_t> made;
  for (const auto& e : *copies) made.push_back(e.id);
  commit_slide_change(s, slide_id, "Duplicate slide elements", [&](SlideItem& target) {
    target.elements.insert(target.elements.end(), copies->begin(), copies->end());
  });
  s.selected_elements = made;
  return made;
}

Status arrange_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids,
                              std::string_view name) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("Slide does not exist");
  auto next = arranged(rebased_elements(s, *slide), ids, name);
  if (!next) return tl::unexpected(next.error());
  commit_slide_change(s, slide_id, "Arrange slide elements",
                      [&](SlideItem& target) { target.elements = std::move(*next); });
  return {};
}

Status reorder_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids,
                              std::uint64_t destination) {
  const SlideItem* slide = find_slide(s, slide_id);
  if (!slide) return fail("Slide does not exist");
  auto next = reordered(slide->elements, ids, destination);
  if (!next) return tl::unexpected(next.error());
  commit_slide_change(s, slide_id, "Reorder slide elements",
                      [&](SlideItem& target) { target.elements = std::move(*next); });
  return {};
}

void select_slide_element(EditorState& s, std::uint64_t slide_id, std::uint64_t element_id, bool additive) {
  select_slide_clip(s, slide_id);
  auto& chosen = s.selected_elements;
  if (!additive) {
    chosen = {element_id};
  } else if (auto it = std::find(chosen.begin(), chosen.end(), element_id); it != chosen.end()) {
    chosen.erase(it);
  } else {
    chosen.push_back(element_id);
  }
}

void edit_slide_element(EditorState& s, std::uint64_t slide_id, std::uint64_t element_id, const std::string& label,
                        FunctionRef<void(SlideElement&)> change) {
  if (!find_slide(s, slide_id)) return;
  const auto [w, h] = picture_pixel_size(s, slide_id);
  commit_slide_change(s, slide_id, label, [&, w = w, h = h](SlideItem& slide) {
    for (auto& e : slide.elements) {
      if (e.id != element_id) continue;
      e = SlideElement::set_basis(std::move(e), w, h);
      change(e);
      return;
    }
  });
}

void nudge_slide_elements(EditorState& s, std::uint64_t slide_id, std::span<const std::uint64_t> ids, double dx,
                          double dy) {
  if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy)) return;
  if (!s.journal.group_open()) s.seal();
  s.begin_edit_group();
  for (std::uint64_t id : ids) {
    edit_slide_element(s, slide_id, id, "Nudge slide elements", [&](SlideElement& e) {
      if (e.locked) return;
      e.rect[0] += dx;
      e.rect[1] += dy;
    });
  }
  s.end_edit_group();
  if (!s.journal.group_open()) s.seal();
}

void move_width_edge(SlideElement& e, bool right_side, double d) {
  if (!std::isfinite(d)) return;
  const double width = right_side ? std::max(e.rect[2] + d, 0.03) : std::max(e.rect[2] - d, 0.03);
  if (!right_side) e.rect[0] += e.rect[2] - width;
  e.rect[2] = width;
}

void set_comes_in(SlideElement& e, ElementWhen when) {
  ComesIn& c = e.comes_in;
  const ElementWhen before = c.when;
  c.when = when;
  if (when == ElementWhen::WithSlide || when == ElementWhen::AfterWords) {
    c.delay = 0;
  } else if (when == ElementWhen::AfterDelay && !(c.delay > 0)) {
    c.delay = 1.0;
  }
  if (before == ElementWhen::WithSlide && c.motion == ElementMotion::Still) c.motion = ElementMotion::Fade;
}

void set_arrowheads(SlideElement& e, int preset) {
  if (preset < 0 || preset > 2) return;
  e.look.start_end = preset == 2 ? LineEnd::Arrow : LineEnd::Plain;
  e.look.finish_end = preset == 0 ? LineEnd::Plain : LineEnd::Arrow;
  if (std::holds_alternative<ElementLine>(e.kind) || std::holds_alternative<ElementArrow>(e.kind)) {
    if (preset == 0) e.kind = ElementLine{};
    else e.kind = ElementArrow{};
  }
}

Result<std::uint64_t> drop_picture(EditorState& s, const PictureDrop& drop) {
  s.begin_edit_group();
  auto added = add_slide_element(s, drop.slide_id, ElementPicture{drop.path});
  // A drop point that is not a number places the picture as if dropped
  // without one.
  const bool placed = drop.point && std::isfinite(drop.point->first) && std::isfinite(drop.point->second);
  if (!added || !placed) {
    s.end_edit_group();
    return added;
  }
  const auto [w, h] = picture_pixel_size(s, drop.slide_id);
  const auto [x, y] = *drop.point;
  commit_slide_change(s, drop.slide_id, "Drop picture", [&, w = w, h = h, x = x, y = y](SlideItem& slide) {
    for (auto& e : slide.elements) {
      if (e.id != *added) continue;
      e = SlideElement::set_basis(std::move(e), w, h);
      e.rect = dropped_rect(e.rect, x, y, drop.index);
      e.home = SlideElement::normalized(e).rect;
    }
  });
  s.end_edit_group();
  return added;
}

}  // namespace palvoro::edits
