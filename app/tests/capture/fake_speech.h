#pragma once
// A speech engine for the prompter's voice following that hears what the
// test says, whose preparing can be held until the test lets it finish, and
// whose session can be made to hold its end until the test lets it go.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/src/capture/live_follow.h"

namespace palvoro::prompter::testing {

struct FakeSpeech {
  struct State {
    std::vector<std::string> heard;
    bool changed = false;
    std::mutex gate;
    std::condition_variable cv;
    bool may_end = true;
    bool ended = false;
    bool may_prepare = true;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  class Session : public LiveSession {
   public:
    explicit Session(std::shared_ptr<State> s) : s_(std::move(s)) {}
    ~Session() override {
      std::unique_lock lock(s_->gate);
      s_->cv.wait(lock, [&] { return s_->may_end; });
      s_->ended = true;
      s_->cv.notify_all();
    }
    void feed(std::uint32_t, std::span<const float>) override {}
    bool poll() override { return std::exchange(s_->changed, false); }
    std::vector<std::string> words() const override { return s_->heard; }
    void clear_words() override { s_->heard.clear(); }
    bool ready() const override { return true; }
    std::optional<std::string> error() const override { return std::nullopt; }

   private:
    std::shared_ptr<State> s_;
  };

  LiveApi api() const {
    return {[s = state] {
              std::unique_lock lock(s->gate);
              s->cv.wait(lock, [&] { return s->may_prepare; });
              return LiveEngine{true, {}};
            },
            [s = state](const LiveEngine&, std::span<const std::string>) -> std::unique_ptr<LiveSession> {
              return std::make_unique<Session>(s);
            }};
  }
};

}  // namespace palvoro::prompter::testing
