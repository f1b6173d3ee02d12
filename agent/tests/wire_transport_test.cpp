// The agent pipe over real sockets: naming, binding with its refusal of a
// second server, the same-user check on both ends (with a peer that really
// runs as another user), time-outs, interruption, and a hostile peer.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "agent/src/wire/messages.h"
#include "agent/src/wire/pipe.h"
#include "agent/tests/wire_peer.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using test::ScopedEnv;

class PipeTest : public test::TempDirTest {
 protected:

  // A connected pair: (client end, server end).
  std::pair<PipeConnection, PipeConnection> connected(PipeServer& server) {
    Result<PipeConnection> accepted = fail("not accepted");
    auto t = Thread::spawn("accept", [&] { accepted = server.accept(); });
    auto client = pipe::connect_client(name_);
    t->join();
    EXPECT_TRUE(client) << client.error().to_string();
    EXPECT_TRUE(accepted) << accepted.error().to_string();
    return {std::move(*client), std::move(*accepted)};
  }

  const fs::path dir_ = dir();
  const std::string name_ = (dir_ / "agent.sock").string();
};

TEST(PipeName, FromEnvironment) {
  {
    ScopedEnv socket("PALVORO_AGENT_SOCKET", "/run/x/custom pipe");
    EXPECT_EQ(wire::pipe_name(), "/run/x/custom pipe");
  }
  ScopedEnv socket("PALVORO_AGENT_SOCKET", "");
  ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");
  struct Case {
    const char* user;
    const char* name;
  };
  const Case cases[] = {
      {"Zo\xC3\xAB Smith", "/run/user/1000/palvoro-agent-ZoSmith"},
      {"a.b_c-9", "/run/user/1000/palvoro-agent-a.b_c-9"},
      {"", "/run/user/1000/palvoro-agent-"},
  };
  for (const auto& c : cases) {
    ScopedEnv user("USERNAME", c.user);
    EXPECT_EQ(wire::pipe_name(), c.name) << c.user;
  }
}

TEST_F(PipeTest, DefaultFolderMustBePrivate) {
  ScopedEnv socket("PALVORO_AGENT_SOCKET", std::nullopt);
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  ScopedEnv tmp("TMPDIR", dir_.c_str());
  ScopedEnv user("USERNAME", "tester");
  const fs::path folder = dir_ / ("palvoro-" + std::to_string(::geteuid()));
  const std::string name = wire::pipe_name();
  EXPECT_EQ(name, (folder / "palvoro-agent-tester").string());
  {
    auto server = PipeServer::bind(name);
    ASSERT_TRUE(server) << server.error().to_string();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(pipe::connect_client(name));
  }
  // A folder others may enter is not used, by either end.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  auto bind = PipeServer::bind(name);
  ASSERT_FALSE(bind);
  EXPECT_EQ(bind.error().kind(), ErrorKind::PermissionDenied);
  auto connect = pipe::connect_client(name);
  ASSERT_FALSE(connect);
  EXPECT_EQ(connect.error().kind(), ErrorKind::PermissionDenied);
}

TEST_F(PipeTest, EchoAndSocketMode) {
  auto server = PipeServer::bind(name_);
  ASSERT_TRUE(server) << server.error().to_string();
  struct stat st {};
  ASSERT_EQ(::stat(name_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto [client, conn] = connected(*server);
  EXPECT_TRUE(client.peer_is_same_user());
  EXPECT_TRUE(conn.peer_is_same_user());
  EXPECT_TRUE(conn.server_side());
  EXPECT_FALSE(client.server_side());

  // A message larger than one chunk travels in several reads.
  std::string big(200'000, 'q');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  auto writer = Thread::spawn("write", [&, c = client]() mutable {
    EXPECT_TRUE(c.write_all({reinterpret_cast<const std::uint8_t*>(big.data()), big.size()}));
  });
  std::string got;
  std::vector<std::uint8_t> buf(1 << 20);
  while (got.size() < big.size()) {
    auto n = conn.read(buf);
    ASSERT_TRUE(n) << n.error().to_string();
    ASSERT_GT(*n, 0u);
    EXPECT_LE(*n, PipeConnection::kMaxChunk);
    got.append(reinterpret_cast<const char*>(buf.data()), *n);
  }
  writer->join();
  EXPECT_EQ(got, big);

  // The peer closing: reads see the end, writes fail with "broken pipe".
  { PipeConnection gone = std::move(client); }
  auto end = conn.read(buf);
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0u);
  const std::uint8_t byte = 'x';
  Status w = ok();
  for (int i = 0; i < 3 && w; ++i) w = conn.write_all({&byte, 1});
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().to_string(), "broken pipe");
}

