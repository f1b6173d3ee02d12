#pragma once
// For the tests and benchmarks that judge from outside whether the program's
// window keeps answering: the window manager's ping (_NET_WM_PING), sent
// over and over to one window of a process, and how long each answer took.
// The program answers a ping from its event loop, so the longest wait for
// an answer is the longest the loop was held up, whatever held it. Header
// only, for every such binary.

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace palvoro::window_ping {

using Clock = std::chrono::steady_clock;

// Pings one window every `every` from a thread of its own until stopped; at
// most one ping is out at a time, so a held-up loop shows as one long wait.
class Pinger {
 public:
  // Finds a mapped top-level window of process `pid` on `display` (waiting
  // up to `limit` for one to show).
  Pinger(const std::string& display, int pid, std::chrono::milliseconds every = std::chrono::milliseconds(20),
         std::chrono::seconds limit = std::chrono::seconds(30))
      : every_(every) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (!connection_ || xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    protocols_ = atom("WM_PROTOCOLS");
    ping_ = atom("_NET_WM_PING");
    pid_atom_ = atom("_NET_WM_PID");
    const auto end = Clock::now() + limit;
    while (!window_ && Clock::now() < end) {
      window_ = find(pid);
      if (!window_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!window_) return;
    // The answers go to the root, to those who watch its children.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    thread_ = std::thread([this] { run(); });
  }
  ~Pinger() {
    stop();
    if (connection_) xcb_disconnect(connection_);
  }
  Pinger(const Pinger&) = delete;
  Pinger& operator=(const Pinger&) = delete;

  bool found() const { return window_ != 0; }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Forgets the waits measured so far.
  void reset() {
    std::lock_guard lock(mutex_);
    waits_.clear();
  }
  // The waits for answers so far, with the one still out counted as long as
  // it has waited.
  std::vector<std::chrono::milliseconds> waits() const {
    std::lock_guard lock(mutex_);
    std::vector<std::chrono::milliseconds> out = waits_;
    if (out_since_) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *out_since_));
    return out;
  }
  std::chrono::milliseconds longest() const {
    const auto all = waits();
    return all.empty() ? std::chrono::milliseconds(0) : *std::max_element(all.begin(), all.end());
  }
  std::size_t answered() const {
    std::lock_guard lock(mutex_);
    return waits_.size();
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* r = xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
  }
  // A mapped window, among the root's children and theirs (a window
  // manager's frames hold the program's windows), whose _NET_WM_PID is `pid`.
  xcb_window_t find(int pid) {
    std::vector<xcb_window_t> todo{root_};
    for (int depth = 0; depth < 3 && !todo.empty(); ++depth) {
      std::vector<xcb_window_t> next;
      for (xcb_window_t parent : todo) {
        auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
        if (!tree) continue;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        const int n = xcb_query_tree_children_length(tree);
        for (int i = 0; i < n; ++i) {
          next.push_back(kids[i]);
          auto* prop = xcb_get_property_reply(
              connection_, xcb_get_property(connection_, 0, kids[i], pid_atom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
          const bool ours = prop && xcb_get_property_value_length(prop) == 4 &&
                            *static_cast<const std::uint32_t*>(xcb_get_property_value(prop)) ==
                                static_cast<std::uint32_t>(pid);
          std::free(prop);
          if (!ours) continue;
          auto* attrs = xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, kids[i]),
                                                        nullptr);
          const bool viewable = attrs && attrs->map_state == XCB_MAP_STATE_VIEWABLE && !attrs->override_redirect;
          std::free(attrs);
          if (viewable) {
            std::free(tree);
            return kids[i];
          }
        }
        std::free(tree);
      }
      todo = std::move(next);
    }
    return 0;
  }
  void send(std::uint32_t stamp) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window_;
    e.type = protocols_;
    e.data.data32[0] = ping_;
    e.data.data32[1] = stamp;
    e.data.data32[2] = window_;
    xcb_send_event(connection_, 0, window_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(connection_);
  }
  void run() {
    std::uint32_t stamp = 1;
    while (!stop_.load()) {
      const Clock::time_point sent = Clock::now();
      {
        std::lock_guard lock(mutex_);
        out_since_ = sent;
      }
      send(stamp);
      bool back = false;
      while (!back && !stop_.load()) {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(connection_)) {
          if ((ev->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(ev);
            back = back || (m->type == protocols_ && m->data.data32[0] == ping_ && m->data.data32[1] == stamp);
          }
          std::free(ev);
        }
        if (back || xcb_connection_has_error(connection_)) break;
        pollfd p{xcb_get_file_descriptor(connection_), POLLIN, 0};
        (void)::poll(&p, 1, 10);
      }
      {
        std::lock_guard lock(mutex_);
        out_since_.reset();
        if (back) waits_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
      }
      ++stamp;
      std::this_thread::sleep_for(every_);
    }
  }

  std::chrono::milliseconds every_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0, window_ = 0;
  xcb_atom_t protocols_ = 0, ping_ = 0, pid_atom_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::chrono::milliseconds> waits_;
  std::optional<Clock::time_point> out_since_;
  std::thread thread_;
};

}  // namespace palvoro::window_ping
