#include "editor/src/sidebar/look_gallery.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_map>

#include "compositor/src/overlays/callout_sprites.h"
#include "editor/src/session/editor.h"
#include "editor/src/sidebar/callout_looks.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/picture.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"
#include "editor/src/cells/blocks.h"
#include "editor/src/common/context_menu.h"
#include "editor/src/common/callout_fonts.h"

namespace palvoro::callout_looks {

using ui_kit::Rect;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

constexpr GalleryLook kWords[] = {
    {CalloutLook::Label, "Pill", "A pill with a small point toward the click", "Most clicks"},
    {CalloutLook::Tooltip, "Tooltip", "A small card with a bold line and a detail line", "Onboarding and feature tours"},
    {CalloutLook::Tag, "Tag", "An Vovozez chip that hangs off the spot", "Short, punchy clips"},
    {CalloutLook::Bubble, "Bubble", "A speech bubble, like talking to the viewer", "Asides and friendly commentary"},
    {CalloutLook::Glass, "Glass", "Frosted glass that softly blurs the screen behind it", "Clean, native-looking desktop demos"},
    {CalloutLook::Sticky, "Sticky", "A tilted sticky note with a line to what it is about", "Tips and side notes"},
    {CalloutLook::Leader, "Leader", "Words on a thin line from a small dot", "Launch videos and polished tours"},
    {CalloutLook::Banner, "Banner", "A step title in the lower left corner", "Starting a new section"},
};
constexpr GalleryLook kMarks[] = {
    {CalloutLook::Ring, "Ring", "A ring on what you clicked, no words", "Many clicks in a row"},
    {CalloutLook::Spotlight, "Spotlight", "Dims the rest of the screen and puts your words beneath",
     "One thing on a busy screen"},
    {CalloutLook::Frame, "Frame", "Corner brackets around an area, with a name tab", "Panels, charts and sections"},
    {CalloutLook::Beacon, "Beacon", "A pulsing dot on the spot", "Click-here moments"},
};
constexpr GalleryLook kDrawn[] = {
    {CalloutLook::Circle, "Circle", "A marker loop drawn around the spot", "Tutorials and explainers"},
    {CalloutLook::Arrow, "Arrow", "A curved marker arrow from your words to the spot", "Pointing from a distance"},
    {CalloutLook::Underline, "Underline", "A marker swoosh drawn under the words on screen",
     "A setting, a price, a key sentence"},
    {CalloutLook::Marker, "Marker", "A highlighter stroke across the words on screen", "Numbers and words in a sentence"},
};
constexpr GalleryGroup kGroups[] = {{"Words", kWords}, {"Marks", kMarks}, {"Drawn on", kDrawn}};

// Tiles are rendered at this size and kept as the window's pictures.
constexpr std::uint32_t kRenderWidth = 176, kRenderHeight = 116;
constexpr int kTilesPerFrame = 6;

struct TileBudget {
  double frame = -1;
  int rendered = 0;
};

// The tiles rendered so far, as the window's pictures, by their settings'
// hash: at most `kKeptTiles`, the one painted longest ago let go first, so
// that a slider dragged over the look's settings does not keep a picture of
// every value it passed.
struct TilePictures {
  struct Kept {
    ui_kit::Id picture = 0;
    std::uint64_t painted = 0;  // the host's frame
  };
  std::unordered_map<std::uint64_t, Kept> tiles;
};

CalloutLook shown_look(CalloutLook look) { return look == CalloutLook::Steps ? CalloutLook::Label : look; }

float finite_or(double v, float fallback) { return std::isfinite(v) ? float(v) : fallback; }

// The caption under a tile: centred, never left of the tile, clipped to it.
void caption(Ui& ui, Rect tile, float image_h, std::string_view text, ui_kit::Color colour) {
  const ui_kit::FontChoice font = ui_kit::font(0, 12);
  const Vec2 size = ui.measure_text(text, font);
  const float x = std::max(tile.min.x, tile.center().x - size.x / 2);
  const float y = tile.min.y + image_h + (18 - size.y) / 2 + 1;
  if (x + size.x <= tile.max.x) {
    ui.text({x, y}, text, font, colour);
    return;
  }
  Ui clipped = ui.child(tile);
  clipped.set_clip(tile.intersect(ui.clip()));
  clipped.text({x, y}, text, font, colour);
}

struct TileAnswer {
  bool hovered = false, clicked = false;
  ui_kit::Response response;
};

TileAnswer tile(Ui& ui, std::string_view salt, std::string_view key, Rect r, float image_h, const LookSettings& settings,
                std::string_view name, std::string_view hover, bool current) {
  const auto p = ui_kit::theme(ui);
  const ui_kit::Response resp = ui.interact(r, ui.widget_id(salt, key), ui_kit::Sense::Click);
  const float amount = ui_kit::interaction_for(ui, resp).hover;
  const Rect image{r.min, {r.max.x, r.min.y + image_h}};
  if (ui.is_visible(r)) {
    paint_tile(ui, image, settings, 6);
    ui.stroke_rect(image, 6, 1, ui_kit::mix_color(p.hairline, p.surface_hover, amount));
    if (current)
      ui.stroke_rect({{image.min.x - 1.5f - 2, image.min.y - 1.5f - 2}, {image.max.x + 1.5f + 2, image.max.y + 1.5f + 2}},
                     7, 2, p.text);
    caption(ui, r, image_h, name, current ? p.text : ui_kit::mix_color(p.text_muted, p.text, amount));
  }
  ui.access({resp.id, ui_kit::Role::RadioButton, std::string(name), std::string(hover), current, current, !resp.enabled,
             resp.has_focus, r});
  ui_kit::hover_tooltip(ui, resp, hover);
  return {resp.hovered, resp.clicked, resp};
}

}  // namespace


