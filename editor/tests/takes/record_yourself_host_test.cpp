// Agents asking the person to record themselves: ask_for_camera and
// ask_for_voiceover open recording yourself over a deck's pages with the
// range and the name of the slide it opens on, a second ask replaces a sheet
// the person has not started, and while a countdown or take runs every
// changing tool and job is refused. A project an import has just made
// opens the flow once, over what plays first.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "editor/src/agent/entry.h"
#include "editor/src/agent/job_entry.h"
#include "editor/src/agent/replies.h"
#include "editor/src/session/editor.h"
#include "editor/src/takes/record_yourself_host.h"
#include "editor/src/state/editor_state.h"
#include "editor/src/takes/record_setup.h"
#include "editor/src/takes/record_yourself.h"
#include "project/src/document.h"

namespace palvoro::agents {
namespace {

namespace sc = record_scope::scope;

Slice slide_slice(std::uint64_t id, double len) {
  Slice s;
  s.slide = SlideRef{id, len, false};
  return s;
}

// Four seconds of recording, then the pages 7, 8 and 9 of a deck, two
// seconds each; no camera on this machine.
class AskingThePerson : public ::testing::Test {
 protected:
  void SetUp() override {
    Project p = Project::create("/nonexistent/recording", 10000, {});
    p.slices = std::vector<Slice>{Slice::source(0, 4000), slide_slice(7, 2000), slide_slice(8, 2000),
                                  slide_slice(9, 2000)};
    for (std::uint64_t id : {7, 8, 9}) {
      SlideItem page;
      page.id = id;
      page.template_ = SlideTemplate::Page;
      page.title = "Roadmap " + std::to_string(id);
      p.slides.push_back(page);
    }
    LoadedRecording r;
    r.duration_s = 4;
    editor.project.emplace(EditorState::make(std::move(p), std::move(r), Style::defaults(), std::nullopt));
    RecordYourself& flow = takes::record_yourself_of(editor);
    flow.open_camera = [](const std::optional<std::string>&, std::uint32_t) -> Result<std::unique_ptr<LiveCamera>> {
      return tl::unexpected(Error("no camera here"));
    };
  }

  Reply call(std::string_view tool, const json::Value& args) {
    auto got = dispatch_job_tool(&editor, me, jobs, tool, args);
    EXPECT_TRUE(std::holds_alternative<Reply>(got)) << tool;
    return std::holds_alternative<Reply>(got) ? std::get<Reply>(got) : Reply{};
  }
  static json::Value over(std::uint64_t from_slide, std::uint64_t to_slide) {
    return json::Value::object({{"from", json::Value::object({{"slide", from_slide}})},
                                {"to", json::Value::object({{"slide", to_slide}})}});
  }
  RecordYourself& flow() { return *editor.record_yourself; }
  bool toasted(std::string_view title) const {
    for (const EditorEffect& e : editor.effects)
      if (e.title == title) return true;
    return false;
  }

  Editor editor{EditorOptions{}};
  AgentInfo me{"claude-code", "1.0", std::string(64, 'a')};
  Jobs jobs;
};

TEST_F(AskingThePerson, AskForCameraOpensTheSheetOverThePagesWithTheirRangeAndName) {
  const Reply r = call("ask_for_camera", over(7, 9));
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.data.value("pages", 0), 3);
  EXPECT_EQ(r.data.value("with", ""), "camera");
  EXPECT_NE(r.text.find(" over 0:04.0 \u2013 0:10.0: each of its 3 pages waits"), std::string::npos) << r.text;
  EXPECT_NE(r.text.find("Presenting pages again replaces"), std::string::npos);
  EXPECT_TRUE(toasted(me.display_name() + " asks you to present the deck"));

  // The sheet is up (without a camera it says why) over the pages.
  ASSERT_TRUE(flow().waiting());
  const RecordSetup* setup = flow().setup();
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->scope, record_scope::RecordScope(sc::Range{4000, 10000}));
  EXPECT_EQ(setup->deck_name, "Roadmap 7");
  EXPECT_FALSE(setup->voice_only);
  EXPECT_TRUE(setup->inline_error.has_value());

  // A second ask replaces the sheet nobody started: one page is one slide.
  const Reply again = call("ask_for_camera", over(8, 8));
  ASSERT_TRUE(again.ok) << again.text;
  ASSERT_TRUE(flow().waiting());
  EXPECT_EQ(flow().setup()->scope, record_scope::RecordScope(sc::ThisSlide{8}));
  EXPECT_EQ(flow().setup()->deck_name, "Roadmap 8");
}

