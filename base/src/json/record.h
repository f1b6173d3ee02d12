#pragma once
// Describing records, enumerations and tagged variants once, and reading and
// writing them from that description. Include this only in .cpp files; module
// headers declare readers and writers with PV_JSON(Type) from json.h.
//
//   constexpr auto kZoom = json::record<ZoomItem>("ZoomItem",
//       json::req("id", &ZoomItem::id),
//       json::def("level", &ZoomItem::level),
//       json::opt("note", &ZoomItem::note).skip_if_none());
//   PV_JSON_IMPL(ZoomItem, kZoom)
//
// Keyed form: keys matched exactly, unknown keys skipped (or refused), a key
// met twice refused, absent keys take their default. Positional form: an
// array of the fields in declaration order.

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/src/json/json.h"

namespace palvoro::json {

// ---------------------------------------------------------------------------
// Built-in kinds. Declared first so that the templates below find each other.

Status json_read(In in, bool& out);
Status json_read(In in, std::string& out);
Status json_read(In in, std::filesystem::path& out);
Status json_read(In in, float& out);
Status json_read(In in, double& out);
Status json_read(In in, Value& out);
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
Status json_read(In in, I& out);
template <class T>
Status json_read(In in, std::vector<T>& out);
template <class T>
Status json_read(In in, std::optional<T>& out);
template <class T, std::size_t N>
Status json_read(In in, std::array<T, N>& out);
template <class T>
Status json_read(In in, std::map<std::string, T, std::less<>>& out);
template <class A, class B>
Status json_read(In in, std::pair<A, B>& out);
template <class T>
Status json_read(In in, Clearable<T>& out);

OValue json_write(bool v, const WriteOpts&);
OValue json_write(const std::string& v, const WriteOpts&);
OValue json_write(const std::filesystem::path& v, const WriteOpts&);
OValue json_write(float v, const WriteOpts& o);
OValue json_write(double v, const WriteOpts& o);
OValue json_write(const Value& v, const WriteOpts&);
template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
OValue json_write(I v, const WriteOpts&);
template <class T>
OValue json_write(const std::vector<T>& v, const WriteOpts& o);
template <class T>
OValue json_write(const std::optional<T>& v, const WriteOpts& o);
template <class T, std::size_t N>
OValue json_write(const std::array<T, N>& v, const WriteOpts& o);
template <class T>
OValue json_write(const std::map<std::string, T, std::less<>>& v, const WriteOpts& o);
template <class A, class B>
OValue json_write(const std::pair<A, B>& v, const WriteOpts& o);
template <class T>
OValue json_write(const Clearable<T>& v, const WriteOpts& o);

// The expected text of an integer type ("u32", "i64", ...).
template <class I>
constexpr std::string_view int_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1:
      return s ? "i8" : "u8";
    case 2:
      return s ? "i16" : "u16";
    case 4:
      return s ? "i32" : "u32";
    default:
      return s ? "i64" : "u64";
  }
}

// An array with more elements than a reader takes: from text the parser's
// "trailing characters"; from a value the length error with "fewer elements
// in array"; from a buffered value the length error with the count taken.
Error too_long(In array, std::size_t first_extra);

template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int>>
Status json_read(In in, I& out) {
  switch (in.kind()) {
    case Kind::Unsigned: {
      std::uint64_t u = in.as_unsigned();
      if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return tl::unexpected(in.invalid_value(int_name<I>()));
      out = static_cast<I>(u);
      return ok();
    }
    case Kind::Negative: {
      std::int64_t i = in.as_negative();
      if constexpr (std::is_unsigned_v<I>) {
        return tl::unexpected(in.invalid_value(int_name<I>()));
      } else {
        if (i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) return tl::unexpected(in.invalid_value(int_name<I>()));
        out = static_cast<I>(i);
        return ok();
      }
    }
    default:
      return tl::unexpected(in.invalid_type(int_name<I>()));
  }
}

template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int>>
OValue json_write(I v, const WriteOpts&) {
  if constexpr (std::is_unsigned_v<I>) {
    return OValue(static_cast<std::uint64_t>(v));
  } else {
    return OValue(static_cast<std::int64_t>(v));
  }
}

