#pragma once
// The files a launch pack can hold, in the order the export writes them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro {

enum class Output : std::uint8_t { Full, Short, Vertical, Gif, Thumbnail, Chapters, Captions };
PV_JSON(Output);

namespace launch {

// The output's file name for a project stem ("chapters.txt" takes no stem).
std::string file_name(Output output, std::string_view stem);
// How findings name the output; empty for outputs without a length.
std::string_view output_label(Output output);
// The longest the output may run, in ms; none for outputs without a length.
std::optional<double> output_limit_ms(Output output);

}  // namespace launch
}  // namespace palvoro
