#pragma once
// One GPU device for a whole test suite. Each test skips when EGL cannot
// start on the machine; a fixture that derives from this one calls
// DeviceTest::SetUp() first and returns when the test was skipped.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "gpu/src/gpu.h"

namespace palvoro::test {

class DeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto d = gpu::Device::request();
    if (d) device_ = new gpu::Device(std::move(*d));
    else skip_ = new std::string(d.error().to_string());
  }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
    delete skip_;
    skip_ = nullptr;
  }
  void SetUp() override {
    if (!device_) GTEST_SKIP() << "EGL cannot start on this machine: " << *skip_;
    ASSERT_TRUE(device_->make_current());
  }
  // True when the test goes on after DeviceTest::SetUp().
  bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

  static inline gpu::Device* device_ = nullptr;
  static inline std::string* skip_ = nullptr;
};

}  // namespace palvoro::test
