// The user's three commands and the refresh of the two left lists: choosing and scanning a
// folder, showing a pair's two paths, and deleting one file of the selected pair.
#pragma once

#include <QString>
#include <functional>
#include <string>

#include "file_catalogue.h"
#include "main_window.h"

namespace quorvane {

// Asks the user for a folder: instruction text and initial folder in; the chosen folder's
// absolute path ending in "/" out, or "" for a cancel. Tests give their own answers.
using FolderChooser =
    std::function<std::string(const QString& instruction, const std::string& initialFolder)>;
// Tells the user something in a modal message; tests record it instead.
using MessageShower = std::function<void(const QString& text)>;

// The folder the chooser first opens on: $HOME, else the password database's home of the
// real user, else "/"; always with one trailing "/".
std::string HomeFolder();

class Commands {
 public:
  Commands(MainWindow& window, FolderChooser chooseFolder, MessageShower showMessage);
  ~Commands();
  Commands(const Commands&) = delete;
  Commands& operator=(const Commands&) = delete;

  void ChooseFolderCommand();
  void ShowPair();
  void DeleteSelectedDuplicate();
  void RefreshFileLists();

  const std::string& CurrentFolder() const { return currentFolder_; }
  const FileCatalogue& catalogue() const { return catalogue_; }
  const PairList& pairs() const { return pairs_; }

 private:
  // Takes every pair naming catalogue position removed out of PairList and its row out of
  // SameContentList, and moves the positions behind it down by one.
  void ForgetCataloguePosition(std::int32_t removed);
  // DeleteButton's tooltip: the file a press would delete now and the one that stays.
  void ShowDeletionTarget();

  MainWindow& window_;
  FolderChooser chooseFolder_;
  MessageShower showMessage_;
  FileCatalogue catalogue_;
  PairList pairs_;
  std::string currentFolder_;  // the folder of the last scan, ending in "/"
  QMetaObject::Connection pairRowsWatch_;
};

}  // namespace quorvane
