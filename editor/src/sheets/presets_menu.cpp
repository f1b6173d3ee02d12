/*
 * Draws the style presets button, its menu and the save and rename sheets, and carries out what is
 * picked there. PresetsUi holds the state between frames: the listed presets, the folder in use,
 * the hover preview, open choosers and the text being typed. Each frame menu() lets presets_menu
 * fill a MenuOutputs, then previews the hovered preset and applies the clicked one or runs the
 * chosen command. A sheet shows while its optional (save_name, rename) is set, and poll_choosers
 * picks up file dialog answers later. A background job watches the folder, and the list is read
 * again after changes.
 */
#include "editor/src/sheets/presets_menu.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "base/src/cancel_wait.h"
#include "base/src/fsutil.h"
#include "base/src/unicode.h"
#include "editor/src/choosers/dialogs.h"
#include "editor/src/session/editor.h"
#include "editor/src/state/edits/preset_edits.h"
#include "editor/src/state/edits/previews.h"
#include "editor/src/state/editor_state.h"
#include "ui-kit/src/host/fonts.h"
#include "ui-kit/src/host/keys.h"
#include "ui-kit/src/widgets/button.h"
#include "ui-kit/src/widgets/menu.h"
#include "ui-kit/src/widgets/paint.h"
#include "ui-kit/src/widgets/sheet.h"
#include "ui-kit/src/widgets/theme.h"
#include "ui-kit/src/widgets/widget_util.h"

namespace palvoro::presets {

namespace fs = std::filesystem;

// Gives the folder to use and a notice for the person. The chosen folder, when usable, comes
// without a notice; the standard one, as a fallback, comes with the reason. Both are none when no
// folder was chosen or neither can be used.
std::pair<std::optional<fs::path>, std::optional<std::string>> folder_or_standard(
    const std::optional<fs::path>& chosen, const std::optional<fs::path>& standard) {
  if (!chosen) return {};
  std::error_code ec;
  fsutil::create_private_dirs(*chosen, ec);
  if (!ec && fs::is_directory(*chosen, ec)) return {*chosen, std::nullopt};
  // Something other than a folder has that name and the system reported no error, so one is
  // supplied for the notice.
  if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
  const Error why = Error::from_code(ec).context("creating " + chosen->string());
  // Appending "" ends both paths with a slash, so "/a/presets" and "/a/presets/" count as the same
  // folder. There is no point in falling back to the folder that just failed.
  if (!standard || chosen->lexically_normal() / "" == standard->lexically_normal() / "") return {};
  std::error_code sec;
  fsutil::create_private_dirs(*standard, sec);
  if (sec || !fs::is_directory(*standard, sec)) return {};
  return {*standard, "The presets folder " + chosen->string() + " isn\u2019t available (" + why.to_string() +
                         "). Using the standard presets folder."};
}

}  // namespace palvoro::presets

