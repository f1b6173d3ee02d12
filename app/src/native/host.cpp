#include "app/src/native/host.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/src/file.h"
#include "base/src/log.h"
#include "base/src/owned_thread.h"
#include "base/src/unicode.h"
#include "platform/src/host/bus.h"
#include "platform/src/host/desktop.h"
#include "platform/src/panels/panel_windows.h"
#include "platform/src/pipe/local_pipe.h"

namespace palvoro::host {

namespace {

using HandlerPtr = std::shared_ptr<const Handler>;

std::unordered_map<std::uint32_t, HandlerPtr>& table() {
  thread_local std::unordered_map<std::uint32_t, HandlerPtr> t;
  return t;
}

// Work queued for the UI thread, from any thread.
struct UiQueue {
  std::mutex lock;
  std::deque<std::function<void()>> work;
  actions::Wake wake;           // set once by `start`
  actions::Wake sources_ready;  // the same, for the event sources; `wake` when empty
};

UiQueue& ui_queue() {
  static UiQueue* q = new UiQueue();
  return *q;
}

void wake_ui(bool for_sources = false) {
  UiQueue& q = ui_queue();
  actions::Wake wake;
  {
    std::lock_guard l(q.lock);
    wake = for_sources && q.sources_ready ? q.sources_ready : q.wake;
  }
  if (wake) wake();
}

// The loop's sources, owned by the UI thread; the "ui-wake" thread reads
// the descriptors it is handed through atomics.
struct Loop {
  File signal_fd;
  File quit_fd;   // eventfd: a quit signal reached a thread that does not block it
  File rearm_fd;  // eventfd: the UI thread has handled what woke it
  File stop_fd;   // eventfd: the wake thread must end
  std::atomic<int> panel_fd{-1};
  std::atomic<int> x_fd{-1};
  // Both told to stop by one flag; each woken by its own eventfd.
  CancelFlag stopping;
  OwnedThread wake_thread;
  OwnedThread hand_over_thread;
  File hand_over_stop;  // eventfd: the hand-over thread must end
  bool started = false;
  PressListener press;
};

Loop& loop() {
  static Loop* l = new Loop();
  return *l;
}

void signal_eventfd(int fd) {
  if (fd < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void drain_eventfd(int fd) {
  std::uint64_t v = 0;
  [[maybe_unused]] const auto n = ::read(fd, &v, sizeof v);
}

// Threads that libraries start while they load, before `main` can block the
// quit signals (a maths library's worker pool), take SIGTERM, SIGINT and
// SIGHUP as they come. Without a handler that ends the program on the spot, without
// saving; with this one the signal becomes a quit request like any other.
std::atomic<int> g_quit_fd{-1};
std::atomic<bool> g_quit_early{false};

void quit_signal(int) {
  const int fd = g_quit_fd.load();
  if (fd < 0) {
    g_quit_early.store(true);
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

// The "ui-wake" thread: waits for any source, wakes the UI thread once, then
// waits until the UI thread has handled it before it watches again. D-Bus
// runs here too; its handlers forward to the UI thread.
void wake_thread_body(const CancelFlag& stopping) {
  Loop& l = loop();
  platform::bus::begin();
  bool armed = true;
  std::vector<pollfd> fds;
  while (!stopping.is_cancelled()) {
    fds.clear();
    fds.push_back({l.stop_fd.fd(), POLLIN, 0});
    fds.push_back({l.rearm_fd.fd(), POLLIN, 0});
    const std::size_t first_source = fds.size();
    if (armed) {
      for (int fd : {l.panel_fd.load(), l.x_fd.load(), l.signal_fd.fd(), l.quit_fd.fd()})
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    }
    const std::size_t sources_end = fds.size();
    int timeout = -1;
    platform::bus::before_poll(fds, timeout);
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0 && errno != EINTR) {
      log::line("host", std::string("waiting for events failed: ") + std::strerror(errno));
      break;
    }
    platform::bus::after_poll(fds, sources_end);
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      drain_eventfd(l.rearm_fd.fd());
      armed = true;
    }
    bool ready = false;
    for (std::size_t i = first_source; i < sources_end; ++i) ready |= fds[i].revents != 0;
    if (armed && ready) {
      armed = false;
      wake_ui(true);
    }
  }
  platform::bus::end();
}

void handle_signals() {
  Loop& l = loop();
  if (l.quit_fd) {
    std::uint64_t count = 0;
    if (::read(l.quit_fd.fd(), &count, sizeof count) == sizeof count && count > 0) send(kSessionEnding);
  }
  if (!l.signal_fd) return;
  signalfd_siginfo info{};
  while (::read(l.signal_fd.fd(), &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT || info.ssi_signo == SIGHUP) send(kSessionEnding);
  }
}

void run_queued() {
  UiQueue& q = ui_queue();
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard lock(q.lock);
      if (q.work.empty()) return;
      work = std::move(q.work.front());
      q.work.pop_front();
    }
    work();
  }
}

bool is_valid_utf8(std::string_view s) { return unicode::is_valid_utf8(s); }

constexpr std::size_t kMaxHandOver = 1u << 20;

// Reads exactly `n` bytes before the deadline.
bool read_exact(const platform::pipe::Endpoint& end, std::string& out, std::size_t n,
                std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  std::uint8_t buf[4096];
  while (out.size() < n) {
    if (steady_clock::now() >= deadline) return false;
    if (!end.wait(false, milliseconds(100))) return false;
    auto got = end.read_some(std::span<std::uint8_t>(buf, std::min(sizeof buf, n - out.size())));
    if (!got) {
      if (got.error().kind() == ErrorKind::WouldBlock) continue;
      return false;
    }
    if (*got == 0) return false;
    out.append(reinterpret_cast<const char*>(buf), *got);
  }
  return true;
}

bool write_all(const platform::pipe::Endpoint& end, std::string_view bytes,
               std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (steady_clock::now() >= deadline) return false;
    if (!end.wait(true, milliseconds(100))) return false;
    auto n = end.write_some(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()) + sent, bytes.size() - sent));
    if (!n) {
      if (n.error().kind() == ErrorKind::WouldBlock) continue;
      return false;
    }
    sent += *n;
  }
  return true;
}