template <class T>
Status json_read(In in, std::vector<T>& out) {
  if (in.kind() != Kind::Array) return tl::unexpected(in.invalid_type("a sequence"));
  std::size_t n = in.size();
  out.clear();
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.emplace_back();
    PV_TRY(json_read(in.at(i), out.back()));
  }
  return ok();
}

template <class T>
OValue json_write(const std::vector<T>& v, const WriteOpts& o) {
  OValue a = OValue::array();
  auto& arr = a.get_ref<OValue::array_t&>();
  arr.reserve(v.size());
  for (const auto& e : v) arr.push_back(json_write(e, o));
  return a;
}

template <class T>
Status json_read(In in, std::optional<T>& out) {
  if (in.is_null()) {
    out.reset();
    return ok();
  }
  out.emplace();
  return json_read(in, *out);
}

template <class T>
OValue json_write(const std::optional<T>& v, const WriteOpts& o) {
  if (!v) return OValue(nullptr);
  return json_write(*v, o);
}

template <class T, std::size_t N>
Status json_read(In in, std::array<T, N>& out) {
  static const std::string expected = "an array of length " + std::to_string(N);
  if (in.kind() != Kind::Array) return tl::unexpected(in.invalid_type(expected));
  std::size_t n = in.size();
  if (n < N) return tl::unexpected(in.invalid_length(n, expected));
  for (std::size_t i = 0; i < N; ++i) PV_TRY(json_read(in.at(i), out[i]));
  if (n > N) return tl::unexpected(too_long(in, N));
  return ok();
}

template <class T, std::size_t N>
OValue json_write(const std::array<T, N>& v, const WriteOpts& o) {
  OValue a = OValue::array();
  for (const auto& e : v) a.push_back(json_write(e, o));
  return a;
}

template <class T>
Status json_read(In in, std::map<std::string, T, std::less<>>& out) {
  if (in.kind() != Kind::Object) return tl::unexpected(in.invalid_type("a map"));
  out.clear();
  return in.for_each_member([&](std::string_view key, In value, std::size_t) -> Status {
    T v{};
    PV_TRY(json_read(value, v));
    out.insert_or_assign(std::string(key), std::move(v));
    return ok();
  });
}

template <class T>
OValue json_write(const std::map<std::string, T, std::less<>>& v, const WriteOpts& o) {
  OValue obj = OValue::object();
  for (const auto& [k, e] : v) obj[k] = json_write(e, o);
  return obj;
}

template <class A, class B>
Status json_read(In in, std::pair<A, B>& out) {
  constexpr std::string_view expected = "a tuple of size 2";
  if (in.kind() != Kind::Array) return tl::unexpected(in.invalid_type(expected));
  std::size_t n = in.size();
  if (n < 2) return tl::unexpected(in.invalid_length(n, expected));
  PV_TRY(json_read(in.at(0), out.first));
  PV_TRY(json_read(in.at(1), out.second));
  if (n > 2) return tl::unexpected(too_long(in, 2));
  return ok();
}

template <class A, class B>
OValue json_write(const std::pair<A, B>& v, const WriteOpts& o) {
  OValue a = OValue::array();
  a.push_back(json_write(v.first, o));
  a.push_back(json_write(v.second, o));
  return a;
}

// null clears; any other value is read as the setting. (A key left out never
// reaches a reader: the field stays absent.)
template <class T>
Status json_read(In in, Clearable<T>& out) {
  if (in.is_null()) {
    out = Clearable<T>::cleared();
    return ok();
  }
  out.state = Clearable<T>::State::Set;
  return json_read(in, out.value);
}

template <class T>
OValue json_write(const Clearable<T>& v, const WriteOpts& o) {
  if (!v.is_set()) return OValue(nullptr);
  return json_write(v.value, o);
}

// ---------------------------------------------------------------------------
// Untagged choices: the forms are tried in order on the same value and the
// first that reads wins. When none does, their reasons are dropped for one
// message naming the type. Each form is a callable taking the `In` and
// returning a Status.

template <class... Forms>
Status read_untagged(In in, std::string_view name, Forms&&... forms) {
  bool done = false;
  ((done = done || static_cast<bool>(forms(in))), ...);
  if (done) return ok();
  return tl::unexpected(in.fail("data did not match any variant of untagged enum " + std::string(name)));
}

