#pragma once
// Reading JSON text whose whole numbers may be written with an exponent.

#include <string_view>

#include "base/src/json/json.h"

namespace palvoro::json {

// How numbers are read: as written (a fraction or an exponent makes a float),
// or with a whole number written with an exponent (1e9, 2.5e1) read as that
// integer, the way a caller who wrote 1e9 for a count means it. 5.0 stays a
// float either way.
enum class Numbers { AsWritten, WholeExponentsAsIntegers };
Result<Value> parse(std::string_view text, Numbers numbers);

}  // namespace palvoro::json
