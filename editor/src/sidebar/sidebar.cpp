/*
 * Draws the inspector column each frame: a rail of nine tabs and, beside it, a tab's page, the
 * selected item's card, or a mode that takes the whole column. The tab follows the timeline
 * selection and goes back when the selection ends, using what the last frame left in
 * InspectorState. So the order within a frame matters: follow_selection reads the last frame's
 * `card_shown` and `shown_tab`, the rail may then override the tab, and decide_card stores new
 * values. Style pages edit a copy of the project's style, which commit_style turns into one
 * labelled edit, a preview or nothing.
 */
#include "editor/src/sidebar/sidebar.h"

#include <fmt/format.h>

#include <algorithm>

#include "editor/src/cells/segmented_options.h"
#include "editor/src/sidebar/captions_tab.h"
#include "editor/src/sidebar/selection.h"
#include "editor/src/session/settings_search.h"
#include "editor/src/state/edits/slide_element_edits.h"
#include "editor/src/state/edits/voiceover_edits.h"
#include "project/src/takes.h"
#include "ui-kit/src/widgets/reveal.h"
#include "ui-kit/src/widgets/surfaces.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::inspector {

using ui_kit::Rect;
using ui_kit::Ui;

namespace {
ui_kit::Id inspector_state_id() { return ui_kit::make_id("inspector-state", 0); }
}  // namespace

// The state lives in the host under one fixed id, so it outlasts a project. The session key mixes
// the project's address with its session number, so a project reopened at the same address is
// still told apart by its number.
InspectorState& state_of(ui_kit::Host& host, const EditorState& project) {
  InspectorState& s = host.get_or<InspectorState>(inspector_state_id(), InspectorState{});
  // A newly opened project starts with a fresh inspector.
  const std::uint64_t session = reinterpret_cast<std::uintptr_t>(&project) ^ project.session_number;
  if (s.session != session) {
    s = InspectorState{};
    // Set after the reset, which wipes it; otherwise the next call would see a mismatch and clear
    // the state again.
    s.session = session;
  }
  return s;
}

void stop_gallery(ui_kit::Host& host) {
  // Uses `get`, not `get_or`, so stopping does not create a state when the inspector has none yet.
  if (auto* s = host.get<InspectorState>(inspector_state_id()); s && s->gallery) s->gallery->stop();
}

// Kinds that share a tab count as alike in follow_selection: a camera layout selected with a
// camera take still leads to the Camera tab. None has no tab.
std::optional<InspectorTab> tab_for_kind(SelectionKind kind) {
  switch (kind) {
    case SelectionKind::Clip: return InspectorTab::Parts;
    case SelectionKind::Zoom: return InspectorTab::Zoom;
    case SelectionKind::CameraLayout:
    case SelectionKind::CameraTake: return InspectorTab::Camera;
    case SelectionKind::Mask:
    case SelectionKind::Loupe:
    case SelectionKind::Callout: return InspectorTab::Callouts;
    case SelectionKind::NarrationClip: return InspectorTab::Narrator;
    case SelectionKind::VoiceoverTake: return InspectorTab::Sound;
    case SelectionKind::None: break;
  }
  return std::nullopt;
}

namespace {

// The captions card at its full height (looks, colours, size and its note).
constexpr float kCaptionsCardHeight = 260;

void set_current(Tabs tabs, InspectorTab tab) {
  // Without this return, choosing the open tab again would overwrite `previous` with the current
  // tab and lose the way back.
  if (tabs.current == tab) return;
  tabs.previous = tabs.current;
  tabs.current = tab;
}

}  // namespace

