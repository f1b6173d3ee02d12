// The box walk every MP4 reader shares: what it hands out, where it stops,
// and whether it tells a damaged container from its end; the cursor's checks
// of reads and entry counts.

#include "recording-format/src/mp4_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

// The braced list holds exactly four chars, most significant first, so zero bytes stay in the
// string: be32(1) is 00 00 00 01.
std::string be32(std::uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// The size field counts its own eight header bytes as well as the payload, so box("ftyp", "isom")
// states 12 and the box after it starts at offset 12.
std::string box(const std::string& type, const std::string& payload) {
  return be32(std::uint32_t(8 + payload.size())) + type + payload;
}
// The result only points into s, so the string has to outlive whatever walks or reads it.
mp4box::Bytes bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

struct Walked {
  std::vector<std::string> boxes;  // "type:payload size@offset"
  bool damaged = false;
};

Walked walk(const std::string& container) {
  Walked w;
  mp4box::Boxes boxes(bytes(container));
  for (const mp4box::Box& b : boxes) {
    w.boxes.push_back(mp4box::type_text(b.type) + ":" + std::to_string(b.payload.size()) + "@" +
                      std::to_string(b.offset));
  }
  w.damaged = boxes.damaged();
  return w;
}

TEST(Mp4Boxes, WalksWhatFitsAndTellsDamageFromTheEnd) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> boxes;
    bool damaged;
  };
  // A size of 1 announces a 64-bit size after the type. Here that is 20: a 16-byte header plus the
  // four payload bytes, so the box appended in the table starts at offset 20.
  const std::string large = be32(1) + "mdat" + be32(0) + be32(20) + "abcd";
  const std::vector<Case> cases = {
      {"empty", "", {}, false},
      {"two boxes", box("ftyp", "isom") + box("free", ""), {"ftyp:4@0", "free:0@12"}, false},
      {"64-bit size", large + box("free", "x"), {"mdat:4@0", "free:1@20"}, false},
      {"size 0 runs to the end", box("moov", "") + be32(0) + "mdat" + "xyz", {"moov:0@0", "mdat:3@8"}, false},
      {"size past the end", box("ftyp", "") + be32(100) + "moov", {"ftyp:0@0"}, true},
      {"size smaller than its header", be32(7) + "moov" + std::string(8, '\0'), {}, true},
      {"64-bit size smaller than its header", be32(1) + "mdat" + be32(0) + be32(15), {}, true},
      {"64-bit size beyond any container", be32(1) + "mdat" + be32(0xFFFFFFFFu) + be32(0xFFFFFFF0u), {}, true},
      {"header cut short", box("ftyp", "") + std::string(3, '\0'), {"ftyp:0@0"}, true},
      {"64-bit header cut short", be32(1) + "mdat" + be32(0), {}, true},
  };
  test::for_each_case(cases, [](const Case& c) {
    const Walked w = walk(c.bytes);
    EXPECT_EQ(w.boxes, c.boxes);
    EXPECT_EQ(w.damaged, c.damaged);
  });
  const std::string moov = box("moov", box("mvhd", "") + box("trak", "12"));
  // Skipping eight bytes steps over the moov header, so the search runs over the children of moov
  // and not over moov itself.
  auto trak = mp4box::find(bytes(moov).subspan(8), "trak");
  ASSERT_TRUE(trak);
  EXPECT_EQ(std::string(trak->payload.begin(), trak->payload.end()), "12");
  EXPECT_FALSE(mp4box::find(bytes(moov).subspan(8), "mdia"));
  // The literal is split because "\x011" would be read as a single hex escape. The control byte
  // comes back as U+FFFD, whose UTF-8 form is EF BF BD.
  EXPECT_EQ(mp4box::type_text(mp4box::fourcc("av\x01" "1")), "av\xEF\xBF\xBD" "1");
}

TEST(Mp4Boxes, CursorChecksReadsAndCounts) {
  // 21 bytes in all: version and flags, a count of 3, twelve filler bytes and one last byte. The
  // first word splits into version 1 (top byte) and flags 2 (lower 24 bits).
  const std::string payload = be32(0x01000002) + be32(3) + std::string(12, 'x') + "\x12";
  mp4box::Cursor c(bytes(payload));
  std::uint8_t version = 0;
  std::uint32_t flags = 0, count = 0;
  ASSERT_TRUE(c.version_flags(version, flags));
  EXPECT_EQ(version, 1);
  EXPECT_EQ(flags, 2u);
  ASSERT_TRUE(c.u32(count));
  // Thirteen bytes are left here, so three entries of 4 bytes (12) fit and three of 5 (15) do not.
  // Entries of size zero take no room, so even the largest count passes.
  EXPECT_TRUE(c.holds(count, 4));
  EXPECT_FALSE(c.holds(count, 5));
  EXPECT_FALSE(c.holds(0xFFFFFFFFu, 4));
  EXPECT_TRUE(c.holds(0xFFFFFFFFu, 0));
  ASSERT_TRUE(c.skip(12));
  std::uint32_t word = 0;
  EXPECT_FALSE(c.u32(word));  // one byte left: nothing read, nothing moved
  EXPECT_EQ(c.left(), 1u);
  ASSERT_EQ(c.rest().size(), 1u);
  EXPECT_EQ(c.rest()[0], 0x12);
  ASSERT_TRUE(c.skip(1));
  EXPECT_FALSE(c.skip(1));
}

}  // namespace
}  // namespace palvoro
