/*
 * Checks that percent_encode escapes byte by byte, in uppercase hex.
 */
#include <gtest/gtest.h>

#include "base/src/url.h"

namespace palvoro::url {
namespace {

TEST(PercentEncode, KeepsOnlyTheUnreservedBytes) {
  EXPECT_EQ(percent_encode("Az09-._~"), "Az09-._~");
  EXPECT_EQ(percent_encode("a/b c?é"), "a%2Fb%20c%3F%C3%A9");
  EXPECT_EQ(percent_encode(" +&=%"), "%20%2B%26%3D%25");
  // The explicit length keeps the leading NUL, which would otherwise end the string.
  EXPECT_EQ(percent_encode(std::string_view("\0\xff", 2)), "%00%FF");
  EXPECT_EQ(percent_encode(""), "");
}

}  // namespace
}  // namespace palvoro::url
