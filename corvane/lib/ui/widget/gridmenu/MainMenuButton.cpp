#include "corvane/lib/ui/widget/gridmenu/MainMenuButton.h"

#include "corvane/lib/ui/FocusFrame.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace Corvane {

namespace {

void shapeButton(QPushButton* button)
{
    button->setFlat(true);
    button->setMinimumSize(20, 20);
    // The icon and the text stay clear of the focus frame.
    button->setContentsMargins(FocusFrameWidth, FocusFrameWidth, FocusFrameWidth, FocusFrameWidth);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

} // namespace

MainMenuButton::MainMenuButton(QWidget* parent)
    : QPushButton(parent)
{
    shapeButton(this);
    refresh();
}

MainMenuButton::MainMenuButton(QAction* action, QWidget* parent)
    : QPushButton(parent)
{
    shapeButton(this);
    setAction(action);
}

MainMenuButton::~MainMenuButton() = default;

void MainMenuButton::setAction(QAction* action)
{
    if (m_action) {
        disconnect(this, nullptr, m_action, nullptr);
        disconnect(m_action, nullptr, this, nullptr);
    }
    m_action = action;
    if (action) {
        connect(this, SIGNAL(clicked()), action, SLOT(trigger()));
        connect(action, SIGNAL(changed()), this, SLOT(refresh()));
    }
    refresh();
}

void MainMenuButton::refresh()
{
    if (!m_action) {
        setIcon(QIcon());
        setText(QString());
        setEnabled(false);
        return;
    }
    setIcon(m_action->icon());
    const QString iconText = m_action->iconText();
    setText(iconText.isEmpty() ? m_action->text() : iconText);
    setEnabled(m_action->isEnabled());
}

QSize MainMenuButton::sizeHint() const
{
    return QSize(128, 128);
}

void MainMenuButton::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
        click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // The grid's navigator moves the focus; an arrow it leaves (at the
        // grid's edge) must not walk the window's focus chain round to the
        // far side, as a push button's own handling would.
        event->ignore();
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void MainMenuButton::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event)
}

void MainMenuButton::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    if (isFlat())
        option.features |= QStyleOptionButton::Flat;
    const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter, this);
    // A flat button draws no focus of its own in most styles.
    drawFocusFrame(&painter, this);

    // The text sits at the bottom over the whole width; the icon takes the
    // largest square left above and below it around the centre.
    const QRect contents = contentsRect();
    QRect textBox = painter.boundingRect(contents, Qt::AlignBottom | Qt::TextWordWrap, text());
    textBox.setRight(contents.right() + textBox.left() - contents.left());
    if (!text().isEmpty())
        painter.drawText(textBox, Qt::AlignCenter | Qt::TextWordWrap, text());
    const int side = qMin(contents.width(), contents.height() - 2 * (textBox.height() + margin));
    if (side <= 0)
        return;
    QRect square(0, 0, side, side);
    square.moveCenter(contents.center());
    icon().paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
}

} // namespace Corvane
