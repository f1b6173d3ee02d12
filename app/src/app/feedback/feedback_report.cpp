/*
 * Turns a feedback sheet, the build and system facts and the last problem record into what leaves
 * the application: a JSON body to post, or a block of text for the clipboard. Both build on the
 * object from system_facts, which details_line flattens into one line. The caller adds the problem
 * to the body's message afterwards, through message_with_problem. No state is kept between calls;
 * the record, the log and the environment are read anew each time.
 */
#include "app/src/app/feedback/feedback_report.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "app/src/app/shell_integration.h"
#include "updater/src/client/config.h"

namespace palvoro::app::feedback {

std::string trimmed(const std::string& text) {
  const auto a = text.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return {};
  const auto b = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(a, b - a + 1);
}

nlohmann::json system_facts(const std::string& version, const std::string& build) {
  nlohmann::json facts;
  facts["version"] = version;
  facts["build"] = build;
  const std::string os = updater::os_version();
  // An unknown version leaves plain "Linux", without a trailing space.
  facts["os"] = os.empty() ? std::string("Linux") : "Linux " + os;
  facts["mac"] = machine_text(device_model());
  return facts;
}

std::string machine_text(const std::string& model) {
  // Many machines (virtual ones, containers) tell no maker or model: the
  // architecture stands alone then.
  const std::string named = trimmed(model);
  return named.empty() ? std::string("x86_64") : named + " (x86_64)";
}

std::optional<Problem> recent_problem(const std::filesystem::path& data_dir, std::uint64_t now) {
  auto p = Problem::read(data_dir);
  if (!p) return std::nullopt;
  // A record dated after `now`, as when the clock was set back, counts as age 0; the unsigned
  // subtraction would otherwise wrap to a huge age and drop it.
  const std::uint64_t age = now > p->when ? now - p->when : 0;
  // 1209600 seconds are 14 days of 86400; a record of exactly that age still passes.
  if (now != 0 && age > 1209600) return std::nullopt;
  return p;
}

nlohmann::json body(const Sheet& sheet, const std::optional<nlohmann::json>& facts) {
  nlohmann::json b;
  // Both are needed: the ticked box and facts from the caller. Otherwise the key "app" is absent,
  // not null; a blank email is left out in the same way.
  if (sheet.include_details && facts) b["app"] = *facts;
  if (auto email = trimmed(sheet.email); !email.empty()) b["email"] = email;
  b["message"] = trimmed(sheet.message);
  b["screen"] = sheet.screen;
  if (sheet.attach_screenshot && sheet.screenshot)
    b["screenshot"] = {{"base64", base64(*sheet.screenshot)}, {"mime", "image/jpeg"}};
  b["source"] = "app";
  return b;
}

std::string message_with_problem(const std::string& message, const Problem& problem) {
  const std::string appendix = "\n\n\u2014\nLast problem: " + Problem::summary(problem);
  return prefix_then_truncated(message, appendix, 5000);
}

std::string details_line(const nlohmann::json& facts, bool with_problem) {
  std::string line = "Palvoro " + facts.value("version", "");
  if (const std::string build = facts.value("build", ""); !build.empty()) line += " (" + build + ")";
  // A fact the machine did not tell leaves no empty place between the dots.
  for (const char* key : {"os", "mac"})
    if (const std::string fact = trimmed(facts.value(key, "")); !fact.empty()) line += " \u00b7 " + fact;
  if (with_problem) line += " \u00b7 the last problem Palvoro ran into";
  return line;
}

std::string copied_details(const nlohmann::json& facts, const std::optional<Problem>& problem,
                           const std::filesystem::path& log, std::size_t lines) {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const char* session = std::getenv("XDG_SESSION_TYPE");
  std::string out = details_line(facts, false) + "\n";
  // An empty variable counts as unset. Without a session type, the mere presence of
  // WAYLAND_DISPLAY decides between "wayland" and "x11".
  out += fmt::format("Desktop: {} ({})\n", desktop && *desktop ? desktop : "unknown",
                     session && *session ? session : (std::getenv("WAYLAND_DISPLAY") ? "wayland" : "x11"));
  if (problem) out += "Last problem: " + Problem::summary(*problem) + "\n";
  // The log's end: read from at most its last 64 KB.
  std::string tail;
  if (std::FILE* f = std::fopen(log.c_str(), "rb")) {
    constexpr long kTail = 64 * 1024;
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      (void)std::fseek(f, size > kTail ? size - kTail : 0, SEEK_SET);
      char buf[4096];
      for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) tail.append(buf, n);
    }
    std::fclose(f);
  }
  std::size_t start = tail.size(), count = 0;
  // The newline that ends the log is stepped over first, or it would count as a line of its own.
  if (!tail.empty() && tail.back() == '\n') --start;
  // Walks back one newline per line wanted. For "a\nb\nc\n" and 2 lines, start goes from 5 to 3 to
  // 1, and the step past that newline below gives "b\nc\n". With fewer lines than asked for, it
  // stops at 0 and takes the whole tail.
  while (start > 0 && count < lines) {
    const std::size_t nl = tail.rfind('\n', start - 1);
    if (nl == std::string::npos) {
      start = 0;
      break;
    }
    start = nl;
    ++count;
  }
  if (start < tail.size() && tail[start] == '\n') ++start;
  out += fmt::format("\nThe last lines of {}:\n", log.string());
  out += tail.empty() ? std::string("(the log is empty or missing)\n") : tail.substr(start);
  return out;
}

}  // namespace palvoro::app::feedback
