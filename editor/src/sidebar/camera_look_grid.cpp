#include "editor/src/sidebar/camera_look_grid.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "compositor/src/gpu/camera_face.h"
#include "compositor/src/looks/look_library.h"
#include "compositor/src/looks/looks.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/camera_timeline.h"
#include "editor/src/state/editor_state.h"
#include "platform/src/process.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/slider.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/host/window.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"

namespace palvoro::lut_studio {

namespace fs = std::filesystem;
using ui_kit::Rect;
using ui_kit::Ui;

// The host keeps the pointer and this hands out what it points to. Since `kept` is a reference
// into the host's store, the assignment on first use is what makes later calls return the same
// state.
StudioState& shared(ui_kit::Host& host) {
  auto& kept = host.get_or<std::shared_ptr<StudioState>>(ui_kit::make_id("lut-studio-shared"), nullptr);
  if (!kept) kept = std::make_shared<StudioState>();
  return *kept;
}

// A built-in never equals a file, even if their names agree. Paths are compared as written, so
// "luts/a.cube" and its absolute form count as different looks; grid_entries puts the current path
// in the list for that reason.
bool same_look(const std::optional<LutRef>& a, const std::optional<LutRef>& b) {
  if (!a || !b) return !a && !b;
  const auto *ab = a->as<LutRef::Builtin>(), *bb = b->as<LutRef::Builtin>();
  if (ab || bb) return ab && bb && ab->name == bb->name;
  // Reached only when neither side is a built-in, so both must be files here; a further kind of
  // look would need its own branch above.
  return a->as<LutRef::File>()->path == b->as<LutRef::File>()->path;
}

// For a library of /x/a.cube and /x/b.cube with luts/b.cube as the current look, the result is
// none, the built-ins, /x/a.cube and luts/b.cube. Using the stored path for the matching file lets
// same_look mark that cell and avoids listing the look twice.
std::vector<std::optional<LutRef>> grid_entries(std::span<const fs::path> library, const std::optional<LutRef>& current) {
  std::vector<std::optional<LutRef>> out;
  out.emplace_back(std::nullopt);
  for (const lut::BuiltinLook& b : lut::builtin_looks()) out.emplace_back(LutRef{LutRef::Builtin{b.id}});
  const LutRef::File* file = current ? current->as<LutRef::File>() : nullptr;
  bool matched = false;
  for (const fs::path& p : library) {
    if (file && file->path.filename() == p.filename()) {
      out.emplace_back(*current);
      matched = true;
    } else {
      out.emplace_back(LutRef{LutRef::File{p}});
    }
  }
  // A project can use a file the library does not hold; without this entry no cell would be marked
  // as the current look.
  if (file && !matched) out.emplace_back(*current);
  return out;
}

namespace {

// An empty or absolute path passes through, and so does a relative one when the project has no
// folder yet.
fs::path resolved(const std::optional<fs::path>& project_folder, const fs::path& p) {
  if (p.empty() || p.is_absolute() || !project_folder) return p;
  return *project_folder / p;
}

}  // namespace

std::shared_ptr<const Lut> lut_data(StudioState& state, const std::optional<fs::path>& project_folder,
                                    const std::optional<LutRef>& look) {
  if (!look) return nullptr;
  if (const auto* b = look->as<LutRef::Builtin>()) return lut::builtin_look(b->name);
  const fs::path path = resolved(project_folder, look->as<LutRef::File>()->path);
  // The key is the resolved path, so a relative and an absolute reference to the same spelling
  // share one table.
  if (auto it = state.lut_cache.find(path); it != state.lut_cache.end()) return it->second;
  std::shared_ptr<const Lut> table;
  if (auto read = lut::read_cube_file(path)) table = std::make_shared<const Lut>(std::move(*read));
  // The null of a failed read is stored too. The grid asks for every cell's table in each frame,
  // and would otherwise try the broken file again each time.
  state.lut_cache.emplace(path, table);
  return table;
}

// `readable` matters for files only. A built-in whose name is not known gets an empty text.
std::string look_hover(const std::optional<LutRef>& look, bool readable) {
  if (!look) return "The camera's own colours";
  if (const auto* b = look->as<LutRef::Builtin>()) {
    const lut::BuiltinLook* known = lut::find_builtin(b->name);
    return known ? fmt::format("{} \u2014 {}", known->label, known->description) : std::string();
  }
  const std::string path = look->as<LutRef::File>()->path.string();
  return readable ? path + " (.cube)" : path + " can\u2019t be read";
}

// Cells are 8 apart, and a row takes its picture, 16 for the caption and 8 to the next row. At
// width 320 with 4 columns and 13 entries, a cell is (320 - 24) / 4 = 74 wide, its picture
// round(41.6) = 42 high, and 4 rows take 4 * 66 - 8 = 256, the last gap being dropped.
GridLayout grid_layout(float width, std::size_t columns, std::size_t entries) {
  const std::size_t n = std::max<std::size_t>(columns, 1);
  GridLayout g;
  g.cell_width = std::floor((width - 8 * float(n - 1)) / float(n));
  g.picture_height = std::round(g.cell_width * 9 / 16);
  g.rows = (entries + n - 1) / n;
  g.height = g.rows ? float(g.rows) * (g.picture_height + 24) - 8 : 0;
  return g;
}

// Takes the slot's mutex itself, so the caller must not hold it. An outcome whose key is not the
// pending one changes nothing, not even the pending key, which still belongs to the newer request.
void StillSlot::finish(const std::string& for_key, std::optional<look_pictures::StillPair> pictures) {
  std::lock_guard lock(mutex);
  if (pending_key != for_key) return;  // a newer still was asked for
  pending_key.reset();
  if (!pictures) {
    // The earlier pictures stay in place, so a failed decode leaves the last good still on show;
    // the remembered key keeps still() from starting the same decode again in the next frame.
    failed_key = for_key;
    return;
  }
  failed_key.reset();
  key = for_key;
  small = std::make_shared<const look_pictures::RgbaImage>(std::move(pictures->small));
  large = std::make_shared<const look_pictures::RgbaImage>(std::move(pictures->large));
}

// Time is cut to half seconds so that small playhead moves reuse a still: 12.7 s gives floor(25.4)
// = 25, as does everything from 12.5 up to 13.0. Crop and mirror are part of the key because they
// are baked into the decoded picture.
std::string still_key(const fs::path& recording, double source_seconds, const Rect01& crop, bool mirror) {
  const double half = std::isfinite(source_seconds) ? std::floor(2 * source_seconds) : 0.0;
  // Converting a double outside the integer's range is undefined, so huge values are pinned to the
  // limits first.
  const auto index = half >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
                     : half <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                                       : std::int64_t(half);
  return fmt::format("{}|{}|{},{},{},{}|{}", recording.string(), index, crop.x, crop.y, crop.width, crop.height,
                     mirror ? 1 : 0);
}

// Never waits for a decode: it collects a finished job, starts one if needed and returns the best
// still at hand. The returned key belongs to the returned pictures, not to the wanted ones, so
// textures keyed by it are made again only when the picture really changes.
Still still(ui_kit::Host& host, const EditorState& s) {
  StudioState& state = shared(host);
  auto& standin = host.get_or<std::shared_ptr<const look_pictures::RgbaImage>>(ui_kit::make_id("lut-standin"), nullptr);
  if (!standin) standin = std::make_shared<const look_pictures::RgbaImage>(look_pictures::standin_portrait(160, 90));
  auto& standin_large =
      host.get_or<std::shared_ptr<const look_pictures::RgbaImage>>(ui_kit::make_id("lut-standin-large"), nullptr);
  if (!standin_large)
    standin_large = std::make_shared<const look_pictures::RgbaImage>(look_pictures::standin_portrait(640, 360));
  const CameraStyle& cam = s.style.camera;
  // A playhead with no source time falls back to the recording's start instead of leaving the
  // pickers without a picture.
  const double source_s = timeline::output_to_source_ms(s.live_slices(), s.playhead_ms).value_or(0) / 1000;
  const std::string key = still_key(s.recording.folder, source_s, cam.crop, cam.mirror);
  // The camera recording that covers the time, and the time in its file.
  std::optional<std::pair<fs::path, double>> source;
  for (const auto& c : s.recording.cameras)
    if (c && source_s >= c->start && source_s <= c->start + c->length) {
      // The offset into the recording is scaled by its speed to get the time in the file: with a
      // start of 10, a speed of 1.5 and a source time of 14 s, the frame is read at 6 s.
      source = {c->folder.is_absolute() ? c->folder : s.recording.folder / c->folder, (source_s - c->start) * c->speed};
      break;
    }
  std::shared_ptr<StillSlot> slot = state.stills;
  // Must come before the lock below: finish() locks the same mutex, and std::mutex cannot be
  // locked twice by one thread.
  if (std::optional<StudioState::StillRead> read = state.still_job.take())
    slot->finish(read->key, std::move(read->pictures));
  std::lock_guard lock(slot->mutex);
  if (slot->small && slot->key == key) return {slot->key, slot->small, slot->large};
  // A new decode needs a camera covering the time and a key that is neither under way nor the last
  // to fail. Without these checks each frame drawn during a decode would ask for it again. The job
  // captures its inputs by value because it outlives this frame, and wakes the window so that a
  // later frame collects the result.
  if (source && slot->pending_key != key && slot->failed_key != key) {
    // One frame's decode cannot be cut short and nothing is kept from it:
    // the quit does not wait for it.
    const bool started = state.still_job.start(
        "lut-still", AtQuit::Abandon, [] { ui_kit::Window::wake(); },
        [key, folder = source->first, t = source->second, crop = cam.crop, mirror = cam.mirror](const CancelFlag&) {
          auto pictures = look_pictures::camera_still(folder, t, crop, mirror);
          return StudioState::StillRead{key, pictures ? std::optional(std::move(*pictures)) : std::nullopt};
        });
    // If the job did not start, the key stays free and the next frame tries again.
    if (started) slot->pending_key = key;
  }
  if (slot->small) return {slot->key, slot->small, slot->large};
  return {"standin", standin, standin_large};
}

namespace {

// The texture under `id`, made again only when `key` changes. When it may
// not be made in this frame, what it showed before (none at first), and
// `stale` is set.
ui_kit::Id cached_texture(ui_kit::Host& host, ui_kit::Id id, std::uint64_t key, bool may_make,
                          const std::function<look_pictures::RgbaImage()>& make, bool* stale = nullptr) {
  struct Entry {
    std::uint64_t key = 0;
    ui_kit::Id picture = 0;
  };
  Entry* kept = host.get<Entry>(id);
  // A matching key is not enough: the host must still hold the picture, or the texture is made
  // again.
  if (kept && kept->key == key && ui_kit::find_picture(host, kept->picture)) return kept->picture;
  if (!may_make) {
    // Set but never cleared here, so one flag can gather the answer over a whole loop of cells.
    if (stale) *stale = true;
    return kept ? kept->picture : 0;
  }
  const look_pictures::RgbaImage picture = make();
  // The picture's name comes from the id and not from the key, so a cell keeps one name however
  // often its content changes.
  const ui_kit::Id made = ui_kit::set_picture(host, fmt::format("ui_kit::look-{:x}", id), int(picture.width),
                                              int(picture.height), picture.pixels);
  host.put(id, Entry{key, made});
  return made;
}

// The ring is drawn outside the picture, at most 2.5 plus half its stroke, which fits in the gap
// of 8 between columns. Selection wins over hover, whose ring fades with the animated value.
void selection_ring(Ui& ui, Rect r, bool selected, float hover) {
  if (selected) {
    ui.stroke_rect({{r.min.x - 2.5f, r.min.y - 2.5f}, {r.max.x + 2.5f, r.max.y + 2.5f}}, 8, 2, ui_kit::Color::rgb(0xFF8A5C));
  } else if (hover > 0) {
    ui.stroke_rect({{r.min.x - 1.5f, r.min.y - 1.5f}, {r.max.x + 1.5f, r.max.y + 1.5f}}, 7, 1.5f,
                   ui_kit::theme(ui).hairline.scaled(hover));
  }
}

// One cell of a picture grid: where it lies, its picture's place and how
// the pointer meets it.
struct GridCell {
  Rect cell, picture;
  ui_kit::Id id = 0;
  ui_kit::Response response;
  float hover = 0;
};
// Index 5 in 4 columns lands in column 1 of row 1, both counted from 0. `columns` must not be 0,
// which callers ensure by clamping, and must match the count given to grid_layout. `name` keeps
// the ids of different grids apart.
GridCell grid_cell(Ui& ui, Rect area, const GridLayout& g, std::size_t columns, std::size_t index, std::string_view name) {
  GridCell c;
  const float x = area.min.x + float(index % columns) * (g.cell_width + 8);
  const float y = area.min.y + float(index / columns) * (g.picture_height + 24);
  // The clickable area takes in the caption's 16 but not the gap, so a click between cells picks
  // nothing.
  c.cell = {{x, y}, {x + g.cell_width, y + g.picture_height + 16}};
  c.picture = {c.cell.min, {c.cell.max.x, c.cell.max.y - 16}};
  c.id = ui.id(fmt::format("{}-{}", name, index));
  c.response = ui.interact(c.cell, c.id, ui_kit::Sense::Click);
  c.hover = ui.host().animate_bool(ui.id(fmt::format("{}-hover-{}", name, index)), c.response.hovered, 0.12f);
  return c;
}

// The cell's name under its picture, its ring and its place for assistive
// technology, with the hover text.
void cell_caption(Ui& ui, const GridCell& c, const std::string& label, bool selected, const std::string& hover_text) {
  const ui_kit::Palette pal = ui_kit::theme(ui);
  const ui_kit::FontChoice font = ui_kit::font(1, 11);
  const ui_kit::Vec2 size = ui.measure_text(label, font);
  ui.text({c.cell.center().x - size.x / 2, c.cell.max.y - 7 - size.y / 2}, label, font,
          selected ? pal.text : pal.text_muted);
  selection_ring(ui, c.picture, selected, c.hover);
  ui_kit::AccessNode node;
  // The same id as the pointer interaction, so the accessible node and the clickable cell are one
  // element.
  node.id = c.id;
  node.role = ui_kit::Role::RadioButton;
  node.label = label;
  node.selected = selected;
  node.rect = c.cell;
  ui.access(std::move(node));
  (void)ui_kit::hover_tooltip(ui, c.response, hover_text);
}

}  // namespace

// The two optionals mean different things: an empty outer one says nothing was clicked, while a
// filled outer one with nothing inside says the "None" cell was. Callers must test the outer one
// and then assign the inner.
std::optional<std::optional<LutRef>> look_grid(Ui& ui, const EditorState& s, const std::optional<LutRef>& current,
                                               std::size_t columns) {
  ui_kit::Host& host = ui.host();
  StudioState& state = shared(host);
  const auto now = std::chrono::steady_clock::now();
  // The folder is read at most every two seconds and not in each frame, yet files dropped into it
  // turn up while the grid is open. A finished import clears the time to force a scan.
  if (!state.scanned_at || now - *state.scanned_at > std::chrono::seconds(2)) {
    state.library = look_library::scan(look_library::luts_folder());
    state.scanned_at = now;
  }
  const std::vector<std::optional<LutRef>> entries = grid_entries(state.library, current);
  const Still shown = still(host, s);
  const look_pictures::RgbaImage& picture = *shown.small;
  const std::uint64_t still_hash = std::hash<std::string>{}(shown.key);

  const float width = ui.max_rect().width();
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const GridLayout g = grid_layout(width, n, entries.size());
  const Rect area = ui.allocate({width, g.height});
  const ui_kit::Palette pal = ui_kit::theme(ui);
  std::optional<std::optional<LutRef>> clicked;
  // Grading every cell at once takes longer than a frame may: the grid
  // grades within its share of this frame, shows the plain picture in the
  // cells still waiting and goes on in the next frames.
  constexpr auto kGradingBudget = std::chrono::milliseconds(6);
  const auto started = std::chrono::steady_clock::now();
  // Made outside the budget and before the loop, so that a cell still waiting has something to
  // show.
  const ui_kit::Id plain = cached_texture(host, ui.id("look-plain"), still_hash, true, [&] { return picture; });
  bool waiting = false;
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::optional<LutRef>& look = entries[j];
    const GridCell c = grid_cell(ui, area, g, n, j, "look");
    const Rect pic = c.picture;
    const std::shared_ptr<const Lut> table = lut_data(state, s.folder, look);
    // Also true for a built-in whose name is unknown, since lut_data answers null for it as well.
    const bool unreadable = look && !table;
    const std::string key = look_pictures::look_key(look);
    const std::uint64_t texture_key =
        std::hash<std::string>{}(fmt::format("{}|{}|{}", key, still_hash, unreadable ? 1 : 0));
    // Checked before each cell, so a grade begun at 5.9 ms still runs to its end. Cells already
    // cached cost almost nothing, which lets the next frame get further down the grid.
    const bool may_grade = std::chrono::steady_clock::now() - started < kGradingBudget;
    // The slot belongs to the cell's position and the key says what it holds. The grid grades at
    // full strength with no split, whatever strength the camera uses, so the strength is not in
    // the key.
    ui_kit::Id texture = cached_texture(host, ui.id(fmt::format("look-thumb-{}", j)), texture_key, may_grade,
                                        [&] { return look_pictures::graded_image(picture, table.get(), 1, 0); }, &waiting);
    // Zero means this position has never had a picture; otherwise its previous one stays until its
    // turn comes.
    if (!texture) texture = plain;
    ui_kit::paint_picture_rounded(ui, texture, pic, 6);
    if (unreadable) {
      ui.fill_rect(pic, 6, ui_kit::Color{0, 0, 0, 150});
      ui.glyph(pic.center(), segmented::icon_glyph(0xE4E0), ui_kit::FontChoice{ui_kit::FontFamily::Icons, 14}, 0,
               pal.warning);
    }
    cell_caption(ui, c, look ? look_pictures::look_label(*look) : std::string("None"), same_look(look, current),
                 look_hover(look, !unreadable));
    if (c.response.clicked) clicked = look;
  }
  // Without this the remaining cells would stay ungraded until something else caused a frame.
  if (waiting) host.request_repaint();
  // Runs only for a clicked file. If no copy could be placed in the project, the look keeps the
  // absolute path, so the pick still takes effect.
  if (clicked && *clicked) {
    if (const auto* file = (*clicked)->as<LutRef::File>()) {
      const fs::path absolute = resolved(s.folder, file->path);
      auto stored = look_library::into_project(s.folder, absolute);
      *clicked = LutRef{LutRef::File{stored ? *stored : absolute}};
    }
  }
  return clicked;
}

