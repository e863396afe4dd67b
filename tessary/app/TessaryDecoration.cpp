/*
 * Draws a border and a title strip around popup windows, sized by the application style and
 * coloured from the style sheet. The adapter writes colours and pen into the decoration, which
 * works out all geometry in the window's own coordinates and paints it. The framer filters the
 * application's events, keeps one frame window per popup, and each frame asks the decoration where
 * to lie and what to paint. The framer and its frames hold the decoration by plain pointer, so it
 * must outlive them. The setters trigger no repaint: a new value shows when a frame is next
 * painted.
 */
#include "tessary/app/TessaryDecoration.h"

#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetPenFactory.h"

#include <QApplication>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionTitleBar>

namespace Tessary {

namespace {

QStyle* applicationStyle()
{
    // The cast gives null without an application object and also for a plain QCoreApplication, as
    // QApplication::style() needs the widget kind. Callers answer a null style with fallback sizes
    // or leave out the style's part.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) ? QApplication::style() : nullptr;
}

// A window with the title hint but without a title (a message box) gets
// its border alone: an empty strip above it would read as a missing title.
bool hasTitle(const QWidget* window)
{
    return window && (window->windowFlags() & Qt::WindowTitleHint) && !window->windowTitle().isEmpty();
}

// The caller chooses the rectangle: titleBarHeight() measures with the window's own, region() asks
// about a strip above it. The window is dereferenced unchecked, so null must be ruled out before
// the call.
QStyleOptionTitleBar titleBarOption(const QWidget* window, const QRect& rect)
{
    QStyleOptionTitleBar option;
    option.direction = QApplication::layoutDirection();
    option.text = window->windowTitle();
    option.icon = window->windowIcon();
    option.rect = rect;
    option.titleBarFlags = window->windowFlags();
    option.subControls = QStyle::SC_TitleBarLabel;
    option.state = window->isActiveWindow() ? QStyle::State_Active : QStyle::State_None;
    return option;
}

// Porter-Duff source for the fills where the engine has it, so a
// translucent colour replaces what was there.
class FillMode
{
public:
    explicit FillMode(QPainter* painter)
        : m_painter(painter)
    {
        m_source = painter->paintEngine() && painter->paintEngine()->hasFeature(QPaintEngine::PorterDuff);
        if (m_source)
            painter->setCompositionMode(QPainter::CompositionMode_Source);
    }
    // Sets source-over, the painter's default, not a remembered mode. paint() ends this object's
    // scope right after each fill, so that the style's frame and the title text blend onto the
    // fill.
    ~FillMode()
    {
        if (m_source)
            m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

private:
    QPainter* m_painter;
    bool m_source = false;
};

} // namespace

DecorationStyleSheetAdapter::DecorationStyleSheetAdapter(TessaryDecoration* decoration, QWidget* parent)
    : Corvane::StyleSheetAdapter(parent)
    , m_decoration(decoration)
{
    setObjectName(QStringLiteral("decoration"));
}

void DecorationStyleSheetAdapter::setBorderColor(const QColor& color)
{
    m_decoration->setBorderColor(color);
}

void DecorationStyleSheetAdapter::setTitleBackground(const QBrush& brush)
{
    m_decoration->setTitleBackground(brush);
}

// A value that is no pen notation, or that the factory cannot turn into a pen, leaves the previous
// title pen in place.
void DecorationStyleSheetAdapter::setTitlePen(const QVariant& value)
{
    const QStringList parts = value.toStringList();
    if (!Corvane::PrivateStyleSheetAdapter::StyleSheetPenFactory::isPenConstructor(parts))
        return;
    bool ok = false;
    const QPen pen = Corvane::PrivateStyleSheetAdapter::StyleSheetPenFactory::create(parts, &ok);
    if (ok)
        m_decoration->setTitlePen(pen);
}

// The adapter is given no parent, so the decoration owns it and deletes it in the destructor.
TessaryDecoration::TessaryDecoration()
    : m_adapter(new DecorationStyleSheetAdapter(this))
{
}

TessaryDecoration::~TessaryDecoration()
{
    delete m_adapter;
}

int TessaryDecoration::borderWidth(const QWidget* window)
{
    QStyle* style = applicationStyle();
    return style ? style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window) : 0;
}

int TessaryDecoration::titleMargin(const QWidget* window)
{
    QStyle* style = applicationStyle();
    return style && style->styleHint(QStyle::SH_TitleBar_NoBorder, nullptr, window) ? borderWidth(window) : 0;
}

int TessaryDecoration::titleBarHeight(const QWidget* window)
{
    QStyle* style = applicationStyle();
    // Checked before the option is built, because titleBarOption() reads the window.
    if (!style || !window)
        return 18;
    const QStyleOptionTitleBar option = titleBarOption(window, window->rect());
    return style->pixelMetric(QStyle::PM_TitleBarHeight, &option, window);
}

// Calls the virtual titleBarHeight(), so an override moves the strip, the regions and the outer
// rectangle together. A bar of 20 with a margin of 4 gives 24.
int TessaryDecoration::titleHeight(const QWidget* window)
{
    return titleBarHeight(window) + titleMargin(window);
}

QRect TessaryDecoration::titleStrip(const QWidget* window)
{
    const int margin = titleMargin(window);
    // QRect's two-point form includes both corners: with a title height of 24 the strip takes the
    // rows -24 to -1, ending just above the window's first row.
    return QRect(QPoint(1 - margin, -titleHeight(window)), QPoint(window->width() + margin, -1));
}

QRect TessaryDecoration::outerRect(const QWidget* window)
{
    const int border = borderWidth(window);
    const int title = hasTitle(window) ? titleHeight(window) : 0;
    // For a 200 x 100 window with a border of 4 and a title height of 20 this is x -4, y -24, 208
    // wide and 128 high. Without a title the height is 108 and y is -4.
    return window->rect().adjusted(-border, -title - border, border, border);
}

QRegion TessaryDecoration::region(const QWidget* window, const QRect& rect, int decorationRegion)
{
    if (!window)
        return QRegion();
    const int margin = titleMargin(window);
    const int title = hasTitle(window) ? titleHeight(window) : 0;
    const int border = borderWidth(window);
    QStyle* style = applicationStyle();

    QRegion result;
    switch (decorationRegion) {
    case Title: {
        if (!style || !title)
            break;
        // The style places the label within this strip, so Title can be smaller than the strip;
        // Move returns the strip whole, margins included.
        const QRect strip(QPoint(rect.left() - margin, rect.top() - title), QPoint(rect.right() + margin, rect.top() - 1));
        const QStyleOptionTitleBar option = titleBarOption(window, strip);
        result = style->subControlRect(QStyle::CC_TitleBar, &option, QStyle::SC_TitleBarLabel, window);
        break;
    }
    case Menu:
    case Help:
    case Minimize:
    case Maximize:
    case Normalize:
    case Close:
        return QRegion();
    // Reached by the single borders, by All, Move and Resize, and by combined flags. A combination
    // yields only its border bits, and None yields an empty region.
    default: {
        const QRect outer = rect.adjusted(-border, -title - border, border, border);
        // The side pieces run beside the title as well as the content: with an outer height of 128
        // and a border of 4 they are 120 high.
        const int inner = outer.height() - 2 * border;
        // The order must match the enum's bits, since the loop below takes parts[i] for the bit 1
        // << i: Left is 0x08, bit 3, and so parts[3].
        const QRect parts[] = {
            QRect(outer.left(), outer.top(), border, border),                              // top left
            QRect(outer.left() + border, outer.top(), outer.width() - 2 * border, border), // top
            QRect(outer.right() - border + 1, outer.top(), border, border),                // top right
            QRect(outer.left(), outer.top() + border, border, inner),                      // left
            QRect(outer.right() - border + 1, outer.top() + border, border, inner),        // right
            QRect(outer.left(), outer.bottom() - border + 1, border, border),              // bottom left
            QRect(outer.left() + border, outer.bottom() - border + 1, outer.width() - 2 * border, border),
            QRect(outer.right() - border + 1, outer.bottom() - border + 1, border, border), // bottom right
        };
        if (decorationRegion == All)
            result = QRegion(outer) - QRegion(rect);
        else if (decorationRegion == Move)
            result = QRegion(QRect(QPoint(rect.left() - margin, rect.top() - title), QPoint(rect.right() + margin, rect.top() - 1)));
        else {
            const int borders = decorationRegion == Resize ? int(Borders) : decorationRegion;
            for (int i = 0; i < 8; ++i) {
                if (borders & (1 << i))
                    result += parts[i];
            }
        }
        break;
    }
    }

    // A style that shapes its window frames, with rounded corners for instance, cuts the region to
    // that shape. An empty mask is ignored, as intersecting with it would wipe out the whole
    // region.
    if (style && !result.isEmpty()) {
        QStyleHintReturnMask mask;
        QStyleOption option;
        // The frame's top is the title strip's, or without a strip the top
        // border, which lies where the strip's margin would.
        const int top = title ? title : margin;
        option.rect = QRect(QPoint(rect.left() - margin, rect.top() - top), QPoint(rect.right() + margin, rect.bottom() + margin));
        if (style->styleHint(QStyle::SH_WindowFrame_Mask, &option, window, &mask) && !mask.region.isEmpty())
            result &= mask.region;
    }
    return result;
}

bool TessaryDecoration::paint(QPainter* painter, const QWidget* window, int decorationRegion, DecorationState state)
{
    if (decorationRegion == None || !painter || !window)
        return false;

    QPalette palette = QApplication::palette();
    if (!window->isActiveWindow()) {
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Inactive, QPalette::Dark));
        palette.setColor(QPalette::Inactive, QPalette::Base, palette.color(QPalette::Inactive, QPalette::Dark));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Inactive, QPalette::Window));
    }

    const bool titled = hasTitle(window);
    const QRect strip = titleStrip(window);
    bool painted = false;

    // A maximised window or a state other than Normal loses only the border; the title below is
    // painted regardless.
    if ((decorationRegion == All || (decorationRegion & Borders)) && state == Normal && !window->isMaximized()) {
        // A clip set by the caller limits the border; otherwise it is everything around the
        // window. The strip is taken out because the title part fills it separately.
        QRegion clip = painter->hasClipping() ? painter->clipRegion() : region(window, window->rect(), All);
        if (titled)
            clip -= strip;
        if (!clip.isEmpty()) {
            // These bounds span the window's inside too, so it is the clip that confines the fill
            // and the style's frame.
            const QRect bounds = region(window, window->rect(), All).boundingRect();
            painter->save();
            painter->setClipRegion(clip);
            // Whichever of these roles and colour groups the style reads for its frame, it finds
            // the border colour.
            for (int group = 0; group < QPalette::NColorGroups; ++group) {
                const auto colorGroup = QPalette::ColorGroup(group);
                palette.setColor(colorGroup, QPalette::Highlight, m_borderColor);
                palette.setColor(colorGroup, QPalette::Window, m_borderColor);
                palette.setColor(colorGroup, QPalette::Base, m_borderColor);
            }
            {
                FillMode mode(painter);
                painter->fillRect(bounds, m_borderColor);
            }
            if (QStyle* style = applicationStyle()) {
                QStyleOptionFrame frame;
                frame.palette = palette;
                frame.rect = bounds;
                frame.state = window->isActiveWindow() ? QStyle::State_Active : QStyle::State_None;
                frame.lineWidth = borderWidth(window);
                style->drawPrimitive(QStyle::PE_FrameWindow, &frame, painter, window);
            }
            painter->restore();
            painted = true;
        }
    }

    if (titled) {
        painter->save();
        QRegion clip(strip);
        // When neither All nor Title is asked for, the label's area is left out, but the rest of
        // the strip is still painted and the result is still true.
        if (decorationRegion != All && !(decorationRegion & Title))
            clip -= region(window, window->rect(), Title);
        painter->setClipRegion(clip);
        const int margin = titleMargin(window);
        const QRect rect(QPoint(1 - margin, -titleHeight(window)), QPoint(window->width() + margin - 1, -1));
        {
            FillMode mode(painter);
            painter->fillRect(rect, m_titleBackground);
        }
        painter->setPen(m_titlePen);
        // Keeps the text 4 pixels clear of either end of the strip.
        painter->drawText(rect.adjusted(4, 0, -4, 0), Qt::AlignCenter, window->windowTitle());
        painter->restore();
        painted = true;
    }
    return painted;
}

