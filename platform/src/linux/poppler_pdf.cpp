// PDF documents on Poppler's C++ interface.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "platform/src/pdf/pdf_document.h"

namespace palvoro::platform::pdf {

namespace {

// Poppler prints its complaints about damaged files to standard error; they
// are ours to report.
void quiet_poppler() {
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

class PopplerDocument : public Document {
 public:
  explicit PopplerDocument(std::unique_ptr<poppler::document> doc) : doc_(std::move(doc)) {}

  std::uint32_t page_count() const override { return std::uint32_t(std::max(doc_->pages(), 0)); }

  Result<PageSize> page_size(std::uint32_t index) const override {
    std::unique_ptr<poppler::page> page(doc_->create_page(int(index)));
    if (!page) return fail("there is no page " + std::to_string(index + 1), ErrorKind::InvalidInput);
    const poppler::rectf r = page->page_rect(poppler::media_box);
    const bool turned = page->orientation() == poppler::page::landscape || page->orientation() == poppler::page::seascape;
    const double w = std::abs(r.width()) * 96.0 / 72.0, h = std::abs(r.height()) * 96.0 / 72.0;
    return turned ? PageSize{h, w} : PageSize{w, h};
  }

  Result<PageImage> draw(std::uint32_t index, std::uint32_t width, std::uint32_t height) const override {
    std::unique_ptr<poppler::page> page(doc_->create_page(int(index)));
    if (!page) return fail("there is no page " + std::to_string(index + 1), ErrorKind::InvalidInput);
    PV_TRY_ASSIGN(PageSize size, page_size(index));
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_argb32);
    const double xres = 96.0 * width / std::max(size.width, 1.0);
    const double yres = 96.0 * height / std::max(size.height, 1.0);
    poppler::image img = renderer.render_page(page.get(), xres, yres, 0, 0, int(width), int(height));
    if (!img.is_valid() || img.width() <= 0 || img.height() <= 0) return fail("the page could not be drawn");
    PageImage out;
    out.width = width;
    out.height = height;
    out.rgba.assign(std::size_t(width) * height * 4, 255);
    const int rows = std::min<int>(img.height(), int(height)), cols = std::min<int>(img.width(), int(width));
    for (int y = 0; y < rows; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(img.const_data() + std::ptrdiff_t(y) * img.bytes_per_row());
      std::uint8_t* d = &out.rgba[std::size_t(y) * width * 4];
      for (int x = 0; x < cols; ++x) {
        const std::uint32_t p = row[x];  // premultiplied ARGB in a native word
        const std::uint32_t a = p >> 24;
        const std::uint32_t c[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
        for (int k = 0; k < 3; ++k) {
          d[x * 4 + k] = a == 0 ? 0 : a == 255 ? std::uint8_t(c[k]) : std::uint8_t(std::min<std::uint32_t>(255, c[k] * 255 / a));
        }
        d[x * 4 + 3] = std::uint8_t(a);
      }
    }
    return out;
  }

 private:
  std::unique_ptr<poppler::document> doc_;
};

}  // namespace

OpenResult open_data(std::string bytes) {
  quiet_poppler();
  OpenResult r;
  // Poppler takes the bytes over (it swaps them out of `data`) and keeps them
  // as long as the document.
  poppler::byte_array data(bytes.begin(), bytes.end());
  bytes = std::string();
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_data(&data));
  if (!doc) {
    // Poppler gives no reason; a document that is encrypted for its user
    // still opens, locked, so this is a file it cannot read at all.
    r.failure = OpenFailure::Unreadable;
    r.error = Error("Poppler could not load the document", ErrorKind::InvalidData);
    return r;
  }
  if (doc->is_locked()) {
    r.failure = OpenFailure::Locked;
    r.error = Error("the document is locked", ErrorKind::PermissionDenied);
    return r;
  }
  r.document = std::make_unique<PopplerDocument>(std::move(doc));
  return r;
}

}  // namespace palvoro::platform::pdf
