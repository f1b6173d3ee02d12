// palvoro-install-update: run as the administrator through pkexec, it
// installs one downloaded update of Palvoro, and only when the bytes it
// copied for apt-get carry the signature of the installed program's update
// key. Its arguments name the package and what the feed said of it; it
// checks both itself.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "updater/src/client/config.h"
#include "updater/src/install/install_helper.h"

namespace helper = palvoro::updater::install_helper;

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto request = helper::parse_args(args);
  if (!request) {
    std::fprintf(stderr, "%s: %s\nUsage: %s PACKAGE SIZE SIGNATURE\n", helper::kHelperName,
                 request.error().to_string().c_str(), helper::kHelperName);
    return helper::kUsage;
  }
  const uid_t euid = ::geteuid();
#ifdef PALVORO_INSTALL_HELPER_TESTING
  // The tests' build only: stand-ins for the system's files and apt-get.
  const char* test_root = std::getenv("PALVORO_INSTALL_HELPER_ROOT");
  if (test_root == nullptr || *test_root == '\0') {
    std::fprintf(stderr, "%s (the tests' build) needs PALVORO_INSTALL_HELPER_ROOT\n", helper::kHelperName);
    return helper::kUsage;
  }
  const helper::Places places = helper::test_places(test_root, euid);
#else
  if (euid != 0) {
    std::fprintf(stderr, "%s must run as the administrator (through pkexec or sudo)\n", helper::kHelperName);
    return helper::kNotAdministrator;
  }
  const helper::Places places = helper::system_places();
#endif
  // pkexec names the account that asked (sudo does, where the person
  // pasted the install command into a terminal); its rights open the
  // package. Only the administrator's own tools set these for a root
  // process, and a root caller who sets them gives up rights, never gains.
  std::optional<uid_t> read_as;
  if (euid == 0) {
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
      const char* who = std::getenv(name);
      if (who == nullptr) continue;
      if (auto uid = palvoro::updater::parse_u64(who); uid && *uid <= 0xFFFFFFFEu) read_as = static_cast<uid_t>(*uid);
      break;
    }
  }
  return helper::run(*request, places, read_as, stdout);
}
