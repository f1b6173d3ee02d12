#pragma once
// Shared pieces of the agent server's tests: a scripted tool backend and a
// line source that tests feed one line at a time.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "agent/src/mcp/backend.h"
#include "base/src/channel.h"

namespace palvoro::mcp_test {

class ScriptBackend final : public mcp::ToolBackend {
 public:
  using Fn = std::function<Reply(std::string_view tool, const json::Value& args, const Cancellation& c)>;
  explicit ScriptBackend(Fn fn) : fn_(std::move(fn)) {}
  Reply call_cancellable(const AgentInfo& agent, std::string_view tool, const json::Value& args,
                         const Cancellation& cancellation) const override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({std::string(tool), args});
      agents_.push_back(agent);
    }
    return fn_(tool, args, cancellation);
  }
  std::vector<std::pair<std::string, json::Value>> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<AgentInfo> agents() const {
    std::lock_guard lock(mutex_);
    return agents_;
  }

 private:
  Fn fn_;
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, json::Value>> calls_;
  mutable std::vector<AgentInfo> agents_;
};

inline Reply ok_reply(std::string text, json::Value data = nullptr) {
  Reply r;
  r.ok = true;
  r.text = std::move(text);
  r.data = std::move(data);
  return r;
}

}  // namespace palvoro::mcp_test
