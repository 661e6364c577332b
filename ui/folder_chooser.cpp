// ChooseFolder on QFileDialog. The non-native form is used on purpose: it is the same on
// every desktop, speaks German through Qt's own translation, and always has the path field.
#include "folder_chooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace quorvane {

std::string ChooseFolder(const QString& instruction, const std::string& initialFolder,
                         QWidget* owner) {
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
    const QString path = QFile::decodeName(QByteArray::fromStdString(start));
    const QFileInfo info(path);
    if (info.isRoot()) {
      dialog.setDirectory(path);
    } else {
      dialog.setDirectory(info.absolutePath());
      dialog.selectFile(info.fileName());
    }
  }

  if (dialog.exec() != QDialog::Accepted) {
    return {};
  }
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) {
    return {};
  }
  std::string folder = QFile::encodeName(QDir(chosen.first()).absolutePath()).toStdString();
  if (folder.empty()) {
    return {};
  }
  if (folder.back() != '/') {
    folder.push_back('/');
  }
  return folder;
}

}  // namespace quorvane
