// The project tools agents use to find and open projects.

#include <fstream>

#include <gtest/gtest.h>

#include "app/src/agents/projects.h"
#include "app/tests/agents/fake_host.h"
#include "base/src/dirs.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;

namespace fs = std::filesystem;


class ProjectToolsTest : public palvoro::test::TempDirTest {
 protected:
  // Makes the smallest folder that counts as a project, parents included, so "Videos/Demo.palvoro"
  // works as a name. The stream is a temporary and is closed at the end of its statement, so the
  // file is complete when the path is returned.
  fs::path project(const std::string& name) {
    fs::path p = dir() / name;
    fs::create_directories(p);
    std::ofstream(p / "project.json") << "{}";
    return p;
  }
  testing::FakeHost host;
};

TEST_F(ProjectToolsTest, ListSkipsWhatIsGoneAndHonoursTheLimit) {
  for (int i = 0; i < 30; ++i) host.settings_.recent.push_back(project("p" + std::to_string(i)));
  // Put second, between p0 and p1, so that it falls inside even a small limit and would take a
  // place if it were counted.
  host.settings_.recent.insert(host.settings_.recent.begin() + 1, dir() / "deleted");
  host.settings_.agent_projects = {{dir() / "p1", "me"}, {dir() / "p2", "someone else"}};
  host.editor = dir() / "p0";
  struct Case {
    json::Value args;
    std::size_t count;
  };
  // The limit is at least 1, so 0 gives one project. 500 gives the 30 that exist. A fraction type,
  // a negative number or no limit falls back to 20.
  for (const Case& c : std::vector<Case>{{{{"limit", 0}}, 1},
                                         {{{"limit", 500}}, 30},
                                         {{{"limit", 5.0}}, 20},
                                         {{{"limit", -2}}, 20},
                                         {json::Value::object(), 20}}) {
    Reply r = projects::list(host, "me", c.args);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data["projects"].size(), c.count) << c.args.dump();
  }
  // Three entries cover the three kinds: p0 is open in the editor, p1 was recorded by "me", and p2
  // by another agent.
  Reply r = projects::list(host, "me", {{"limit", 3}});
  const auto& list = r.data["projects"];
  EXPECT_EQ(list[0]["name"], "p0");
  EXPECT_EQ(list[0]["open"], true);
  EXPECT_EQ(list[1]["name"], "p1");  // the deleted one neither shows nor counts
  EXPECT_EQ(list[1]["yours"], true);
  EXPECT_EQ(list[2]["yours"], false);
  EXPECT_TRUE(list[0]["changed_seconds_ago"].is_number_integer());
  // The singular is used for a count of one.
  EXPECT_EQ(projects::list(host, "me", {{"limit", 1}}).text.rfind("1 project, as the projects screen lists them", 0), 0u);
}

// The projects folder's projects are listed after the recent ones, as the
// projects screen shows them, and "latest" finds one there when nothing is recent.
TEST_F(ProjectToolsTest, ListAndLatestReadTheProjectsFolderToo) {
  palvoro::test::ScopedEnv appdata("APPDATA", std::nullopt);
  // Must be set before app_data_dir() is called, so that the settings file below is written inside
  // the test's own folder.
  palvoro::test::ScopedEnv data("XDG_DATA_HOME", (dir() / "data").string());
  const fs::path folder = dir() / "Videos";
  fs::create_directories(app_data_dir());
  // The projects folder is taken from the stored settings file, under "outputDir"; the host's
  // settings in memory aren't given it here.
  std::ofstream(app_data_dir() / "settings.json") << json::Value::object({{"outputDir", folder.string()}}).dump();
  const fs::path in_folder = project("Videos/Demo.palvoro");
  host.settings_.recent = {project("recent")};
  Reply r = projects::list(host, "me", json::Value::object());
  ASSERT_TRUE(r.ok) << r.text;
  ASSERT_EQ(r.data["projects"].size(), 2u) << r.data.dump();
  EXPECT_EQ(r.data["projects"][0]["path"], (dir() / "recent").string());
  EXPECT_EQ(r.data["projects"][1]["path"], in_folder.string());

  // With nothing recent, the project in the folder is the only one "latest" can mean.
  host.settings_.recent.clear();
  auto opening = projects::open(host, {{"path", "latest"}});
  // A Reply means the call was answered at once; a ProjectOpen would mean that it has to wait.
  ASSERT_TRUE(std::holds_alternative<Reply>(opening));
  EXPECT_EQ(code_of(std::get<Reply>(opening)), "ok") << std::get<Reply>(opening).text;
  EXPECT_EQ(host.editor, in_folder);
}

