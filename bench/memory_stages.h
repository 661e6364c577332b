// SPDX-License-Identifier: GPL-3.0-or-later
// Peak memory by stage: the walk's peak and the pairing pass's peak of one process on one real
// folder, each beside the sizes of the structures that stage leaves, for the figures per file.
#pragma once

#include <string>

namespace quorvane::bench {

// Walks folder and pairs its catalogue, once, and prints "name: value" lines: peak resident
// memory (KiB) before, during the walk and during the pairing pass (the peak is reset between
// them), and the bytes of the catalogue's parts and of the pair list. With remember, the pass
// also keeps what a rescan needs (as the window's scans do), and its files are printed too.
// Returns the exit status.
int MeasureStages(const std::string& folder, bool remember = false);

}  // namespace quorvane::bench
