#pragma once
// The slide template sheet over the editor: saving a slide of the open
// project as a template (what to keep, a preview, the name), renaming a
// saved template or deleting it. In save mode it watches the source slide
// and refuses to save a version the person has not seen.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/error.h"
#include "project/src/slides/templates.h"
#include "ui-kit/src/host/host.h"

namespace palvoro {

struct Editor;
struct EditorState;

namespace edits {

// Saves the slide (with its clip's length and join) into the library as a
// template named `name` (numbered when taken); refused when the slide is gone
// or off the timeline, or a kept picture is missing or unreadable.
Result<slide_templates::TemplateSummary> save_slide_as_template(const EditorState& s, std::uint64_t slide_id,
                                                                 std::string_view name,
                                                                 const slide_templates::SaveOptions& options,
                                                                 const std::filesystem::path& library);

}  // namespace edits

namespace slide_templates {

enum class SheetMode : std::uint8_t { Save, Rename, Delete };

struct TemplateSheet {
  std::string name;  // the name field, at most 80 characters
  std::optional<std::string> error;
  SheetMode mode = SheetMode::Save;
  SaveOptions keep;
  std::uint64_t slide_id = 0;
  std::uint64_t project = 0;  // the session it was opened for
  std::string seen;           // the source as the person last saw it
  std::string template_id;
  std::string template_name;
  bool focus_request = true;
};

// The source slide as the sheet compares it: the slide, the clip that shows
// it and its pictures' full paths; none when the slide or its clip is gone.
std::optional<std::string> fingerprint(const EditorState& s, std::uint64_t slide_id);

// The open sheet, if any (kept in the window's memory).
std::optional<TemplateSheet>& sheet_state(ui_kit::Host& host);
bool sheet_open(ui_kit::Host& host);
// Opens the sheet to save that slide; nothing when it cannot be seen.
void open_for_save(ui_kit::Host& host, const EditorState& s, std::uint64_t slide_id);
// Opens it to rename or delete a saved template of the library.
void open_manage_sheet(ui_kit::Host& host, const std::filesystem::path& library, std::string_view id, bool remove);
// Draws the open sheet once a frame.
void sheet(Editor& e, ui_kit::Ui& ui);

}  // namespace slide_templates
}  // namespace palvoro
