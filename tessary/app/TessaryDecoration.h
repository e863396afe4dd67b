#pragma once
// Thread: GUI thread only.

#include "corvane/lib/ui/StyleSheetAdapter/StyleSheetAdapter.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QWidget>

class QPainter;

namespace Tessary {

class TessaryDecoration;

/**
 * Hands the application style sheet's values to a decoration, which is no
 * widget the style sheet could reach: `borderColor` and `titleBackground`
 * as they come, `titlePen` only when written in pen notation,
 * "pen(1px, white)". The properties are write-only.
 */
class DecorationStyleSheetAdapter : public Corvane::StyleSheetAdapter
{
    Q_OBJECT
    Q_PROPERTY(QColor borderColor READ noColor WRITE setBorderColor)
    Q_PROPERTY(QBrush titleBackground READ noBrush WRITE setTitleBackground)
    Q_PROPERTY(QVariant titlePen READ noValue WRITE setTitlePen)

public:
    explicit DecorationStyleSheetAdapter(TessaryDecoration* decoration, QWidget* parent = nullptr);

    void setBorderColor(const QColor& color);
    void setTitleBackground(const QBrush& brush);
    void setTitlePen(const QVariant& value);

private:
    QColor noColor() const { return QColor(); }
    QBrush noBrush() const { return QBrush(); }

    TessaryDecoration* m_decoration;
};

/**
 * The frame drawn around the top-level windows with the title hint other
 * than the main window (the popup dialogs): a border of the style's
 * sub-window frame width in `borderColor` and, above a window that has a
 * title, a title strip in `titleBackground` with the title centred in
 * `titlePen` (a window with an empty title, such as a message box, has no
 * strip). There are no title-bar buttons: their regions are empty.
 *
 * Coordinates are the window's: the title strip lies above y = 0, the
 * borders outside the window's rectangle.
 */
class TessaryDecoration
{
public:
    /// The parts of a decoration, combinable as flags.
    enum DecorationRegion {
        None = 0x00000000,
        All = 0x7fffffff,
        TopLeft = 0x00000001,
        Top = 0x00000002,
        TopRight = 0x00000004,
        Left = 0x00000008,
        Right = 0x00000010,
        BottomLeft = 0x00000020,
        Bottom = 0x00000040,
        BottomRight = 0x00000080,
        Borders = 0x000000ff,
        Menu = 0x00000100,
        Title = 0x00000200,
        Help = 0x00000400,
        Minimize = 0x00000800,
        Maximize = 0x00001000,
        Normalize = 0x00002000,
        Close = 0x00004000,
        Move = 0x00008000,
        Resize = 0x00010000,
    };
    enum DecorationState { Normal = 0x04, Disabled = 0x08, Hover = 0x01, Pressed = 0x02 };

    TessaryDecoration();
    TessaryDecoration(const TessaryDecoration&) = delete;
    TessaryDecoration& operator=(const TessaryDecoration&) = delete;
    virtual ~TessaryDecoration();

    void setBorderColor(const QColor& color) { m_borderColor = color; }
    QColor borderColor() const { return m_borderColor; }
    void setTitleBackground(const QBrush& brush) { m_titleBackground = brush; }
    QBrush titleBackground() const { return m_titleBackground; }
    void setTitlePen(const QPen& pen) { m_titlePen = pen; }
    QPen titlePen() const { return m_titlePen; }
    DecorationStyleSheetAdapter* styleSheetAdapter() const { return m_adapter; }

    /// The part @p decorationRegion of @p window's decoration around @p rect.
    virtual QRegion region(const QWidget* window, const QRect& rect, int decorationRegion = All);
    /// Paints the requested parts; true when the border or the title was painted.
    virtual bool paint(QPainter* painter, const QWidget* window, int decorationRegion = All,
                       DecorationState state = Normal);
    /// The style's title-bar height for @p window; 18 without a style.
    virtual int titleBarHeight(const QWidget* window);

    /// The style's frame width of sub-windows.
    static int borderWidth(const QWidget* window);
    /// The border width when the style draws title bars without border, else 0.
    static int titleMargin(const QWidget* window);
    /// The title-bar height plus the title margin.
    int titleHeight(const QWidget* window);
    /// The rectangle the whole decoration of @p window covers, in its coordinates.
    QRect outerRect(const QWidget* window);

private:
    QRect titleStrip(const QWidget* window);

    QColor m_borderColor{100, 0, 0};
    QPen m_titlePen{QBrush(QColor(220, 220, 220)), 0};
    QBrush m_titleBackground{QColor(100, 0, 0)};
    DecorationStyleSheetAdapter* m_adapter;
};

/**
 * Draws a decoration around the popup windows where no window manager frames
 * them (linuxfb, offscreen): for every shown top-level window with a title
 * hint and a frame, a frameless window just behind it, as large as the
 * decoration, that paints it and follows the window's moves, resizes and
 * title.
 */
class DecorationFramer : public QObject
{
    Q_OBJECT

public:
    DecorationFramer(TessaryDecoration* decoration, QObject* parent = nullptr);
    ~DecorationFramer() override;

    /// The frame window drawn around @p window; null when it has none.
    QWidget* frameOf(const QWidget* window) const;
    /// Whether @p window gets a frame: a titled top-level window with a frame.
    static bool wantsFrame(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* window);

    TessaryDecoration* m_decoration;
    QHash<const QWidget*, QPointer<QWidget>> m_frames;
};

} // namespace Tessary
