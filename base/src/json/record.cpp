// Readers and writers of the built-in kinds.

#include "base/src/json/record.h"

#include <charconv>
#include <cmath>

namespace palvoro::json {

Status json_read(In in, bool& out) {
  if (in.kind() != Kind::Bool) return tl::unexpected(in.invalid_type("a boolean"));
  out = in.as_bool();
  return ok();
}

Status json_read(In in, std::string& out) {
  if (in.kind() != Kind::String) return tl::unexpected(in.invalid_type("a string"));
  out = in.take_string();
  return ok();
}

Status json_read(In in, std::filesystem::path& out) {
  if (in.kind() != Kind::String) return tl::unexpected(in.invalid_type("path string"));
  out = std::filesystem::path(in.take_string());
  return ok();
}

static bool is_number(Kind k) { return k == Kind::Unsigned || k == Kind::Negative || k == Kind::Float; }

Status json_read(In in, float& out) {
  if (!is_number(in.kind())) return tl::unexpected(in.invalid_type("f32"));
  const double d = in.as_number();
  // Halfway between the largest float and the next power of two: anything at
  // or beyond it would round to infinity, which no file may hold, so it is
  // refused like an integer too large for its field.
  static const double beyond = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  if (!(std::abs(d) < beyond)) return tl::unexpected(in.invalid_value("f32"));
  out = static_cast<float>(d);
  return ok();
}

Status json_read(In in, double& out) {
  if (!is_number(in.kind())) return tl::unexpected(in.invalid_type("f64"));
  out = in.as_number();
  return ok();
}

Status json_read(In in, Value& out) {
  out = in.to_value();
  return ok();
}

OValue json_write(bool v, const WriteOpts&) { return OValue(v); }
OValue json_write(const std::string& v, const WriteOpts&) { return OValue(v); }
OValue json_write(const std::filesystem::path& v, const WriteOpts&) { return OValue(v.string()); }

OValue json_write(double v, const WriteOpts& o) {
  if (!std::isfinite(v)) {
    if (!o.finite_only) return OValue(nullptr);
    if (std::isnan(v)) return OValue(0.0);
    return OValue(v > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max());
  }
  return OValue(v);
}

OValue json_write(float v, const WriteOpts& o) {
  if (!std::isfinite(v)) {
    if (!o.finite_only) return OValue(nullptr);
    if (std::isnan(v)) return OValue(0.0);
    v = v > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
  }
  if (o.widen_f32) return OValue(static_cast<double>(v));
  // The shortest decimal that reads back to the same f32, carried as the
  // double nearest to it, so that the writer prints that decimal.
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  double d = v;
  if (ec == std::errc()) std::from_chars(buf, p, d);
  return OValue(d);
}

OValue json_write(const Value& v, const WriteOpts&) { return ordered(v); }

Error too_long(In array, std::size_t first_extra) {
  if (array.from_text() && first_extra < array.size()) return array.at(first_extra).fail_at_start("trailing characters");
  if (array.mode() == In::Mode::Buffered) {
    return array.invalid_length(array.size(), std::to_string(first_extra) +
                                                  (first_extra == 1 ? " element in sequence" : " elements in sequence"));
  }
  return array.invalid_length(array.size(), "fewer elements in array");
}

Status read_enum_name(In in, const std::string_view* names, std::size_t n, bool by_index,
                      FunctionRef<bool(std::string_view, std::size_t&)> lookup, std::size_t& index) {
  switch (in.kind()) {
    case Kind::String: {
      std::string_view name = in.string();
      if (!lookup(name, index)) return tl::unexpected(in.fail(msg_unknown_variant(name, names, n)));
      return ok();
    }
    case Kind::Object: {
      if (in.size() != 1) {
        if (in.from_text()) return tl::unexpected(in.fail_at_start("expected value"));
        return tl::unexpected(in.invalid_value("map with a single key"));
      }
      PV_TRY(in.for_each_member([&](std::string_view key, In value, std::size_t member) -> Status {
        if (!lookup(key, index)) return tl::unexpected(in.fail_at_key(member, msg_unknown_variant(key, names, n)));
        // Content taken in whole before being read also accepts `{}` as the unit.
        const bool unit = value.is_null() || (value.mode() == In::Mode::Buffered && value.kind() == Kind::Object &&
                                              value.size() == 0);
        if (!unit) return tl::unexpected(value.invalid_type("unit"));
        return ok();
      }));
      return ok();
    }
    case Kind::Unsigned:
      if (by_index) {
        std::uint64_t i = in.as_unsigned();
        if (i >= n) return tl::unexpected(in.invalid_value("variant index 0 <= i < " + std::to_string(n)));
        index = static_cast<std::size_t>(i);
        return ok();
      }
      [[fallthrough]];
    default:
      if (in.from_text()) return tl::unexpected(in.fail_at_start("expected value"));
      return tl::unexpected(in.invalid_type("string or map"));
  }
}

Status read_tag(In tag, const std::string_view* names, std::size_t n, std::size_t& index) {
  if (tag.kind() != Kind::String) return tl::unexpected(tag.invalid_type("variant identifier"));
  std::string_view name = tag.string();
  for (std::size_t i = 0; i < n; ++i) {
    if (names[i] == name) {
      index = i;
      return ok();
    }
  }
  return tl::unexpected(tag.fail(msg_unknown_variant(name, names, n)));
}

}  // namespace palvoro::json
