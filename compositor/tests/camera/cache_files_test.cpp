/*
 * Checks the camera cache on disk: binary block files of faces and mattes, the older cache for a
 * whole recording, and JSON light files. Files built by hand must be read or refused with an exact
 * cause, and files from the writers must read back equal. A block that was read holds its faces in
 * memory but only the place and size of each matte; matte_at fetches the pixels from the file when
 * asked, so the file still matters after reading.
 */
#include "compositor/src/camera/cache_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

using webcam::Face;
using webcam::Matte;

// Little-endian bytes of the file formats, built by hand so the tests do
// not depend on the writer they check.
struct Bytes {
  // The raw file contents, zero bytes included.
  std::string s;
  Bytes& text(std::string_view t) {
    s += t;
    return *this;
  }
  template <class T>
  Bytes& num(T v) {
    // The argument's type sets how many bytes are written: 0u takes four, 0.5 eight and 1.0f four,
    // so a literal of another type shifts all that follows. The bytes are copied in the machine's
    // own order, which is little-endian only on such a machine.
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    s.append(reinterpret_cast<const char*>(b), sizeof(T));
    return *this;
  }
  // Time, centre, size and confidence: five doubles and a float, 44 bytes.
  Bytes& face(double t) { return num(t).num(0.5).num(0.4).num(0.2).num(0.3).num(1.0f); }
  // A header of 8 + 4 + 4 = 16 bytes, then one byte for each pixel.
  Bytes& matte(double t, std::uint32_t w, std::uint32_t h, char fill) {
    num(t).num(w).num(h);
    // Widened first, so that the product is not cut to 32 bits.
    s.append(std::size_t{w} * h, fill);
    return *this;
  }
};

class CacheFiles : public test::TempDirTest {};

TEST_F(CacheFiles, Paths) {
  // Block numbers are padded to four digits, and longer ones are kept whole.
  EXPECT_EQ(webcam::analysis_block_path("/cam", 3), std::filesystem::path("/cam/analysis-v2/block-0003.bin"));
  EXPECT_EQ(webcam::analysis_block_path("/cam", 12345), std::filesystem::path("/cam/analysis-v2/block-12345.bin"));
  EXPECT_EQ(webcam::light_file_path("/cam", 7), std::filesystem::path("/cam/analysis-v2/light-0007.json"));
  const auto pid = std::to_string(::getpid());
  // The process id keeps two processes apart, and the number keeps apart the writes of one
  // process.
  EXPECT_EQ(webcam::cache_temp_path("/cam/analysis-v2/block-0003.bin", 0).filename(), "block-0003." + pid + "-0.tmp");
  EXPECT_EQ(webcam::cache_temp_path("/cam/analysis-v2/block-0003.bin", 1).filename(), "block-0003." + pid + "-1.tmp");
}

TEST_F(CacheFiles, BlockFilesReadAndRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string result;  // "ok" or the error's cause
    std::size_t faces = 0;
    std::size_t mattes = 0;
  };
  // 15 stray bytes are too few for a 16-byte matte header and are ignored, while 60 bytes cannot
  // hold two faces of 44. The file's length is checked before the matte's width: the row with
  // width 16385 carries all its pixels so that only the width can be refused, and the 4G × 4G row
  // is reported as truncated.
  const Case cases[] = {
      {"empty block", Bytes().text("BLK1").num(0u).s, "ok"},
      {"two faces, one matte, 15 stray bytes",
       Bytes().text("BLK1").num(2u).face(0.1).face(0.2).matte(0.1, 4, 3, 9).s + std::string(15, 'x'), "ok", 2, 1},
      {"wrong magic", Bytes().text("BLK2").num(0u).s, "bad analysis block"},
      {"short magic", "BL", "unexpected end of file"},
      {"N = 2 with 60 bytes", Bytes().text("BLK1").num(2u).s + std::string(60, '\0'), "unexpected end of file"},
      // A count far beyond the file is refused without allocating for it.
      {"huge count", Bytes().text("BLK1").num(0xffffffffu).face(1).s, "too many faces in the analysis block"},
      {"more faces than a block holds", Bytes().text("BLK1").num(3001u).s, "too many faces in the analysis block"},
      {"empty matte", Bytes().text("BLK1").num(0u).matte(0.1, 0, 7, 0).s, "damaged matte in the cache"},
      {"matte wider than any camera",
       Bytes().text("BLK1").num(0u).num(0.0).num(16385u).num(1u).s + std::string(16385, 'a'),
       "damaged matte in the cache"},
      {"matte one byte short",
       [] {
         // 4 × 3 promises 12 pixel bytes, and 11 are left.
         auto s = Bytes().text("BLK1").num(0u).matte(0.1, 4, 3, 9).s;
         s.pop_back();
         return s;
       }(),
       "truncated matte cache"},
      {"matte claiming 4G × 4G pixels", Bytes().text("BLK1").num(0u).num(0.0).num(0xffffffffu).num(0xffffffffu).s,
       "truncated matte cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = path("block.bin");
    test::write_text(p, c.bytes);
    // The file does not hold the block's time range; 30 and 60 come from the caller and are passed
    // through to the result.
    auto r = webcam::read_block_file(p, 30, 60);
    if (c.result == "ok") {
      ASSERT_TRUE(r) << r.error().to_string();
      EXPECT_EQ((*r)->faces.size(), c.faces);
      EXPECT_EQ((*r)->mattes.size(), c.mattes);
      EXPECT_EQ((*r)->start, 30);
      EXPECT_EQ((*r)->end, 60);
    } else {
      ASSERT_FALSE(r);
      // The cause is the innermost message alone; the full text puts the path in front.
      EXPECT_EQ(r.error().cause(), c.result);
      EXPECT_EQ(r.error().to_string(), "reading " + p.string() + ": " + c.result);
    }
  }
  EXPECT_FALSE(webcam::read_block_file(path("missing.bin"), 0, 30));
}

