// A strict JSON text parser that keeps positions and document order.

#include <charconv>
#include <cmath>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/src/json/numbers.h"
#include "base/src/json/text_node.h"

namespace palvoro::json {
namespace {

// Turns JSON text into a tree of TextNode values, keeping source positions, repeated keys and
// document order, and can then turn that tree into a generic Value. Parser is a recursive-descent
// reader around one cursor: parse_document skips whitespace and calls parse_value, which picks a
// reader by the first character, and the array and object readers call parse_value again for their
// children. Every reader leaves the cursor just past what it consumed, which the end positions and
// error messages depend on. TextDoc::parse hands out the tree itself, while the free parse
// functions pass it through to_generic, which drops positions. A Parser's cursor is not reset, so
// each text needs a new one.
class Parser {
 public:
  Parser(std::string_view text, Numbers numbers) : s_(text), numbers_(numbers) {}

  Status parse_document(TextNode& root) {
    skip_ws();
    PV_TRY(parse_value(root, 0));
    skip_ws();
    if (i_ < s_.size()) return fail_here("trailing characters");
    return ok();
  }

 private:
  // A view, so the caller's text must outlive the parser. Nodes do not depend on it afterwards,
  // because strings and keys are copied out.
  std::string_view s_;
  Numbers numbers_;
  // Index of the next unread byte.
  std::size_t i_ = 0;
  std::uint32_t line_ = 1;
  // Index of the first byte of the current line. It changes together with line_, and only in
  // skip_ws; raw newlines are refused inside strings, so no other place can cross a line.
  std::size_t line_start_ = 0;

  // The position of the character at index `idx` (1-based column), or of the
  // last character read when idx is the end.
  Pos pos_of(std::size_t idx) const {
    Pos p;
    p.line = line_;
    // Columns count bytes, not characters, and idx must lie on the current line. With line_start_
    // 10 and idx 12 the column is 3.
    p.column = static_cast<std::uint32_t>(idx + 1 - line_start_);
    return p;
  }
  Pos pos_last() const {
    Pos p;
    p.line = line_;
    p.column = static_cast<std::uint32_t>(i_ - line_start_);
    return p;
  }

  tl::unexpected<Error> fail_at(std::string msg, Pos p) const {
    msg += " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
    return tl::unexpected(Error(std::move(msg), ErrorKind::InvalidData));
  }
  // An error about the character under the cursor (or the end of the text).
  tl::unexpected<Error> fail_here(std::string msg) const {
    return fail_at(std::move(msg), i_ < s_.size() ? pos_of(i_) : pos_last());
  }
  tl::unexpected<Error> fail_eof(const char* what) const { return fail_at(what, pos_last()); }

  void skip_ws() {
    // Accepts just the four JSON whitespace characters. Anything else, a byte order mark included,
    // is left for the caller to refuse.
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++i_;
        ++line_;
        line_start_ = i_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++i_;
      } else {
        break;
      }
    }
  }

  Status parse_value(TextNode& n, int depth) {
    if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
    // Taken before dispatch, while the cursor is still on the value's first byte. Callers must
    // have skipped whitespace already.
    n.start = pos_of(i_);
    char c = s_[i_];
    switch (c) {
      case '{':
        // Depth counts enclosing containers: the root value gets 0, so an outermost object or
        // array runs at depth 1.
        return parse_object(n, depth + 1);
      case '[':
        return parse_array(n, depth + 1);
      case '"':
        n.kind = Kind::String;
        PV_TRY(parse_string(n.s));
        n.end = pos_last();
        return ok();
      case 't':
        n.kind = Kind::Bool;
        n.b = true;
        return parse_ident("true", n);
      case 'f':
        n.kind = Kind::Bool;
        n.b = false;
        return parse_ident("false", n);
      case 'n':
        n.kind = Kind::Null;
        return parse_ident("null", n);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(n);
        return fail_here("expected value");
    }
  }

