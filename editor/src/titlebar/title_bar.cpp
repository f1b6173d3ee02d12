/*
 * Draws the editor's title bar and carries out what was clicked in it. draw lays out the left
 * group, then the right group, then the agent button in the gap between them, and gathers most
 * clicks as TitleBarAction values, which carry_out later turns into effects and requests on the
 * Editor. Two changes do not wait for that: picking an aspect ratio edits the style at once, and
 * leaving the rename field moves the project folder through rename_project. TitleRename carries
 * the typed name from frame to frame, and while its text is set the field stands in place of the
 * name and save state.
 */
#include "editor/src/titlebar/title_bar.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>

#include "base/src/file_name.h"
#include "base/src/log.h"
#include "base/src/unicode.h"
#include "editor/src/common/agent_button.h"
#include "editor/src/common/export_button.h"
#include "editor/src/session/saving.h"
#include "editor/src/state/edits/video_part_edits.h"
#include "editor/src/state/journal.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/tooltip.h"
#include "ui-kit/src/widgets/widget_util.h"
#include "ui-kit/src/widgets/words.h"

namespace palvoro {

namespace fs = std::filesystem;
using ui_kit::Ui;
using ui_kit::Vec2;

namespace {

std::string glyph(char32_t c) {
  std::string s;
  unicode::append_utf8(s, c);
  return s;
}

// The command modifier is on unless switched off: chord(Key::Z, true) is Command+Shift+Z, while
// chord(Key::C, true, false) is plain Shift+C.
ui_kit::Shortcut chord(ui_kit::Key key, bool shift = false, bool command = true) {
  ui_kit::Shortcut s;
  s.key = key;
  s.shift = shift;
  s.command = command;
  return s;
}

TitleBarAction effect(EditorEffect e) {
  TitleBarAction a;
  a.kind = TitleBarAction::Kind::Effect;
  a.effect = std::move(e);
  return a;
}

TitleBarAction run(CommandTag tag) { return effect(EditorEffect::run(EditorCommand::of(tag))); }
TitleBarAction run(MenuCommand kind) { return effect(EditorEffect::run(EditorCommand::menu(kind))); }

// For actions that need to know where the button was: carry_out hands the rectangle on with the
// request.
TitleBarAction with_rect(TitleBarAction::Kind kind, ui_kit::Rect r) {
  TitleBarAction a;
  a.kind = kind;
  a.rect = r;
  return a;
}

// The shown name: the project folder's stem, else the recording's, else
// "Untitled".
std::string shown_name(const EditorState& s) {
  std::string name = s.name();
  return name.empty() ? std::string("Untitled") : name;
}

// The widest the name's text may be, in pixels; the clickable box around it is 16 wider.
constexpr float kNameMax = 260;

// A click either starts a rename or, without a project folder to rename, asks for Save As. The
// field itself appears at the next draw, because left_group has already chosen between name and
// field when this runs.
void project_name(Ui& row, TitleRename& rename, EditorState& s, std::vector<TitleBarAction>& out) {
  const auto p = ui_kit::theme(row);
  const std::string name = shown_name(s);
  const ui_kit::FontChoice font{ui_kit::FontFamily::SemiBold, 13};
  const float w = row.measure_text(name, font).x;
  // A name measuring 400 px gets a box of 260 + 16 = 276, with the text starting 8 px in. The
  // layout below is held to the same 260, while the accessibility entry carries the whole name.
  const ui_kit::Rect box = row.allocate({std::min(w, kNameMax) + 16, 26});
  const ui_kit::Response r = row.interact(box, row.id("title-name"), ui_kit::Sense::Click);
  const auto look = ui_kit::interaction_for(row, r);
  if (look.hover > 0)
    row.fill_rect(box, 6, ui_kit::mix_color(ui_kit::Color{0, 0, 0, 0}, p.surface_hover, look.hover));
  auto layout = ui_kit::TextLayout::single(name, font, p.text, kNameMax, 1);
  const ui_kit::Galley g = row.layout_text(layout);
  row.galley({box.min.x + 8, box.center().y - g.size.y / 2}, g, p.text);
  ui_kit::paint_focus_ring(row, box, 6, look.focus, p);
  row.access({r.id, ui_kit::Role::Button, name, {}, false, false, false, r.has_focus, box});
  ui_kit::hover_tooltip(row, r, s.folder ? "Click to rename" : "Save the project to name it");
  if (!r.clicked) return;
  if (!s.folder) {
    out.push_back(run(CommandTag::SaveAs));
  } else {
    rename.text = name;
    // A one-time request that rename_field clears when it takes the keyboard focus.
    rename.focus = true;
  }
}

// The missing folder is tested before the dirty flag, so a recording without a project reads "Not
// saved" even when it has been edited.
void save_state(Ui& row, const EditorState& s) {
  const auto p = ui_kit::theme(row);
  const ui_kit::FontChoice font{ui_kit::FontFamily::Proportional, 12};
  std::string text, tip;
  ui_kit::Color color = p.text_muted;
  std::optional<std::string> icon;
  if (!s.folder) {
    text = "Not saved";
    color = p.warning;
    icon = glyph(0xE4E2);
    tip = ui_kit::words::in_desktop_words_owned("This recording has no project yet — Ctrl+S saves one");
  } else if (s.dirty) {
    text = "Edited";
    tip = "Changes save automatically";
  } else {
    text = "Saved";
    icon = glyph(0xE182);
    tip = "Changes save automatically";
  }
  const float tw = row.measure_text(text, font).x;
  // An icon needs 18 px before the text; "Edited" has none and gets a small dot in 12.
  const float lead = icon ? 18 : 12;
  const ui_kit::Rect box = row.allocate({tw + lead, 20});
  const float cy = box.center().y;
  if (icon) {
    ui_kit::paint_text_centered(row, *icon, box.min.x + 8, cy, 12, color);
  } else {
    row.circle({box.min.x + 5, cy}, 3, color);
  }
  ui_kit::paint_text(row, text, font, color, box.min.x + lead, cy, 0);
  const ui_kit::Response r = row.interact(box, row.id("title-save-state"), ui_kit::Sense::Hover);
  row.access({r.id, ui_kit::Role::Status, text, {}, false, false, false, false, box});
  row.access_standing();
  ui_kit::hover_tooltip(row, r, tip);
}

// Runs once per frame while rename.text is set. Escape drops the text, leaving the field tries the
// rename, and a refused rename keeps the text so that the field is drawn again.
void rename_field(Ui& row, TitleRename& rename, EditorState& s, const title_bar::WindowFlags& flags,
                  std::vector<TitleBarAction>& out) {
  ui_kit::Host& host = row.host();
  const bool escape = host.key_pressed(ui_kit::Key::Escape);
  const auto p = ui_kit::theme(row);
  const ui_kit::Rect box = row.allocate({220, 26});
  const ui_kit::Id id = row.id("rename");
  row.fill_rect(box, 6, p.sunken);
  // A name that can't be taken shows so while it is typed; its reason comes
  // when the field is left.
  row.stroke_rect(box, 6, 1, editing::check_project_name(unicode::trim(*rename.text)) ? p.focus : p.danger);
  ui_kit::TextEditOptions o;
  o.font = {ui_kit::FontFamily::SemiBold, 13};
  o.color = p.text;
  o.label = "Project name";
  o.select_all_on_focus = true;
  // Asked for once and then cleared; asking in each frame would pull the keyboard back whenever
  // the person tried to leave the field.
  if (rename.focus) {
    rename.focus = false;
    host.request_focus(id);
  }
  const ui_kit::Rect inner{{box.min.x + 8, box.min.y + 4}, {box.max.x - 8, box.max.y - 4}};
  const ui_kit::TextEditResponse r = row.text_edit(inner, id, *rename.text, o);
  // Handled before lost_focus, so that leaving the field with Escape can't rename the project.
  if (escape) {
    rename.text.reset();
    return;
  }
  // Tried once each time the field is left, not in every frame after.
  if (!r.lost_focus) return;
  const std::string raw = *rename.text;
  const std::string typed(unicode::trim(raw));
  // An emptied field or an unchanged name closes without a rename: "  Demo " over "Demo" counts as
  // unchanged. A name of spaces alone goes on to rename_project, which refuses it with a reason.
  if (raw.empty() || typed == shown_name(s)) {
    rename.text.reset();
    return;
  }
  // Copied before the call, because rename_project puts the new folder into s.folder.
  const fs::path old_path = s.folder.value_or(fs::path());
  auto renamed = editing::rename_project(s, raw, flags.exporting, flags.recording);
  if (!renamed) {
    out.push_back(effect(EditorEffect::error("Couldn’t rename the project", renamed.error().to_string())));
    // What was typed stays, to be put right or dropped with Escape. Left
    // with Enter, the keyboard stays in the field; left by Tab, a click
    // elsewhere or the window losing focus, it goes where it was sent.
    rename.focus = r.submitted;
    return;
  }
  // From here on the folder has moved. A recording that couldn't be read again brings a warning,
  // but the rename is still reported with both paths.
  rename.text.reset();
  if (renamed->unread)
    out.push_back(effect(EditorEffect::toast(
        ToastLevel::Warning, "Renamed, but its recording couldn’t be read again in the new folder", *renamed->unread)));
  TitleBarAction a;
  a.kind = TitleBarAction::Kind::ProjectRenamed;
  a.old_path = old_path;
  a.new_path = renamed->folder;
  out.push_back(std::move(a));
}

// Lays out the left half and returns the area it took, from the inset to the row's cursor, which
// draw uses to find the room left for the agent button.
ui_kit::Rect left_group(Ui& ui, TitleRename& rename, EditorState& s, const title_bar::WindowFlags& flags,
                std::vector<TitleBarAction>& out) {
  const ui_kit::Rect R = ui.max_rect();
  // A frameless window without the menu button keeps 78 px clear at its left edge; otherwise the
  // row starts 12 px in.
  const float inset = flags.frameless && !flags.menu_button ? 78 : 12;
  Ui row = ui.child({{R.min.x + inset, R.min.y}, {R.center().x, R.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
  row.set_spacing({4, 4});
  if (flags.menu_button) {
    const auto r = ui_kit::button_ui(row, ui_kit::KitButton::icon_button(glyph(0xE2F0), "Menu (Alt)"));
    if (r.clicked) out.push_back(with_rect(TitleBarAction::Kind::OpenApplicationMenu, r.rect));
    row.allocate({8, 1});
  }
  if (flags.projects_button) {
    auto b = ui_kit::KitButton::icon_button(glyph(0xE464), "Projects");
    b.shortcut = chord(ui_kit::Key::P, false);
    if (ui_kit::button_ui(row, std::move(b)).clicked) {
      TitleBarAction a;
      a.kind = TitleBarAction::Kind::ShowProjects;
      out.push_back(a);
    }
    row.allocate({6, 1});
  }
  if (rename.text) {
    rename_field(row, rename, s, flags, out);
  } else {
    project_name(row, rename, s, out);
    save_state(row, s);
  }
  const bool can_trash = s.folder.has_value();
  {
    const float x = row.cursor().x;
    // The button sits in a child of its own so that disabling it leaves the rest of the row alone.
    // The row then allocates the width the child used, which moves its cursor past the button.
    Ui slot = row.child({{x, R.min.y}, {R.center().x, R.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
    slot.set_enabled(can_trash);
    const std::string tip = can_trash ? std::string("Move project to Trash…")
                                      : ui_kit::words::in_desktop_words_owned("Not saved yet: nothing to move to the Trash");
    auto b = ui_kit::KitButton::icon_button(glyph(0xE4A6), tip);
    b.shortcut = chord(ui_kit::Key::Backspace);
    const auto r = ui_kit::button_ui(slot, std::move(b));
    if (r.clicked && can_trash) out.push_back(run(MenuCommand::DeleteProject));
    row.allocate({slot.used().width() + 10, 1});
  }
  // A null label means there is nothing to undo or redo, and the button is disabled. The last
  // entry of the redo list is the one offered.
  const std::string* undo = s.journal.head_label();
  const std::string* redo = s.journal.redo.empty() ? nullptr : &s.journal.redo.back().label;
  // First pass undo, second pass redo, which differs in its glyph and in adding Shift. After an
  // aspect ratio change the first tooltip can read "Undo Aspect ratio".
  for (int i = 0; i < 2; ++i) {
    const bool is_undo = i == 0;
    const std::string* label = is_undo ? undo : redo;
    const std::string word = is_undo ? "Undo" : "Redo";
    const float x = row.cursor().x;
    Ui slot = row.child({{x, R.min.y}, {R.center().x, R.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
    slot.set_enabled(label != nullptr);
    auto b = ui_kit::KitButton::icon_button(glyph(is_undo ? 0xE038 : 0xE036), label ? word + " " + *label : word);
    b.shortcut = chord(ui_kit::Key::Z, !is_undo);
    const auto r = ui_kit::button_ui(slot, std::move(b));
    if (r.clicked && label) out.push_back(run(is_undo ? CommandTag::Undo : CommandTag::Redo));
    row.allocate({slot.used().width(), 1});
  }
  return {{R.min.x + inset, R.min.y}, {row.cursor().x, R.max.y}};
}

// The export choices behind the Export button's caret, as the catalogue
// names them.
void export_menu(Ui& ui, const export_button::SplitResult& split, std::vector<TitleBarAction>& out) {
  ui_kit::Host& host = ui.host();
  const ui_kit::Id id = ui.id("export-more-menu");
  // The caret both opens and shuts the menu. The id comes from the Ui passed in, so the popup's
  // open state is found again in the next frame.
  if (split.clicked == export_button::Part::Caret) host.toggle_popup(id);
  if (!host.popup_open(id)) return;
  // The quick ways out first; below the line the sheet and its settings.
  constexpr std::optional<CommandTag> kChoices[] = {
      CommandTag::QuickExport, CommandTag::CopyExport, CommandTag::ExportGif, CommandTag::ExportSound,
      CommandTag::ExportLaunchPack, std::nullopt, CommandTag::Export, CommandTag::ShareLink,
      CommandTag::QuickExportSettings};
  std::optional<CommandTag> chosen;
  const bool open = ui.popup(id, split.caret.rect, ui_kit::menu::menu_popup_style(300), [&](Ui& m) {
    for (const std::optional<CommandTag> tag : kChoices) {
      // An empty entry in the list stands for the separator line.
      if (!tag) {
        ui_kit::menu::separator(m);
        continue;
      }
      const CommandInfo info = commands::describe(EditorCommand::of(*tag));
      ui_kit::menu::MenuItem item(info.title);
      item.icon = std::string(info.icon);
      item.shortcut = info.shortcut;
      if (ui_kit::menu::item(std::move(item), m).clicked) chosen = *tag;
    }
  });
  // Closes after a choice, and also when the popup reports that it is no longer open. The command
  // is queued after the popup has been drawn, not from inside its callback.
  if (chosen || !open) host.close_popup(id);
  if (chosen) out.push_back(run(*chosen));
}

// The row flows from right to left, so what is laid out first stands furthest right: Export,
// Commands, aspect ratio, Crop, then the presets. The returned area starts at the cursor, the left
// end of what was placed.
ui_kit::Rect right_group(Ui& ui, EditorState& s, const title_bar::WindowFlags& flags, std::vector<TitleBarAction>& out,
                         const std::function<void(Ui&)>& presets) {
  const ui_kit::Rect R = ui.max_rect();
  Ui row = ui.child({{R.center().x, R.min.y}, {R.max.x - 14, R.max.y}}, Ui::Flow::RightToLeft, Ui::Align::Center);
  row.set_spacing({8, 8});
  {
    Ui slot = row.child(row.max_rect(), Ui::Flow::RightToLeft, Ui::Align::Center);
    // While an export is busy the button and the menu drawn from this slot are disabled; the other
    // controls of the row stay usable.
    slot.set_enabled(!flags.export_busy);
    const auto split = export_button::split_button(slot, glyph(0xEAF0), "Export", "export", !flags.export_busy);
    if (split.clicked == export_button::Part::Main) out.push_back(run(CommandTag::Export));
    export_menu(slot, split, out);
    row.allocate({slot.used().width() + 2, 1});
  }
  {
    auto b = ui_kit::KitButton("Commands").with_icon(glyph(0xE1C4)).with_show_shortcut(true);
    b.shortcut = chord(ui_kit::Key::K);
    if (ui_kit::button_ui(row, std::move(b)).clicked) {
      TitleBarAction a;
      a.kind = TitleBarAction::Kind::OpenCommandPalette;
      out.push_back(a);
    }
    row.allocate({2, 1});
  }
  {
    // A copy for the menu to change, so that the style is edited through set_style below and the
    // change gets its undo label.
    AspectRatio chosen = s.style.output.aspect;
    // Icons, labels and AspectRatio values share one order, as the loop uses a single index for
    // all three. A new ratio needs an entry in each; a label without an icon would read past the
    // end of this array.
    static const char32_t kIcons[] = {0xE626, 0xE3F0, 0xE45E, 0xE3F0, 0xE1E0, 0xE1E6, 0xE1E6};
    auto select = ui_kit::menu::select(chosen);
    const auto& labels = title_bar::aspect_labels();
    for (std::size_t i = 0; i < labels.size(); ++i)
      select = ui_kit::menu::select_option_with_icon(std::move(select), static_cast<AspectRatio>(i), glyph(kIcons[i]),
                                                     labels[i]);
    select = ui_kit::menu::select_width(std::move(select), 140.0f);
    select = ui_kit::menu::select_placeholder(std::move(select), std::string("Select…"));
    const std::string label = "Output aspect ratio";
    const auto r = ui_kit::menu::select_button_labelled(std::move(select), label, row);
    ui_kit::hover_tooltip(row, r, label);
    // Picking the ratio already in use makes no undo step. The change is sealed straight away
    // unless a journal group is open, in which case sealing is left to whoever opened it.
    if (r.changed && chosen != s.style.output.aspect) {
      Style next = s.style;
      next.output.aspect = chosen;
      s.set_style(std::move(next), "Aspect ratio");
      if (!s.journal.group_open()) s.seal();
    }
  }
  {
    const bool whole = s.style.output.crop.is_whole();
    // Lit when part of the picture is cut off, and also while a crop is being drafted, even if the
    // stored crop is still whole.
    const bool selected = !whole || s.crop_draft.has_value();
    auto b = ui_kit::KitButton("Crop")
                 .with_icon(glyph(0xE1D4))
                 .with_selected(selected)
                 .with_tooltip(whole && !s.crop_draft ? "Crop the recording on the preview" : "Change the crop");
    b.shortcut = chord(ui_kit::Key::C, true, false);
    if (ui_kit::button_ui(row, std::move(b)).clicked) out.push_back(run(MenuCommand::CropMode));
  }
  // The callback may be empty, and calling an empty std::function would throw.
  if (presets) presets(row);
  return {{row.cursor().x, R.min.y}, {R.max.x - 14, R.max.y}};
}

}  // namespace

namespace title_bar {

// The order must follow AspectRatio, because right_group casts the index of a label to that type.
// The list is built at the first call and shared by reference afterwards.
const std::vector<std::string>& aspect_labels() {
  static const std::vector<std::string> labels{"Auto",           "16:9  Wide",     "1:1  Square", "4:3  Standard",
                                               "9:16  Vertical", "3:4  Portrait", "4:5  Social"};
  return labels;
}

std::vector<TitleBarAction> draw(TitleRename& rename, Ui& ui, EditorState& s, WindowFlags flags,
                                 const std::function<std::optional<ui_kit::Rect>(Ui&)>& agent,
                                 const std::function<void(Ui&)>& presets) {
  std::vector<TitleBarAction> out;
  const ui_kit::Rect R = ui.max_rect();
  const auto p = ui_kit::theme(ui);
  ui_kit::Host& host = ui.host();

  // 1. The drag area lies under every control laid out after it.
  if (flags.frameless) {
    const auto r = ui.interact(R, ui.id("titlebar-drag"), ui_kit::Sense::ClickAndDrag);
    // The window system takes over the move from here; the bar doesn't track the pointer itself.
    if (r.drag_started) host.request_window(ui_kit::WindowCommand::StartMove);
    if (r.hovered && host.input().double_click)
      host.request_window(host.input().maximised ? ui_kit::WindowCommand::Restore : ui_kit::WindowCommand::Maximise);
  }
  // 2. The bottom hairline.
  ui.line({R.min.x, R.max.y - 0.5f}, {R.max.x, R.max.y - 0.5f}, 1, p.hairline);

  // Both groups come before the agent button, since their returned areas mark the gap it may use.
  // They append to the same list, so actions from the left precede those from the right.
  const ui_kit::Rect left = left_group(ui, rename, s, flags, out);
  const ui_kit::Rect right = right_group(ui, s, flags, out, presets);

  // 12. The agent button between the groups, when there is room.
  if (agent) {
    const float l = left.max.x + 8, r = right.min.x - 12;
    // With the left group ending at 500 and the right one starting at 560, the gap runs from 508
    // to 548. That is exactly 40, so nothing is drawn; one more pixel and the button shows.
    if (r - l > 40) {
      Ui mid = ui.child({{l, R.min.y}, {r, R.max.y}}, Ui::Flow::LeftToRight, Ui::Align::Center);
      const ui_kit::Rect sep = mid.allocate({1, 18});
      mid.line({sep.center().x, sep.min.y}, {sep.center().x, sep.max.y}, 1, p.border);
      mid.allocate({10, 1});
      if (auto clicked = agent(mid)) out.push_back(with_rect(TitleBarAction::Kind::AgentButton, *clicked));
    }
  }
  // Takes up the whole bar in the parent's layout, as the groups were placed in child areas.
  ui.allocate({R.width(), R.height()});
  return out;
}

// Works through the actions in the order they were gathered. The list is taken by value so that
// effects can be moved out of it.
void carry_out(Editor& e, std::vector<TitleBarAction> actions) {
  for (auto& a : actions) {
    switch (a.kind) {
      case TitleBarAction::Kind::Effect:
        e.push_effect(std::move(a.effect));
        break;
      case TitleBarAction::Kind::ProjectRenamed:
        // The request with the old and new paths is queued before the save is started.
        e.push_request(EditorRequest{RequestKind::ProjectRenamed, a.old_path, a.new_path, std::nullopt});
        // Written in its new folder behind the window; a failed write leaves
        // it unsaved, for the autosave to try again.
        (void)session::save_renamed_in_background(e, {});
        break;
      case TitleBarAction::Kind::OpenCommandPalette:
        e.palette.open = true;
        break;
      case TitleBarAction::Kind::AgentButton:
        e.push_request(EditorRequest{RequestKind::AgentButton, std::nullopt, std::nullopt, a.rect});
        break;
      case TitleBarAction::Kind::OpenApplicationMenu:
        e.push_request(EditorRequest{RequestKind::ApplicationMenu, std::nullopt, std::nullopt, a.rect});
        break;
      case TitleBarAction::Kind::ShowProjects:
        e.push_request(EditorRequest{RequestKind::ShowProjects, std::nullopt, std::nullopt, std::nullopt});
        break;
    }
  }
}

}  // namespace title_bar

namespace editing {

// Used twice: rename_field calls it in each frame to colour the border, and rename_project calls
// it before touching the disk. It expects a name already trimmed, and gives the first reason that
// applies.
Status check_project_name(std::string_view name) {
  // The name is the project folder's: Linux refuses only "/" (it divides
  // folders), the zero byte and the empty name; "." and ".." already name
  // this folder and the one above it. Every other character is a file
  // name's own here.
  if (name.empty()) return fail("A name can\u2019t be empty");
  // Whole names only: "..." and ".hidden" pass.
  if (name == "." || name == "..")
    return fail(fmt::format("\u201c{}\u201d can\u2019t be a name: it stands for a folder that is already there", name));
  if (name.find('/') != std::string_view::npos)
    return fail("A name can\u2019t contain \u201c/\u201d: it divides one folder from the next");
  // A std::string can hold a zero byte, but the path given to the rename as a C string would end
  // there and name another folder.
  if (name.find('\0') != std::string_view::npos) return fail("A name can\u2019t contain a zero byte");
  // The name is kept as text in the project's files too.
  if (!unicode::is_valid_utf8(name)) return fail("A name must be text (UTF-8)");
  // Counted in bytes, not characters: an "é" stored as one code point takes two of them in UTF-8.
  if (name.size() > kProjectNameLimit)
    return fail(fmt::format("A name can be at most {} bytes long, so that the files made from it beside the "
                            "project (its exports, numbered when the name is taken) fit the {} bytes a file "
                            "name can have",
                            kProjectNameLimit, fsutil::kNameMax));
  return ok();
}

// Refusals come first and change nothing; then the folder is moved, and the state follows only
// once that has worked. A caller that gets an error still has the project where it was.
Result<Renamed> rename_project(EditorState& s, const std::string& typed, bool exporting, bool recording) {
  const std::string name(unicode::trim(typed));
  // Spaces at the ends are taken off: a name of nothing else is none.
  if (name.empty() && !typed.empty()) return fail("A name can\u2019t be only spaces");
  PV_TRY(check_project_name(name));
  if (!s.folder) return fail("save the project first");
  const fs::path old_folder = *s.folder;
  // The new folder stays beside the old one: /work/Old.palvoro renamed to "Demo" becomes
  // /work/Demo.palvoro.
  const fs::path target = old_folder.parent_path() / (name + ".palvoro");
  // The same name again is a success without any change, even during a save, an export or a take,
  // as those are tested further down.
  if (target == old_folder) return Renamed{old_folder, std::nullopt};
  // A save being written would land in the old folder's place once it moved.
  if (s.saving_in_background()) return fail("the project is being saved; try again in a moment");
  // An export opens the recording's files by the paths it was given as it
  // began, and would fail at the next one once they moved.
  if (exporting) return fail("the project is being exported; try again once the export is done");
  // A take's recorder writes its files by the paths it was given as it
  // began, and would make the old folder again.
  if (recording) return fail("a take is being recorded into the project; try again once it stops");
  std::error_code ec;
  // exists() follows links and reports a dangling one as absent, hence the is_symlink test. The
  // error_code forms are used so that a failed lookup doesn't throw. Another spelling of the same
  // folder passes here, leaving the decision to the rename itself.
  if ((fs::exists(target, ec) || fs::is_symlink(target, ec)) && !paths::same_file(target, old_folder))
    return fail(fmt::format("a project named “{}” already exists there", name));
  // Never over a folder that appeared meanwhile (a plain rename replaces an
  // empty one).
  if (::renameat2(AT_FDCWD, old_folder.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    // A target that appeared after the test above is reported in the same words as one found by
    // it.
    if (errno == EEXIST) return fail(fmt::format("a project named “{}” already exists there", name));
    return fail(Error::system(errno).context("renaming " + old_folder.string()));
  }
  s.folder = target;
  // A recording kept inside the project moves with it.
  Renamed renamed{target, std::nullopt};
  // Gives a new path when the recording moved with the folder; otherwise the stored path stays as
  // it is.
  if (auto moved = edits::moved_with(s.project.recording, old_folder, target)) {
    s.project.recording = *moved;
    // What was read of it names files in the old folder, which is gone.
    if (auto reread = edits::reread_moved_recording(s, old_folder, target); !reread) {
      // A failed reading doesn't undo the rename. It is logged and handed back in unread, which
      // rename_field shows as a warning.
      log::line("editor", "reading the recording again after the rename: " + reread.error().to_string());
      renamed.unread = reread.error().to_string();
    }
  }
  // The rename has happened: the project is unsaved in its new folder until
  // it is written there.
  s.dirty = true;
  return renamed;
}

}  // namespace editing
}  // namespace palvoro
