// The group form of quorvane-rm and quorvane-link: a report of quorvane-find --format groups
// acted on class by class, keeping one file of each by a rule and acting on the others under
// the guard against it.
#pragma once

#include "pair_action.h"

namespace quorvane {

// Whether the arguments ask for the group form: a --groups before any "--".
bool AsksForGroups(int argc, char** argv);

// The whole group form: "--groups DATEI --keep REGEL [an ending's option] [--dry-run]". Exits 0
// when every file was acted on, 1 when anything was refused, left alone or stopped, 2 on wrong
// usage or a report that cannot be read (then nothing is done).
int RunGroupProgram(const PairProgram& program, int argc, char** argv);

}  // namespace quorvane
