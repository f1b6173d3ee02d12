#pragma once
// What the program tests read from xdotool: the window ids a search prints,
// and the place and size `getwindowgeometry --shell` prints.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace palvoro::e2e {

struct WindowBox {
  int x = 0, y = 0, width = 0, height = 0;
};

inline std::vector<std::string> window_ids(const std::string& printed) {
  std::istringstream in(printed);
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

// Lines of KEY=value; keys other than X, Y, WIDTH and HEIGHT are passed over.
inline WindowBox window_geometry(const std::string& printed) {
  WindowBox g;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

}  // namespace palvoro::e2e
