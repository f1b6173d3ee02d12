// Headers that nearly every test translation unit uses, compiled once for all
// test programs: the shared set plus GoogleTest.
#pragma once
#include "base/src/pch.h"

#include <gtest/gtest.h>
