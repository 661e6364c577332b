// SPDX-License-Identifier: GPL-3.0-or-later
// A GoogleTest suite's failure report for TempTree: a failed step is a non-fatal failure of the
// running test. Set during static initialisation, before gtest_main runs any test.
#include <gtest/gtest.h>

#include "test_tree.h"

namespace quorvane::testing {
namespace {

const bool reportSet = [] {
  SetFailureReport([](const std::string& message) { ADD_FAILURE() << message; });
  return true;
}();

}  // namespace
}  // namespace quorvane::testing
