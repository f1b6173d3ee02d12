#pragma once
// Small builders for the JSON Schemas of the catalog, so that each schema
// reads close to the JSON it makes. Only for the catalog's own .cpp files.

#include <initializer_list>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/src/json/json.h"

namespace palvoro::catalog::build {

using V = json::Value;

inline V text(std::string_view s) { return V(std::string(s)); }

inline V strings(std::initializer_list<std::string_view> items) {
  V a = V::array();
  for (auto s : items) a.push_back(text(s));
  return a;
}

inline V list(std::initializer_list<V> items) {
  V a = V::array();
  for (const auto& v : items) a.push_back(v);
  return a;
}

// A schema object built member by member. Numbers keep their kind: 1 is
// written as an integer, 0.5 and 480.0 as floating-point numbers.
class S {
 public:
  S() : v_(V::object()) {}
  explicit S(std::string_view type) : v_(V::object()) { v_["type"] = text(type); }

  S& set(std::string_view key, V value) {
    v_[std::string(key)] = std::move(value);
    return *this;
  }
  S& desc(std::string_view d) { return set("description", text(d)); }
  S& min(V n) { return set("minimum", std::move(n)); }
  S& max(V n) { return set("maximum", std::move(n)); }
  S& exclusive_min(V n) { return set("exclusiveMinimum", std::move(n)); }
  S& min_length(int n) { return set("minLength", n); }
  S& max_length(int n) { return set("maxLength", n); }
  S& min_items(int n) { return set("minItems", n); }
  S& max_items(int n) { return set("maxItems", n); }
  S& enums(std::initializer_list<std::string_view> values) { return set("enum", strings(values)); }
  S& items(V schema) { return set("items", std::move(schema)); }
  S& any_of(std::initializer_list<V> alternatives) { return set("anyOf", list(alternatives)); }
  S& properties(V props) { return set("properties", std::move(props)); }
  S& required(std::initializer_list<std::string_view> names) { return set("required", strings(names)); }
  S& closed() { return set("additionalProperties", false); }

  operator V() const& { return v_; }
  operator V() && { return std::move(v_); }
  V take() { return std::move(v_); }

 private:
  V v_;
};

inline S str() { return S("string"); }
inline S str(std::string_view description) { return std::move(S("string").desc(description)); }
inline S boolean() { return S("boolean"); }
inline S boolean(std::string_view description) { return std::move(S("boolean").desc(description)); }
inline S integer() { return S("integer"); }
inline S number() { return S("number"); }
inline S object() { return S("object"); }
inline S array_of(V items) { return std::move(S("array").items(std::move(items))); }

// A map of property schemas.
class Props {
 public:
  Props() : v_(V::object()) {}
  Props(std::initializer_list<std::pair<std::string_view, V>> entries) : v_(V::object()) {
    for (const auto& [k, s] : entries) v_[std::string(k)] = s;
  }
  Props& add(std::string_view name, V schema) {
    v_[std::string(name)] = std::move(schema);
    return *this;
  }
  operator V() const& { return v_; }
  operator V() && { return std::move(v_); }

 private:
  V v_;
};

}  // namespace palvoro::catalog::build
