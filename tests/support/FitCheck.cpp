#include "FitCheck.h"

#include "corvane/lib/ui/MessageBoxWidget.h"
#include "corvane/lib/ui/NotificationPanel.h"
#include "corvane/lib/ui/widget/menubar/MenuBarButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>

#include <cmath>
#include <limits>

namespace Corvane {
namespace Test {

namespace {

// Anti-aliasing lets a glyph's outermost column touch the pixel next to
// its box; a text counts as cut only when more than this lies outside.
const qreal Tolerance = 1.0;
const QChar Ellipsis(0x2026);

struct DrawnText
{
    QString text;
    QFont font;
    QRectF ink;    // window coordinates
    QPointF origin; // where the text starts on its baseline, window coordinates
    qreal advance = 0; // its width as laid out
    QRegion clip;  // the painter's clip in window coordinates
    bool clipped = false;
    int widget = 0; // index into the paint order
    int order = 0;  // place in the sequence of everything drawn
};

struct DrawnImage
{
    QRectF area;
    int widget = 0;
    int order = 0;
};

// Keeps no pixels: records each text with its ink box and the clip in
// force, and where images (icons) go. Every painter feature is claimed so
// that QPainter hands transforms and clips over rather than emulating them.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    QPaintDevice* device = nullptr;
    QPoint offset; // where the widget being painted lies in the window
    QList<DrawnText> texts;
    QList<DrawnImage> images;
    int widget = 0;
    int order = 0;

