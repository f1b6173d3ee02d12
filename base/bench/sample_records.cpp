#include "base/bench/sample_records.h"

#include "base/src/json/record.h"

namespace palvoro::json_sample {

constexpr auto kMode = json::enumeration<Mode>("Mode", {"auto", "follow", "fixed"});
PV_JSON_IMPL(Mode, kMode)

constexpr auto kRect = json::record<Rect>("Rect", json::req("x", &Rect::x), json::req("y", &Rect::y),
                                          json::req("w", &Rect::w), json::req("h", &Rect::h));
PV_JSON_IMPL(Rect, kRect)

constexpr auto kItem = json::record<Item>("Item",                                  //
                                          json::req("id", &Item::id),              //
                                          json::req("startMs", &Item::start_ms),   //
                                          json::req("endMs", &Item::end_ms),       //
                                          json::def("level", &Item::level),        //
                                          json::def("mode", &Item::mode),          //
                                          json::opt("note", &Item::note).skip_if_none(),
                                          json::def("spots", &Item::spots),  //
                                          json::def("color", &Item::color),  //
                                          json::def("hidden", &Item::hidden));
PV_JSON_IMPL(Item, kItem)

constexpr auto kBack = json::tagged<Back>(
    "Back", "type",  //
    json::alt("solid", json::record<Solid>("Back::Solid", json::req("color", &Solid::color))),
    json::alt("image", json::record<Image>("Back::Image", json::req("path", &Image::path), json::def("blur", &Image::blur))));
PV_JSON_IMPL(Back, kBack)

constexpr auto kDoc = json::record<Doc>("Doc", json::req("version", &Doc::version), json::def("title", &Doc::title),
                                        json::def("items", &Doc::items), json::def("backs", &Doc::backs));
PV_JSON_IMPL(Doc, kDoc)

std::string make_document(std::size_t bytes) {
  Doc d;
  d.title = "A long recording";
  std::string out;
  for (std::uint64_t i = 0;; ++i) {
    Item it;
    it.id = i;
    it.start_ms = static_cast<double>(i) * 1234.5;
    it.end_ms = it.start_ms + 800.25;
    it.level = 1.5f + static_cast<float>(i % 7) * 0.1f;
    it.mode = static_cast<Mode>(i % 3);
    if (i % 2) it.note = "zoom on the save button " + std::to_string(i);
    it.spots = {Rect{0.1, 0.2, 0.3, 0.4}, Rect{0.5, 0.5, 0.25, 0.125}};
    d.items.push_back(std::move(it));
    if (i % 10 == 0) {
      if (i % 20) {
        d.backs.emplace_back(Solid{{0.1f, 0.2f, 0.3f, 1.0f}});
      } else {
        d.backs.emplace_back(Image{"wallpapers/dunes-" + std::to_string(i) + ".jpg", 4.0f});
      }
    }
    if (i % 256 == 255) {
      out = json::to_pretty(d);
      if (out.size() >= bytes) return out;
    }
  }
}

}  // namespace palvoro::json_sample
