// Status lines of the transcription.
#include <gtest/gtest.h>

#include "editor/src/session/transcription_status.h"

namespace palvoro::transcription {
namespace {

TEST(TranscriptionStatus, LinesByPhaseAndTakes) {
  // A leading -1 gives the download line whatever the takes. Takes count from 0, so 1 of 3 reads
  // "take 2 of 3"; with one or none, no take is named.
  const std::pair<Report, std::string> cases[] = {
      {{-1, 10, 1, 3}, "Downloading the speech model…"},
      {{0, 5, 0, 1}, "Transcribing on this computer…"},
      {{0, 5, 0, 0}, "Transcribing on this computer…"},
      {{1, 50, 1, 3}, "Transcribing take 2 of 3…"},
  };
  for (const auto& [report, line] : cases) EXPECT_EQ(status_line(report), line);
}

}  // namespace
}  // namespace palvoro::transcription
