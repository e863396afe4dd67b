#include "tessary/lib/ui/dialog/MessageBox.h"

#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QVBoxLayout>

namespace Tessary {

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
    m_message->setMaximumSize(500, 300);
    m_message->setVisible(true);
    // The wrapped text needs a height for the width the layout gives it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    policy.setHeightForWidth(true);
    m_message->setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_message);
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
    // The layout adds its own margins to the box's: the message gets its
    // preferred width and the height its text wraps to at that width.
    if (const QLayout* box = layout())
        return box->totalSizeHint();
    const QMargins margins = contentsMargins();
    return m_message->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void MessageBox::setup()
{
    buildLayout();
}

void MessageBox::activate()
{
    // The controller narrows a popup to the room beside the soft keys; the
    // text then wraps to more lines, and the box grows to hold them.
    QSize size = sizeHint();
    if (const UiController* ui = controller())
        size = size.boundedTo(ui->maximumPopupDialogSize());
    if (const QLayout* box = layout(); box && box->hasHeightForWidth())
        size.setHeight(box->totalHeightForWidth(size.width()));
    resize(size);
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