// ---------------------------------------------------------------------------
// Records.

enum class Presence : std::uint8_t {
  Required,  // absent: "missing field" (too short in the positional form)
  Default,   // absent: the field's default
  Optional,  // absent from an object: the default (none); required in the positional form
};

// Reads and writes with the type's own reader and writer.
struct DefaultCodec {
  template <class M>
  static Status read(In in, M& out) {
    return json_read(in, out);
  }
  template <class M>
  static OValue write(const M& v, const WriteOpts& o) {
    return json_write(v, o);
  }
};

// An unsigned integer of machine size (an index, a count), named "usize" in
// messages; the member is any unsigned integer type.
struct UsizeCodec {
  template <class M>
  static Status read(In in, M& out) {
    static_assert(std::is_unsigned_v<M>);
    switch (in.kind()) {
      case Kind::Unsigned:
        if (in.as_unsigned() > std::numeric_limits<M>::max() ||
            in.as_unsigned() > std::numeric_limits<std::size_t>::max()) {
          return tl::unexpected(in.invalid_value("usize"));
        }
        out = static_cast<M>(in.as_unsigned());
        return ok();
      case Kind::Negative:
        return tl::unexpected(in.invalid_value("usize"));
      default:
        return tl::unexpected(in.invalid_type("usize"));
    }
  }
  template <class M>
  static OValue write(const M& v, const WriteOpts& o) {
    return json_write(v, o);
  }
};

// An optional value read and written with codec C: null is none.
template <class C>
struct OptionalCodec {
  template <class M>
  static Status read(In in, std::optional<M>& out) {
    if (in.is_null()) {
      out.reset();
      return ok();
    }
    out.emplace();
    return C::read(in, *out);
  }
  template <class M>
  static OValue write(const std::optional<M>& v, const WriteOpts& o) {
    return v ? C::write(*v, o) : OValue(nullptr);
  }
};

// For skip_if: a flag written only when it is set.
inline bool is_false(const bool& b) { return !b; }

template <class R, class M, class C = DefaultCodec>
struct Field {
  using Record = R;
  using Member = M;
  using Codec = C;

  std::string_view key;
  M R::*member;
  Presence presence = Presence::Default;
  std::string_view alias{};
  bool (*skip)(const M&) = nullptr;  // left out on writing when true
  M (*absent)() = nullptr;           // the value of an absent key, when not the record's default

  // A second key that reads into the same field.
  constexpr Field also(std::string_view second_key) const {
    Field f = *this;
    f.alias = second_key;
    return f;
  }
  constexpr Field skip_if(bool (*pred)(const M&)) const {
    Field f = *this;
    f.skip = pred;
    return f;
  }
  constexpr Field skip_if_none() const {
    Field f = *this;
    f.skip = [](const M& v) { return !v.has_value(); };
    return f;
  }
  constexpr Field skip_if_absent() const {
    Field f = *this;
    f.skip = [](const M& v) { return v.absent(); };
    return f;
  }
  constexpr Field skip_if_empty() const {
    Field f = *this;
    f.skip = [](const M& v) { return v.empty(); };
    return f;
  }
  constexpr Field when_absent(M (*make)()) const {
    Field f = *this;
    f.absent = make;
    return f;
  }
  // Reads and writes this field with a codec of its own.
  template <class C2>
  constexpr Field<R, M, C2> with() const {
    return Field<R, M, C2>{key, member, presence, alias, skip, absent};
  }
};

template <class R, class M>
constexpr Field<R, M> req(std::string_view key, M R::*m) {
  return Field<R, M>{key, m, Presence::Required};
}
template <class R, class M>
constexpr Field<R, M> def(std::string_view key, M R::*m) {
  return Field<R, M>{key, m, Presence::Default};
}
template <class R, class M>
constexpr Field<R, M> opt(std::string_view key, M R::*m) {
  return Field<R, M>{key, m, Presence::Optional};
}

// What reading needs to know of one field without its type: its keys and
// how an absent key is treated.
struct FieldKeys {
  std::string_view key;
  std::string_view alias;
  Presence presence = Presence::Default;
};

template <class R, class... Fs>
struct RecordDesc {
  using Record = R;
  static constexpr std::size_t kFields = sizeof...(Fs);

