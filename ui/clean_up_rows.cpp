// SPDX-License-Identifier: GPL-3.0-or-later
// The row texts of the clean-up view. Folders are shown relative to the searched folder, the
// tooltips name every path in full.
#include "clean_up_rows.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

#include "display_text.h"
#include "german_counts.h"
#include "german_figures.h"

namespace quorvane {
namespace {

// Makes, when asked, the German text and tooltip of a row in three lists from the groups and the
// plan it refers to. GroupRows finds its group through shown_, FileRows adds the row to the first
// file index of the group set before, and FolderPairRows indexes the pairs directly. Row texts
// leave here as bytes with names unescaped, while tooltips and ShorterText have been through
// DisplayText already. Row numbers are not checked, so a caller has to keep them below RowCount.
const QLocale& German() {
  static const QLocale locale(QLocale::German, QLocale::Germany);
  return locale;
}

QString TimeText(std::int64_t seconds) {
  // INT64_MIN is how both sources of a time say that the file could not be looked at; it has to be
  // caught before it is taken for a date.
  if (seconds == INT64_MIN) {
    return QStringLiteral("Zeit unbekannt");
  }
  return German().toString(QDateTime::fromSecsSinceEpoch(seconds),
                           QStringLiteral("dd.MM.yyyy HH:mm"));
}

// What the plan does with a group, in a few words.
QString GroupFate(const CleanUpGroups& groups, const PlannedGroups& plan, std::uint32_t g) {
  // No plan at all and a plan without a kept file are different answers: the first is a null
  // pointer, the second carries its reason in leftAlone.
  const PlanGroup* planned = plan.Of(g);
  if (planned == nullptr) {
    return QStringLiteral("noch nicht geplant");
  }
  if (!planned->kept) {
    return QStringLiteral("bleibt, wie sie ist: ") + QString::fromStdString(planned->leftAlone);
  }
  // Whatever has no action counts as staying, for whichever reason. Four files with one action
  // give 4 - 1 = 3: "3 bleiben, 1 wird entfernt".
  const std::int64_t going = static_cast<std::int64_t>(planned->actions.size());
  const std::int64_t staying = groups.group(g).count - going;
  QString text =
      QString::fromStdString(GroupedCount(staying)) +
      (staying == 1 ? QStringLiteral(" bleibt, ") : QStringLiteral(" bleiben, ")) +
      QString::fromStdString(GroupedCount(going)) +
      (going == 1 ? QStringLiteral(" wird entfernt") : QStringLiteral(" werden entfernt"));
  if (!planned->refused.empty()) {
    text += QStringLiteral(", ") + CountText(static_cast<std::int64_t>(planned->refused.size()),
                                             "Datei wird nicht angetastet",
                                             "Dateien werden nicht angetastet");
  }
  if (planned->tieBroken) {
    text += QStringLiteral(" (Gleichstand: die zuerst gefundene bleibt)");
  }
  return text;
}

}  // namespace

// The switch has no default, so that a compiler can warn when a role is added without its wording;
// a value outside the cases gives an empty text.
QString RoleText(PlanRole role) {
  switch (role) {
    case PlanRole::kKept:
    case PlanRole::kStays:
      return QStringLiteral("bleibt erhalten");
    case PlanRole::kGoes:
      return QStringLiteral("wird entfernt");
    case PlanRole::kRefused:
      return QStringLiteral("wird nicht angetastet");
    case PlanRole::kLeft:
      return QStringLiteral("bleibt (die Gruppe bleibt, wie sie ist)");
  }
  return {};
}

std::string GroupRows::Text(std::int64_t row, bool whole) const {
  const std::uint32_t g = shown_[static_cast<std::size_t>(row)];
  const CleanUpGroups::Group& group = groups_.group(g);
  // Row texts are bytes, escaped once for display: the name goes in as it is. The name first,
  // where a narrow list still shows it.
  std::string text(groups_.Name(group.first));
  // Only the figures pass through QString. The name stays bytes, since a file name that is not
  // valid UTF-8 would lose bytes on the way there and back.
  QString figures = QStringLiteral(" · ") + CountText(group.count, "Datei", "Dateien") +
                    QStringLiteral(" je ") + SizeText(group.size);
  // For 3 files of 2 MiB each the surplus is (3 - 1) * 2 = 4 MiB.
  if (whole) {
    figures += QStringLiteral(", ") + SizeText(group.ExtraBytes()) + QStringLiteral(" überzählig");
  }
  text += (figures + QStringLiteral(" · ") + GroupFate(groups_, plan_, g)).toStdString();
  return text;
}

std::string GroupRows::RowText(std::int64_t row) const {
  return Text(row, true);
}

QString GroupRows::ShorterText(std::int64_t row) const {
  return DisplayText(Text(row, false));
}

QString GroupRows::Paths(std::int64_t row) const {
  const CleanUpGroups::Group& group = groups_.group(shown_[static_cast<std::size_t>(row)]);
  QStringList paths;
  // A group's files have consecutive indices: first 10 and count 3 are the files 10, 11 and 12.
  // Each path is escaped by itself, before the line breaks between them are added.
  for (std::uint32_t f = group.first; f < group.first + group.count; ++f) {
    paths << DisplayText(groups_.Path(f));
  }
  return paths.join(QLatin1Char('\n'));
}

QString GroupRows::RowToolTip(std::int64_t row) const {
  // The whole row, as a list too narrow for it shortens it, and every path.
  return DisplayText(RowText(row)) + QLatin1Char('\n') + Paths(row);
}

std::int64_t FileRows::ModifiedAt(std::uint32_t file) const {
  // The time the plan's look found, where it looked: painting a row then asks no disk.
  if (plan_.Looked()) {
    const std::uint32_t g = groups_.GroupOf(file);
    const std::size_t at = file - groups_.group(g).first;
    // The look is kept by group and by place in the group, hence the subtraction above. Where it
    // does not reach this file, the lookup by CleanUpGroups below answers instead.
    if (g < plan_.looked().size() && at < plan_.looked()[g].files.size()) {
      const PlanFile& looked = plan_.looked()[g].files[at];
      // A file that was gone gives the same INT64_MIN as a failed lookup, so TimeText needs to
      // know one sign only.
      return looked.state == PlanFileState::kGone ? INT64_MIN
                                                  : static_cast<std::int64_t>(looked.mtime.tv_sec);
    }
  }
  return groups_.ModifiedAt(file);
}

std::int64_t FileRows::RowCount() const {
  // With no group there are no rows, which keeps the other methods from indexing the groups with
  // kNoGroup.
  return group_ == kNoGroup ? 0 : groups_.group(group_).count;
}

std::string FileRows::RowText(std::int64_t row) const {
  const std::uint32_t f = groups_.group(group_).first + static_cast<std::uint32_t>(row);
  // A file the plan leaves alone says why in its row: gone, changed, a link, named twice.
  const PlanRole role = plan_.RoleOf(groups_, f);
  QString fate = RoleText(role);
  if (role == PlanRole::kRefused) {
    fate += QStringLiteral(" (") + QString::fromStdString(plan_.RefusalOf(groups_, f, ending_));
    // The reason may end in a full stop, which would stand inside the bracket: "(fehlt." becomes
    // "(fehlt)".
    fate = fate.endsWith(QLatin1Char('.')) ? fate.chopped(1) + QLatin1Char(')')
                                           : fate + QLatin1Char(')');
  }
  std::string text = (fate + QStringLiteral(" · ")).toStdString();
  text += groups_.ShownFolder(groups_.FolderIndex(f));
  // ShownFolder is never empty, so back() has a character to read. The top folder is "/" already,
  // and a second slash would give "//name".
  if (text.back() != '/') {
    text += '/';
  }
  text.append(groups_.Name(f));
  text += (QStringLiteral(" · ") + SizeText(groups_.group(group_).size) + QStringLiteral(" · ") +
           TimeText(ModifiedAt(f)))
              .toStdString();
  return text;
}

QString FileRows::RowToolTip(std::int64_t row) const {
  const std::uint32_t f = groups_.group(group_).first + static_cast<std::uint32_t>(row);
  const PlanRole role = plan_.RoleOf(groups_, f);
  QString text = DisplayText(groups_.Path(f)) + QLatin1Char('\n') + RoleText(role);
  // No bracket follows here, so the reason keeps its full stop, unlike in RowText.
  if (role == PlanRole::kRefused) {
    text += QStringLiteral(": ") + QString::fromStdString(plan_.RefusalOf(groups_, f, ending_));
  }
  return text;
}

std::string FolderPairRows::RowText(std::int64_t row) const {
  const CleanUpGroups::FolderPair& pair = groups_.FolderPairs()[static_cast<std::size_t>(row)];
  std::string text = groups_.ShownFolder(pair.a);
  text += " ⇄ ";
  text += groups_.ShownFolder(pair.b);
  text += (QStringLiteral(": ") + CountText(pair.files, "Datei", "Dateien") + QStringLiteral(", ") +
           SizeText(pair.bytes))
              .toStdString();
  return text;
}

QString FolderPairRows::RowToolTip(std::int64_t row) const {
  const CleanUpGroups::FolderPair& pair = groups_.FolderPairs()[static_cast<std::size_t>(row)];
  // The folder of files directly in "/" is "".
  const auto full = [this](std::uint32_t folder) {
    // An empty folder text would leave one side of the arrow blank.
    return groups_.FolderText(folder).empty() ? QStringLiteral("/")
                                              : DisplayText(groups_.FolderText(folder));
  };
  return full(pair.a) + QStringLiteral("\n⇄ ") + full(pair.b);
}

}  // namespace quorvane
