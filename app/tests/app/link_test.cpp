/*
 * Feeds literal link texts to the parser and compares the command and argument that come back,
 * then goes the other way, from those two numbers to the words and questions a person is shown.
 * parse gives nothing for a text it cannot read, while parse_or_unknown answers kUnknownCommand
 * when such a text still begins with one of the two accepted schemes. kNoArgument fills the
 * argument's place when a link names none. The tests share no state, so their order does not
 * matter.
 */
#include "app/src/app/link.h"

#include <gtest/gtest.h>

namespace palvoro::link {
namespace {

TEST(LinkParse, GrammarTable) {
  struct Case {
    const char* text;
    std::optional<LinkCommand> want;
  };
  // Spaces around the link, a closing slash and capitals after the scheme are forgiven, but the
  // scheme itself must match exactly. The query is dropped, not read: "record?target=area#x" gives
  // Record without an argument, where the single word "record-area" gives 2. An unknown settings
  // page still opens the settings, and a bare "export" means 0 rather than kNoArgument.
  const Case cases[] = {
      {"  palvoro://Record-Area/  ", LinkCommand{Record, 2}},
      {"palvoro:record", LinkCommand{Record, kNoArgument}},
      {"palvoro:///record", LinkCommand{Record, kNoArgument}},
      {"dovizedadazora://stop-recording", LinkCommand{FinishRecording, kNoArgument}},
      {"palvoro://record?target=area#x", LinkCommand{Record, kNoArgument}},
      {"palvoro://settings/shortcuts/extra", LinkCommand{OpenSettings, 6}},
      {"palvoro://settings/nonsense", LinkCommand{OpenSettings, kNoArgument}},
      {"palvoro://open-ai-settings", LinkCommand{OpenSettings, 2}},
      {"palvoro://open-settings/AI-Voice", LinkCommand{OpenSettings, 2}},
      {"palvoro://connect/vs-code", LinkCommand{ConnectAgent, 4}},
      {"palvoro://connect-agent", LinkCommand{ConnectAgent, kNoArgument}},
      {"palvoro://copy-to-clipboard", LinkCommand{Export, 1}},
      {"palvoro://export", LinkCommand{Export, 0}},
      {"palvoro://resume-recording", LinkCommand{PauseRecording, kNoArgument}},
      {"palvoro://toggle-recording-area-cover", LinkCommand{ToggleAreaHighlight, kNoArgument}},
      {"palvoro://rec%6Frd", std::nullopt},  // no percent-decoding
      {"palvoro:", std::nullopt},
      {"palvoro://", std::nullopt},
      {"palvoro", std::nullopt},
      {"Palvoro://record", std::nullopt},
      {"palvoro://frobnicate", std::nullopt},
      {"https://palvoro/record", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.want) << c.text;
}

// A text of our scheme that names nothing known is still ours to answer;
// anything else stays no link at all.
TEST(LinkParse, UnknownLinksOfTheSchemeAreKeptToBeAnswered) {
  struct Case {
    const char* text;
    std::optional<LinkCommand> want;
  };
  // The rest of an unknown link is not kept: "frobnicate/now" gives the same pair as "frobnicate".
  const LinkCommand unknown{kUnknownCommand, kNoArgument};
  const Case cases[] = {
      {"palvoro://frobnicate", unknown},
      {"  dovizedadazora://frobnicate/now ", unknown},
      {"palvoro://rec%6Frd", unknown},
      {"palvoro://", unknown},
      {"palvoro://record-area", LinkCommand{Record, 2}},
      {"Palvoro://record", std::nullopt},
      {"https://palvoro/record", std::nullopt},
      {"/home/someone/Videos/Demo.palvoro", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_or_unknown(c.text), c.want) << c.text;
}

TEST(LinkParse, CommandTextReadsBack) {
  for (std::uint8_t cmd = 0; cmd < 16; ++cmd) {
    // Each command gets the same five arguments, so command_text must give a link that parse can
    // read for every one of these pairs. Only the command is compared afterwards, not the
    // argument.
    for (std::uint8_t arg : {std::uint8_t(0), std::uint8_t(1), std::uint8_t(2), std::uint8_t(6), kNoArgument}) {
      auto parsed = parse("palvoro://" + command_text(cmd, arg));
      ASSERT_TRUE(parsed) << command_text(cmd, arg);
      EXPECT_EQ(parsed->command, cmd) << command_text(cmd, arg);
    }
  }
  EXPECT_EQ(command_text(OpenSettings, 6), "open-settings/shortcuts");
  // One spelling is written although several are read: "vs-code" also parses to 4.
  EXPECT_EQ(command_text(ConnectAgent, 4), "connect-agent/vscode");
  EXPECT_EQ(command_text(Record, 3), "record-device");
}

// A link is shown as it was given (after the scheme), not in our canonical
// words; nothing given, or nothing that reads as a short link, shows those.
TEST(LinkParse, ShownTextIsTheLinkAsGiven) {
  struct Case {
    std::string_view given;
    std::uint8_t command;
    std::uint8_t argument;
    std::string_view want;
  };
  // 116 characters, 106 of them after the scheme, and otherwise well formed, so length alone makes
  // it fall back to the canonical words.
  const std::string long_link = "palvoro://export" + std::string(100, 'x');
  // The escape in "exp\x01ort" ends before the "o", which is no hex digit, so a single control
  // byte sits inside the word.
  const Case cases[] = {
      {"palvoro://export", Export, 0, "export"},
      {"  palvoro:///Export/?from=docs#top ", Export, 0, "Export"},
      {"palvoro://open-settings/shortcuts/", OpenSettings, 6, "open-settings/shortcuts"},
      {"", Export, 0, "export-to-file"},
      {"palvoro://", Export, 1, "export-to-clipboard"},
      {"palvoro://exp\x01ort", Export, 0, "export-to-file"},
      {"palvoro://ex port", Export, 0, "export-to-file"},
      {long_link, Export, 0, "export-to-file"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown_text(c.given, c.command, c.argument), c.want) << c.given;
}

TEST(LinkQuestion, TextsByCommand) {
  auto q = question(Record, 2, std::nullopt, false);
  EXPECT_EQ(q.title, "Start recording?");
  EXPECT_EQ(q.body,
            "A link asks to start recording an area of your screen (you pick it next). Allow it only if you just used a "
            "shortcut, script or launcher.");
  EXPECT_EQ(q.button, "Record");
  EXPECT_TRUE(question(CancelRecording, kNoArgument, std::nullopt, false).danger);
  // Pausing and resuming are one command, so the last argument picks the wording.
  EXPECT_EQ(question(PauseRecording, kNoArgument, std::nullopt, true).title, "Resume recording?");
  EXPECT_EQ(question(Export, 1, std::string("Demo"), false).title, "Copy \u201cDemo\u201d to the clipboard?");
  // Without a project name the title puts "your latest project" in the same quotes a name would
  // get.
  EXPECT_EQ(question(CopyAndZipProject, kNoArgument, std::nullopt, false).title,
            "Copy \u201cyour latest project\u201d as a ZIP?");
  EXPECT_EQ(question(OpenProjects, kNoArgument, std::nullopt, false).body,
            "A link asks for \u201copen-projects\u201d. Allow it only if you just used a shortcut, script or launcher.");
}

}  // namespace
}  // namespace palvoro::link
