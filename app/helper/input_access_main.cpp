// palvoro-input-access: run as the administrator through pkexec, it installs
// the one rule that lets the person at the computer read the input devices
// ("grant"), or takes it back ("remove"), and nothing else. Its one argument
// is that word; it reads nothing else from outside, so what it writes and
// where cannot be changed by whoever starts it.

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/src/input/input_grant.h"

int main(int argc, char** argv) {
  namespace in = palvoro::platform::input;
  const bool grant = argc == 2 && std::strcmp(argv[1], "grant") == 0;
  const bool remove = argc == 2 && std::strcmp(argv[1], "remove") == 0;
  if (!grant && !remove) {
    std::fprintf(stderr, "usage: palvoro-input-access grant|remove\n");
    return 2;
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "palvoro-input-access must run as the administrator (through pkexec)\n");
    return 3;
  }
  if (auto st = grant ? in::install_access_rule() : in::remove_access_rule(); !st) {
    std::fprintf(stderr, "%s\n", st.error().to_string().c_str());
    return 1;
  }
  return 0;
}