TEST_F(PipeTest, SecondServerIsRefused) {
  {
    auto first = PipeServer::bind(name_);
    ASSERT_TRUE(first) << first.error().to_string();
    auto second = PipeServer::bind(name_);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().to_string(), "another process serves this pipe");
    EXPECT_EQ(second.error().kind(), ErrorKind::AlreadyExists);
    // The refused bind left the live server alone.
    EXPECT_TRUE(pipe::connect_client(name_));
  }
  EXPECT_FALSE(fs::exists(name_)) << "a server that ends removes its socket file";
  auto none = pipe::connect_client(name_);
  ASSERT_FALSE(none) << "nobody serves";
  EXPECT_EQ(none.error().kind(), ErrorKind::NotFound);
  EXPECT_TRUE(PipeServer::bind(name_)) << "the name is free again";
}

TEST_F(PipeTest, StaleSocketFileIsReplaced) {
  // A socket file nobody listens on, as a killed server leaves it.
  auto peer = wire_test::start_peer("serve", {"PEER_PIPE=" + name_}, false);
  ASSERT_GE(peer.pid, 0);
  ASSERT_EQ(wire_test::read_peer_line(peer), "ready");
  ::kill(peer.pid, SIGKILL);
  wire_test::finish_peer(peer);
  ASSERT_TRUE(fs::exists(name_));
  EXPECT_FALSE(pipe::connect_client(name_));

  auto server = PipeServer::bind(name_);
  ASSERT_TRUE(server) << server.error().to_string();
  auto [client, conn] = connected(*server);
  EXPECT_TRUE(conn.peer_is_same_user());
}

TEST_F(PipeTest, TimeoutsAreKeptInWholeMilliseconds) {
  auto server = PipeServer::bind(name_);
  ASSERT_TRUE(server);
  auto [client, conn] = connected(*server);
  struct Case {
    std::optional<std::chrono::nanoseconds> set;
    std::uint32_t stored;
  };
  const Case cases[] = {
      {std::nullopt, PipeConnection::kNoTimeout},
      {500us, 1},
      {1500ms, 1500},
      {std::chrono::nanoseconds(1'999'999), 1},
      {std::chrono::hours(24 * 365 * 200), 0xFFFFFFFEu},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(conn.set_read_timeout(c.set));
    EXPECT_EQ(conn.read_timeout_ms(), c.stored);
  }
  auto zero = conn.set_write_timeout(0ns);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().to_string(), "cannot set a 0 duration timeout");
  EXPECT_EQ(zero.error().kind(), ErrorKind::InvalidInput);

  // Clones share the time-outs.
  auto clone = conn.try_clone();
  ASSERT_TRUE(clone);
  ASSERT_TRUE(conn.set_read_timeout(150ms));
  EXPECT_EQ(clone->read_timeout_ms(), 150u);

  std::uint8_t buf[16];
  const auto t0 = Clock::now();
  auto r = clone->read(buf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "timed out");
  EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
  EXPECT_GE(Clock::now() - t0, 140ms);
}

TEST_F(PipeTest, InterruptEndsABlockedReadFromAnotherThread) {
  auto server = PipeServer::bind(name_);
  ASSERT_TRUE(server);
  for (bool server_side : {false, true}) {
    auto [client, conn] = connected(*server);
    PipeConnection& waiting = server_side ? conn : client;
    auto other = waiting.try_clone();
    ASSERT_TRUE(other);

    Result<std::size_t> result = fail("not read");
    Clock::time_point ended;
    auto reader = Thread::spawn("read", [&, c = waiting]() mutable {
      std::uint8_t buf[64];
      result = c.read(buf);
      ended = Clock::now();
    });
    std::this_thread::sleep_for(100ms);
    const auto interrupted_at = Clock::now();
    other->interrupt();
    reader->join();
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(*result, 0u) << "an interrupted read is the end of the stream";
    // Nothing else would end this read: it has no time-out.
    EXPECT_LT(ended - interrupted_at, 1s);

    EXPECT_TRUE(waiting.interrupted());
    const std::uint8_t byte = 1;
    auto w = waiting.write({&byte, 1});
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().to_string(), "broken pipe");
    std::uint8_t buf[4];
    EXPECT_EQ(waiting.read(buf).value_or(99), 0u);

    if (server_side) {
      // The server's interruption also disconnects the client.
      ASSERT_TRUE(client.set_read_timeout(2s));
      auto seen = client.read(buf);
      ASSERT_TRUE(seen);
      EXPECT_EQ(*seen, 0u);
    }
  }
}

