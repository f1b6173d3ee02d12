/*
 * Turns the build's settings file, two compile-time macros, the kernel release and dpkg's text
 * files into the values the updater works with. For the configuration, built_in_config finds the
 * file, load_config reads it under a size limit, and parse_config checks it and makes the
 * addresses. Errors travel up that path as results until built_in_config prints them and answers
 * none. The readers of dpkg's files treat an unreadable file as "not installed" instead of
 * reporting an error.
 */
#include "updater/src/client/config.h"

#include <sys/utsname.h>

#include <cstdlib>

#include <fmt/format.h>

#include "base/src/dirs.h"
#include "base/src/fsutil.h"
#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "platform/src/process.h"
#include "updater/src/install/install_helper.h"

#ifndef PALVORO_VERSION
#define PALVORO_VERSION "0.3.3"
#endif
#ifndef PALVORO_BUILD_NUMBER
// "0" stands for no known build; version_label then shows the version alone.
#define PALVORO_BUILD_NUMBER "0"
#endif

namespace palvoro::updater {

// The update settings file of a build.
struct ConfigFile {
  std::string base_url;
  std::string update_key;
  std::optional<std::string> access_token;
};

constexpr auto kConfigFile = json::record<ConfigFile>("UpdateSettings",           //
                                                       json::req("base_url", &ConfigFile::base_url),      //
                                                       json::req("update_key", &ConfigFile::update_key),  //
                                                       json::opt("access_token", &ConfigFile::access_token));
PV_JSON(ConfigFile);
PV_JSON_IMPL(ConfigFile, kConfigFile)

namespace {
constexpr std::string_view kSettingsFileName = "update-settings.json";
}  // namespace

std::string_view platform_name() { return "linux"; }

std::string user_agent() { return fmt::format("Palvoro/{}", app_version().first); }

std::string user_agent_with_platform() { return fmt::format("Palvoro/{} (Linux)", app_version().first); }

std::string_view program_file_name() { return "Palvoro"; }

std::string package_file_name(std::string_view version, std::uint64_t build) {
  return fmt::format("palvoro_{}+{}_amd64.deb", version, build);
}

std::string version_label(std::string_view version, std::string_view build) {
  if (build.empty() || build == "0" || build == version) return std::string(version);
  return fmt::format("{} (build {})", version, build);
}

Result<UpdateConfig> load_config(const std::filesystem::path& file) {
  fsutil::ReadOptions ro;
  ro.max_bytes = kMaxSettingsFileSize;
  PV_TRY_ASSIGN(auto bytes, fsutil::read_file(file, ro));
  return parse_config(bytes, file.string());
}

Result<UpdateConfig> parse_config(std::string_view text, const std::string& source) {
  auto parsed = json::from_text<ConfigFile>(text);
  if (!parsed) return fail(std::move(parsed.error()).context("reading " + source));
  std::string base = parsed->base_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Checked after the trailing slashes are gone, so a base made only of slashes is refused too.
  if (base.empty()) return fail("reading " + source + ": base_url is empty");
  UpdateConfig c;
  c.feed_url = base + "/functions/v1/appcast";
  c.events_url = base + "/functions/v1/update-events";
  c.update_key = parsed->update_key;
  // An empty token counts as none, so users of the configuration need only test the optional.
  if (parsed->access_token && !parsed->access_token->empty()) c.access_token = parsed->access_token;
  return c;
}

std::optional<UpdateConfig> built_in_config(const std::filesystem::path& program_dir) {
  // Beside the program in a build tree; in the data folder of an installed copy.
  std::filesystem::path file = program_dir / kSettingsFileName;
  // With an error code, exists() doesn't throw: a folder that can't be looked into reads as "no
  // file".
  std::error_code ec;
  if (!std::filesystem::exists(file, ec))
    file = platform::program_data_dir_of(program_dir / program_file_name()) / kSettingsFileName;
  if (!std::filesystem::exists(file, ec)) return std::nullopt;
  auto c = load_config(file);
  if (!c) {
    // A damaged file ends as none, just like an absent one, but leaves a line on stderr to tell
    // the two apart.
    fmt::print(stderr, "updater: {}\n", c.error().to_string());
    return std::nullopt;
  }
  return std::move(*c);
}

std::string build_text(std::string_view raw) {
  const std::string_view t = unicode::trim(raw);
  // Nine digits at most keep the number below 2^32. " 952 " gives "952", while "12a" and ten
  // digits give "0".
  if (t.empty() || t.size() > 9) return "0";
  for (char c : t) {
    if (c < '0' || c > '9') return "0";
  }
  return std::string(t);
}

std::pair<std::string, std::string> app_version() { return {PALVORO_VERSION, build_text(PALVORO_BUILD_NUMBER)}; }

std::optional<std::uint64_t> parse_u64(std::string_view s) {
  // One sign only: "+5" is 5, but "+" and "++5" give none.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, since unsigned overflow would wrap silently. With v =
    // 1844674407370955161 the digit 5 still fits and gives UINT64_MAX; for 6 the bound drops to
    // 1844674407370955160 and the text is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::string os_version_from_release(std::string_view release) {
  // "6.1.0-18-amd64": the three numbers, then the number after the dash.
  std::uint32_t part[4] = {0, 0, 0, 0};
  int have = 0;
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t start = i;
    std::uint64_t v = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9' && i - start < 9) v = v * 10 + static_cast<std::uint64_t>(release[i++] - '0');
    if (i == start) break;
    part[k] = static_cast<std::uint32_t>(v);
    have = k + 1;
    if (k < 2) {
      if (i < release.size() && release[i] == '.') ++i;
      else break;
    }
  }
  // "5.15-rc1" stops after two numbers and gives "5.15.0", as the missing third part stays 0. Its
  // dash is not read as a revision, which needs all three numbers first.
  if (have < 2) return {};  // the major and minor numbers are needed
  std::string out = fmt::format("{}.{}.{}", part[0], part[1], part[2]);
  if (have == 3 && i < release.size() && release[i] == '-') {
    std::size_t start = ++i;
    std::uint64_t v = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9' && i - start < 9) v = v * 10 + static_cast<std::uint64_t>(release[i++] - '0');
    // A dash without digits after it, as in "6.1.0-rc1", adds nothing.
    if (i > start) out += fmt::format(".{}", v);
  }
  return out;
}

