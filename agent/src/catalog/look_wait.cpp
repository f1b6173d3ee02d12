#include "agent/src/catalog/look_wait.h"

#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/src/unicode.h"

namespace palvoro::look {
namespace {

// A key under which doubles sort in IEEE 754 total order.
std::int64_t total_order_key(double d) {
  std::int64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

MatchScore score_normalized(std::string_view query, std::string_view text) {
  if (query.empty() || text.empty()) return kNoMatch;
  if (query == text) return 3;
  if (text.substr(0, query.size()) == query) return 2;
  if (text.find(query) != std::string_view::npos) return 1;
  return kNoMatch;
}

// Pixel coordinates stay far from overflow whatever the caller's scale.
constexpr double kPixelLimit = 1e12;

std::int64_t to_pixel(double v) {
  if (std::isnan(v)) return 0;
  v = std::clamp(std::round(v), -kPixelLimit, kPixelLimit);
  return static_cast<std::int64_t>(v);
}

struct Canvas {
  std::span<std::uint8_t> rgba;
  std::int64_t width;
  std::int64_t height;

  // Fills the rectangle [x0, x1] × [y0, y1] (inclusive), clipped to the picture.
  void fill(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, const std::uint8_t (&c)[4]) {
    x0 = std::max<std::int64_t>(x0, 0);
    y0 = std::max<std::int64_t>(y0, 0);
    x1 = std::min<std::int64_t>(x1, width - 1);
    y1 = std::min<std::int64_t>(y1, height - 1);
    for (std::int64_t y = y0; y <= y1; ++y) {
      for (std::int64_t x = x0; x <= x1; ++x) {
        std::memcpy(&rgba[static_cast<std::size_t>((y * width + x) * 4)], c, 4);
      }
    }
  }
};

constexpr std::uint8_t kOutline[4] = {255, 138, 92, 255};
constexpr std::uint8_t kDigitColour[4] = {30, 30, 30, 255};

// 3 × 5 digits; each row's bits are 4 (left), 2 (middle) and 1 (right).
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

std::string seconds_text(double s) { return fmt::format("{}", s); }

tl::expected<std::optional<double>, std::string> seconds_arg(const json::Value& args, std::string_view name, int max) {
  auto it = args.is_object() ? args.find(name) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null()) return std::optional<double>();
  if (it->is_number()) {
    double v = it->get<double>();
    if (v > 0 && v <= max) return std::optional<double>(v);
  }
  return tl::unexpected(std::string(name) + " takes seconds, more than 0 and at most " + std::to_string(max) + ".");
}

}  // namespace

std::string normalize_text(std::string_view text) {
  std::string joined;
  for (auto piece : unicode::split_white_space(text)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  return unicode::to_lower(joined);
}

MatchScore match_score(std::string_view query, std::string_view text) {
  return score_normalized(normalize_text(query), normalize_text(text));
}

std::vector<std::size_t> best_elements(std::string_view query, std::span<const std::vector<std::string>> candidates) {
  std::string q = normalize_text(query);
  std::vector<MatchScore> scores(candidates.size(), kNoMatch);
  MatchScore best = kNoMatch;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (const auto& t : candidates[i]) scores[i] = std::max(scores[i], score_normalized(q, normalize_text(t)));
    best = std::max(best, scores[i]);
  }
  std::vector<std::size_t> out;
  if (best == kNoMatch) return out;
  for (std::size_t i = 0; i < scores.size(); ++i) {
    if (scores[i] == best) out.push_back(i);
  }
  return out;
}

std::vector<TextLine> find_text(std::string_view query, std::span<const TextLine> lines) {
  std::string q = normalize_text(query);
  std::vector<MatchScore> scores(lines.size(), kNoMatch);
  MatchScore best = kNoMatch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    scores[i] = score_normalized(q, normalize_text(lines[i].text));
    best = std::max(best, scores[i]);
  }
  std::vector<TextLine> out;
  if (best == kNoMatch) return out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (scores[i] != best) continue;
    TextLine copy = lines[i];
    copy.box = narrow_to_match(lines[i], query);
    out.push_back(std::move(copy));
  }
  return out;
}

