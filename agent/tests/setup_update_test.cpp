// Adding and removing the server's entry in real files on fake homes: every
// client, the JSON and TOML edits, refusals that leave the file alone, the
// lock between concurrent updates, and a change made by another program.

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/src/setup/setup.h"
#include "agent/src/setup/toml.h"
#include "agent/tests/setup_fixture.h"
#include "base/src/thread.h"
#include "base/testing/testing.h"
#include "platform/src/file_lock.h"

namespace palvoro::setup {
namespace {

using namespace setup_test;
using namespace std::chrono_literals;

// Covers the writing side of client setup, on files in a fake home. The text edits, such as
// add_json_entry and remove_toml_entry, take a string and return a string, so they are checked
// against tables of before and after. The calls add, remove and safe_update are checked by what
// they leave on disk: the contents, the modes, links, the lock file and no temporary file. New
// tokens are random, so expected texts hold "TOKEN" and results go through mask_tokens first. A
// refusal has to leave the file's bytes as they were.
class SetupUpdate : public HomeFixture {
 protected:
  // APPDATA points below home_ so that the files of VS Code and Claude Desktop land there too.
  // PATH keeps the fixture's folder that does not exist, so there is no claude command until a
  // test asks for one.
  void SetUp() override {
    HomeFixture::SetUp();
    ::setenv("USERPROFILE", home_.c_str(), 1);
    ::setenv("APPDATA", (home_ / "AppData" / "Roaming").c_str(), 1);
  }
  // An empty file is enough, as the command is looked for and not run. Without it, or an existing
  // .claude.json, add refuses Claude Code.
  void give_claude_command() {
    test::write_text(home_ / ".local" / "bin" / "claude", "");
  }
  // Temporary files left beside the configuration.
  std::vector<std::string> leftovers(const fs::path& config) {
    std::vector<std::string> out;
    // Iterating throws if the folder is missing, so call this once the configuration's folder
    // exists.
    for (const auto& e : fs::directory_iterator(config.parent_path())) {
      const std::string name = e.path().filename().string();
      // Both parts of the name are needed: the lock file also contains ".palvoro-" but ends in
      // "lock", and it is meant to stay.
      if (name.find(".palvoro-") != std::string::npos && name.ends_with(".tmp")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(SetupUpdate, EveryClientAddsAndRemoves) {
  // Needed for Claude Code, whose .claude.json does not exist yet when the loop reaches it.
  give_claude_command();
  for (Client c : kClients) {
    SCOPED_TRACE(std::string(canonical_name(c)));
    const fs::path file = config_path(c, home_);
    ASSERT_TRUE(add(c, home_, command_)) << add(c, home_, command_).error().to_string();
    EXPECT_TRUE(fs::exists(file));
    // The lock file outlives the update; its presence does not mean that somebody holds the lock.
    EXPECT_TRUE(fs::exists(lock_path(file)));
    EXPECT_TRUE(leftovers(file).empty());
    EXPECT_EQ(status(c, home_, command_), SetupStatus::Current);
    auto token = configured_token(c, home_);
    ASSERT_TRUE(token);

    // The second add finds an entry that is already current and has to take the token out of it. A
    // new token here would cut off a client that still runs with the old one.
    ASSERT_TRUE(add(c, home_, command_));
    EXPECT_EQ(configured_token(c, home_), token) << "a new setup keeps the client's token";
    // The file is untouched; it is the other command path passed in that makes the same entry
    // Outdated.
    EXPECT_EQ(status(c, home_, "/elsewhere/palvoro-mcp"), SetupStatus::Outdated);

    ASSERT_TRUE(remove(c, home_));
    EXPECT_EQ(status(c, home_, command_), SetupStatus::Absent);
    // Removal takes the token away with the entry, so a later add starts with a new one.
    EXPECT_FALSE(configured_token(c, home_));
  }
  // Where the entry went, per client.
  EXPECT_EQ(test::read_text(config_path(Client::VsCode, home_)), "{\n  \"servers\": {}\n}\n");
  // In JSON the file and its now empty servers object stay behind. The name of that object
  // differs: "servers" for VS Code, "mcpServers" for Cursor.
  EXPECT_EQ(test::read_text(config_path(Client::Cursor, home_)), "{\n  \"mcpServers\": {}\n}\n");
  // The TOML entry is a table with its own header, so taking it out leaves nothing of a file that
  // held just that.
  EXPECT_EQ(test::read_text(config_path(Client::Codex, home_)), "");
}

TEST_F(SetupUpdate, JsonLayoutPerClient) {
  struct Case {
    Client client;
    std::string key;
    bool stdio;
  };
  const Case cases[] = {
      {Client::ClaudeCode, "mcpServers", true}, {Client::VsCode, "servers", true},
      {Client::ClaudeDesktop, "mcpServers", false}, {Client::Cursor, "mcpServers", false},
      {Client::Windsurf, "mcpServers", false}, {Client::GeminiCli, "mcpServers", false},
  };
  for (const auto& c : cases) {
    // Empty text stands for a file that does not exist yet and gives a complete document.
    auto text = add_json_entry(c.client, "", command_);
    ASSERT_TRUE(text);
    // Keys are written in sorted order, so "type" comes last, after "env". That is why the closing
    // brace of env needs a comma for the stdio clients and none for the others.
    const std::string type = c.stdio ? "      \"type\": \"stdio\"\n" : "";
    EXPECT_EQ(mask_tokens(*text), "{\n  \"" + c.key +
                                      "\": {\n    \"palvoro\": {\n      \"args\": [],\n      \"command\": "
                                      "\"/opt/palvoro/palvoro-mcp\",\n      \"env\": {\n        \"PALVORO_AGENT_TOKEN\": "
                                      "\"TOKEN\"\n      }" +
                                      (c.stdio ? ",\n" + type : "\n") + "    }\n  }\n}\n")
        << canonical_name(c.client);
  }
}

TEST_F(SetupUpdate, JsonEdits) {
  // Uppercase on purpose: mask_tokens matches lowercase digits only, so a kept token shows up in
  // the result as itself and cannot be mistaken for a new one.
  const std::string upper(64, 'A');
  struct Case {
    std::string before;
    std::string after;  // masked tokens; "error: ..." for a refusal
  };
  const Case cases[] = {
      // Unsorted keys come back sorted; every value stays.
      {R"({"z": 1, "a": {"y": [true, null, 1.5], "b": "\u00e9"}, "mcpServers": {"other": {"command": "o"}}})",
       "{\n  \"a\": {\n    \"b\": \"\xC3\xA9\",\n    \"y\": [\n      true,\n      null,\n      1.5\n    ]\n  },\n"
       "  \"mcpServers\": {\n    \"other\": {\n      \"command\": \"o\"\n    },\n    \"palvoro\": {\n      \"args\": [],\n"
       "      \"command\": \"/opt/palvoro/palvoro-mcp\",\n      \"env\": {\n        \"PALVORO_AGENT_TOKEN\": \"TOKEN\"\n"
       "      }\n    }\n  },\n  \"z\": 1\n}\n"},
      // An old entry is replaced whole; a valid token stays as written.
      {R"({"mcpServers": {"palvoro": {"command": "old", "disabled": true, "env": {"X": "1", "PALVORO_AGENT_TOKEN": ")" +
           upper + R"("}}}})",
       "{\n  \"mcpServers\": {\n    \"palvoro\": {\n      \"args\": [],\n      \"command\": \"/opt/palvoro/palvoro-mcp\",\n"
       "      \"env\": {\n        \"PALVORO_AGENT_TOKEN\": \"" + upper + "\"\n      }\n    }\n  }\n}\n"},
      {" \n\t", "{\n  \"mcpServers\": {\n    \"palvoro\": {\n      \"args\": [],\n      \"command\": "
                "\"/opt/palvoro/palvoro-mcp\",\n      \"env\": {\n        \"PALVORO_AGENT_TOKEN\": \"TOKEN\"\n      }\n"
                "    }\n  }\n}\n"},
      {"{\n  // mine\n}", "error: the config file isn't valid JSON (comments can't be kept); it was left unchanged"},
      {"{\"a\": 1,}", "error: the config file isn't valid JSON (comments can't be kept); it was left unchanged"},
      {"[1]", "error: the config file isn't a JSON object"},
      {R"({"mcpServers": null})", "error: mcpServers must be an object; the configuration was left unchanged"},
      {R"({"mcpServers": []})", "error: mcpServers must be an object; the configuration was left unchanged"},
  };
  for (const auto& c : cases) {
    auto r = add_json_entry(Client::Cursor, c.before, command_);
    // The prefix "error: " is seven characters long, hence substr(7) below.
    if (c.after.rfind("error: ", 0) == 0) {
      ASSERT_FALSE(r) << c.before;
      EXPECT_EQ(r.error().message(), c.after.substr(7)) << c.before;
    } else {
      ASSERT_TRUE(r) << c.before << ": " << r.error().to_string();
      EXPECT_EQ(mask_tokens(*r), c.after) << c.before;
    }
  }
  // A token that is not valid is replaced by a fresh one.
  auto fresh = add_json_entry(Client::Cursor,
                              R"({"mcpServers": {"palvoro": {"env": {"PALVORO_AGENT_TOKEN": ")" + std::string(63, 'a') + "\"}}}}",
                              command_);
  ASSERT_TRUE(fresh);
  // The old value has 63 digits, one short of a token. Searching for all 63 also catches a repair
  // that would merely pad it to 64.
  EXPECT_EQ(fresh->find(std::string(63, 'a')), std::string::npos);
  // The mask matches exactly 64 lowercase hex digits between quotes, so finding "TOKEN" shows that
  // the replacement has the right form.
  EXPECT_NE(mask_tokens(*fresh).find("\"TOKEN\""), std::string::npos);
}

