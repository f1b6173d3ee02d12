#include "editor/src/sidebar/callouts_tab.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>

#include "base/src/unicode.h"
#include "compositor/src/overlays/callout_sprites.h"
#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/callout_colors.h"
#include "editor/src/sidebar/callout_pickers.h"
#include "editor/src/sidebar/look_gallery.h"
#include "editor/src/sidebar/selection.h"
#include "editor/src/sidebar/zoom_tab.h"
#include "editor/src/state/edits/callout_edits.h"
#include "project/src/callout_words.h"
#include "project/src/timeline.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/mesh.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/toggle.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "editor/src/common/texts.h"
#include "editor/src/cells/tiles.h"

namespace palvoro::callouts_tab {

using inspector::StyleTab;
using ui_kit::Rect;
using ui_kit::Ui;

std::vector<CalloutRow> rows(const EditorState& state) {
  const auto slices = state.live_slices();
  const Project& p = state.project;
  const CalloutLook shared = state.style.cards.look;
  std::vector<CalloutRow> out;
  for (const Callout& c : p.callouts) {
    CalloutRow r;
    r.kind = SelectionKind::Callout;
    r.id = c.id;
    const std::string words = callouts::display_text(c.text);
    r.label = unicode::trim(words).empty() ? pieces::callout_look_name(c.look.value_or(shared)) : words;
    const auto span = Callout::output_span(c, slices);
    r.start_ms = span ? span->start : timeline::source_to_output_ms_or_next(slices, c.source_start_ms);
    r.off = c.disabled;
    r.color = c.color;
    r.numbered = Callout::is_numbered(c, shared);
    r.look = overlays::callouts::resolve_style(state.style.cards, c);
    out.push_back(std::move(r));
  }
  for (const Mask& m : p.masks)
    out.push_back({SelectionKind::Mask, m.id, std::string(selection::mask_kind_name(m.kind)),
                   timeline::source_to_output_ms_or_next(slices, m.source_start_ms), m.disabled,
                   selection::mask_kind_glyph(m.kind), {}, false, std::nullopt});
  for (const MagnifierItem& g : p.magnifiers)
    out.push_back({SelectionKind::Loupe, g.id, fmt::format("Loupe {:.1f}×", g.magnification),
                   timeline::source_to_output_ms_or_next(slices, g.source_start_ms), g.disabled, 0xE30C, {}, false, std::nullopt});
  std::stable_sort(out.begin(), out.end(), [](const CalloutRow& a, const CalloutRow& b) { return a.start_ms < b.start_ms; });
  return out;
}

double row_playhead_ms(double start_ms, double total_ms) {
  const double t = std::isfinite(start_ms) ? start_ms + 400 : 0;
  return std::clamp(t, 0.0, std::max(0.0, total_ms));
}

std::string callout_count(std::string_view verb, std::size_t n) {
  return fmt::format("{} {} callout{}", verb, n, n == 1 ? "" : "s");
}

std::size_t suggestion_count(const EditorState& state) {
  if (!state.style.cards.suggest) return 0;
  return edits::click_callout_drafts(state).size();
}

std::string ready_title(std::size_t n) { return fmt::format("{} callout{} ready", n, n == 1 ? "" : "s"); }

namespace {

void seal(EditorState& s) {
  if (!s.journal.group_open()) s.seal();
}

// The count of the ready card is worked out again only when the project,
// the look or the recording changed.
struct ReadyCount {
  std::uint64_t edit = ~0ull, project = ~0ull, session = ~0ull;
  std::size_t clicks = 0, callouts = 0;
  std::size_t n = 0;
};

std::size_t ready_count(Ui& ui, const EditorState& state) {
  if (!state.style.cards.suggest) return 0;
  ReadyCount& kept = ui.host().get_or<ReadyCount>(ui_kit::make_id("callout-ready-count", 0), ReadyCount{});
  const ReadyCount now{state.edit_revision, state.project_revision, state.session_number,
                       state.recording.clicks.size(), state.project.callouts.size(), kept.n};
  if (now.edit != kept.edit || now.project != kept.project || now.session != kept.session ||
      now.clicks != kept.clicks || now.callouts != kept.callouts) {
    kept = now;
    kept.n = suggestion_count(state);
  }
  return kept.n;
}

void ready_card(Ui& ui, StyleTab& tab, Editor& e, std::size_t n) {
  const auto p = ui_kit::theme(ui);
  const float W = ui_kit::available_width(ui);
  ui_kit::PainterSlot slot(ui);
  Rect frame{};
  ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& outer) {
    const Rect top = outer.allocate({W, 12});
    Ui inner = outer.child({{top.min.x + 12, top.max.y}, {top.max.x - 12, top.max.y + 100000}});
    inner.set_spacing({6, 4});
    inner.allocate({W - 24, 0});
    ui_kit::wrapped_text(inner, ready_title(n), ui_kit::FontChoice{ui_kit::FontFamily::SemiBold, 13}, p.text);
    ui_kit::wrapped_text(inner, "Written from what you clicked. You can change any of them.", ui_kit::font(0, 12),
                         p.text_secondary);
    inner.allocate({1, 2});
    inner.layout(Ui::Flow::LeftToRight, Ui::Align::Center, [&](Ui& row) {
      row.set_spacing({6, 6});
      if (ui_kit::button_ui(row, ui_kit::KitButton("Add all").with_icon(segmented::icon_glyph(0xE6A2))).clicked) {
        const std::size_t m = edits::add_click_callouts(*e.project);
        tab.requests.push_back(EditorEffect::edit_notice(callout_count("Added", m)));
      }
      if (ui_kit::button_ui(row, ui_kit::KitButton("Not now")).clicked) {
        // The inspector commits the working look as one step under this label.
        tab.working.cards.suggest = false;
        tab.label = "Hide callout suggestions";
      }
    }, "callout-ready-buttons");
    outer.allocate({W, inner.used().height() + 12});
    frame = outer.used();
    frame.max.x = frame.min.x + W;
  });
  slot.paint_behind(ui, [&](Ui& f) {
    f.fill_rect(frame, 10, ui_kit::Color{36, 19, 13, 36});
    f.stroke_rect(frame, 10, 1, ui_kit::Color{128, 69, 46, 128});
  });
  ui.allocate({1, std::max(0.0f, 4 - ui.spacing().y)});
}

