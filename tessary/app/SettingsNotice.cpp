/*
 * Builds the start-up notice as one newline-joined text, capped at five file lines however many
 * files were refused.
 */
#include "tessary/app/SettingsNotice.h"

#include <QDir>
#include <QStringList>

namespace Tessary {

namespace {

// The files named in a notice; of more, one line fewer, and one that counts
// the rest.
constexpr int MostNamed = 5;

QString shownName(const QString& fileName, const QString& folder)
{
    // The closing slash stops a folder "/a/conf" from matching "/a/config/x"; both paths are
    // cleaned first so that they compare alike.
    const QString base = QDir::cleanPath(folder) + QLatin1Char('/');
    const QString name = QDir::cleanPath(fileName);
    return QDir::toNativeSeparators(!folder.isEmpty() && name.startsWith(base) ? name.mid(base.size()) : name);
}

} // namespace

QString settingsRefusalNotice(const QList<Corvane::SettingsRefusal>& refusals, const QString& folder)
{
    if (refusals.isEmpty())
        return QString();
    // Five refusals name all five; six name four and add "And 2 more", so the count line never
    // stands for a single file.
    const int named = refusals.size() > MostNamed ? MostNamed - 1 : refusals.size();
    QStringList lines{QStringLiteral("Settings Not Read")};
    for (int i = 0; i < named; ++i) {
        // left() and mid() accept an empty reason, which leaves just the name and colon.
        const QString& reason = refusals.at(i).reason;
        lines.append(shownName(refusals.at(i).fileName, folder) + QStringLiteral(": ") + reason.left(1).toUpper()
                     + reason.mid(1));
    }
    if (named < refusals.size())
        lines.append(QStringLiteral("And %1 more").arg(refusals.size() - named));
    lines.append(QStringLiteral("Defaults are used; the files are left as they are."));
    return lines.join(QLatin1Char('\n'));
}

} // namespace Tessary