// Runs before decide_card in a frame. It compares the selection with the one handled last, so the
// tab moves once per change and a person can then leave it without being pulled back on the next
// frame.
void follow_selection(InspectorState& s, Tabs tabs, const std::vector<SelectedItem>& selection, bool mode_open,
                      bool slide_on_canvas) {
  // 1. A full-column mode keeps the tabs aside while it is open.
  if (mode_open && !s.stash) {
    // The tab is written directly, not through set_current, so entering the mode leaves `previous`
    // as it was. An existing stash is kept, as this runs on every frame of the mode.
    s.stash = InspectorState::Stash{tabs.current, tabs.previous, s.return_tab, s.dismissed_selection};
    tabs.current = InspectorTab::Parts;
  } else if (!mode_open && s.stash) {
    // The exchange empties the stash, so the tabs are restored on one frame only.
    InspectorState::Stash stash = *std::exchange(s.stash, std::nullopt);
    if (slide_on_canvas) {
      tabs.current = InspectorTab::Parts;
      s.return_tab = InspectorTab::Parts;
      // With no dismissed selection left, the slide's own card may show.
      s.dismissed_selection.reset();
    } else {
      tabs.current = stash.current;
      tabs.previous = stash.previous;
      s.return_tab = stash.return_tab;
      s.dismissed_selection = std::move(stash.dismissed_selection);
    }
  }
  // Selection changes made during the mode are not recorded in `last_selection`, so they are
  // followed on the first frame after it closes.
  if (mode_open) return;

  // 2. The selection moves the inspector to its tab and back.
  if (selection == s.last_selection) {
    // `shown_tab` is the tab drawn last frame, so a difference under an unchanged selection means
    // something other than the selection moved the tab.
    if (tabs.current != s.shown_tab) {
      // The tab changed from elsewhere (a command, the rail): the card stays hidden.
      s.dismissed_selection = selection;
      s.return_tab.reset();
    }
    return;
  }
  if (!selection.empty()) {
    // Recorded only when no card was up, so going from item to item keeps the first tab. From
    // Sound, selecting a zoom stores Sound and opens Zoom; selecting a mask next opens Callouts
    // with Sound still stored; deselecting returns to Sound.
    if (!s.card_shown) s.return_tab = s.shown_tab;
    const std::optional<InspectorTab> first = tab_for_kind(selection.front().kind);
    const bool one_tab = first && std::all_of(selection.begin(), selection.end(), [&](const SelectedItem& it) {
                           return tab_for_kind(it.kind) == first;
                         });
    // A mix such as a zoom and a mask has no common tab, so the current tab stays and the card
    // opens over it.
    if (one_tab) set_current(tabs, *first);
  } else {
    if (s.card_shown && s.return_tab) set_current(tabs, *s.return_tab);
    s.return_tab.reset();
  }
  // Every change of selection lifts the dismissal, so an item whose card was dismissed shows it
  // again when it is selected anew.
  s.dismissed_selection.reset();
  s.last_selection = selection;
}

void choose_tab(InspectorState& s, Tabs tabs, InspectorTab chosen, const std::vector<SelectedItem>& selection) {
  // Dropping the stash keeps follow_selection from putting the old tab back over this choice.
  // Marking the selection as dismissed hides its card even when the chosen tab is already the
  // current one, where set_current does nothing.
  s.stash.reset();
  s.dismissed_selection = selection;
  s.return_tab.reset();
  set_current(tabs, chosen);
}

// Besides answering, it stores the answer and the tab for the next frame's follow_selection. On
// the Narrator tab a selection of narration lines alone gets no card, so the page stays in view.
bool decide_card(InspectorState& s, InspectorTab current, const std::vector<SelectedItem>& selection) {
  std::vector<SelectedItem> list = selection;
  if (current == InspectorTab::Narrator &&
      std::all_of(list.begin(), list.end(), [](const SelectedItem& it) { return it.kind == SelectionKind::NarrationClip; }))
    list.clear();
  s.card_shown = !list.empty() && !(s.dismissed_selection && *s.dismissed_selection == list);
  s.shown_tab = current;
  return s.card_shown;
}

// Nine slots share the height, each at most 50. A height of 350 gives (350 - 26) / 9 = 36, which
// just keeps the labels; 340 gives about 34.9 and drops them.
float rail_slot(float height) { return std::min(50.0f, (height - 26) / 9); }
bool rail_labels(float slot) { return slot >= 36; }

namespace {

void clear_preview(EditorState& project, InspectorState& s) {
  s.preview_active = false;
  project.preview_style.reset();
}

}  // namespace

// A label means an edit is due. A reset names it first, then the control's own label; failing
// both, a plain difference from the project's style gets a general name. True is returned only
// when the edit revision moved, so a setter that changed nothing reports false.
bool commit_style(EditorState& project, InspectorState& s, InspectorTab tab, Style working, const BodyResult& body) {
  const bool words = tab == InspectorTab::Words;
  std::optional<std::string> label;
  if (body.reset) {
    label = words ? "Reset captions" : "Reset settings";
  } else if (body.label) {
    label = body.label;
  } else if (!working.eq(project.style)) {
    label = words ? "Captions" : "Change style";
  }
  bool committed = false;
  // The Sound tab's overall volume, moved alone, goes through its own
  // bounded setter.
  const auto volume_alone = [&] {
    // Puts the project's volume into a copy of the working style: if the copy then equals the
    // project's style, the volume is the only difference. It must run before `working` is moved
    // from.
    Style others = working;
    others.audio.master_volume = project.style.audio.master_volume;
    return others.eq(project.style);
  };
  if (label && tab == InspectorTab::Sound && *label == "Volume" && volume_alone()) {
    const std::uint64_t before = project.edit_revision;
    takes::set_master_volume(project, working.audio.master_volume);
    committed = project.edit_revision != before;
  } else if (label) {
    const std::uint64_t before = project.edit_revision;
    project.set_style(std::move(working), *label);
    committed = project.edit_revision != before;
  }
  // A preview is shown only while no edit is due. An edit, a missing preview or one equal to the
  // project's style ends the preview, so a stale one cannot stay on the video.
  if (!label && body.preview && !body.preview->eq(project.style)) {
    s.preview_active = true;
    project.preview_style = body.preview;
  } else if (s.preview_active || project.preview_style) {
    clear_preview(project, s);
  }
  return committed;
}

