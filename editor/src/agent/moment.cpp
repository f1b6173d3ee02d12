// Readers and writers of the time anchors.

#include "editor/src/agent/moment.h"

#include "base/src/json/record.h"

namespace palvoro::agents {

namespace json = palvoro::json;

constexpr auto kNamed = json::enumeration<Named>("Named", {"start", "end", "playhead"});
PV_JSON_IMPL(Named, kNamed)

namespace {

bool is_number(json::Kind k) { return k == json::Kind::Unsigned || k == json::Kind::Negative || k == json::Kind::Float; }

// A whole number of 0 or more, as signed or unsigned JSON integers give it.
Status read_count(json::In in, std::uint64_t& out) {
  if (in.kind() != json::Kind::Unsigned) return tl::unexpected(in.invalid_type("u64"));
  out = in.as_unsigned();
  return ok();
}

struct CountCodec {
  static Status read(json::In in, std::uint64_t& out) { return read_count(in, out); }
  static json::OValue write(const std::uint64_t& v, const json::WriteOpts&) { return json::OValue(v); }
};

// Keys other than the form's own two are ignored.
constexpr auto kClick = json::record<Moment::Click>("Click", json::req("click", &Moment::Click::click).with<CountCodec>(),
                                                    json::def("offset", &Moment::Click::offset));
constexpr auto kWord = json::record<Moment::Word>("Word", json::req("word", &Moment::Word::word).with<CountCodec>(),
                                                  json::def("offset", &Moment::Word::offset));
constexpr auto kMarker = json::record<Moment::Marker>("Marker", json::req("marker", &Moment::Marker::marker),
                                                      json::def("offset", &Moment::Marker::offset));
constexpr auto kSlide = json::record<Moment::Slide>("Slide", json::req("slide", &Moment::Slide::slide).with<CountCodec>(),
                                                    json::def("offset", &Moment::Slide::offset));

// One object form: only an object reads, never the positional form.
template <class Form, class Desc>
auto object_form(Moment& out, const Desc& desc) {
  return [&out, &desc](json::In in) -> Status {
    if (in.kind() != json::Kind::Object) return tl::unexpected(in.invalid_type("map"));
    Form f{};
    PV_TRY(json::read_keyed(in, f, desc));
    out.at = std::move(f);
    return ok();
  };
}

template <class Form, class Desc>
json::OValue write_form(const Form& f, const Desc& desc, const json::WriteOpts& o) {
  json::OValue obj = json::write_with(desc, f, o);
  if (f.offset == 0) obj.erase("offset");
  return obj;
}

}  // namespace

Status json_read(json::In in, MarkerRef& out) {
  return json::read_untagged(
      in, "MarkerRef",
      [&](json::In v) -> Status {
        std::uint64_t id = 0;
        PV_TRY(read_count(v, id));
        out.ref = id;
        return ok();
      },
      [&](json::In v) -> Status {
        if (v.kind() != json::Kind::String) return tl::unexpected(v.invalid_type("a string"));
        out.ref = std::string(v.string());
        return ok();
      });
}

json::OValue json_write(const MarkerRef& v, const json::WriteOpts&) {
  if (const auto* id = std::get_if<std::uint64_t>(&v.ref)) return json::OValue(*id);
  return json::OValue(std::get<std::string>(v.ref));
}

Status json_read(json::In in, Moment& out) {
  return json::read_untagged(
      in, "Moment",
      [&](json::In v) -> Status {
        if (!is_number(v.kind())) return tl::unexpected(v.invalid_type("f64"));
        out.at = v.as_number();
        return ok();
      },
      [&](json::In v) -> Status {
        Named n{};
        PV_TRY(json::read_with(kNamed, v, n));
        out.at = n;
        return ok();
      },
      object_form<Moment::Click>(out, kClick), object_form<Moment::Word>(out, kWord),
      object_form<Moment::Marker>(out, kMarker), object_form<Moment::Slide>(out, kSlide));
}

json::OValue json_write(const Moment& v, const json::WriteOpts& o) {
  switch (v.at.index()) {
    case 0:
      return json::json_write(std::get<double>(v.at), o);
    case 1:
      return json::write_with(kNamed, std::get<Named>(v.at), o);
    case 2:
      return write_form(std::get<Moment::Click>(v.at), kClick, o);
    case 3:
      return write_form(std::get<Moment::Word>(v.at), kWord, o);
    case 4:
      return write_form(std::get<Moment::Marker>(v.at), kMarker, o);
    default:
      return write_form(std::get<Moment::Slide>(v.at), kSlide, o);
  }
}

Status json_read(json::In in, CalloutSize& out) {
  return json::read_untagged(
      in, "CalloutSize",
      [&](json::In v) -> Status {
        if (!is_number(v.kind())) return tl::unexpected(v.invalid_type("f64"));
        out.size = v.as_number();
        return ok();
      },
      [&](json::In v) -> Status {
        if (v.kind() != json::Kind::String) return tl::unexpected(v.invalid_type("a string"));
        out.size = std::string(v.string());
        return ok();
      });
}

json::OValue json_write(const CalloutSize& v, const json::WriteOpts& o) {
  if (const auto* d = std::get_if<double>(&v.size)) return json::json_write(*d, o);
  return json::OValue(std::get<std::string>(v.size));
}

}  // namespace palvoro::agents
