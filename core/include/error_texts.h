// SPDX-License-Identifier: GPL-3.0-or-later
// German wording for the system's error codes, for every message of the window and the command
// line: the user interface is German whatever the locale, so strerror() is never shown.
#pragma once

#include <string>

namespace quorvane {

// The common errno values in German ("Keine Berechtigung"); any other as a German phrase with
// the error's name ("Systemfehler EXDEV"). UTF-8, no trailing full stop.
std::string ErrorText(int error);

}  // namespace quorvane
