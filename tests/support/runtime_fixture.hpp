#pragma once
// A test fixture holding a started runtime (its default workers and blocking pool), stopped
// after each test, for the tests that run the core's tasks to their end.

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "core/platform/runtime.hpp"

namespace hollesmirn::test_support {

class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = core::platform::Runtime::create();
    ASSERT_TRUE(created);
    runtime_ = std::move(*created);
  }
  void TearDown() override { runtime_->stop(); }

  std::shared_ptr<core::platform::Runtime> runtime_;
};

}  // namespace hollesmirn::test_support
