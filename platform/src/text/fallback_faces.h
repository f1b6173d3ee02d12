#pragma once
// The installed faces that stand in for characters a program's own faces
// lack, as the desktop's font configuration names them.

#include <filesystem>
#include <vector>

namespace palvoro::platform {

// One file for each of a fixed list of requests (a general sans face,
// symbols, colour emoji, Chinese, Japanese, Korean, Indic scripts, Arabic and
// Hebrew), only when an installed face really covers the request; each file
// once, in that order. Asked of the desktop once a run.
std::vector<std::filesystem::path> fallback_face_files();

}  // namespace palvoro::platform