// One hand-over connection on the "hand-over" thread.
void serve_one(platform::pipe::Endpoint peer) {
  using namespace std::chrono;
  const auto user = peer.peer_user();
  if (!user || *user != platform::pipe::current_user()) {
    // Another user's program may not open files or links in our name.
    log::line("host", "a hand-over from another user was refused");
    peer.disconnect();
    return;
  }
  const auto deadline = steady_clock::now() + seconds(3);
  std::string head, payload;
  if (!read_exact(peer, head, 4, deadline)) return;
  const std::size_t length = std::size_t(std::uint8_t(head[0])) | std::size_t(std::uint8_t(head[1])) << 8 |
                             std::size_t(std::uint8_t(head[2])) << 16 | std::size_t(std::uint8_t(head[3])) << 24;
  if (length > kMaxHandOver || !read_exact(peer, payload, length, deadline)) return;
  auto done = std::make_shared<std::promise<bool>>();
  auto answered = done->get_future();
  auto args = std::make_shared<HandOver>(HandOver{decode_hand_over(payload)});
  run_on_ui([done, args] {
    const auto r = send(kHandOver, 0, reinterpret_cast<std::intptr_t>(args.get()));
    done->set_value(r.has_value() && *r != 0);
  });
  const bool handled = answered.wait_for(seconds(3)) == std::future_status::ready && answered.get();
  write_all(peer, handled ? "1" : "0", steady_clock::now() + seconds(1));
  peer.disconnect();
}

}  // namespace

void on(std::uint32_t id, Handler handler) {
  table()[id] = std::make_shared<const Handler>(std::move(handler));
}

std::optional<std::intptr_t> send(std::uint32_t id, std::uintptr_t w, std::intptr_t l) {
  HandlerPtr handler;
  {
    auto& t = table();
    const auto it = t.find(id);
    if (it == t.end()) return std::nullopt;
    handler = it->second;  // held past a replacement made by the handler itself
  }
  return (*handler)(w, l);
}

void post(std::uint32_t id, std::uintptr_t w, std::intptr_t l) {
  run_on_ui([id, w, l] { send(id, w, l); });
}

void run_on_ui(std::function<void()> work) {
  UiQueue& q = ui_queue();
  {
    std::lock_guard lock(q.lock);
    q.work.push_back(std::move(work));
  }
  wake_ui();
}

// --- hand-over -------------------------------------------------------------

