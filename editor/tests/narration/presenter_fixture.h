#pragma once
// An editor over a tone recording with a loopback HeyGen that walks each
// presenter video through its states: the speech uploaded, the video
// ordered, "waiting" and "processing" polls, then "completed" with a link to
// an MP4 made by ffmpeg. A test can make a video fail, never finish, or
// hold the uploads until several are in flight at once. The HeyGen client's
// clock is a fake one, so waits of half an hour pass at once.

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "editor/src/agent/jobs_work.h"
#include "editor/src/narration/presenter_jobs.h"
#include "editor/tests/narration/tone_project.h"

namespace palvoro::test {

class PresenterService : public ToneProject {
 protected:
  void SetUp() override;

  // A line with current speech (a short WAV on disk); its id.
  std::uint64_t spoken_line(const std::string& text, double at_ms);
  // The project presents with `look`.
  void choose_look(const std::string& look = "look-1", const std::string& name = "Ava");
  // A maker talking to the loopback HeyGen with the fake clock.
  presenter::Maker maker();
  // Collects the jobs' updates (once per wake-up) until no line is being
  // made, gathering the failures and the finished clips.
  void poll_until_settled();
  presenter::PresenterJob job_for(std::uint64_t line);

  std::mutex service_mutex;
  std::condition_variable service_changed;
  std::map<std::string, int> polls;        // by video id
  std::set<std::string> failing;           // video ids HeyGen fails
  bool never_finish = false;
  int uploads = 0, orders = 0, downloads = 0;
  // Holding uploads: each waits until `hold_until` are in flight.
  int hold_until = 0;
  int in_flight = 0, most_in_flight = 0;
  bool released = false;
  std::vector<std::string> idempotency_keys;

  std::string mp4;  // the bytes every download answers with
  std::vector<std::string> failures;
  std::size_t finished = 0;

  agents::Jobs jobs;
  FakeServer server;

  std::shared_ptr<std::mutex> clock_mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::chrono::steady_clock::time_point> fake_now =
      std::make_shared<std::chrono::steady_clock::time_point>();
};

}  // namespace palvoro::test