using inspector::Tile;
using inspector::button_flow;

void add_card(Ui& ui, StyleTab& tab, Editor& e) {
  const std::size_t n = e.project ? ready_count(ui, *e.project) : 0;
  if (n > 0) ready_card(ui, tab, e, n);
  inspector::section_heading(ui, "Add at the playhead");
  add_menu_items(ui, tab.requests);
  if (n > 0) return;
  // Callouts written from the recorded clicks come in through the
  // editor's command; the button asks for it.
  static constexpr Tile kWrite[] = {
      {"Write callouts from my clicks", 0xE6A2, "A label for each click, like “Click Publish”, written from the recording"}};
  if (button_flow(ui, kWrite, 6)) tab.requests.push_back(EditorEffect::run(EditorCommand::of(CommandTag::AddCallouts)));
}

void number_steps_row(Ui& ui, StyleTab& tab, Editor& e) {
  const auto& list = tab.state.project.callouts;
  if (std::none_of(list.begin(), list.end(), [](const Callout& c) { return c.click_ms.has_value(); })) return;
  bool on = edits::every_click_callout_numbered(list, tab.state.style.cards.look);
  const bool was = on;
  inspector::setting_row_with_hint(ui, "Number the steps",
                                   std::string_view("1, 2, 3… on the callouts for your clicks, in order"), [&](Ui& cell) {
                                     ui_kit::Toggle t;
                                     t.on = &on;
                                     t.accessibility_label = "Number the steps";
                                     return ui_kit::toggle(cell, t).changed;
                                   });
  if (on == was || !e.project) return;
  std::vector<Callout> next = list;
  for (Callout& c : next)
    if (!on || c.click_ms) c.number = on;
  edits::set_callouts(*e.project, std::move(next), on ? "Number the steps" : "Take the numbers off");
  seal(*e.project);
}

