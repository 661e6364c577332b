// SPDX-License-Identifier: GPL-3.0-or-later
// The progress dialog. Its text is a few lines: what is being done, the counts so far, and what
// was left out; the bar runs over the bytes the comparison may read at most, and shows a busy
// bar while that is not known (the walk). The dialog has a fixed width, so that changing
// numbers do not make it jump.
#include "progress_dialog.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>

#include "display_text.h"
#include "german_counts.h"
#include "german_figures.h"
#include "search_notices.h"

namespace quorvane {
namespace {

constexpr int kTextWidth = 440;
constexpr int kBarSteps = 1000;

QString Count(std::int64_t n, std::string_view one, std::string_view many) {
  return CountText(n, one, many);
}

const QLocale& German() {
  static const QLocale locale(QLocale::German, QLocale::Germany);
  return locale;
}

QString Bytes(std::int64_t n) {
  return German().formattedDataSize(static_cast<qint64>(n), 1, QLocale::DataSizeIecFormat);
}

std::int64_t Read(const ScanProgress::Counter& counter) {
  return counter.load(std::memory_order_relaxed);
}

// What the walk and the comparison left out for causes a user may not expect, in the words of
// the warning after the search; empty when nothing was.
QString LeftOutLine(const ScanProgress& p) {
  const std::string parts = LeftOutSummary(p.Unexpected());
  return parts.empty() ? QString()
                       : QStringLiteral("Ausgelassen: ") + QString::fromStdString(parts);
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      text_(new QLabel(this)),
      bar_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(QStringLiteral("Quorvane"));
  // Modal in effect: the main window's input is dropped while the work runs. Qt's own
  // modality would also hold back the main window's close request, which must cancel.
  setWindowModality(Qt::NonModal);
  text_->setObjectName(QStringLiteral("ProgressText"));
  text_->setTextFormat(Qt::PlainText);
  text_->setFixedWidth(kTextWidth);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  bar_->setObjectName(QStringLiteral("ProgressBar"));
  bar_->setTextVisible(false);
  cancel_->setObjectName(QStringLiteral("CancelButton"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Room for the longest text (four lines) from the start.
  text_->setMinimumHeight(QFontMetrics(text_->font()).lineSpacing() * 4);
}

void ProgressDialog::Update(const LongWork& work) {
  if (cancelling_) {
    return;
  }
  const ScanProgress& p = work.progress;
  QStringList lines;
  std::int64_t total = 0;
  std::int64_t done = 0;
  switch (p.stage.load(std::memory_order_relaxed)) {
    case ScanProgress::Stage::kWalking: {
      lines << QStringLiteral("Dateien werden gesucht …");
      const std::int64_t files = Read(p.filesFound);
      const std::int64_t folders = Read(p.foldersFound);
      lines << QString::fromStdString(FilesInFolders(files, folders));
      const QString folder = DisplayText(p.CurrentFolder());
      lines << QFontMetrics(text_->font()).elidedText(folder, Qt::ElideMiddle, kTextWidth);
      break;
    }
    case ScanProgress::Stage::kComparing:
      total = Read(p.compareTotal);
      done = Read(p.compareRead) + Read(p.compareSkipped);
      lines << QStringLiteral("Inhalte werden verglichen …");
      lines << (total > 0 ? Bytes(Read(p.compareRead)) + QStringLiteral(" von höchstens ") +
                                Bytes(total) + QStringLiteral(" gelesen")
                          : Bytes(Read(p.compareRead)) + QStringLiteral(" gelesen"));
      break;
    case ScanProgress::Stage::kCheckingBeforeDeletion:
      total = Read(p.compareTotal);
      done = Read(p.compareRead) + Read(p.compareSkipped);
      lines << QStringLiteral("Die Dateien werden verglichen …");
      lines << (total > 0 ? Bytes(Read(p.compareRead)) + QStringLiteral(" von ") + Bytes(total) +
                                QStringLiteral(" gelesen")
                          : Bytes(Read(p.compareRead)) + QStringLiteral(" gelesen"));
      break;
    case ScanProgress::Stage::kLookingAtFiles:
    case ScanProgress::Stage::kCleaningUp:
      total = Read(p.filesTotal);
      done = Read(work.cleanUp.filesTried);
      lines << QStringLiteral("Es wird aufgeräumt …");
      lines << QString::fromStdString(GroupedCount(done)) + QStringLiteral(" von ") +
                   Count(total, "Datei", "Dateien") + QStringLiteral(", ") +
                   Bytes(Read(work.cleanUp.bytesDone)) + QStringLiteral(" von ") +
                   Bytes(Read(p.bytesTotal)) +
                   (work.intoTheTrash ? QStringLiteral(" in den Papierkorb verschoben")
                                      : QStringLiteral(" frei"));
      break;
    case ScanProgress::Stage::kUndoing:
      total = Read(p.filesTotal);
      done = Read(p.filesDone);
      lines << QStringLiteral("Wird rückgängig gemacht …");
      lines << QString::fromStdString(GroupedCount(done)) + QStringLiteral(" von ") +
                   Count(total, "Datei", "Dateien");
      break;
  }
  if (const QString leftOut = LeftOutLine(p); !leftOut.isEmpty()) {
    lines << leftOut;
  }
  text_->setText(lines.join(QLatin1Char('\n')));
  if (total > 0) {
    bar_->setRange(0, kBarSteps);
    const double share = static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    bar_->setValue(static_cast<int>(share * kBarSteps));
  } else {
    bar_->setRange(0, 0);  // busy: how much is left is not known yet
  }
}

void ProgressDialog::ShowCancelling() {
  cancelling_ = true;
  text_->setText(QStringLiteral("Wird abgebrochen …"));
  cancel_->setEnabled(false);
}

void ProgressDialog::reject() {
  if (!cancelling_) {
    emit CancelRequested();
  }
}

void ProgressDialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  reject();
}

}  // namespace quorvane