namespace {
// The built-in tiles' hover texts by look, made once.
const std::vector<std::string>& hover_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out(std::size_t(CalloutLook::Marker) + 1);
    for (const GalleryGroup& g : kGroups)
      for (const GalleryLook& l : g.looks) out[std::size_t(l.look)] = look_hover_text(l);
    return out;
  }();
  return texts;
}
}  // namespace

std::string look_hover_text(const GalleryLook& look) {
  std::string good(look.good_for);
  for (char& c : good)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return ui_kit::words::in_desktop_words_owned(fmt::format("{}. Good for {}", look.description, good));
}

Rect TileGrid::tile(std::size_t i, Vec2 origin) const {
  const float x = origin.x + float(i % 4) * (width + 6), y = origin.y + float(i / 4) * (height + 18 + 6);
  return {{x, y}, {x + width, y + height + 18}};
}

float TileGrid::rows_height(std::size_t count) const {
  if (count == 0) return 0;
  const std::size_t rows = (count + 3) / 4;
  return float(rows) * (height + 18) + float(rows - 1) * 6;
}

TileGrid tile_grid(float available_width) {
  const float w = std::max(0.0f, std::floor((available_width - 18) / 4));
  return {w, std::round(w * 116 / 176)};
}

CalloutStyle built_in_style(const std::optional<CalloutStyle>& current, CalloutLook look) {
  CalloutStyle st;
  if (current) st = *current;
  st.look = look;
  return st;
}

LookSettings tile_settings(const CardStyle& base, const CalloutStyle& style, bool numbered) {
  LookSettings s;
  s.look = shown_look(style.look);
  s.dark = overlays::callouts::dark_cards(base);
  const CalloutColor colour = style.color.kind != CalloutColorKind::Auto ? style.color : base.color;
  s.choice = colour.kind;
  s.custom = colour.rgb;
  s.numbered = numbered || style.look == CalloutLook::Steps;
  s.cards.dark = s.dark;
  if (base.color.kind == CalloutColorKind::Custom) s.cards.own_colour = base.color.rgb;
  s.weight = overlays::callouts::card_weight(base.weight);
  s.padding = finite_or(base.padding, 1);
  s.corners = finite_or(base.corners, 1);
  s.shadow = finite_or(base.shadow, 1);
  return s;
}

std::uint64_t tile_hash(const LookSettings& s) {
  // FNV-1a over the fields as rendered, and the render size.
  std::uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  };
  const auto put = [&mix](auto v) { mix(&v, sizeof v); };
  put(std::uint8_t(s.look));
  put(std::uint8_t(s.dark));
  put(std::uint8_t(s.choice));
  put(s.custom);
  put(std::uint8_t(s.numbered));
  put(std::uint8_t(s.cards.dark));
  put(std::uint8_t(s.cards.own_colour.has_value()));
  put(s.cards.own_colour.value_or(0));
  put(s.weight);
  put(s.padding);
  put(s.corners);
  put(s.shadow);
  put(kRenderWidth);
  put(kRenderHeight);
  return h;
}

