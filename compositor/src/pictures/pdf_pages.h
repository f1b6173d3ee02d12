#pragma once
// PDF decks as slides: loading a document and drawing one page into an RGBA
// picture whose longer side is the requested size. Both steps block; the
// export pipeline runs them on worker threads.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/src/error.h"
#include "compositor/src/pictures/picture.h"

namespace palvoro {

namespace platform::pdf {
class Document;
}

namespace pdf {

struct PdfDocument {
  std::shared_ptr<const platform::pdf::Document> document;
  std::uint32_t page_count = 0;
};

struct PageRequest {
  const PdfDocument* document = nullptr;
  std::uint32_t page = 1;  // counted from 1
  std::uint32_t size = 0;  // longer side in px
};

// True for a name whose extension is `pdf` (any case); the file is not read.
bool is_pdf_path(const std::filesystem::path& path);
Result<PdfDocument> load_document(const std::filesystem::path& path);
Result<RgbaPicture> draw_page(const PageRequest& request);

}  // namespace pdf
}  // namespace palvoro
