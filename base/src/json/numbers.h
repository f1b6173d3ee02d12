#pragma once
// Reading JSON text whose whole numbers may be written with a fraction or an
// exponent.

#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::json {

// How numbers are read: as written (a fraction or an exponent makes a float),
// or with every whole number (1e9, 2.5e1, 5.0) read as that integer, as JSON
// counts a number with no fractional part, and as a caller who wrote 1e9 or
// 1.0 for a count means it. Whole values no 64-bit integer holds stay floats.
enum class Numbers { AsWritten, WholeNumbersAsIntegers };
Result<Value> parse(std::string_view text, Numbers numbers);

}  // namespace palvoro::json