    bool begin(QPaintDevice* pdev) override
    {
        device = pdev;
        m_clipOn = false;
        m_clip = QRegion();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override
    {
        const QPaintEngine::DirtyFlags flags = s.state();
        const QPaintEngine::DirtyFlags clipFlags = QPaintEngine::DirtyClipRegion | QPaintEngine::DirtyClipPath;
        // QPainter::restore() clears the clip and replays each one saved,
        // with the matrix saved with it. That matrix already holds the
        // redirection to the widget's place in the window, and the replay
        // multiplies it in once more: such a clip lies the widget's offset
        // too far down and right.
        if (flags == QPaintEngine::DirtyClipPath && s.clipOperation() == Qt::NoClip && s.clipPath().isEmpty()) {
            m_replaying = true;
        } else if (!(flags & clipFlags) || (flags & ~(clipFlags | QPaintEngine::DirtyTransform))) {
            m_replaying = false;
        }
        QTransform transform = s.transform();
        if (m_replaying && (flags & QPaintEngine::DirtyTransform))
            transform *= QTransform::fromTranslate(-offset.x(), -offset.y());
        if (flags & QPaintEngine::DirtyClipRegion)
            applyClip(s.clipOperation(), transform.map(s.clipRegion()));
        if (flags & QPaintEngine::DirtyClipPath) {
            const QPolygonF polygon = s.clipPath().toFillPolygon(transform);
            applyClip(s.clipOperation(), QRegion(polygon.toPolygon(), s.clipPath().fillRule()));
        }
        if (flags & QPaintEngine::DirtyClipEnabled)
            m_clipOn = s.isClipEnabled() && s.clipOperation() != Qt::NoClip;
    }

    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        const QString text = item.text();
        // A text drawn in a transparent pen (a read-out a style sheet hides)
        // is not on the screen.
        const QPen pen = state->pen();
        if (text.trimmed().isEmpty() || pen.style() == Qt::NoPen
            || (pen.brush().style() == Qt::SolidPattern && pen.brush().color().alpha() == 0)
            || pen.brush().style() == Qt::NoBrush)
            return;
        const QFontMetricsF metrics(item.font(), device);
        DrawnText drawn;
        drawn.text = text;
        drawn.font = item.font();
        // The box of the whole text adds up rounded glyph boxes and may run
        // some pixels past the end of a long line: its ends are those of
        // the first and the last glyph where the text's advances put them.
        QRectF ink = metrics.tightBoundingRect(text);
        const QString most = text.left(text.size() - 1);
        const QRectF first = metrics.tightBoundingRect(text.left(1));
        const QRectF last = metrics.tightBoundingRect(text.mid(most.size()));
        // A first or last character without ink (a zero-width space) keeps
        // the box of the whole text.
        if (!first.isEmpty())
            ink.setLeft(first.left());
        if (!last.isEmpty())
            ink.setRight(metrics.horizontalAdvance(most) + last.right());
        // A superscript or subscript run names the paragraph's font but is
        // drawn smaller: its own advance tells by how much.
        const qreal advance = metrics.horizontalAdvance(text);
        const qreal scale = advance > 0 && item.width() > 0 ? item.width() / advance : 1.0;
        if (qAbs(scale - 1.0) > 0.05)
            ink = QRectF(ink.topLeft() * scale, ink.size() * scale);
        drawn.ink = state->transform().mapRect(ink.translated(p));
        drawn.font = item.font();
        drawn.origin = state->transform().map(p);
        drawn.advance = item.width();
        drawn.clipped = m_clipOn;
        drawn.clip = m_clip;
        drawn.widget = widget;
        drawn.order = order++;
        texts.append(drawn);
    }

    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { image(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { image(r); }
    void drawTiledPixmap(const QRectF& r, const QPixmap&, const QPointF&) override { image(r); }

    // Lines, shapes and fills carry no text.
    void drawRects(const QRect*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawEllipse(const QRect&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawPoints(const QPoint*, int) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}

private:
    void applyClip(Qt::ClipOperation operation, const QRegion& region)
    {
        switch (operation) {
        case Qt::NoClip:
            m_clipOn = false;
            m_clip = QRegion();
            break;
        case Qt::ReplaceClip:
            m_clip = region;
            m_clipOn = true;
            break;
        case Qt::IntersectClip:
            m_clip = m_clipOn ? m_clip & region : region;
            m_clipOn = true;
            break;
        }
    }

    void image(const QRectF& r)
    {
        DrawnImage drawn;
        drawn.area = state->transform().mapRect(r);
        drawn.widget = widget;
        drawn.order = order++;
        images.append(drawn);
    }

    bool m_clipOn = false;
    QRegion m_clip;
    bool m_replaying = false;
};

// A paint device of the window's size and resolution, so that fonts are
// measured as on the screen.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(QWidget* window)
        : m_size(window->size())
        , m_dpiX(window->logicalDpiX())
        , m_dpiY(window->logicalDpiY())
        , m_physicalDpiX(window->physicalDpiX())
        , m_physicalDpiY(window->physicalDpiY())
    {
    }

    QPaintEngine* paintEngine() const override { return &m_engine; }
    RecordingEngine& engine() { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / m_physicalDpiX);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / m_physicalDpiY);
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
            return m_dpiX;
        case PdmDpiY:
            return m_dpiY;
        case PdmPhysicalDpiX:
            return m_physicalDpiX;
        case PdmPhysicalDpiY:
            return m_physicalDpiY;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    int m_physicalDpiX;
    int m_physicalDpiY;
    mutable RecordingEngine m_engine;
};

// The shown widgets of @p widget's tree in the order the screen paints
// them: a parent before its children, siblings from bottom to top.
void collectPaintOrder(QWidget* widget, QList<QWidget*>& order)
{
    order.append(widget);
    for (QObject* child : widget->children()) {
        auto* childWidget = qobject_cast<QWidget*>(child);
        if (childWidget && !childWidget->isWindow() && !childWidget->isHidden())
            collectPaintOrder(childWidget, order);
    }
}

QRectF unbounded()
{
    const qreal big = 1e9;
    return QRectF(-big, -big, 2 * big, 2 * big);
}

// The part of @p widget that shows: its own rectangle narrowed by every
// parent up to the window. Rows a viewport scrolls through may stand half
// out of it (and so out of what holds it): from a viewport that scrolls
// rows upwards only the sides narrow.
QRectF roomOf(QWidget* widget, QWidget* window, bool forText = true)
{
    QRectF room = unbounded();
    bool scrolled = false;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget());
        if (forText && area && area->viewport() == w && !qobject_cast<QGraphicsView*>(area)
            && area->verticalScrollBar()->maximum() > area->verticalScrollBar()->minimum())
            scrolled = true;
        QRectF rect(QRect(w->mapTo(window, QPoint(0, 0)), w->size()));
        if (scrolled) {
            rect.setTop(-1e9);
            rect.setBottom(1e9);
        }
        room &= rect;
        if (w == window)
            break;
    }
    return room;
}

bool fitsIn(const QRectF& ink, const QRectF& room)
{
    return ink.adjusted(Tolerance, Tolerance, -Tolerance, -Tolerance).isEmpty()
        || room.adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance).contains(ink);
}

bool fitsIn(const QRectF& ink, const QRegion& clip)
{
    const QRectF inner = ink.adjusted(Tolerance, Tolerance, -Tolerance, -Tolerance);
    if (inner.isEmpty())
        return true;
    const QRect pixels(QPoint(int(std::ceil(inner.left())), int(std::ceil(inner.top()))),
                       QPoint(int(std::floor(inner.right())) - 1, int(std::floor(inner.bottom())) - 1));
    return !pixels.isValid() || (QRegion(pixels) - clip).isEmpty();
}

