// The project tools agents use to find and open projects.

#include <fstream>

#include <gtest/gtest.h>

#include "app/src/agents/projects.h"
#include "app/tests/agents/fake_host.h"
#include "base/testing/testing.h"

namespace palvoro::agents {
namespace {

using testing::agent;
using testing::code_of;

namespace fs = std::filesystem;


class ProjectToolsTest : public palvoro::test::TempDirTest {
 protected:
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
  host.settings_.recent.insert(host.settings_.recent.begin() + 1, dir() / "deleted");
  host.settings_.agent_projects = {{dir() / "p1", "me"}, {dir() / "p2", "someone else"}};
  host.editor = dir() / "p0";
  struct Case {
    json::Value args;
    std::size_t count;
  };
  for (const Case& c : std::vector<Case>{{{{"limit", 0}}, 1},
                                         {{{"limit", 500}}, 30},
                                         {{{"limit", 5.0}}, 20},
                                         {{{"limit", -2}}, 20},
                                         {json::Value::object(), 20}}) {
    Reply r = projects::list(host, "me", c.args);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.data["projects"].size(), c.count) << c.args.dump();
  }
  Reply r = projects::list(host, "me", {{"limit", 3}});
  const auto& list = r.data["projects"];
  EXPECT_EQ(list[0]["name"], "p0");
  EXPECT_EQ(list[0]["open"], true);
  EXPECT_EQ(list[1]["name"], "p1");  // the deleted one neither shows nor counts
  EXPECT_EQ(list[1]["yours"], true);
  EXPECT_EQ(list[2]["yours"], false);
  EXPECT_TRUE(list[0]["changed_seconds_ago"].is_number_integer());
  EXPECT_EQ(projects::list(host, "me", {{"limit", 1}}).text.rfind("1 recent project, newest first.", 0), 0u);
}

TEST_F(ProjectToolsTest, OpenFindsItsTargetOrSaysWhy) {
  const fs::path newest = project("newest");
  host.settings_.recent = {dir() / "gone", newest, project("older")};
  struct Case {
    json::Value args;
    std::string code;
  };
  for (const Case& c : std::vector<Case>{{{{"path", "LATEST"}}, "ok"},
                                         {{{"path", "  "}}, "ok"},
                                         {json::Value::object(), "ok"},
                                         {{{"path", "relative/p"}}, "bad_arguments"},
                                         {{{"path", (dir() / "gone").string()}}, "bad_arguments"},
                                         {{{"path", "New"}}, "open_failed"}}) {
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
  host.idle = false;
  EXPECT_EQ(code_of(std::get<Reply>(projects::open(host, {{"path", newest.string()}}))), "busy");
}

TEST_F(ProjectToolsTest, AnOpeningThatTakesTimeIsAnsweredWhenTheEditorHasIt) {
  const fs::path wanted = project("wanted");
  host.editor = project("before");
  host.hold_open = true;  // the editor first puts the open project away
  auto opening = projects::open(host, {{"path", wanted.string()}});
  ASSERT_TRUE(std::holds_alternative<ProjectOpen>(opening));
  const auto& held = std::get<ProjectOpen>(opening);
  EXPECT_FALSE(projects::check(host, held));
  host.editor = wanted;
  auto r = projects::check(host, held);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  // The editor closed without opening it: a failure, not a wait.
  host.editor.reset();
  EXPECT_EQ(code_of(*projects::check(host, held)), "open_failed");
}

// The reason a project was turned down reaches the agent, and so does the
// use of its last save.
TEST_F(ProjectToolsTest, AnOpenSaysWhyItWasTurnedDownAndWhenTheLastSaveStoodIn) {
  const fs::path bad = project("bad");
  host.hold_open = true;
  host.refused.emplace(bad, "Couldn\u2019t open that project: reading project.json: is a symbolic link");
  auto opening = projects::open(host, {{"path", bad.string()}});
  ASSERT_TRUE(std::holds_alternative<Reply>(opening));
  const Reply& r = std::get<Reply>(opening);
  EXPECT_EQ(code_of(r), "open_failed");
  EXPECT_NE(r.text.find("is a symbolic link"), std::string::npos) << r.text;

  host.hold_open = false;
  host.refused.reset();
  host.notices_of_open = {"project.json couldn\u2019t be read (…); the previous save was opened instead."};
  const fs::path damaged = project("damaged");
  const Reply opened = std::get<Reply>(projects::open(host, {{"path", damaged.string()}}));
  EXPECT_TRUE(opened.ok);
  EXPECT_NE(opened.text.find("the previous save was opened instead"), std::string::npos) << opened.text;
}

}  // namespace
}  // namespace palvoro::agents
