// Credentials, fingerprints, installation labels, display names, the user
// data folder and the terminal key file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "agent/src/wire/identity.h"
#include "agent/src/wire/messages.h"
#include "agent/tests/wire_peer.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;

using test::ScopedEnv;

// Pins how an agent is identified: a credential of 64 hex digits, the fingerprint derived from it,
// the label that joins a name to that fingerprint, and the names shown to a person. Pure string
// functions are checked against tables. The process credential is made once per process, so each
// of its cases runs in a child process, while the home folder and key file tests change
// environment variables through ScopedEnv and work in a temporary home.
const std::string kLower(64, 'a');

TEST(Identity, CredentialsAndFingerprints) {
  // SHA-256 of 64 "a" characters.
  EXPECT_EQ(credential_fingerprint(kLower), "ffe8a749c5b6390a5b2666ae597075757d17cd074e3855e09343db0ccaecc88b");
  const std::string upper(64, 'A');
  // Upper-case digits are valid too. The hash is taken over the characters as written, not over
  // the bytes they spell, so the two spellings give two fingerprints.
  ASSERT_TRUE(credential_fingerprint(upper));
  EXPECT_NE(credential_fingerprint(upper), credential_fingerprint(kLower)) << "letter case counts";

  // One digit short, one too many, a character past f, a trailing line feed and nothing at all.
  // The line feed matters because a value read from a file often ends in one.
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g", kLower + "\n",
                                std::string()}) {
    EXPECT_FALSE(is_valid_credential(bad)) << bad;
    EXPECT_FALSE(credential_fingerprint(bad)) << bad;
  }

  AgentInfo agent{"cursor-vscode", "1", kLower};
  EXPECT_EQ(agent.installation_label(),
            "cursor-vscode [installation:ffe8a749c5b6390a5b2666ae597075757d17cd074e3855e09343db0ccaecc88b]");
  // A label needs the fingerprint, and an invalid credential has none, so there is no label rather
  // than one without an id.
  agent.credential = "short";
  EXPECT_FALSE(agent.installation_label());

  auto key = wire::new_terminal_key();
  ASSERT_TRUE(key);
  EXPECT_TRUE(is_valid_credential(*key));
  // Narrower than is_valid_credential, which would let upper-case digits through: new keys are
  // written in lower case only.
  EXPECT_EQ(key->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Identity, DisplayNames) {
  // The same name goes through both functions. They part where only the label form recognizes a
  // client: "Cursor-VSCode" stays as written in the first and becomes "Cursor" in the second.
  struct Case {
    std::string name;
    std::string display;
    std::string label_display;
  };
  const Case cases[] = {
      {"  Claude-Code ", "Claude Code", "Claude Code"},
      {"claude code", "Claude Code", "Claude Code"},
      {"claude-ai", "Claude", "Claude"},
      {"CODEX", "Codex", "Codex"},
      {"codex-mcp-client", "Codex", "Codex"},
      {"Gemini", "Gemini CLI", "Gemini CLI"},
      {"Visual Studio Code", "VS Code", "VS Code"},
      {"terminal", "Terminal", "Terminal"},
      {"Cursor-VSCode", "Cursor-VSCode", "Cursor"},
      {"gemini-cli-mcp-client", "gemini-cli-mcp-client", "Gemini CLI"},
      {"local-agent-mode-palvoro", "local-agent-mode-palvoro", "Claude"},
      {"", "An agent", "An agent"},
      {" \t\u3000", "An agent", "An agent"},
      {" My\tBot\x7F ", "MyBot", "MyBot"},
      {"a\xC2\x85z", "az", "az"},  // U+0085 is a control character
      {std::string(100, 'x'), std::string(80, 'x'), std::string(80, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(agent_display_name(c.name), c.display) << c.name;
    EXPECT_EQ(agent_label_display_name(c.name), c.label_display) << c.name;
  }
  // Eighty characters, not bytes.
  std::string accented;
  // Each of these characters takes two bytes, so 80 of the 100 are 160 bytes. A limit counted in
  // bytes would keep only 40.
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(agent_display_name(accented), accented.substr(0, 160));
  EXPECT_EQ((AgentInfo{"zed", "", ""}.display_name()), "Zed");
}

TEST(Identity, Labels) {
  const std::string fp(64, 'f');
  const std::string label = "cursor-vscode [installation:" + fp + "]";
  EXPECT_EQ(installation_id_of_label(label), fp);
  EXPECT_EQ(agent_label_base_name(label), "cursor-vscode");
  // The short form keeps the first eight characters of the installation id, enough to tell two
  // installations of one agent apart on sight.
  EXPECT_EQ(agent_label_short(label), "Cursor (ffffffff)");

  EXPECT_EQ(installation_id_of_label("Zed [installation:abc]"), "abc");
  // The id counts only when the label ends with the closing bracket; a label cut short has none.
  EXPECT_FALSE(installation_id_of_label("Zed [installation:abc"));
  EXPECT_FALSE(installation_id_of_label("Zed [installation:"));
  EXPECT_FALSE(installation_id_of_label("Zed"));
  // The split is at the first marker and the id runs to the final bracket, so a second marker
  // becomes part of the id and the base name stays "A".
  EXPECT_EQ(installation_id_of_label("A [installation:x] [installation:y]"), "x] [installation:y");
  auto parts = split_installation_label("A [installation:x] [installation:y]");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->first, "A");
  EXPECT_EQ(agent_label_base_name("Zed"), "Zed");
  EXPECT_EQ(agent_label_short("Zed"), "Zed");
  EXPECT_EQ(agent_label_short("Zed [installation:abc]"), "Zed (abc])");
}

TEST(Identity, ProcessCredentialComesFromTheEnvironmentOnce) {
  struct Case {
    std::string token;
    bool used;
  };
  // 64 valid digits in upper case: the child has to use the token exactly as given, without
  // turning it to lower case.
  const std::string upper = std::string(32, 'A') + std::string(32, '7');
  const Case cases[] = {
      {upper, true},
      {std::string(63, 'a'), false},
      {kLower + "\n", false},
  };
  for (const auto& c : cases) {
    auto peer = wire_test::start_peer("credential", {"PALVORO_AGENT_TOKEN=" + c.token}, false);
    ASSERT_GE(peer.pid, 0);
    const std::string first = wire_test::read_peer_line(peer);
    const std::string second = wire_test::read_peer_line(peer);
    EXPECT_EQ(wire_test::finish_peer(peer), 0);
    EXPECT_EQ(first, second) << "made once per process";
    EXPECT_TRUE(is_valid_credential(first));
    // A token that isn't valid is replaced, not passed on: the child still prints a valid
    // credential, only a different one.
    EXPECT_EQ(first == c.token, c.used) << c.token;
  }
  // Without a token: random, and different for each process.
  std::set<std::string> seen;
  for (int i = 0; i < 2; ++i) {
    auto peer = wire_test::start_peer("credential", {}, false);
    seen.insert(wire_test::read_peer_line(peer));
    wire_test::finish_peer(peer);
  }
  EXPECT_EQ(seen.size(), 2u);
}

class HomeTest : public test::TempDirTest {
 protected:
  const fs::path home_ = dir();
};

TEST_F(HomeTest, HomeAndUserDataFolder) {
  {
    ScopedEnv profile("USERPROFILE", "");
    ScopedEnv home("HOME", "/home/x");
    EXPECT_FALSE(wire::home_dir()) << "a set but empty USERPROFILE gives none";
  }
  // Has to be unset, not empty, for HOME to be looked at; it stays so for the rest of the test.
  ScopedEnv profile("USERPROFILE", std::nullopt);
  {
    ScopedEnv home("HOME", "");
    EXPECT_FALSE(wire::home_dir());
  }
  ScopedEnv home("HOME", home_.c_str());
  EXPECT_EQ(wire::home_dir(), home_);

  ScopedEnv appdata("APPDATA", "/roaming");
  EXPECT_EQ(wire::user_data_folder(home_), fs::path("/roaming/Palvoro"));
  EXPECT_EQ(wire::user_data_folder(home_.string() + "//"), fs::path("/roaming/Palvoro")) << "separators do not matter";
  EXPECT_EQ(wire::user_data_folder("/elsewhere"), fs::path("/elsewhere/AppData/Roaming/Palvoro"))
      << "APPDATA belongs to the current user's home only";
}

TEST_F(HomeTest, TerminalKeyFile) {
  ScopedEnv profile("USERPROFILE", home_.c_str());
  // With APPDATA unset the folder falls back to the one under the home, which keeps the test
  // inside its temporary folder.
  ScopedEnv appdata("APPDATA", std::nullopt);
  const fs::path file = home_ / "AppData" / "Roaming" / "Palvoro" / "agent-terminal.key";

  auto first = wire::terminal_identity(home_);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_TRUE(is_valid_credential(*first));
  EXPECT_EQ(first->find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(wire::terminal_identity(home_), first) << "kept once made";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder we create is the user's alone";

  // Processes starting together agree on one key.
  fs::remove(file);
  // Sized before the threads start, so each writes its own element and the references to them stay
  // good.
  std::vector<std::string> keys(6);
  {
    std::vector<Thread> threads;
    for (auto& k : keys) {
      // A failure becomes an empty string. Six failures would agree with one another, which is why
      // keys[0] is also checked to be valid below.
      threads.push_back(std::move(*Thread::spawn("key", [&] { k = wire::terminal_identity(home_).value_or(""); })));
    }
  }
  for (const auto& k : keys) EXPECT_EQ(k, keys[0]);
  EXPECT_TRUE(is_valid_credential(keys[0]));

  // The key is the user's alone whatever the umask.
  fs::remove(file);
  // With no umask the file's mode is exactly what the code asks for. The umask belongs to the
  // whole process, so it is put back before any check can leave the test.
  const mode_t old_umask = ::umask(0);
  auto made = wire::terminal_identity(home_);
  ::umask(old_umask);
  PV_ASSERT_OK(made);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The file holds the key alone, without a line feed; the first bad case below is a good key plus
  // one.
  EXPECT_EQ(test::read_text(file), *made);

  // Anything but one credential is refused and left as it is.
  for (const std::string& bad : {keys[0] + "\n", std::string(63, 'a'), std::string(200, 'a')}) {
    test::write_text(file, bad);
    auto r = wire::terminal_identity(home_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "invalid terminal agent credential");
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
    // Replacing a damaged file would silently give the terminal a new identity, so the call fails
    // and the bytes stay.
    EXPECT_EQ(test::read_text(file), bad);
  }
}

}  // namespace
}  // namespace palvoro
