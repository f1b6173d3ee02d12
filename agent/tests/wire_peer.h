#pragma once
// Test peers in processes of their own: the test binary starts itself again
// with PALVORO_WIRE_PEER naming a role (and optionally under another user),
// and the role runs before the test framework does. See wire_peer.cpp.

#include <string>
#include <vector>

namespace palvoro::wire_test {

struct PeerRun {
  int pid = -1;
  int out = -1;  // the peer's standard output
};

// Starts this test binary with PALVORO_WIRE_PEER=role and the extra
// environment entries ("NAME=value"); with `other_user` it runs as uid/gid
// 65534 through setpriv. Returns a pid of -1 when it cannot start.
PeerRun start_peer(const std::string& role, const std::vector<std::string>& env, bool other_user);

// Reads one line (without its line feed) from the peer's output; "" at the end.
std::string read_peer_line(const PeerRun& peer);

// Waits for the peer and returns its exit status (-1 when it was killed).
int finish_peer(PeerRun& peer);

// Whether peers can run as another user here (root and setpriv); the reason
// why not otherwise.
bool can_switch_user(std::string* why);

}  // namespace palvoro::wire_test