std::string encode_hand_over(const std::vector<std::string>& args) {
  std::string body;
  for (const std::string& a : args) {
    body += a;
    body += '\0';
  }
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((body.size() >> (8 * i)) & 0xFF);
  return out + body;
}

std::vector<std::string> decode_hand_over(std::string_view payload) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= payload.size()) {
    std::size_t end = payload.find('\0', start);
    if (end == std::string_view::npos) end = payload.size();
    if (end > start) out.emplace_back(payload.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

namespace {
LinkParser& link_parser() {
  static LinkParser parser;
  return parser;
}
}  // namespace

void set_link_parser(LinkParser parser) { link_parser() = std::move(parser); }

std::vector<Action> hand_over_actions(const std::vector<std::string>& args) {
  bool quiet = false;
  for (const std::string& a : args)
    if (is_valid_utf8(a) && (a == "--background" || a == "--at-login")) quiet = true;
  std::vector<Action> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--after") {
      ++i;  // and the process id after it
      continue;
    }
    if (is_valid_utf8(a) && link_parser()) {
      if (const auto link = link_parser()(a)) {
        out.push_back(actions::Link{link->first, link->second, a});
        continue;
      }
    }
    std::error_code ec;
    if (!a.empty() && std::filesystem::exists(std::filesystem::path(a), ec)) {
      out.push_back(actions::OpenPathArg{std::filesystem::path(a)});
      continue;
    }
  }
  if (out.empty() && !quiet) out.push_back(actions::ShowMainWindow{});
  return out;
}

void install_standard_handlers(std::function<void()> refresh_panels) {
  on(kHandOver, [](std::uintptr_t, std::intptr_t l) -> std::optional<std::intptr_t> {
    if (l == 0) return std::nullopt;
    for (Action& a : hand_over_actions(reinterpret_cast<const HandOver*>(l)->args)) actions::post(std::move(a));
    return 1;
  });
  on(kSessionEnding, [](std::uintptr_t, std::intptr_t) -> std::optional<std::intptr_t> {
    actions::post(actions::Quit{true});
    return 1;
  });
  on(kPower, [](std::uintptr_t w, std::intptr_t) -> std::optional<std::intptr_t> {
    if (w == kSuspending) actions::post(actions::SystemSuspending{});
    return std::nullopt;
  });
  on(kDisplayChange, [refresh_panels](std::uintptr_t, std::intptr_t) -> std::optional<std::intptr_t> {
    if (refresh_panels) refresh_panels();
    actions::post(actions::DisplaysChanged{});
    return 0;
  });
  on(kSettingChange, [refresh_panels](std::uintptr_t w, std::intptr_t) -> std::optional<std::intptr_t> {
    if (w == kWorkArea) {
      if (refresh_panels) refresh_panels();
      actions::post(actions::DisplaysChanged{});
    }
    return std::nullopt;
  });
}

void serve_hand_over(platform::pipe::Listener listener) {
  Loop& l = loop();
  // The stop wakes the thread without a connection of its own: the socket
  // or its folder may be gone by then (a session's end removes the runtime
  // folder).
  l.hand_over_stop = File(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!l.hand_over_stop) {
    log::line("host", std::string("no hand-over thread: ") + std::strerror(errno));
    return;
  }
  const int stop = l.hand_over_stop.fd();
  auto spawned = OwnedThread::spawn_with(
      l.stopping, "hand-over",
      [listener = std::move(listener), stop](const CancelFlag& stopping) mutable {
        while (!stopping.is_cancelled()) {
          auto peer = listener.accept_or_wake(stop);
          if (!peer) {
            log::line("host", "accepting a hand-over failed: " + peer.error().message());
            return;
          }
          if (stopping.is_cancelled() || !*peer) return;
          serve_one(std::move(**peer));
        }
      },
      [stop] { signal_eventfd(stop); });
  if (spawned)
    l.hand_over_thread = std::move(*spawned);
  else
    log::line("host", "no hand-over thread: " + spawned.error().message());
}

bool send_hand_over(const std::filesystem::path& pipe_name, const std::vector<std::string>& args) {
  using namespace std::chrono;
  auto end = platform::pipe::open(pipe_name);
  if (!end) return false;
  const auto deadline = steady_clock::now() + seconds(3);
  if (!write_all(*end, encode_hand_over(args), deadline)) return false;
  std::string answer;
  return read_exact(*end, answer, 1, deadline + seconds(1)) && answer == "1";
}