QString widgetName(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty())
        name += QStringLiteral(" \"") + widget->objectName() + QLatin1Char('"');
    return name;
}

// The text a widget was given, where it has one: what it draws should show
// each of its words whole.
QString sourceText(const QWidget* widget)
{
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        const bool rich = label->textFormat() == Qt::RichText
            || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
    }
    if (const auto* key = qobject_cast<const MenuBarButton*>(widget))
        return key->action() ? key->action()->text() + QLatin1Char('\n') + key->value() : QString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return QString(button->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget))
        return edit->text();
    if (const auto* box = qobject_cast<const MessageBoxWidget*>(widget))
        return box->shownText();
    if (const auto* panel = qobject_cast<const NotificationPanel*>(widget))
        return panel->text();
    return QString();
}

// The whole text of a widget that may shorten it: its own text, a status
// bar's message or what its "text" property holds.
QString fullText(const QWidget* widget)
{
    if (const auto* bar = qobject_cast<const QStatusBar*>(widget))
        return bar->currentMessage();
    const QString source = sourceText(widget);
    return source.isEmpty() ? widget->property("text").toString() : source;
}

// How a widget that shortens its text on purpose says so: its "elideMode"
// property; none for every other widget.
bool declaredElideMode(const QWidget* widget, Qt::TextElideMode* mode)
{
    const QVariant value = widget->property("elideMode");
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < Qt::ElideLeft || number > Qt::ElideMiddle)
        return false;
    *mode = Qt::TextElideMode(number);
    return true;
}

// The full text of a widget that shortens its text on purpose: its tool tip
// (as plain text), where it has one and the tool tip is not shortened too.
QString fullTextOf(const QWidget* widget)
{
    const QString tip = widget->toolTip();
    const QString full = Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
    return full.contains(Ellipsis) ? QString() : full.trimmed();
}

// Where the text of a label may go: its contents less its margin.
QRectF textAreaOf(QWidget* widget, QWidget* window, const QRectF& room)
{
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (!label)
        return room;
    const QRect area = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                      -label->margin());
    return room & QRectF(QRect(widget->mapTo(window, area.topLeft()), area.size()));
}

// A shortened text is deliberate when it is what eliding the widget's full
// text to the room it has gives: the longest form of the full text, with
// "…" at its start, middle or end, that fits (within the pixel that
// measuring the room may differ by). Returns that form where the drawn text
// is not it (an empty text where it is).
QString expectedElision(const DrawnText& text, const QString& full, qreal room, const QPaintDevice* device)
{
    const QFontMetricsF metrics(text.font, const_cast<QPaintDevice*>(device));
    QString nearest;
    for (Qt::TextElideMode mode : {Qt::ElideLeft, Qt::ElideMiddle, Qt::ElideRight}) {
        for (qreal width : {room - Tolerance, room, room + Tolerance}) {
            if (metrics.elidedText(full, mode, width) == text.text)
                return QString();
        }
        const QString elided = metrics.elidedText(full, mode, room);
        if (nearest.isEmpty() || elided.size() < nearest.size())
            nearest = elided;
    }
    return nearest;
}

} // namespace

QString Misfit::describe() const
{
    QString why;
    switch (reason) {
    case Clipped:
        why = ink.isNull() ? QStringLiteral("not drawn (drawn: \"") + other + QStringLiteral("\")")
                           : QStringLiteral("cut off by its room (") + other + QLatin1Char(')');
        break;
    case Elided:
        why = other.isEmpty() ? QStringLiteral("shortened with an ellipsis")
                              : QStringLiteral("shortened with an ellipsis where \"") + other + QStringLiteral("\" fits");
        break;
    case Broken:
        why = QStringLiteral("broken over two lines (drawn: \"") + other + QStringLiteral("\")");
        break;
    case Overlaps:
        why = QStringLiteral("drawn over \"") + other + QLatin1Char('"');
        break;
    case Covered:
        why = QStringLiteral("covered by ") + other;
        break;
    }
    return QStringLiteral("%1: \"%2\" %3 at (%4,%5 %6x%7)")
        .arg(widget, text, why)
        .arg(ink.x(), 0, 'f', 0)
        .arg(ink.y(), 0, 'f', 0)
        .arg(ink.width(), 0, 'f', 0)
        .arg(ink.height(), 0, 'f', 0);
}

