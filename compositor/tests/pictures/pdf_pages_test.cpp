/*
 * Writes small PDFs by hand and checks how pdf::load_document and pdf::draw_page treat them.
 * make_pdf builds the bytes, a test writes them to a temporary file, load_document opens that
 * file, and draw_page takes a pointer to the document, a page number and the longer side in
 * pixels. Locked files, files that are not PDFs, pipes and pages with huge pictures must already
 * fail at load_document, so drawing never starts. Page sizes are checked against the page's
 * proportions, and colours by reading the RGBA pixels.
 */
#include "compositor/src/pictures/pdf_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "base/testing/testing.h"

namespace palvoro {
namespace {

// A picture drawn over the whole page: its dictionary's size, and its data
// (one RGB byte triple per pixel for a sound picture).
struct PdfPicture {
  std::string size;  // "/Width 2 /Height 2"
  std::string data;
};

// A one-page PDF of width x height points filled with one colour, written
// with a correct cross-reference table. `encrypt` adds a standard security
// handler whose user password is not empty.
std::string make_pdf(int width, int height, const char* rgb, bool encrypt = false,
                     const std::optional<PdfPicture>& picture = std::nullopt) {
  const std::string w = std::to_string(width), h = std::to_string(height);
  // An object's number is its place in this list plus one, and the references are written out as
  // fixed numbers, so the order matters: catalog 1, page tree 2, page 3, content 4. Object 5 is
  // the picture or the security handler, so a caller may ask for one of them but not both.
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents 4 0 R" +
          (picture ? " /Resources << /XObject << /Im1 5 0 R >> >>" : "") + " >>",
  };
  std::string content = std::string(rgb) + " rg 0 0 " + w + " " + h + " re f";
  // A PDF picture fills a unit square, so the matrix stretches it to the page size. It is drawn
  // after the fill and therefore covers the colour.
  if (picture) content += " q " + w + " 0 0 " + h + " 0 0 cm /Im1 Do Q";
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  if (picture) {
    // /Length is the true size of the data, whatever /Width and /Height claim, so a huge picture
    // can be declared over a few bytes.
    objects.push_back("<< /Type /XObject /Subtype /Image " + picture->size +
                      " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " + std::to_string(picture->data.size()) +
                      " >>\nstream\n" + picture->data + "\nendstream");
  }
  if (encrypt) {
    // 64 hex digits make 32 bytes, the length /O and /U have at revision 2.
    const std::string junk(64, 'a');
    objects.push_back("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + junk + "> /U <" + junk + "> >>");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended, so it points at the object's number. The
    // first is 9, the length of the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table has one entry more than there are objects, because entry 0 is the head of the free
  // list.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes, since readers find entry n by multiplying. The space
    // before the newline makes up the last byte.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R";
  if (encrypt) pdf += " /Encrypt 5 0 R /ID [<00112233445566778899aabbccddeeff> <00112233445566778899aabbccddeeff>]";
  pdf += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

class PdfPages : public test::TempDirTest {};

TEST_F(PdfPages, PathTest) {
  struct Case {
    const char* path;
    bool pdf;
  };
  // Only the name is looked at, as none of these files is created. The extension counts in either
  // case, but it has to come last and follow a dot.
  for (const Case& c : {Case{"Deck.pdf", true}, Case{"Deck.PDF", true}, Case{"Deck.pdf.bak", false}, Case{"pdf", false},
                        Case{"", false}}) {
    EXPECT_EQ(pdf::is_pdf_path(c.path), c.pdf) << c.path;
  }
}

TEST_F(PdfPages, PagesAreDrawnAtTheRequestedLongerSide) {
  test::write_text(path("portrait.pdf"), make_pdf(612, 792, "1 0 0"));
  test::write_text(path("landscape.pdf"), make_pdf(792, 612, "0 0 1"));
  auto doc = pdf::load_document(path("portrait.pdf"));
  ASSERT_TRUE(doc) << doc.error().to_string();
  EXPECT_EQ(doc->page_count, 1u);
  auto page = pdf::draw_page({&*doc, 1, 160});
  ASSERT_TRUE(page) << page.error().to_string();
  EXPECT_EQ(page->width, 124u);  // 612 / 792 x 160 = 123.6
  EXPECT_EQ(page->height, 160u);
  // The whole page is red.
  double r = 0, g = 0, b = 0;
  // The mean is tested and not each pixel: the page covers 123.6 of the 124 columns, so the last
  // one may be blended with the background.
  for (std::size_t i = 0; i < page->pixels.size(); i += 4) {
    r += page->pixels[i];
    g += page->pixels[i + 1];
    b += page->pixels[i + 2];
  }
  const double n = double(page->pixels.size() / 4);
  EXPECT_GT(r / n, 250);
  EXPECT_LT(g / n, 5);
  EXPECT_LT(b / n, 5);

  auto land = pdf::load_document(path("landscape.pdf"));
  ASSERT_TRUE(land);
  auto wide = pdf::draw_page({&*land, 1, 1600});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->width, 1600u);
  // 612 / 792 x 1600 = 1236.4, rounded down, whereas the 123.6 above was rounded up.
  EXPECT_EQ(wide->height, 1236u);
  // A side of 0 is raised to 1, so there is a picture even then.
  auto tiny = pdf::draw_page({&*land, 1, 0});
  ASSERT_TRUE(tiny);
  EXPECT_EQ(std::max(tiny->width, tiny->height), 1u);
  // Pages are counted from 1, so 2 is past the end of this document.
  EXPECT_FALSE(pdf::draw_page({&*land, 2, 100}));
}

TEST_F(PdfPages, UnreadableLockedAndMissingFilesAreToldApart) {
  test::write_text(path("notes.pdf"), "just some text, not a PDF");
  test::write_text(path("locked.pdf"), make_pdf(100, 100, "0 1 0", true));
  EXPECT_EQ(test::error_text(pdf::load_document(path("notes.pdf"))).rfind(path("notes.pdf").string() + " isn't a PDF that can be read", 0), 0u);
  EXPECT_EQ(test::error_text(pdf::load_document(path("locked.pdf"))), path("locked.pdf").string() + " is password protected");
  EXPECT_EQ(test::error_text(pdf::load_document(path("missing.pdf"))).rfind("opening " + path("missing.pdf").string(), 0), 0u);
}

// Picture sizes are read from the file before Poppler decodes anything: a
// 100000 x 100000 picture in a small file would take minutes to draw.
TEST_F(PdfPages, PicturesTooLargeToDrawAreRefusedBeforeDrawing) {
  std::string red;
  // The length is given because the zero bytes would otherwise end the string. Four triples make
  // 12 bytes, just enough for 2 x 2 pixels.
  for (int i = 0; i < 4; ++i) red += std::string("\xff\x00\x00", 3);
  struct Case {
    const char* name;
    PdfPicture picture;
    std::string error;  // empty when the page draws
  };
  // The data is the same 12 bytes in each case, so a refusal can only come from the declared size.
  // 2 × 70000 is just 140,000 pixels and is refused for its side; 20000 × 20000 has shorter sides
  // but 400 million pixels. The keys may come in either order.
  const Case cases[] = {
      {"a sound 2 x 2 picture", {"/Width 2 /Height 2", red}, ""},
      {"100000 x 100000", {"/Width 100000 /Height 100000", red}, "100000 × 100000"},
      {"written the other way round", {"/Height 100000/Width 100000", red}, "100000 × 100000"},
      {"one long side", {"/Width 2 /Height 70000", red}, "2 × 70000"},
      {"too many pixels", {"/Width 20000 /Height 20000", red}, "20000 × 20000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_text(path("deck.pdf"), make_pdf(200, 100, "0 0 1", false, c.picture));
    auto doc = pdf::load_document(path("deck.pdf"));
    if (c.error.empty()) {
      ASSERT_TRUE(doc) << doc.error().to_string();
      auto page = pdf::draw_page({&*doc, 1, 40});
      ASSERT_TRUE(page) << page.error().to_string();
      EXPECT_EQ(page->width, 40u);
      EXPECT_GT(page->pixels[0], 250);  // the picture covers the blue page
      EXPECT_LT(page->pixels[2], 5);
      continue;
    }
    ASSERT_FALSE(doc);
    EXPECT_EQ(test::error_text(doc),
              path("deck.pdf").string() + " has a picture too large to show (" + c.error + " pixels)");
  }
}

TEST_F(PdfPages, PagesAreNeverDrawnLargerThanTheCap) {
  // A strip of a page, so that drawing it at the cap stays cheap.
  test::write_text(path("a.pdf"), make_pdf(7920, 6, "0 0 1"));
  auto doc = pdf::load_document(path("a.pdf"));
  ASSERT_TRUE(doc);
  // Without the cap this would be 100000 x 76 pixels.
  auto page = pdf::draw_page({&*doc, 1, 100000});
  ASSERT_TRUE(page) << page.error().to_string();
  EXPECT_EQ(page->width, 8192u);
  EXPECT_EQ(page->height, 6u);  // 6 / 7920 x 8192 = 6.2
}

TEST_F(PdfPages, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(path("pipe.pdf").c_str(), 0600), 0);
  auto doc = pdf::load_document(path("pipe.pdf"));
  ASSERT_FALSE(doc);
  // The cause is the bare reason, while the full text puts the action and the path in front of it.
  EXPECT_EQ(doc.error().cause(), "not a regular file");
  EXPECT_EQ(test::error_text(doc).rfind("opening " + path("pipe.pdf").string(), 0), 0u);
}

}  // namespace
}  // namespace palvoro
