/*
 * Picks an installed Japanese font and registers it with Qt to draw the two stored names.
 * InstallFontSubstitutes asks InstalledJapaneseFamily for one family per pitch and puts the pairs
 * into Qt's application-wide substitution table. DrawingFamily reads that table back, so the
 * install has to come first.
 */
#include "FontSubstitutes.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace zy {

QString InstalledJapaneseFamily(bool fixedPitch) {
  const QStringList families = QFontDatabase::families(QFontDatabase::Japanese);
  const QString preferred[] = {
      fixedPitch ? QStringLiteral("Noto Sans Mono CJK JP") : QStringLiteral("Noto Sans CJK JP"),
      QStringLiteral("Noto Sans CJK JP"),
      QStringLiteral("IPAexGothic"),
      QStringLiteral("IPAGothic"),
  };
  for (const QString &name : preferred)
    if (families.contains(name, Qt::CaseInsensitive))
      return name;
  // With no preferred name installed, the first Japanese family of the wanted pitch wins, and
  // failing that the first of either pitch.
  for (const QString &name : families)
    if (QFontDatabase::isFixedPitch(name) == fixedPitch)
      return name;
  return families.isEmpty() ? QString() : families.first();
}

bool InstallFontSubstitutes() {
  const QString proportional = InstalledJapaneseFamily(false);
  if (proportional.isEmpty())
    return false;
  const QString fixed = InstalledJapaneseFamily(true);
  const std::pair<QString, QString> pairs[] = {
      {QString::fromUtf8(kPGothicName), proportional},
      {QString::fromUtf8(kGothicName), fixed.isEmpty() ? proportional : fixed},
  };
  const QStringList installed = QFontDatabase::families();
  for (const auto &[stored, real] : pairs)
    if (!installed.contains(stored) &&
        !QFont::substitutes(stored).contains(real, Qt::CaseInsensitive))
      QFont::insertSubstitution(stored, real);
  return true;
}

QString DrawingFamily(const QString &name) {
  const QStringList installed = QFontDatabase::families();
  if (installed.contains(name, Qt::CaseInsensitive))
    return {};
  // The list is tried in its own order, so an earlier substitute that is not installed is passed
  // over.
  for (const QString &family : QFont::substitutes(name))
    if (installed.contains(family, Qt::CaseInsensitive))
      return family;
  return {};
}

} // namespace zy