void paint_tile(Ui& ui, Rect rect, const LookSettings& settings, float radius) {
  ui_kit::Host& host = ui.host();
  const std::uint64_t hash = tile_hash(settings);
  TilePictures& kept = host.get_or<TilePictures>(ui_kit::make_id("callout-tile-pictures", 0), TilePictures{});
  auto found = kept.tiles.find(hash);
  if (found == kept.tiles.end()) {
    TileBudget& budget = host.get_or<TileBudget>(ui_kit::make_id("callout-tile-budget", 0), TileBudget{});
    if (budget.frame != host.time()) budget = {host.time(), 0};
    const auto p = ui_kit::theme(ui);
    if (budget.rendered >= kTilesPerFrame) {
      host.request_repaint();
      ui.fill_rect(rect, radius, p.sunken);
      return;
    }
    auto fonts = pieces::callout_fonts();
    if (!fonts) {
      host.request_repaint_after(0.1);
      return;
    }
    const TileImage img = cards::render_look_preview(*fonts->second, settings, kRenderWidth, kRenderHeight);
    fonts.reset();
    ++budget.rendered;
    if (img.width == 0 || img.height == 0 || img.rgba.size() < std::size_t(img.width) * img.height * 4) return;
    if (kept.tiles.size() >= kKeptTiles) {
      // Makes room: the tile painted longest ago, unless every kept one
      // shows in this frame.
      auto oldest = std::min_element(kept.tiles.begin(), kept.tiles.end(),
                                     [](const auto& a, const auto& b) { return a.second.painted < b.second.painted; });
      if (oldest->second.painted != host.frame_count()) {
        ui_kit::remove_picture(host, oldest->second.picture);
        kept.tiles.erase(oldest);
      }
    }
    const ui_kit::Id id = ui_kit::set_picture(host, tile_picture_name(hash), int(img.width), int(img.height),
                                              std::span<const std::uint8_t>(img.rgba.data(), img.rgba.size()));
    if (!id) return;
    found = kept.tiles.emplace(hash, TilePictures::Kept{id, 0}).first;
  }
  found->second.painted = host.frame_count();
  // Cropped to cover the rectangle.
  const float s = std::max(rect.width() / float(kRenderWidth), rect.height() / float(kRenderHeight));
  if (!(s > 0)) return;
  const float u = rect.width() / (float(kRenderWidth) * s), v = rect.height() / (float(kRenderHeight) * s);
  ui_kit::paint_picture_rounded(ui, found->second.picture, rect, radius, ui_kit::kAllCorners, {(1 - u) / 2, (1 - v) / 2},
                                {(1 + u) / 2, (1 + v) / 2});
}

std::string tile_picture_name(std::uint64_t hash) { return fmt::format("callout-tile-{:016x}", hash); }

LookPick gallery(Ui& ui, std::string_view salt, const CardStyle& base, const std::optional<CalloutStyle>& current,
                 bool numbered, bool with_saved) {
  LookPick answer;
  const auto p = ui_kit::theme(ui);
  const float W = ui_kit::available_width(ui);
  const TileGrid grid = tile_grid(W);
  ui_kit::Host& host = ui.host();
  bool& was_down = host.get_or<bool>(ui.id(fmt::format("{}-secondary", salt)), false);
  const bool secondary_pressed = host.input().secondary_down && !was_down;
  was_down = host.input().secondary_down;

  const std::vector<CalloutStyle> saved = with_saved ? saved_styles() : std::vector<CalloutStyle>{};
  if (!saved.empty()) {
    inspector::section_heading(ui, "Your styles");
    const Rect area = ui.allocate({W, grid.rows_height(saved.size())});
    for (std::size_t i = 0; i < saved.size(); ++i) {
      const CalloutStyle& st = saved[i];
      const bool on = current && *current == st;
      const TileAnswer t = tile(ui, salt, fmt::format("saved-{}", i), grid.tile(i, area.min), grid.height,
                                tile_settings(base, st, numbered), st.name, st.name + " · right-click to delete", on);
      if (t.hovered) answer.hovered = st;
      if (t.clicked) answer.picked = st;
      pieces::context_menu(ui, t.response, secondary_pressed, 180, [&](Ui& menu) {
        if (ui_kit::menu::item(ui_kit::menu::MenuItem("Delete this style"), menu).clicked) {
          answer.remove = st.name;
          return true;
        }
        return false;
      });
    }
    ui.allocate({1, std::max(0.0f, 4 - ui.spacing().y)});
  }

  for (const GalleryGroup& group : kGroups) {
    const Rect head = ui.allocate({W, 18});
    const ui_kit::FontChoice font = ui_kit::font(2, 12);
    ui.text({head.min.x, head.center().y - ui.measure_text(group.name, font).y / 2}, group.name, font, p.text_secondary);
    const Rect area = ui.allocate({W, grid.rows_height(group.looks.size())});
    for (std::size_t i = 0; i < group.looks.size(); ++i) {
      const GalleryLook& look = group.looks[i];
      const std::string& hover = hover_texts()[std::size_t(look.look)];
      const CalloutStyle st = built_in_style(current, look.look);
      const bool on = current && shown_look(current->look) == look.look;
      const TileAnswer t = tile(ui, salt, fmt::format("look-{}", int(look.look)), grid.tile(i, area.min), grid.height,
                                tile_settings(base, st, numbered), look.name, hover, on);
      if (t.hovered) answer.hovered = st;
      if (t.clicked) answer.picked = st;
    }
    ui.allocate({1, std::max(0.0f, 2 - ui.spacing().y)});
  }
  return answer;
}

void delete_saved_style(std::string_view name, std::vector<EditorEffect>& requests) {
  // A file that could not be written keeps the style out of this session
  // only; saying it was deleted would not hold at the next start.
  if (const auto error = delete_style(name))
    requests.push_back(EditorEffect::toast(ToastLevel::Warning,
                                           fmt::format("Deleted the style “{}” for this session only", name), *error));
  else
    requests.push_back(EditorEffect::toast(ToastLevel::Info, fmt::format("Deleted the style “{}”", name)));
}

}  // namespace palvoro::callout_looks