  Status parse_ident(std::string_view word, TextNode& n) {
    // Stops at the first mismatch, so "trux" is reported at the x. What follows the word is not
    // checked here: in "truex" the caller finds the x where it expects a separator or the end.
    for (char w : word) {
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (s_[i_] != w) return fail_here("expected ident");
      ++i_;
    }
    n.end = pos_last();
    return ok();
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  Status parse_number(TextNode& n) {
    // The scan below enforces the JSON grammar before any conversion, since std::from_chars for
    // double would also take forms such as "1." that JSON forbids. On entry the cursor is on a
    // minus sign or a digit.
    std::size_t begin = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(s_[i_])) return fail_here("invalid number");
    }
    bool is_float = false;
    if (s_[i_] == '0') {
      ++i_;
      // A leading zero must stand alone, so "01" is refused while "0", "0.5" and "0e1" pass.
      if (i_ < s_.size() && is_digit(s_[i_])) return fail_here("invalid number");
    } else {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      is_float = true;
      ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(s_[i_])) return fail_here("invalid number");
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      is_float = true;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a value");
      if (!is_digit(s_[i_])) return fail_here("invalid number");
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    // Set before conversion because the range errors below report this position.
    n.end = pos_last();
    std::string_view digits = s_.substr(begin, i_ - begin);
    if (!is_float) {
      // The sign is stripped because the magnitude is read as unsigned, which covers both the full
      // unsigned range and the most negative signed value.
      std::string_view mag = negative ? digits.substr(1) : digits;
      std::uint64_t u = 0;
      auto [p, ec] = std::from_chars(mag.data(), mag.data() + mag.size(), u);
      if (ec == std::errc() && p == mag.data() + mag.size()) {
        if (!negative) {
          n.kind = Kind::Unsigned;
          n.u = u;
          return ok();
        }
        if (u == 0) {
          n.kind = Kind::Unsigned;  // -0 reads as the integer 0
          n.u = 0;
          return ok();
        }
        // The negative range reaches one further than the positive: 9223372036854775808 is allowed
        // here as a magnitude.
        if (u <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
          n.kind = Kind::Negative;
          // Unsigned subtraction wraps, so no signed overflow can occur. For u = 5 it gives 2^64 -
          // 5, which converts to -5; for u = 2^63 it gives the smallest int64.
          n.i = static_cast<std::int64_t>(0 - u);
          return ok();
        }
      }
      // Integers beyond 64 bits are read as floats.
    }
    double d = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec == std::errc::result_out_of_range) {
      // Underflow gives zero; overflow is refused.
      bool tiny = false;
      std::size_t e = digits.find_first_of("eE");
      if (e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-') tiny = true;
      if (!tiny) return fail_at("number out of range", n.end);
      d = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || p != digits.data() + digits.size()) {
      return fail_at("invalid number", n.end);
    }
    // Reached by numbers with a fraction or exponent and by integers too large for the branch
    // above. In this mode 1e3 becomes the integer 1000, while 1.5 remains a float.
    if (numbers_ == Numbers::WholeNumbersAsIntegers && whole_integer(d, n)) return ok();
    n.kind = Kind::Float;
    n.f = d;
    return ok();
  }

  // A whole value that a 64-bit integer holds exactly, stored as that integer.
  static bool whole_integer(double d, TextNode& n) {
    if (!(d == std::trunc(d))) return false;  // also refuses NaN and infinities
    // The bound is 2^64 and is strict: the largest uint64 has no exact double, and casting 2^64
    // itself would be undefined behaviour. Negative zero compares equal to 0 and is stored as
    // unsigned 0.
    if (d >= 0 && d < 18446744073709551616.0) {
      n.kind = Kind::Unsigned;
      n.u = static_cast<std::uint64_t>(d);
      return true;
    }
    // -2^63 is exact as a double and fits int64, so this bound is inclusive.
    if (d < 0 && d >= -9223372036854775808.0) {
      n.kind = Kind::Negative;
      n.i = static_cast<std::int64_t>(d);
      return true;
    }
    // Whole values outside both ranges, such as 1e20, stay floats.
    return false;
  }

  // Appends one code point as one to four bytes. For 0x20AC the three-byte branch gives E2 82 AC.
  // Surrogates must be combined or refused by the caller, as they are not checked here.
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  Status read_hex4(std::uint32_t& v) {
    v = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      char c = s_[i_];
      std::uint32_t d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return fail_here("invalid escape");
      v = v * 16 + d;
      ++i_;
    }
    return ok();
  }

  // Length of a valid UTF-8 sequence starting at i_, or 0.
  std::size_t utf8_len() const {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s_[i_ + k]); };
    unsigned char c = b(0);
    std::size_t left = s_.size() - i_;
    // Checks the remaining length before reading, so a sequence cut off by the end of the text
    // counts as invalid.
    auto cont = [&](std::size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
    // C0 and C1 could only start overlong two-byte forms, so they fall through to 0, as do stray
    // continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    // A second byte below A0 would be an overlong form of a shorter sequence; the F0 case has the
    // same limit at 90.
    if (c == 0xE0) return (left > 1 && b(1) >= 0xA0 && b(1) <= 0xBF && cont(2)) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return (cont(1) && cont(2)) ? 3 : 0;
    // After ED, second bytes from A0 up would encode the surrogates D800 to DFFF.
    if (c == 0xED) return (left > 1 && b(1) >= 0x80 && b(1) <= 0x9F && cont(2)) ? 3 : 0;
    if (c == 0xF0) return (left > 1 && b(1) >= 0x90 && b(1) <= 0xBF && cont(2) && cont(3)) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return (cont(1) && cont(2) && cont(3)) ? 4 : 0;
    // A second byte above 8F would pass 10FFFF, the last code point.
    if (c == 0xF4) return (left > 1 && b(1) >= 0x80 && b(1) <= 0x8F && cont(2) && cont(3)) ? 4 : 0;
    return 0;
  }

  // Appends to out without clearing it, so callers pass an empty string. The cursor must be on the
  // opening quote and ends just past the closing one.
  Status parse_string(std::string& out) {
    ++i_;  // opening quote
    for (;;) {
      // Plain ASCII is gathered as a run and copied in one append. Each turn of the outer loop
      // then deals with the one byte that stopped the run.
      std::size_t run = i_;
      while (i_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i_;
      }
      out.append(s_.data() + run, i_ - run);
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return ok();
      }
      if (c < 0x20) return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      if (c >= 0x80) {
        std::size_t len = utf8_len();
        if (len == 0) return fail_here("invalid unicode code point");
        out.append(s_.data() + i_, len);
        i_ += len;
        continue;
      }
      // Escape.
      ++i_;
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a string");
      // The letter is consumed before it is judged, so errors from here on use pos_last, not
      // fail_here, to point at it.
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp;
          PV_TRY(read_hex4(cp));
          // A trailing surrogate is valid only straight after a leading one, and that pair is
          // consumed together below.
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_at("invalid unicode code point", pos_last());
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
              return fail_at("lone leading surrogate in hex escape", pos_last());
            }
            i_ += 2;
            std::uint32_t lo;
            PV_TRY(read_hex4(lo));
            if (lo < 0xDC00 || lo > 0xDFFF) return fail_at("invalid unicode code point", pos_last());
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          put_utf8(out, cp);
          break;
        }
        default:
          return fail_at("invalid escape", pos_last());
      }
    }
  }

  Status parse_array(TextNode& n, int depth) {
    // Limits recursion, and so stack use, here and in to_generic, which walks the same tree. The
    // bracket is not yet consumed, so the error points at it.
    if (depth > kMaxDepth) return fail_here("recursion limit exceeded");
    n.kind = Kind::Array;
    ++i_;
    skip_ws();
    if (i_ >= s_.size()) return fail_eof("EOF while parsing a list");
    if (s_[i_] == ']') {
      ++i_;
      n.end = pos_last();
      return ok();
    }
    for (;;) {
      n.items.emplace_back();
      // The reference stays valid during the call because the child adds only to its own lists,
      // never to n.items.
      PV_TRY(parse_value(n.items.back(), depth));
      skip_ws();
      if (i_ >= s_.size()) return fail_eof("EOF while parsing a list");
      char c = s_[i_];
      if (c == ']') {
        ++i_;
        n.end = pos_last();
        return ok();
      }
      if (c != ',') return fail_here("expected `,` or `]`");
      ++i_;
      skip_ws();
      // Checked here because parse_value would otherwise report the bracket as "expected value".
      // At the end of the text parse_value reports the error itself.
      if (i_ < s_.size() && s_[i_] == ']') return fail_here("trailing comma");
    }
  }

  Status parse_object(TextNode& n, int depth) {
    if (depth > kMaxDepth) return fail_here("recursion limit exceeded");
    n.kind = Kind::Object;
    ++i_;
    skip_ws();
    if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
    if (s_[i_] == '}') {
      ++i_;
      n.end = pos_last();
      return ok();
    }
    for (;;) {
      // Needed for later turns, when the text may end right after a comma.
      if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
      if (s_[i_] != '"') return fail_here("key must be a string");
      // keys, key_end and items grow in step, so index k names the same member in all three once
      // parsing succeeds. Repeated keys are all kept, in document order.
      n.keys.emplace_back();
      PV_TRY(parse_string(n.keys.back()));
      // Position of the key's closing quote, so it must be taken before whitespace is skipped.
      n.key_end.push_back(pos_last());
      skip_ws();
      if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
      if (s_[i_] != ':') return fail_here("expected `:`");
      ++i_;
      skip_ws();
      n.items.emplace_back();
      PV_TRY(parse_value(n.items.back(), depth));
      skip_ws();
      if (i_ >= s_.size()) return fail_eof("EOF while parsing an object");
      char c = s_[i_];
      if (c == '}') {
        ++i_;
        n.end = pos_last();
        return ok();
      }
      if (c != ',') return fail_here("expected `,` or `}`");
      ++i_;
      skip_ws();
      if (i_ < s_.size() && s_[i_] == '}') return fail_here("trailing comma");
    }
  }
};

}  // namespace

