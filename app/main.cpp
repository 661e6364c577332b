// SPDX-License-Identifier: GPL-3.0-or-later
// The program: checks for a display, starts up, runs the event loop until the window is
// closed, and shuts down. It reads no command line (Qt's own platform options and --version
// aside) and no settings.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "folder_chooser.h"
#include "german_translation.h"
#include "long_work.h"
#include "main_window.h"
#include "message_box.h"
#include "program_identity.h"
#include "program_paths.h"
#include "quorvane_version.h"
#include "session.h"
#include "start_up.h"

int main(int argc, char** argv) {
  using namespace quorvane;

  // Answered before the display check, so that it works without a display too.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quorvane (%s) %s\n%s", kPackageName, kPackageVersion, kLicenceNotice);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
  }

  // Without a display Qt would abort with a core dump; say why in one line instead.
  if (const auto problem = DisplayProblem(argc, argv)) {
    std::fprintf(stderr, "quorvane: %s\n", problem->c_str());
    return 1;
  }
  UseGermanSystemLocale();  // before Qt reads the locale from the environment
  QApplication application(argc, argv);
  InstallGermanTranslation(application);
  SetProgramIdentity(application);

  ProgramFolder();  // read once now, before any folder is listed or file opened

  // The window creates its controls, all in MainWindow::ControlFont(), and stays hidden until
  // the lists and CurrentFolder exist.
  Session session(
      [&session](const QString& instruction, const std::string& initialFolder) {
        return ChooseFolder(instruction, initialFolder, &session.window());
      },
      [&session](const QString& text, const QString& details) {
        ShowMessage(&session.window(), text, details);
      });
  session.Open();
  const int exitCode = session.Exec();
  if (LongWorkLeftBehind()) {
    // A close request came while a worker was stuck in one system call (a hung network file
    // system): end now rather than wait for it. Nothing of the program needs flushing.
    session.window().hide();
    std::_Exit(exitCode);
  }
  return exitCode;
}