namespace palvoro::presets_ui {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using ui_kit::ButtonKind;
using ui_kit::FontChoice;
using ui_kit::FontFamily;
using ui_kit::KitButton;
using ui_kit::Ui;
using ui_kit::button_ui;
using ui_kit::theme;
namespace menu_kit = ui_kit::menu;
namespace sheet = ui_kit::sheet;

namespace {

constexpr const char* kLibraryUnavailable = "The preset library is unavailable";

// Turns an icon's code point into the UTF-8 text that the widgets take.
std::string glyph(char32_t c) {
  std::string s;
  unicode::append_utf8(s, c);
  return s;
}

std::string in_quotes(const std::string& name) { return "\u201c" + name + "\u201d"; }

std::optional<std::string> current_name(const PresetsUi& p) {
  for (const PresetEntry& e : p.presets)
    if (e.current) return e.name;
  return std::nullopt;
}

// The listed preset this project's look still is, when it took one.
std::optional<std::string> look_in_use(const PresetsUi& p, const EditorState& s) {
  // The whole style is compared, so one changed setting takes the name off the button, and setting
  // it back brings the name back.
  if (!p.taken_name || !p.taken_style || !s.style.eq(*p.taken_style)) return std::nullopt;
  // A preset that was deleted or renamed since is no longer listed, so its old name is not shown.
  for (const PresetEntry& e : p.presets)
    if (e.name == *p.taken_name) return e.name;
  return std::nullopt;
}

// Call it after the style was applied or saved: it keeps a copy of the project's style as it is
// now, which look_in_use compares later ones with.
void took_preset(PresetsUi& p, const std::string& name, const EditorState& s) {
  p.taken_name = name;
  p.taken_style = std::make_shared<const Style>(s.style);
}

// Keeps one watch running on the folder in use, and is called each time the menu button is drawn.
// The watch is replaced when the folder changes and dropped when there is none.
void upkeep_watcher(PresetsUi& p, const std::function<void()>& wake) {
  const std::optional<fs::path> in_use = folder(p);
  if (!in_use) {
    p.watcher.reset();
    return;
  }
  if (!p.watcher || p.watcher->folder.lexically_normal() != in_use->lexically_normal()) {
    p.watcher.reset();
    // The folder as it stands when the watch is asked for: a change made
    // before the job first looks is still a change.
    const std::uint64_t stamp = presets::folder_stamp(*in_use);
    // Built aside and put into `p` only once its job has started; if the start fails, the next
    // call tries again.
    PresetWatch w;
    w.folder = *in_use;
    w.jobs = std::make_unique<WindowJobs>(wake);
    // A look once a second, cut short by the stop: the quit ends it at once.
    w.watching = w.jobs->stream<bool>(
        "presets-watch", AtQuit::Stop,
        [f = *in_use, stamp](const CancelFlag& stop, const Reports<bool>& notices) {
          watch_folder(f, stamp, stop, notices);
        },
        [changed = w.changed](bool) { *changed = true; }, [] {});
    if (w.watching) p.watcher.emplace(std::move(w));
  }
  if (!p.watcher) return;
  p.watcher->jobs->answer_ready();
  // Reading and clearing the flag in one go means several notices since the last frame cost one
  // reload.
  if (std::exchange(*p.watcher->changed, false)) reload_list(p);
}

// The revision moves only when a preview was really showing, so calling this with none leaves the
// project untouched.
void drop_preview(PresetsUi& p, Editor& editor) {
  p.previewed.reset();
  if (editor.project && editor.project->preview_style) {
    editor.project->preview_style.reset();
    ++editor.project->edit_revision;
  }
}

// The words are those presets_menu puts into MenuOutputs::command. `name` is empty when no preset
// is current, but the commands that use it are offered only when there is one.
void act(PresetsUi& p, const std::string& command, Editor& editor) {
  const std::string name = current_name(p).value_or("");
  const std::optional<fs::path> in_use = folder(p);
  if (command == "save") {
    begin_save_preset(p);
  } else if (command == "update") {
    save_current_style(p, name, editor);
  } else if (command == "rename") {
    (void)begin_rename(p);
  } else if (command == "default") {
    if (in_use) (void)presets::set_default(*in_use, name);
    editor.toast(ToastLevel::Success, in_quotes(name) + " is the default for new projects");
    reload_list(p);
  } else if (command == "clear-default") {
    if (in_use) (void)presets::set_default(*in_use, std::nullopt);
    reload_list(p);
  } else if (command == "export") {
    choosers::ChooserRequest r;
    r.kind = choosers::ChooserKind::SaveFile;
    r.title = "Export the preset to\u2026";
    r.suggested_name = presets::safe_file_name(name) + "." + std::string(presets::kPresetExtension);
    // Kept because the chooser answers in a later frame, when another preset may be the current
    // one.
    p.export_name = name;
    p.export_chooser.emplace(PendingChooser::start(std::move(r), editor.wake));
  } else if (command == "delete") {
    if (in_use) (void)presets::delete_preset(*in_use, name);
    editor.toast(ToastLevel::Info, "Deleted " + in_quotes(name));
    reload_list(p);
  } else if (command == "import") {
    choose_preset_file(p, editor);
  }
}

}  // namespace

// Finds the presets folder once and remembers it. A failure is remembered too, so that drawing the
// menu doesn't try to create folders in every frame.
std::optional<fs::path> folder(PresetsUi& p) {
  if (p.folder) return p.folder;
  const auto now = Clock::now();
  // After a failure at 0 s, a call at 3 s returns none straight away and one at 5 s tries again.
  if (p.last_failed_attempt && now - *p.last_failed_attempt < std::chrono::seconds(5)) return std::nullopt;
  auto [found, notice] = presets::folder_or_standard(p.chosen_folder(), p.standard_folder());
  if (!found) p.last_failed_attempt = now;
  else p.last_failed_attempt.reset();
  // Held here until menu() shows it as a toast, as this function has no editor to report to.
  if (notice) p.folder_notice = std::move(notice);
  p.folder = found;
  return found;
}

// Reads the list afresh. With no folder, or one that can't be listed, the list ends up empty.
void reload_list(PresetsUi& p) {
  p.presets.clear();
  if (const auto f = folder(p)) {
    if (auto listed = presets::list(*f))
      for (const PresetSummary& s : *listed) p.presets.push_back({s.name, s.is_default, s.is_last_used});
  }
  // Set even when nothing could be listed, otherwise menu() would read the folder again in every
  // frame.
  p.list_loaded = true;
  // The presets cached for previews may have changed on disk, so the next hover loads them anew.
  p.loaded.clear();
}

// Runs on the job's thread until it is stopped or its notices are no longer taken. `last` is the
// stamp from before the job began, so a change made in between is noticed at the first look.
void watch_folder(const fs::path& folder, std::uint64_t last, const CancelFlag& stop, const Reports<bool>& notices) {
  for (;;) {
    // A second between looks, cut short when the watch is dropped.
    if (!pause_unless_cancelled(stop, std::chrono::seconds(1))) return;
    const std::uint64_t now = presets::folder_stamp(folder);
    if (now == last) continue;
    // Moving on to the new stamp gives one notice for each difference seen: stamps 5, 5, 8, 8 send
    // one. Two changes within the same second also send one.
    last = now;
    if (!notices.send(true)) return;
  }
}

// Compares without case or outer spaces: " My Style " clashes with "my style". A blank name is not
// taken.
bool name_taken(const std::vector<PresetEntry>& presets, const std::string& name) {
  const std::string key = unicode::to_lower(unicode::trim(name));
  if (key.empty()) return false;
  return std::any_of(presets.begin(), presets.end(),
                     [&](const PresetEntry& e) { return unicode::to_lower(unicode::trim(e.name)) == key; });
}

// Setting save_name is what opens save_sheet. The current preset's name is offered, so confirming
// it unchanged updates that preset.
void begin_save_preset(PresetsUi& p) {
  p.save_name = current_name(p).value_or("My style");
  p.save_focus = true;
  p.save_error.reset();
}

// Opens rename_sheet for the current preset, with its name as both the old and the new one.
// Returns false, opening nothing, when no preset is current.
bool begin_rename(PresetsUi& p) {
  if (!p.list_loaded) reload_list(p);
  const auto name = current_name(p);
  if (!name) return false;
  p.rename = RenameState{*name, *name, true};
  p.save_error.reset();
  return true;
}

void choose_preset_file(PresetsUi& p, Editor& editor) {
  // A preset is a folder (its preset.json and assets), so a folder chooser
  // asks for it: a file chooser would only open it.
  choosers::ChooserRequest r;
  r.kind = choosers::ChooserKind::Folder;
  r.title = "Import a Palvoro preset";
  p.import_chooser.emplace(PendingChooser::start(std::move(r), editor.wake));
}

// Takes the answers of the export and import dialogs once they are there; until then each call
// returns without waiting for them.
void poll_choosers(PresetsUi& p, Editor& editor) {
  if (p.export_chooser) {
    if (auto answer = p.export_chooser->poll()) {
      // `answer` holds its own result, so the chooser can go first; the next frame then doesn't
      // ask it again.
      p.export_chooser.reset();
      const auto to = PendingChooser::first(*answer);
      const auto in_use = folder(p);
      if (to && in_use) {
        auto written = presets::export_preset(*in_use, p.export_name, *to);
        if (written) editor.toast(ToastLevel::Success, "Preset exported", written->string());
        else editor.push_effect(EditorEffect::error("Couldn\u2019t export the preset", written.error().to_string()));
      }
    }
  }
  if (p.import_chooser) {
    if (auto answer = p.import_chooser->poll()) {
      p.import_chooser.reset();
      // An answer without a path imports nothing and says nothing.
      if (const auto from = PendingChooser::first(*answer)) import_file(p, *from, editor);
    }
  }
}

void import_file(PresetsUi& p, const std::filesystem::path& from, Editor& editor) {
  const auto in_use = folder(p);
  // A missing folder is turned into a failed import, so both kinds of failure are reported in one
  // place below.
  auto imported = in_use ? presets::import(*in_use, from) : Result<LoadedPreset>(fail(kLibraryUnavailable));
  if (!imported) {
    editor.push_effect(EditorEffect::error("Couldn\u2019t import that preset", imported.error().to_string()));
  } else {
    editor.toast(ToastLevel::Success, "Imported " + in_quotes(imported->name));
  }
  reload_list(p);
}

// Saves the project's look under `name`, for the save sheet and for the menu's Update. A failure
// sets save_error and leaves save_name alone, so an open sheet stays with its text and shows the
// reason.
void save_current_style(PresetsUi& p, const std::string& name, Editor& editor) {
  if (!editor.project) return;
  EditorState& s = *editor.project;
  const json::Value value = edits::style_with_absolute_paths(s).to_value();
  const std::optional<fs::path> in_use = folder(p);
  if (!in_use) {
    p.save_error = kLibraryUnavailable;
    reload_list(p);
    return;
  }
  auto saved = presets::save(*in_use, name, value, s.folder);
  if (!saved) {
    p.save_error = saved.error().to_string();
    reload_list(p);
    return;
  }
  if (Status st = presets::mark_used(*in_use, saved->name); !st) {
    p.save_error = st.error().to_string();
    reload_list(p);
    return;
  }
  // From here on the name the library answered with is used, as that is the one the list is
  // matched against.
  took_preset(p, saved->name, s);
  editor.toast(ToastLevel::Success, "Saved " + in_quotes(saved->name));
  // Closes the save sheet; after the menu's Update it has nothing to close.
  p.save_name.reset();
  p.save_error.reset();
  reload_list(p);
}

void apply(PresetsUi& p, const std::string& name, Editor& editor) {
  if (!editor.project) return;
  // The hover preview goes first, so that it doesn't keep covering the style about to be applied.
  drop_preview(p, editor);
  const std::optional<fs::path> in_use = folder(p);
  if (!in_use) return;
  EditorState& s = *editor.project;
  std::vector<std::string> missing;
  // Load, apply and mark as used run in that order, and the first failure skips the rest.
  // `missing` is filled on the way and read after success.
  Status st = [&]() -> Status {
    auto preset = presets::load_named(*in_use, name);
    if (!preset) return tl::unexpected(preset.error());
    PV_TRY(edits::apply_preset(s, *preset, &missing));
    return presets::mark_used(*in_use, preset->name);
  }();
  if (st) {
    // Only now does the project hold the new style that look_in_use has to compare with.
    took_preset(p, name, s);
    editor.push_effect(EditorEffect::edit_notice("Applied " + in_quotes(name)));
    if (!missing.empty()) {
      std::string parts;
      // Joins the parts with " and ": two parts "a" and "b" read "a and b", a single one stands
      // alone.
      for (const std::string& part : missing) parts += (parts.empty() ? "" : " and ") + part;
      editor.toast(ToastLevel::Warning, in_quotes(name) + " is missing its " + parts, "It's left out until you choose another.");
    }
  } else {
    editor.push_effect(EditorEffect::error("Couldn\u2019t apply the preset", st.error().to_string()));
  }
  reload_list(p);
}

// Shows the hovered preset on the project without applying it; no name takes the preview away. It
// is called in each frame, so the same name as before returns at once.
void preview(PresetsUi& p, const std::optional<std::string>& name, Editor& editor) {
  if (!editor.project || name == p.previewed) return;
  if (!name) {
    drop_preview(p, editor);
    return;
  }
  const std::optional<fs::path> in_use = folder(p);
  if (!in_use) return;
  // Loaded once and kept until reload_list clears the cache, so moving over the menu doesn't read
  // the same preset again and again.
  auto it = p.loaded.find(*name);
  if (it == p.loaded.end()) {
    auto loaded = presets::load_named(*in_use, *name);
    if (!loaded) return;
    it = p.loaded.emplace(*name, std::move(*loaded)).first;
  }
  // Remembered only when the preview took effect.
  if (edits::preview_preset(*editor.project, it->second)) p.previewed = name;
}

// Draws the menu and notes in `out` what is hovered or clicked, without acting on it. Returns
// whether something was clicked, which closes the menu. `in_use` gets the check mark; the current
// preset, which may be another one, gets the Enter key and the commands further down.
bool presets_menu(Ui& ui, const std::vector<PresetEntry>& presets, MenuOutputs& out,
                  const std::optional<std::string>& in_use) {
  bool clicked = false;
  (void)menu_kit::heading(ui, "Presets");
  const PresetEntry* current = nullptr;
  // The first entry marked current counts, just as in current_name, so the labels here and the
  // name act() works on agree.
  for (const PresetEntry& e : presets)
    if (e.current && !current) current = &e;
  if (presets.empty()) {
    ui.layout(Ui::Flow::TopDown, Ui::Align::Start, [&](Ui& row) {
      row.set_enabled(false);
      (void)menu_kit::item(menu_kit::MenuItem("No presets yet"), row);
    });
  }
  for (const PresetEntry& e : presets) {
    menu_kit::MenuItem item(e.is_default ? e.name + "  \u00b7 default" : e.name);
    item.check = in_use && *in_use == e.name ? 1 : 0;
    if (&e == current) {
      // Plain Enter, without the command key.
      ui_kit::Shortcut enter;
      enter.key = ui_kit::Key::Enter;
      enter.command = false;
      item.shortcut = enter;
    }
    const ui_kit::Response r = menu_kit::item(std::move(item), ui);
    if (r.hovered) out.hovered = e.name;
    if (r.clicked) {
      out.apply = e.name;
      clicked = true;
    }
  }
  // `word` must be one that act() knows; another would close the menu and do nothing.
  const auto command = [&](std::string label, char32_t icon, const char* word, bool danger = false) {
    menu_kit::MenuItem item(std::move(label));
    item.icon = glyph(icon);
    item.danger = danger;
    if (menu_kit::item(std::move(item), ui).clicked) {
      out.command = word;
      clicked = true;
    }
  };
  ui_kit::separator(ui);
  command("Save current style\u2026", 0xE248, "save");  // floppy disk
  if (current) {
    const std::string n = in_quotes(current->name);
    command("Update " + n, 0xE094, "update");  // arrows clockwise
    if (current->is_default) command("Clear default", 0xE46A, "clear-default");  // star
    else command("Make " + n + " the default", 0xE46A, "default");
    command("Rename " + n + "\u2026", 0xE3B4, "rename");  // pencil
    command("Export " + n + "\u2026", 0xEAF0, "export");
    command("Delete " + n, 0xE4A6, "delete", true);  // trash
  }
  ui_kit::separator(ui);
  command("Import\u2026", 0xE20C, "import");  // download
  return clicked;
}

// The name field shared by the save and rename sheets. Returns true when the text was submitted
// from the field, which both sheets treat like their main button.
bool preset_name_body(Ui& ui, std::string& name, bool& focus, bool clash, const std::optional<std::string>& error,
                      bool renaming) {
  const ui_kit::Palette pal = theme(ui);
  const float width = ui.max_rect().width();
  const ui_kit::Rect box = ui.allocate({width, 30});
  ui.fill_rect(box, 6, pal.sunken);
  ui.stroke_rect(box, 6, 1, pal.border);
  const ui_kit::Id id = ui.id("preset-name");
  if (focus) {
    // Focus is asked for once; asking in every frame would pull it back from whatever the person
    // moves to.
    focus = false;
    ui.host().request_focus(id);
  }
  ui_kit::TextEditOptions o;
  o.font = FontChoice{FontFamily::Proportional, 13};
  o.color = pal.text;
  o.label = "Preset name";
  o.hint = "Preset name";
  o.select_all_on_focus = true;
  // Inside the 30 high box, 6 above and below leaves 18 for the text.
  const ui_kit::Rect inner{{box.min.x + 8, box.min.y + 6}, {box.max.x - 8, box.max.y - 6}};
  const ui_kit::TextEditResponse r = ui.text_edit(inner, id, name, o);
  // Saving over an existing preset is allowed, so it only gets a warning; a rename onto another
  // preset is turned down by rename_sheet and is shown as an error.
  if (clash) {
    ui_kit::wrapped_text(ui, renaming ? "Another preset has this name." : "A preset with this name exists; saving updates it.",
                         FontChoice{FontFamily::Proportional, 12}, renaming ? pal.danger : pal.warning);
  }
  if (error) ui_kit::wrapped_text(ui, *error, FontChoice{FontFamily::Proportional, 12}, pal.danger);
  return r.submitted;
}

void menu(PresetsUi& p, Ui& ui, Editor& editor) {
  if (!editor.project) return;
  if (!p.list_loaded) reload_list(p);
  ui_kit::Host& host = ui.host();
  // A copy of the name, so it stays valid for the menu below even when upkeep_watcher reloads the
  // list in between.
  const std::optional<std::string> in_use = look_in_use(p, *editor.project);
  const ui_kit::Response button = button_ui(ui, KitButton(in_use.value_or("Presets"))
                                                    .with_icon(glyph(0xE466))
                                                    .with_trailing_icon(glyph(0xE140))
                                                    .with_min_width(118)
                                                    .with_tooltip("Style presets"));
  upkeep_watcher(p, editor.wake);
  if (p.folder_notice) {
    editor.toast(ToastLevel::Warning, "Presets folder unavailable", *p.folder_notice);
    // Cleared once shown, so the toast appears one time for each notice.
    p.folder_notice.reset();
  }
  const ui_kit::Id id = ui.id("style-presets-menu");
  if (button.clicked) host.toggle_popup(id);
  MenuOutputs out;
  bool close = false;
  p.menu_open = host.popup_open(id);
  if (p.menu_open)
    p.menu_open = ui.popup(id, button.rect, menu_kit::menu_popup_style(180),
                           [&](Ui& m) { close = presets_menu(m, p.presets, out, in_use); });
  if (close) {
    host.close_popup(id);
    p.menu_open = false;
  }
  // A click has closed the menu by now, so this drops the preview before apply or act runs. Moving
  // off the presets or closing the menu in another way drops it too.
  preview(p, p.menu_open ? out.hovered : std::nullopt, editor);
  if (out.apply) apply(p, *out.apply, editor);
  else if (out.command) act(p, *out.command, editor);
}

// Shown while save_name is set. Cancelling clears it here and a successful save clears it in
// save_current_style; after a failure the sheet stays open.
void save_sheet(PresetsUi& p, Ui& ui, Editor& editor) {
  if (!p.save_name || !editor.project) return;
  const bool exists = name_taken(p.presets, *p.save_name);
  sheet::Sheet sh = sheet::make("save-preset", "Save style as preset");
  sh = sheet::width(sheet::subtitle(std::move(sh), "Background, screen, cursor, zoom, camera, captions, audio and "
                                                   "overlay settings \u2014 everything but the crop."),
                    420);
  enum class Act { None, Confirm, Cancel };
  auto shown = sheet::show(
      sh, ui,
      [&](Ui& body) { return preset_name_body(body, *p.save_name, p.save_focus, exists, p.save_error, false); },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton(exists ? "Update" : "Save").with_kind(ButtonKind::Primary)).clicked)
          act = Act::Confirm;
        if (button_ui(footer, KitButton("Cancel")).clicked) act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  // Submitting the field counts as confirming, whatever the footer returned.
  if (shown.body) act = Act::Confirm;
  // The sheet's own close request counts as Cancel only when nothing was confirmed in the same
  // frame.
  if (act == Act::Cancel || (act == Act::None && shown.close)) {
    p.save_name.reset();
    p.save_error.reset();
    return;
  }
  if (act != Act::Confirm) return;
  const std::string name(unicode::trim(*p.save_name));
  // A name of spaces alone saves nothing and leaves the sheet open.
  if (!name.empty()) save_current_style(p, name, editor);
}