TEST_F(ProjectToolsTest, OpenFindsItsTargetOrSaysWhy) {
  const fs::path newest = project("newest");
  // The first entry doesn't exist, so "latest" has to pass over it and take the next.
  host.settings_.recent = {dir() / "gone", newest, project("older")};
  struct Case {
    json::Value args;
    std::string code;
  };
  // A path of any case spelling "latest", a blank one and none at all mean the same. A relative
  // path and a folder that is gone are refused, and not replaced by the latest.
  for (const Case& c : std::vector<Case>{{{{"path", "LATEST"}}, "ok"},
                                         {{{"path", "  "}}, "ok"},
                                         {json::Value::object(), "ok"},
                                         {{{"path", "relative/p"}}, "bad_arguments"},
                                         {{{"path", (dir() / "gone").string()}}, "bad_arguments"}}) {
    // Closed before each case, so that an earlier opening can't pass for this one's.
    host.editor.reset();
    auto opening = projects::open(host, c.args);
    ASSERT_TRUE(std::holds_alternative<Reply>(opening)) << c.args.dump();
    const Reply& r = std::get<Reply>(opening);
    EXPECT_EQ(code_of(r), c.code) << c.args.dump() << ": " << r.text;
    if (c.code == "ok") {
      EXPECT_EQ(host.editor, newest);
      EXPECT_EQ(r.text, "Opened newest. Read it with get_timeline.");
    }
  }
  host.settings_.recent.clear();
  EXPECT_EQ(code_of(std::get<Reply>(projects::open(host, json::Value::object()))), "no_projects");
  // The path is a good one, so the refusal comes from the host not being idle.
  host.idle = false;
  EXPECT_EQ(code_of(std::get<Reply>(projects::open(host, {{"path", newest.string()}}))), "busy");
}

TEST_F(ProjectToolsTest, AnOpeningThatTakesTimeIsAnsweredWhenTheEditorHasIt) {
  const fs::path wanted = project("wanted");
  host.editor = project("before");
  // The fake now leaves the editor as it is, so open() hands back a ProjectOpen to ask about
  // later.
  host.hold_open = true;  // the editor first puts the open project away
  auto opening = projects::open(host, {{"path", wanted.string()}});
  ASSERT_TRUE(std::holds_alternative<ProjectOpen>(opening));
  // Refers into `opening`, which therefore has to live as long as it is checked.
  const auto& held = std::get<ProjectOpen>(opening);
  // An empty result means keep waiting: the editor still holds the earlier project, and that must
  // not count as success.
  EXPECT_FALSE(projects::check(host, held));
  host.editor = wanted;
  auto r = projects::check(host, held);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  // The editor closed without opening it: a failure, not a wait.
  host.editor.reset();
  EXPECT_EQ(code_of(*projects::check(host, held)), "open_failed");
}

