// The test programs' main. A case may leave a job behind it (a gallery's
// thumbnails still drawing, a preview's code still compiling once its
// editor has gone with the fixture): the program ends as the application
// does, so that none of them runs while the statics go.

#include <gtest/gtest.h>

#include <chrono>

#include "base/testing/testing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // A picture's draw or a driver's compile takes a few seconds at most on a
  // loaded machine; one still inside its step after that is left as the
  // program ends.
  palvoro::test::exit_by(status, std::chrono::steady_clock::now() + std::chrono::seconds(5));
}
