#include "project/src/slides/slide.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/src/json/record.h"
#include "base/src/unicode.h"
#include "project/src/slides/fitting.h"

namespace palvoro {

constexpr auto kSlideTemplate = json::enumeration<SlideTemplate>(
    "SlideTemplate", {"title", "points", "bigNumber", "image", "textImage", "endCard", "beforeAfter", "page", "blank"});
PV_JSON_IMPL(SlideTemplate, kSlideTemplate)
constexpr auto kSlideTheme =
    json::enumeration<SlideTheme>("SlideTheme", {"paper", "stage", "vovozez", "minimal", "midnight", "bold"})
        .read_also("apricot", SlideTheme::Vovozez);
PV_JSON_IMPL(SlideTheme, kSlideTheme)
constexpr auto kWordsIn = json::enumeration<WordsIn>("WordsIn", {"together", "byLine", "byWord"});
PV_JSON_IMPL(WordsIn, kWordsIn)
constexpr auto kSlideAlign = json::enumeration<SlideAlign>("SlideAlign", {"left", "centre"});
PV_JSON_IMPL(SlideAlign, kSlideAlign)
constexpr auto kSlideBackdrop = json::enumeration<SlideBackdrop>("SlideBackdrop", {"theme", "video"});
PV_JSON_IMPL(SlideBackdrop, kSlideBackdrop)
constexpr std::string_view kSlidePartNames[] = {"logo", "title", "body", "bar", "picture", "points"};
constexpr auto kSlidePart = json::enumeration<SlidePart>("SlidePart", kSlidePartNames);
PV_JSON_IMPL(SlidePart, kSlidePart)
constexpr auto kPictureSide = json::enumeration<PictureSide>("PictureSide", {"before", "after"});
PV_JSON_IMPL(PictureSide, kPictureSide)

// Unknown keys are skipped, as every other slide record does.
constexpr auto kSlideStep = json::record<SlideStep>("SlideStep", json::req("sequence", &SlideStep::sequence));
PV_JSON_IMPL(SlideStep, kSlideStep)

constexpr auto kDeckPage = json::record<DeckPage>("DeckPage",                        //
                                                  json::req("deck", &DeckPage::deck),  //
                                                  json::req("name", &DeckPage::name),  //
                                                  json::req("page", &DeckPage::page).with<json::UsizeCodec>());
PV_JSON_IMPL(DeckPage, kDeckPage)

Status json_read(json::In in, MovedParts& out) {
  out.offsets.clear();
  if (in.is_null()) return ok();
  if (in.kind() != json::Kind::Object) return tl::unexpected(in.invalid_type("a map"));
  return in.for_each_member([&](std::string_view key, json::In value, std::size_t index) -> Status {
    auto it = std::find(std::begin(kSlidePartNames), std::end(kSlidePartNames), key);
    if (it == std::end(kSlidePartNames)) {
      return tl::unexpected(in.fail_at_key(index, json::msg_unknown_variant(key, kSlidePartNames, std::size(kSlidePartNames))));
    }
    std::array<double, 2> offset{};
    PV_TRY(json::json_read(value, offset));
    out.offsets.insert_or_assign(static_cast<SlidePart>(it - std::begin(kSlidePartNames)), offset);
    return ok();
  });
}

json::OValue json_write(const MovedParts& v, const json::WriteOpts& o) {
  json::OValue obj = json::OValue::object();
  for (const auto& [part, offset] : v.offsets) {
    obj[std::string(kSlidePartNames[static_cast<std::size_t>(part)])] = json::json_write(offset, o);
  }
  return obj;
}

namespace {

// A key of the element cues: the decimal text of an element id. Keys that
// hold some other number say what that number is.
tl::expected<std::uint64_t, std::string> element_cue_key(std::string_view key) {
  const std::string not_a_number = "invalid value: expected key to be a number in quotes";
  if (key.empty() || !(key[0] == '-' || (key[0] >= '0' && key[0] <= '9'))) return tl::unexpected(not_a_number);
  // The number at the start of the key, by the grammar of JSON numbers.
  std::size_t pos = key[0] == '-' ? 1 : 0;
  const std::size_t digits_from = pos;
  auto digits = [&] {
    const std::size_t from = pos;
    while (pos < key.size() && key[pos] >= '0' && key[pos] <= '9') ++pos;
    return pos - from;
  };
  if (pos < key.size() && key[pos] == '0') {
    ++pos;
  } else if (digits() == 0) {
    return tl::unexpected(not_a_number);
  }
  const std::size_t int_end = pos;
  bool is_float = false;
  if (pos < key.size() && key[pos] == '.') {
    ++pos;
    if (digits() == 0) return tl::unexpected(not_a_number);
    is_float = true;
  }
  if (pos < key.size() && (key[pos] == 'e' || key[pos] == 'E')) {
    ++pos;
    if (pos < key.size() && (key[pos] == '+' || key[pos] == '-')) ++pos;
    if (digits() == 0) return tl::unexpected(not_a_number);
    is_float = true;
  }
  if (pos != key.size()) return tl::unexpected(not_a_number);
  const std::string_view number = key.substr(0, pos);
  const bool negative = key[0] == '-';
  std::uint64_t magnitude = 0;
  const auto [end, ec] = std::from_chars(key.data() + digits_from, key.data() + int_end, magnitude);
  const bool fits = ec == std::errc() && end == key.data() + int_end;
  if (!is_float && fits && !negative) return magnitude;
  if (!is_float && fits && negative && magnitude != 0 &&
      magnitude <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1) {
    const auto value = static_cast<std::int64_t>(0 - magnitude);
    return tl::unexpected("invalid value: integer `" + std::to_string(value) + "`, expected u64");
  }
  // Fractions, exponents, minus zero and integers too large for 64 bits are
  // read as floating point numbers.
  const double value = std::strtod(std::string(number).c_str(), nullptr);
  return tl::unexpected("invalid type: floating point `" + json::describe_float(value) + "`, expected u64");
}

}  // namespace

Status json_read(json::In in, ElementCues& out) {
  out.cues.clear();
  if (in.is_null()) return ok();
  if (in.kind() != json::Kind::Object) return tl::unexpected(in.invalid_type("a map"));
  return in.for_each_member([&](std::string_view key, json::In value, std::size_t index) -> Status {
    auto id = element_cue_key(key);
    if (!id) return tl::unexpected(in.fail_at_key(index, std::move(id.error())));
    double cue = 0;
    PV_TRY(json::json_read(value, cue));
    out.cues.insert_or_assign(*id, cue);
    return ok();
  });
}

json::OValue json_write(const ElementCues& v, const json::WriteOpts& o) {
  json::OValue obj = json::OValue::object();
  for (const auto& [id, cue] : v.cues) obj[std::to_string(id)] = json::json_write(cue, o);
  return obj;
}

namespace {
bool is_true(const bool& b) { return b; }
bool is_fill(const PictureFit& f) { return f == PictureFit::Fill; }
bool is_inherit(const SlideLogo& l) { return l.mode == SlideLogoMode::Inherit; }
bool no_overrides(const LogoOverrides& o) { return o.is_empty(); }
bool is_by_line(const WordsIn& w) { return w == WordsIn::ByLine; }
bool is_theme(const SlideBackdrop& b) { return b == SlideBackdrop::Theme; }
bool no_moved(const MovedParts& m) { return m.offsets.empty(); }
bool no_cues(const ElementCues& c) { return c.cues.empty(); }
}  // namespace

constexpr auto kSlideItem = json::record<SlideItem>(
    "SlideItem",                                                   //
    json::req("id", &SlideItem::id),                               //
    json::def("template", &SlideItem::template_),                  //
    json::def("step", &SlideItem::step).skip_if_none(),            //
    json::def("title", &SlideItem::title).skip_if_empty(),         //
    json::def("body", &SlideItem::body).skip_if_empty(),           //
    json::def("points", &SlideItem::points).skip_if_empty(),       //
    json::def("image", &SlideItem::image).skip_if_none(),          //
    json::def("afterImage", &SlideItem::after_image).skip_if_none(),
    json::def("afterFit", &SlideItem::after_fit).skip_if(is_fill),  //
    json::def("logo", &SlideItem::logo).skip_if(is_inherit),        //
    json::def("logoOverrides", &SlideItem::logo_overrides).skip_if(no_overrides),
    json::def("legacyLogoReading", &SlideItem::legacy_logo_reading).skip_if(json::is_false),
    json::def("build", &SlideItem::build).skip_if(is_true),         //
    json::def("fixedLength", &SlideItem::fixed_length).skip_if(json::is_false),
    json::def("camera", &SlideItem::camera).skip_if_none(),         //
    json::def("theme", &SlideItem::theme).skip_if_none(),           //
    json::def("wordsIn", &SlideItem::words_in).skip_if(is_by_line),  //
    json::def("align", &SlideItem::align).skip_if_none(),           //
    json::def("fit", &SlideItem::fit).skip_if(is_fill),             //
    json::def("backdrop", &SlideItem::backdrop).skip_if(is_theme),  //
    json::def("deck", &SlideItem::deck).skip_if_none(),             //
    json::def("moved", &SlideItem::moved).skip_if(no_moved),        //
    json::def("elements", &SlideItem::elements).skip_if_empty(),    //
    json::def("hiddenSharedElements", &SlideItem::hidden_shared_elements).skip_if_empty(),
    json::def("elementCues", &SlideItem::element_cues).skip_if(no_cues));
PV_JSON_IMPL(SlideItem, kSlideItem)

namespace {

constexpr std::uint64_t kSharedIdBit = std::uint64_t{1} << 63;

}  // namespace

SlideItem SlideItem::normalized(SlideItem slide) {
  slide.title = std::string(unicode::first_chars(slide.title, 280));
  slide.body = std::string(unicode::first_chars(slide.body, 280));
  if (slide.points.size() > 5) slide.points.resize(5);
  for (auto& p : slide.points) p = std::string(unicode::first_chars(p, 280));
  if (slide.logo.mode == SlideLogoMode::Custom) slide.logo.logo = Logo::normalized(std::move(slide.logo.logo));
  // Overridden sizes go through the same correction when applied; a size
  // that is not a number would be stored unreadably, so it is dropped here.
  if (slide.logo_overrides.size && !std::isfinite(*slide.logo_overrides.size)) slide.logo_overrides.size.reset();
  std::erase_if(slide.element_cues.cues, [](const auto& entry) {
    double v = entry.second;
    return !std::isfinite(v) || v < 0 || v > 3600;
  });
  if (slide.elements.size() > 128) slide.elements.resize(128);
  std::vector<SlideElement> kept;
  kept.reserve(slide.elements.size());
  for (auto& e : slide.elements) {
    if (e.id == 0 || e.id >= kSharedIdBit) continue;
    bool repeated = std::any_of(kept.begin(), kept.end(), [&](const SlideElement& k) { return k.id == e.id; });
    if (repeated) continue;
    kept.push_back(std::move(e));
  }
  for (auto& e : kept) e = SlideElement::normalized(std::move(e));
  slide.elements = std::move(kept);
  for (auto it = slide.moved.offsets.begin(); it != slide.moved.offsets.end();) {
    for (auto& v : it->second) v = std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
    if (std::abs(it->second[0]) <= 1e-5 && std::abs(it->second[1]) <= 1e-5) {
      it = slide.moved.offsets.erase(it);
    } else {
      ++it;
    }
  }
  return slide;
}

std::uint64_t SlideItem::reading_words(const SlideItem& slide) {
  double words = 0;
  switch (slide.template_) {
    case SlideTemplate::Title:
    case SlideTemplate::BigNumber:
    case SlideTemplate::TextImage:
    case SlideTemplate::EndCard:
    case SlideTemplate::BeforeAfter:
      words = slides::reading_words(slide.title) + slides::reading_words(slide.body);
      break;
    case SlideTemplate::Points:
      words = slides::reading_words(slide.title);
      for (const auto& p : slide.points) words += slides::reading_words(p);
      break;
    case SlideTemplate::Image:
      words = slides::reading_words(slide.body);
      break;
    case SlideTemplate::Page:
    case SlideTemplate::Blank:
      break;
  }
  return static_cast<std::uint64_t>(std::ceil(words));
}

double SlideItem::reading_ms(const SlideItem& slide) {
  if (slide.template_ == SlideTemplate::Page) return 5000;
  double words = static_cast<double>(reading_words(slide));
  const auto t = slide.template_;
  bool shows_picture = (t == SlideTemplate::Image || t == SlideTemplate::TextImage || t == SlideTemplate::EndCard ||
                        t == SlideTemplate::BeforeAfter) &&
                       slide.image.has_value();
  if (shows_picture || (t == SlideTemplate::EndCard && slide.legacy_logo_reading)) words += 4;
  if (t == SlideTemplate::BeforeAfter && slide.after_image) words += 4;
  double extra = 0;
  if (t == SlideTemplate::Points && slide.build) {
    for (const auto& p : slide.points) {
      if (!unicode::trim(p).empty()) extra += 450;
    }
  }
  return std::clamp(words * 320 + 1500 + extra, 2500.0, 3600000.0);
}

void SlideItem::set_moved(SlidePart part, double dx, double dy) {
  auto fix = [](double v) { return std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0; };
  dx = fix(dx);
  dy = fix(dy);
  if (std::abs(dx) <= 1e-5 && std::abs(dy) <= 1e-5) {
    moved.offsets.erase(part);
  } else {
    moved.offsets.insert_or_assign(part, std::array<double, 2>{dx, dy});
  }
}

}  // namespace palvoro
