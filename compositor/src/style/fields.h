#pragma once
// Implementation helpers of the style records (include only in .cpp files):
// the field-by-field `same` comparison and the direct writer into a sorted
// JSON value, both driven by a record's JSON description, and the reader of
// enumerations whose error lists name spellings that are read but never
// written.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/json/record.h"

namespace palvoro::style_detail {

// Numbers compare by value (0.0 equals -0.0); a number that is not a number
// equals another one only when both have the same bits, so that a style
// holding one still equals an unchanged copy of itself.
inline bool same(float a, float b) { return a == b || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
inline bool same(double a, double b) { return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
inline bool same(const std::string& a, const std::string& b) { return a == b; }
inline bool same(const std::filesystem::path& a, const std::filesystem::path& b) { return a == b; }

template <class T>
  requires(std::is_enum_v<T> || std::is_integral_v<T>)
bool same(T a, T b) {
  return a == b;
}

template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b);
template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b);
template <class T, std::size_t N>
bool same(const std::array<T, N>& a, const std::array<T, N>& b);
template <class... T>
bool same(const std::variant<T...>& a, const std::variant<T...>& b);

// Records of other modules that carry no `same` of their own compare with ==.
template <class T>
  requires(!std::is_arithmetic_v<T> && !std::is_enum_v<T> && requires(const T& x) { x == x; })
bool same(const T& a, const T& b) {
  return a == b;
}

template <class T>
bool same(const std::optional<T>& a, const std::optional<T>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || same(*a, *b);
}

template <class T>
bool same(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

template <class T, std::size_t N>
bool same(const std::array<T, N>& a, const std::array<T, N>& b) {
  for (std::size_t i = 0; i < N; ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

template <class... T>
bool same(const std::variant<T...>& a, const std::variant<T...>& b) {
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        return same(x, std::get<X>(b));
      },
      a);
}

// Compares every field that a record's description names.
template <class Desc, class R>
bool same_fields(const Desc& d, const R& a, const R& b) {
  return std::apply([&](const auto&... f) { return (same(a.*(f.member), b.*(f.member)) && ...); }, d.fields);
}

// Writing straight into a sorted JSON value, without first building the
// declaration-ordered one: the style is written whole on every save and agent
// read. Leaves and records of other modules go through their own writers.

template <class T>
json::Value value_of(const T& v, const json::WriteOpts& o);

template <class T>
json::Value value_of(const std::optional<T>& v, const json::WriteOpts& o) {
  return v ? value_of(*v, o) : json::Value(nullptr);
}

template <class T>
json::Value value_of(const std::vector<T>& v, const json::WriteOpts& o) {
  json::Value a = json::Value::array();
  auto& arr = a.get_ref<json::Value::array_t&>();
  arr.reserve(v.size());
  for (const auto& e : v) arr.push_back(value_of(e, o));
  return a;
}

template <class T, std::size_t N>
json::Value value_of(const std::array<T, N>& v, const json::WriteOpts& o) {
  json::Value a = json::Value::array();
  auto& arr = a.get_ref<json::Value::array_t&>();
  arr.reserve(N);
  for (const auto& e : v) arr.push_back(value_of(e, o));
  return a;
}

// A number that is not finite, as the writers give it (see WriteOpts).
inline json::Value non_finite_value(double d, const json::WriteOpts& o, double max) {
  if (!o.finite_only) return json::Value(nullptr);
  if (std::isnan(d)) return json::Value(0.0);
  return json::Value(d > 0 ? max : -max);
}

template <class T>
json::Value value_of(const T& v, const json::WriteOpts& o) {
  // Plain leaves are made in place: going through the declaration-ordered
  // value and converting it costs a second allocation per leaf.
  if constexpr (std::is_same_v<T, bool>) {
    return json::Value(v);
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_unsigned_v<T>) {
      return json::Value(static_cast<std::uint64_t>(v));
    } else {
      return json::Value(static_cast<std::int64_t>(v));
    }
  } else if constexpr (std::is_same_v<T, double>) {
    return std::isfinite(v) ? json::Value(v) : non_finite_value(v, o, std::numeric_limits<double>::max());
  } else if constexpr (std::is_same_v<T, float>) {
    if (!std::isfinite(v)) return non_finite_value(v, o, std::numeric_limits<float>::max());
    if (o.widen_f32) return json::Value(static_cast<double>(v));
    using json::json_write;
    return json::sorted(json_write(v, o));
  } else if constexpr (std::is_same_v<T, std::string>) {
    return json::Value(v);
  } else if constexpr (requires { style_value(v, o); }) {
    return style_value(v, o);
  } else {
    using json::json_write;
    return json::sorted(json_write(v, o));
  }
}

namespace put_detail {

// Writes field I of a record into a sorted object, at the end when its key
// sorts after every key already there (the usual case, see put_fields).
template <std::size_t I, class Desc, class R>
void put_one(const Desc& d, const R& v, json::Value::object_t& map, const json::WriteOpts& o) {
  const auto& f = std::get<I>(d.fields);
  using F = std::decay_t<decltype(f)>;
  const auto& m = v.*(f.member);
  if (f.skip && f.skip(m)) return;
  if constexpr (std::is_same_v<typename F::Codec, json::DefaultCodec>) {
    map.emplace_hint(map.end(), std::string(f.key), value_of(m, o));
  } else {
    map.emplace_hint(map.end(), std::string(f.key), json::sorted(F::Codec::write(m, o)));
  }
}

template <class Desc, class R>
using PutFn = void (*)(const Desc&, const R&, json::Value::object_t&, const json::WriteOpts&);

template <class Desc, class R, std::size_t... I>
constexpr std::array<PutFn<Desc, R>, sizeof...(I)> make_put_ops(std::index_sequence<I...>) {
  return {&put_one<I, Desc, R>...};
}

template <class Desc, class R>
inline constexpr std::array<PutFn<Desc, R>, Desc::kFields> put_ops =
    make_put_ops<Desc, R>(std::make_index_sequence<Desc::kFields>{});

// The description's fields in the byte order of their keys.
template <class Desc>
std::array<std::size_t, Desc::kFields> key_order(const Desc& d) {
  std::array<std::size_t, Desc::kFields> order{};
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return d.table[a].key < d.table[b].key; });
  return order;
}

}  // namespace put_detail

