#include "compositor/src/pictures/render_worker.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/src/channel.h"
#include "base/src/thread.h"

namespace palvoro {
namespace {

using namespace std::chrono_literals;

TEST(DrawWithDeadline, ADrawingOnTimeGivesItsResultOnItsOwnNamedThread) {
  auto pic = pictures::draw_with_deadline("svg logo", "The logo", 60s, [](const CancelFlag&) -> Result<RgbaPicture> {
    EXPECT_EQ(thread_name(), "svg logo");
    return RgbaPicture{1, 1, {1, 2, 3, 4}};
  });
  ASSERT_TRUE(pic) << pic.error().to_string();
  EXPECT_EQ(pic->pixels, (std::vector<std::uint8_t>{1, 2, 3, 4}));

  auto failed = pictures::draw_with_deadline("svg logo", "The logo", 60s, [](const CancelFlag&) -> Result<RgbaPicture> {
    return fail("no document");
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "no document");

  auto thrown = pictures::draw_with_deadline("svg logo", "The logo", 60s, [](const CancelFlag&) -> Result<RgbaPicture> {
    throw std::runtime_error("out of memory");
  });
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().to_string(), "out of memory");
}

// A drawing that overruns its deadline: the caller gets an error at the
// deadline, the drawing sees its cancel flag, and its thread stays owned
// until it ends, then is joined.
TEST(DrawWithDeadline, AnOverrunningDrawingIsGivenUpAndItsThreadStaysOwned) {
  auto release = channel<bool>();
  auto seen = channel<bool>();
  auto waiting = std::make_shared<Receiver<bool>>(std::move(release.receiver));
  auto pic = pictures::draw_with_deadline(
      "pdf page", "Page 3", 20ms,
      [waiting, out = seen.sender](const CancelFlag& cancel) mutable -> Result<RgbaPicture> {
        (void)waiting->receive();
        out.send(cancel.is_cancelled());
        return RgbaPicture{1, 1, {0, 0, 0, 0}};
      });
  seen.sender.reset();
  ASSERT_FALSE(pic);
  EXPECT_EQ(pic.error().kind(), ErrorKind::TimedOut);
  EXPECT_EQ(pic.error().to_string(), "Page 3 took longer than 0.02 seconds to draw");
  EXPECT_GE(pictures::overrunning_draws(), 1u);
  release.sender.send(true);
  auto cancelled = seen.receiver.receive();
  ASSERT_TRUE(cancelled);
  EXPECT_TRUE(*cancelled);
  // The drawing returns right after its message; its thread is then joined
  // (with any other drawing given up before).
  while (pictures::overrunning_draws() != 0) std::this_thread::yield();
}

}  // namespace
}  // namespace palvoro
