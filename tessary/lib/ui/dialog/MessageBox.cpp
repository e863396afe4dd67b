#include "tessary/lib/ui/dialog/MessageBox.h"

#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace Tessary {

namespace {

// The most a message shows at once; a longer text scrolls.
constexpr int MaximumMessageWidth = 500;
constexpr int MaximumMessageHeight = 300;

} // namespace

MessageBox::MessageBox(const QString& message, int buttons, const QString& title)
    : Dialog(buttons), m_message(new Corvane::MessageBoxWidget(message, QMessageBox::NoIcon, this))
{
    setTitle(title);
}

MessageBox::MessageBox(const QString& message, QMessageBox::Icon icon, int buttons, const QString& title)
    : Dialog(buttons), m_message(new Corvane::MessageBoxWidget(message, icon, this))
{
    setTitle(title);
    buildLayout();
}

MessageBox::MessageBox(int buttons, const QString& title)
    : Dialog(buttons), m_message(new Corvane::MessageBoxWidget(this))
{
    setTitle(title);
    buildLayout();
}

MessageBox::~MessageBox() = default;

void MessageBox::buildLayout()
{
    if (m_laidOut)
        return;
    m_laidOut = true;
    setContentsMargins(4, 4, 4, 4);
    m_message->setMaximumWidth(MaximumMessageWidth);
    m_message->setVisible(true);
    // The wrapped text needs a height for the width the area gives it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    policy.setHeightForWidth(true);
    m_message->setSizePolicy(policy);
    // The area shows the whole text when it fits, and scrolls it when it
    // does not. It never takes the focus (it would show it nowhere): the
    // box scrolls it by the keys it gets.
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("messageArea"));
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->setWidgetResizable(true);
    m_area->setFocusPolicy(Qt::NoFocus);
    m_area->setWidget(m_message);
    m_area->viewport()->setAutoFillBackground(false);
    m_message->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_area);
}

void MessageBox::setMessage(const QString& message)
{
    m_message->setText(message);
    updateGeometry();
}

void MessageBox::setIcon(QMessageBox::Icon icon)
{
    m_message->setIconType(icon);
    updateGeometry();
}

QSize MessageBox::sizeHint() const
{
    // The message's preferred width, and the height its text wraps to at
    // that width, up to the most a message shows at once.
    return m_message->sizeHint().boundedTo(QSize(MaximumMessageWidth, MaximumMessageHeight)) + frameAround();
}

QSize MessageBox::frameAround() const
{
    // The layout adds its own margins to the box's.
    QMargins margins = contentsMargins();
    if (const QLayout* box = layout())
        margins += box->contentsMargins();
    return QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void MessageBox::setup()
{
    buildLayout();
}

void MessageBox::activate()
{
    // The controller narrows a popup to the room beside the soft keys; the
    // text then wraps to more lines, and the box grows to hold them, up to
    // the most it may show: beyond that the text scrolls.
    const QSize frame = frameAround();
    QSize room(MaximumMessageWidth, MaximumMessageHeight);
    if (const UiController* ui = controller())
        room = room.boundedTo(ui->maximumPopupDialogSize() - frame);
    int width = qMin(m_message->sizeHint().width(), room.width());
    int height = m_message->heightForWidth(width);
    const bool scrolls = height > room.height();
    if (scrolls) {
        // The scroll bar takes its width from the text's.
        width = room.width();
        height = room.height();
    }
    if (m_area) {
        m_area->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // A key moves the text by a line.
        m_area->verticalScrollBar()->setSingleStep(m_message->fontMetrics().lineSpacing());
        m_area->verticalScrollBar()->setValue(0);
    }
    resize(QSize(width, height) + frame);
}

void MessageBox::keyPressEvent(QKeyEvent* event)
{
    QScrollBar* bar = m_area ? m_area->verticalScrollBar() : nullptr;
    QAbstractSlider::SliderAction step = QAbstractSlider::SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Up: step = QAbstractSlider::SliderSingleStepSub; break;
    case Qt::Key_Down: step = QAbstractSlider::SliderSingleStepAdd; break;
    case Qt::Key_PageUp: step = QAbstractSlider::SliderPageStepSub; break;
    case Qt::Key_PageDown: step = QAbstractSlider::SliderPageStepAdd; break;
    default: break;
    }
    if (!bar || step == QAbstractSlider::SliderNoAction || bar->maximum() == bar->minimum()) {
        Dialog::keyPressEvent(event);
        return;
    }
    bar->triggerAction(step);
    event->accept();
}

int MessageBox::message(const QString& text, QMessageBox::Icon icon, int buttons, const QString& title)
{
    MessageBox box(text, icon, buttons, title);
    return box.popup();
}

int MessageBox::warning(const QString& text, int buttons, const QString& title)
{
    return message(text, QMessageBox::Warning, buttons, title);
}

int MessageBox::critical(const QString& text, int buttons, const QString& title)
{
    return message(text, QMessageBox::Critical, buttons, title);
}

int MessageBox::information(const QString& text, int buttons, const QString& title)
{
    return message(text, QMessageBox::Information, buttons, title);
}

int MessageBox::question(const QString& text, int buttons, const QString& title)
{
    return message(text, QMessageBox::Question, buttons, title);
}

FileOverwriteConfirmation::FileOverwriteConfirmation(const QString& path)
    : MessageBox(Dialog::YesNo, QString())
{
    setFilePath(path);
    setIcon(QMessageBox::Question);
}

FileOverwriteConfirmation::~FileOverwriteConfirmation() = default;

void FileOverwriteConfirmation::setFilePath(const QString& path)
{
    const QString question = QStringLiteral(" already exists.\nAre you sure that you want to overwrite this file?");
    setMessage(path.isEmpty() ? QStringLiteral("File") + question : path + question);
}

int FileOverwriteConfirmation::confirm(const QString& path)
{
    FileOverwriteConfirmation box(path);
    return box.popup();
}

} // namespace Tessary