// "new" and a video or PDF make a new project as the person's Blank project
// and import make one; the call is answered once the editor has that very
// project, not the one that was open before.
TEST_F(ProjectToolsTest, NewAndAVideoBecomeProjectsOfTheirOwn) {
  const fs::path video = dir() / "demo.mp4";
  std::ofstream(video) << "not really a movie";
  host.editor = project("before");
  // The second of each pair is the source the editor should be asked to import; an empty path
  // stands for a blank project.
  for (const auto& [args, source] : std::vector<std::pair<json::Value, fs::path>>{
           {{{"path", "NEW"}}, fs::path()}, {{{"path", video.string()}}, video}}) {
    // Tells the fake which folder the new project gets. It has to be set before open(), which
    // already answers in this call.
    host.made_folder = dir() / (source.empty() ? "Untitled.palvoro" : "demo.palvoro");
    auto opening = projects::open(host, args);
    ASSERT_TRUE(std::holds_alternative<Reply>(opening)) << args.dump();
    const Reply& r = std::get<Reply>(opening);
    ASSERT_TRUE(r.ok) << r.text;
    // The last request carries the source, so the blank project and the import are told apart by
    // it alone.
    EXPECT_EQ(host.asked_new.back(), source);
    EXPECT_EQ(host.editor, host.made_folder);
    EXPECT_TRUE(host.opened.empty()) << "the file was opened as it is";
  }
  // Still being made: the call waits; the editor closing with nothing made
  // is the failure.
  host.hold_open = true;
  auto waiting = projects::open(host, {{"path", "new"}});
  ASSERT_TRUE(std::holds_alternative<ProjectOpen>(waiting));
  const ProjectOpen& held = std::get<ProjectOpen>(waiting);
  EXPECT_FALSE(projects::check(host, held));
  // No project in the editor ends the wait, and the text speaks of making a project, not of
  // opening one.
  host.editor.reset();
  const auto failed = projects::check(host, held);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->text, "Couldn't make a blank project.");
}

// The person cancels the question whether to save the open project: the
// new project was made already, and the agent hears at once where it is.
TEST_F(ProjectToolsTest, ACancelledNewProjectIsAnsweredAtOnceWithWhereItWasKept) {
  const fs::path video = dir() / "demo.mp4";
  std::ofstream(video) << "not really a movie";
  const fs::path before = project("Alpha");
  for (const fs::path& source : {fs::path(), video}) {
    SCOPED_TRACE(source.string());
    host.editor = before;
    host.hold_open = true;
    // Without this the second pass would begin with the first one's withdrawal and be answered too
    // early.
    host.withdrawn.reset();
    auto opening = projects::open(host, {{"path", source.empty() ? "new" : source.string()}});
    ASSERT_TRUE(std::holds_alternative<ProjectOpen>(opening));
    const ProjectOpen& held = std::get<ProjectOpen>(opening);
    EXPECT_FALSE(projects::check(host, held));
    const fs::path made = dir() / (source.empty() ? "Untitled" : "demo");
    // Having been made doesn't end the wait, since the person may still agree to open it. Only the
    // withdrawal below does.
    host.made = MadeProject{source, made};
    EXPECT_FALSE(projects::check(host, held)) << "made, and the question is up";
    host.withdrawn = made;
    const auto r = projects::check(host, held);
    ASSERT_TRUE(r);
    EXPECT_EQ(code_of(*r), "cancelled");
    // The path is given as data as well as in the text, so an agent can open the project later
    // without parsing the sentence.
    EXPECT_EQ(r->data.value("path", ""), made.string());
    EXPECT_EQ(r->text, "The new project wasn't opened: asked whether to save the changes to \u201c" "Alpha\u201d first, "
                       "the person cancelled and kept it open. The new project stays in the projects folder at " +
                           made.string() + "; open_project opens it.");
  }
}

class DeleteProjectTest : public ProjectToolsTest {
 protected:
  // HOME and XDG_DATA_HOME are pointed into the test's folder, so deleted projects land in a Trash
  // of its own and not in that of whoever runs the tests. The base goes first, as dir() is used
  // right after.
  void SetUp() override {
    ProjectToolsTest::SetUp();
    home_.emplace("HOME", dir().string());
    data_.emplace("XDG_DATA_HOME", (dir() / "share").string());
  }
  // The answer given at once.
  Reply removed(std::string_view label, const json::Value& args) {
    projects::Removal r = projects::remove(host, label, args);
    if (auto* now = std::get_if<Reply>(&r)) return std::move(*now);
    // Records the failure and returns an empty reply, so the calling test goes on to its own
    // checks.
    ADD_FAILURE() << "answered later: " << args.dump();
    return Reply{};
  }
  // Optional because their values depend on dir(), so they are filled in SetUp and not on
  // construction.
  std::optional<palvoro::test::ScopedEnv> home_, data_;
};