std::string back_text(const InspectorState& s, InspectorTab current) {
  return fmt::format("Back to {}", tab_info(s.return_tab.value_or(current)).label);
}

namespace {

constexpr float kRailStrip = 76;

void draw_rail(Editor& e, Ui& ui, Rect column, InspectorState& s, const std::vector<SelectedItem>& selection) {
  const auto p = ui_kit::theme(ui);
  EditorState& project = *e.project;
  ui.line({column.min.x + 75.5f, column.min.y}, {column.min.x + 75.5f, column.max.y}, 1, p.hairline);
  const Rect rail{{column.min.x + 8, column.min.y + 8}, {column.min.x + kRailStrip - 8, column.max.y - 8}};
  const float slot = rail_slot(rail.height());
  const bool labels = rail_labels(slot);
  static const std::array<std::string, 9> kGlyphs = [] {
    std::array<std::string, 9> g;
    for (std::size_t i = 0; i < 9; ++i) g[i] = segmented::icon_glyph(tab_table()[i].icon);
    return g;
  }();
  ui_kit::TabRail r;
  for (std::size_t i = 0; i < 9; ++i) {
    // The loop index serves as table row, InspectorTab value and offset from the Num1 key, so the
    // table must keep the order of the enum.
    const TabInfo& t = tab_table()[i];
    ui_kit::TabRailItem item;
    item.name = std::string(t.label);
    if (labels) item.caption = std::string(t.label);
    item.icon = kGlyphs[i];
    ui_kit::Shortcut key;
    key.command = true;
    key.key = ui_kit::Key(std::size_t(ui_kit::Key::Num1) + i);
    item.shortcut = key;
    item.separator_before = t.starts_group && i > 0;
    item.dot = can_reset(InspectorTab(i), project.style);
    item.value = std::uint8_t(i);
    r.items.push_back(std::move(item));
  }
  if (labels) r.item_height = slot;
  std::uint8_t chosen = std::uint8_t(e.tab);
  // The rail writes the choice through this pointer, so `chosen` differing from `e.tab` after the
  // call means another tab was picked.
  r.selected = &chosen;
  r.name = "Inspector";
  Ui area = ui.child(rail);
  area.push_id("inspector-rail");
  const ui_kit::Response resp = ui_kit::tab_rail_ui(std::move(r), area);
  const auto& in = ui.host().input();
  // The rail's highlight glides to a new tab over a few frames; they are
  // drawn even when nothing else moves.
  struct Glide {
    std::uint8_t tab = 255;
    double since = 0;
  };
  Glide& glide = ui.host().get_or(ui_kit::make_id("inspector-rail-glide"), Glide{});
  // The initial 255 matches no tab, so the first draw also stamps the time. Repaints are then
  // requested for 0.2 seconds.
  if (glide.tab != chosen) glide = {chosen, in.time};
  if (in.time - glide.since < 0.2) ui.host().request_repaint();
  // A press on the current tab leaves `chosen` unchanged, so it is detected separately; it still
  // dismisses the open card. Checking the buttons held before limits this to the start of a press.
  const bool pressed_on_rail = resp.hovered && in.primary_down && !e.buttons_held_before;
  if (chosen != std::uint8_t(e.tab) || pressed_on_rail) {
    // The mode has to close together with the stash that choose_tab drops. If it stayed open, the
    // next follow_selection would stash again and force the Parts tab.
    if (s.stash || project.defaults_preview) project.defaults_preview.reset();
    choose_tab(s, {e.tab, e.previous_tab}, InspectorTab(chosen), selection);
  }
}

// The header with its reset control; true when the reset was pressed.
bool header_with_reset(Ui& ui, InspectorTab tab, Style& working, std::optional<std::string> badge = std::nullopt) {
  const Rect h = ui.allocate({ui_kit::available_width(ui), 66});
  const TabInfo& info = tab_info(tab);
  tab_header(ui, h, info.label, info.hover, badge ? std::optional<std::string_view>(*badge) : std::nullopt);
  // These two pages show the header without a reset control.
  if (tab == InspectorTab::Parts || tab == InspectorTab::Narrator) return false;
  return reset_button(ui, h.max.x, h.min.y, tab, working);
}

void draw_content(Editor& e, Ui& ui, Rect content, InspectorState& s, const std::vector<SelectedItem>& selection) {
  EditorState& project = *e.project;
  const InspectorTab tab = e.tab;
  if (decide_card(s, tab, selection)) {
    // The card replaces the style page, so commit_style does not run this frame and could not end
    // a preview left from it.
    clear_preview(project, s);
    const Rect back{content.min, {content.max.x, content.min.y + 40}};
    // Within a slide, the element card steps back to the slide's own card.
    const auto slide = edits::selected_slide(project);
    const bool in_slide = slide && edits::has_selected_element(project, *slide);
    if (back_row(ui, back, in_slide ? std::string("Back to slide") : back_text(s, tab))) {
      // Clearing just the elements keeps the slide selected, so its card comes next. Otherwise the
      // selection ends, and follow_selection goes back to the stored tab on the next frame.
      if (in_slide) project.selected_elements.clear();
      else project.select_item(SelectionKind::None, 0);
    }
    // Another item's card opens at its top: where the last card was
    // scrolled to (a control lower down that Tab reached) means nothing in
    // it, and would hide its first fields above the area.
    if (s.card_subject != selection) {
      s.card_subject = selection;
      scroll_area_to(ui, "inspector-card", 0);
    }
    scroll_area(ui, {{content.min.x, back.max.y}, content.max}, "inspector-card",
                [&](Ui& inner) { selection::show_panel(inner, e); });
    return;
  }
  Style working = project.style;
  BodyResult result;
  switch (tab) {
    case InspectorTab::Parts:
    case InspectorTab::Narrator: {
      clear_preview(project, s);
      Ui col = ui.child(content);
      std::optional<std::string> badge;
      if (tab == InspectorTab::Parts)
        badge = std::to_string(takes::slice_runs(project.live_slices(), project.take_spans()).size());
      header_with_reset(col, tab, working, badge);
      if (tab == InspectorTab::Parts) {
        Ui body = col.child({{content.min.x, content.min.y + 66}, content.max});
        if (e.hosted.parts) e.hosted.parts(e, body);
        // A clip the list selects itself (a moved part, a slide clicked)
        // keeps the list in view rather than opening the clip's card.
        auto now = project.slice_preview ? std::vector<SelectedItem>{} : project.selection_list();
        if (now != selection) {
          // Both fields are needed: `last_selection` keeps the next follow_selection from treating
          // this as a change, and `dismissed_selection` keeps decide_card from opening the card.
          // The copy comes before the move.
          s.last_selection = now;
          s.dismissed_selection = std::move(now);
        }
      } else {
        if (e.hosted.narrator) e.hosted.narrator(e, col, {{content.min.x, content.min.y + 66}, content.max});
      }
      return;
    }
    case InspectorTab::Words: {
      Ui col = ui.child(content);
      StyleTab body{std::nullopt, project, working, e.effects, std::nullopt, s.keep_shown};
      result.reset = header_with_reset(col, tab, working);
      if (!s.caption_style_open) {
        // The words keep room for a good part of the transcript: in a short
        // tab (the editor's first size) the captions card shows its head only.
        constexpr float kWordsRoom = 240;
        // The limit is 260 + 240 = 500 below the 66 high header: a content height of 560 leaves
        // 494 and is compact, 566 leaves 500 and is not.
        const bool compact = content.height() - 66 < kCaptionsCardHeight + kWordsRoom;
        if (captions_tab::looks(col, body, e, compact)) {
          s.caption_style_open = true;
        } else {
          // The words fill the rest of the tab under the captions card.
          const float top = col.cursor().y + 8;
          // With 40 or less left under the card, the words are not drawn at all.
          if (top < content.max.y - 40 && e.hosted.words) e.hosted.words(e, col, {{content.min.x, top}, content.max});
        }
      } else {
        const Rect back = col.allocate({ui_kit::available_width(col), 40});
        if (back_row(col, back, "Back to words")) s.caption_style_open = false;
        scroll_area(col, {{content.min.x, back.max.y}, content.max}, "words-style",
                    [&](Ui& inner) { captions_tab::style_sections(inner, body, e); });
      }
      result.label = body.label;
      commit_style(project, s, tab, std::move(working), result);
      return;
    }
    default: break;
  }
  StyleTab body{std::nullopt, project, working, e.effects, std::nullopt, s.keep_shown};
  // Each tab keeps its own place in the scroll.
  ui.push_id(std::string(tab_info(tab).label));
  // The callback fills `result`, `working` and `body`, so the label, the preview and the commit
  // are taken after this call.
  scroll_area(ui, content, "inspector-scroll", [&](Ui& inner) {
    result.reset = header_with_reset(inner, tab, working);
    inner.set_spacing({8, 8});
    draw_style_tab(tab, inner, body, e);
  });
  result.label = body.label;
  result.preview = result.reset ? std::nullopt : body.preview;
  commit_style(project, s, tab, std::move(working), result);
}

}  // namespace

