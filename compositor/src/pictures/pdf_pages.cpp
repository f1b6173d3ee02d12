#include "compositor/src/pictures/pdf_pages.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "base/src/fsutil.h"
#include "compositor/src/pictures/images.h"
#include "compositor/src/pictures/render_worker.h"
#include "platform/src/pdf/pdf_document.h"

namespace palvoro::pdf {

namespace {

// Pictures inside a page are decoded whole, whatever size they are drawn at:
// larger ones are refused before Poppler reads them.
constexpr std::uint64_t kMaxPictureSide = 65536;
constexpr std::uint64_t kMaxPicturePixels = 1ull << 28;
// Pages are never drawn larger than this, and a drawing that takes longer
// than the deadline is given up.
constexpr std::uint32_t kMaxPageSide = 8192;
constexpr std::chrono::milliseconds kDrawDeadline{30000};

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return is_white(c) || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '(' || c == ')' || c == '%';
}

// The name `name` (with its slash) as a whole token at `at`.
bool name_at(std::string_view s, std::size_t at, std::string_view name) {
  return s.compare(at, name.size(), name) == 0 && (at + name.size() == s.size() || is_delimiter(s[at + name.size()]));
}

std::size_t skip_white(std::string_view s, std::size_t at) {
  while (at < s.size() && is_white(s[at])) ++at;
  return at;
}

// A direct whole number after a key, saturating; none for an indirect
// reference ("12 0 R"), which is resolved by Poppler and bounded by the
// drawing's deadline instead.
std::optional<std::uint64_t> number_after(std::string_view s, std::size_t at) {
  at = skip_white(s, at);
  if (at < s.size() && s[at] == '+') ++at;
  const std::size_t first = at;
  std::uint64_t v = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') v = std::min<std::uint64_t>(v * 10 + (s[at++] - '0'), 1ull << 40);
  if (at == first) return std::nullopt;
  std::size_t next = skip_white(s, at);
  if (next > at && next < s.size() && s[next] >= '0' && s[next] <= '9') {
    while (next < s.size() && s[next] >= '0' && s[next] <= '9') ++next;
    next = skip_white(s, next);
    if (next < s.size() && s[next] == 'R' && (next + 1 == s.size() || is_delimiter(s[next + 1]))) return std::nullopt;
  }
  return v;
}

// The dictionary `<< ... >>` that holds position `at`, as [start, end).
std::optional<std::pair<std::size_t, std::size_t>> dictionary_around(std::string_view s, std::size_t at) {
  int depth = 0;
  std::size_t start = at;
  for (;;) {
    if (start < 2) return std::nullopt;
    --start;
    if (s[start] == '>' && s[start - 1] == '>') {
      ++depth;
      --start;
    } else if (s[start] == '<' && s[start - 1] == '<') {
      --start;
      if (depth-- == 0) break;
    }
  }
  depth = 0;
  for (std::size_t end = at; end + 1 < s.size(); ++end) {
    if (s[end] == '<' && s[end + 1] == '<') {
      ++depth;
      ++end;
    } else if (s[end] == '>' && s[end + 1] == '>') {
      if (depth-- == 0) return std::pair{start, end + 2};
      ++end;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> key_in(std::string_view dict, std::string_view key) {
  for (std::size_t at = dict.find(key); at != std::string_view::npos; at = dict.find(key, at + 1)) {
    if (name_at(dict, at, key)) return number_after(dict, at + key.size());
  }
  return std::nullopt;
}

// Every picture of a PDF is a stream, and a stream's dictionary is always
// stored as plain text (never inside a compressed object stream), so each
// picture's size can be read before anything is decoded.
Status check_pictures(std::string_view s, const std::filesystem::path& path) {
  for (std::size_t at = s.find("/Subtype"); at != std::string_view::npos; at = s.find("/Subtype", at + 1)) {
    if (!name_at(s, at, "/Subtype")) continue;
    const std::size_t value = skip_white(s, at + 8);
    if (!name_at(s, value, "/Image")) continue;
    const auto dict = dictionary_around(s, at);
    if (!dict) continue;
    const std::string_view d = s.substr(dict->first, dict->second - dict->first);
    const std::uint64_t w = key_in(d, "/Width").value_or(1), h = key_in(d, "/Height").value_or(1);
    if (w > kMaxPictureSide || h > kMaxPictureSide || w * h > kMaxPicturePixels) {
      return fail(fmt::format("{} has a picture too large to show ({} × {} pixels)", path.string(), w, h),
                  ErrorKind::InvalidData);
    }
  }
  return ok();
}

}  // namespace

bool is_pdf_path(const std::filesystem::path& path) { return images::has_extension(path, "pdf"); }

Result<PdfDocument> load_document(const std::filesystem::path& path) {
  fsutil::ReadOptions options;
  options.max_bytes = platform::pdf::kMaxFileBytes;
  auto bytes = fsutil::read_file(path, options);
  if (!bytes) return fail(std::move(bytes.error()).context("opening " + path.string()));
  PV_TRY(check_pictures(*bytes, path));
  platform::pdf::OpenResult r = platform::pdf::open_data(std::move(*bytes));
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
  std::shared_ptr<const platform::pdf::Document> document = req.document->document;
  const std::uint32_t index = req.page - 1;
  PV_TRY_ASSIGN(platform::pdf::PageSize size, document->page_size(index));
  const double w = std::max(size.width, 1.0), h = std::max(size.height, 1.0);
  const std::uint32_t longest = std::clamp<std::uint32_t>(req.size, 1, kMaxPageSide);
  const double scale = double(longest) / std::max(w, h);
  const auto side = [](double v) { return std::uint32_t(std::clamp(std::round(v), 1.0, double(kMaxPageSide))); };
  const std::uint32_t pw = side(w * scale), ph = side(h * scale);
  return pictures::draw_with_deadline(
      "pdf page", "Page " + std::to_string(req.page), kDrawDeadline,
      [document, index, pw, ph](const CancelFlag&) -> Result<RgbaPicture> {
        PV_TRY_ASSIGN(platform::pdf::PageImage img, document->draw(index, pw, ph));
        if (img.rgba.size() < std::size_t(img.width) * img.height * 4) {
          return fail(Error("the page picture is too short").context("reading the drawn page"));
        }
        return RgbaPicture{img.width, img.height, std::move(img.rgba)};
      });
}

}  // namespace palvoro::pdf
