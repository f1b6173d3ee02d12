#include "agent/src/catalog/schema_check.h"

#include <nlohmann/json.hpp>

#include "base/src/unicode.h"

namespace palvoro::catalog {
namespace {

using Value = json::Value;

// The place being checked, as a chain back to the root; it is written out
// only when a failure is reported, so passing values cost no strings.
struct Path {
  const Path* parent = nullptr;
  std::string_view root;  // the root's text
  std::string_view key;   // a member name, or
  std::size_t index = 0;  // an element index
  bool is_index = false;

  void write(std::string& out) const {
    if (!parent) {
      out += root;
      return;
    }
    parent->write(out);
    if (is_index) {
      out += '[';
      out += std::to_string(index);
      out += ']';
    } else {
      out += '.';
      out += key;
    }
  }
  std::string str() const {
    std::string s;
    write(s);
    return s;
  }
};

const Value* member(const Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A bound that counts only as a non-negative integer.
std::optional<std::uint64_t> count_bound(const Value& b) {
  if (b.is_number_unsigned()) return b.get<std::uint64_t>();
  if (b.is_number_integer() && b.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(b.get<std::int64_t>());
  return std::nullopt;
}

std::optional<double> number_bound(const Value& b) {
  if (!b.is_number()) return std::nullopt;
  return b.get<double>();
}

bool contains_value(const Value* values, const Value& v) {
  if (!values) return false;
  for (const auto& e : *values) {
    if (json_equal(e, v)) return true;
  }
  return false;
}

}  // namespace

// One schema object with its keywords picked out, so that checking a value
// looks nothing up by name.
struct CompiledSchema::Node {
  bool is_schema = false;  // anything but an object checks nothing

  const Value* type = nullptr;  // as written, for the message
  std::vector<std::string_view> type_names;
  std::unique_ptr<Node> not_schema;

  bool has_any_of = false;
  std::vector<Node> any_of;
  // Per alternative: the "enum" of its "op" and "action" properties, when an
  // array; and whether that "op" enumeration alone decides that an object
  // with another "op" fails the alternative.
  std::vector<const Value*> op_tags;
  std::vector<const Value*> action_tags;
  std::vector<bool> op_decides;

  const Value* values = nullptr;  // "enum"
  std::optional<double> minimum, maximum, exclusive_minimum, exclusive_maximum;
  std::optional<std::uint64_t> min_length, max_length, min_items, max_items;
  std::unique_ptr<Node> items;

  std::vector<std::string_view> required;
  bool has_properties = false;
  std::vector<std::string_view> property_names;  // in key order
  std::vector<Node> properties;
  bool closed = false;

  Node() = default;
  explicit Node(const Value& schema) { compile(schema); }

  void compile(const Value& schema) {
    if (!schema.is_object()) return;
    is_schema = true;
    for (auto it = schema.begin(); it != schema.end(); ++it) {
      std::string_view k = it.key();
      const Value& v = *it;
      if (k == "type") {
        type = &v;
        if (v.is_string()) {
          type_names.push_back(v.get_ref<const std::string&>());
        } else if (v.is_array()) {
          for (const auto& t : v) {
            if (t.is_string()) type_names.push_back(t.get_ref<const std::string&>());
          }
        }
      } else if (k == "not") {
        not_schema = std::make_unique<Node>(v);
      } else if (k == "anyOf") {
        if (!v.is_array()) continue;
        has_any_of = true;
        any_of.reserve(v.size());
        for (const auto& alt : v) {
          any_of.emplace_back(alt);
          op_tags.push_back(tag_values(alt, "op"));
          action_tags.push_back(tag_values(alt, "action"));
          const Value* op_schema = op_tags.back() ? member(*member(alt, "properties"), "op") : nullptr;
          op_decides.push_back(op_schema && !alt.contains("anyOf") && !op_schema->contains("anyOf"));
        }
      } else if (k == "enum") {
        if (v.is_array()) values = &v;
      } else if (k == "minimum") {
        minimum = number_bound(v);
      } else if (k == "maximum") {
        maximum = number_bound(v);
      } else if (k == "exclusiveMinimum") {
        exclusive_minimum = number_bound(v);
      } else if (k == "exclusiveMaximum") {
        exclusive_maximum = number_bound(v);
      } else if (k == "minLength") {
        min_length = count_bound(v);
      } else if (k == "maxLength") {
        max_length = count_bound(v);
      } else if (k == "minItems") {
        min_items = count_bound(v);
      } else if (k == "maxItems") {
        max_items = count_bound(v);
      } else if (k == "items") {
        items = std::make_unique<Node>(v);
      } else if (k == "required") {
        if (!v.is_array()) continue;
        for (const auto& name : v) {
          if (name.is_string()) required.push_back(name.get_ref<const std::string&>());
        }
      } else if (k == "properties") {
        if (!v.is_object()) continue;
        has_properties = true;
        properties.reserve(v.size());
        for (auto p = v.begin(); p != v.end(); ++p) {
          property_names.push_back(p.key());
          properties.emplace_back(*p);
        }
      } else if (k == "additionalProperties") {
        closed = v.is_boolean() && !v.get<bool>();
      }
    }
  }

  // The "enum" array of the alternative's property `name`, if any.
  static const Value* tag_values(const Value& alt, std::string_view name) {
    const Value* props = member(alt, "properties");
    const Value* tag = props ? member(*props, name) : nullptr;
    const Value* values = tag ? member(*tag, "enum") : nullptr;
    return values && values->is_array() ? values : nullptr;
  }

  const Node* property(std::string_view key) const {
    auto it = std::lower_bound(property_names.begin(), property_names.end(), key);
    if (it == property_names.end() || *it != key) return nullptr;
    return &properties[static_cast<std::size_t>(it - property_names.begin())];
  }
};

namespace {

using Node = CompiledSchema::Node;

// Checks one value; on failure writes the message into `err` when given
// (alternatives tried by "anyOf" and "not" pass none).
bool check(const Value& value, const Node* node, const Path& path, std::string* err) {
  auto failed = [&](std::string_view what) {
    if (err) {
      *err = path.str();
      *err += what;
    }
    return false;
  };

  for (;;) {
    if (!node->is_schema) return true;

    // 1. "type"
    if (node->type) {
      bool matches = false;
      for (auto t : node->type_names) {
        if (type_matches(value, t)) {
          matches = true;
          break;
        }
      }
      if (!matches) {
        return failed(" must have type " + node->type->dump(-1, ' ', false, Value::error_handler_t::replace));
      }
    }

    // 2. "not"
    if (node->not_schema && check(value, node->not_schema.get(), path, nullptr)) {
      return failed(" uses an unsupported combination of fields");
    }

    // 3. An "op" or "action" member picks its alternative directly, so that a
    // failure inside it is reported rather than a bare "no form matches".
    const Value* op = node->has_any_of ? member(value, "op") : nullptr;
    if (node->has_any_of && value.is_object()) {
      const Node* chosen = nullptr;
      if (op) {
        for (std::size_t i = 0; i < node->any_of.size() && !chosen; ++i) {
          if (contains_value(node->op_tags[i], *op)) chosen = &node->any_of[i];
        }
      }
      if (!chosen) {
        if (const Value* action = member(value, "action")) {
          for (std::size_t i = 0; i < node->any_of.size() && !chosen; ++i) {
            if (contains_value(node->action_tags[i], *action)) chosen = &node->any_of[i];
          }
        }
      }
      if (chosen) {
        node = chosen;
        continue;
      }
    }

    // 4. "anyOf". Here no alternative claimed the value's "op", so one whose
    // own "op" enumeration decides would refuse the value when its members
    // are checked: it is not tried at all.
    if (node->has_any_of) {
      bool passed = false;
      for (std::size_t i = 0; i < node->any_of.size(); ++i) {
        if (op && node->op_decides[i]) continue;
        if (check(value, &node->any_of[i], path, nullptr)) {
          passed = true;
          break;
        }
      }
      if (!passed) return failed(" does not match any supported form");
    }

    // 5. "enum"
    if (node->values && !contains_value(node->values, value)) {
      if (!err) return false;
      // Each entry as the agent writes it: compact JSON ("left", 2, true).
      std::string list = " must be one of ";
      bool first = true;
      for (const auto& v : *node->values) {
        if (!first) list += ", ";
        first = false;
        list += v.dump();
      }
      return failed(list);
    }

    // 6. By the kind of the value.
    switch (value.type()) {
      case Value::value_t::number_integer:
      case Value::value_t::number_unsigned:
      case Value::value_t::number_float: {
        double v = value.get<double>();
        if ((node->minimum && v < *node->minimum) || (node->maximum && v > *node->maximum) ||
            (node->exclusive_minimum && !(v > *node->exclusive_minimum)) ||
            (node->exclusive_maximum && !(v < *node->exclusive_maximum))) {
          return failed(" is outside the supported range");
        }
        return true;
      }
      case Value::value_t::string: {
        if (node->min_length || node->max_length) {
          std::size_t n = unicode::count_scalars(value.get_ref<const std::string&>());
          if ((node->min_length && n < *node->min_length) || (node->max_length && n > *node->max_length)) {
            return failed(" has an unsupported length");
          }
        }
        return true;
      }
      case Value::value_t::array: {
        std::size_t n = value.size();
        if ((node->min_items && n < *node->min_items) || (node->max_items && n > *node->max_items)) {
          return failed(" has an unsupported number of items");
        }
        if (node->items) {
          for (std::size_t i = 0; i < n; ++i) {
            Path child{&path, {}, {}, i, true};
            if (!check(value[i], node->items.get(), child, err)) return false;
          }
        }
        return true;
      }
      case Value::value_t::object: {
        for (auto key : node->required) {
          if (value.find(key) == value.end()) {
            if (!err) return false;
            return failed("." + std::string(key) + " is required");
          }
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
          const std::string& key = it.key();
          const Node* prop = node->has_properties ? node->property(key) : nullptr;
          if (prop) {
            Path child{&path, {}, key, 0, false};
            if (!check(*it, prop, child, err)) return false;
          } else if (node->closed) {
            if (!err) return false;
            return failed(" has no property " + key);
          }
        }
        return true;
      }
      default:
        return true;
    }
  }
}

}  // namespace

bool type_matches(const Value& value, std::string_view type) {
  if (type == "null") return value.is_null();
  if (type == "boolean") return value.is_boolean();
  if (type == "string") return value.is_string();
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "number") return value.is_number();
  if (type == "integer") return value.is_number_integer();
  return false;
}

bool json_equal(const Value& a, const Value& b) {
  using T = Value::value_t;
  bool a_int = a.is_number_integer();
  bool b_int = b.is_number_integer();
  if (a_int || b_int) {
    if (!a_int || !b_int) return false;
    // A negative value never equals an unsigned one.
    bool a_neg = a.type() == T::number_integer && a.get<std::int64_t>() < 0;
    bool b_neg = b.type() == T::number_integer && b.get<std::int64_t>() < 0;
    if (a_neg != b_neg) return false;
    if (a_neg) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case T::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (!json_equal(a[i], b[i])) return false;
      }
      return true;
    }
    case T::object: {
      if (a.size() != b.size()) return false;
      auto ib = b.begin();
      for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !json_equal(*ia, *ib)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

CompiledSchema::CompiledSchema(const Value& schema) : root_(std::make_unique<Node>(schema)) {}
CompiledSchema::~CompiledSchema() = default;
CompiledSchema::CompiledSchema(CompiledSchema&&) noexcept = default;
CompiledSchema& CompiledSchema::operator=(CompiledSchema&&) noexcept = default;

std::optional<std::string> CompiledSchema::validate(const Value& value, std::string_view path) const {
  Path root{nullptr, path, {}, 0, false};
  std::string err;
  if (check(value, root_.get(), root, &err)) return std::nullopt;
  return err;
}

std::optional<std::string> validate(const Value& value, const Value& schema, std::string_view path) {
  return CompiledSchema(schema).validate(value, path);
}

}  // namespace palvoro::catalog