void video_style(Ui& ui, StyleTab& tab, Editor& e) {
  CardStyle& cards = tab.working.cards;
  inspector::heading_with_info(ui, "Video style", "For new callouts");
  ui.allocate({1, std::max(0.0f, 2 - ui.spacing().y)});
  // The current look as the gallery compares it: the shared colour and
  // line at size 1, the step look shown as the pill.
  CalloutStyle current;
  current.look = cards.look == CalloutLook::Steps ? CalloutLook::Label : cards.look;
  current.color = cards.color;
  current.line = cards.line;
  const auto& list = tab.state.project.callouts;
  const bool on_clicks = std::any_of(list.begin(), list.end(), [](const Callout& c) { return c.click_ms.has_value(); });
  const bool numbered = cards.look == CalloutLook::Steps ||
                        (on_clicks && std::all_of(list.begin(), list.end(), [&](const Callout& c) {
                          return !c.click_ms || Callout::is_numbered(c, tab.state.style.cards.look);
                        }));
  // A saved style brings its colour, line and size factor with it.
  const auto apply = [](CardStyle& to, const CalloutStyle& picked) {
    to.look = picked.look == CalloutLook::Steps ? CalloutLook::Label : picked.look;
    if (picked.name.empty()) return;
    to.color = picked.color;
    to.line = picked.line;
    if (picked.line_end) to.line_end = *picked.line_end;
    const double factor = std::isfinite(picked.size) ? picked.size : 1.0;
    const double now = std::isfinite(to.size) ? to.size : 1.0;
    to.size = std::clamp(factor * now, 0.6, 1.8);
  };
  const callout_looks::LookPick pick = callout_looks::gallery(ui, "video-style", cards, current, numbered, true);
  if (pick.remove) callout_looks::delete_saved_style(*pick.remove, tab.requests);
  if (pick.picked) {
    apply(cards, *pick.picked);
    tab.label = "Callout style";
  } else if (pick.hovered) {
    Style preview = tab.working;
    apply(preview.cards, *pick.hovered);
    if (!(preview.cards == cards)) tab.preview = std::move(preview);
  }
  inspector::setting_row_with_hint(ui, "Size", std::nullopt, [&](Ui& cell) {
    const auto size = callout_looks::size_choice(cell, std::isfinite(cards.size) ? cards.size : 1.0);
    if (size) cards.size = *size, tab.label = "Callout size";
    return size.has_value();
  });
  inspector::setting_row_with_hint(ui, "Colour", std::string_view("Auto turns light or dark with the theme"), [&](Ui& cell) {
    const auto picked = callout_colors::pick(cell, "video-color", cards.color);
    if (picked && !(*picked == cards.color)) cards.color = *picked, tab.label = "Callout colour";
    return picked.has_value();
  });
  number_steps_row(ui, tab, e);
  inspector::section_heading(ui, "Theme");
  const std::uint8_t theme_now = cards.palette ? std::uint8_t(*cards.palette) : 255;
  if (const std::uint8_t picked = cells::theme_chooser(ui, "video-theme", "Auto", theme_now); picked != 254) {
    cards.palette = picked == 255 ? std::nullopt : std::optional(SlideTheme(picked));
    cards.theme = CardTheme::Auto;
    tab.label = "Theme";
  }
  inspector::note_text(ui, "Callouts and slides share it. A callout can pick its own style on its card.");
}

// The small picture of a callout row: its look as the video shows it (the
// shared callout style with the callout's own on it), veiled when it is off.
void callout_tile(Ui& ui, Rect r, const CardStyle& cards, const CalloutRow& row) {
  const auto p = ui_kit::theme(ui);
  if (row.look) callout_looks::paint_tile(ui, r, callout_looks::tile_settings(cards, *row.look, row.numbered), 4);
  if (row.off) {
    ui_kit::Color veil = p.panel_bg;
    veil = {std::uint8_t(veil.r * 0.6f), std::uint8_t(veil.g * 0.6f), std::uint8_t(veil.b * 0.6f), std::uint8_t(veil.a * 0.6f)};
    ui.fill_rect(r, 4, veil);
  }
}

