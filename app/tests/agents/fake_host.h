#pragma once
// The application as the agent bridge's tests see it: settings in memory,
// questions and notices recorded.

#include <string>
#include <vector>

#include "app/src/agents/bridge.h"

namespace palvoro::agents::testing {

class FakeHost : public Host {
 public:
  settings::Settings& settings() override { return settings_; }
  void save_settings() override { ++saves; }
  void repaint_after(std::chrono::milliseconds) override {}
  AgentServer::Wake waker() override { return {}; }
  std::uint64_t open_prompt(const Prompt& p) override {
    prompts.push_back(p);
    open = ++next;
    return next;
  }
  void close_prompt(std::uint64_t h) override {
    if (open == h) open = 0;
  }
  StatusFacts status_facts() override {
    StatusFacts f;
    f.version = "1.2.3";
    f.build = "7";
    return f;
  }

  void settings_changed() override {}
  void notify(std::string title, std::string detail) override { notices.push_back(title + ": " + detail); }

  settings::Settings settings_;
  std::vector<std::string> notices;
  int saves = 0;
  std::vector<Prompt> prompts;
  std::uint64_t open = 0, next = 0;
};

}  // namespace palvoro::agents::testing