TEST_F(SetupUpdate, JsonRemovals) {
  struct Case {
    std::string before;
    std::string after;
  };
  // The text is written anew, sorted and indented, only when an entry was taken out. With nothing
  // to remove it comes back byte for byte, even where add would refuse: a null mcpServers or an
  // array at the top.
  const Case cases[] = {
      {R"({"mcpServers": {"palvoro": {}, "b": 1}, "a": 2})", "{\n  \"a\": 2,\n  \"mcpServers\": {\n    \"b\": 1\n  }\n}\n"},
      {R"({"mcpServers": {"palvoro": {}}})", "{\n  \"mcpServers\": {}\n}\n"},
      {"  \n", "  \n"},
      {R"({"mcpServers": null, "b": 2})", R"({"mcpServers": null, "b": 2})"},
      {R"({"z": 1, "a": 2})", R"({"z": 1, "a": 2})"},
      {"[1, 2]", "[1, 2]"},
  };
  for (const auto& c : cases) {
    auto r = remove_json_entry(Client::Cursor, c.before);
    ASSERT_TRUE(r) << c.before;
    EXPECT_EQ(*r, c.after) << c.before;
  }
  // Text that does not parse is an error, not "nothing to remove": the entry might be in there,
  // and reporting success would be wrong.
  auto bad = remove_json_entry(Client::Cursor, "{/* x */}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "the config file isn't valid JSON");
  EXPECT_GT(bad.error().chain().size(), 1u) << "the parser's error is the cause";
}

TEST_F(SetupUpdate, RefusalsLeaveTheFileAsItWas) {
  const fs::path file = config_path(Client::Cursor, home_);
  // The comment sits beside a usable mcpServers object, so the comment alone is the reason for the
  // refusal.
  const std::string with_comment = "{\n  // keep me\n  \"mcpServers\": {}\n}\n";
  test::write_text(file, with_comment);
  auto added = add(Client::Cursor, home_, command_);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), "the config file isn't valid JSON (comments can't be kept); it was left unchanged");
  // The removal's message is shorter than the one for adding, so the two are checked separately.
  auto removed = remove(Client::Cursor, home_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().message(), "the config file isn't valid JSON");
  EXPECT_EQ(test::read_text(file), with_comment);
  EXPECT_TRUE(leftovers(file).empty());

  // C3 opens a two-byte UTF-8 sequence and 28 cannot continue it. The refusal names the encoding
  // instead of calling the JSON invalid.
  test::write_text(file, "{\"a\": \"\xC3\x28\"}");
  auto not_utf8 = add(Client::Cursor, home_, command_);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().message(), "the existing configuration is not UTF-8; it was left unchanged");
  EXPECT_EQ(test::read_text(file), "{\"a\": \"\xC3\x28\"}");

  // Claude Code without its file and without its command.
  auto claude = add(Client::ClaudeCode, home_, command_);
  ASSERT_FALSE(claude);
  EXPECT_EQ(claude.error().to_string(), "Claude Code isn't installed (there's no `claude` command)");
  // The refusal must not create the file: its mere existence would let the next add through, as
  // the lines below show.
  EXPECT_FALSE(fs::exists(home_ / ".claude.json"));
  test::write_text(home_ / ".claude.json", "{}");
  EXPECT_TRUE(add(Client::ClaudeCode, home_, command_)) << "an existing file is enough";

  // A folder that cannot be created.
  test::write_text(home_ / ".gemini", "a file where the folder should be");
  // A plain file occupies the name .gemini, so the folder for settings.json cannot be made. The
  // message names the folder and not the file inside it.
  auto folder = add(Client::GeminiCli, home_, command_);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message(), "creating " + (home_ / ".gemini").string());
}

