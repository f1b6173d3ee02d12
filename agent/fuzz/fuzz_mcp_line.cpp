// libFuzzer target: arbitrary bytes through the request loop's line handling
// (framing, JSON, envelopes and every method that answers without the
// application). Tool calls and timeline reads go to a backend that refuses
// at once, so nothing leaves the process.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/src/mcp/backend.h"
#include "agent/src/mcp/server.h"

namespace {

class RefusingBackend final : public palvoro::mcp::ToolBackend {
 public:
  palvoro::Reply call_cancellable(const palvoro::AgentInfo&, std::string_view, const palvoro::json::Value&,
                                  const palvoro::Cancellation&) const override {
    return palvoro::Reply::error("app_unreachable", "not here");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static RefusingBackend backend;
  static palvoro::mcp::McpServer server(backend, "0.3.3");
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // One request per line, as the loop frames them.
  while (!bytes.empty()) {
    const auto nl = bytes.find('\n');
    std::string_view line = bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl + 1);
    bytes.remove_prefix(line.size());
    if (auto answer = palvoro::mcp::answer_line(server, line)) {
      const std::string text = palvoro::json::dump_compact(*answer);
      if (text.empty() || text.find('\n') != std::string::npos) __builtin_trap();
    }
  }
  return 0;
}
