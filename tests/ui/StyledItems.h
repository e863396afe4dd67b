#pragma once
// Thread: GUI thread of the test program.
// A graphics item that takes its pen, font and colour from properties, and
// the adapter subclass that brings them from the style sheet.

#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetAdapter.h"

#include <QFont>
#include <QGraphicsObject>
#include <QPainter>
#include <QPen>

/// A line, a text or a curve drawn with the item's pen (the text in its font).
class StyledLine : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(QPen linePen READ pen WRITE setPen)
    Q_PROPERTY(QFont textFont READ font WRITE setFont)
    Q_PROPERTY(QColor lineColor READ color WRITE setColor)
public:
    enum Kind { Line, Text, Curve };

    explicit StyledLine(Kind kind = Line)
        : m_kind(kind)
    {
    }

    QPen pen() const { return m_pen; }
    void setPen(const QPen& pen)
    {
        m_pen = pen;
        ++m_penWrites;
        update();
    }
    int penWrites() const { return m_penWrites; }
    QFont font() const { return m_font; }
    void setFont(const QFont& font)
    {
        prepareGeometryChange();
        m_font = font;
    }
    QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }

    QRectF boundingRect() const override { return QRectF(0, -40, 320, 80); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->setPen(m_pen);
        switch (m_kind) {
        case Line:
            painter->drawLine(QPointF(10, 0), QPointF(310, 0));
            break;
        case Text:
            painter->setFont(m_font);
            painter->drawText(QPointF(0, 0), QStringLiteral("1550 nm  12.4 dB"));
            break;
        case Curve: {
            QPainterPath path(QPointF(10, -20));
            path.cubicTo(QPointF(110, 40), QPointF(210, -40), QPointF(310, 20));
            painter->drawPath(path);
            break;
        }
        }
    }

private:
    Kind m_kind;
    QPen m_pen;
    int m_penWrites = 0;
    QFont m_font;
    QColor m_color;
};

/// Pen and font arrive raw (variants that read nothing); the colour needs its READ.
class LineAdapter : public Corvane::StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QVariant linePen READ noValue WRITE setLinePen)
    Q_PROPERTY(QVariant textFont READ noValue WRITE setTextFont)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor)
public:
    using Corvane::StyleSheetAdapter::StyleSheetAdapter;

    void setLinePen(const QVariant& value) { setPropertyFromStyleSheet("linePen", value); }
    void setTextFont(const QVariant& value) { setPropertyFromStyleSheet("textFont", value); }
    QColor lineColor() const { return object() ? object()->property("lineColor").value<QColor>() : QColor(); }
    void setLineColor(const QColor& color) { setPropertyFromStyleSheet("lineColor", color); }
};