// Takes the node by value and moves strings and children out of it, so callers that pass an rvalue
// avoid copying the tree. Objects rely on keys and items having equal length.
Value to_generic(TextNode n) {
  switch (n.kind) {
    case Kind::Null:
      return Value(nullptr);
    case Kind::Bool:
      return Value(n.b);
    case Kind::Unsigned:
      return Value(n.u);
    case Kind::Negative:
      return Value(n.i);
    case Kind::Float:
      return Value(n.f);
    case Kind::String:
      return Value(std::move(n.s));
    case Kind::Array: {
      Value a = Value::array();
      auto& arr = a.get_ref<Value::array_t&>();
      arr.reserve(n.items.size());
      for (auto& item : n.items) arr.push_back(to_generic(std::move(item)));
      return a;
    }
    case Kind::Object: {
      Value o = Value::object();
      auto& obj = o.get_ref<Value::object_t&>();
      // A repeated key keeps its later value.
      for (std::size_t k = 0; k < n.items.size(); ++k) obj[std::move(n.keys[k])] = to_generic(std::move(n.items[k]));
      return o;
    }
  }
  // Reached only if kind holds none of the listed values.
  return Value();
}

TextDoc::TextDoc() = default;
// Ownership of the tree passes by pointer: the nodes keep their addresses, and the source is left
// null so that its destructor frees nothing.
TextDoc::TextDoc(TextDoc&& o) noexcept : root_(o.root_) { o.root_ = nullptr; }
TextDoc& TextDoc::operator=(TextDoc&& o) noexcept {
  // Without this check a self-move would delete the tree and then null the pointer.
  if (this != &o) {
    delete root_;
    root_ = o.root_;
    o.root_ = nullptr;
  }
  return *this;
}
TextDoc::~TextDoc() { delete root_; }

Result<TextDoc> TextDoc::parse(std::string_view text) {
  TextDoc doc;
  // doc owns the tree before parsing starts, so a half-built tree is freed by its destructor when
  // parsing fails.
  doc.root_ = new TextNode();
  // AsWritten keeps 1.0 a float here, whereas the two-argument parse lets the caller choose.
  Parser p(text, Numbers::AsWritten);
  PV_TRY(p.parse_document(*doc.root_));
  return doc;
}

In TextDoc::root() { return In(root_); }

Result<Value> parse(std::string_view text) { return parse(text, Numbers::AsWritten); }

Result<Value> parse(std::string_view text, Numbers numbers) {
  // The tree is only an intermediate step here: it lives on the stack and is moved into the result
  // once the whole text has parsed.
  TextNode root;
  Parser p(text, numbers);
  PV_TRY(p.parse_document(root));
  return to_generic(std::move(root));
}

}  // namespace palvoro::json
