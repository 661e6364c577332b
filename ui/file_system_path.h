// SPDX-License-Identifier: GPL-3.0-or-later
// Paths on their way between the core, which holds them as the file system's bytes, and Qt's
// file APIs (QFileDialog, QFileInfo, QDir), which take QString: the conversion Qt itself uses
// for file names (the local 8-bit encoding, UTF-8 here). Texts shown to the user are made by
// DisplayText instead, which keeps every byte visible.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace quorvane {

// A path for Qt's file APIs.
QString QtPath(std::string_view path);
// A path Qt's file APIs gave, as the file system's bytes.
std::string FileSystemPath(const QString& path);

}  // namespace quorvane
