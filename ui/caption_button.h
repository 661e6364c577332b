// SPDX-License-Identifier: GPL-3.0-or-later
// A push button whose caption is drawn shortened in the middle when it does not fit, while the
// caption itself (its text, its accessible name) stays whole.
#pragma once

#include <QPushButton>
#include <QString>

namespace quorvane {

class CaptionButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CaptionButton(QWidget* parent);

  // The caption as it stands; "&" is shown as itself, never as a mnemonic marker.
  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }
  // What the button draws at its present width: the caption, or, when it is too wide, the
  // caption with the middle of its parenthesised tail (a folder) replaced by "…".
  QString ShownCaption() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

}  // namespace quorvane