// --- the loop ----------------------------------------------------------------

namespace {

// The signals that end the program as the session's end does. SIGHUP is the
// terminal it was started from going away (closed, or its shell ended),
// unless it was started to outlive the terminal (nohup), which leaves
// SIGHUP ignored.
sigset_t quit_signals() {
  static const sigset_t set = [] {
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGTERM);
    sigaddset(&s, SIGINT);
    struct sigaction hup {};
    if (sigaction(SIGHUP, nullptr, &hup) != 0 || hup.sa_handler != SIG_IGN) sigaddset(&s, SIGHUP);
    return s;
  }();
  return set;
}

}  // namespace

void block_quit_signals() {
  const sigset_t set = quit_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  struct sigaction action {};
  action.sa_handler = quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&set, signal) == 1) sigaction(signal, &action, nullptr);
}

void start(actions::Wake wake, actions::Wake sources_ready) {
  Loop& l = loop();
  if (l.started) return;
  l.started = true;
  {
    std::lock_guard lock(ui_queue().lock);
    ui_queue().wake = std::move(wake);
    ui_queue().sources_ready = std::move(sources_ready);
  }
  const sigset_t set = quit_signals();
  l.signal_fd = File(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
  l.quit_fd = File(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  g_quit_fd.store(l.quit_fd ? l.quit_fd.fd() : -1);
  if (g_quit_early.exchange(false)) signal_eventfd(l.quit_fd ? l.quit_fd.fd() : -1);
  l.rearm_fd = File(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  l.stop_fd = File(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));

  platform::desktop::Events events;
  events.displays_changed = [] { send(kDisplayChange); };
  events.work_area_changed = [] { send(kSettingChange, kWorkArea); };
  events.hotkey = [](std::uint32_t id) { send(kHotkey, id); };
  events.press = [](std::int32_t x, std::int32_t y, std::uint8_t button) {
    if (loop().press) loop().press(x, y, button);
  };
  if (auto opened = platform::desktop::open(std::move(events)); !opened)
    log::line("host", "no desktop connection: " + opened.error().message());
  l.x_fd.store(platform::desktop::fd());
  l.panel_fd.store(platform::panels::connection_fd());

  platform::bus::watch_sleep([](bool going) {
    if (going) post(kPower, kSuspending);
  });

  auto spawned = OwnedThread::spawn_with(
      l.stopping, "ui-wake", [](const CancelFlag& stopping) { wake_thread_body(stopping); },
      [] { signal_eventfd(loop().stop_fd.fd()); });
  if (spawned)
    l.wake_thread = std::move(*spawned);
  else
    log::line("host", "no ui-wake thread: " + spawned.error().message());
}

void stop() {
  Loop& l = loop();
  // The flag both share is set by the first end; each is woken by its own.
  l.wake_thread.end();
  l.hand_over_thread.end();
  l.hand_over_stop = File();
  {
    std::lock_guard lock(ui_queue().lock);
    ui_queue().wake = nullptr;
    ui_queue().sources_ready = nullptr;
  }
  g_quit_fd.store(-1);
  for (File* fd : {&l.signal_fd, &l.quit_fd, &l.rearm_fd, &l.stop_fd}) *fd = File();
  platform::desktop::close();
  l.x_fd.store(-1);
  l.started = false;
  // Threads started after this stop meet a clear flag.
  l.stopping = CancelFlag();
}

void dispatch() {
  Loop& l = loop();
  handle_signals();
  platform::panels::dispatch_pending();
  platform::desktop::dispatch();
  run_queued();
  // The panel connection may have opened or closed since the last round.
  l.panel_fd.store(platform::panels::connection_fd());
  l.x_fd.store(platform::desktop::fd());
  signal_eventfd(l.rearm_fd.fd());
}

double wait_seconds(double longest) {
  if (platform::panels::has_pending() || platform::desktop::has_pending()) return 0;
  {
    std::lock_guard lock(ui_queue().lock);
    if (!ui_queue().work.empty()) return 0;
  }
  const int ms = platform::panels::next_timeout_ms();
  if (ms < 0) return longest;
  return std::min(longest, ms / 1000.0);
}

void hold_sleep_delay(bool on) { platform::bus::set_sleep_delay(on); }

void set_press_listener(PressListener listener) { loop().press = std::move(listener); }

}  // namespace palvoro::host