void in_this_video(Ui& ui, StyleTab& tab, Editor& e) {
  const auto p = ui_kit::theme(ui);
  const std::vector<CalloutRow> list = rows(tab.state);
  inspector::section_heading(ui, fmt::format("In this video · {}", list.size()));
  if (list.empty()) {
    inspector::note_text(ui, "Nothing yet. Add one above, or drag on the timeline's Callouts row.");
    return;
  }
  const float W = ui_kit::available_width(ui);
  const auto selection = tab.state.selection_list();
  const double total = timeline::total_ms(tab.state.live_slices());
  constexpr std::size_t kShown = 40;
  for (std::size_t i = 0; i < std::min(list.size(), kShown); ++i) {
    const CalloutRow& item = list[i];
    const Rect row = ui.allocate({W, 30});
    const ui_kit::Response r = ui.interact(
        row, ui.widget_id("video-row", fmt::format("{}-{}", int(item.kind), item.id)), ui_kit::Sense::Click);
    const bool selected =
        std::find(selection.begin(), selection.end(), SelectedItem{item.kind, item.id}) != selection.end();
    const float hover = ui_kit::animate_bool_eased(ui, r.id, r.hovered, 0.1f);
    if (selected) ui.fill_rect(row, 6, p.accent_soft);
    else if (hover > 0) ui.fill_rect(row, 6, ui_kit::mix_color({0, 0, 0, 0}, p.surface_hover, hover));
    const std::string time = zoom_tab::clock_text(item.start_ms);
    const ui_kit::FontChoice mono{ui_kit::FontFamily::Monospace, 12};
    const auto ts = ui.measure_text(time, mono);
    ui.text({row.min.x + 6, row.center().y - ts.y * 0.5f}, time, mono, p.text_muted);
    const Rect tile{{row.min.x + 82 - 16.5f, row.center().y - 11}, {row.min.x + 82 + 16.5f, row.center().y + 11}};
    if (item.kind == SelectionKind::Callout) {
      callout_tile(ui, tile, tab.state.style.cards, item);
    } else {
      ui.glyph(tile.center(), segmented::icon_glyph(item.glyph), {ui_kit::FontFamily::Icons, 13}, 0,
               item.off ? p.text_disabled : p.text_secondary);
    }
    const std::string label = item.off ? item.label + " · off" : item.label;
    const float left = tile.max.x + 8;
    const std::string shown =
        ui_kit::fit_one_line(ui, label, ui_kit::font(1, 12), std::max(0.0f, row.max.x - 6 - left));
    const auto s = ui.measure_text(shown, ui_kit::font(1, 12));
    ui.text({left, row.center().y - s.y * 0.5f}, shown, ui_kit::font(1, 12), item.off ? p.text_muted : p.text);
    ui.access({r.id, ui_kit::Role::Button, label, time, false, selected, !r.enabled, r.has_focus, row});
    if (r.clicked && e.project) {
      e.project->select_item(item.kind, item.id);
      e.project->playhead_ms = row_playhead_ms(item.start_ms, total);
    }
  }
  if (list.size() > kShown) inspector::note_text(ui, fmt::format("And {} more on the timeline.", list.size() - kShown));
  const std::size_t n = tab.state.project.callouts.size();
  if (n == 0) return;
  static constexpr Tile kRemove[] = {{"Remove every callout", 0xE4A6, {}}};
  if (button_flow(ui, kRemove, 6) && e.project) {
    edits::set_callouts(*e.project, {}, "Remove all callouts");
    seal(*e.project);
    tab.requests.push_back(EditorEffect::edit_notice(callout_count("Removed", n)));
  }
}

