#include "app/src/app/problem.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <fmt/format.h>

#include "app/src/app/app_log.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"

namespace palvoro::app {

using json::def;
using json::req;

constexpr auto kProblem = json::record<Problem>(
    "Problem", req("when", &Problem::when), req("version", &Problem::version), req("build", &Problem::build),
    req("thread", &Problem::thread), req("place", &Problem::place), req("message", &Problem::message),
    def("told", &Problem::told));
PV_JSON_IMPL(Problem, kProblem)

std::filesystem::path Problem::file(const std::filesystem::path& folder) { return folder / "last-problem.json"; }

Status Problem::write(const std::filesystem::path& folder, const Problem& problem) {
  std::string text = json::to_pretty(problem);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::error_code ec;
  fsutil::create_private_dirs(folder, ec);
  if (ec) return fail(Error::from_code(ec).context("creating " + folder.string()));
  return fsutil::write_atomic(file(folder), text);
}

std::optional<Problem> Problem::read(const std::filesystem::path& folder) {
  auto text = fsutil::read_file(file(folder), fsutil::own_file(1 << 20));
  if (!text) return std::nullopt;
  auto p = json::from_text<Problem>(*text);
  if (!p) return std::nullopt;
  return *p;
}

std::optional<Problem> Problem::read_untold(const std::filesystem::path& folder) {
  auto p = read(folder);
  if (!p || p->told) return std::nullopt;
  return p;
}

void Problem::mark_told(const std::filesystem::path& folder) {
  auto p = read(folder);
  if (!p) return;
  p->told = true;
  (void)write(folder, *p);
}

std::string Problem::summary(const Problem& p) {
  return fmt::format("{} (thread '{}', {}; Palvoro {} ({}), {} UTC)", p.message, p.thread, p.place, p.version, p.build,
                     utc_date_time(p.when));
}

namespace {
// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t seq_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead >> 5) == 0x6) return 2;
  if ((lead >> 4) == 0xE) return 3;
  if ((lead >> 3) == 0x1E) return 4;
  return 1;
}
std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += seq_len(static_cast<unsigned char>(s[i]))) ++n;
  return n;
}
}  // namespace

std::string truncate_chars(std::string_view text, std::size_t max) {
  if (max == 0) max = 1;
  if (count_chars(text) <= max) return std::string(text);
  std::size_t i = 0;
  for (std::size_t n = 0; n + 1 < max && i < text.size(); ++n) i += seq_len(static_cast<unsigned char>(text[i]));
  return std::string(text.substr(0, std::min(i, text.size()))) + "\u2026";
}

std::string prefix_then_truncated(std::string_view prefix, std::string_view text, std::size_t max) {
  const std::size_t used = count_chars(prefix);
  const std::size_t room = used >= max ? 0 : max - used;
  if (room > 39) return std::string(prefix) + truncate_chars(text, room);
  return std::string(prefix);
}

void format_utc(std::uint64_t seconds, char* out) {
  // Days to the civil date (proleptic Gregorian), without the C library's
  // time functions, which are not safe inside a signal handler.
  std::int64_t days = std::int64_t(seconds / 86400);
  std::uint64_t sod = seconds % 86400;
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  auto put = [&](int at, std::int64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) {
      out[at + k] = char('0' + v % 10);
      v /= 10;
    }
  };
  put(0, y, 4);
  out[4] = '-';
  put(5, m, 2);
  out[7] = '-';
  put(8, d, 2);
  out[10] = ' ';
  put(11, std::int64_t(sod / 3600), 2);
  out[13] = ':';
  put(14, std::int64_t(sod / 60 % 60), 2);
  out[16] = ':';
  put(17, std::int64_t(sod % 60), 2);
  out[19] = '\0';
}

// ---------------------------------------------------------------------------
// The hook. Everything it needs is prepared at installation; the signal path
// only formats into fixed buffers and makes system calls.

namespace {

struct HookState {
  char version[64] = {};
  char build[32] = {};
  char folder[1024] = {};
  bool installed = false;
};
HookState g_hook;
std::terminate_handler g_prev_terminate = nullptr;

// A small fixed buffer writer that never allocates.
struct Buf {
  char data[4096];
  std::size_t len = 0;
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n && len + 1 < sizeof data; ++i) data[len++] = s[i];
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void put_u64(std::uint64_t v) {
    char tmp[24];
    int n = 0;
    do {
      tmp[n++] = char('0' + v % 10);
      v /= 10;
    } while (v);
    while (n) put(&tmp[--n], 1);
  }
  // A JSON string body with standard escapes.
  void put_json(const char* s) {
    static const char hex[] = "0123456789abcdef";
    for (; *s; ++s) {
      unsigned char c = static_cast<unsigned char>(*s);
      if (c == '"' || c == '\\') {
        char e[2] = {'\\', char(c)};
        put(e, 2);
      } else if (c == '\n') {
        put("\\n");
      } else if (c < 0x20) {
        char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        put(e, 6);
      } else {
        put(reinterpret_cast<const char*>(&c), 1);
      }
    }
  }
};

void raw_write(int fd, const char* s, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, s, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    s += w;
    n -= std::size_t(w);
  }
}

std::uint64_t now_seconds_raw() {
  struct timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec < 0 ? 0 : std::uint64_t(ts.tv_sec);
}