namespace {

// The frame window behind a decorated window.
class DecorationFrame : public QWidget
{
public:
    // The frame must never take activation or focus from the popup it surrounds. The frameless
    // hint also makes wantsFrame() refuse it, so showing a frame does not lead to a frame of its
    // own.
    DecorationFrame(TessaryDecoration* decoration, QWidget* window)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
        , m_decoration(decoration)
        , m_window(window)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("decorationFrame"));
    }

    void place()
    {
        if (!m_window)
            return;
        const QRect outer = m_decoration->outerRect(m_window);
        // The outer corner is negative, so adding it moves up and left: a window at (300, 200)
        // with an outer corner of (-4, -24) puts the frame at (296, 176). The update repaints even
        // when the geometry stays the same, as after a change of title or activation.
        setGeometry(QRect(m_window->geometry().topLeft() + outer.topLeft(), outer.size()));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_window)
            return;
        QPainter painter(this);
        // Shifts the origin so that paint() can work in the window's coordinates: with an outer
        // corner of (-4, -24) the window's (0, 0) falls on the frame's pixel (4, 24).
        painter.translate(-m_decoration->outerRect(m_window).topLeft());
        m_decoration->paint(&painter, m_window);
    }

private:
    TessaryDecoration* m_decoration;
    QPointer<QWidget> m_window;
};

} // namespace

