#include "editor/src/state/click_reading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/src/held_frames.h"
#include "base/src/fsutil.h"
#include "base/src/log.h"
#include "base/src/unicode.h"
#include "compositor/src/scene/recording.h"
#include "media/src/pixels.h"
#include "recording-format/src/click_elements.h"

namespace palvoro::click_reading {

namespace {

// Clicks read for one recording at most; a recording with more keeps the
// first ones.
constexpr std::size_t kMaxClicks = 200;
// The stretch of the picture looked at around a click, in pixels of the
// picture: a label's box is looked for in it.
constexpr std::uint32_t kHalfWidth = 200;
constexpr std::uint32_t kHalfHeight = 40;
// Around the click, the commonest colour is the label's background: looked
// for this far to each side, so that the label's own letters are outnumbered.
constexpr std::uint32_t kBackHalfWidth = 40;
constexpr std::uint32_t kBackHalfHeight = 20;
// Colour distances (of 441, black to white): a pixel this close to the
// background belongs to it, one farther is ink.
constexpr double kSameColour = 40;
// Words the recogniser is less sure of than this are not taken as words.
constexpr double kLeastConfidence = 70;

// Times within this of each other are the same click.
constexpr double kSameClickMs = 1.0;

// What is kept with the take: the file in the recording's folder, and the
// reader it came from (a reader that reads better reads the clicks again).
constexpr const char* kKeptFile = "click-words.json";
constexpr int kReader = 2;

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

// A word as a label holds one: letters or digits, with at most a mark of
// punctuation around them ("Save", "Sign-in", "Next…", "(2)"), read with
// confidence. Strokes read as letters ("—E", "|", "ee") are not words.
bool is_word(std::string_view text, double confidence) {
  if (confidence < kLeastConfidence) return false;
  std::size_t pos = 0, letters = 0, others = 0;
  while (pos < text.size()) {
    if (unicode::is_alphanumeric(unicode::next_code_point(text, pos))) ++letters;
    else ++others;
  }
  if (letters == 0) return false;
  // A single letter is a word only when the recogniser is sure of it.
  if (letters == 1 && (others > 0 || confidence < 90)) return false;
  return others * 3 <= letters;
}

// The picture's pixels around a point as packed BGRA at the picture's size,
// with the stretch's top-left in the picture, and whether the stretch was
// cut from a larger picture on its left or right.
struct Crop {
  std::vector<std::uint8_t> bgra;
  std::uint32_t width = 0, height = 0;
  std::uint32_t left = 0, top = 0;
  bool cut_left = false, cut_right = false;
};

// Only the stretch is converted from the decoder's planes.
std::optional<Crop> crop_around(const Picture& picture, double x, double y) {
  if (picture.width < 2 || picture.height < 2) return std::nullopt;
  const std::uint32_t w = picture.width, h = picture.height;
  const auto px = static_cast<std::uint32_t>(std::clamp(x, 0.0, w - 1.0));
  const auto py = static_cast<std::uint32_t>(std::clamp(y, 0.0, h - 1.0));
  // Even edges, so that the chroma of 4:2:0 pictures lines up.
  const std::uint32_t x0 = (px > kHalfWidth ? px - kHalfWidth : 0) & ~1u;
  const std::uint32_t y0 = (py > kHalfHeight ? py - kHalfHeight : 0) & ~1u;
  const std::uint32_t x1 = std::min(w, px + kHalfWidth) & ~1u;
  const std::uint32_t y1 = std::min(h, py + kHalfHeight) & ~1u;
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  Crop c;
  c.left = x0;
  c.top = y0;
  c.width = x1 - x0;
  c.height = y1 - y0;
  c.cut_left = x0 > 0;
  c.cut_right = x1 < w;
  const std::size_t stride = picture.stride();
  const auto luma = picture.plane(0);
  if (picture.is_420()) {
    const std::size_t sample = picture.wide() ? 2 : 1;
    const auto chroma = picture.plane(1);
    const std::size_t y_at = std::size_t{y0} * stride + x0 * sample;
    const std::size_t uv_at = std::size_t{y0 / 2} * stride + x0 * sample;
    if (luma.size() < y_at + std::size_t{c.height - 1} * stride + c.width * sample ||
        chroma.size() < uv_at + std::size_t{c.height / 2 - 1} * stride + c.width * sample)
      return std::nullopt;
    auto bgra = yuv::nv12_to_bgra(picture.wide() ? yuv::SampleWidth::P010 : yuv::SampleWidth::Nv12,
                                  luma.subspan(y_at), stride, chroma.subspan(uv_at), stride, c.width, c.height,
                                  picture.matrix());
    if (!bgra) return std::nullopt;
    c.bgra = std::move(*bgra);
    return c;
  }
  if (picture.wide() || luma.size() < std::size_t{y1 - 1} * stride + std::size_t{x1} * 4) return std::nullopt;
  c.bgra.resize(std::size_t{c.width} * c.height * 4);
  for (std::uint32_t row = 0; row < c.height; ++row)
    std::copy_n(luma.data() + std::size_t{y0 + row} * stride + std::size_t{x0} * 4, std::size_t{c.width} * 4,
                c.bgra.data() + std::size_t{row} * c.width * 4);
  return c;
}

double colour_distance(const std::uint8_t* p, const std::array<double, 3>& c) {
  const double b = p[0] - c[0], g = p[1] - c[1], r = p[2] - c[2];
  return std::sqrt(b * b + g * g + r * r);
}

// Where the label under a point of the crop lies: the area of the commonest
// colour around the point that reaches it (a button's face, a menu's row, the
// page behind a link), narrowed to the line of text nearest the point. In
// the crop's pixels; none without text there.
struct LabelBox {
  std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<LabelBox> label_box(const Crop& crop, std::uint32_t px, std::uint32_t py) {
  const std::uint32_t w = crop.width, h = crop.height;
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return crop.bgra.data() + (std::size_t{y} * w + x) * 4; };
  const std::uint32_t nx0 = px > kBackHalfWidth ? px - kBackHalfWidth : 0, nx1 = std::min(w, px + kBackHalfWidth + 1);
  const std::uint32_t ny0 = py > kBackHalfHeight ? py - kBackHalfHeight : 0, ny1 = std::min(h, py + kBackHalfHeight + 1);
  const auto key = [](const std::uint8_t* p) {
    return (std::uint32_t{p[0]} >> 3) << 10 | (std::uint32_t{p[1]} >> 3) << 5 | (std::uint32_t{p[2]} >> 3);
  };
  std::vector<std::uint32_t> count(1u << 15, 0);
  for (std::uint32_t y = ny0; y < ny1; ++y)
    for (std::uint32_t x = nx0; x < nx1; ++x) ++count[key(at(x, y))];
  const auto commonest = static_cast<std::uint32_t>(std::max_element(count.begin(), count.end()) - count.begin());
  std::array<double, 3> back{0, 0, 0};
  for (std::uint32_t y = ny0; y < ny1; ++y)
    for (std::uint32_t x = nx0; x < nx1; ++x)
      if (key(at(x, y)) == commonest)
        for (int c = 0; c < 3; ++c) back[c] += at(x, y)[c];
  for (double& c : back) c /= std::max<double>(count[commonest], 1);

