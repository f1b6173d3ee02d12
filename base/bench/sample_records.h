#pragma once
// Records shaped like a project's timeline items, for the benchmark and the
// fuzz target of the JSON framework.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::json_sample {

enum class Mode { Auto, Follow, Fixed };
PV_JSON(Mode);

struct Rect {
  double x = 0, y = 0, w = 1, h = 1;
  bool operator==(const Rect&) const = default;
};
PV_JSON(Rect);

struct Item {
  std::uint64_t id = 0;
  double start_ms = 0;
  double end_ms = 0;
  float level = 2.0f;
  Mode mode = Mode::Auto;
  std::optional<std::string> note;
  std::vector<Rect> spots;
  std::array<float, 4> color{0, 0, 0, 1};
  bool hidden = false;
  bool operator==(const Item&) const = default;
};
PV_JSON(Item);

struct Solid {
  std::array<float, 4> color{};
  bool operator==(const Solid&) const = default;
};
struct Image {
  std::string path;
  float blur = 0;
  bool operator==(const Image&) const = default;
};
using Back = std::variant<Solid, Image>;
PV_JSON(Back);

struct Doc {
  std::uint32_t version = 9;
  std::string title;
  std::vector<Item> items;
  std::vector<Back> backs;
  bool operator==(const Doc&) const = default;
};
PV_JSON(Doc);

// A document of about `bytes` bytes of pretty JSON.
std::string make_document(std::size_t bytes);

}  // namespace palvoro::json_sample
