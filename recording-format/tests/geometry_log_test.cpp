#include "recording-format/src/geometry_log.h"

#include <gtest/gtest.h>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"

namespace palvoro::recording_format {
namespace {

class GeometryLogTest : public test::TempDirTest {
 protected:
  static CaptureGeometry at(double t, std::uint64_t session, double x) {
    return CaptureGeometry{t, session, Rect{x, 0, 800, 600}, Rect{0, 0, 1, 1}};
  }
  std::vector<std::string> lines() {
    auto text = fsutil::read_file(path("geometry.ndjson"));
    EXPECT_TRUE(text.has_value());
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text->find('\n', from)) != std::string::npos; from = nl + 1)
      out.push_back(text->substr(from, nl - from));
    EXPECT_EQ(from, text->size()) << "the file ends with a whole line";
    return out;
  }
};

TEST_F(GeometryLogTest, WritesOnlyChanges) {
  auto log = GeometryLog::open(dir());
  PV_ASSERT_OK(log);
  for (int i = 0; i < 10; ++i) PV_ASSERT_OK(log->record(at(i * 16.0, 0, 10)));  // the time alone changes
  PV_ASSERT_OK(log->record(at(200, 0, 20)));  // moved
  PV_ASSERT_OK(log->record(at(210, 0, 10)));  // and back
  PV_ASSERT_OK(log->record(at(220, 1, 10)));  // a new session, same place
  const auto l = lines();
  ASSERT_EQ(l.size(), 4u);
  // The keys in the recording format's order.
  const auto at_key = [&](const char* key) { return l[0].find(key); };
  EXPECT_EQ(at_key(R"({"processMs":)"), 0u) << l[0];
  EXPECT_LT(at_key(R"("processMs")"), at_key(R"("session")"));
  EXPECT_LT(at_key(R"("session")"), at_key(R"("bounds")"));
  EXPECT_LT(at_key(R"("bounds")"), at_key(R"("contentRect")"));
  EXPECT_NE(at_key(R"("width":800)"), std::string::npos);
  EXPECT_NE(l[3].find(R"("session":1)"), std::string::npos);
}

TEST_F(GeometryLogTest, ReopeningAppendsAfterTheLastLine) {
  {
    auto log = GeometryLog::open(dir());
    PV_ASSERT_OK(log);
    PV_ASSERT_OK(log->record(at(0, 0, 10)));
  }
  auto log = GeometryLog::open(dir());
  PV_ASSERT_OK(log);
  PV_ASSERT_OK(log->record(at(5, 0, 10)));  // a new log has written nothing yet
  EXPECT_EQ(lines().size(), 2u);
}

TEST_F(GeometryLogTest, MissingFolderIsAnError) {
  auto log = GeometryLog::open(path("no/such/folder"));
  ASSERT_FALSE(log);
  EXPECT_NE(log.error().to_string().find("geometry.ndjson"), std::string::npos);
}

}  // namespace
}  // namespace palvoro::recording_format
