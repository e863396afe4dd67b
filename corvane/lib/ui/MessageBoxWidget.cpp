/*
 * Lays out a message as an icon column, a fixed gap and the text in the remaining width.
 * sizeHint(), heightForWidth() and paintEvent() each pass the text through shownText() with the
 * room at hand, so that measuring and drawing break the lines alike. The icon column and the gap
 * enter textWidth(), sizeHint() and paintEvent() separately, so a change to the layout has to be
 * made in all three.
 */
#include "MessageBoxWidget.h"

#include <QPainter>
#include <QStyle>

namespace Corvane {

namespace {
const int iconGap = 14;
} // namespace

MessageBoxWidget::MessageBoxWidget(QWidget* parent)
    : QWidget(parent)
{
    // The style's message-box icon size holds until setIconSize() replaces it.
    const int metric = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconSize = QSize(metric, metric);
    QSizePolicy policy = sizePolicy();
    // Layouts ask heightForWidth() only of a widget whose policy has this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

MessageBoxWidget::MessageBoxWidget(const QString& text, QMessageBox::Icon icon, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_iconType(icon)
{
    const int metric = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconSize = QSize(metric, metric);
}

MessageBoxWidget::~MessageBoxWidget() = default;

void MessageBoxWidget::setText(const QString& text)
{
    m_text = text;
    updateGeometry();
    update();
}

QString MessageBoxWidget::text() const
{
    return m_text;
}

// A repaint is enough: the icon's room is kept for every type, so the size does not change.
void MessageBoxWidget::setIconType(QMessageBox::Icon icon)
{
    m_iconType = icon;
    update();
}

QMessageBox::Icon MessageBoxWidget::iconType() const
{
    return m_iconType;
}

void MessageBoxWidget::setIconSize(const QSize& size)
{
    m_iconSize = size;
    updateGeometry();
    update();
}

QSize MessageBoxWidget::iconSize() const
{
    return m_iconSize;
}

void MessageBoxWidget::setTextFlags(int flags)
{
    m_textFlags = flags;
    updateGeometry();
}

int MessageBoxWidget::textFlags() const
{
    return m_textFlags;
}

QString MessageBoxWidget::shownText() const
{
    return shownText(textWidth(width()));
}

// Width 300 without margins and with a 32 pixel icon leaves 300 - 32 - 14 = 254 for the text. A
// narrow widget can give a negative result, which callers clamp before they build a rectangle.
int MessageBoxWidget::textWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return width - margins.left() - margins.right() - m_iconSize.width() - iconGap;
}

// Splits the text into lines, words and the names between slashes, adapts each name and joins it
// all again. m_text stays untouched, so text() returns the message without the added break points.
QString MessageBoxWidget::shownText(int room) const
{
    if (!(m_textFlags & Qt::TextWordWrap))
        return m_text;
    const QFontMetrics metrics = fontMetrics();
    QStringList lines = m_text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList words = line.split(QLatin1Char(' '));
        for (QString& word : words) {
            QStringList names = word.split(QLatin1Char('/'));
            for (QString& name : names) {
                // The slash is counted because it stays on the line with its name: in a room of
                // 200 with a slash 4 wide, a longer name is cut to 196. No room at all means no
                // shortening.
                if (room > 0 && metrics.horizontalAdvance(name + QLatin1Char('/')) > room)
                    name = metrics.elidedText(name, Qt::ElideMiddle, room - metrics.horizontalAdvance(QLatin1Char('/')));
            }
            // A word without a slash is a single name, and the join adds nothing to it.
            word = names.join(QStringLiteral("/\u200B"));
        }
        line = words.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

QIcon MessageBoxWidget::icon() const
{
    switch (m_iconType) {
    case QMessageBox::Information:
        return style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this);
    case QMessageBox::Warning:
        return style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    case QMessageBox::Critical:
        return style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    case QMessageBox::Question:
        return style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this);
    // The null icon makes paintEvent() draw the text alone.
    default:
        return QIcon();
    }
}

QSize MessageBoxWidget::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The text wraps in the room the icon leaves of the widest box.
    const int room = qMax(0, textWidth(maximumSize().width()));
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, room, maximumSize().height()), m_textFlags,
                                                  shownText(room));
    // A text of 200 by 40 beside a 32 by 32 icon, without margins, gives 246 by 40.
    QSize hint(text.width() + m_iconSize.width() + iconGap + margins.left() + margins.right(),
               qMax(text.height(), m_iconSize.height()) + margins.top() + margins.bottom());
    return hint.expandedTo(minimumSize()).boundedTo(maximumSize());
}

int MessageBoxWidget::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int room = textWidth(width);
    // The rectangle's height is practically unlimited, so the width alone decides the wrapping;
    // only the size of the result is used, not its position.
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(0, room), QWIDGETSIZE_MAX), m_textFlags,
                                                  shownText(room));
    return qMax(text.height(), m_iconSize.height()) + margins.top() + margins.bottom();
}

void MessageBoxWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect contents = contentsRect();
    // The icon's rectangle spans the full height, so that centring puts the icon level with the
    // middle of the text.
    const QRect iconRect(contents.left(), contents.top(), m_iconSize.width(), contents.height());
    const QIcon shown = icon();
    if (!shown.isNull())
        shown.paint(&painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
    QRect textRect = contents;
    // Moving only the left edge leaves the same width that textWidth() computes for the whole
    // widget.
    textRect.setLeft(contents.left() + m_iconSize.width() + iconGap);
    style()->drawItemText(&painter, textRect, m_textFlags, palette(), true, shownText(textRect.width()));
}

} // namespace Corvane
