// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt Test suite's failure report for TempTree: a failed step fails the running test function
// (as QFAIL would, but the function goes on, so that the tree is still removed). Set during
// static initialisation, before the suite's main runs.
#include <QTest>

#include "test_tree.h"

namespace quorvane::testing {
namespace {

const bool reportSet = [] {
  SetFailureReport(
      [](const std::string& message) { QTest::qFail(message.c_str(), __FILE__, __LINE__); });
  return true;
}();

}  // namespace
}  // namespace quorvane::testing
