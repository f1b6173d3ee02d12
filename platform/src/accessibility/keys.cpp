#include "platform/src/accessibility/keys.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace palvoro::platform::accessibility {

namespace {

using KeyListener = std::function<bool(const KeyEvent&)>;

std::mutex g_key_mutex;
std::shared_ptr<const KeyListener> g_key_listener;
std::atomic<bool> g_key_listener_set{false};

}  // namespace

void set_key_listener(std::function<bool(const KeyEvent&)> listener) {
  std::lock_guard lock(g_key_mutex);
  g_key_listener = listener ? std::make_shared<const KeyListener>(std::move(listener)) : nullptr;
  g_key_listener_set = g_key_listener != nullptr;
}

bool keys_heard() { return g_key_listener_set.load(); }

bool key_taken(const KeyEvent& key) {
  std::shared_ptr<const KeyListener> listener;
  {
    std::lock_guard lock(g_key_mutex);
    listener = g_key_listener;
  }
  return listener && (*listener)(key);
}

}  // namespace palvoro::platform::accessibility