// Fields are put in the byte order of their keys, each at the end of the
// sorted object: no key comparisons walking the tree, which was most of the
// cost of writing a style.
template <class Desc, class R>
void put_fields(json::Value& obj, const Desc& d, const R& v, const json::WriteOpts& o) {
  auto& map = obj.get_ref<json::Value::object_t&>();
  const auto& ops = put_detail::put_ops<Desc, R>;
  // One description per record type in practice; another one of the same
  // type is sorted on the spot.
  static const Desc* const first = &d;
  static const auto first_order = put_detail::key_order(d);
  if (first == &d) {
    for (std::size_t i : first_order) ops[i](d, v, map, o);
  } else {
    for (std::size_t i : put_detail::key_order(d)) ops[i](d, v, map, o);
  }
}

template <class Desc, class R>
json::Value record_value(const Desc& d, const R& v, const json::WriteOpts& o) {
  json::Value obj = json::Value::object();
  put_fields(obj, d, v, o);
  return obj;
}

template <class Tagged, class V, std::size_t... I>
json::Value tagged_value(const Tagged& t, const V& v, const json::WriteOpts& o, std::index_sequence<I...>) {
  json::Value obj = json::Value::object();
  (void)((v.index() == I ? (obj[std::string(t.tag)] = std::string(std::get<I>(t.alts).tag_value),
                            put_fields(obj, std::get<I>(t.alts).desc, std::get<I>(v), o), true)
                         : false) ||
         ...);
  return obj;
}

template <class Tagged, class V>
json::Value tagged_value(const Tagged& t, const V& v, const json::WriteOpts& o) {
  return tagged_value(t, v, o, std::make_index_sequence<std::variant_size_v<V>>{});
}

// An enumeration read by name whose unknown-variant error lists `listed`:
// every accepted spelling, read-only ones included in their documented places.
template <class E, std::size_t L>
Status read_listed_enum(json::In in, E& out, const std::array<std::pair<std::string_view, E>, L>& listed) {
  std::array<std::string_view, L> names{};
  for (std::size_t i = 0; i < L; ++i) names[i] = listed[i].first;
  std::size_t index = 0;
  PV_TRY(json::read_enum_name(in, names.data(), L, false,
                              [&](std::string_view n, std::size_t& idx) {
                                for (const auto& [name, value] : listed) {
                                  if (name == n) {
                                    idx = static_cast<std::size_t>(value);
                                    return true;
                                  }
                                }
                                return false;
                              },
                              index));
  out = static_cast<E>(index);
  return ok();
}

}  // namespace palvoro::style_detail

// Defines the reader, writer, `same` and `style_value` declared by
// PV_STYLE(Type) from a record description; put it in the type's namespace.
#define PV_STYLE_IMPL(Type, desc)                                                            \
  PV_JSON_IMPL(Type, desc)                                                                   \
  bool same(const Type& a, const Type& b) { return ::palvoro::style_detail::same_fields(desc, a, b); } \
  ::palvoro::json::Value style_value(const Type& v, const ::palvoro::json::WriteOpts& o) {   \
    return ::palvoro::style_detail::record_value(desc, v, o);                                \
  }

// Defines the reader, writer and `style_value` declared by PV_STYLE_ENUM(Type)
// from an enumeration description.
#define PV_STYLE_ENUM_IMPL(Type, desc)                                                   \
  PV_JSON_IMPL(Type, desc)                                                               \
  ::palvoro::json::Value style_value(Type v, const ::palvoro::json::WriteOpts&) {        \
    return ::palvoro::json::Value(std::string(desc.name_of(v)));                         \
  }
