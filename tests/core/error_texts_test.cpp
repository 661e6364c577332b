// SPDX-License-Identifier: GPL-3.0-or-later
// German texts of system errors: the common ones in words, any other by its name, none of them
// the English text of the C library.
#include "error_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "folder_walk.h"

namespace quorvane {
namespace {

TEST(ErrorTexts, CommonErrorsInGermanOthersByName) {
  struct Case {
    int error;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "Datei oder Ordner nicht vorhanden"},
      {EACCES, "Keine Berechtigung"},
      {EPERM, "Keine Berechtigung"},
      {ENOTDIR, "Kein Ordner"},
      {ENAMETOOLONG, "Name oder Pfad zu lang"},
      {EMFILE, "Zu viele offene Dateien"},
      {ENFILE, "Zu viele offene Dateien"},
      {EROFS, "Schreibgeschütztes Dateisystem"},
      {EIO, "Ein-/Ausgabefehler"},
      {EXDEV, "Systemfehler EXDEV"},
      {EDQUOT, "Systemfehler EDQUOT"},
      {99999, "Systemfehler 99999"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText(c.error), c.text) << c.error;
    EXPECT_NE(ErrorText(c.error), std::strerror(c.error)) << c.error;
  }
  EXPECT_NE(ErrorText(KernelFileSystemFolder).find("Kernel"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