  std::string_view name;
  std::tuple<Fs...> fields;
  std::array<FieldKeys, kFields> table{};  // fields[i]'s keys at index i
  bool deny_unknown = false;
  bool variant = false;  // a variant's body: "struct variant " in messages
  bool list_aliases = false;  // the unknown-field message names second keys too

  constexpr RecordDesc refuse_unknown() const {
    RecordDesc s = *this;
    s.deny_unknown = true;
    return s;
  }
  constexpr RecordDesc as_variant() const {
    RecordDesc s = *this;
    s.variant = true;
    return s;
  }
  // An unknown key is answered with every accepted key: field by field in
  // declaration order, each field's two keys in byte order.
  constexpr RecordDesc listing_aliases() const {
    RecordDesc s = *this;
    s.list_aliases = true;
    return s;
  }
  std::string unknown_field(std::string_view key) const {
    if (!list_aliases) {
      auto names = keys();
      return msg_unknown_field(key, names.data(), kFields);
    }
    std::array<std::string_view, 2 * kFields> names{};
    std::size_t n = 0;
    for (const FieldKeys& f : table) {
      if (f.alias.empty()) {
        names[n++] = f.key;
      } else {
        names[n++] = f.alias < f.key ? f.alias : f.key;
        names[n++] = f.alias < f.key ? f.key : f.alias;
      }
    }
    return msg_unknown_field(key, names.data(), n);
  }
  std::string expected() const { return (variant ? "struct variant " : "struct ") + std::string(name); }
  std::string count_text() const {
    return expected() + " with " + std::to_string(kFields) + (kFields == 1 ? " element" : " elements");
  }
  std::array<std::string_view, kFields> keys() const {
    std::array<std::string_view, kFields> out{};
    for (std::size_t i = 0; i < kFields; ++i) out[i] = table[i].key;
    return out;
  }
  // The index of the field that `key` names (its key or its second key), or
  // kFields when none does. The first field that matches wins.
  std::size_t find(std::string_view key) const {
    for (std::size_t i = 0; i < kFields; ++i) {
      const FieldKeys& f = table[i];
      if (key == f.key || (!f.alias.empty() && key == f.alias)) return i;
    }
    return kFields;
  }
};

template <class R, class... Fs>
constexpr RecordDesc<R, Fs...> record(std::string_view name, Fs... fs) {
  return RecordDesc<R, Fs...>{name, std::tuple<Fs...>{fs...}, {FieldKeys{fs.key, fs.alias, fs.presence}...}};
}

namespace detail {

// The typed work on one field, as plain functions so that a description's
// fields can be reached by index through a table.
template <std::size_t I, class Desc, class R>
Status read_one(const Desc& s, In v, R& out) {
  const auto& f = std::get<I>(s.fields);
  using F = std::decay_t<decltype(f)>;
  return F::Codec::read(v, out.*(f.member));
}

template <std::size_t I, class Desc, class R>
void fill_absent_one(const Desc& s, R& out) {
  const auto& f = std::get<I>(s.fields);
  if (f.absent) out.*(f.member) = f.absent();
}

template <std::size_t I, class Desc, class R>
void write_one(const Desc& s, const R& v, OValue& obj, const WriteOpts& o) {
  const auto& f = std::get<I>(s.fields);
  using F = std::decay_t<decltype(f)>;
  const auto& m = v.*(f.member);
  if (f.skip && f.skip(m)) return;
  obj[std::string(f.key)] = F::Codec::write(m, o);
}

template <class Desc, class R>
struct FieldOps {
  Status (*read)(const Desc&, In, R&);
  void (*fill_absent)(const Desc&, R&);  // an absent key: the field's `absent` value, if any
  void (*write)(const Desc&, const R&, OValue&, const WriteOpts&);
};

template <class Desc, class R, std::size_t... I>
constexpr std::array<FieldOps<Desc, R>, sizeof...(I)> make_field_ops(std::index_sequence<I...>) {
  return {FieldOps<Desc, R>{&read_one<I, Desc, R>, &fill_absent_one<I, Desc, R>, &write_one<I, Desc, R>}...};
}

// field_ops<Desc, R>[i] works on the description's field i.
template <class Desc, class R>
inline constexpr std::array<FieldOps<Desc, R>, Desc::kFields> field_ops =
    make_field_ops<Desc, R>(std::make_index_sequence<Desc::kFields>{});

}  // namespace detail

