#pragma once
// PDF documents as the system reads them: open a file, count its pages, read
// a page's size and draw a page into an RGBA picture of a given size. The
// Linux back end is Poppler. No password is ever tried: a document that needs
// one is reported as locked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/src/error.h"

namespace palvoro::platform::pdf {

enum class OpenFailure { NotFound, Unreadable, Locked };

struct PageSize {
  double width = 0;   // device-independent pixels (1/96 inch)
  double height = 0;
};

struct PageImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

class Document {
 public:
  virtual ~Document() = default;
  virtual std::uint32_t page_count() const = 0;
  // `index` counts from 0.
  virtual Result<PageSize> page_size(std::uint32_t index) const = 0;
  virtual Result<PageImage> draw(std::uint32_t index, std::uint32_t width, std::uint32_t height) const = 0;
};

struct OpenResult {
  std::unique_ptr<Document> document;  // null on failure
  OpenFailure failure = OpenFailure::Unreadable;
  Error error;
};

// The largest PDF file read.
inline constexpr std::uint64_t kMaxFileBytes = 512ull << 20;

// A document held in memory (the file read with at most `kMaxFileBytes`).
OpenResult open_data(std::string bytes);

}  // namespace palvoro::platform::pdf
