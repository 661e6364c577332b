// SPDX-License-Identifier: GPL-3.0-or-later
// The answers the guard's steps (safe_delete.cpp, the comparison, the trash, the kernel's
// sharing) pass among themselves, as small integers that an errno fits beside: Passed (0) when a
// step found nothing against going on, or the ending was carried out; a refusal, each the
// ActOutcome of its name (guard_outcome.h says what each means), negative; or the errno (positive)
// of a step the system refused, Cancelled among them. ActOnDuplicate turns them into its
// ActResult once, at its edge.
#pragma once

#include "guard_outcome.h"

namespace quorvane {

inline constexpr int Passed = 0;
inline constexpr int FilesDiffer = -1;
inline constexpr int DoomedGone = -2;
inline constexpr int DoomedReplaced = -3;
inline constexpr int DoomedNotAFile = -4;
inline constexpr int KeptGone = -5;
inline constexpr int KeptReplaced = -6;
inline constexpr int KeptNotAFile = -7;
inline constexpr int SameFile = -8;
inline constexpr int LeftAside = -9;
inline constexpr int NoTrash = -10;
inline constexpr int OtherFileSystem = -11;
inline constexpr int NoHardLinks = -12;
inline constexpr int TooManyLinks = -13;
inline constexpr int DoomedIsALink = -14;
inline constexpr int CannotShare = -15;
inline constexpr int AlreadyShared = -16;
inline constexpr int TrashInOtherSubvolume = -17;
inline constexpr int TrashIsALink = -18;

// The ActResult of an answer.
ActResult ResultOf(int answer);

}  // namespace quorvane
