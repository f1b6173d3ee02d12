#pragma once
// Shared helpers of the style tests: read a record from JSON text through a
// parsed value (as the project's style value is read) and report "ok" or the
// error text.

#include <string>

#include <gtest/gtest.h>

#include "base/src/json/json.h"
#include "base/testing/testing.h"

namespace palvoro::style_test {

namespace json = palvoro::json;

struct Case {
  const char* json;
  const char* message;  // "ok" when accepted
};

inline json::Value parsed(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text << ": " << test::error_text(v);
  return v ? std::move(*v) : json::Value();
}

template <class T>
std::string value_error(const std::string& text) {
  return test::ok_or_error(json::from_value<T>(parsed(text)));
}

template <class T>
T read(const std::string& text) {
  auto r = json::from_value<T>(parsed(text));
  EXPECT_TRUE(r) << text << ": " << test::error_text(r);
  return r ? std::move(*r) : T{};
}

template <class T>
void expect_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) EXPECT_EQ(value_error<T>(c->json), c->message) << c->json;
}

template <class T, std::size_t N>
void expect_cases(const Case (&cases)[N]) {
  expect_cases<T>(cases, cases + N);
}

}  // namespace palvoro::style_test