// Shown while `rename` is set. A clash or an empty name keeps it open and renames nothing.
void rename_sheet(PresetsUi& p, Ui& ui, Editor& editor) {
  if (!p.rename) return;
  // Refers into p.rename, so it must not be used after the resets below.
  RenameState& r = *p.rename;
  const std::string typed(unicode::trim(r.new_name));
  // Changing only the case of the preset's own name is allowed: "my style" to "My style" would
  // otherwise clash with itself.
  const bool taken = !typed.empty() && unicode::to_lower(typed) != unicode::to_lower(r.old_name) &&
                     name_taken(p.presets, typed);
  sheet::Sheet sh = sheet::width(sheet::make("rename-preset", "Rename " + in_quotes(r.old_name)), 420);
  enum class Act { None, Confirm, Cancel };
  auto shown = sheet::show(
      sh, ui, [&](Ui& body) { return preset_name_body(body, r.new_name, r.focus, taken, p.save_error, true); },
      [&](Ui& footer) {
        Act act = Act::None;
        if (button_ui(footer, KitButton("Rename").with_kind(ButtonKind::Primary)).clicked) act = Act::Confirm;
        if (button_ui(footer, KitButton("Cancel")).clicked) act = Act::Cancel;
        return act;
      });
  Act act = shown.footer.value_or(Act::None);
  if (shown.body) act = Act::Confirm;
  if (act == Act::Cancel || (act == Act::None && shown.close)) {
    p.rename.reset();
    p.save_error.reset();
    return;
  }
  if (act != Act::Confirm || typed.empty() || taken) return;
  // Nothing to change, so the sheet closes without touching the library.
  if (typed == r.old_name) {
    p.rename.reset();
    return;
  }
  const std::optional<fs::path> in_use = folder(p);
  if (!in_use) {
    p.save_error = kLibraryUnavailable;
    reload_list(p);
    return;
  }
  auto renamed = presets::rename(*in_use, r.old_name, typed);
  if (renamed) {
    editor.toast(ToastLevel::Success, "Renamed to " + in_quotes(renamed->name));
    p.rename.reset();
    p.save_error.reset();
  } else {
    // `rename` stays set, so the sheet remains with the typed name and shows this reason.
    p.save_error = renamed.error().to_string();
  }
  reload_list(p);
}

}  // namespace palvoro::presets_ui
