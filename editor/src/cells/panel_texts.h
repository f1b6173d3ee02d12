#pragma once
// Text lines with fixed typography that several panels share: the tip line
// under the take cards, the small caption label, the transcript hint and the
// location label of the export panels.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "editor/src/session/editor.h"
#include "ui-kit/src/host/host.h"

namespace palvoro::panel_texts {

// The information icon in the accent colour, then the text in the regular
// family at 12 pt in the secondary text colour, on one row.
void tip_line(ui_kit::Ui& ui, std::string_view text);
// The text in the medium family at 12 pt in the secondary text colour.
void caption_label(ui_kit::Ui& ui, std::string_view text);

// The toast of a transcript command that needs selected words.
void need_selected_words(Editor& editor);

// "Videos / Demo.mp4 + Demo.gif": the destination folder's name and the
// chosen outputs' names, in `width` less the row's 84 px of controls; the
// folder's full path as its hover text.
std::string location_text(const std::filesystem::path& folder, const std::vector<std::string>& outputs);
void location_label(ui_kit::Ui& ui, const std::filesystem::path& folder, const std::vector<std::string>& outputs,
                    float row_width);

}  // namespace palvoro::panel_texts