TEST_F(DeleteProjectTest, OnlyTheAgentsOwnTakeGoesToTheTrash) {
  const fs::path mine = project("Mine.palvoro");
  const fs::path theirs = project("Theirs.palvoro");
  const fs::path persons = project("Persons.palvoro");
  const std::string me = "claude-code [installation:aa]";
  host.settings_.recent = {mine, theirs, persons};
  // The third record names a folder that is never created, for the "not_found" case.
  host.settings_.agent_projects = {{mine, me}, {theirs, "codex [installation:bb]"}, {dir() / "Gone.palvoro", me}};
  struct Case {
    json::Value args;
    std::string code;
    std::string text;
  };
  // The cases share one host and run in order. The refusals leave the records alone, while the
  // last one drops the record of the missing folder, so three become two.
  for (const Case& c : std::vector<Case>{
           {{{"path", 3}}, "bad_arguments", "delete_project takes path"},
           {{{"path", persons.string()}}, "not_yours", "You didn't record \u201cPersons\u201d"},
           {{{"path", theirs.string()}}, "not_yours", "codex [installation:bb] recorded \u201cTheirs\u201d, not you"},
           {{{"path", "open"}}, "no_project", "No project is open"},
           {{{"path", (dir() / "Gone.palvoro").string()}}, "not_found", "\u201cGone\u201d isn't there any more."}}) {
    const Reply r = removed(me, c.args);
    EXPECT_EQ(code_of(r), c.code) << c.args.dump() << ": " << r.text;
    EXPECT_NE(r.text.find(c.text), std::string::npos) << r.text;
  }
  EXPECT_TRUE(fs::exists(theirs) && fs::exists(persons));
  // The folder that had gone is forgotten.
  EXPECT_EQ(host.settings_.agent_projects.size(), 2u);

  // "latest" resolves to Mine, the one project still there that this agent recorded.
  const Reply done = removed(me, {{"path", "latest"}});
  ASSERT_TRUE(done.ok) << done.text;
  EXPECT_EQ(done.text, "Moved \u201cMine\u201d to the Trash. Restore it from the Trash.");
  EXPECT_FALSE(fs::exists(mine));
  // The XDG layout: trashed items are kept in Trash/files below the data folder.
  EXPECT_TRUE(fs::exists(dir() / "share" / "Trash" / "files" / "Mine.palvoro"));
  // The project leaves the recent list too, and the others keep their order.
  EXPECT_EQ(host.settings_.recent, (std::vector<fs::path>{theirs, persons}));
  EXPECT_EQ(host.settings_.agent_projects.size(), 1u);
  // One notice for one project moved; the refusals before it gave none.
  ASSERT_EQ(host.notices.size(), 1u);
  // Two recent projects remain, but neither is this agent's. For deleting, "latest" looks only
  // among its own, so it can't fall through to someone else's.
  EXPECT_EQ(code_of(removed(me, {{"path", "latest"}})), "not_found");

  // The open project is put away by the editor, which may refuse.
  const fs::path open = project("Open.palvoro");
  // Without this record the call would stop at "not_yours" and never reach the editor.
  host.settings_.agent_projects.push_back({open, me});
  host.editor = open;
  host.trash_refusal = "Couldn\u2019t save the project, so it stays open";
  EXPECT_EQ(code_of(removed(me, {{"path", "open"}})), "not_trashed");
  host.trash_refusal.reset();
  // Works with the record added above, so the refusal just before has not used it up.
  const Reply put_away = removed(me, {{"path", "open"}});
  ASSERT_TRUE(put_away.ok) << put_away.text;
  EXPECT_TRUE(put_away.data.at("recording_trashed").is_null());
  EXPECT_EQ(host.trashed_by.size(), 2u);
  host.idle = false;
  host.editor = open;
  // The successful removal dropped the record, so it is added again. The refusal then comes from
  // the host not being idle.
  host.settings_.agent_projects.push_back({open, me});
  EXPECT_EQ(code_of(removed(me, {{"path", open.string()}})), "recording");
}

