#pragma once
// A test of one module reaching into another module's tests.
#include "low/tests/helper.h"