// Large files that are mostly holes: zeros read as empty mattes, and a count
// within the file's length can still be far beyond what a block holds. Both
// are refused at their first record, so the block is analysed again.
TEST_F(CacheFiles, SparseBlockFilesAreRefusedAsDamaged) {
  struct Case {
    const char* name;
    std::string head;
    std::string cause;
  };
  // Zeros after an empty face list read as a matte of width 0. 12,000,000 faces of 44 bytes need
  // 528,000,000 bytes, which fit in the 536,870,912 of the file, so a check against the length
  // alone would let the count through.
  const Case cases[] = {
      {"no faces, then holes", Bytes().text("BLK1").num(0u).s, "damaged matte in the cache"},
      {"a face count the holes could hold", Bytes().text("BLK1").num(12'000'000u).s,
       "too many faces in the analysis block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = path("sparse.bin");
    test::write_text(p, c.head);
    // Growing the file to 512 MiB writes no data; the added part reads as zeros.
    std::filesystem::resize_file(p, std::uintmax_t{512} << 20);
    auto r = webcam::read_block_file(p, 0, 30);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().cause(), c.cause);
  }
  // The older whole-recording cache is bounded the same way.
  std::filesystem::create_directories(dir() / "analysis-v1");
  // A valid, empty face list, so that the error can only come from the mattes.
  test::write_text(dir() / "analysis-v1" / "faces.json", "[]");
  test::write_text(dir() / "analysis-v1" / "mattes.bin", "MAT1");
  std::filesystem::resize_file(dir() / "analysis-v1" / "mattes.bin", std::uintmax_t{512} << 20);
  auto legacy = webcam::read_legacy_cache(dir());
  ASSERT_FALSE(legacy);
  EXPECT_EQ(legacy.error().cause(), "damaged matte in the cache");
}

TEST_F(CacheFiles, BlockFilesRoundTripWithMattes) {
  const std::vector<Face> faces{{0.1, {0.5, 0.4}, {0.2, 0.3}, 1.0f}, {0.2, {0.51, 0.41}, {0.21, 0.31}, 0.5f}};
  std::vector<Matte> mattes(2);
  // The two mattes differ in size, so the second one's offset is right only if the first one's
  // pixels are counted correctly.
  mattes[0] = {std::vector<std::uint8_t>(6, 7), 1.0, 3, 2};
  mattes[1] = {std::vector<std::uint8_t>(4, 200), 2.0, 2, 2};
  const auto p = webcam::analysis_block_path(dir(), 3);
  std::filesystem::create_directories(p.parent_path());
  for (int i = 0; i < 2; ++i) PV_ASSERT_OK(webcam::write_block_file(p, faces, mattes));  // twice: no clash
  // One entry means that the second write replaced the first and no temporary file was left
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(p.parent_path()), {}), 1);

  auto block = webcam::read_block_file(p, 90, 120);
  ASSERT_TRUE(block) << block.error().to_string();
  EXPECT_EQ((*block)->faces, faces);
  ASSERT_EQ((*block)->mattes.size(), 2u);
  // The offset points at the pixels: 8 bytes of magic and count, 88 for two faces, 16 + 6 for the
  // first matte, then the second one's 16-byte header.
  EXPECT_EQ((*block)->mattes[1], (webcam::MatteRef{2.0, 8 + 88 + 16 + 6 + 16, 2, 2}));

  struct Case {
    double t;
    std::optional<double> matte;
  };
  // The answer is the last matte at or before the time, and there is none before the first. Times
  // a hair early still count: 1.9999995 is half a microsecond short of 2.0 and gets that matte,
  // while 1.99999 is ten microseconds short and gets the one before.
  for (const Case c : {Case{0.5, std::nullopt}, Case{1.0, 1.0}, Case{1.5, 1.0}, Case{1.9999995, 2.0},
                       Case{1.99999, 1.0}, Case{99, 2.0}}) {
    auto m = (*block)->matte_at(c.t);
    ASSERT_EQ(m != nullptr, c.matte.has_value()) << c.t;
    if (m) {
      EXPECT_EQ(m->time, *c.matte);
      EXPECT_EQ(m->pixels.size(), std::size_t{m->width} * m->height);
    }
  }
  // The same matte again comes from the cache, even with the file gone.
  auto first = (*block)->matte_at(2.5);
  std::filesystem::remove(p);
  EXPECT_EQ((*block)->matte_at(3.0), first);
  // The matte at 1.0 was loaded in the loop above, but the one at 2.0 has since taken its place in
  // memory, and the file can no longer supply it.
  EXPECT_EQ((*block)->matte_at(1.0), nullptr);
}