// Reads the keyed form into `out` (which holds the record's defaults).
// `skip_key` names a key that belongs to the caller (a variant's tag).
template <class Desc, class R>
Status read_keyed(In in, R& out, const Desc& s, std::string_view skip_key = {}) {
  constexpr std::size_t N = Desc::kFields;
  const auto& ops = detail::field_ops<Desc, R>;
  std::array<bool, N> seen{};
  PV_TRY(in.for_each_member([&](std::string_view key, In value, std::size_t index) -> Status {
    if (!skip_key.empty() && key == skip_key) return ok();
    const std::size_t i = s.find(key);
    if (i == N) {
      if (s.deny_unknown) return tl::unexpected(in.fail_at_key(index, s.unknown_field(key)));
      return ok();
    }
    if (seen[i]) return tl::unexpected(in.fail_at_key(index, msg_duplicate_field(s.table[i].key)));
    seen[i] = true;
    return ops[i].read(s, value, out);
  }));
  for (std::size_t i = 0; i < N; ++i) {
    if (seen[i]) continue;
    if (s.table[i].presence == Presence::Required) return tl::unexpected(in.fail(msg_missing_field(s.table[i].key)));
    ops[i].fill_absent(s, out);
  }
  return ok();
}

// Reads the positional form from the elements of `in` starting at `offset`;
// returns the number of elements taken.
template <class Desc, class R>
Result<std::size_t> read_positional(In in, R& out, const Desc& s, std::size_t offset = 0) {
  constexpr std::size_t N = Desc::kFields;
  const auto& ops = detail::field_ops<Desc, R>;
  const std::size_t n = in.size() > offset ? in.size() - offset : 0;
  for (std::size_t i = 0; i < N; ++i) {
    if (i < n) {
      PV_TRY(ops[i].read(s, in.at(offset + i), out));
    } else if (s.table[i].presence == Presence::Default) {
      ops[i].fill_absent(s, out);
    } else {
      return tl::unexpected(in.invalid_length(i, s.count_text()));
    }
  }
  return std::min(n, N);
}

template <class R, class... Fs>
Status read_with(const RecordDesc<R, Fs...>& s, In in, R& out) {
  out = R{};
  switch (in.kind()) {
    case Kind::Object:
      return read_keyed(in, out, s);
    case Kind::Array: {
      PV_TRY_ASSIGN(std::size_t used, read_positional(in, out, s));
      if (in.size() > used) return tl::unexpected(too_long(in, used));
      return ok();
    }
    default:
      return tl::unexpected(in.invalid_type(s.expected()));
  }
}

template <class Desc, class R>
void write_fields(OValue& obj, const R& v, const Desc& s, const WriteOpts& o) {
  const auto& ops = detail::field_ops<Desc, R>;
  for (std::size_t i = 0; i < Desc::kFields; ++i) ops[i].write(s, v, obj, o);
}

template <class R, class... Fs>
OValue write_with(const RecordDesc<R, Fs...>& s, const R& v, const WriteOpts& o) {
  OValue obj = OValue::object();
  write_fields(obj, v, s, o);
  return obj;
}

// ---------------------------------------------------------------------------
// Enumerations of plain names: a string, or an object with the name as its
// single key and null as its value.

template <class E, std::size_t N, std::size_t A = 0>
struct EnumDesc {
  std::string_view name;
  std::array<std::string_view, N> names;               // in declaration order; index = value
  std::array<std::pair<std::string_view, E>, A> aliases{};  // read, never written
  bool by_index = false;  // an unsigned integer is taken as the variant's index
  bool list_aliases = false;  // the unknown-variant message names the aliases too