std::string os_version() {
  struct utsname u {};
  if (uname(&u) != 0) return {};
  return os_version_from_release(u.release);
}

std::optional<std::filesystem::path> updates_dir() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local != nullptr) {
    if (*local == '\0') return std::nullopt;
    return std::filesystem::path(local) / kProductFolder / "Updates";
  }
  if (windows_layout("LOCALAPPDATA")) return std::nullopt;
  // No Windows layout here: the per-user data folder of this system.
  return app_data_dir() / "Updates";
}

bool installed_from_package(const std::filesystem::path& program, const std::filesystem::path& package_files) {
  fsutil::ReadOptions ro;
  ro.max_bytes = 1 << 20;
  auto list = fsutil::read_file(package_files, ro);
  if (!list) return false;
  std::error_code ec;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(program, ec);
  // The list holds plain paths, so the program's path is compared with its links resolved, or as
  // given when resolving fails.
  const std::string want = (ec ? program : canonical).string();
  std::size_t start = 0;
  while (start < list->size()) {
    std::size_t end = list->find('\n', start);
    if (end == std::string::npos) end = list->size();
    std::string_view line(list->data() + start, end - start);
    if (line == want) return true;
    // A listed path through a linked folder ("/bin" on a merged system).
    if (!line.empty() && line.back() != '/' && line.ends_with(program_file_name())) {
      // Only lines ending in the program's name get this far, which spares a file system lookup
      // for the rest of the list.
      const auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(line), ec);
      if (!ec && resolved == canonical) return true;
    }
    start = end + 1;
  }
  return false;
}

std::optional<std::uint64_t> installed_package_build(const std::filesystem::path& status_file) {
  fsutil::ReadOptions ro;
  ro.max_bytes = 256u << 20;
  auto text = fsutil::read_file(status_file, ro);
  if (!text) return std::nullopt;
  // Paragraphs of "Field: value" lines, one a package, apart by empty lines.
  bool ours = false, installed = false;
  std::string version;
  std::optional<std::uint64_t> found;
  // A paragraph is judged only at its end, so its fields may come in any order. The flags and the
  // version are then cleared, or one package's status would count for the next.
  auto end_paragraph = [&] {
    if (ours && installed && !version.empty()) {
      // The build follows the last plus: "0.3.3+952" gives 952. A version without a plus, or with
      // build 0, leaves the result as it was.
      const auto plus = version.rfind('+');
      if (plus != std::string::npos)
        if (auto build = parse_u64(version.substr(plus + 1)); build && *build > 0) found = build;
    }
    ours = installed = false;
    version.clear();
  };
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view line(text->data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The space in " installed" matters: "install ok installed" counts, "purge ok not-installed"
    // does not.
    if (line.empty()) end_paragraph();
    else if (line.starts_with("Package: ")) ours = line.substr(9) == install_helper::kPackageName;
    else if (line.starts_with("Status: ")) installed = line.ends_with(" installed");
    else if (line.starts_with("Version: ")) version = std::string(line.substr(9));
    if (end == text->size()) break;
    start = end + 1;
  }
  // The last paragraph may end without an empty line. If it had one, the flags are already cleared
  // and this call changes nothing.
  end_paragraph();
  return found;
}

}  // namespace palvoro::updater