TEST_F(CacheFiles, LegacyCache) {
  const auto v1 = dir() / "analysis-v1";
  // Faces are accepted both as objects with keys and as plain arrays in field order.
  test::write_text(v1 / "faces.json", R"([{"time": 0.5, "center": [0.5, 0.5], "size": [0.2, 0.2], "confidence": 1},
                                          [1.5, [0.4, 0.4], [0.1, 0.1], 0.5]])");
  EXPECT_FALSE(webcam::read_legacy_cache(dir()));  // no mattes.bin: not used

  // This format has no count: matte records follow the magic directly.
  test::write_text(v1 / "mattes.bin", Bytes().text("MAT1").matte(0.5, 2, 2, 1).s);
  auto block = webcam::read_legacy_cache(dir());
  ASSERT_TRUE(block) << block.error().to_string();
  EXPECT_EQ((*block)->faces.size(), 2u);
  EXPECT_EQ((*block)->mattes.size(), 1u);
  EXPECT_EQ((*block)->start, 0);
  // An endless range lets this one block answer for any time in the recording.
  EXPECT_TRUE(std::isinf((*block)->end));
  ASSERT_NE((*block)->matte_at(0.7), nullptr);
  EXPECT_EQ((*block)->matte_at(0.7)->pixels, std::vector<std::uint8_t>(4, 1));

  test::write_text(v1 / "mattes.bin", "MAT2");
  EXPECT_EQ(webcam::read_legacy_cache(dir()).error().cause(), "bad matte cache");
  // The mattes are made valid again, so the text after the face list is the only reason left to
  // refuse.
  test::write_text(v1 / "mattes.bin", "MAT1");
  test::write_text(v1 / "faces.json", "[] x");
  EXPECT_FALSE(webcam::read_legacy_cache(dir()));
}

TEST_F(CacheFiles, LightFiles) {
  analysis::LightFile light;
  light.version = 1;
  light.light.push_back({});
  light.light[0].time = 0.25;
  light.light[0].room_log = 0.5f;
  std::filesystem::create_directories(dir() / "analysis-v2");
  PV_ASSERT_OK(webcam::write_light_file(webcam::light_file_path(dir(), 2), light));
  const std::string text = test::read_text(webcam::light_file_path(dir(), 2));
  EXPECT_EQ(text.find(' '), std::string::npos);  // compact
  // Searching backwards from position 0 can only match at the very start, so this checks how the
  // file begins.
  EXPECT_EQ(text.rfind(R"({"version":1,"light":[)", 0), 0u);

  auto read = webcam::read_light_file(dir(), 2);
  ASSERT_TRUE(read);
  // The block's number comes back with its contents.
  EXPECT_EQ(read->first, 2u);
  EXPECT_EQ(*read->second, light);

  // Well formed but of another version, so it counts as not there.
  test::write_text(webcam::light_file_path(dir(), 3), R"({"version":2,"light":[]})");
  EXPECT_FALSE(webcam::read_light_file(dir(), 3));
  // A missing list reads as empty and is no error, unlike text after the record or a file that
  // does not exist.
  test::write_text(webcam::light_file_path(dir(), 4), R"({"version":1})");
  ASSERT_TRUE(webcam::read_light_file(dir(), 4));
  EXPECT_TRUE(webcam::read_light_file(dir(), 4)->second->light.empty());
  test::write_text(webcam::light_file_path(dir(), 5), R"({"version":1} x)");
  EXPECT_FALSE(webcam::read_light_file(dir(), 5));
  EXPECT_FALSE(webcam::read_light_file(dir(), 6));
}

}  // namespace
}  // namespace palvoro