  // The background's area, filled from every pixel of it near the point.
  std::vector<std::uint8_t> filled(std::size_t{w} * h, 0);
  std::vector<std::uint32_t> unvisited;
  for (std::uint32_t y = ny0; y < ny1; ++y)
    for (std::uint32_t x = nx0; x < nx1; ++x)
      if (colour_distance(at(x, y), back) < kSameColour) {
        filled[std::size_t{y} * w + x] = 1;
        unvisited.push_back(y * w + x);
      }
  LabelBox box{w, h, 0, 0};
  while (!unvisited.empty()) {
    const std::uint32_t i = unvisited.back();
    unvisited.pop_back();
    const std::uint32_t x = i % w, y = i / w;
    box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
    const auto visit = [&](std::uint32_t nx, std::uint32_t ny) {
      const std::size_t j = std::size_t{ny} * w + nx;
      if (filled[j] || colour_distance(at(nx, ny), back) >= kSameColour) return;
      filled[j] = 1;
      unvisited.push_back(static_cast<std::uint32_t>(j));
    };
    if (x > 0) visit(x - 1, y);
    if (x + 1 < w) visit(x + 1, y);
    if (y > 0) visit(x, y - 1);
    if (y + 1 < h) visit(x, y + 1);
  }
  if (box.x1 <= box.x0 || box.y1 <= box.y0) return std::nullopt;