void more_contents(Ui& ui, StyleTab& tab) {
  const auto label = inspector::inspector_section(ui, "Fine-tune callouts", false, {}, [&](Ui& body) {
    return callouts_tab::fine_tune_body(body, tab.state.project.callouts, tab.working);
  });
  if (label) tab.label = label;

  MaskStyle& m = tab.working.overlays.masks;
  const auto masks = inspector::inspector_section(ui, "Highlights and blurs", false, {}, [&](Ui& body) {
    std::optional<std::string> changed;
    const SettingSpec corners = inspector::real_row("Corners", m.corner_radius, 0, 48, 12, "px");
    if (auto c = inspector::spec_rows(body, std::span(&corners, 1))) changed = c;
    std::array<float, 4> rgba{m.redact_color.r, m.redact_color.g, m.redact_color.b, 1};
    const SettingSpec black{"Black-out", std::string("The fill of Redact blurs"),
                            SettingControl{SettingControl::Colour{[&rgba]() -> std::array<float, 4>& { return rgba; }, false}}};
    if (inspector::spec_rows(body, std::span(&black, 1))) {
      m.redact_color = Color{rgba[0], rgba[1], rgba[2], 1};
      changed = "Black-out";
    }
    const SettingSpec fades[] = {
        inspector::real_row("Blur fade", m.sensitive_fade_ms, 0, 500, 120, "ms", 1,
                            std::string("Blurs fade in before and out after their stretch")),
        inspector::real_row("Highlight fade", m.highlight_fade_ms, 0, 1000, 250, "ms")};
    if (auto c = inspector::spec_rows(body, fades)) changed = c;
    return changed;
  });
  if (masks) tab.label = masks;

  MagnifierStyle& g = tab.working.overlays.magnifier;
  const auto glass = inspector::inspector_section(ui, "Loupe glass", false, {}, [&](Ui& body) {
    const SettingSpec refraction = inspector::with_decimals(inspector::real_row("Refraction", g.refraction, 0, 1.5, 0.6, ""), 2);
    const SettingSpec rows[] = {
        {"Glass", std::string("Specular highlights and rim lines"),
         SettingControl{SettingControl::Toggle{[&]() -> bool& { return g.glass; }}}},
        inspector::real_row("Bevel", g.bevel, 0, 0.5, 0.22, "%", 100, std::string("Width of the curved rim")),
        refraction,
        inspector::real_row("Dispersion", g.chromatic_aberration, 0, 1, 0.5, "%", 100, std::string("Colour fringing at the rim")),
        inspector::real_row("Shadow", g.shadow, 0, 1, 0.35, "%", 100),
        inspector::real_row("Grow in", g.transition_ms, 0, 800, 260, "ms", 1,
                            std::string("How long the lens takes to grow in and shrink away"))};
    return inspector::spec_rows(body, rows);
  });
  if (glass) tab.label = glass;
}

}  // namespace

void add_menu_items(Ui& ui, std::vector<EditorEffect>& requests) {
  static constexpr Tile kTiles[] = {
      {"Callout", 0xE34C, "Your words anywhere on the video (T)"},
      {"Highlight", 0xE472, "Dims everything but one area"},
      {"Blur", 0xE566, "Hides something private"},
      {"Loupe", 0xE30C, "A round glass that magnifies one spot"},
  };
  static constexpr CommandTag kCommands[] = {CommandTag::AddNote, CommandTag::AddHighlight, CommandTag::AddMask,
                                             CommandTag::AddLoupe};
  if (const auto i = button_flow(ui, kTiles, 6)) requests.push_back(EditorEffect::run(EditorCommand::of(kCommands[*i])));
}

