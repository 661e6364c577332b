// SPDX-License-Identifier: GPL-3.0-or-later
// ChooseFolder on QFileDialog. The non-native form is used on purpose: it is the same on
// every desktop, speaks German through Qt's own translation, and always has the path field.
#include "folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QTreeView>

#include "file_system_path.h"

namespace quorvane {
namespace {

// Qt's dialog keeps its history, view and sidebar in the user's "QtProject" settings file. The
// program writes nothing but the deletions the user asks for, so Qt's user settings are sent
// below /dev/null, where no file can ever be created (and none is read).
void KeepNoSettings() {
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }
}

// The detail view's columns come up at fixed widths, too narrow for some German headers
// ("Änderungsdatum"); each is widened to its header once the dialog is laid out.
void FitColumnsToHeaders(QFileDialog& dialog) {
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (tree == nullptr) {
    return;
  }
  QHeaderView* header = tree->header();
  for (int section = 0; section < header->count(); ++section) {
    QStyleOptionHeader option;
    option.initFrom(header);
    option.section = section;
    option.text = header->model()->headerData(section, Qt::Horizontal).toString();
    option.sortIndicator = QStyleOptionHeader::SortDown;  // room for the sort arrow too
    const int needed = header->style()
                           ->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header)
                           .width();
    if (!header->isSectionHidden(section) && header->sectionSize(section) < needed) {
      header->resizeSection(section, needed);
    }
  }
}

}  // namespace

std::string ChooseFolder(const QString& instruction, const std::string& initialFolder,
                         QWidget* owner) {
  KeepNoSettings();
  QFileDialog dialog(owner, instruction);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);

  // The dialog opens in the initial folder's parent with the folder itself selected, so that
  // confirming at once gives the initial folder back.
  std::string start = initialFolder;
  if (start.size() > 1 && start.back() == '/') {
    start.pop_back();
  }
  if (!start.empty()) {
    const QString path = QtPath(start);
    const QFileInfo info(path);
    if (info.isRoot()) {
      dialog.setDirectory(path);
    } else {
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
  }

  QTimer::singleShot(0, &dialog, [&dialog] { FitColumnsToHeaders(dialog); });
  const int answer = dialog.exec();
  // The window manager gives the focus back to the owner, but Qt may have taken that for a
  // window still blocked by the dialog and keep no window active: the keyboard and a screen
  // reader would lose their place. The owner takes the focus back.
  if (owner != nullptr && owner->isVisible()) {
    owner->activateWindow();
    if (QApplication::activeWindow() == nullptr) {
      QApplication::setActiveWindow(owner->window());
    }
  }
  if (answer != QDialog::Accepted) {
    return {};
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) {
    return {};
  }
  std::string folder = FileSystemPath(QDir(chosen.first()).absolutePath());
  if (folder.empty()) {
    return {};
  }
  if (folder.back() != '/') {
    folder.push_back('/');
  }
  return folder;
}

}  // namespace quorvane