// Moves to the setting's tab and asks for its row to be shown. The last selection is marked as
// dismissed so its card does not cover the page; a row beyond the table is ignored.
void reveal(InspectorState& s, Tabs tabs, ui_kit::Host& host, std::size_t row) {
  const auto table = settings_search::table();
  if (row >= table.size()) return;
  const SettingEntry& entry = table[row];
  s.dismissed_selection = s.last_selection;
  s.return_tab.reset();
  // Sections past the ninth tab are held to index 8.
  set_current(tabs, InspectorTab(std::min<std::uint8_t>(entry.section, 8)));
  // The caption style area opens for its own settings and closes for others.
  s.caption_style_open = entry.place == 2;
  // Comes after set_current because it opens the bar of the tab now current.
  if (entry.place == 1) request_open_more(host, tabs.current);
  // Where a finer setting and a row of the tab's page share a name
  // ("Shadow"), each is looked for only on its own side of the "More
  // settings" bar.
  const bool shared_name = std::any_of(table.begin(), table.end(), [&](const SettingEntry& other) {
    return other.section == entry.section && other.label == entry.label && (other.place == 1) != (entry.place == 1);
  });
  if (!shared_name) ui_kit::reveal::request(host, entry.label);
  else ui_kit::reveal::request_within(host, entry.label, entry.place == 1 ? kMoreSettingsPart : std::string_view());
}

