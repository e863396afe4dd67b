#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QString>
#include <QStringList>

namespace Corvane {
namespace PrivateStyleSheetAdapter {

/**
 * Turns a style-sheet pen value, pen(2px, red, dashed), into a QPen. Qt's
 * style-sheet parser hands such a value over as two strings: "pen" and the
 * text between the parentheses. The text is a comma-separated list of
 * colour, width ("2px"), line style (solid, dashed, dotted, dot-dash), cap
 * style (flat, square, round) and join style (miter, bevel, curve,
 * svg-miter) in any order; later arguments replace earlier ones of their
 * kind. Colours: "#rrggbb", the 147 SVG colour names, rgb(), rgba(), hsv(),
 * hsva() with integer or decimal components.
 *
 * The patterns and name tables are built once, on first use; every
 * create() works on a fresh factory, so no result depends on an earlier one.
 * Element parsers take the argument at the head of the text and remove it
 * with the separators after it; they are public so that each grammar can be
 * checked alone.
 */
class CORVANE_EXPORT StyleSheetPenFactory
{
public:
    /// A working pen with the default values (black, width 0, solid line, square cap, bevel join).
    StyleSheetPenFactory();

    /// Exactly two entries, the first "pen" in any letter case.
    static bool isPenConstructor(const QStringList& list);
    /**
     * The pen @p list describes, or the default pen when it is no pen
     * constructor or its text does not parse completely; made cosmetic in
     * every case. @p ok, when given, receives whether the text parsed.
     */
    static QPen create(const QStringList& list, bool* ok = nullptr);
    /// The default pen written out: Qt 5's QPen() differs in cap and width.
    static QPen defaultPen();

    /// Parses a whole specification text into the working pen; false at the first unknown argument.
    bool parse(const QString& text);
    /// One pass of every element parser over the head of @p text; true if any took an argument.
    bool parseArgument(QString& text);

    bool parsePenBrush(QString& text);
    bool parseHexColor(QString& text);
    bool parseColorString(QString& text);
    bool parseRgb(QString& text);
    bool parseRgbF(QString& text);
    bool parseRgba(QString& text);
    bool parseRgbaF(QString& text);
    bool parseHsv(QString& text);
    bool parseHsvF(QString& text);
    bool parseHsva(QString& text);
    bool parseHsvaF(QString& text);
    bool parsePenLineWidth(QString& text);
    bool parsePenLineStyle(QString& text);
    bool parsePenCapStyle(QString& text);
    bool parsePenJoinStyle(QString& text);

    /// Drops the first @p count characters and the blanks and commas after them.
    static void removeFirstArgument(QString& text, int count);

    /// @p base is the integer base (10, 16); 0 or less reads decimal fractions.
    QColor createRgbColor(const QString& red, const QString& green, const QString& blue, int base) const;
    QColor createRgbaColor(const QString& red, const QString& green, const QString& blue, const QString& alpha,
                           int base) const;
    QColor createHsvColor(const QString& hue, const QString& saturation, const QString& value, int base) const;
    QColor createHsvaColor(const QString& hue, const QString& saturation, const QString& value,
                           const QString& alpha, int base) const;

    /// The working pen as parsed so far.
    QPen pen() const;
    QColor color() const { return m_brush.color(); }
    qreal width() const { return m_width; }
    Qt::PenStyle lineStyle() const { return m_lineStyle; }
    Qt::PenCapStyle capStyle() const { return m_capStyle; }
    Qt::PenJoinStyle joinStyle() const { return m_joinStyle; }

    /// The colour names known, each with its colour.
    static QHash<QString, QRgb> colorNames();

private:
    bool parseColorForm(QString& text, int pattern, bool hsv, int base);

    QBrush m_brush;
    qreal m_width = 0.0;
    Qt::PenStyle m_lineStyle = Qt::SolidLine;
    Qt::PenCapStyle m_capStyle = Qt::SquareCap;
    Qt::PenJoinStyle m_joinStyle = Qt::BevelJoin;
};

} // namespace PrivateStyleSheetAdapter
} // namespace Corvane
