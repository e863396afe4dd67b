#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace Corvane {
namespace PrivateStyleSheetAdapter {

/**
 * Turns a style-sheet font value, font(bold, 12pt, Courier), into a QFont.
 * The text is a comma-separated list of style (normal, italic, oblique),
 * weight (normal, bold, 100 to 900, the number divided by ten), size ("12pt",
 * "10px") and family. One pass takes arguments from the head in the order
 * style, weight, point size, pixel size, family; an argument whose parser
 * has had its turn falls to the family parser ("12pt, bold" is 12 points and
 * the family "bold").
 *
 * The patterns and the style table are built once, on first use; every
 * create() works on a fresh factory, so no result depends on an earlier one.
 */
class CORVANE_EXPORT StyleSheetFontFactory
{
public:
    /// Style normal, no family, weight 50, no point or pixel size.
    StyleSheetFontFactory();

    /// Exactly two entries, the first "font" in any letter case.
    static bool isFontConstructor(const QStringList& list);
    /**
     * The font @p list describes, or the application's default font when it
     * is no font constructor or its text does not parse completely. @p ok,
     * when given, receives whether the text parsed.
     */
    static QFont create(const QStringList& list, bool* ok = nullptr);

    bool parse(const QString& text);
    bool parseArgument(QString& text);
    bool parseStyle(QString& text);
    bool parseWeight(QString& text);
    /// Point size, then pixel size; both have their turn.
    bool parseSize(QString& text);
    bool parsePointSize(QString& text);
    bool parsePixelSize(QString& text);
    bool parseFamily(QString& text);
    static void removeFirstArgument(QString& text, int count);

    QFont::Style style() const { return m_style; }
    QString family() const { return m_family; }
    int weight() const { return m_weight; }
    /// 0 or less: none.
    qreal pointSize() const { return m_pointSize; }
    /// 0 or less: none.
    int pixelSize() const { return m_pixelSize; }

private:
    QFont::Style m_style = QFont::StyleNormal;
    QString m_family;
    int m_weight = 50;
    qreal m_pointSize = -1.0;
    int m_pixelSize = -1;
};

} // namespace PrivateStyleSheetAdapter
} // namespace Corvane
