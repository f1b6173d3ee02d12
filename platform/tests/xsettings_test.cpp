// The desktop settings record: integers found in either byte order past
// strings and colours; anything truncated, unknown or lying about its
// lengths gives nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/src/panels/xsettings.h"

namespace palvoro::platform::panels {
namespace {

// Builds a record the way a settings manager writes it.
struct Record {
  bool msb = false;
  std::vector<std::uint8_t> body;
  std::uint32_t count = 0;

  void n(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (msb ? bytes - 1 - i : i);
      body.push_back(std::uint8_t(v >> shift));
    }
  }
  void pad() {
    while (body.size() % 4) body.push_back(0);
  }
  void head(std::uint8_t type, const std::string& name) {
    ++count;
    body.push_back(type);
    body.push_back(0);
    n(std::uint32_t(name.size()), 2);
    body.insert(body.end(), name.begin(), name.end());
    pad();
    n(7, 4);  // last-change serial
  }
  Record& integer(const std::string& name, std::int32_t v) {
    head(0, name);
    n(std::uint32_t(v), 4);
    return *this;
  }
  Record& string(const std::string& name, const std::string& v) {
    head(1, name);
    n(std::uint32_t(v.size()), 4);
    body.insert(body.end(), v.begin(), v.end());
    pad();
    return *this;
  }
  Record& colour(const std::string& name) {
    head(2, name);
    for (int i = 0; i < 4; ++i) n(0xFFFF, 2);
    return *this;
  }
  std::vector<std::uint8_t> bytes(std::uint32_t claimed = 0) const {
    Record r{msb, {}, 0};
    r.body.push_back(msb ? 1 : 0);
    r.body.insert(r.body.end(), 3, 0);
    r.n(42, 4);
    r.n(claimed ? claimed : count, 4);
    r.body.insert(r.body.end(), body.begin(), body.end());
    return r.body;
  }
};

TEST(XSettings, FindsIntegersInEitherByteOrder) {
  for (const bool msb : {false, true}) {
    SCOPED_TRACE(msb ? "MSB first" : "LSB first");
    Record r;
    r.msb = msb;
    r.string("Net/ThemeName", "Adwaita").colour("Gtk/Colour").integer("Gtk/EnableAnimations", 0);
    r.integer("Xft/DPI", -1);
    const auto data = r.bytes();
    EXPECT_EQ(xsettings_integer(data, "Gtk/EnableAnimations"), 0);
    EXPECT_EQ(xsettings_integer(data, "Xft/DPI"), -1);
    EXPECT_EQ(xsettings_integer(data, "Net/ThemeName"), std::nullopt) << "a string";
    EXPECT_EQ(xsettings_integer(data, "Gtk/Colour"), std::nullopt) << "a colour";
    EXPECT_EQ(xsettings_integer(data, "Gtk/Missing"), std::nullopt);
  }
}

TEST(XSettings, MalformedRecordsGiveNothing) {
  Record r;
  r.string("Net/ThemeName", "Adwaita").integer("Gtk/EnableAnimations", 1);
  const auto good = r.bytes();
  ASSERT_EQ(xsettings_integer(good, "Gtk/EnableAnimations"), 1);
  // Cut anywhere before the value's last byte.
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(xsettings_integer({good.data(), n}, "Gtk/EnableAnimations"), std::nullopt);
  }
  // A count far beyond the data stops at the data's end.
  EXPECT_EQ(xsettings_integer(r.bytes(0xFFFFFFFF), "Gtk/EnableAnimations"), 1);
  EXPECT_EQ(xsettings_integer(r.bytes(0xFFFFFFFF), "Gtk/Other"), std::nullopt);
  // A string whose length runs past the end.
  Record liar;
  liar.string("A", "x").integer("Gtk/EnableAnimations", 1);
  auto bad = liar.bytes();
  bad[12 + 12] = 0xFF, bad[12 + 13] = 0xFF, bad[12 + 14] = 0xFF, bad[12 + 15] = 0x7F;  // the string's length
  EXPECT_EQ(xsettings_integer(bad, "Gtk/EnableAnimations"), std::nullopt);
  // An unknown type has no length to skip by.
  Record odd;
  odd.head(9, "Odd");
  odd.integer("Gtk/EnableAnimations", 1);
  EXPECT_EQ(xsettings_integer(odd.bytes(), "Gtk/EnableAnimations"), std::nullopt);
}

}  // namespace
}  // namespace palvoro::platform::panels