  // The rows of the box with ink, in runs; the run at the point or nearest.
  std::vector<bool> inked(h, false);
  for (std::uint32_t y = box.y0; y < box.y1; ++y)
    for (std::uint32_t x = box.x0; x < box.x1 && !inked[y]; ++x)
      inked[y] = colour_distance(at(x, y), back) > kSameColour;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> line;
  std::uint32_t nearest = h;
  for (std::uint32_t y = box.y0; y < box.y1;) {
    if (!inked[y]) {
      ++y;
      continue;
    }
    std::uint32_t end = y;
    while (end < box.y1 && inked[end]) ++end;
    const std::uint32_t off = py < y ? y - py : py >= end ? py - end + 1 : 0;
    if (off < nearest) {
      nearest = off;
      line = {y, end};
    }
    y = end;
  }
  if (!line) return std::nullopt;
  const std::uint32_t margin = std::max<std::uint32_t>(2, (line->second - line->first) / 4);
  box.y0 = std::max(box.y0, line->first > margin ? line->first - margin : 0);
  box.y1 = std::min(box.y1, line->second + margin);
  return box;
}

// The crop's pixels inside a box, packed.
std::vector<std::uint8_t> pixels_in(const Crop& crop, const LabelBox& box) {
  const std::uint32_t w = box.x1 - box.x0;
  std::vector<std::uint8_t> out(std::size_t{w} * (box.y1 - box.y0) * 4);
  for (std::uint32_t y = box.y0; y < box.y1; ++y)
    std::copy_n(crop.bgra.data() + (std::size_t{y} * crop.width + box.x0) * 4, std::size_t{w} * 4,
                out.data() + std::size_t{y - box.y0} * w * 4);
  return out;
}

// What was read before for this recording, by click; a file that cannot be
// read, or one of another reader, holds nothing.
struct Kept {
  Request click;
  std::optional<ClickedElement> element;
};

bool same_click(const Request& a, const Request& b) {
  return std::abs(a.source_ms - b.source_ms) <= kSameClickMs && std::abs(a.point[0] - b.point[0]) < 1e-6 &&
         std::abs(a.point[1] - b.point[1]) < 1e-6;
}

std::vector<Kept> read_kept(const std::filesystem::path& file) {
  std::vector<Kept> out;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return out;
  auto text = fsutil::read_file(file);
  if (!text) return out;
  const auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (!doc.is_object() || doc.value("reader", 0) != kReader || !doc.contains("clicks") || !doc["clicks"].is_array())
    return out;
  for (const auto& c : doc["clicks"]) {
    if (out.size() >= kMaxClicks) break;
    if (!c.is_object() || !c.contains("ms") || !c["ms"].is_number() || !c.contains("point") ||
        !c["point"].is_array() || c["point"].size() != 2 || !c["point"][0].is_number() || !c["point"][1].is_number())
      continue;
    Kept k;
    k.click.source_ms = c["ms"].get<double>();
    k.click.point = {c["point"][0].get<double>(), c["point"][1].get<double>()};
    if (const auto name = c.find("name"); name != c.end() && name->is_string() && !name->get<std::string>().empty()) {
      ClickedElement e;
      e.name = name->get<std::string>();
      if (const auto f = c.find("frame"); f != c.end() && f->is_array() && f->size() == 4 &&
                                          std::all_of(f->begin(), f->end(), [](const auto& v) { return v.is_number(); }))
        e.frame = Rect4{(*f)[0].get<double>(), (*f)[1].get<double>(), (*f)[2].get<double>(), (*f)[3].get<double>()};
      k.element = std::move(e);
    }
    out.push_back(std::move(k));
  }
  return out;
}

void write_kept(const std::filesystem::path& file, const std::vector<Kept>& kept) {
  nlohmann::ordered_json clicks = nlohmann::ordered_json::array();
  for (const Kept& k : kept) {
    nlohmann::ordered_json c;
    c["ms"] = k.click.source_ms;
    c["point"] = {k.click.point[0], k.click.point[1]};
    if (k.element) {
      c["name"] = k.element->name;
      if (k.element->frame) {
        const Rect4& f = *k.element->frame;
        c["frame"] = {f[0], f[1], f[2], f[3]};
      }
    }
    clicks.push_back(std::move(c));
  }
  nlohmann::ordered_json doc;
  doc["reader"] = kReader;
  doc["clicks"] = std::move(clicks);
  if (auto written = fsutil::write_atomic(file, doc.dump(2) + "\n"); !written)
    log::line("editor", "couldn\u2019t keep what was read under the clicks (" + written.error().to_string() + ")");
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
      if (d > b.y1 - b.y0 || !is_word(words[i], l.words[i].confidence)) continue;
      if (!line || d < best) {
        line = &l;
        hit = i;
        best = d;
      }
    }
  }
  if (!line) return std::nullopt;
  // The run of words around it with gaps no wider than a word's height.
  // Only words join it: a stroke read beside a label is not part of it.
  const auto words = words_of(*line);
  std::size_t first = hit, last = hit;
  const auto close = [&](std::size_t a, std::size_t b, std::size_t joining) {
    const Box left = box_of(line->words[a]), right = box_of(line->words[b]);
    return is_word(words[joining], line->words[joining].confidence) &&
           right.x0 - left.x1 <= std::max(left.y1 - left.y0, right.y1 - right.y0);
  };
  while (first > 0 && close(first - 1, first, first - 1)) --first;
  while (last + 1 < line->words.size() && close(last, last + 1, last + 1)) ++last;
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

namespace {

// Hands each click's outcome to `keep` as soon as it is had, in time order:
// the element read, or none when its picture showed no words there. A
// click whose picture could not be decoded is left out (read again next
// time); stops early once `cancel` is set.
void read_each(std::span<const feed::FeedSource> sources, std::span<const Request> clicks,
               platform::text::TextRecognizer& recognizer, const CancelFlag& cancel,
               const std::function<void(Kept)>& keep) {
  if (sources.empty()) return;
  std::vector<Request> order(clicks.begin(), clicks.end());
  std::sort(order.begin(), order.end(), [](const Request& a, const Request& b) { return a.source_ms < b.source_ms; });
  // The decoder's own pictures: only the stretch around each click is
  // converted to colour.
  feed::RecordingFeed feed(std::vector<feed::FeedSource>(sources.begin(), sources.end()), feed::VideoOutputMode::Nv12);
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
    Kept kept{click, std::nullopt};
    const double x = click.point[0] * shown->width, y = click.point[1] * shown->height;
    const auto crop = crop_around(*shown, x, y);
    const auto box = crop ? label_box(*crop, static_cast<std::uint32_t>(std::max(x - crop->left, 0.0)),
                                      static_cast<std::uint32_t>(std::max(y - crop->top, 0.0)))
                          : std::nullopt;
    if (!box) {
      keep(std::move(kept));
      continue;
    }
    auto lines = recognizer.recognize_line(pixels_in(*crop, *box), box->x1 - box->x0, box->y1 - box->y0);
    if (!lines) {
      log::line("editor", "couldn\u2019t read the words under a click (" + lines.error().to_string() + ")");
      continue;
    }
    // A word the stretch's edge cuts through is not the word on the screen.
    const bool cut_left = crop->cut_left && box->x0 == 0, cut_right = crop->cut_right && box->x1 == crop->width;
    std::vector<platform::text::RecognizedLine> whole;
    for (const auto& line : *lines) {
      const auto words = words_of(line);
      if (words.size() != line.words.size()) continue;
      platform::text::RecognizedLine kept_line;
      for (std::size_t i = 0; i < words.size(); ++i) {
        platform::text::WordBox w = line.words[i];
        if ((cut_left && w.x <= 1) || (cut_right && w.x + w.width >= box->x1 - box->x0 - 1)) continue;
        w.x += crop->left + box->x0;
        w.y += crop->top + box->y0;
        kept_line.text += (kept_line.text.empty() ? "" : " ") + words[i];
        kept_line.words.push_back(w);
      }
      if (!kept_line.words.empty()) whole.push_back(std::move(kept_line));
    }
    kept.element = words_at(whole, x, y, shown->width, shown->height);
    keep(std::move(kept));
  }
}

ReadClicks found_in(const std::vector<Kept>& kept, std::span<const Request> clicks) {
  ReadClicks out;
  for (const Request& c : clicks) {
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return same_click(k.click, c); });
    if (it != kept.end() && it->element) out.push_back({c.source_ms, *it->element});
  }
  std::sort(out.begin(), out.end(), [](const ReadClick& a, const ReadClick& b) { return a.source_ms < b.source_ms; });
  return out;
}

}  // namespace