// The editor answers for the open project once its edits are written
// behind the window: the call waits on the receiver meanwhile, the agent's
// records keep the project until it went, and a refusal then still reaches
// the agent in words.
TEST_F(DeleteProjectTest, TheOpenProjectIsAnsweredOnceTheEditorHasPutItAway) {
  const std::string me = "claude-code [installation:aa]";
  const fs::path open = project("Open.palvoro");
  host.settings_.agent_projects = {{open, me}};
  host.editor = open;
  // The fake keeps the editor's callback in held_trash and doesn't call it, so the test decides
  // when and how the editor answers.
  host.hold_trash = true;
  // The refusal has to go first: it leaves the project open and its record in place, which the
  // second pass needs.
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "moved");
    projects::Removal r = projects::remove(host, me, {{"path", "open"}});
    auto* later = std::get_if<KeptAnswer<Reply>>(&r);
    ASSERT_TRUE(later) << "answered before the editor did";
    // Asking too early gives an error that means not yet, and the same object can be asked again.
    EXPECT_EQ(later->take().error(), NoAnswer::Yet);
    EXPECT_EQ(host.settings_.agent_projects.size(), 1u) << "forgotten before it went";
    ASSERT_TRUE(host.held_trash);
    // Takes the callback out and leaves null behind, so the check above proves in the second pass
    // that a new one was handed over.
    auto answer = std::exchange(host.held_trash, nullptr);
    if (refused) {
      // The type tells the outcome: a string is the reason for a refusal, a path is the project
      // that went.
      answer(std::string("Couldn\u2019t save the project, so it stays open"));
    } else {
      host.editor.reset();
      answer(open);
    }
    auto got = later->take();
    // The answer can be had as soon as the callback has run.
    ASSERT_TRUE(got);
    if (refused) {
      EXPECT_EQ(code_of(*got), "not_trashed");
      EXPECT_EQ(got->text, "\u201cOpen\u201d stayed: Couldn\u2019t save the project, so it stays open");
      EXPECT_EQ(host.settings_.agent_projects.size(), 1u);
    } else {
      ASSERT_TRUE(got->ok) << got->text;
      EXPECT_EQ(got->data.value("trashed", std::string()), open.string());
      // The record is dropped when the editor confirms, not when the deletion is asked for.
      EXPECT_TRUE(host.settings_.agent_projects.empty());
    }
  }
}

// The reason a project was turned down reaches the agent, and so does the
// use of its last save.
TEST_F(ProjectToolsTest, AnOpenSaysWhyItWasTurnedDownAndWhenTheLastSaveStoodIn) {
  const fs::path bad = project("bad");
  // Openings are held, yet the call below is answered at once: a refusal ends the wait.
  host.hold_open = true;
  host.refused.emplace(bad, "Couldn\u2019t open that project: reading project.json: is a symbolic link");
  auto opening = projects::open(host, {{"path", bad.string()}});
  ASSERT_TRUE(std::holds_alternative<Reply>(opening));
  const Reply& r = std::get<Reply>(opening);
  EXPECT_EQ(code_of(r), "open_failed");
  // Checked up to the opening bracket only; what the bracket holds is left free.
  EXPECT_EQ(r.text.rfind("Couldn\u2019t open that project: reading project.json: is a symbolic link (", 0), 0u) << r.text;

  host.hold_open = false;
  // Taken back, so that the next opening isn't turned down as well.
  host.refused.reset();
  host.notices_of_open = {"project.json couldn\u2019t be read (…); the previous save was opened instead."};
  const fs::path damaged = project("damaged");
  const Reply opened = std::get<Reply>(projects::open(host, {{"path", damaged.string()}}));
  // Falling back to the previous save still counts as success. The agent learns of it from the
  // text, not from a failure code.
  EXPECT_TRUE(opened.ok);
  EXPECT_NE(opened.text.find("the previous save was opened instead"), std::string::npos) << opened.text;
}

}  // namespace
}  // namespace palvoro::agents
