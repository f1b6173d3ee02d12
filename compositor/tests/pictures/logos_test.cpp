/*
 * Checks which logo files are accepted, the exact message for those that are not, and the size of
 * the picture that comes out. Most tests write one file into a temporary directory and give it to
 * logos::render_svg, which handles bitmaps as well as SVG; load_logo is used for pipes and for the
 * legacy form. The rule tests are tables of file content and expected text. Where a body breaks
 * two rules, the expected text also fixes which one is reported. The other tests pin the limits on
 * entities, nodes, filters, reuse, file size and resolution, and then the scaling and trimming of
 * sound logos.
 */
#include "compositor/src/pictures/logos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "base/testing/testing.h"
#include "compositor/src/pictures/images.h"
#include "compositor/tests/pictures/picture_files.h"

namespace palvoro {
namespace {

namespace pf = test::pictures;

class Logos : public test::TempDirTest {
 protected:
  // Each call overwrites the same logo.svg, so a result belongs to the last body written. It gives
  // "ok" if the logo draws and the error text if not, which lets one table hold both outcomes.
  std::string svg_error(std::string_view body) {
    test::write_text(path("logo.svg"), body);
    return test::ok_or_error(logos::render_svg(path("logo.svg"), 64));
  }
};

constexpr const char* kRect =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50"><rect width="100" height="50" fill="#c33"/></svg>)";

TEST_F(Logos, SvgAcceptanceRules) {
  // The xlink prefix is declared here because some cases use xlink:href; undeclared, it would be a
  // namespace error and hide the rule under test.
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">)";
  const std::string tail = R"(<rect width="10" height="10" fill="red"/></svg>)";
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // Several cases sit just on either side of a rule. Element names are case-sensitive, so <Text/>
  // passes and <text> does not, even inside <defs> where it is not drawn. A reference to an id in
  // the same file passes, also with quotes and spaces inside url(), while an empty href counts as
  // external. @import is refused even in a comment and in capitals, and "animation" even with a
  // space before its colon.
  const Case cases[] = {
      {"plain", head + tail, "ok"},
      {"script", head + "<script>1</script>" + tail, "Use a static SVG; animate the logo with its Animation control"},
      {"animate", head + "<animate/>" + tail, "Use a static SVG; animate the logo with its Animation control"},
      {"text in defs", head + "<defs><text>a</text></defs>" + tail,
       "Convert SVG text to outlines before importing the logo"},
      {"Text is another element", head + "<Text/>" + tail, "ok"},
      {"image", head + "<image/>" + tail, "Use a vector-only SVG, or export this logo as PNG"},
      {"local href", head + R"(<defs><rect id="r"/></defs><use xlink:href="#r"/>)" + tail, "ok"},
      {"empty href", head + R"(<use href=""/>)" + tail, "SVG logos must not reference external files"},
      {"file href", head + R"(<use xlink:href="other.svg#r"/>)" + tail, "SVG logos must not reference external files"},
      {"import in comment", head + "<!-- @IMPORT x -->" + tail, "SVG logos must be static and self-contained"},
      {"spaced animation", head + R"(<g style="animation : spin 1s"/>)" + tail,
       "SVG logos must be static and self-contained"},
      {"local gradient with quotes",
       head + R"x(<defs><linearGradient id="g"/></defs><rect width="5" height="5" fill="url( ' #g ' )"/>)x" + tail, "ok"},
      {"outside filter",
       head + R"x(<defs><linearGradient id="g"/></defs><rect fill="url(#g)" filter="url(f.svg#x)"/>)x" + tail,
       "SVG logos must be static and self-contained"},
      {"data url", head + R"x(<rect fill="url(data:x)"/>)x" + tail, "SVG logos must be static and self-contained"},
      {"text beats import", head + "<text/><!-- @import -->" + tail,
       "Convert SVG text to outlines before importing the logo"},
      {"doctype", "<!DOCTYPE svg [<!ENTITY a \"aaaa\">]>" + head + tail, "The SVG logo could not be read: "},
      {"malformed", head + "<rect", "The SVG logo could not be read: "},
      {"not utf-8", std::string("<svg>\xff\xfe</svg>"), "SVG logos must be UTF-8: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = svg_error(c.body);
    // An expected text that ends in a space is only the start of the message, and details follow
    // it. Other texts must match in full. back() needs a character, so `want` must not be empty.
    if (c.want.back() == ' ') {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(Logos, BillionLaughsAndHugeNodeCountsAreRefusedQuickly) {
  std::string lol = "<!DOCTYPE lolz [<!ENTITY lol \"lol\">";
  // Each entity repeats the one before it ten times. lol1 holds 10 copies of "lol" and lol9 holds
  // 10^9, so a document of well under a kilobyte for each level would expand to 3 billion
  // characters.
  for (int i = 1; i < 10; ++i) {
    lol += "<!ENTITY lol" + std::to_string(i) + " \"";
    // The first entity is called plain "lol", without a number, so level 1 has to refer to that
    // name and not to "lol0".
    for (int k = 0; k < 10; ++k) lol += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    lol += "\">";
  }
  lol += "]><svg>&lol9;</svg>";
  EXPECT_EQ(svg_error(lol).rfind("The SVG logo could not be read", 0), 0u);
  std::string many = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1">)";
  // With the root this makes 50,002 elements in about 200 KB. That is far below the 8 MiB file
  // limit, so the size of the file cannot be the reason for the refusal.
  for (int i = 0; i < 50001; ++i) many += "<g/>";
  many += "</svg>";
  EXPECT_EQ(svg_error(many).rfind("The SVG logo could not be read", 0), 0u);
}

// Filters cost a whole-canvas pass each: a logo with thousands of them would
// draw for minutes, so their number is bounded before anything is drawn.
TEST_F(Logos, SvgFiltersAndReusesAreBoundedBeforeDrawing) {
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)";
  // Joins one(0) to one(n - 1). The index lets blur and blurred_rect build matching ids: blur(7)
  // defines f7 and blurred_rect(7) uses it.
  auto repeat = [](int n, const std::function<std::string(int)>& one) {
    std::string s;
    for (int i = 0; i < n; ++i) s += one(i);
    return s;
  };
  auto blur = [](int i) {
    return "<filter id=\"f" + std::to_string(i) + "\"><feGaussianBlur stdDeviation=\"40\"/></filter>";
  };
  auto blurred_rect = [](int i) {
    return "<rect width=\"90\" height=\"90\" filter=\"url(#f" + std::to_string(i) + ")\"/>";
  };
  const std::string too_complex = "The SVG logo is too complex to draw: ";
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  };
  // Each case goes over one bound by a different road. The first has 2,000 filters and 2,000
  // users, and the effects are reported first. The second has a single filter, so only the count
  // of filtered elements can catch it. The third sets the filter from a style sheet, where
  // counting filter attributes would find none on its 100 shapes. The last shows that ordinary use
  // of one blur still passes.
  const Case cases[] = {
      {"2,000 blurs", head + "<defs>" + repeat(2000, blur) + "</defs>" + repeat(2000, blurred_rect) + "</svg>",
       too_complex + "more than 64 filter effects"},
      {"one blur on 2,000 shapes", head + "<defs>" + blur(0) + "</defs>" + repeat(2000, [&](int) { return blurred_rect(0); }) +
                                       "</svg>",
       too_complex + "more than 64 filtered elements"},
      {"one blur set by a style sheet",
       head + "<style>rect { filter: url(#f0) }</style><defs>" + blur(0) + "</defs>" +
           repeat(100, [](int) { return std::string("<rect width=\"9\" height=\"9\"/>"); }) + "</svg>",
       too_complex + "more than 64 filtered elements"},
      {"a shape reused 3,000 times",
       head + R"(<defs><rect id="r" width="1" height="1"/></defs>)" +
           repeat(3000, [](int) { return std::string(R"(<use href="#r"/>)"); }) + "</svg>",
       too_complex + "more than 2000 reused elements"},
      {"a drop shadow", head + "<defs>" + blur(0) + "</defs>" + blurred_rect(0) + R"(<rect width="80" height="80"/></svg>)",
       "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(svg_error(c.body), c.want);
  }
}

TEST_F(Logos, FifosAreRefusedWithoutBlocking) {
  for (const char* name : {"pipe.svg", "pipe.png"}) {
    ASSERT_EQ(::mkfifo(path(name).c_str(), 0600), 0);
    // The cause is compared without the path, so the .svg and the .png pipe must be refused for
    // the same reason.
    auto logo = logos::load_logo({path(name), false}, 64);
    ASSERT_FALSE(logo) << name;
    EXPECT_EQ(logo.error().cause(), "not a regular file") << name;
  }
}

TEST_F(Logos, SvgIsScaledToTheSideAndTrimmedToItsContent) {
  test::write_text(path("wide.svg"), kRect);
  // The longer side is scaled to the requested one: 100 x 50 times 2.56 gives 256 x 128.
  auto pic = logos::render_svg(path("wide.svg"), 256);
  ASSERT_TRUE(pic) << pic.error().to_string();
  EXPECT_EQ(pic->width, 256u);
  EXPECT_EQ(pic->height, 128u);
  // The same art on a big transparent page comes out about the same size.
  test::write_text(path("page.svg"),
                   R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200"><rect x="50" y="75" width="100" height="50" fill="#c33"/></svg>)");
  // Scaling the whole 200 x 200 page to 256 would leave the art only 128 wide, so a longer side of
  // 256 shows that the empty margin does not count.
  pic = logos::render_svg(path("page.svg"), 256);
  ASSERT_TRUE(pic);
  EXPECT_EQ(std::max(pic->width, pic->height), 256u);
  // The trimmed edge may be off by a few pixels: at a width of 256, heights from 122 to 134 pass.
  EXPECT_NEAR(double(pic->width) / pic->height, 2.0, 0.1);
  // Sizes clamp to 16..4096; upper-case .SVG goes through the picture reader too.
  test::write_text(path("logo.SVG"), kRect);
  auto small = logos::render_svg(path("logo.SVG"), 0);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 16u);
  // load_picture is given no side and draws the SVG at the upper clamp, 4096.
  auto big = images::load_picture(path("logo.SVG"));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->width, 4096u);
}

TEST_F(Logos, BitmapRules) {
  struct Case {
    const char* file;
    std::string bytes;
    std::string want;
  };
  // The extension chooses the reader here. PNG bytes named .svg are read as text and fail as
  // UTF-8, and SVG text named .png is not a known bitmap. GIF is refused as a logo although
  // load_picture reads it.
  const Case cases[] = {
      {"png-as.svg", pf::png(pf::gradient(4, 4)), "SVG logos must be UTF-8: "},
      {"svg-as.png", kRect, "Choose a PNG, JPEG, still WebP, or static SVG logo"},
      {"logo.gif", pf::gif(pf::gradient(4, 4)), "Choose a PNG, JPEG, still WebP, or static SVG logo"},
      {"logo.svgz", "\x1f\x8b\x08", "Choose a PNG, JPEG, still WebP, or static SVG logo"},
      {"anim.png", pf::png(pf::gradient(4, 4), true), "Use a still PNG; animate the logo with its Animation control"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::write_text(path(c.file), c.bytes);
    const std::string got = test::ok_or_error(logos::render_svg(path(c.file), 64));
    if (c.want.back() == ' ') {
      EXPECT_EQ(got.rfind(c.want, 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(Logos, BitmapIsCroppedToVisiblePixelsAndFitted) {
  // Small bitmaps are enlarged too: 64 x 32 times 4 gives 256 x 128.
  test::write_text(path("small.png"), pf::png(pf::gradient(64, 32)));
  auto pic = logos::render_svg(path("small.png"), 256);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 256u);
  EXPECT_EQ(pic->height, 128u);
  test::write_text(path("framed.png"), pf::png(pf::framed(100, 60, 10)));  // 80 x 40 visible
  // The crop comes before the fit: 80 x 40 doubles to 160 x 80. With the margin kept, 100 x 60
  // would give 160 x 96.
  pic = logos::render_svg(path("framed.png"), 160);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 160u);
  EXPECT_EQ(pic->height, 80u);
  EXPECT_EQ(pic->pixels[3], 255);  // no transparent margin left
  // A legacy logo is stretched to a square.
  test::write_text(path("legacy.png"), pf::png(pf::gradient(200, 100)));
  // The second field marks the logo as legacy. Without it, 200 x 100 would fit as 128 x 64.
  auto legacy = logos::load_logo({path("legacy.png"), true}, 128);
  ASSERT_TRUE(legacy);
  EXPECT_EQ(legacy->width, 128u);
  EXPECT_EQ(legacy->height, 128u);
}

TEST_F(Logos, SizeAndResolutionLimits) {
  // Exactly 8 MiB passes the size check (and then fails as an unknown format);
  // one byte more is refused by size.
  std::string bytes(8u << 20, 'x');
  test::write_text(path("big.png"), bytes);
  EXPECT_EQ(test::error_text(logos::render_svg(path("big.png"), 64)), "Choose a PNG, JPEG, still WebP, or static SVG logo");
  // The content stays the same and only the length changes, so the new message must come from the
  // size check, which therefore runs before the format check.
  bytes.push_back('x');
  test::write_text(path("big.png"), bytes);
  EXPECT_EQ(test::error_text(logos::render_svg(path("big.png"), 64)), "Logos must be smaller than 8 MB");
  // Only the header's size matters: these are refused before any pixel is read.
  test::write_text(path("huge.png"), pf::png_with_header_size(6000, 6000));
  // 6000 x 6000 is 36 million pixels, over the maximum. The next file has only 900,000, so it is
  // the 9000 pixel side that refuses it.
  EXPECT_EQ(test::error_text(logos::render_svg(path("huge.png"), 64)),
            "Logo resolution is too large (maximum 32 megapixels)");
  test::write_text(path("long.png"), pf::png_with_header_size(9000, 100));
  EXPECT_EQ(test::error_text(logos::render_svg(path("long.png"), 64)), "Image size exceeds limit");
}

}  // namespace
}  // namespace palvoro
