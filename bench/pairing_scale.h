// SPDX-License-Identifier: GPL-3.0-or-later
// Times the pairing pass alone on an in-memory catalogue whose sizes are all distinct: no
// file is opened, so the figure is the cost of finding the candidates, which must grow
// linearly with the number of records.
#pragma once

#include <cstdint>

namespace quorvane::bench {

struct PairingTiming {
  std::int64_t records = 0;
  double medianSeconds = 0;
  double minSeconds = 0;
  double maxSeconds = 0;
  std::int64_t pairs = 0;  // 0 expected
};

PairingTiming TimePairingPass(std::int64_t records, int runs, std::uint64_t seed);

}  // namespace quorvane::bench
