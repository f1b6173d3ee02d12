// Any bytes as "project.json": reading either gives a project or an error
// that names the file and the step; a project that reads writes back into
// text that reads again to the same text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/src/document.h"

using namespace palvoro;

namespace {

bool starts_with(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto project = Project::from_file_text(text, "project.json");
  if (!project) {
    const std::string e = project.error().to_string();
    if (!starts_with(e, "parsing project.json: ") && !starts_with(e, "decoding project.json: ") &&
        !starts_with(e, "migrating project v") && !starts_with(e, "this project was made with a newer version")) {
      std::abort();
    }
    return 0;
  }
  auto written = Project::to_text(*project);
  if (!written) {
    // Only a recording path that is not UTF-8 cannot be written.
    if (written.error().to_string() != "path contains invalid UTF-8 characters") std::abort();
    return 0;
  }
  auto again = Project::from_file_text(*written, "project.json");
  if (!again) std::abort();
  auto rewritten = Project::to_text(*again);
  if (!rewritten || *rewritten != *written) std::abort();
  return 0;
}