TEST_F(PipeTest, HostileLinesAreRefusedWithoutHarm) {
  auto server = PipeServer::bind(name_);
  ASSERT_TRUE(server);
  struct Case {
    std::string bytes;
    std::string error;  // part of the expected error
  };
  const Case cases[] = {
      {std::string(wire::kCallLineLimit + 10, 'a'), "message too long"},  // no line end
      {"{\"id\":1,\"tool\":\"\xC3\x28\"}\n", "at line 1"},              // invalid UTF-8
      {"{\"id\":1,\"tool\":\"a\",\"args\":" + std::string(100'000, '[') + "\n", "recursion limit exceeded"},
  };
  for (const auto& c : cases) {
    auto [client, conn] = connected(*server);
    auto writer = Thread::spawn("write", [&, cl = client]() mutable {
      (void)cl.write_all({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()});
    });
    wire::BufferedReader reader([c2 = conn](std::span<std::uint8_t> b) mutable { return c2.read(b); });
    auto m = wire::read_line_message<Call>(reader, wire::kCallLineLimit);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().to_string().find(c.error), std::string::npos) << m.error().to_string();
    EXPECT_EQ(m.error().kind(), ErrorKind::InvalidData);
    conn.interrupt();
    writer->join();
  }
}

TEST_F(PipeTest, PeersOfAnotherUserAreRefused) {
  std::string why;
  if (!wire_test::can_switch_user(&why)) GTEST_SKIP() << why;
  // A folder the other user may use.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);

  // Server side: a client of another user gets through the socket (made
  // reachable here on purpose) but is not the same user.
  {
    auto server = PipeServer::bind(name_);
    ASSERT_TRUE(server);
    ASSERT_EQ(::chmod(name_.c_str(), 0666), 0);
    auto peer = wire_test::start_peer("connect", {"PEER_PIPE=" + name_}, true);
    ASSERT_GE(peer.pid, 0);
    auto conn = server->accept();
    ASSERT_TRUE(conn);
    EXPECT_FALSE(conn->peer_is_same_user());
    conn->interrupt();
    EXPECT_EQ(wire_test::read_peer_line(peer), "closed");
    wire_test::finish_peer(peer);
  }

  // The socket's own mode keeps other users out in the first place.
  {
    auto server = PipeServer::bind(name_);
    ASSERT_TRUE(server);
    auto peer = wire_test::start_peer("connect", {"PEER_PIPE=" + name_}, true);
    const std::string line = wire_test::read_peer_line(peer);
    EXPECT_NE(line.find("Permission denied"), std::string::npos) << line;
    wire_test::finish_peer(peer);
  }

  // Client side: a server of another user is refused before anything is sent.
  {
    const std::string other = (dir_ / "other.sock").string();
    auto peer = wire_test::start_peer("serve", {"PEER_PIPE=" + other}, true);
    ASSERT_EQ(wire_test::read_peer_line(peer), "ready");
    auto client = pipe::connect_client(other);
    ASSERT_FALSE(client);
    EXPECT_EQ(client.error().to_string(), "agent pipe belongs to another user");
    EXPECT_EQ(client.error().kind(), ErrorKind::PermissionDenied);
    // The other user's server is also seen as serving the name.
    auto bind = PipeServer::bind(other);
    ASSERT_FALSE(bind);
    EXPECT_EQ(bind.error().to_string(), "another process serves this pipe");
    ::kill(peer.pid, SIGKILL);
    wire_test::finish_peer(peer);
  }
}

}  // namespace
}  // namespace palvoro
