// The administrator's side of an update, run as its own program against a
// stand-in system (the tests' build of the helper): real packages built with
// dpkg-deb, read with the real dpkg-deb and compared with the real dpkg; the
// installed version and apt-get are stand-ins.

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/testing/testing.h"
#include "updater/src/client/installer.h"
#include "updater/src/install/install_helper.h"
#include "updater_fixtures.h"

namespace palvoro::updater {
namespace {

namespace fs = std::filesystem;

struct Ran {
  int code = -1;
  std::string output;
};

// Runs a shell line (every word in it is the test's own) and keeps what it
// printed.
Ran run_sh(const std::string& line) {
  Ran r;
  std::FILE* p = ::popen((line + " 2>&1").c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class InstallHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (run_sh("command -v dpkg-deb && command -v dpkg").code != 0) GTEST_SKIP() << "dpkg isn't installed here";
    root_ = dir_ / "root";
    fs::create_directories(root_ / "share" / "palvoro");
    fs::create_directories(root_ / "var" / "cache");
    fs::create_directories(root_ / "usr" / "bin");
    const fs::path settings = root_ / "share" / "palvoro" / "update-settings.json";
    test::write_text(settings, R"({"base_url":"https://b.example","update_key":")" + key_.public_b64() + R"("})");
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    fs::create_symlink("/usr/bin/dpkg-deb", root_ / "usr" / "bin" / "dpkg-deb");
    fs::create_symlink("/usr/bin/dpkg", root_ / "usr" / "bin" / "dpkg");
    script(root_ / "usr" / "bin" / "dpkg-query", "printf '0.4.0+960'\n");
    script(root_ / "usr" / "bin" / "apt-get",
           "printf '%s\\n' \"$@\" > '" + (dir_ / "apt-args").string() + "'\necho 'Setting up palvoro ...'\n");
  }

  static void script(const fs::path& path, const std::string& body) {
    test::write_text(path, "#!/bin/sh\n" + body);
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  // A real package named `name` at `version`.
  fs::path deb(const std::string& name, const std::string& version) {
    const fs::path src = dir_ / ("src-" + std::to_string(++debs_));
    fs::create_directories(src / "DEBIAN");
    fs::create_directories(src / "usr" / "share" / "doc" / name);
    test::write_text(src / "DEBIAN" / "control", "Package: " + name + "\nVersion: " + version +
                                                     "\nArchitecture: all\nMaintainer: Tests <t@example.org>\n"
                                                     "Description: a test package\n");
    test::write_text(src / "usr" / "share" / "doc" / name / "README", "hello\n");
    const fs::path out = dir_ / (name + "_" + version + "_all.deb");
    const Ran built = run_sh("dpkg-deb -Znone --root-owner-group --build '" + src.string() + "' '" + out.string() + "'");
    EXPECT_EQ(built.code, 0) << built.output;
    return out;
  }

  install_helper::Request request_for(const fs::path& package) {
    const std::string bytes = test::read_text(package);
    return {package, bytes.size(), key_.sign_b64(bytes)};
  }

  // The helper as the administrator's tool starts it: `env` before it.
  Ran run_helper(const install_helper::Request& r, const std::string& env = {}) {
    std::string line = "env PALVORO_INSTALL_HELPER_ROOT='" + root_.string() + "' " + env + " '" +
                       std::string(PALVORO_INSTALL_HELPER) + "'";
    for (const auto& a : install_helper::request_args(r)) line += " '" + a + "'";
    return run_sh(line);
  }

  bool apt_ran() { return fs::exists(dir_ / "apt-args"); }

  test::TempDir dir_;
  fs::path root_;
  fixtures::SigningKey key_;
  int debs_ = 0;
};

// Signed with the update key is not enough: the package must be Palvoro's
// own and newer than the Palvoro installed, or apt-get never sees it.
TEST_F(InstallHelper, InstallsOnlyANewerPackageOfPalvoro) {
  struct Case {
    const char* name;
    std::string package, version;
    int code;
    std::string said;  // in the helper's output
  };
  const std::vector<Case> cases = {
      {"newer", "palvoro", "0.4.1", install_helper::kInstalled, "Setting up palvoro"},
      {"a newer build of the same version", "palvoro", "0.4.0+961", install_helper::kInstalled, "Setting up palvoro"},
      {"another program", "evil", "9.9", install_helper::kNotPalvoro,
       "the package is \u201cevil\u201d, not Palvoro; nothing was installed"},
      {"older", "palvoro", "0.3.9", install_helper::kNotNewer,
       "the package is Palvoro 0.3.9, which isn't newer than the installed 0.4.0+960; nothing was installed"},
      {"the installed one again", "palvoro", "0.4.0+960", install_helper::kNotNewer,
       "which isn't newer than the installed 0.4.0+960"},
  };
  test::for_each_case(cases, [&](const Case& c) {
    fs::remove(dir_ / "apt-args");
    const Ran r = run_helper(request_for(deb(c.package, c.version)));
    EXPECT_EQ(r.code, c.code) << r.output;
    EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    EXPECT_EQ(apt_ran(), c.code == install_helper::kInstalled);
    EXPECT_TRUE(fs::is_empty(root_ / "var" / "cache" / "palvoro")) << "no copy is left behind";
  });
  // Signed bytes that are no package at all.
  fs::remove(dir_ / "apt-args");
  test::write_text(dir_ / "not-a.deb", std::string(4096, 'P'));
  const Ran r = run_helper(request_for(dir_ / "not-a.deb"));
  EXPECT_EQ(r.code, install_helper::kNotPalvoro) << r.output;
  EXPECT_NE(r.output.find("the package's control file can't be read"), std::string::npos) << r.output;
  EXPECT_FALSE(apt_ran());
}

// A link planted where the administrator's folder for copies belongs is
// refused, and said so in words.
TEST_F(InstallHelper, ALinkWhereTheCopiesFolderBelongsIsRefusedInWords) {
  fs::create_directories(dir_ / "elsewhere");
  fs::create_symlink(dir_ / "elsewhere", root_ / "var" / "cache" / "palvoro");
  const Ran r = run_helper(request_for(deb("palvoro", "0.4.1")));
  EXPECT_EQ(r.code, install_helper::kNoRoom) << r.output;
  EXPECT_NE(r.output.find("is a link or a file, not the administrator's folder; nothing was installed"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("os error"), std::string::npos) << r.output;
  EXPECT_FALSE(apt_ran());
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
}

// The person's file is opened with the person's rights alone: a file of
// root's group that the person could not read is not opened through the
// helper's own groups, and the answer says no more than that it could not
// be read (not its size, nor whether it exists).
TEST_F(InstallHelper, AFileThePersonMayNotReadIsOnlyToldUnreadable) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the administrator, as the installed helper runs";
  struct passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr || nobody->pw_uid == 0) GTEST_SKIP() << "this system has no account \u201cnobody\u201d";
  const std::string as_nobody = "PKEXEC_UID=" + std::to_string(nobody->pw_uid);
  // The way to the file is open to everyone; the file is root's group's.
  for (fs::path p = dir_.path(); p != p.root_path(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0) ::chmod(p.c_str(), st.st_mode | S_IXOTH);
  }
  const fs::path package = deb("palvoro", "0.4.1");
  ASSERT_EQ(::chown(package.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(package.c_str(), 0640), 0);
  const install_helper::Request req = request_for(package);

  const Ran group_only = run_helper(req, as_nobody);
  EXPECT_EQ(group_only.code, install_helper::kUnreadable) << group_only.output;
  EXPECT_NE(group_only.output.find("can't be read with your account's rights"), std::string::npos)
      << group_only.output;
  EXPECT_EQ(group_only.output.find(std::to_string(req.size)), std::string::npos) << "its size is not told";
  EXPECT_FALSE(apt_ran());
  // A file that isn't there reads the same.
  install_helper::Request missing = req;
  missing.package = dir_ / "no-such.deb";
  const Ran gone = run_helper(missing, as_nobody);
  EXPECT_EQ(gone.code, install_helper::kUnreadable) << gone.output;
  EXPECT_NE(gone.output.find("can't be read with your account's rights"), std::string::npos) << gone.output;
  // Readable by the person, it installs.
  ASSERT_EQ(::chmod(package.c_str(), 0644), 0);
  const Ran readable = run_helper(req, as_nobody);
  EXPECT_EQ(readable.code, install_helper::kInstalled) << readable.output;
  EXPECT_TRUE(apt_ran());
}

// Where the desktop runs no password dialog, pkexec says so at once; the
// updater offers the commands that install the same checked package from a
// terminal (with sudo, and with su where sudo may not serve), and each,
// pasted into a shell, installs it: the package's folder holds a space, a
// quote and a semicolon, which neither shell may split or run.
TEST_F(InstallHelper, WhereNoDialogRunsTheOfferedCommandsInstallFromATerminal) {
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  script(bin / "pkexec",
         "echo \"Error creating textual authentication agent: Error opening current controlling terminal for the "
         "process (\\`/dev/tty'): No such device or address\" >&2\nexit 127\n");
  // sudo, as it starts a program: the caller's account named in SUDO_UID.
  script(bin / "sudo", "SUDO_UID=$(id -u) exec \"$@\"\n");
  // su, as it runs its one command through root's shell.
  script(bin / "su", "[ \"$1\" = -c ] && [ \"$3\" = root ] && [ $# -eq 3 ] || exit 1\nexec sh -c \"$2\"\n");
  const fs::path package = dir_ / "Up dates; it's touch hacked" / "961" / "palvoro_0.4.1_all.deb";
  fs::create_directories(package.parent_path());
  fs::rename(deb("palvoro", "0.4.1"), package);
  const install_helper::Request req = request_for(package);

  const InstallResult r = run_installer(bin / "pkexec", PALVORO_INSTALL_HELPER, req, dir_.path(), false);
  ASSERT_EQ(r.outcome, InstallOutcome::NoAgent) << r.detail;
  EXPECT_FALSE(apt_ran());
  ASSERT_FALSE(r.terminal_commands.empty());

  const std::vector<std::string> both =
      terminal_install_commands(PALVORO_INSTALL_HELPER, req, platform::authority::TerminalAdmin::Either);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].rfind("sudo " + std::string(PALVORO_INSTALL_HELPER) + " ", 0), 0u) << both[0];
  EXPECT_EQ(both[1].rfind("su -c ", 0), 0u) << both[1];
  for (const std::string& command : both) {
    SCOPED_TRACE(command);
    fs::remove(dir_ / "apt-args");
    std::string q;
    for (char ch : command) q += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    const Ran pasted = run_sh("cd '" + dir_.path().string() + "' && PATH='" + bin.string() +
                              "':\"$PATH\" PALVORO_INSTALL_HELPER_ROOT='" + root_.string() + "' sh -c '" + q + "'");
    EXPECT_EQ(pasted.code, 0) << pasted.output;
    EXPECT_TRUE(apt_ran()) << pasted.output;
    EXPECT_FALSE(fs::exists(dir_ / "hacked"));
  }
}

}  // namespace
}  // namespace palvoro::updater