bool isElidedToWidth(const QString& drawn, const QString& full, const QFont& font, QPaintDevice* device,
                     Qt::TextElideMode mode, qreal width)
{
    if (mode == Qt::ElideNone || drawn == full)
        return false;
    // A widget measures its room in whole pixels; the room found here may
    // differ from it by the tolerance of the ink.
    const QFontMetrics metrics(font, device);
    for (const qreal room : {width - Tolerance, width, width + Tolerance}) {
        if (room > 0 && metrics.elidedText(full, mode, int(std::floor(room))) == drawn)
            return true;
    }
    return false;
}

QList<Misfit> findMisfits(QWidget* window)
{
    QList<Misfit> found;
    if (!window)
        return found;
    QList<QWidget*> order;
    collectPaintOrder(window, order);

    RecordingDevice device(window);
    RecordingEngine& engine = device.engine();
    QList<QRectF> rooms;
    for (int i = 0; i < order.size(); ++i) {
        QWidget* widget = order.at(i);
        rooms.append(roomOf(widget, window));
        engine.widget = i;
        engine.offset = widget->mapTo(window, QPoint(0, 0));
        widget->render(&device, engine.offset, QRegion(), QWidget::RenderFlags());
    }

    // A style draws a bar's label twice, each time clipped to one part of
    // the bar and in that part's colour: one text, shown in the union.
    QList<DrawnText> texts;
    for (const DrawnText& text : qAsConst(engine.texts)) {
        const auto same = std::find_if(texts.begin(), texts.end(), [&text](const DrawnText& earlier) {
            return earlier.widget == text.widget && earlier.text == text.text && earlier.ink == text.ink;
        });
        if (same == texts.end()) {
            texts.append(text);
        } else if (same->clipped) {
            same->clipped = text.clipped;
            same->clip = text.clipped ? same->clip | text.clip : QRegion();
        }
    }
    const auto misfit = [&](Misfit::Reason reason, const DrawnText& text, const QString& other = QString()) {
        found.append(Misfit{reason, widgetName(order.at(text.widget)), text.text, text.ink, other});
    };
    // What shows of each text: its ink within its room and clip.
    QList<QRectF> shown;
    QSet<int> elidedOnPurpose;
    for (const DrawnText& text : texts) {
        const QRectF& room = rooms.at(text.widget);
        QRectF visible = text.ink & room;
        if (text.clipped)
            visible &= QRectF(text.clip.boundingRect());
        shown.append(visible);
        if (!fitsIn(text.ink, room) || (text.clipped && !fitsIn(text.ink, text.clip))) {
            const QRectF shownRoom = text.clipped ? room & QRectF(text.clip.boundingRect()) : room;
            misfit(Misfit::Clipped, text,
                   QStringLiteral("%1,%2 %3x%4")
                       .arg(shownRoom.x())
                       .arg(shownRoom.y())
                       .arg(shownRoom.width())
                       .arg(shownRoom.height()));
        }
        if (!text.text.contains(Ellipsis))
            continue;
        QWidget* widget = order.at(text.widget);
        Qt::TextElideMode mode = Qt::ElideNone;
        const QString full = fullTextOf(widget);
        if (declaredElideMode(widget, &mode)) {
            // A widget that says how it shortens its own text.
            const qreal width = (text.clipped ? room & QRectF(text.clip.boundingRect()) : room).width();
            if (isElidedToWidth(text.text, fullText(widget), text.font, &device, mode, width))
                elidedOnPurpose.insert(text.widget);
            else
                misfit(Misfit::Elided, text);
        } else if (!full.isEmpty()) {
            // A widget whose tool tip holds the text it shortens.
            // The runs after it on its line (a superscript) keep their room.
            qreal lineEnd = text.origin.x() + text.advance;
            for (const DrawnText& later : texts) {
                if (later.widget == text.widget && later.order > text.order && later.ink.top() < text.ink.bottom()
                    && later.ink.bottom() > text.ink.top() && later.origin.x() >= lineEnd - Tolerance)
                    lineEnd = std::max(lineEnd, later.origin.x() + later.advance);
            }
            const qreal trailing = lineEnd - (text.origin.x() + text.advance);
            const qreal width = textAreaOf(widget, window, room).right() - text.origin.x() - trailing;
            const QString expected = expectedElision(text, full, width, &device);
            if (!expected.isEmpty())
                misfit(Misfit::Elided, text, expected);
        } else if (!sourceText(widget).contains(Ellipsis)) {
            misfit(Misfit::Elided, text);
        }
    }

    // Each word of a widget's own text must be drawn whole on one line: a
    // word split over two lines is broken, one not drawn at all was lost
    // (a painter leaves out lines that lie wholly outside its clip).
    // Runs of one line in other formats (a rich text's superscript) make
    // one line: each starts where the one before it ends.
    QHash<int, QStringList> linesOf;
    QHash<int, QRectF> lastInkOf;
    for (const DrawnText& text : texts) {
        QStringList& lines = linesOf[text.widget];
        const QRectF before = lastInkOf.value(text.widget);
        const bool sameLine = !lines.isEmpty() && text.ink.top() < before.bottom() && text.ink.bottom() > before.top()
            && text.ink.left() >= before.right() - Tolerance && text.ink.left() <= before.right() + text.ink.height();
        if (sameLine)
            lines.last() += text.text;
        else
            lines.append(text.text);
        lastInkOf[text.widget] = text.ink;
    }
    for (auto it = linesOf.cbegin(); it != linesOf.cend(); ++it) {
        if (elidedOnPurpose.contains(it.key()))
            continue;
        const QStringList& lines = it.value();
        const QStringList words = sourceText(order.at(it.key()))
                                      .split(QRegularExpression(QStringLiteral("[\\s\\x{200B}]+")), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            if (word.contains(Ellipsis)
                || std::any_of(lines.cbegin(), lines.cend(), [&word](const QString& line) { return line.contains(word); }))
                continue;
            bool split = false;
            for (int i = 0; i + 1 < lines.size() && !split; ++i) {
                const QString end = lines.at(i).trimmed().split(QLatin1Char(' ')).last();
                split = !end.isEmpty() && word.startsWith(end) && lines.at(i + 1).trimmed().startsWith(word.mid(end.size()));
            }
            found.append(Misfit{split ? Misfit::Broken : Misfit::Clipped, widgetName(order.at(it.key())), word,
                                QRectF(), lines.join(QLatin1Char('|'))});
            break;
        }
    }

    const auto isAncestor = [&order](int ancestor, int widget) {
        return order.at(ancestor)->isAncestorOf(order.at(widget));
    };
    // A notice opens over the screen on purpose, for its display time.
    const auto isNotice = [&order](int widget) {
        for (const QWidget* w = order.at(widget); w; w = w->parentWidget()) {
            if (qobject_cast<const NotificationPanel*>(w))
                return true;
        }
        return false;
    };
    for (int i = 0; i < texts.size(); ++i) {
        const DrawnText& text = texts.at(i);
        if (shown.at(i).width() < 1 || shown.at(i).height() < 1)
            continue;
        // Another text drawn over this one (each pair once).
        for (int j = i + 1; j < texts.size(); ++j) {
            const DrawnText& other = texts.at(j);
            if ((other.text == text.text && other.ink == text.ink) || isNotice(other.widget) != isNotice(text.widget))
                continue;
            const QRectF common = shown.at(i) & shown.at(j);
            if (common.width() >= 1 && common.height() >= 1)
                misfit(Misfit::Overlaps, text, other.text);
        }
        // An image painted after it over its ink.
        for (const DrawnImage& image : engine.images) {
            if (image.order < text.order || isAncestor(image.widget, text.widget)
                || (isNotice(image.widget) && !isNotice(text.widget)))
                continue;
            const QRectF common = shown.at(i) & image.area & roomOf(order.at(image.widget), window, false);
            if (common.width() >= 1 && common.height() >= 1) {
                misfit(Misfit::Covered, text, QStringLiteral("an image of ") + widgetName(order.at(image.widget)));
                break;
            }
        }
        // A widget with an opaque background stacked over it.
        for (int w = text.widget + 1; w < order.size(); ++w) {
            QWidget* later = order.at(w);
            if (isAncestor(w, text.widget) || (isNotice(w) && !isNotice(text.widget))
                || !(later->autoFillBackground() || later->testAttribute(Qt::WA_OpaquePaintEvent)))
                continue;
            // What the widget covers is what shows of it, not the rows it
            // could scroll to.
            const QRectF common = shown.at(i) & roomOf(later, window, false);
            if (common.width() >= 1 && common.height() >= 1) {
                misfit(Misfit::Covered, text, widgetName(later));
                break;
            }
        }
    }
    return found;
}

QStringList describeMisfits(const QList<QWidget*>& windows)
{
    QStringList lines;
    for (QWidget* window : windows) {
        const QList<Misfit> found = findMisfits(window);
        for (const Misfit& misfit : found) {
            // A style may draw one text twice, in two colours over a bar.
            const QString line = widgetName(window) + QStringLiteral(" > ") + misfit.describe();
            if (!lines.contains(line))
                lines.append(line);
        }
    }
    return lines;
}

} // namespace Test
} // namespace Corvane