// The numbers are positions in camera_looks::all_looks(), as camera_looks_grid passes its loop
// index, so reordering that list means changing these cases too.
std::optional<std::string_view> camera_look_lut(std::size_t look) {
  switch (look) {
    case 3: return "warm";
    case 6: return "cinema";
    case 7: return "mono";
    default: return std::nullopt;
  }
}

namespace {

// The light reading of the camera at the playhead: none on a slide, a held
// frame or where no analysed camera recording covers the time.
std::optional<analysis::LightSample> light_at_playhead(const EditorState& s) {
  // Both ends of a camera's range count as covered. A recording that covers the time but yields no
  // reading does not end the search; the next one is tried.
  const auto source_ms = timeline::output_to_source_ms(s.live_slices(), s.playhead_ms);
  if (!source_ms) return std::nullopt;
  const double t = *source_ms / 1000;
  for (const auto& [camera, found] : s.recording.camera_pairs()) {
    if (!found || t < camera.start || t > camera.start + camera.length) continue;
    if (auto light = compositor::light_at(*found, t - camera.start)) return light;
  }
  return std::nullopt;
}

// Rounds a gain to steps of 0.02, so 1.013 and 1.02 both give 51 and tiny changes of light do not
// redo the pictures. Infinities go to the matching limit and NaN to 0, as neither comparison holds
// for it.
std::int32_t key_step(float v) {
  const double x = std::round(double(v) * 50);
  if (!std::isfinite(x)) return x > 0 ? std::numeric_limits<std::int32_t>::max()
                                      : x < 0 ? std::numeric_limits<std::int32_t>::min() : 0;
  return std::int32_t(std::clamp(x, double(std::numeric_limits<std::int32_t>::min()),
                                 double(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

CameraLookPick camera_looks_grid(Ui& ui, const EditorState& s, std::size_t columns) {
  ui_kit::Host& host = ui.host();
  const Still shown = still(host, s);
  const std::optional<analysis::LightSample> light = light_at_playhead(s);
  // Without a reading the key holds this word, which no triple of numbers can equal, so pictures
  // made with and without light correction never share a key.
  std::string light_key = "none";
  if (light) {
    const camera_fx::LightCorrection fix = camera_fx::light_correction(*light, true);
    light_key = fmt::format("{},{},{}", key_step(fix.person_gains[0]), key_step(fix.person_gains[1]),
                            key_step(fix.person_gains[2]));
  }
  const auto current = camera_looks::matching_look(s.style.camera);
  const float width = ui.max_rect().width();
  const std::size_t n = std::max<std::size_t>(columns, 1);
  const GridLayout g = grid_layout(width, n, camera_looks::kLookCount);
  const Rect area = ui.allocate({width, g.height});
  CameraLookPick out;
  for (std::size_t i = 0; i < camera_looks::kLookCount; ++i) {
    const camera_looks::CameraLook look = camera_looks::all_looks()[i];
    const GridCell c = grid_cell(ui, area, g, n, i, "camera-look");
    // The key names the look, not its values: other camera settings leave
    // the pictures as they are.
    const std::uint64_t key =
        std::hash<std::string>{}(fmt::format("{}|{}|{}", shown.key, camera_looks::look_id(look), light_key));
    // Unlike look_grid there is no time budget: when the still or the light steps change, all the
    // looks are graded in that one frame.
    const ui_kit::Id texture =
        cached_texture(host, ui.id(fmt::format("camera-look-thumb-{}", i)), key, true, [&] {
          // Works on a copy of the camera's style, so picturing a look never changes the project.
          CameraStyle styled = s.style.camera;
          camera_looks::apply_look(look, styled);
          const auto lut_name = camera_look_lut(i);
          const std::shared_ptr<const Lut> table = lut_name ? lut::builtin_look(*lut_name) : nullptr;
          return camera_fx::look_still(*shown.small, styled, light, table.get());
        });
    ui_kit::paint_picture_rounded(ui, texture, c.picture, 6);
    const bool selected = current == look;
    cell_caption(ui, c, std::string(camera_looks::look_label(look)), selected,
                 std::string(camera_looks::look_description(look)));
    // The current look is left out because hovering it would preview no change; a click on it is
    // still reported below.
    if (c.response.hovered && !selected) out.hovered = i;
    if (c.response.clicked) out.clicked = i;
  }
  return out;
}

platform::shell::ChooserRequest import_request() {
  platform::shell::ChooserRequest r;
  r.kind = platform::shell::ChooserKind::OpenFile;
  r.title = "Import a camera look (.cube)";
  r.filters = {{"3D LUT", {"cube"}}};
  return r;
}

// The chooser stays in the shared state until poll_import takes its answer, so a second click,
// from the sheet or the sidebar, does nothing meanwhile.
void choose_file(ui_kit::Host& host) {
  StudioState& state = shared(host);
  if (!state.picker)
    state.picker = std::make_shared<PendingChooser>(PendingChooser::start(import_request(), [] { ui_kit::Window::wake(); }));
}

namespace {

// The import chooser's answer when it came: the look brought into the
// library and the project, or the toast saying why not.
struct Imported {
  std::optional<LutRef> look;
  EditorEffect toast;
};
// Hands out an answer once: whichever of show() and look_section() polls first gets it and has to
// apply both the look and the toast.
std::optional<Imported> poll_import(ui_kit::Host& host, const std::optional<fs::path>& project_folder) {
  StudioState& state = shared(host);
  if (!state.picker) return std::nullopt;
  // Keeps frames coming while the chooser is open, so that its answer is polled.
  host.request_repaint();
  auto answer = state.picker->poll();
  if (!answer) return std::nullopt;
  // Cleared before the answer is examined, so a cancelled or failed import also frees the button
  // for another try.
  state.picker.reset();
  auto chosen = PendingChooser::first(*answer);
  if (!chosen) return std::nullopt;
  auto stored = look_library::import_cube(*chosen, look_library::luts_folder(), project_folder);
  if (!stored)
    return Imported{std::nullopt, EditorEffect::toast(ToastLevel::Error, "That look can\u2019t be used",
                                                      stored.error().to_string())};
  // Makes the next look_grid scan at once, so the new file appears without the two-second wait.
  state.scanned_at.reset();
  const LutRef look{LutRef::File{*stored}};
  return Imported{look, EditorEffect::toast(ToastLevel::Success,
                                            "Added the look \u201c" + look_pictures::look_label(look) + "\u201d")};
}

// NaN is the one value unequal to itself and becomes 0; other values are cut toward zero after
// pinning the huge ones.
std::int64_t saturated(double v) {
  if (!(v == v)) return 0;
  return v >= 9.2e18 ? std::numeric_limits<std::int64_t>::max()
         : v <= -9.2e18 ? std::numeric_limits<std::int64_t>::min()
                        : std::int64_t(v);
}

}  // namespace

void open(ui_kit::Host& host) { shared(host).open = true; }
bool is_open(ui_kit::Host& host) { return shared(host).open; }

std::uint64_t preview_key(const std::optional<LutRef>& look, const std::string& still_key, double strength, double split) {
  return std::hash<std::string>{}(fmt::format("{}|{}|{}|{}", look_pictures::look_key(look), still_key,
                                              saturated(strength * 100), saturated(split * 1000)));
}

void body(Ui& ui, StudioState& state, EditorState& s) {
  ui_kit::Host& host = ui.host();
  const CameraStyle& cam = s.style.camera;
  const Still shown = still(host, s);
  const std::shared_ptr<const Lut> table = lut_data(state, s.folder, cam.lut);
  const ui_kit::Palette pal = ui_kit::theme(ui);

  // The preview: drag across it to move the divider.
  const float width = ui.max_rect().width();
  const Rect area = ui.allocate({width, width * 9 / 16});
  const ui_kit::Id area_id = ui.id("lut-preview-area");
  const ui_kit::Response r = ui.interact(area, area_id, ui_kit::Sense::ClickAndDrag);
  if (r.hovered) host.request_cursor(ui_kit::CursorShape::ResizeColumn);
  const ui_kit::Vec2 pointer = host.input().pointer;
  // The width check prevents a division by zero, and a pointer position at or below -1e5 is
  // ignored so that it cannot throw the divider to the left edge. The clamp holds the divider at
  // the rim when a drag leaves the picture.
  if ((r.clicked || r.dragged || r.pressed) && pointer.x > -1e5f && area.width() > 0)
    state.split = std::clamp((pointer.x - area.min.x) / area.width(), 0.0f, 1.0f);
  const float split = state.split;
  // A non-finite strength counts as full, and the result feeds the grading, the key and the slider
  // alike, so the three agree.
  const double strength = std::isfinite(cam.lut_intensity) ? std::clamp(double(cam.lut_intensity), 0.0, 1.0) : 1.0;
  const ui_kit::Id texture = cached_texture(host, ui.id("lut-preview"), preview_key(cam.lut, shown.key, strength, split),
                                            true, [&] {
                                              return look_pictures::graded_image(*shown.large, table.get(),
                                                                                 float(strength), split);
                                            });
  ui_kit::paint_picture_rounded(ui, texture, area, 8);
  ui.stroke_rect(area, 8, 1, pal.hairline);
  // With no look, or one that cannot be read, both sides would be the same, so the divider and its
  // captions are left out.
  if (table) {
    const float x = area.min.x + area.width() * split;
    const ui_kit::Color white = ui_kit::Color::rgb(0xFFFFFF);
    ui.line({x, area.min.y}, {x, area.max.y}, 2, white);
    const ui_kit::Vec2 handle{x, area.center().y};
    ui.circle(handle, 11, white);
    ui.glyph(handle, segmented::icon_glyph(0xE0A0), ui_kit::FontChoice{ui_kit::FontFamily::Icons, 12}, 0,
             ui_kit::Color::rgb(0x282828));
    const ui_kit::FontChoice font = ui_kit::font(2, 11);
    // Each caption goes once its side shrinks to about an eighth of the width: at a split of 0.1
    // only the look's name remains.
    if (split > 0.12f) {
      const ui_kit::Vec2 size = ui.measure_text("Original", font);
      ui.text({area.min.x + 12, area.min.y + 14 - size.y / 2}, "Original", font, white);
    }
    if (split < 0.88f) {
      const std::string name = cam.lut ? look_pictures::look_label(*cam.lut) : std::string("None");
      const ui_kit::Vec2 size = ui.measure_text(name, font);
      ui.text({area.max.x - 12 - size.x, area.min.y + 14 - size.y / 2}, name, font, white);
    }
  }
  ui_kit::AccessNode node;
  node.id = area_id;
  node.role = ui_kit::Role::Image;
  node.label = "Compare with the original";
  node.rect = area;
  ui.access(std::move(node));
  ui.allocate({1, 8});

  if (cam.lut) {
    double percent = strength * 100;
    bool moved = false;
    inspector::setting_row_with_hint(ui, "Strength", std::nullopt, [&](Ui& cell) {
      slider::SliderSpec spec;
      spec.min = 0;
      spec.max = 100;
      spec.suffix = "%";
      spec.value = &percent;
      spec.label = "Strength";
      moved = slider::show(spec, cell).changed;
      return false;
    });
    if (moved) {
      // `cam` is a read-only view into s.style, so the edit is made on a copy and handed over
      // through set_style with its label.
      Style next = s.style;
      next.camera.lut_intensity = std::clamp(percent / 100, 0.0, 1.0);
      s.set_style(std::move(next), "Look strength");
    }
  }
  ui.allocate({1, 4});
  if (auto picked = look_grid(ui, s, cam.lut, 6)) {
    Style next = s.style;
    next.camera.lut = *picked;
    // Written as a negated test so that NaN is caught along with zero and negative values; a
    // strength of 0.4 is kept. Without it a pick could leave the camera looking unchanged.
    if (next.camera.lut && !(next.camera.lut_intensity > 0)) next.camera.lut_intensity = 1;
    s.set_style(std::move(next), "Camera look");
  }
}

// Has to run in each frame, open or not, because the import's answer is taken before the open
// check and may arrive after the sheet was closed.
void show(Editor& e, Ui& ui) {
  ui_kit::Host& host = ui.host();
  StudioState& state = shared(host);
  if (e.project) {
    if (auto imported = poll_import(host, e.project->folder)) {
      if (imported->look) {
        Style next = e.project->style;
        next.camera.lut = imported->look;
        if (!(next.camera.lut_intensity > 0)) next.camera.lut_intensity = 1;
        e.project->set_style(std::move(next), "Camera look");
      }
      // Pushed for failures too, where there is no look to set and the toast is the only sign of
      // what happened.
      e.push_effect(std::move(imported->toast));
    }
  }
  if (!state.open) return;
  // Clearing the flag, and not just skipping the drawing, keeps the sheet from popping up again by
  // itself when a camera returns.
  if (!e.project || !camera_timeline::any_camera(*e.project)) {
    state.open = false;
    return;
  }
  EditorState& s = *e.project;
  namespace sheet = ui_kit::sheet;
  sheet::Sheet sh = sheet::make("lut-studio", "LUT studio");
  sh = sheet::width(
      sheet::subtitle(std::move(sh), "Colour looks for the camera. Drag across the preview to compare with the original."),
      720);
  const std::optional<fs::path> folder = look_library::luts_folder();
  enum class Act { None, Done, Import, Library };
  auto shown = sheet::show(
      sh, ui, [&](Ui& b) { body(b, state, s); },
      [&](Ui& footer) {
        Act act = Act::None;
        footer.layout(Ui::Flow::RightToLeft, Ui::Align::Center, [&](Ui& right) {
          if (ui_kit::button_ui(right, ui_kit::KitButton("Done").with_kind(ui_kit::ButtonKind::Primary)).clicked)
            act = Act::Done;
        });
        if (ui_kit::button_ui(footer, ui_kit::KitButton("Import .cube\u2026").with_icon(segmented::icon_glyph(0xE20C)))
                .clicked)
          act = Act::Import;
        // Offered only when there is a library folder, which is what makes dereferencing `folder`
        // valid in the Library branch below.
        if (folder && ui_kit::button_ui(footer, ui_kit::KitButton("Show library")
                                                    .with_icon(segmented::icon_glyph(0xE256))
                                                    .with_tooltip("Every .cube file in this folder shows in the studio"))
                          .clicked)
          act = Act::Library;
        return act;
      });
  // The footer only reports which button was clicked; the action runs after the sheet is drawn.
  // Import and Library leave the sheet open.
  const Act act = shown.footer.value_or(Act::None);
  if (act == Act::Import) choose_file(host);
  if (act == Act::Library) {
    std::error_code ec;
    fsutil::create_private_dirs(*folder, ec);  // opened all the same when it cannot be made
    (void)platform::start_detached("xdg-open", {folder->string()});
  }
  if (act == Act::Done || shown.close) state.open = false;
}

// The first button only sets the flag that show() reads; the second shares its chooser with the
// sheet's own import button.
void studio_buttons(Ui& ui, ui_kit::Host& host) {
  ui.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
    auto studio = ui_kit::KitButton("LUT studio\u2026")
                      .with_icon(segmented::icon_glyph(0xE5B8))
                      .with_tooltip("Compare colours on a large preview and manage your .cube files");
    if (ui_kit::button_ui(row, std::move(studio)).clicked) open(host);
    auto import = ui_kit::KitButton("Import .cube\u2026")
                      .with_icon(segmented::icon_glyph(0xE20C))
                      .with_tooltip("Add a 3D LUT from a grading app");
    if (ui_kit::button_ui(row, std::move(import)).clicked) choose_file(host);
  });
}

// Edits the tab's working style and sets its label in place of calling set_style. The import comes
// first so that the grid below already marks the new look; a cell clicked in the same frame then
// wins.
void look_section(Ui& ui, inspector::StyleTab& tab) {
  ui_kit::Host& host = ui.host();
  CameraStyle& cam = tab.working.camera;
  // The import chooser's answer, taken whenever it comes.
  if (auto imported = poll_import(host, tab.state.folder)) {
    if (imported->look) {
      cam.lut = imported->look;
      tab.label = "Camera look";
    }
    tab.requests.push_back(std::move(imported->toast));
  }
  inspector::section_heading(ui, "Colour");
  if (auto picked = look_grid(ui, tab.state, cam.lut, 4)) {
    cam.lut = *picked;
    if (cam.lut && !(cam.lut_intensity > 0)) cam.lut_intensity = 1;
    tab.label = "Camera colour";
  }
  ui.allocate({1, 4});
  studio_buttons(ui, host);
}

}  // namespace palvoro::lut_studio
