// The Words tab of an untranscribed project in the editor at the size the
// editor window opens at: "Download & transcribe" and a failed download's
// card sit above the timeline, and the size said before the download is
// what will be fetched and kept.

#include <gtest/gtest.h>

#include "net/src/http.h"

#include "editor/src/frame/frame.h"
#include "editor/src/words/word_editor.h"
#include "editor/tests/sheets/sheet_fixture.h"
#include "project/src/transcript/transcript.h"

namespace palvoro::test {
namespace {

class WordsTab : public SheetFixture {
 protected:
  const ui_kit::AccessNode* node(std::string_view label) { return script.host.find_access(label); }
};

TEST_F(WordsTab, AtTheEditorsOpeningSizeTheDownloadAndItsFailureAreAboveTheTimeline) {
  // The editor window's first size; the timeline at its first height.
  constexpr float kWidth = 1280, kHeight = 820;
  script.in.screen = {kWidth, kHeight};
  open_recording_project();
  editor.tab = InspectorTab::Words;
  for (int i = 0; i < 4; ++i) frame();
  const float timeline_top = kHeight - ui::kTimelineHeight;
  const ui_kit::AccessNode* button = node("Download & transcribe");
  ASSERT_TRUE(button) << "no download button";
  EXPECT_LE(button->rect.max.y, timeline_top) << "the button is under the timeline";
  EXPECT_TRUE(has_text("82 MB kept")) << "the size before the download says what is fetched and kept";
  picture("words-tab-download");

  // A download from a hub that took the connection and never answered: its
  // card says so, above the timeline too.
  auto& panel = transcript_ui::panel_of(editor);
  panel.job_error = transcript_ui::transcription_failure_text(
      "making the model ready: downloading https://huggingface.co/x: the server didn't answer in time");
  EXPECT_NE(panel.job_error->find("didn\u2019t answer in time"), std::string::npos) << *panel.job_error;
  for (int i = 0; i < 4; ++i) frame();
  const ui_kit::AccessNode* card = node(*panel.job_error);
  ASSERT_TRUE(card) << "no failure card";
  EXPECT_LE(card->rect.max.y, timeline_top) << "the failure card is under the timeline";
  button = node("Download & transcribe");
  ASSERT_TRUE(button);
  EXPECT_LE(button->rect.max.y, timeline_top);
  picture("words-tab-download-failed");
}

// What a failed model download says: a certificate that could not be
// checked is told as that (with the package to install), not as a missing
// connection.
TEST(TranscriptionFailureText, ACertificateProblemIsNotANoConnection) {
  struct Case {
    std::string detail;
    const char* says;
    const char* never;
  };
  const Case cases[] = {
      {"making the model ready: downloading https://huggingface.co/x: " + std::string(net::kCertificateProblem) +
           " (the ca-certificates package holds the authorities this computer trusts): SSL certificate problem",
       "certificate couldn\u2019t be checked. Install the ca-certificates package", "no connection?"},
      {"making the model ready: downloading https://huggingface.co/x: Could not resolve host: huggingface.co",
       "can\u2019t be reached (no connection?)", "certificate"},
      {"making the model ready: downloading https://huggingface.co/x: the server didn't answer in time",
       "didn\u2019t answer in time", "certificate"},
  };
  for (const Case& c : cases) {
    const std::string said = transcript_ui::transcription_failure_text(c.detail);
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    EXPECT_EQ(said.find(c.never), std::string::npos) << said;
  }
}

// A transcribed project at the editor's first size: the Words tab shows the
// transcript over many lines, not one.
TEST_F(WordsTab, AtTheEditorsOpeningSizeTheTranscriptShowsManyLines) {
  constexpr float kWidth = 1280, kHeight = 820;
  script.in.screen = {kWidth, kHeight};
  open_recording_project();
  Transcript t;
  t.language = "en";
  const char* text[] = {"Today", "we", "open", "the", "editor", "and", "look", "at", "the", "words", "of", "the",
                        "take."};
  for (int i = 0; i < 120; ++i) {
    Word w;
    w.text = text[i % 13];
    w.start_ms = i * 300.0;
    w.end_ms = i * 300.0 + 250;
    t.words.push_back(w);
  }
  editor.project->transcript = std::move(t);
  editor.tab = InspectorTab::Words;
  for (int i = 0; i < 4; ++i) frame();
  picture("words-tab-transcript");
  // The transcript names no recogniser: the status row names the language
  // alone, with no separator in front of it.
  EXPECT_NE(script.text("English"), nullptr);
  for (const ui_kit::Shape& shape : script.host.shapes())
    EXPECT_FALSE(shape.kind == ui_kit::ShapeKind::Text && shape.text.find("English") != std::string::npos &&
                 shape.text != "English")
        << shape.text;
  const float timeline_top = kHeight - ui::kTimelineHeight;
  std::vector<float> rows;
  for (const ui_kit::Shape& shape : script.host.shapes()) {
    if (shape.kind != ui_kit::ShapeKind::Text || shape.text != "editor") continue;
    if (shape.rect.max.y <= timeline_top) rows.push_back(shape.rect.min.y);
  }
  EXPECT_GE(rows.size(), 4u) << "the transcript shows " << rows.size() << " line(s) of its words";
}

}  // namespace
}  // namespace palvoro::test