Box narrow_to_match(const TextLine& line, std::string_view query) {
  std::string text = unicode::to_lower(line.text);
  std::string q = unicode::to_lower(unicode::trim(query));
  std::size_t at = q.empty() ? std::string::npos : text.find(q);
  // A query that matched only once white space was normalised keeps the line.
  if (at == std::string::npos) return line.box;
  double n = static_cast<double>(std::max<std::size_t>(1, unicode::count_scalars(text)));
  double before = static_cast<double>(unicode::count_scalars(std::string_view(text).substr(0, at)));
  double chars = static_cast<double>(unicode::count_scalars(q));
  Box b = line.box;
  b.x = line.box.x + before * line.box.w / n;
  b.w = chars * line.box.w / n;
  return b;
}

std::vector<std::size_t> reading_order_indices(std::span<const Box> boxes) {
  std::vector<std::size_t> order(boxes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto centre = [&](std::size_t i) { return boxes[i].y + boxes[i].h / 2; };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return total_order_key(centre(a)) < total_order_key(centre(b)); });

  // Rows: an item joins the row while its centre lies within half the
  // smaller height (at least half a point) below the row's first item.
  std::size_t row_start = 0;
  while (row_start < order.size()) {
    std::size_t first = order[row_start];
    std::size_t row_end = row_start + 1;
    while (row_end < order.size()) {
      std::size_t item = order[row_end];
      double limit = std::max(1.0, std::min(boxes[first].h, boxes[item].h)) / 2;
      if (!(centre(item) - centre(first) <= limit)) break;
      ++row_end;
    }
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(row_start), order.begin() + static_cast<std::ptrdiff_t>(row_end),
                     [&](std::size_t a, std::size_t b) { return total_order_key(boxes[a].x) < total_order_key(boxes[b].x); });
    row_start = row_end;
  }
  return order;
}

void draw_marks(std::span<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, double scale,
                std::span<const Mark> marks) {
  if (rgba.size() / 4 < static_cast<std::uint64_t>(width) * height) return;
  Canvas canvas{rgba, width, height};
  const std::int64_t t = std::max<std::int64_t>(1, to_pixel(scale));
  const std::int64_t g = std::max<std::int64_t>(2, to_pixel(2 * scale));
  for (const Mark& m : marks) {
    std::int64_t x0 = to_pixel(m.box.x * scale);
    std::int64_t y0 = to_pixel(m.box.y * scale);
    std::int64_t x1 = to_pixel((m.box.x + m.box.w) * scale);
    std::int64_t y1 = to_pixel((m.box.y + m.box.h) * scale);

    // Outline, t + 1 pixels thick inside the box: rows y0 + k and y1 - k,
    // columns x0 + k and x1 - k, for k = 0..t.
    canvas.fill(x0, y0, x1, y0 + t, kOutline);
    canvas.fill(x0, y1 - t, x1, y1, kOutline);
    canvas.fill(x0, y0, x0 + t, y1, kOutline);
    canvas.fill(x1 - t, y0, x1, y1, kOutline);

    // The number on a label at the box's top-left, kept inside the picture.
    std::string digits = std::to_string(m.number);
    std::int64_t n = static_cast<std::int64_t>(digits.size());
    std::int64_t label_w = (4 * n + 1) * g;
    std::int64_t label_h = 7 * g;
    std::int64_t left = std::clamp<std::int64_t>(x0, 0, std::max<std::int64_t>(canvas.width - label_w, 0));
    std::int64_t top = std::clamp<std::int64_t>(y0, 0, std::max<std::int64_t>(canvas.height - label_h, 0));
    canvas.fill(left, top, left + label_w - 1, top + label_h - 1, kOutline);
    for (std::int64_t k = 0; k < n; ++k) {
      const auto& glyph = kDigits[digits[static_cast<std::size_t>(k)] - '0'];
      std::int64_t dx = left + g + 4 * g * k;
      std::int64_t dy = top + g;
      for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 3; ++c) {
          if (!(glyph[r] & (4 >> c))) continue;
          std::int64_t px = dx + c * g;
          std::int64_t py = dy + r * g;
          canvas.fill(px, py, px + g - 1, py + g - 1, kDigitColour);
        }
      }
    }
  }
}