  constexpr EnumDesc<E, N, A + 1> read_also(std::string_view alias, E value) const {
    EnumDesc<E, N, A + 1> s{name, names, {}, by_index, list_aliases};
    for (std::size_t i = 0; i < A; ++i) s.aliases[i] = aliases[i];
    s.aliases[A] = {alias, value};
    return s;
  }
  constexpr EnumDesc read_by_index() const {
    EnumDesc s = *this;
    s.by_index = true;
    return s;
  }
  // An unknown name is answered with every accepted spelling: value by value
  // in declaration order, each value's names in byte order.
  constexpr EnumDesc listing_aliases() const {
    EnumDesc s = *this;
    s.list_aliases = true;
    return s;
  }
  constexpr std::array<std::string_view, N + A> listed_names() const {
    std::array<std::string_view, N + A> out{};
    std::size_t k = 0;
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t first = k;
      out[k++] = names[i];
      for (const auto& [a, v] : aliases) {
        if (static_cast<std::size_t>(v) == i) out[k++] = a;
      }
      for (std::size_t x = first + 1; x < k; ++x) {  // a handful of names: insertion sort
        for (std::size_t y = x; y > first && out[y] < out[y - 1]; --y) std::swap(out[y], out[y - 1]);
      }
    }
    return out;
  }
  bool lookup(std::string_view n, E& out) const {
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i] == n) {
        out = static_cast<E>(i);
        return true;
      }
    }
    for (const auto& [a, v] : aliases) {
      if (a == n) {
        out = v;
        return true;
      }
    }
    return false;
  }
  std::string_view name_of(E v) const {
    auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : std::string_view{};
  }
};

// Names listed in declaration order; the enumeration's values must be 0..N-1.
template <class E, std::size_t N>
constexpr EnumDesc<E, N> enumeration(std::string_view name, const std::string_view (&names)[N]) {
  EnumDesc<E, N> s{name, {}};
  for (std::size_t i = 0; i < N; ++i) s.names[i] = names[i];
  return s;
}

// Reads a plain-name enumeration; exposed for readers written by hand.
Status read_enum_name(In in, const std::string_view* names, std::size_t n, bool by_index,
                      FunctionRef<bool(std::string_view, std::size_t&)> lookup, std::size_t& index);

template <class E, std::size_t N, std::size_t A>
Status read_with(const EnumDesc<E, N, A>& s, In in, E& out) {
  std::size_t index = 0;
  const auto listed = s.listed_names();
  const std::string_view* names = s.list_aliases ? listed.data() : s.names.data();
  PV_TRY(read_enum_name(in, names, s.list_aliases ? N + A : N, s.by_index,
                        [&](std::string_view n, std::size_t& idx) {
                          E e{};
                          if (!s.lookup(n, e)) return false;
                          idx = static_cast<std::size_t>(e);
                          return true;
                        },
                        index));
  out = static_cast<E>(index);
  return ok();
}

template <class E, std::size_t N, std::size_t A>
OValue write_with(const EnumDesc<E, N, A>& s, const E& v, const WriteOpts&) {
  return OValue(std::string(s.name_of(v)));
}

// ---------------------------------------------------------------------------
// Internally tagged variants: the tag key names the variant and the variant's
// own keys sit beside it; or an array whose first element is the tag.

template <class RS>
struct Alt {
  std::string_view tag_value;
  RS desc;
};

template <class RS>
constexpr Alt<RS> alt(std::string_view tag_value, RS desc) {
  return Alt<RS>{tag_value, desc.as_variant()};
}

template <class V, class... As>
struct TaggedDesc {
  static constexpr std::size_t kAlts = sizeof...(As);
  std::string_view name;
  std::string_view tag;
  std::tuple<As...> alts;
  std::array<std::string_view, kAlts> tags{};  // alts[i]'s tag value at index i

  const std::array<std::string_view, kAlts>& tag_values() const { return tags; }
};

template <class V, class... As>
constexpr TaggedDesc<V, As...> tagged(std::string_view name, std::string_view tag, As... alts) {
  static_assert(std::variant_size_v<V> == sizeof...(As), "one alternative per variant");
  return TaggedDesc<V, As...>{name, tag, std::tuple<As...>{alts...}, {alts.tag_value...}};
}

// Checks a tag value and finds its variant; exposed for readers written by hand.
Status read_tag(In tag, const std::string_view* names, std::size_t n, std::size_t& index);

