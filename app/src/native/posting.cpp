#include "app/src/native/posting.h"

#include <memory>
#include <mutex>

namespace palvoro::posting {
namespace {

std::mutex g_lock;
std::shared_ptr<const std::function<void(actions::Action)>> g_sink;

}  // namespace

void post(actions::Action action) {
  std::shared_ptr<const std::function<void(actions::Action)>> sink;
  {
    std::lock_guard lock(g_lock);
    sink = g_sink;
  }
  if (sink) {
    (*sink)(std::move(action));
  } else {
    actions::post(std::move(action));
  }
}

void set_sink(std::function<void(actions::Action)> sink) {
  auto next = sink ? std::make_shared<const std::function<void(actions::Action)>>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_lock);
  g_sink = std::move(next);
}

}  // namespace palvoro::posting
