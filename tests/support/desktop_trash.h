// SPDX-License-Identifier: GPL-3.0-or-later
// The home trash of one test, and the desktop's view of a trash: what the tests of the trash
// ending and of its undo share.
#pragma once

#include <optional>
#include <string>

#include "test_tree.h"

namespace quorvane::testing {

// $XDG_DATA_HOME for one test, in a folder of its own on the temporary folder's file system,
// so that the home trash is there and no test touches the user's.
class HomeTrash {
 public:
  HomeTrash();
  ~HomeTrash();
  HomeTrash(const HomeTrash&) = delete;
  HomeTrash& operator=(const HomeTrash&) = delete;
  std::string Folder() const { return data_.path() + "/Trash"; }

 private:
  TempTree data_;
  std::optional<std::string> old_;
};

// Runs command in a shell with its own D-Bus session (for GVfs), its standard output in out;
// the exit code.
int InSession(const std::string& command, std::string& out);

// Whether gio trash --list runs here (GVfs and D-Bus).
bool DesktopTrashRuns();

// The trash URI under which `gio trash --list` shows the file that was at path, with HOME set
// to home (GVfs keeps its own files there); "" when it shows none.
std::string DesktopTrashUri(const std::string& home, const std::string& path);

}  // namespace quorvane::testing
