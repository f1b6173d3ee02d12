#include "editor/src/state/click_reading.h"

#include <algorithm>
#include <cmath>

#include "base/src/log.h"
#include "base/src/unicode.h"
#include "compositor/src/scene/recording.h"
#include "recording-format/src/click_elements.h"

namespace palvoro::click_reading {

namespace {

// Clicks read for one recording at most; a recording with more keeps the
// first ones.
constexpr std::size_t kMaxClicks = 200;
// The stretch of the picture read around a click, in pixels of the picture,
// and how much it is enlarged for the recogniser (screen text is small).
constexpr double kHalfWidth = 200;
constexpr double kHalfHeight = 40;
constexpr std::uint32_t kEnlarge = 2;

// Times within this of each other are the same click.
constexpr double kSameClickMs = 1.0;

struct Box {
  double x0, y0, x1, y1;
};

Box box_of(const platform::text::WordBox& w) { return {w.x, w.y, w.x + w.width, w.y + w.height}; }

// How far a point is from a box (0 inside it).
double distance(const Box& b, double x, double y) {
  const double dx = std::max({b.x0 - x, 0.0, x - b.x1});
  const double dy = std::max({b.y0 - y, 0.0, y - b.y1});
  return std::hypot(dx, dy);
}

// The words of a line split by spaces, in step with its word boxes.
std::vector<std::string> words_of(const platform::text::RecognizedLine& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= line.text.size()) {
    std::size_t end = line.text.find(' ', start);
    if (end == std::string::npos) end = line.text.size();
    if (end > start) out.push_back(line.text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

bool has_letter(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (unicode::is_alphanumeric(unicode::next_code_point(text, pos))) return true;
  }
  return false;
}

// The picture's pixels around a point as packed BGRA, enlarged; the crop's
// top-left in the picture.
struct Crop {
  std::vector<std::uint8_t> bgra;
  std::uint32_t width = 0, height = 0;
  double left = 0, top = 0;
};

std::optional<Crop> crop_around(const Picture& picture, double x, double y) {
  if (picture.is_420() || picture.wide() || picture.width == 0 || picture.height == 0) return std::nullopt;
  const auto plane = picture.plane(0);
  const std::size_t stride = picture.stride();
  const double w = picture.width, h = picture.height;
  const auto x0 = static_cast<std::uint32_t>(std::clamp(std::floor(x - kHalfWidth), 0.0, w - 1));
  const auto y0 = static_cast<std::uint32_t>(std::clamp(std::floor(y - kHalfHeight), 0.0, h - 1));
  const auto x1 = static_cast<std::uint32_t>(std::clamp(std::ceil(x + kHalfWidth), double(x0 + 1), w));
  const auto y1 = static_cast<std::uint32_t>(std::clamp(std::ceil(y + kHalfHeight), double(y0 + 1), h));
  if (plane.size() < std::size_t{y1 - 1} * stride + std::size_t{x1} * 4) return std::nullopt;
  Crop c;
  c.left = x0;
  c.top = y0;
  c.width = (x1 - x0) * kEnlarge;
  c.height = (y1 - y0) * kEnlarge;
  c.bgra.resize(std::size_t{c.width} * c.height * 4);
  for (std::uint32_t row = 0; row < c.height; ++row) {
    const std::uint8_t* src = plane.data() + std::size_t{y0 + row / kEnlarge} * stride + std::size_t{x0} * 4;
    std::uint8_t* dst = c.bgra.data() + std::size_t{row} * c.width * 4;
    for (std::uint32_t col = 0; col < c.width; ++col) std::copy_n(src + std::size_t{col / kEnlarge} * 4, 4, dst + col * 4);
  }
  return c;
}

}  // namespace

bool needs_reading(const LabelledClick& click) {
  return !click.element || !callouts::click_text(click, false, false);
}

std::optional<ClickedElement> words_at(std::span<const platform::text::RecognizedLine> lines, double x, double y,
                                       double width, double height) {
  // The word nearest the point, within a word's height of it.
  const platform::text::RecognizedLine* line = nullptr;
  std::size_t hit = 0;
  double best = 0;
  for (const auto& l : lines) {
    const auto words = words_of(l);
    if (words.size() != l.words.size()) continue;  // the boxes can't be told apart
    for (std::size_t i = 0; i < l.words.size(); ++i) {
      const Box b = box_of(l.words[i]);
      const double d = distance(b, x, y);
      if (d > b.y1 - b.y0 || !has_letter(words[i])) continue;
      if (!line || d < best) {
        line = &l;
        hit = i;
        best = d;
      }
    }
  }
  if (!line) return std::nullopt;
  // The run of words around it with gaps no wider than a word's height.
  std::size_t first = hit, last = hit;
  const auto close = [&](std::size_t a, std::size_t b) {
    const Box left = box_of(line->words[a]), right = box_of(line->words[b]);
    return right.x0 - left.x1 <= std::max(left.y1 - left.y0, right.y1 - right.y0);
  };
  while (first > 0 && close(first - 1, first)) --first;
  while (last + 1 < line->words.size() && close(last, last + 1)) ++last;
  const auto words = words_of(*line);
  std::string name;
  Box box = box_of(line->words[first]);
  for (std::size_t i = first; i <= last; ++i) {
    if (!name.empty()) name += ' ';
    name += words[i];
    const Box b = box_of(line->words[i]);
    box = {std::min(box.x0, b.x0), std::min(box.y0, b.y0), std::max(box.x1, b.x1), std::max(box.y1, b.y1)};
  }
  ClickedElement element;
  element.name = elements::normalize_name(name);
  if (element.name.empty()) return std::nullopt;
  if (width > 0 && height > 0)
    element.frame = Rect4{box.x0 / width, box.y0 / height, (box.x1 - box.x0) / width, (box.y1 - box.y0) / height};
  return element;
}

ReadClicks read(std::span<const feed::FeedSource> sources, std::span<const Request> clicks,
                platform::text::TextRecognizer& recognizer, const CancelFlag& cancel) {
  ReadClicks out;
  if (sources.empty()) return out;
  std::vector<Request> order(clicks.begin(), clicks.end());
  std::sort(order.begin(), order.end(), [](const Request& a, const Request& b) { return a.source_ms < b.source_ms; });
  feed::RecordingFeed feed(std::vector<feed::FeedSource>(sources.begin(), sources.end()), feed::VideoOutputMode::Bgra);
  std::optional<Picture> shown;
  for (const Request& click : order) {
    if (cancel.is_cancelled()) break;
    auto picture = feed.frame_at(click.source_ms / 1000);
    if (!picture) {
      log::line("editor", "couldn\u2019t read a click\u2019s picture (" + picture.error().to_string() + ")");
      continue;
    }
    if (*picture) shown = std::move(**picture);  // none: the one shown last is still right
    if (!shown) continue;
    const double x = click.point[0] * shown->width, y = click.point[1] * shown->height;
    auto crop = crop_around(*shown, x, y);
    if (!crop) continue;
    auto lines = recognizer.recognize(crop->bgra, crop->width, crop->height);
    if (!lines) continue;
    // Back from the enlarged crop to the whole picture.
    for (auto& line : *lines) {
      for (auto& w : line.words) {
        w.x = w.x / kEnlarge + crop->left;
        w.y = w.y / kEnlarge + crop->top;
        w.width /= kEnlarge;
        w.height /= kEnlarge;
      }
    }
    if (auto element = words_at(*lines, x, y, shown->width, shown->height))
      out.push_back({click.source_ms, std::move(*element)});
  }
  return out;
}

void Reading::start(const LoadedRecording& recording, std::span<const LabelledClick> clicks) {
  if (folder_ && *folder_ == recording.folder) return;
  std::vector<feed::FeedSource> sources;
  for (const SessionSpan& s : recording.sessions) {
    if (!s.folder.empty()) sources.push_back(feed::FeedSource{std::nullopt, recording.folder / s.folder, s.start, s.speed});
  }
  if (sources.empty()) return;
  folder_ = recording.folder;
  std::vector<Request> requests;
  for (const LabelledClick& c : clicks) {
    if (requests.size() >= kMaxClicks) break;
    const double t = c.source_ms / 1000;
    const bool secure = std::any_of(recording.secure_presses.begin(), recording.secure_presses.end(),
                                    [&](double s) { return std::abs(s - t) < 1e-6; });
    if (!secure && needs_reading(c)) requests.push_back({c.source_ms, c.point});
  }
  if (requests.empty()) return;
  auto [sender, receiver] = channel<ReadClicks>();
  auto thread = Thread::spawn(
      "read-clicks", [sender = std::move(sender), sources = std::move(sources), requests = std::move(requests),
                      cancel = cancel_]() mutable {
        auto recognizer = platform::text::open_text_recognizer();
        if (!recognizer) {
          log::line("editor", "clicks without an element are not read (" + recognizer.error().to_string() + ")");
          (void)sender.send(ReadClicks{});
          return;
        }
        (void)sender.send(read(sources, requests, **recognizer, cancel));
      });
  if (!thread) {
    log::line("editor", thread.error().to_string());
    return;
  }
  answer_ = std::move(receiver);
  thread_ = std::move(*thread);
}

bool Reading::collect() {
  if (!answer_) return false;
  auto got = answer_->try_receive();
  if (!got) {
    if (got.error() == RecvError::Closed) answer_.reset();  // ended without an answer
    return false;
  }
  answer_.reset();
  found_ = std::move(*got);
  return !found_.empty();
}

void fill_in(std::vector<LabelledClick>& clicks, const ReadClicks& found) {
  if (found.empty()) return;
  for (LabelledClick& c : clicks) {
    if (!needs_reading(c)) continue;
    auto it = std::find_if(found.begin(), found.end(),
                           [&](const ReadClick& r) { return std::abs(r.source_ms - c.source_ms) <= kSameClickMs; });
    if (it == found.end()) continue;
    // An element the recording knew keeps its role and box.
    if (!c.element) c.element = it->element;
    c.element->name = it->element.name;
    if (!c.element->frame) c.element->frame = it->element.frame;
  }
}

}  // namespace palvoro::click_reading
