#include "app/src/app/feedback/feedback_report.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>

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
  facts["os"] = "Linux " + updater::os_version();
  facts["mac"] = device_model() + " (x86_64)";
  return facts;
}

std::optional<Problem> recent_problem(const std::filesystem::path& data_dir, std::uint64_t now) {
  auto p = Problem::read(data_dir);
  if (!p) return std::nullopt;
  const std::uint64_t age = now > p->when ? now - p->when : 0;
  if (now != 0 && age > 1209600) return std::nullopt;
  return p;
}

nlohmann::json body(const Sheet& sheet, const std::optional<nlohmann::json>& facts) {
  nlohmann::json b;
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
  std::string line = fmt::format("Palvoro {} ({}) \u00b7 {} \u00b7 {}", facts.value("version", ""),
                                 facts.value("build", ""), facts.value("os", ""), facts.value("mac", ""));
  if (with_problem) line += " \u00b7 the last problem Palvoro ran into";
  return line;
}

}  // namespace palvoro::app::feedback