DecorationFramer::DecorationFramer(TessaryDecoration* decoration, QObject* parent)
    : QObject(parent)
    , m_decoration(decoration)
{
    // The application object must exist by now; without it no filter is installed and no window
    // ever gets a frame.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

DecorationFramer::~DecorationFramer()
{
    // The frames have no parent, so they are deleted here. A pointer whose frame is already gone
    // reads as null, which delete accepts.
    for (const QPointer<QWidget>& frame : qAsConst(m_frames))
        delete frame.data();
}

QWidget* DecorationFramer::frameOf(const QWidget* window) const
{
    // value() returns a null pointer for an unknown window and adds no entry, unlike the
    // operator[] in follow().
    return m_frames.value(window).data();
}

bool DecorationFramer::wantsFrame(const QWidget* window)
{
    if (!window || !window->isWindow())
        return false;
    const Qt::WindowType type = window->windowType();
    // An exact match on the type keeps out tool tips, menus, tool windows and the like. The title
    // text is not asked about, so an untitled message box still gets its border.
    if (type != Qt::Window && type != Qt::Dialog)
        return false;
    const Qt::WindowFlags flags = window->windowFlags();
    return (flags & Qt::WindowTitleHint) && !(flags & Qt::FramelessWindowHint);
}

void DecorationFramer::follow(QWidget* window)
{
    // Creates the entry on first use; a window shown again finds its old frame, so the connections
    // are made once per frame.
    QPointer<QWidget>& frame = m_frames[window];
    if (!frame) {
        auto* made = new DecorationFrame(m_decoration, window);
        frame = made;
        connect(window, &QObject::destroyed, made, &QObject::deleteLater);
        // The key is a bare address that a later widget may be given again, so the entry must go
        // with its window. The frame itself goes through deleteLater above.
        connect(window, &QObject::destroyed, this, [this, window] { m_frames.remove(window); });
    }
    // The cast holds because only DecorationFrame objects are ever put into the map, and only
    // here.
    static_cast<DecorationFrame*>(frame.data())->place();
}

bool DecorationFramer::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of every object of the process passes here, among them
    // objects of libraries that are still being built or torn down: only
    // the events a frame follows lead to a look at the object itself.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto* window = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
        if (wantsFrame(window)) {
            // The frame is placed before it is shown, and the window raised afterwards, since the
            // new frame would otherwise lie over it.
            follow(window);
            m_frames.value(window)->show();
            window->raise();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        if (QWidget* frame = frameOf(window)) {
            // A hidden frame is not kept up to date; the window's next Show places it afresh.
            if (frame->isVisible())
                follow(window);
        }
        break;
    case QEvent::Hide:
        // The frame is only hidden and stays in the map for the next Show.
        if (QWidget* frame = frameOf(window))
            frame->hide();
        break;
    default:
        break;
    }
    // The framer only watches: returning false lets the event go on to its receiver.
    return false;
}

} // namespace Tessary