// Cuts a UTF-8 text to 600 characters in place (599 and "…").
void cut_message(char* msg, std::size_t cap) {
  std::size_t i = 0, n = 0;
  while (msg[i] && n < 600) {
    i += seq_len(static_cast<unsigned char>(msg[i]));
    ++n;
  }
  if (!msg[i] || i >= cap) return;
  // More than 600: step back one character and put the ellipsis there.
  std::size_t j = 0, k = 0;
  while (k < 599) {
    j += seq_len(static_cast<unsigned char>(msg[j]));
    ++k;
  }
  if (j + 4 > cap) return;
  msg[j] = char(0xE2);
  msg[j + 1] = char(0x80);
  msg[j + 2] = char(0xA6);
  msg[j + 3] = '\0';
}

void report(const char* place, const char* message_in) {
  char thread[32] = {};
  if (::prctl(PR_GET_NAME, thread, 0, 0, 0) != 0 || thread[0] == '\0') std::strcpy(thread, "unnamed");
  const char* message = (message_in && *message_in) ? message_in : "(no message)";
  char stamp[24];
  format_utc(now_seconds_raw(), stamp);
  Buf line;
  line.put(stamp);
  line.put(" UTC Palvoro hit a bug on thread '");
  line.put(thread);
  line.put("' at ");
  line.put(place);
  line.put(": ");
  line.put(message);
  line.put("\n");
  raw_write(2, line.data, line.len);
  void* frames[64];
  int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, 2);
  raw_write(2, "\n", 1);

  if (!g_hook.folder[0]) return;
  char msg[2600];
  std::size_t ml = std::strlen(message);
  if (ml >= sizeof msg) ml = sizeof msg - 1;
  std::memcpy(msg, message, ml);
  msg[ml] = '\0';
  cut_message(msg, sizeof msg);
  Buf rec;
  rec.put("{\n  \"when\": ");
  rec.put_u64(now_seconds_raw());
  rec.put(",\n  \"version\": \"");
  rec.put_json(g_hook.version);
  rec.put("\",\n  \"build\": \"");
  rec.put_json(g_hook.build);
  rec.put("\",\n  \"thread\": \"");
  rec.put_json(thread);
  rec.put("\",\n  \"place\": \"");
  rec.put_json(place);
  rec.put("\",\n  \"message\": \"");
  rec.put_json(msg);
  rec.put("\",\n  \"told\": false\n}");
  Buf tmp;
  tmp.put(g_hook.folder);
  tmp.put("/.last-problem.json.");
  tmp.put_u64(std::uint64_t(::getpid()));
  tmp.put("-");
  tmp.put_u64(std::uint64_t(::syscall(SYS_gettid)));
  tmp.put(".tmp");
  tmp.data[tmp.len] = '\0';
  Buf target;
  target.put(g_hook.folder);
  target.put("/last-problem.json");
  target.data[target.len] = '\0';
  int fd = ::open(tmp.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  raw_write(fd, rec.data, rec.len);
  ::close(fd);
  if (::rename(tmp.data, target.data) != 0) ::unlink(tmp.data);
}

const char* signal_text(int sig) {
  switch (sig) {
    case SIGSEGV: return "invalid memory access (SIGSEGV)";
    case SIGBUS: return "bus error (SIGBUS)";
    case SIGFPE: return "arithmetic fault (SIGFPE)";
    case SIGILL: return "illegal instruction (SIGILL)";
    case SIGABRT: return "aborted (SIGABRT)";
    default: return "fatal signal";
  }
}

volatile sig_atomic_t g_in_hook = 0;

void on_signal(int sig, siginfo_t* info, void*) {
  if (!g_in_hook) {
    g_in_hook = 1;
    Buf place;
    place.put("address 0x");
    static const char hex[] = "0123456789abcdef";
    auto addr = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
    char digits[17];
    int n = 0;
    do {
      digits[n++] = hex[addr & 15];
      addr >>= 4;
    } while (addr);
    while (n) place.put(&digits[--n], 1);
    place.put(":0");
    place.data[place.len] = '\0';
    report(place.data, signal_text(sig));
  }
  // The process ends as it would have without the hook.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

[[noreturn]] void on_terminate() {
  static char message[2048];
  message[0] = '\0';
  if (auto ex = std::current_exception()) {
    try {
      std::rethrow_exception(ex);
    } catch (const std::exception& e) {
      std::snprintf(message, sizeof message, "uncaught exception: %s", e.what());
    } catch (...) {
      std::snprintf(message, sizeof message, "uncaught exception of an unknown type");
    }
  } else {
    std::snprintf(message, sizeof message, "std::terminate was called");
  }
  g_in_hook = 1;
  report("std::terminate:0", message);
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

}  // namespace

void install_crash_hook(std::string version, std::string build, std::filesystem::path folder) {
  std::snprintf(g_hook.version, sizeof g_hook.version, "%s", version.c_str());
  std::snprintf(g_hook.build, sizeof g_hook.build, "%s", build.c_str());
  std::error_code ec;
  fsutil::create_private_dirs(folder, ec);
  std::snprintf(g_hook.folder, sizeof g_hook.folder, "%s", folder.c_str());
  // The first call loads the unwinder, which must not happen inside a handler.
  void* warm[2];
  (void)::backtrace(warm, 2);
  if (g_hook.installed) return;
  g_hook.installed = true;
  static std::vector<char> alt(std::max<std::size_t>(SIGSTKSZ, 64 * 1024));
  stack_t ss{};
  ss.ss_sp = alt.data();
  ss.ss_size = alt.size();
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = on_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
  g_prev_terminate = std::set_terminate(on_terminate);
}

}  // namespace palvoro::app
