#pragma once
// What an ONNX network file says of itself: its picture input's shape, its
// first output's rank and the key-value pairs of its metadata. Read straight
// from the file's protocol-buffer fields, skipping the weights, so that a
// network of any size is looked at in a few reads.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::matte {

struct OnnxValue {
  std::string name;
  bool has_shape = false;
  // One entry a dimension; none where the file leaves it open (a name, or
  // no value).
  std::vector<std::optional<std::int64_t>> dims;
};

struct OnnxSummary {
  std::vector<OnnxValue> inputs;  // the graph's inputs that are not weights
  std::vector<OnnxValue> outputs;
  std::vector<std::pair<std::string, std::string>> metadata;
};

// Errors: the file cannot be read, or is not an ONNX model (a field that
// runs past its message, a wire type the format never uses).
Result<OnnxSummary> read_onnx_summary(const std::filesystem::path& model);

}  // namespace palvoro::platform::matte
