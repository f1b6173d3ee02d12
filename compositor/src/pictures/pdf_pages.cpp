#include "compositor/src/pictures/pdf_pages.h"

#include <algorithm>
#include <cmath>

#include "compositor/src/pictures/images.h"
#include "platform/src/pdf/pdf_document.h"

namespace palvoro::pdf {

bool is_pdf_path(const std::filesystem::path& path) { return images::has_extension(path, "pdf"); }

Result<PdfDocument> load_document(const std::filesystem::path& path) {
  platform::pdf::OpenResult r = platform::pdf::open(path);
  if (!r.document) {
    switch (r.failure) {
      case platform::pdf::OpenFailure::NotFound: return fail(std::move(r.error).context("opening " + path.string()));
      case platform::pdf::OpenFailure::Locked: return fail(path.string() + " is password protected");
      case platform::pdf::OpenFailure::Unreadable:
        return fail(std::move(r.error).context(path.string() + " isn't a PDF that can be read"));
    }
  }
  PdfDocument doc;
  doc.page_count = r.document->page_count();
  doc.document = std::move(r.document);
  return doc;
}

Result<RgbaPicture> draw_page(const PageRequest& req) {
  if (!req.document || !req.document->document) return fail("no PDF document", ErrorKind::InvalidInput);
  if (req.page < 1 || req.page > req.document->page_count) {
    return fail("page " + std::to_string(req.page) + " is not in the document", ErrorKind::InvalidInput);
  }
  PV_TRY_ASSIGN(platform::pdf::PageSize size, req.document->document->page_size(req.page - 1));
  const double w = std::max(size.width, 1.0), h = std::max(size.height, 1.0);
  const double scale = double(std::max<std::uint32_t>(req.size, 1)) / std::max(w, h);
  const auto side = [](double v) {
    return std::uint32_t(std::clamp(std::round(v), 1.0, 4294967295.0));
  };
  PV_TRY_ASSIGN(platform::pdf::PageImage img, req.document->document->draw(req.page - 1, side(w * scale), side(h * scale)));
  if (img.rgba.size() < std::size_t(img.width) * img.height * 4) {
    return fail(Error("the page picture is too short").context("reading the drawn page"));
  }
  return RgbaPicture{img.width, img.height, std::move(img.rgba)};
}

}  // namespace palvoro::pdf