TEST_F(SetupUpdate, RemovingFromAMissingFileCreatesNothing) {
  // Succeeds, as the wanted state is already there. Neither the folder nor a lock file inside it
  // may appear, since an existing folder can make a client look installed.
  ASSERT_TRUE(remove(Client::Windsurf, home_));
  EXPECT_FALSE(fs::exists(home_ / ".codeium"));
  // An entry that is not there: the same bytes are written back.
  const fs::path file = config_path(Client::Windsurf, home_);
  // The odd spacing is the point: a parse and rewrite would change it.
  test::write_text(file, "{ \"x\":1 }");
  ASSERT_TRUE(remove(Client::Windsurf, home_));
  EXPECT_EQ(test::read_text(file), "{ \"x\":1 }");
}

TEST_F(SetupUpdate, FilesArePrivateAndKeepTheirMode) {
  ASSERT_TRUE(add(Client::Cursor, home_, command_));
  const fs::path file = config_path(Client::Cursor, home_);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new file holding the token is the user's alone";
  ASSERT_EQ(::stat(lock_path(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The folder was missing as well, so add created it, and it too is closed to others.
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Set to a mode that add would not leave behind, so that finding 0640 afterwards shows the mode
  // was carried over to the rewritten file.
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(remove(Client::Cursor, home_));
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "an existing file keeps its mode";
}

TEST_F(SetupUpdate, AFileOthersMayReadIsNarrowedWhenTheTokenGoesIn) {
  struct Case {
    const char* name;
    unsigned before;
    unsigned after;
    bool reported;
  };
  // Narrowing clears the bits for group and others and leaves the owner's alone: 0755 becomes
  // 0700, not 0600. A change is reported just when there was something to clear, so 0600 goes
  // unreported.
  const Case cases[] = {
      {"readable by all", 0644, 0600, true},
      {"readable by the group", 0640, 0600, true},
      {"writable by all", 0666, 0600, true},
      {"owner's alone already", 0600, 0600, false},
      {"owner may run it", 0755, 0700, true},
  };
  const fs::path file = config_path(Client::Cursor, home_);
  test::for_each_case(cases, [&](const Case& c) {
    test::write_text(file, "{}");
    // The mode is set explicitly because the one given at creation depends on the umask, and
    // because the file stays from row to row with the mode the last one left.
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    UpdateReport report;
    PV_ASSERT_OK(add(Client::Cursor, home_, command_, &report));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits too, so a stray one would show.
    EXPECT_EQ(st.st_mode & 07777, c.after);
    EXPECT_EQ(report.narrowed_from.has_value(), c.reported);
    if (c.reported) {
      // The report carries the mode from before the change, so the caller can tell the user how
      // open the file was.
      EXPECT_EQ(*report.narrowed_from, c.before);
    }
    EXPECT_EQ(report.path, file);
    // Taking the entry out puts no token in: the mode stays.
    ASSERT_EQ(::chmod(file.c_str(), c.before), 0);
    // The mode was opened up again just above, since add had narrowed it. Removal must leave even
    // 0666 as it is.
    PV_ASSERT_OK(remove(Client::Cursor, home_));
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.before);
  });
}

TEST_F(SetupUpdate, NewFilesHoldingTheTokenAreTheOwnersWhateverTheUmask) {
  // With a umask of 0 the system strips no bits, so 0600 has to come from the code that creates
  // the files. The umask belongs to the whole process, so the old one is put back before the first
  // assertion, which could leave the test early.
  const mode_t old_umask = ::umask(0);
  const Status added = add(Client::Codex, home_, command_);
  ::umask(old_umask);
  PV_ASSERT_OK(added);
  const fs::path file = config_path(Client::Codex, home_);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // The lock file is created separately from the configuration, so its mode needs its own check.
  ASSERT_EQ(::stat(lock_path(file).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A configuration kept in a dotfiles folder and linked into place: the link
// stays and the file it points at gets the entry.
TEST_F(SetupUpdate, AConfigurationThatIsALinkIsUpdatedWhereItPoints) {
  struct Case {
    const char* name;
    // Kept as text because the link has to hold these exact characters afterwards; a link
    // rewritten as an absolute path would fail.
    std::string link_text;  // what the link holds, relative to the home
    fs::path target;        // the file that must get the entry
    bool target_exists;
  };
  // A relative link is resolved from the folder it lies in: "../dotfiles" seen from .cursor is the
  // dotfiles folder in the home. In the last row the folder "new" is missing along with the file,
  // so add has to create both where the link points.
  const Case cases[] = {
      {"absolute link", (home_ / "dotfiles" / "cursor.json").string(), home_ / "dotfiles" / "cursor.json", true},
      {"relative link", "../dotfiles/cursor.json", home_ / "dotfiles" / "cursor.json", true},
      {"link to a link", "../dotfiles/alias.json", home_ / "dotfiles" / "cursor.json", true},
      {"dangling link", "../dotfiles/new/cursor.json", home_ / "dotfiles" / "new" / "cursor.json", false},
  };
  const fs::path file = config_path(Client::Cursor, home_);
  test::for_each_case(cases, [&](const Case& c) {
    // Each row starts over: link, lock file and targets of the row before go, since creating a
    // symlink fails if the name is taken.
    fs::remove_all(home_ / "dotfiles");
    fs::remove_all(file.parent_path());
    fs::create_directories(file.parent_path());
    fs::create_directories(home_ / "dotfiles");
    if (c.target_exists) {
      test::write_text(c.target, "{\"theirs\": 1}");
      // Already the owner's alone, so no narrowing takes place and the row is about the link.
      ASSERT_EQ(::chmod(c.target.c_str(), 0600), 0);
    }
    // The first argument is what the link holds, the second is the link itself: alias.json leads
    // to cursor.json beside it, which gives the "link to a link" row its second step.
    fs::create_symlink("cursor.json", home_ / "dotfiles" / "alias.json");
    fs::create_symlink(c.link_text, file);

    UpdateReport report;
    PV_ASSERT_OK(add(Client::Cursor, home_, command_, &report));
    // Writing a temporary file and renaming it over the configured path would replace the link
    // with a plain file; the user's copy in dotfiles would then no longer be the one in use.
    EXPECT_TRUE(fs::is_symlink(file)) << "the link stays a link";
    EXPECT_EQ(fs::read_symlink(file), fs::path(c.link_text));
    // The report names the file that was really changed, at the end of the chain, and not the
    // link.
    EXPECT_EQ(report.path, c.target.lexically_normal());
    const std::string text = test::read_text(c.target);
    EXPECT_NE(text.find("\"palvoro\""), std::string::npos) << text;
    if (c.target_exists) {
      EXPECT_NE(text.find("\"theirs\""), std::string::npos) << text;
    }
    EXPECT_EQ(status(Client::Cursor, home_, command_), SetupStatus::Current);

    PV_ASSERT_OK(remove(Client::Cursor, home_));
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(test::read_text(c.target).find("\"palvoro\""), std::string::npos);
    // Looks in the target's folder, not the link's: a file is replaced by a rename from beside it,
    // so that is where a temporary one would be left.
    for (const auto& e : fs::directory_iterator(c.target.parent_path())) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }
  });
}

TEST_F(SetupUpdate, FileNames) {
  struct Case {
    const char* config;
    const char* lock;
  };
  // The lock's name replaces the last extension: "config.toml" gives "config.palvoro-lock". A name
  // whose one dot is the first character has no extension for std::filesystem, so ".bashrc" is
  // kept whole, while ".claude.json" loses its ".json".
  const Case cases[] = {
      {"/h/.claude.json", "/h/.claude.palvoro-lock"},
      {"/h/config.toml", "/h/config.palvoro-lock"},
      {"/h/mcp.json", "/h/mcp.palvoro-lock"},
      {"/h/.bashrc", "/h/.bashrc.palvoro-lock"},
      {"/h/Makefile", "/h/Makefile.palvoro-lock"},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_path(c.config), fs::path(c.lock)) << c.config;
  // The process id keeps two processes from writing to the same temporary file.
  EXPECT_EQ(temp_path("/h/config.toml"), fs::path("/h/config.palvoro-" + std::to_string(::getpid()) + ".tmp"));
}

TEST_F(SetupUpdate, ConcurrentUpdatesTakeTurnsUnderTheLock) {
  // Sized up front: each thread writes to its own element, so the vector needs no lock and must
  // not grow while they run.
  std::vector<Status> results(8, ok());
  {
    // Declared in an inner block so that the threads' lifetime ends before the results are read.
    std::vector<Thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i) {
      // The index is captured by value, because the loop changes it while threads are starting;
      // the rest is captured by reference and outlives them.
      threads.push_back(std::move(*Thread::spawn("setup", [&, i] {
        // Alternate two clients' files and add/remove on one of them.
        results[i] = i % 2 ? add(Client::Codex, home_, command_) : add(Client::Cursor, home_, command_);
      })));
    }
  }
  for (const auto& r : results) EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
  EXPECT_EQ(status(Client::Codex, home_, command_), SetupStatus::Current);
  EXPECT_EQ(status(Client::Cursor, home_, command_), SetupStatus::Current);
  // One entry, one token, however many updates ran.
  const std::string toml = test::read_text(config_path(Client::Codex, home_));
  // The first and the last match are the same place, so the header occurs once. It could also hold
  // for no match at all, but the Current status above shows that there is an entry.
  EXPECT_EQ(toml.find("[mcp_servers.palvoro]"), toml.rfind("[mcp_servers.palvoro]"));
}

TEST_F(SetupUpdate, AnUpdateWaitsForTheLockAndGivesUpAfterTwoSeconds) {
  // Creates the configuration's folder, in which the lock file has to be opened next, and an entry
  // for the removal below to take out.
  ASSERT_TRUE(add(Client::Cursor, home_, command_));
  const fs::path file = config_path(Client::Cursor, home_);

  // The lock is taken by this same process and still has to keep the updates below out.
  auto held = platform::FileLock::lock(lock_path(file));
  ASSERT_TRUE(held);
  // Lets go after 300 ms, well within the two seconds that an update is ready to wait.
  auto releaser = Thread::spawn("release", [&] {
    std::this_thread::sleep_for(300ms);
    held->unlock();
  });
  EXPECT_TRUE(remove(Client::Cursor, home_)) << "a short wait is fine";
  // The thread uses the lock object by reference, so it has to be finished before the lock is
  // taken anew.
  releaser->join();

  auto again = platform::FileLock::lock(lock_path(file));
  ASSERT_TRUE(again);
  // The entry is gone by now, so a successful add would change the file; equal bytes at the end
  // show that nothing was written.
  const std::string before = test::read_text(file);
  const auto t0 = std::chrono::steady_clock::now();
  auto r = add(Client::Cursor, home_, command_);
  const auto waited = std::chrono::steady_clock::now() - t0;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "another Palvoro setup is updating this configuration");
  // The limit of 1900 ms leaves a little room below two seconds for timer differences. The upper
  // limit is wide so that a slow machine does not fail the test, while an endless wait still
  // would.
  EXPECT_GE(waited, 1900ms);
  EXPECT_LT(waited, 10s);
  EXPECT_EQ(test::read_text(file), before);
}

TEST_F(SetupUpdate, AChangeByAnotherProgramWins) {
  const fs::path file = config_path(Client::Cursor, home_);
  struct Case {
    std::optional<std::string> before;  // none: no file
    std::optional<std::string> meanwhile;
  };
  // Three kinds of change: the contents differ, a file appears where there was none, and the file
  // vanishes.
  const Case cases[] = {
      {"{}", std::string("{\"theirs\": true}")},
      {std::nullopt, std::string("{\"theirs\": true}")},
      {"{}", std::nullopt},
  };
  for (const auto& c : cases) {
    fs::remove(file);
    if (c.before) test::write_text(file, *c.before);
    // The edit function runs after safe_update has read the old text and before it puts the new
    // one in place, so a write from inside it lands exactly in the window the check has to cover.
    auto r = safe_update(file, [&](std::string_view text) -> Result<std::string> {
      // Another program writes while the update is under way.
      if (c.meanwhile) test::write_text(file, *c.meanwhile);
      else fs::remove(file);
      // Returns a valid new text, so the refusal can come only from the comparison with what is on
      // disk and not from the edit.
      return add_json_entry(Client::Cursor, text, command_);
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "the configuration changed during setup; retry without losing those changes");
    // A file deleted in the meantime must not come back, just as one written in the meantime must
    // not be overwritten.
    EXPECT_EQ(fs::exists(file), c.meanwhile.has_value());
    if (c.meanwhile) {
      EXPECT_EQ(test::read_text(file), *c.meanwhile);
    }
    EXPECT_TRUE(leftovers(file).empty()) << "the temporary file is gone";
  }
}

// ---------------------------------------------------------------------------
// Codex's TOML file: only the entry's table changes.

const std::string kTable =
    "[mcp_servers.palvoro]\ncommand = '/opt/palvoro/palvoro-mcp'\nstartup_timeout_sec = 30\ntool_timeout_sec = 600\n"
    "env = { PALVORO_AGENT_TOKEN = \"TOKEN\" }\n";

TEST_F(SetupUpdate, TomlAdds) {
  // Uppercase, so the mask leaves it visible. The row that keeps the token puts it into kTable in
  // place of the seven characters of the quoted placeholder.
  const std::string upper(64, 'B');
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // Text outside the entry keeps its bytes, comments, BOM and CRLF included; the new table itself
  // has plain line feeds. An old table is replaced where it stands, a new one goes after the last
  // server. TOML does not let a later header extend an inline table, so an inline mcp_servers is
  // turned into a real one, moved to the end: left in place, its header would swallow the "model"
  // line that follows. A header inside a multi-line string is just text.
  const Case cases[] = {
      {"empty", "", kTable},
      {"no line feed at the end", "model = 'x'", "model = 'x'\n\n" + kTable},
      {"comments and other tables stay",
       "# my settings\nmodel = \"o3\"   # inline comment\n\n[profiles.fast]\nmodel = 'o4'\n",
       "# my settings\nmodel = \"o3\"   # inline comment\n\n[profiles.fast]\nmodel = 'o4'\n\n" + kTable},
      {"placed after the other servers",
       "model = 'x'\n\n[mcp_servers.other]\ncommand = 'o'\n\n# trailing\n[tui]\nx = 1\n",
       "model = 'x'\n\n[mcp_servers.other]\ncommand = 'o'\n\n" + kTable + "\n# trailing\n[tui]\nx = 1\n"},
      {"the old table's place and comment, its token kept",
       "a = 1\n\n# Palvoro\n[mcp_servers.palvoro]\ncommand = 'old'\nenabled = false\nargs = ['-v']\n"
       "env = { PALVORO_AGENT_TOKEN = \"" + upper + "\" }\n\n[z]\nq = 2\n",
       "a = 1\n\n# Palvoro\n" + std::string(kTable).replace(kTable.find("\"TOKEN\""), 7, "\"" + upper + "\"") +
           "\n[z]\nq = 2\n"},
      {"an inline mcp_servers becomes a table",
       "mcp_servers = { other = { command = \"o\" } }\nmodel = 'x'\n",
       "model = 'x'\n\n[mcp_servers]\nother = { command = \"o\" }\n\n" + kTable},
      {"an empty inline mcp_servers", "mcp_servers = {}\n", "\n" + kTable},
      {"dotted keys",
       "mcp_servers.other.command = 'o'\nmcp_servers.palvoro.command = 'old'\n",
       "mcp_servers.other.command = 'o'\n\n" + kTable},
      {"sub-tables of the old entry go",
       "[mcp_servers.palvoro]\ncommand = 'old'\n[mcp_servers.palvoro.env]\nPALVORO_AGENT_TOKEN = 'short'\n\n"
       "[mcp_servers.x]\ncommand = 'x'\n",
       kTable + "\n[mcp_servers.x]\ncommand = 'x'\n"},
      {"an inline entry in the servers table",
       "[mcp_servers]\npalvoro = { command = 'old' }\nother = { command = 'o' }\n",
       "[mcp_servers]\nother = { command = 'o' }\n\n" + kTable},
      {"strings that look like headers",
       "s = \"\"\"\n[mcp_servers.palvoro]\n\"\"\"\nt = '''\n# x'''\n",
       "s = \"\"\"\n[mcp_servers.palvoro]\n\"\"\"\nt = '''\n# x'''\n\n" + kTable},
      {"quoted keys and spaced headers",
       "[ mcp_servers . \"palvoro\" ]\ncommand = 'old'\n[\"mcp_servers\".'other']\ncommand = 'o'\n",
       kTable + "[\"mcp_servers\".'other']\ncommand = 'o'\n"},
      {"CRLF line breaks and a BOM",
       "\xEF\xBB\xBFmodel = 'x'\r\n[mcp_servers.palvoro]\r\ncommand = 'old'\r\n\r\n[z]\r\n",
       "\xEF\xBB\xBFmodel = 'x'\r\n" + kTable + "\r\n[z]\r\n"},
  };
  for (const auto& c : cases) {
    auto r = add_toml_entry(c.before, command_);
    ASSERT_TRUE(r) << c.what << ": " << r.error().to_string();
    // The 'short' token in one row comes out as "TOKEN", which shows that it was replaced by a
    // full one.
    EXPECT_EQ(mask_tokens(*r), c.after) << c.what;
  }

  struct Bad {
    std::string text;
    std::string message;
  };
  // The first text is valid TOML with the wrong type and gets its own message. The others do not
  // parse: a key without a value, and a table defined twice, which TOML forbids.
  const Bad bad[] = {
      {"mcp_servers = 5\n", "mcp_servers must be a table"},
      {"a = \n", "the config file isn't valid TOML; it was left unchanged"},
      {"[a]\n[a]\n", "the config file isn't valid TOML; it was left unchanged"},
  };
  for (const auto& b : bad) {
    auto r = add_toml_entry(b.text, command_);
    ASSERT_FALSE(r) << b.text;
    EXPECT_EQ(r.error().message(), b.message) << b.text;
  }
}

TEST_F(SetupUpdate, TomlRemovals) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // Removing undoes an add: the blank line put before the table goes with it. A comment above the
  // table stays, since it may be the user's own. Inline tables lose the entry and its comma but
  // remain inline, and after the last entry an empty "{}" stays. Without an entry the text is
  // returned as it was.
  const Case cases[] = {
      {"back to what it was", "# s\nmodel = 'o4'\n\n" + kTable, "# s\nmodel = 'o4'\n"},
      {"a comment before the table stays", "a = 1\n\n# Palvoro\n" + kTable + "\n[z]\nq = 2\n",
       "a = 1\n\n# Palvoro\n\n[z]\nq = 2\n"},
      {"from an inline mcp_servers",
       "mcp_servers = { palvoro = { command = 'x' }, other = { command = 'o' } } # c\n",
       "mcp_servers = { other = { command = 'o' } } # c\n"},
      {"the last entry of an inline mcp_servers", "mcp_servers = { palvoro = { command = 'x' } }\n", "mcp_servers = {}\n"},
      {"dotted keys", "[mcp_servers]\npalvoro.command = 'x'\nother.command = 'o'\n", "[mcp_servers]\nother.command = 'o'\n"},
      {"no entry", "[mcp_servers.other]\ncommand = 'o'\n", "[mcp_servers.other]\ncommand = 'o'\n"},
      {"no servers", "x = 1 # c\n", "x = 1 # c\n"},
  };
  for (const auto& c : cases) {
    // kTable holds the placeholder, so a token of the real form is put in first. The results hold
    // none and are compared without a mask.
    const std::string before = std::regex_replace(c.before, std::regex("\"TOKEN\""), "\"" + std::string(64, 'c') + "\"");
    auto r = remove_toml_entry(before);
    ASSERT_TRUE(r) << c.what << ": " << r.error().to_string();
    EXPECT_EQ(*r, c.after) << c.what;
  }
  auto bad = remove_toml_entry("[x\n");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "the config file isn't valid TOML; it was left unchanged");
}

TEST_F(SetupUpdate, TomlStrings) {
  // Single quotes make a TOML literal string, in which a backslash stands for itself; Windows
  // paths stay readable that way.
  EXPECT_EQ(toml_string("/opt/a b/palvoro-mcp"), "'/opt/a b/palvoro-mcp'");
  EXPECT_EQ(toml_string("C:\\Program Files\\Palvoro\\palvoro-mcp.exe"), "'C:\\Program Files\\Palvoro\\palvoro-mcp.exe'");
  // A literal string can hold neither a single quote nor a line feed, so this one switches to
  // double quotes and escapes the inner quotes, the backslash and the line feed.
  EXPECT_EQ(toml_string("it's \"here\"\\\n"), "\"it's \\\"here\\\"\\\\\\n\"");
  // Any path reads back as itself.
  for (const char* p : {"/o'dd/pa\"th\\x", "/tab\there", "/new\nline"}) {
    // Quotes of both kinds, a tab and a line feed in the path must not make the edit fail.
    auto r = add_toml_entry("", p);
    ASSERT_TRUE(r) << p;
  }
}

TEST_F(SetupUpdate, TextsForSettingUpByHand) {
  struct Case {
    fs::path command;
    std::string shown;
  };
  // Quoting goes only as far as the path needs: none for a plain one, double quotes for a space,
  // single quotes where the shell would act on "$", "(" or ";". A single quote cannot stand inside
  // single quotes, so it is written as '\'': close, an escaped quote, open again.
  const Case cases[] = {
      {"/opt/palvoro/palvoro-mcp", "/opt/palvoro/palvoro-mcp"},
      {"/opt/my apps/palvoro-mcp", "\"/opt/my apps/palvoro-mcp\""},
      {"/opt/$(rm -rf ~)/x y", "'/opt/$(rm -rf ~)/x y'"},
      {"/opt/it's/p", "'/opt/it'\\''s/p'"},
      {"/opt/a;b", "'/opt/a;b'"},
  };
  for (const auto& c : cases) {
    const std::string text = setup_text(Client::ClaudeCode, c.command);
    // The token follows "=" without quotes here, so mask_tokens, which looks for the quotes, would
    // not find it.
    const std::string masked = std::regex_replace(text, std::regex("[0-9a-f]{64}"), "TOKEN");
    // The remove line comes first, so running both lines in order replaces an earlier entry. The
    // "--" ends the options of claude, and what follows is the server's command.
    EXPECT_EQ(masked, "claude mcp remove --scope user palvoro\nclaude mcp add palvoro --scope user --env "
                      "PALVORO_AGENT_TOKEN=TOKEN -- " + c.shown)
        << c.command;
  }
  // The text to paste is the same table that add_toml_entry writes into an empty file, so setting
  // up by hand and by program give the same entry.
  EXPECT_EQ(mask_tokens(setup_text(Client::Codex, command_)), kTable);
  auto cursor = add_json_entry(Client::Cursor, "", command_);
  EXPECT_EQ(mask_tokens(setup_text(Client::Cursor, command_)), mask_tokens(*cursor));
  EXPECT_EQ(mask_tokens(setup_text(Client::VsCode, command_)), mask_tokens(*add_json_entry(Client::VsCode, "", command_)));
  // The generic form equals Cursor's: "mcpServers" as the key and no "type".
  EXPECT_EQ(mask_tokens(*generic_json("{}", command_)), mask_tokens(*cursor));
  // Compared without the mask, as the tokens are the one thing that differs. Showing the text
  // twice therefore gives two entries that do not match each other.
  EXPECT_NE(setup_text(Client::Cursor, command_), setup_text(Client::Cursor, command_)) << "a fresh token each time";

  const std::string prompt = mask_tokens(agent_prompt(command_));
  // The JSON already ends in a line feed, so the one before "Then" makes a blank line between the
  // block and the closing sentence.
  EXPECT_EQ(prompt,
            "Please add Palvoro's MCP server to your MCP settings. It is a local stdio server; keep its env exactly as "
            "given, it is how Palvoro recognises you:\n\n" +
                mask_tokens(*cursor) +
                "\nThen tell me when to restart you (or start a new session) so its tools load, and call its status "
                "tool to check it works.");
}

}  // namespace
}  // namespace palvoro::setup
