// SPDX-License-Identifier: GPL-3.0-or-later
// The folders the core and the programs start from: the program's own folder, the user's home
// folder, and which folder a relative path is taken against.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The folder of the running executable with its trailing "/", read once from /proc/self/exe;
// empty if it cannot be read.
const std::string& ProgramFolder();

// The user's home folder: $HOME, else the password database's home of the real user, else
// "/"; always with one trailing "/". The window's folder chooser first opens on it.
std::string HomeFolder();

// Relative paths follow one of two rules, by who wrote them:
// - texts inside the program (the core's own, and those the window hands it) are taken against
//   ProgramFolder(), so that they never depend on where the program was started: ResolvePath;
// - paths a user types on a command line mean the working folder: FromWorkingFolder, applied
//   by the command-line programs before they hand a path to the core.

// An absolute path as it is; a relative one taken against ProgramFolder(). When ProgramFolder()
// is unknown a relative path gives the empty text, which names no file, rather than one taken
// against the working folder.
std::string ResolvePath(std::string_view path);

// An absolute path as it is; a relative one after the working folder ("." and leading "./"
// dropped). nullopt for a relative path when the working folder cannot be determined (it was
// deleted, or cannot be read): such a path names nothing, and is never taken against another
// folder.
std::optional<std::string> FromWorkingFolder(std::string_view path);

}  // namespace quorvane