// A record whose body also holds a second record merged into it: the second
// record's keys stand beside the first one's in the same object. Only the
// keyed form reads; the outer record's own keys are taken first, then the
// merged record takes those it knows, and a key left over is refused with
// the key alone.
//
//   json::merged(json::record<AddSlide>("Op::AddSlide", ...), &AddSlide::content, kSlideContent)
template <class Own, class R, class M, class MDesc>
struct MergedDesc {
  using Record = R;
  Own own;
  M R::*member;
  MDesc inner;

  constexpr MergedDesc as_variant() const {
    MergedDesc s = *this;
    s.own = own.as_variant();
    return s;
  }
  std::string expected() const { return own.expected(); }
};

template <class Own, class M, class MDesc>
constexpr MergedDesc<Own, typename Own::Record, M, MDesc> merged(Own own, M Own::Record::*member, MDesc inner) {
  return MergedDesc<Own, typename Own::Record, M, MDesc>{own, member, inner};
}

// A variant's body, keyed beside the tag or positional after it.
template <class R, class... Fs>
Status read_variant_body(const RecordDesc<R, Fs...>& desc, In in, R& body, bool positional, std::string_view tag) {
  if (!positional) return read_keyed(in, body, desc, tag);
  PV_TRY_ASSIGN(std::size_t used, read_positional(in, body, desc, 1));
  const std::size_t t = in.size() - 1;
  if (t > used) {
    return tl::unexpected(
        in.invalid_length(t, std::to_string(used) + (used == 1 ? " element in sequence" : " elements in sequence")));
  }
  return ok();
}

template <class Own, class R, class M, class MDesc>
Status read_variant_body(const MergedDesc<Own, R, M, MDesc>& s, In in, R& body, bool positional, std::string_view tag) {
  if (positional) return tl::unexpected(in.invalid_type(s.expected()));
  constexpr std::size_t N = Own::kFields;
  constexpr std::size_t K = MDesc::kFields;
  const auto& own_ops = detail::field_ops<Own, R>;
  const auto& inner_ops = detail::field_ops<MDesc, M>;
  // The outer record's own keys, read as they come.
  std::array<bool, N> seen{};
  PV_TRY(in.for_each_member([&](std::string_view key, In value, std::size_t index) -> Status {
    if (key == tag) return ok();
    const std::size_t i = s.own.find(key);
    if (i == N) return ok();
    if (seen[i]) return tl::unexpected(in.fail_at_key(index, msg_duplicate_field(s.own.table[i].key)));
    seen[i] = true;
    return own_ops[i].read(s.own, value, body);
  }));
  for (std::size_t i = 0; i < N; ++i) {
    if (seen[i]) continue;
    if (s.own.table[i].presence == Presence::Required) return tl::unexpected(in.fail(msg_missing_field(s.own.table[i].key)));
    own_ops[i].fill_absent(s.own, body);
  }
  // Then the merged record takes the keys it knows.
  M& inner = body.*(s.member);
  std::array<bool, K> inner_seen{};
  std::size_t left_index = 0;
  std::string_view left_key;
  bool left = false;
  PV_TRY(in.for_each_member([&](std::string_view key, In value, std::size_t index) -> Status {
    if (key == tag || s.own.find(key) != N) return ok();
    const std::size_t i = s.inner.find(key);
    if (i == K) {
      if (!left) {
        left = true;
        left_key = key;
        left_index = index;
      }
      return ok();
    }
    if (inner_seen[i]) return tl::unexpected(in.fail_at_key(index, msg_duplicate_field(s.inner.table[i].key)));
    inner_seen[i] = true;
    return inner_ops[i].read(s.inner, value, inner);
  }));
  for (std::size_t i = 0; i < K; ++i) {
    if (inner_seen[i]) continue;
    if (s.inner.table[i].presence == Presence::Required) {
      return tl::unexpected(in.fail(msg_missing_field(s.inner.table[i].key)));
    }
    inner_ops[i].fill_absent(s.inner, inner);
  }
  if (left) return tl::unexpected(in.fail_at_key(left_index, msg_unknown_key(left_key)));
  return ok();
}

template <class R, class... Fs>
void write_variant_body(OValue& obj, const R& v, const RecordDesc<R, Fs...>& desc, const WriteOpts& o) {
  write_fields(obj, v, desc, o);
}

