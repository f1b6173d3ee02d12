/*
 * Describes the network as JSON and hands it to a Python child process, which builds and saves the
 * model. The parent waits for the child and judges success by its exit status and the file.
 */
#pragma once
// Writes tiny ONNX person matte networks for the tests, with Debian's
// python3-onnx: the input's first channel (red) passed through a 1 × 1
// convolution and then reshaped to exactly 1 × 1 × height × width, so that
// the network answers only a picture of its own input size.

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace palvoro::test {

// `channels` must be at least 1, as the script sets the weight of channel 0. The metadata is a
// list of pairs, so its order reaches the script unchanged.
struct TinyMatteNetwork {
  int channels = 3;
  int height = 48;
  int width = 64;
  std::vector<std::pair<std::string, std::string>> metadata;
};

// Run with the output path and the JSON as its two arguments. All weights but the first channel's
// and the bias are zero, so red passes unchanged; the constant shape makes the reshape fail for
// any other pixel count.
inline constexpr char kTinyNetworkScript[] = R"PY(
import json, sys
import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper
net = json.loads(sys.argv[2])
c, h, w = net["channels"], net["height"], net["width"]
weight = np.zeros((1, c, 1, 1), np.float32)
weight[0, 0, 0, 0] = 1.0
nodes = [helper.make_node("Conv", ["input", "weight", "bias"], ["red"], kernel_shape=[1, 1]),
         helper.make_node("Reshape", ["red", "shape"], ["matte"])]
graph = helper.make_graph(
    nodes, "tiny", [helper.make_tensor_value_info("input", TensorProto.FLOAT, [1, c, h, w])],
    [helper.make_tensor_value_info("matte", TensorProto.FLOAT, [1, 1, h, w])],
    [numpy_helper.from_array(weight, "weight"), numpy_helper.from_array(np.zeros((1,), np.float32), "bias"),
     numpy_helper.from_array(np.array([1, 1, h, w], np.int64), "shape")])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 11)])
model.ir_version = 7
for key, value in net["metadata"]:
    entry = model.metadata_props.add()
    entry.key, entry.value = key, value
onnx.save(model, sys.argv[1])
)PY";

// Escapes quotes and backslashes only, so the text must hold no control characters, which Python's
// parser rejects.
inline std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Whether the network could be written (false without python3-onnx).
inline bool write_tiny_matte_network(const std::filesystem::path& file, const TinyMatteNetwork& n) {
  const char* python = "/usr/bin/python3";
  if (access(python, X_OK) != 0) return false;
  std::filesystem::create_directories(file.parent_path());
  std::string meta = "[";
  for (std::size_t i = 0; i < n.metadata.size(); ++i) {
    // One pair gives [["k", "v"]], none gives [].
    meta += (i ? ", [" : "[") + json_text(n.metadata[i].first) + ", " + json_text(n.metadata[i].second) + "]";
  }
  meta += "]";
  const std::string description =
      fmt::format(R"({{"channels": {}, "height": {}, "width": {}, "metadata": {}}})", n.channels, n.height, n.width, meta);
  // Built before the fork, so the child has nothing left to do but exec.
  const std::string path = file.string();
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // No shell is involved, so spaces and quotes in the arguments need no escaping.
    execl(python, python, "-c", kTinyNetworkScript, path.c_str(), description.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails; `_exit` skips the exit handlers and buffer flushes that belong
    // to the parent.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  // A failed onnx import ends the script with a nonzero status, which gives false here.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::filesystem::exists(file);
}

}  // namespace palvoro::test