// Without a stretch the sheet needs the camera: when it does not start the
// person sees why, and so does the agent, instead of a question nobody sees.
TEST_F(AskingThePerson, AskForCameraWithNoCameraAnswersTheFailure) {
  const Reply r = call("ask_for_camera", json::Value::object());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.data.value("code", ""), "camera_failed");
  EXPECT_EQ(r.text.rfind("Couldn\u2019t start the camera: no camera here. The person can't film themselves now", 0), 0u)
      << r.text;
  EXPECT_TRUE(flow().is_closed());
  EXPECT_TRUE(toasted("Couldn\u2019t start the camera"));
  // Over pages the sheet opens all the same and says why: the person may
  // present with just their voice.
  const Reply pages = call("ask_for_camera", over(7, 9));
  ASSERT_TRUE(pages.ok) << pages.text;
  EXPECT_EQ(pages.data.value("camera", true), false);
  EXPECT_NE(pages.text.find("The camera didn't start"), std::string::npos) << pages.text;
}

TEST_F(AskingThePerson, AskForVoiceoverOverPagesPresentsThemWithJustTheVoice) {
  const Reply r = call("ask_for_voiceover", over(7, 9));
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.data.value("pages", 0), 3);
  EXPECT_EQ(r.data.value("with", ""), "voice");
  ASSERT_TRUE(flow().waiting());
  EXPECT_TRUE(flow().setup()->voice_only);
  EXPECT_EQ(flow().setup()->deck_name, "Roadmap 7");

  // Over plain video it asks for a voiceover, which waits for the sheet.
  const Reply plain = call("ask_for_voiceover", json::Value::object({{"from", 0}, {"to", 2}}));
  EXPECT_FALSE(plain.ok);
  EXPECT_EQ(plain.text, "The person is recording; edit once they stop.");
  flow().cancel();
  EXPECT_TRUE(call("ask_for_voiceover", json::Value::object({{"from", 0}, {"to", 2}})).ok);
  EXPECT_TRUE(flow().is_closed());
}

TEST_F(AskingThePerson, BadStretchesAreRefusedAndOpenNothing) {
  struct Case {
    json::Value args;
    std::string said;
  };
  const std::vector<Case> cases = {
      {json::Value::object({{"from", 1}}), "ask_for_camera takes from and to together (or neither)."},
      {json::Value::object({{"from", 1}, {"to", 1.4}}), "to must come at least half a second after from."},
      {json::Value::object({{"from", 1}, {"to", json::Value::object({{"slide", 42u}})}}),
       "to: there is no slide 42 in the video"},
  };
  for (const Case& c : cases) {
    const Reply r = call("ask_for_camera", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.data.value("code", ""), "bad_arguments") << c.said;
    EXPECT_NE(r.text.find(c.said), std::string::npos) << r.text;
  }
  EXPECT_TRUE(flow().is_closed());
  EXPECT_TRUE(editor.effects.empty());
}

TEST_F(AskingThePerson, WhileTheFlowIsOpenTheChangingToolsAndJobsAreRefused) {
  const std::string recording = "The person is recording; edit once they stop.";
  ASSERT_TRUE(call("ask_for_camera", over(7, 9)).ok);
  // The waiting sheet holds back edits, though not a new ask.
  EXPECT_EQ(edit_gate(editor).value_or(Reply{}).text, recording);
  EXPECT_FALSE(edit_gate(editor, true).has_value());
  EXPECT_EQ(busy_message(editor, jobs), "The person is recording; try again when they stop.");

  // Once the countdown runs, the asks are refused as well.
  flow().start_countdown(*editor.project, std::move(std::get<RecordYourself::Setup>(flow().state).setup),
                         editor.effects);
  ASSERT_TRUE(std::holds_alternative<RecordYourself::Countdown>(flow().state));
  for (std::string_view tool : {"ask_for_camera", "ask_for_voiceover"}) {
    const Reply r = call(tool, over(7, 9));
    EXPECT_EQ(r.data.value("code", ""), "busy") << tool;
    EXPECT_EQ(r.text, "The person is already recording (or Palvoro is asking them for the camera).") << tool;
  }
  const auto edit = dispatch_editor_tool(&editor, nullptr, me, "edit",
                                         json::Value::object({{"ops", json::Value::array()}}));
  ASSERT_TRUE(std::holds_alternative<Reply>(edit));
  EXPECT_EQ(std::get<Reply>(edit).text, recording);
  const Reply save = call("rename_project", json::Value::object({{"name", "Other"}}));
  EXPECT_EQ(save.text, recording);
  EXPECT_TRUE(std::holds_alternative<RecordYourself::Countdown>(flow().state));

  // Closed again, nothing holds them back.
  flow().cancel();
  EXPECT_FALSE(edit_gate(editor).has_value());
  EXPECT_FALSE(busy_message(editor, jobs).has_value());
}

}  // namespace
}  // namespace palvoro::agents
