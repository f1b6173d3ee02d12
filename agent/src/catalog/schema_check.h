#pragma once
// The checker of tool arguments against their JSON Schemas. It knows the
// keywords the catalog's schemas use and reports the first failure with the
// place it happened (arguments.window.app, arguments.ops[0]).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::catalog {

// Nothing when `value` satisfies `schema`, else the first failure, naming the
// failing place from `path`.
std::optional<std::string> validate(const json::Value& value, const json::Value& schema, std::string_view path);

// A schema prepared once for checking many values. It points into the schema
// it was made from, which must outlive it.
class CompiledSchema {
 public:
  explicit CompiledSchema(const json::Value& schema);
  ~CompiledSchema();
  CompiledSchema(CompiledSchema&&) noexcept;
  CompiledSchema& operator=(CompiledSchema&&) noexcept;

  std::optional<std::string> validate(const json::Value& value, std::string_view path) const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// Whether a value has the JSON Schema type that `type` names ("integer" is a
// number written without fraction or exponent).
bool type_matches(const json::Value& value, std::string_view type);

// Equality of JSON values where an integer never equals a floating-point
// number (1 and 1.0 differ).
bool json_equal(const json::Value& a, const json::Value& b);

}  // namespace palvoro::catalog
