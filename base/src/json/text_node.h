#pragma once
// The tree of a JSON text read directly: document order, repeated keys kept,
// and where each value starts and ends.

#include <string>
#include <vector>

#include "base/src/json/json.h"

namespace palvoro::json {

struct TextNode {
  Kind kind = Kind::Null;
  bool b = false;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
  std::vector<TextNode> items;    // array elements, or object member values
  std::vector<std::string> keys;  // object member keys
  std::vector<Pos> key_end;       // where each key's closing quote is
  Pos start;                      // the value's first character
  Pos end;                        // the value's last character
};

// The parsed value of a text tree (a repeated key keeps its later value).
Value to_generic(TextNode n);

}  // namespace palvoro::json