template <class Own, class R, class M, class MDesc>
void write_variant_body(OValue& obj, const R& v, const MergedDesc<Own, R, M, MDesc>& s, const WriteOpts& o) {
  write_fields(obj, v, s.own, o);
  write_fields(obj, v.*(s.member), s.inner, o);
}

namespace detail {

// Reads variant I's body, keyed beside the tag or positional after it.
template <std::size_t I, class Tagged, class V>
Status read_alt_one(const Tagged& s, In in, V& out, bool positional) {
  const auto& a = std::get<I>(s.alts);
  out.template emplace<I>();
  return read_variant_body(a.desc, in, std::get<I>(out), positional, s.tag);
}

// Writes the tag and variant I's fields.
template <std::size_t I, class Tagged, class V>
void write_alt_one(const Tagged& s, const V& v, OValue& obj, const WriteOpts& o) {
  const auto& a = std::get<I>(s.alts);
  obj[std::string(s.tag)] = std::string(a.tag_value);
  write_variant_body(obj, std::get<I>(v), a.desc, o);
}

template <class Tagged, class V>
struct AltOps {
  Status (*read)(const Tagged&, In, V&, bool positional);
  void (*write)(const Tagged&, const V&, OValue&, const WriteOpts&);
};

template <class Tagged, class V, std::size_t... I>
constexpr std::array<AltOps<Tagged, V>, sizeof...(I)> make_alt_ops(std::index_sequence<I...>) {
  return {AltOps<Tagged, V>{&read_alt_one<I, Tagged, V>, &write_alt_one<I, Tagged, V>}...};
}

// alt_ops<Tagged, V>[i] works on variant i.
template <class Tagged, class V>
inline constexpr std::array<AltOps<Tagged, V>, Tagged::kAlts> alt_ops =
    make_alt_ops<Tagged, V>(std::make_index_sequence<Tagged::kAlts>{});

}  // namespace detail

template <class V, class... As>
Status read_with(const TaggedDesc<V, As...>& s, In in, V& out) {
  const auto& names = s.tag_values();
  const auto& ops = detail::alt_ops<TaggedDesc<V, As...>, V>;
  std::size_t idx = 0;
  switch (in.kind()) {
    case Kind::Object: {
      In tag = in;
      if (!in.find_member(s.tag, &tag)) return tl::unexpected(in.fail(msg_missing_field(s.tag)));
      if (in.from_text()) {
        // A repeated tag is refused like any repeated key.
        std::size_t count = 0;
        PV_TRY(in.for_each_member([&](std::string_view key, In, std::size_t index) -> Status {
          if (key == s.tag && ++count == 2) return tl::unexpected(in.fail_at_key(index, msg_duplicate_field(s.tag)));
          return ok();
        }));
      }
      PV_TRY(read_tag(tag, names.data(), names.size(), idx));
      // The variant's keys are read after the whole object was taken in, so
      // errors about them carry no position.
      return ops[idx].read(s, in.buffered(), out, false);
    }
    case Kind::Array: {
      if (in.size() == 0) return tl::unexpected(in.fail(msg_missing_field(s.tag)));
      PV_TRY(read_tag(in.at(0), names.data(), names.size(), idx));
      return ops[idx].read(s, in.buffered(), out, true);
    }
    default:
      return tl::unexpected(in.invalid_type("internally tagged enum " + std::string(s.name)));
  }
}

template <class V, class... As>
OValue write_with(const TaggedDesc<V, As...>& s, const V& v, const WriteOpts& o) {
  OValue obj = OValue::object();
  const std::size_t i = v.index();
  if (i < sizeof...(As)) detail::alt_ops<TaggedDesc<V, As...>, V>[i].write(s, v, obj, o);
  return obj;
}

}  // namespace palvoro::json

// Defines the reader and writer declared by PV_JSON(Type) from a description;
// put it in the type's own namespace.
#define PV_JSON_IMPL(Type, desc)                                                    \
  ::palvoro::Status json_read(::palvoro::json::In in, Type& out) {                  \
    return ::palvoro::json::read_with(desc, in, out);                               \
  }                                                                                 \
  ::palvoro::json::OValue json_write(const Type& v, const ::palvoro::json::WriteOpts& o) { \
    return ::palvoro::json::write_with(desc, v, o);                                 \
  }