std::vector<SettingSpec> label_look_rows(CardStyle& c) {
  // The entrances in the order shown; the stored order puts Cut fourth.
  static constexpr CalloutMotion kMotions[6] = {CalloutMotion::Pop,  CalloutMotion::Fade, CalloutMotion::Rise,
                                                CalloutMotion::Type, CalloutMotion::Draw, CalloutMotion::Cut};
  std::vector<SettingSpec> rows;
  rows.push_back(inspector::choice_row(
      "Words", "How heavy the words are", {"Regular", "Medium", "Semibold", "Bold"},
      [&c] { return std::min<std::size_t>(std::size_t(c.weight), 3); }, [&c](std::size_t i) { c.weight = CalloutWeight(i); }));
  rows.push_back(inspector::real_row("Padding", c.padding, 0.6, 1.8, 1, "%", 100, std::string("Room around the words")));
  rows.push_back(inspector::real_row("Corners", c.corners, 0, 1, 1, "%", 100, std::string("0%: nearly square. 100%: a pill")));
  rows.push_back(inspector::real_row("Shadow", c.shadow, 0, 1.6, 1, "%", 100));
  rows.push_back({"Pointer", std::string("The small point on a label towards what you clicked"),
                  SettingControl{SettingControl::Toggle{[&c]() -> bool& { return c.pointer; }}}});
  rows.push_back(inspector::choice_row(
      "Line end", "Where a callout's line points: a dot, an arrow head, or just the line", {"Dot", "Arrow", "None"},
      [&c] { return std::min<std::size_t>(std::size_t(c.line_end), 2); }, [&c](std::size_t i) { c.line_end = LineEnd(i); }));
  rows.push_back(inspector::choice_row(
      "Comes in",
      "How callouts come in and go unless one picks its own: grow, fade, rise, type the words out, draw on, or at once. "
      "Marker strokes always draw on",
      {"Pop", "Fade", "Rise", "Type", "Draw", "Cut"},
      [&c] {
        for (std::size_t i = 0; i < 6; ++i)
          if (kMotions[i] == c.motion) return i;
        return std::size_t(0);
      },
      [&c](std::size_t i) { c.motion = kMotions[std::min<std::size_t>(i, 5)]; }));
  if (c.motion != CalloutMotion::Cut)
    rows.push_back(inspector::real_row("Speed", c.motion_speed, 0.5, 2, 1, "%", 100, std::string("How quickly they come in and go")));
  return rows;
}

std::optional<std::string> fine_tune_body(Ui& ui, std::span<const Callout> callouts, Style& working) {
  CardStyle& c = working.cards;
  std::optional<std::string> changed;
  const SettingSpec size = inspector::real_row("Exact size", c.size, 0.6, 1.8, 1, "%", 100);
  if (inspector::spec_rows(ui, std::span(&size, 1))) changed = "Callout size";
  if (auto moved = inspector::spec_rows(ui, label_look_rows(c))) changed = moved;
  const bool spotlight = c.look == CalloutLook::Spotlight ||
                         std::any_of(callouts.begin(), callouts.end(), [](const Callout& x) { return x.look == CalloutLook::Spotlight; });
  if (spotlight) {
    const SettingSpec dim = inspector::real_row("Spotlight dim", c.dim, 0.1, 0.9, 0.55, "%", 100,
                                                std::string("How much Spotlight darkens the rest of the screen"));
    if (inspector::spec_rows(ui, std::span(&dim, 1))) changed = "Spotlight dim";
  }
  const SettingSpec suggest{"Suggest", std::string("Offer callouts written from what you clicked"),
                            SettingControl{SettingControl::Toggle{[&c]() -> bool& { return c.suggest; }}}};
  if (inspector::spec_rows(ui, std::span(&suggest, 1))) changed = "Callout suggestions";
  return changed;
}

void body(Ui& ui, StyleTab& tab, Editor& e) {
  inspector::card(ui, [&](Ui& c) {
    c.set_spacing({c.spacing().x, 8});
    add_card(c, tab, e);
  });
  inspector::card(ui, [&](Ui& c) {
    c.set_spacing({c.spacing().x, 8});
    video_style(c, tab, e);
  });
  inspector::card(ui, [&](Ui& c) {
    c.set_spacing({c.spacing().x, 8});
    in_this_video(c, tab, e);
  });
  inspector::more_settings(ui, tab, InspectorTab::Callouts, 3, [&](Ui& c) { more_contents(c, tab); });
}

}  // namespace palvoro::callouts_tab