Thumbnail screen_thumbnail(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  Thumbnail thumb(static_cast<std::size_t>(kThumbWidth) * kThumbHeight, 0);
  if (width == 0 || height == 0 || rgba.size() / 4 < static_cast<std::uint64_t>(width) * height) return thumb;
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  for (std::uint64_t i = 0; i < kThumbHeight; ++i) {
    std::uint64_t y0 = h * i / kThumbHeight;
    std::uint64_t y1 = std::min(h, std::max<std::uint64_t>(1, h * (i + 1) / kThumbHeight));
    for (std::uint64_t j = 0; j < kThumbWidth; ++j) {
      std::uint64_t x0 = w * j / kThumbWidth;
      std::uint64_t x1 = std::min(w, std::max<std::uint64_t>(1, w * (j + 1) / kThumbWidth));
      std::uint64_t sum = 0;
      std::uint64_t count = 0;
      for (std::uint64_t y = y0; y < y1; y += 2) {
        const std::uint8_t* row = rgba.data() + y * w * 4;
        for (std::uint64_t x = x0; x < x1; x += 2) {
          const std::uint8_t* p = row + x * 4;
          sum += (3u * p[0] + 6u * p[1] + p[2]) / 10u;
          ++count;
        }
      }
      thumb[i * kThumbWidth + j] = count ? static_cast<std::uint8_t>(sum / count) : 0;
    }
  }
  return thumb;
}

double thumbnail_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  if (a.size() != b.size() || a.empty()) return 255.0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < a.size(); ++i) total += static_cast<std::uint64_t>(std::abs(int(a[i]) - int(b[i])));
  return static_cast<double>(total) / static_cast<double>(a.size());
}

tl::expected<std::optional<std::string>, std::string> optional_text_arg(const json::Value& args, std::string_view name) {
  if (!args.is_object()) return std::optional<std::string>();
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return std::optional<std::string>();
  if (it->is_string()) {
    std::string_view trimmed = unicode::trim(it->get_ref<const std::string&>());
    if (!trimmed.empty()) return std::optional<std::string>(std::string(trimmed));
  }
  return tl::unexpected(std::string(name) + " takes the text to look for.");
}

tl::expected<WaitUntil, std::string> WaitUntil::from_args(const json::Value& args) {
  WaitUntil w;
  for (auto [name, field] : {std::pair{"text", &WaitUntil::text}, std::pair{"gone", &WaitUntil::gone},
                             std::pair{"element", &WaitUntil::element}}) {
    auto v = optional_text_arg(args, name);
    if (!v) return tl::unexpected(std::move(v.error()));
    w.*field = std::move(*v);
  }
  for (auto [name, field] : {std::pair{"still", &WaitUntil::still}, std::pair{"person_idle", &WaitUntil::person_idle}}) {
    auto v = seconds_arg(args, name, 60);
    if (!v) return tl::unexpected(std::move(v.error()));
    w.*field = *v;
  }
  auto timeout = seconds_arg(args, "timeout", 180);
  if (!timeout) return tl::unexpected(std::move(timeout.error()));
  if (*timeout) w.timeout = **timeout;
  if (!w.text && !w.gone && !w.element && !w.still && !w.person_idle) {
    return tl::unexpected(std::string(
        "wait_until takes at least one of text, gone, element, still (seconds the screen stays the same) or person_idle "
        "(seconds since the person last used the mouse or keyboard)."));
  }
  return w;
}

bool WaitUntil::is_met(std::optional<std::span<const TextLine>> lines, bool element_found, double still_for,
                       double idle_for) const {
  auto shows = [&](const std::string& wanted) {
    return std::any_of(lines->begin(), lines->end(),
                       [&](const TextLine& l) { return match_score(wanted, l.text) != kNoMatch; });
  };
  if (text && !(lines && shows(*text))) return false;
  if (gone && !(lines && !shows(*gone))) return false;
  if (element && !element_found) return false;
  if (still && !(still_for >= *still)) return false;
  if (person_idle && !(idle_for >= *person_idle)) return false;
  return true;
}

std::string WaitUntil::describe() const {
  std::vector<std::string> phrases;
  if (text) phrases.push_back("“" + *text + "” showed");
  if (gone) phrases.push_back("“" + *gone + "” went");
  if (element) phrases.push_back("the control “" + *element + "” was there");
  if (still) phrases.push_back("the screen was still for " + seconds_text(*still) + " s");
  if (person_idle) phrases.push_back("the person was idle for " + seconds_text(*person_idle) + " s");
  std::string out;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) out += i + 1 == phrases.size() ? " and " : ", ";
    out += phrases[i];
  }
  return out;
}

}  // namespace palvoro::look
