/*
 * Draws one soft key from the action it is bound to: a command label, a value line taken from the
 * status tip, and an icon. setAction() links the two objects, and the action's changed() signal
 * runs syncWithAction(), which caches the label and asks for a new layout and repaint; value, icon
 * and check state are read from the action when needed. The bar's display mode decides, through
 * isIconVisible() and isTextVisible(), which parts sizeHint() and paintEvent() take into account.
 * Painting looks for fonts that fit the text and then divides the key's height between label and
 * value.
 */
#include "MenuBarButton.h"

#include "MenuBar.h"

#include "corvane/lib/ui/FittingFont.h"

#include <QAction>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStylePainter>

#include <algorithm>
#include <cmath>

namespace Corvane {

namespace {
// Measuring aligns to the top so that a measured box starts where its area starts; drawing centres
// the text in the box finally assigned to it.
const int measureFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
const int drawFlags = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;

// Each word of @p text fits one line of @p width: word wrap then breaks
// lines between words only, never inside one ("1310/1550nm", "Dual|1310|1550").
bool wordsFit(const QFontMetrics& metrics, const QString& text, int width)
{
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::all_of(words.cbegin(), words.cend(),
                       [&metrics, width](const QString& word) { return metrics.horizontalAdvance(word) <= width; });
}

} // namespace

MenuBarButton::MenuBarButton(MenuBar* bar)
    : QPushButton(bar)
    , m_bar(bar)
    , m_valuePen(Qt::red, 0)
{
    setEnabled(false);
}

MenuBarButton::MenuBarButton(QAction* action, MenuBar* bar)
    : MenuBarButton(bar)
{
    setAction(action);
}

MenuBarButton::~MenuBarButton() = default;

QAction* MenuBarButton::action() const
{
    return m_action;
}

void MenuBarButton::setAction(QAction* action)
{
    // The old links must go in both directions: otherwise the former action would still refresh
    // this key, and a press would still trigger it. This also keeps setting the same action twice
    // from doubling the connections.
    if (m_action) {
        disconnect(m_action, nullptr, this, nullptr);
        disconnect(this, nullptr, m_action, nullptr);
    }
    m_action = action;
    if (action) {
        connect(action, SIGNAL(changed()), this, SLOT(syncWithAction()));
        connect(action, SIGNAL(destroyed()), this, SLOT(syncWithAction()));
        connect(this, SIGNAL(pressed()), action, SIGNAL(triggered()));
    }
    syncWithAction();
}

void MenuBarButton::syncWithAction()
{
    if (m_action) {
        setEnabled(m_action->isEnabled());
        const QString iconText = m_action->iconText();
        // The icon text is used only when the action has a usable icon: with text "Save results",
        // icon text "Save" and an icon the label is "Save"; without the icon it is "Save results".
        m_command = hasIcon() && !iconText.isEmpty() ? iconText : m_action->text();
    } else {
        setEnabled(false);
        setVisible(true);
        m_command.clear();
    }
    updateGeometry();
    update();
}

QString MenuBarButton::value() const
{
    return m_action ? m_action->statusTip() : QString();
}

QString MenuBarButton::command() const
{
    return m_command;
}

// This getter and the two check-state getters hide QAbstractButton's non-virtual ones, so a call
// through a base class pointer sees the base button's state, not the action's.
QIcon MenuBarButton::icon() const
{
    return m_action ? m_action->icon() : QIcon();
}

bool MenuBarButton::isCheckable() const
{
    return m_action && m_action->isCheckable();
}

bool MenuBarButton::isChecked() const
{
    return m_action && m_action->isChecked();
}

bool MenuBarButton::isSeperator() const
{
    return m_action && m_action->isSeparator();
}

bool MenuBarButton::hasIcon() const
{
    return m_action && m_action->isIconVisibleInMenu() && !m_action->icon().isNull();
}

bool MenuBarButton::hasText() const
{
    return !m_command.isEmpty() || !value().isEmpty();
}

bool MenuBarButton::isIconVisible() const
{
    if (isSeperator())
        return false;
    // A key without a bar behaves as in PreferText. The two Prefer modes never show both parts: in
    // PreferText the icon steps in only when label and value are empty, and in PreferIcon
    // isTextVisible() allows text only without an icon.
    switch (m_bar ? m_bar->displayMode() : MenuBar::PreferText) {
    case MenuBar::IconAndText:
    case MenuBar::IconOnly:
    case MenuBar::PreferIcon:
        return hasIcon();
    case MenuBar::TextOnly:
        return false;
    case MenuBar::PreferText:
        return hasIcon() && m_command.isEmpty() && value().isEmpty();
    }
    return false;
}

bool MenuBarButton::isTextVisible() const
{
    if (isSeperator())
        return false;
    switch (m_bar ? m_bar->displayMode() : MenuBar::PreferText) {
    case MenuBar::IconAndText:
    case MenuBar::TextOnly:
    case MenuBar::PreferText:
        return hasText();
    case MenuBar::IconOnly:
        return false;
    case MenuBar::PreferIcon:
        return hasText() && !hasIcon();
    }
    return false;
}

QPen MenuBarButton::valuePen() const
{
    return m_valuePen;
}

void MenuBarButton::setValuePen(const QPen& pen)
{
    m_valuePen = pen;
    update();
}

QSize MenuBarButton::sizeHint() const
{
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, this);
    int width = 2 * margin;
    int height = 2 * margin;
    const bool iconDrawn = isIconVisible();
    const bool textDrawn = isTextVisible();
    if (iconDrawn) {
        QSize size = iconSize();
        if (size.width() <= 0 || size.height() <= 0) {
            const int metric = style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, this);
            size = QSize(metric, metric);
        }
        width += size.width();
        height += size.height();
    }
    if (textDrawn) {
        const QFontMetrics metrics = fontMetrics();
        // Label and value are stacked, so the wider one sets the width and each adds a line:
        // margin 4, widths 60 and 45 and line spacing 15 give 68 by 38.
        int textWidth = 0;
        if (!m_command.isEmpty()) {
            textWidth = metrics.horizontalAdvance(m_command);
            height += metrics.lineSpacing();
        }
        const QString shownValue = value();
        if (!shownValue.isEmpty()) {
            textWidth = qMax(textWidth, metrics.horizontalAdvance(shownValue));
            height += metrics.lineSpacing();
        }
        width += textWidth;
    }
    if (iconDrawn && textDrawn)
        width += margin;
    return QSize(width, height);
}

void MenuBarButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::Flat;
    option.text.clear();
    option.icon = QIcon();
    if (isCheckable() && isChecked())
        option.state |= QStyle::State_Sunken;
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, option);

    // A hidden action leaves an empty panel rather than a hidden widget, so the other keys keep
    // their places.
    if (!m_action || !m_action->isVisible())
        return;

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    const bool textDrawn = isTextVisible();
    if (isIconVisible()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
        const QIcon shownIcon = icon();
        if (textDrawn) {
            const int metric = style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, this);
            // The icon column takes the larger of the style's metric and the icon width, capped by
            // the area: 16 and 24 in a width of 100 give 24, and the text keeps the other 76.
            const int iconWidth = qMin(qMax(metric, iconSize().width()), area.width());
            const QRect iconRect(area.left(), area.top(), iconWidth, area.height());
            const QRect target = QStyle::alignedRect(layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                                     iconSize().boundedTo(iconRect.size()), iconRect);
            shownIcon.paint(&painter, target, Qt::AlignLeft | Qt::AlignVCenter, mode, state);
            area.setLeft(iconRect.right() + 1);
        } else {
            const QRect target = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter,
                                                     iconSize().boundedTo(area.size()), area);
            shownIcon.paint(&painter, target, Qt::AlignCenter, mode, state);
        }
    }
    if (!textDrawn)
        return;

    const QPen defaultPen = painter.pen();
    const QString shownValue = value();
    // A label too long for the key at the button's font is drawn smaller,
    // so that the value keeps its unit and no word is broken: the value line
    // first ("20 km / 100 ns" under "Range & Pulse Width"), both lines when
    // the value alone cannot make room enough.
    const auto heightOf = [&area](const QFont& font, const QString& text) {
        return text.isEmpty() ? 0 : QFontMetrics(font).boundingRect(area, measureFlags, text).height();
    };
    // The area is captured by reference and has already lost any icon column, so the fonts are
    // fitted to the room really left. The strict comparison keeps at least one pixel row free.
    const auto fitsWith = [&](const QFont& commandFont, const QFont& valueFont) {
        return wordsFit(QFontMetrics(commandFont), m_command, area.width())
            && wordsFit(QFontMetrics(valueFont), shownValue, area.width())
            && heightOf(commandFont, m_command) + heightOf(valueFont, shownValue) < area.height();
    };
    QFont commandFont = font();
    QFont valueFont = largestFittingFont(font(), [&](const QFont& candidate) { return fitsWith(commandFont, candidate); });
    // Tested again because shrinking the value alone may not be enough; the second search then
    // tries one common font for both lines.
    if (!fitsWith(commandFont, valueFont)) {
        commandFont = largestFittingFont(font(), [&](const QFont& candidate) { return fitsWith(candidate, candidate); });
        valueFont = commandFont;
    }
    if (shownValue.isEmpty()) {
        painter.setFont(commandFont);
        painter.drawText(area, drawFlags, m_command);
        return;
    }
    if (m_command.isEmpty()) {
        painter.setFont(valueFont);
        painter.setPen(isEnabled() ? m_valuePen : defaultPen);
        painter.drawText(area, drawFlags, shownValue);
        return;
    }

    // Share the height between the two lines in proportion to what each
    // needs, keeping the command on top.
    const int areaHeight = area.height();
    const QRect commandMeasured = QFontMetrics(commandFont).boundingRect(area, measureFlags, m_command);
    QRect commandRect(area.left(), area.top(), area.width(), commandMeasured.height());
    const bool commandInside = area.contains(commandRect);
    // QRect::bottom() is the last row inside the rectangle, so the value starts one row further
    // down. A label that overflows the area leaves no room below it, and the value is then
    // measured against the whole area.
    const QRect valueRoom = commandInside
        ? QRect(QPoint(area.left(), commandRect.bottom() + 1), area.bottomRight())
        : area;
    const QRect valueMeasured = QFontMetrics(valueFont).boundingRect(valueRoom, measureFlags, shownValue);
    const bool valueInside = area.contains(valueMeasured);
    int commandHeight = commandMeasured.height();
    // When both fit or both overflow, the height is shared by need. With an area of 60 rows, a
    // label of 15 and a value of 30 right below it, the union is 45 and the label gets 15 * 60 /
    // 45 = 20 rows.
    if (commandInside == valueInside) {
        const int unionHeight = (commandRect | valueMeasured).height();
        if (unionHeight > 0)
            commandHeight = int(std::trunc(double(commandMeasured.height()) * areaHeight / unionHeight));
    } else if (valueInside) {
        // Only the value fits, so it keeps its measured height and the label takes the rest: 40
        // rows less 15 leave 25. In the remaining case, where only the label fits, the label keeps
        // its own height.
        commandHeight = areaHeight - valueMeasured.height();
    }
    commandRect.setHeight(commandHeight);
    const QRect valueRect(QPoint(area.left(), commandRect.bottom()), QPoint(area.right(), area.bottom() - 1));

    painter.setFont(commandFont);
    painter.drawText(commandRect, drawFlags, m_command);
    painter.setFont(valueFont);
    painter.setPen(isEnabled() ? m_valuePen : defaultPen);
    painter.drawText(valueRect, drawFlags, shownValue);
}

} // namespace Corvane