void show(Editor& e, Ui& ui) {
  if (!e.project) return;
  EditorState& project = *e.project;
  InspectorState& s = state_of(ui.host(), project);
  if (e.hosted.settle_slide_typing) e.hosted.settle_slide_typing(ui.host(), project);
  // The exchange clears the request, so it is served once. It runs before follow_selection, which
  // would otherwise still see the old tab.
  if (e.revealed_setting) reveal(s, {e.tab, e.previous_tab}, ui.host(), *std::exchange(e.revealed_setting, std::nullopt));
  const Rect column = ui.max_rect();
  const bool mode_open = project.defaults_preview.has_value();
  std::vector<SelectedItem> selection = project.slice_preview ? std::vector<SelectedItem>{} : project.selection_list();
  follow_selection(s, {e.tab, e.previous_tab}, selection, mode_open, false);
  // Remembers where the rail's access nodes begin, so the search below skips tabs drawn earlier by
  // other parts of the window.
  const std::size_t rail_first = ui.host().access_nodes().size();
  draw_rail(e, ui, column, s, selection);
  const Rect content{{column.min.x + kRailStrip, column.min.y}, column.max};
  // The column's content is the chosen tab's page, under that tab to a reader.
  {
    const auto& nodes = ui.host().access_nodes();
    for (std::size_t i = rail_first; i < nodes.size(); ++i)
      if (nodes[i].role == ui_kit::Role::Tab && nodes[i].selected) {
        // Name and id are copied out because adding the page's node may grow the list they are
        // read from.
        const std::string name = nodes[i].label;
        const ui_kit::Id tab = nodes[i].id;
        ui.access({ui.id("inspector-page"), ui_kit::Role::Group, name, {}, false, false, false, false, content});
        ui.access_page_of(tab);
        break;
      }
  }
  // Asked again instead of using `mode_open`, since a click on the rail may have closed the mode
  // in this frame.
  if (project.defaults_preview) {
    // The slide defaults take the whole column while they are open.
    s.card_shown = false;
    // decide_card is not reached on this path, so the values the next follow_selection reads are
    // set here.
    s.shown_tab = InspectorTab::Parts;
    clear_preview(project, s);
    Ui sheet = ui.child(content);
    if (e.hosted.slide_defaults) e.hosted.slide_defaults(e, sheet, content);
    return;
  }
  Ui inner = ui.child(content);
  if (project.slide_preview) {
    if (e.hosted.slide_preview) e.hosted.slide_preview(e, inner, content);
    return;
  }
  draw_content(e, inner, content, s, selection);
}

}  // namespace palvoro::inspector
