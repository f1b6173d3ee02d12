#pragma once
// Text lines with fixed typography that several panels share: the tip line
// (the note under a sheet's progress, the take cards' hints), the small
// caption label and the location label of the export panels.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui-kit/src/host/host.h"

namespace palvoro::panel_texts {

// The information icon in the accent colour, then the text in the regular
// family at 12 pt in the secondary text colour, on one row.
void tip_line(ui_kit::Ui& ui, std::string_view text);
// 8 points of space, then the tip line.
void tip_line_row(ui_kit::Ui& ui, std::string_view text);
// The text in the medium family at 12 pt in the secondary text colour.
void caption_label(ui_kit::Ui& ui, std::string_view text);

// "Videos / Demo.mp4 + Demo.gif": the destination folder's name and the
// chosen outputs' names.
std::string location_text(const std::filesystem::path& folder, const std::vector<std::string>& outputs);
// The location in the row's text colour, in `row_width` less the row's 84 px
// of controls (a long one is shortened), with the folder's full path as its
// hover text.
void location_label(ui_kit::Ui& ui, const std::filesystem::path& folder, const std::vector<std::string>& outputs,
                    float row_width);

}  // namespace palvoro::panel_texts
