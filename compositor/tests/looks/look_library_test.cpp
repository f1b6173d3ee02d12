/*
 * Checks how colour looks are applied to still pictures, named for display, and copied as .cube
 * files into a library folder and a project. Grading is compared with ffmpeg's own result, so
 * ffmpeg has to be installed for that test. The cropping tests use pictures with plain colour
 * areas, where a single pixel tells which part of the source it came from. The import tests follow
 * a file through import_cube and then look at both the returned path and the folders. Tests that
 * touch the disk work in a temporary folder of their own, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "base/src/fsutil.h"
#include "base/testing/testing.h"
#include "compositor/src/looks/look_library.h"
#include "compositor/src/camera/look_pictures.h"

namespace palvoro {
namespace {

namespace fs = std::filesystem;
using look_pictures::RgbaImage;
using test::TempDir;

// Opening the stream does not create folders, so a caller has to make the parent folder first.
void write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Makes the smallest cube, two steps a side and eight rows, with red changing fastest as the
// format requires. Different lifts give valid files with different contents: the darkest red is 0
// for a lift of 0 and 0.1 for a lift of 0.1.
std::string small_cube(float lift) {
  std::string s = "TITLE \"t\"\nLUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        s += std::to_string(std::min(1.0f, float(r) * 0.9f + lift)) + " " + std::to_string(float(g)) + " " +
             std::to_string(float(b)) + "\n";
  return s;
}

// Writes three of the four bytes of each pixel, because a P6 picture has no place for alpha.
void write_ppm(const fs::path& p, const RgbaImage& image) {
  std::ofstream out(p, std::ios::binary);
  out << "P6\n" << image.width << " " << image.height << "\n255\n";
  for (std::size_t i = 0; i < std::size_t(image.width) * image.height; ++i)
    out.write(reinterpret_cast<const char*>(&image.pixels[i * 4]), 3);
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // This text is not empty, so a caller that expects no output fails here as well.
  if (!pipe) return "popen failed";
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  pclose(pipe);
  return out;
}

// The same still and the same table go through ffmpeg and through graded_image. Passing the table
// on as .cube text also tests to_cube, since a mistake there would set the two results apart.
TEST(LookPictures, AGradedStillMatchesTheReferenceGrader) {
  TempDir dir{"lookgrade"};
  const RgbaImage still = look_pictures::standin_portrait(160, 90);
  for (const char* name : {"warm", "cinema", "mono"}) {
    const auto table = lut::builtin_look(name);
    ASSERT_TRUE(table);
    write(dir / "look.cube", table->to_cube());
    write_ppm(dir / "in.ppm", still);
    const std::string q = "'" + dir.path().string() + "/";
    // Trilinear is asked for by name because lut3d can interpolate in several ways, and another
    // one would give slightly different colours.
    ASSERT_EQ(run("ffmpeg -v error -y -i " + q + "in.ppm' -vf lut3d=file=" + q + "look.cube':interp=trilinear -f rawvideo "
                  "-pix_fmt rgb24 " + q + "out.rgb' 2>&1"),
              "");
    const auto reference = fsutil::read_file(dir / "out.rgb");
    ASSERT_TRUE(reference);
    // A short file would make the loop below read past its end, so the size is an ASSERT.
    ASSERT_EQ(reference->size(), std::size_t(160) * 90 * 3);
    // Full strength and a split of 0 grade the whole picture, as ffmpeg does.
    const RgbaImage graded = look_pictures::graded_image(still, table.get(), 1, 0);
    double sum = 0;
    // The graded picture has four bytes per pixel and the reference three, hence the two different
    // steps. The cast to an unsigned byte keeps values from 128 up from counting as negative.
    for (std::size_t i = 0; i < std::size_t(160) * 90; ++i)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(int(graded.pixels[i * 4 + std::size_t(c)]) - int(std::uint8_t((*reference)[i * 3 + std::size_t(c)])));
    // The mean difference may be 2 levels out of 255, which leaves room for rounding but not for
    // swapped channels or a wrong table.
    EXPECT_LE(sum / (160.0 * 90 * 3), 2.0) << name;
  }
}

TEST(LookPictures, TheSplitColumnAndStrengthAndNoGrade) {
  const RgbaImage still = look_pictures::standin_portrait(640, 360);
  const auto mono = lut::builtin_look("mono");
  // A split of 0.5 on 640 columns falls at column 320, the first one to be graded.
  const RgbaImage half = look_pictures::graded_image(still, mono.get(), 1, 0.5f);
  const RgbaImage whole = look_pictures::graded_image(still, mono.get(), 1, 0);
  const RgbaImage none = look_pictures::graded_image(still, nullptr, 1, 0);
  const RgbaImage nothing = look_pictures::graded_image(still, mono.get(), 0, 0);
  auto px = [](const RgbaImage& im, std::uint32_t x, std::uint32_t y) {
    const std::size_t i = (std::size_t(y) * im.width + x) * 4;
    return std::array<int, 4>{im.pixels[i], im.pixels[i + 1], im.pixels[i + 2], im.pixels[i + 3]};
  };
  // Three rows far apart show that the split is an upright line over the height of the picture.
  for (std::uint32_t y : {10u, 150u, 300u}) {
    EXPECT_EQ(px(half, 319, y), px(still, 319, y)) << "column 319 stays as recorded";
    EXPECT_EQ(px(half, 320, y), px(whole, 320, y)) << "column 320 is graded";
    EXPECT_EQ(px(none, 320, y), px(still, 320, y));
    EXPECT_EQ(px(nothing, 500, y), px(still, 500, y)) << "no strength, no change";
  }
  const auto skin = px(whole, 320, 150);
  EXPECT_EQ(skin[0], skin[1]) << "mono greys the face";
  EXPECT_EQ(look_pictures::graded_image(RgbaImage{4, 4, {}}, mono.get(), 1, 0).pixels.size(), 64u)
      << "a short picture gives an opaque picture of its size, never a read past its end";
}

TEST(LookPictures, TheStillIsCutToSixteenByNineAndMirrored) {
  // Left half red, right half blue; the top quarter green.
  RgbaImage p;
  p.width = 400;
  p.height = 400;
  p.pixels.resize(400 * 400 * 4);
  for (std::uint32_t y = 0; y < 400; ++y)
    for (std::uint32_t x = 0; x < 400; ++x) {
      std::uint8_t* q = &p.pixels[(y * 400 + x) * 4];
      q[0] = x < 200 ? 255 : 0;
      q[1] = y < 100 ? 255 : 0;
      q[2] = x >= 200 ? 255 : 0;
      q[3] = 255;
    }
  const auto plain = look_pictures::frame_images(p, Rect01{}, false);
  // The sizes are ASSERTs because the pixel lookups below rely on them.
  ASSERT_EQ(plain.large.width, 640u);
  ASSERT_EQ(plain.small.height, 90u);
  auto at = [](const RgbaImage& im, std::uint32_t x, std::uint32_t y) { return &im.pixels[(std::size_t(y) * im.width + x) * 4]; };
  // A square keeps its full width and loses 87.5 rows at the top and bottom:
  // the green band (rows 0 to 99) shows only as its lowest 12.5 rows.
  EXPECT_EQ(at(plain.large, 10, 5)[1], 255) << "the last green rows start the picture";
  // The picture is enlarged 640 / 400 = 1.6 times, so row 60 comes from about source row 87.5 + 60
  // / 1.6 = 125, below the green band.
  EXPECT_EQ(at(plain.large, 10, 60)[1], 0);
  EXPECT_EQ(at(plain.large, 10, 200)[0], 255);
  EXPECT_EQ(at(plain.large, 630, 200)[2], 255);
  const auto mirrored = look_pictures::frame_images(p, Rect01{}, true);
  EXPECT_EQ(at(mirrored.large, 10, 200)[2], 255) << "blue comes to the left";
  // Column 150 of the small picture's 160 is near the right edge, where mirroring puts the red
  // left side.
  EXPECT_EQ(at(mirrored.small, 150, 50)[0], 255);
  // A 16:9 crop of the right half is used as it is.
  const auto right = look_pictures::frame_images(p, Rect01{0.5, 0.5, 0.5, 0.28125}, false);
  // The crop is 200 x 112.5 pixels, which is 16:9 already, so nothing more is cut. Its middle is
  // blue with no red.
  EXPECT_EQ(at(right.large, 320, 180)[2], 255);
  EXPECT_EQ(at(right.large, 320, 180)[0], 0);
  const auto empty = look_pictures::frame_images(RgbaImage{}, Rect01{}, false);
  EXPECT_EQ(empty.large.width, 640u) << "no picture gives the stand-in";
}

TEST(LookNames, KeysAndLabels) {
  // The prefixes keep a built-in look and a file of the same name from sharing a key.
  EXPECT_EQ(look_pictures::look_key(std::nullopt), "none");
  EXPECT_EQ(look_pictures::look_key(LutRef{LutRef::Builtin{"warm"}}), "b:warm");
  EXPECT_EQ(look_pictures::look_key(LutRef{LutRef::File{"assets/Teal.cube"}}), "f:assets/Teal.cube");
  EXPECT_EQ(look_pictures::look_label(LutRef{LutRef::Builtin{"noir"}}), "Noir");
  // A built-in name that has no label of its own is shown as it is written.
  EXPECT_EQ(look_pictures::look_label(LutRef{LutRef::Builtin{"sepia"}}), "sepia");
  // A file is labelled by its name without folder or extension.
  EXPECT_EQ(look_pictures::look_label(LutRef{LutRef::File{"/x/Teal.cube"}}), "Teal");
  EXPECT_EQ(look_pictures::look_label(LutRef{LutRef::File{""}}), "LUT");
}

// Only the last extension counts, so "c.cube.bak" is left out while "A.CUBE" is kept.
TEST(LookLibrary, ListingKeepsCubeFilesInAnyCaseSorted) {
  TempDir dir{"luts"};
  for (const char* name : {"b.cube", "A.CUBE", "c.cube.bak", "notes.txt"}) write(dir / name, "x");
  fs::create_directories(dir / "d.cube");
  const auto listed = look_library::scan(dir.path());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].filename(), "A.CUBE");
  EXPECT_EQ(listed[1].filename(), "b.cube");
  EXPECT_EQ(listed[2].filename(), "d.cube") << "entries are not tested for being files";
  // A folder that is missing or not given yields an empty list, not an error.
  EXPECT_TRUE(look_library::scan(dir / "missing").empty());
  EXPECT_TRUE(look_library::scan(std::nullopt).empty());
}

TEST(LookLibrary, ImportCopiesIntoLibraryAndProjectWithoutOverwriting) {
  TempDir dir{"lookimport"};
  // The library folder is deliberately not created here: the first import has to make it, parents
  // included.
  const fs::path luts = dir / "data" / "LUTs", project = dir / "project", elsewhere = dir / "elsewhere";
  fs::create_directories(project);
  fs::create_directories(elsewhere / "other");
  write(elsewhere / "Teal.cube", small_cube(0));
  // Same file name but other contents, which is what forces a second name later on.
  write(elsewhere / "other" / "Teal.cube", small_cube(0.1f));

  auto first = look_library::import_cube(elsewhere / "Teal.cube", luts, project);
  ASSERT_TRUE(first) << first.error().to_string();
  // The returned path is relative to the project, so it still holds after the project folder is
  // moved.
  EXPECT_EQ(*first, fs::path("assets") / "Teal.cube");
  EXPECT_TRUE(look_library::same_contents(luts / "Teal.cube", elsewhere / "Teal.cube"));

  auto again = look_library::import_cube(elsewhere / "Teal.cube", luts, project);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first) << "the identical file is reused";
  // Contents are compared before a new name is chosen, so importing the same file again adds no
  // "Teal 2.cube".
  EXPECT_EQ(look_library::scan(luts).size(), 1u);

  auto other = look_library::import_cube(elsewhere / "other" / "Teal.cube", luts, project);
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, fs::path("assets") / "Teal 2.cube");
  EXPECT_TRUE(fs::exists(luts / "Teal 2.cube"));
  EXPECT_TRUE(look_library::same_contents(luts / "Teal.cube", elsewhere / "Teal.cube")) << "the old file stays";

  // A file already in the library is not copied within it.
  auto inside = look_library::import_cube(luts / "Teal 2.cube", luts, project);
  ASSERT_TRUE(inside);
  EXPECT_EQ(look_library::scan(luts).size(), 2u);
  // The project already has an identical copy under this name, so that one is used again and no
  // "Teal 3.cube" appears.
  EXPECT_EQ(*inside, fs::path("assets") / "Teal 2.cube");

  // Without a project the library path itself is stored; without a home
  // folder the library is passed over.
  auto bare = look_library::import_cube(elsewhere / "Teal.cube", luts, std::nullopt);
  ASSERT_TRUE(bare);
  EXPECT_EQ(*bare, luts / "Teal.cube");
  auto homeless = look_library::import_cube(elsewhere / "Teal.cube", std::nullopt, std::nullopt);
  ASSERT_TRUE(homeless);
  EXPECT_EQ(*homeless, elsewhere / "Teal.cube");
  // A file already in the project is stored relative to it.
  auto own = look_library::into_project(project, project / "assets" / "Teal.cube");
  ASSERT_TRUE(own);
  // No copy is needed for a file that is inside the project: only the path is shortened.
  EXPECT_EQ(*own, fs::path("assets") / "Teal.cube");
}

TEST(LookLibrary, BadFilesAreRefusedAndNothingIsCopied) {
  TempDir dir{"lookbad"};
  const fs::path luts = dir / "LUTs", project = dir / "project";
  fs::create_directories(project);
  // A size of 2 calls for eight rows of numbers, but this has one row and then text.
  write(dir / "bad.cube", "LUT_3D_SIZE 2\n0 0 0\nnot a number\n");
  write(dir / "empty.cube", "");
  fs::create_directories(dir / "folder.cube");
  {
    std::ofstream big(dir / "big.cube", std::ios::binary);
    // Seeking to 64 MiB and writing one byte gives a file of 67,108,865 bytes without having to
    // write all that data.
    big.seekp(std::streamoff(64) << 20);
    big.put('\n');
  }
  // "folder.cube" would be listed by scan, so the import itself has to turn it down.
  for (const char* name : {"bad.cube", "empty.cube", "folder.cube", "big.cube", "missing.cube"}) {
    auto r = look_library::import_cube(dir / name, luts, project);
    ASSERT_FALSE(r) << name;
    EXPECT_FALSE(r.error().to_string().empty()) << name;
  }
  EXPECT_TRUE(look_library::scan(luts).empty());
  // The assets folder must not appear either, so a file has to be checked before any folder is
  // made for it.
  EXPECT_FALSE(fs::exists(project / "assets"));
}

TEST(LookLibrary, FreeNamesCountUpFromTwo) {
  TempDir dir{"lookfree"};
  EXPECT_EQ(look_library::free_name(dir.path(), "Teal.cube"), dir / "Teal.cube");
  write(dir / "Teal.cube", "a");
  write(dir / "Teal 2.cube", "b");
  // The plain name and number 2 are both taken, so the count moves on to 3.
  EXPECT_EQ(look_library::free_name(dir.path(), "Teal.cube"), dir / "Teal 3.cube");
  write(dir / "Plain", "a");
  // Without an extension the number goes at the very end.
  EXPECT_EQ(look_library::free_name(dir.path(), "Plain"), dir / "Plain 2");
  // A file that cannot be read counts as different, so it is never taken for an existing copy.
  EXPECT_FALSE(look_library::same_contents(dir / "Teal.cube", dir / "missing"));
}

}  // namespace
}  // namespace palvoro

#include "compositor/testing/camera_recording.h"

namespace palvoro {
namespace {

TEST(LookPictures, TheCameraStillIsReadCroppedAndMirroredFromTheCameraRecording) {
  test::TempDir dir{"lookstill"};
  constexpr std::uint32_t W = 320, H = 180;
  // Bright on the left, dark on the right; grey chroma.
  test::write_camera_recording(dir / "camera", W, H, 15, 15, [](double, std::vector<std::uint8_t>& nv12) {
    // The first W * H bytes of an NV12 picture are its brightness, one byte per pixel, and only
    // these are set here.
    for (std::uint32_t y = 0; y < H; ++y)
      for (std::uint32_t x = 0; x < W; ++x) nv12[std::size_t(y) * W + x] = x < W / 2 ? 220 : 30;
  });
  auto luma = [](const look_pictures::RgbaImage& im, std::uint32_t x, std::uint32_t y) {
    // Green stands in for brightness: with grey chroma the three colours are nearly equal.
    return int(im.pixels[(std::size_t(y) * im.width + x) * 4 + 1]);
  };
  auto plain = look_pictures::camera_still(dir / "camera", 0.5, Rect01{}, false);
  ASSERT_TRUE(plain) << plain.error().to_string();
  ASSERT_EQ(plain->large.width, 640u);
  // 320 columns become 640, so column 100 comes from source column 50 on the bright side and
  // column 540 from 270 on the dark side. The limits of 200 and 50 leave room for changes made by
  // video compression.
  EXPECT_GT(luma(plain->large, 100, 180), 200);
  EXPECT_LT(luma(plain->large, 540, 180), 50);
  auto mirrored = look_pictures::camera_still(dir / "camera", 0.5, Rect01{}, true);
  ASSERT_TRUE(mirrored);
  EXPECT_LT(luma(mirrored->small, 20, 45), 50) << "the dark side comes to the left";
  EXPECT_GT(luma(mirrored->small, 140, 45), 200);
  auto right = look_pictures::camera_still(dir / "camera", 0.5, Rect01{0.5, 0.0, 0.5, 0.5}, false);
  ASSERT_TRUE(right);
  EXPECT_LT(luma(right->large, 20, 180), 50) << "a crop of the right half is dark throughout";
  EXPECT_FALSE(look_pictures::camera_still(dir / "nowhere", 0, Rect01{}, false)) << "a missing camera track";
}

}  // namespace
}  // namespace palvoro
