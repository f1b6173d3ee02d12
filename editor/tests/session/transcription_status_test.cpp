// Status lines of the transcription, received on the UI side.
#include <gtest/gtest.h>

#include <thread>

#include "editor/src/session/transcription_status.h"

namespace palvoro::transcription {
namespace {

TEST(TranscriptionStatus, LinesByPhaseAndTakes) {
  const std::pair<Report, std::string> cases[] = {
      {{-1, 10, 1, 3}, "Downloading the speech model…"},
      {{0, 5, 0, 1}, "Transcribing on this computer…"},
      {{0, 5, 0, 0}, "Transcribing on this computer…"},
      {{1, 50, 1, 3}, "Transcribing take 2 of 3…"},
  };
  for (const auto& [report, line] : cases) EXPECT_EQ(status_line(report), line);
}

TEST(TranscriptionStatus, ReportsFromSeveralThreadsArriveWholeAndAClosedChannelIsNoError) {
  auto [sender, receiver] = channel<Status>();
  {
    StatusReporter reporter(std::move(sender));
    std::thread a([&] { for (int i = 0; i < 50; ++i) reporter({1, i, 0, 2}); });
    std::thread b([&] { for (int i = 0; i < 50; ++i) reporter({-1, i, 0, 2}); });
    a.join();
    b.join();
  }
  int got = 0;
  while (auto s = receiver.try_receive()) {
    EXPECT_TRUE(s->line == "Transcribing take 1 of 2…" || s->line == "Downloading the speech model…");
    ++got;
  }
  EXPECT_EQ(got, 100);

  auto [closed_sender, closed_receiver] = channel<Status>();
  StatusReporter orphan(std::move(closed_sender));
  { auto dropped = std::move(closed_receiver); }
  orphan({0, 1, 0, 1});  // nothing to receive it: dropped quietly
}

}  // namespace
}  // namespace palvoro::transcription