ReadClicks read_kept_with(const std::filesystem::path& recording_folder, std::span<const feed::FeedSource> sources,
                          std::span<const Request> clicks, const CancelFlag& cancel) {
  return read_kept_with(recording_folder, sources, clicks, cancel, [] { return platform::text::open_text_recognizer(); });
}

ReadClicks read_kept_with(const std::filesystem::path& recording_folder, std::span<const feed::FeedSource> sources,
                          std::span<const Request> clicks, const CancelFlag& cancel, const OpenRecognizer& open) {
  const std::filesystem::path file = recording_folder / kKeptFile;
  std::vector<Kept> kept = read_kept(file);
  std::vector<Request> unread;
  for (const Request& c : clicks)
    if (std::none_of(kept.begin(), kept.end(), [&](const Kept& k) { return same_click(k.click, c); }))
      unread.push_back(c);
  if (!unread.empty()) {
    auto recognizer = open();
    if (!recognizer) {
      log::line("editor", "clicks without an element are not read (" + recognizer.error().to_string() + ")");
      return found_in(kept, clicks);
    }
    // Each click is kept as it is read: a reading is slow beside the
    // person's work, and one the program's end cuts off keeps what it read.
    read_each(sources, unread, **recognizer, cancel, [&](Kept k) {
      kept.push_back(std::move(k));
      if (kept.size() > kMaxClicks) kept.erase(kept.begin(), kept.end() - kMaxClicks);
      write_kept(file, kept);
    });
  }
  return found_in(kept, clicks);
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
  // What was read before is had at once (a small file): only the clicks
  // still unread wait for the thread, which reads them after a frame.
  found_ = found_in(read_kept(recording.folder / kKeptFile), requests);
  fresh_ = !found_.empty();
  // One recognition cannot be cut short: the quit gives the reading its
  // bound and then leaves it (what it read so far is kept click by click).
  jobs_ = std::make_unique<WindowJobs>();
  answer_ = std::make_shared<std::optional<ReadClicks>>();
  job_ = jobs_->start(
      "read-clicks", AtQuit::Abandon,
      [folder = recording.folder, sources = std::move(sources), requests = std::move(requests)](const CancelFlag& cancel) {
        // Reading waits for whatever the person is doing.
        give_way_to_the_window();
        held_frames::hold_step("read-clicks");  // a test hook, off unless set
        return read_kept_with(folder, sources, requests, cancel);
      },
      [answer = answer_](ReadClicks read) { *answer = std::move(read); });
  if (!job_) {
    jobs_.reset();
    answer_.reset();
  }
}

bool Reading::collect() {
  const bool kept_came = std::exchange(fresh_, false);
  if (!jobs_) return kept_came;
  jobs_->answer_ready();
  if (!*answer_) return kept_came;
  found_ = std::move(**answer_);
  answer_.reset();
  job_ = WindowJob();
  jobs_.reset();
  return kept_came || !found_.empty();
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
