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
    const int metric = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconSize = QSize(metric, metric);
    QSizePolicy policy = sizePolicy();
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
    default:
        return QIcon();
    }
}

QSize MessageBoxWidget::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const QRect text = fontMetrics().boundingRect(QRect(QPoint(0, 0), maximumSize()), m_textFlags, m_text);
    QSize hint(text.width() + m_iconSize.width() + iconGap + margins.left() + margins.right(),
               qMax(text.height(), m_iconSize.height()) + margins.top() + margins.bottom());
    return hint.expandedTo(minimumSize()).boundedTo(maximumSize());
}

int MessageBoxWidget::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int textWidth = width - margins.left() - margins.right() - m_iconSize.width() - iconGap;
    const QRect text = fontMetrics().boundingRect(QRect(0, 0, qMax(0, textWidth), QWIDGETSIZE_MAX), m_textFlags,
                                                  m_text);
    return qMax(text.height(), m_iconSize.height()) + margins.top() + margins.bottom();
}

void MessageBoxWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect contents = contentsRect();
    const QRect iconRect(contents.left(), contents.top(), m_iconSize.width(), contents.height());
    const QIcon shown = icon();
    if (!shown.isNull())
        shown.paint(&painter, iconRect, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
    QRect textRect = contents;
    textRect.setLeft(contents.left() + m_iconSize.width() + iconGap);
    style()->drawItemText(&painter, textRect, m_textFlags, palette(), true, m_text);
}

} // namespace Corvane
