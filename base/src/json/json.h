#pragma once
// The JSON record framework: reading records from parsed JSON values or
// straight from text with the system's messages, and writing them back.
//
// Module headers include only this file and declare their records' readers
// and writers with PV_JSON(Type); the descriptions live in .cpp files that
// include "base/src/json/record.h".

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "base/src/error.h"
#include "base/src/function_ref.h"

namespace palvoro::json {

// Parsed JSON values: objects keep keys sorted by their bytes.
using Value = nlohmann::json;
// Values written in declaration order.
using OValue = nlohmann::ordered_json;

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Negative, Float, String, Array, Object };

struct Pos {
  std::uint32_t line = 1;
  std::uint32_t column = 0;
};

struct TextNode;

// How records are turned into values.
struct WriteOpts {
  // true: a 32-bit float is written as the double it widens to (0.07f gives
  // 0.07000000029802322), as in-memory values are. false: as the shortest
  // decimal that reads back to the same 32-bit float (0.07), as files are.
  bool widen_f32 = false;
  // true: a non-finite float is written as the nearest finite value (NaN as
  // 0) so that the file always reads back; false: as null.
  bool finite_only = true;
};
inline constexpr WriteOpts kFileWrite{false, true};
// In-memory values never hold a non-finite number either: null would not read
// back, and one such number would make a whole record unreadable.
inline constexpr WriteOpts kValueWrite{true, true};

// A handle on the value being read: a node of a parsed `Value` (keys visited
// in byte order) or a node of text read directly (keys in written order,
// repeated keys kept, errors followed by the position).
class In {
 public:
  // Where the value comes from, which decides a few messages: a parsed value;
  // text read directly (positions appended); or a value taken in whole before
  // being read, as a tagged variant's body is (no positions, and an array
  // with elements left over says how many were taken).
  enum class Mode : std::uint8_t { Value, Text, Buffered };

  explicit In(Value& v) : v_(&v) {}
  explicit In(TextNode* n, Mode mode = Mode::Text) : t_(n), mode_(mode) {}

  Kind kind() const;
  bool is_null() const { return kind() == Kind::Null; }
  bool from_text() const { return mode_ == Mode::Text; }
  Mode mode() const { return mode_; }

  bool as_bool() const;
  std::uint64_t as_unsigned() const;
  std::int64_t as_negative() const;
  double as_number() const;  // any number as a double
  std::string take_string();
  std::string_view string() const;

  // Arrays.
  std::size_t size() const;  // elements of an array, members of an object
  In at(std::size_t i) const;

  // Objects: visits every member in reading order; the first error ends the walk.
  Status for_each_member(FunctionRef<Status(std::string_view key, In value, std::size_t index)> f) const;
  // The member with this key, if present (the last one when repeated).
  bool find_member(std::string_view key, In* out) const;

  // A copy of the value as a parsed `Value`.
  Value to_value() const;

  // Errors about this value. In text mode the position of the place where
  // reading stopped is appended.
  Error fail(std::string message) const;          // at the end of this value
  Error fail_at_start(std::string message) const;  // at its first character
  Error fail_at_key(std::size_t member, std::string message) const;  // after a member's key
  Error invalid_type(std::string_view expected) const;
  Error invalid_value(std::string_view expected) const;
  Error invalid_length(std::size_t n, std::string_view expected) const;
  // Text without position, for messages built around this value.
  std::string describe() const;

  // The same node read as a buffered value.
  In buffered() const {
    In c = *this;
    c.mode_ = Mode::Buffered;
    return c;
  }

 private:
  Value* v_ = nullptr;
  TextNode* t_ = nullptr;
  Mode mode_ = Mode::Value;
};

// Message pieces shared by every reader.
std::string describe_float(double d);
std::string quote_debug(std::string_view s);
std::string name_list(const std::string_view* names, std::size_t n);
std::string msg_missing_field(std::string_view key);
std::string msg_duplicate_field(std::string_view key);
std::string msg_unknown_field(std::string_view key, const std::string_view* names, std::size_t n);
// A key that neither a record nor the record merged into it knows: the key alone.
std::string msg_unknown_key(std::string_view key);
std::string msg_unknown_variant(std::string_view name, const std::string_view* names, std::size_t n);

// A setting that a patch may leave as it is (absent: the key was not given),
// clear (null) or set to a value. Read with record.h's reader for it.
template <class T>
struct Clearable {
  enum class State : std::uint8_t { Absent, Clear, Set };
  State state = State::Absent;
  T value{};

  static Clearable cleared() { return Clearable{State::Clear, T{}}; }
  static Clearable of(T v) { return Clearable{State::Set, std::move(v)}; }
  bool absent() const { return state == State::Absent; }
  bool is_clear() const { return state == State::Clear; }
  bool is_set() const { return state == State::Set; }
  bool operator==(const Clearable& o) const { return state == o.state && (state != State::Set || value == o.value); }
};

// Parsing text. Nesting deeper than kMaxDepth is refused ("recursion limit
// exceeded"); errors carry " at line L column C".
inline constexpr int kMaxDepth = 128;
Result<Value> parse(std::string_view text);

// Text parsed for reading records straight from it.
class TextDoc {
 public:
  TextDoc();
  TextDoc(TextDoc&&) noexcept;
  TextDoc& operator=(TextDoc&&) noexcept;
  ~TextDoc();
  static Result<TextDoc> parse(std::string_view text);
  In root();

 private:
  TextNode* root_ = nullptr;
};

// Writing values as text: two-space indent, no final newline; invalid UTF-8
// in strings is replaced.
std::string dump_pretty(const OValue& v);
std::string dump_pretty(const Value& v);
std::string dump_compact(const OValue& v);
std::string dump_compact(const Value& v);
// The same value with keys sorted by bytes.
Value sorted(const OValue& v);
OValue ordered(const Value& v);

}  // namespace palvoro::json

// Declares the reader and writer of a record, enumeration or variant type;
// put it in the type's own namespace, after the type.
#define PV_JSON(Type)                                                        \
  ::palvoro::Status json_read(::palvoro::json::In in, Type& out);            \
  ::palvoro::json::OValue json_write(const Type& v, const ::palvoro::json::WriteOpts& o)

namespace palvoro::json {

// Generic entry points; they find the readers and writers by argument lookup.
template <class T>
Result<T> read(In in) {
  T out{};
  auto st = json_read(in, out);
  if (!st) return tl::unexpected(std::move(st.error()));
  return out;
}

// (The value types are template parameters only so that this header needs
// no more than the library's forward declarations.)
template <class T, class V = Value>
Result<T> from_value(V v) {
  return read<T>(In(v));
}

// Reads a record straight from text: keys in written order, repeated keys
// refused, positions in messages, and only white space after the value.
template <class T>
Result<T> from_text(std::string_view text) {
  auto doc = TextDoc::parse(text);
  if (!doc) return tl::unexpected(std::move(doc.error()));
  return read<T>(doc->root());
}

template <class T, class O = OValue>
O to_ordered(const T& v, const WriteOpts& o = kFileWrite) {
  return json_write(v, o);
}

// The in-memory value of a record: keys sorted, 32-bit floats widened,
// non-finite floats as the nearest finite value.
template <class T, class V = Value>
V to_value(const T& v) {
  return sorted(json_write(v, kValueWrite));
}

// File text of a record: declaration order, two-space indent.
template <class T>
std::string to_pretty(const T& v) {
  return dump_pretty(json_write(v, kFileWrite));
}

template <class T>
std::string to_compact(const T& v) {
  return dump_compact(json_write(v, kFileWrite));
}

}  // namespace palvoro::json
