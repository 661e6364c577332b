// SPDX-License-Identifier: GPL-3.0-or-later
// The trash a file is moved into, as the freedesktop.org Trash specification lays it out: the
// home trash for files on its own mount, else the trash at the top folder of the file's mount.
// Only a trash on the file's own mount is ever used, so that moving a file into it is one
// rename, never a copy.
#pragma once

#include <string>

#include "posix_file.h"

namespace quorvane {

struct TrashFolder {
  FileHandle files;  // the trash's files/ folder
  FileHandle info;   // the trash's info/ folder
  // Where Path= is taken from: empty for the home trash (absolute paths), else the mount's top
  // folder without a trailing "/" ("" stays for "/" itself, whose paths are then absolute too).
  std::string topFolder;
  bool home = false;
  int error = 0;  // 0, or NoTrash or TrashIsALink, or an errno
};

// The trash for files in the folder open as folder (whose real path is folderPath), made where
// it does not exist yet. error is NoTrash when no trash on the folder's mount can be had, and
// TrashIsALink when the home trash would be it but is a symbolic link.
TrashFolder OpenTrashFor(int folder, const std::string& folderPath);

// Moves the entry name of folder into trash, under a free trash name, after writing its
// .trashinfo with Path=originalPath (an absolute path) and the local time; the entry is never
// replaced, and the info is taken back when the move fails. 0, or an errno (EXDEV when the
// trash lies on another mount after all). trashName, if given, gets the entry's name in files/.
int MoveIntoTrash(const TrashFolder& trash, int folder, const std::string& name,
                  const std::string& originalPath, std::string* trashName = nullptr);

}  // namespace quorvane
