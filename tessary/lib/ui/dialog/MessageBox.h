#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"
#include "tessary/lib/ui/Dialog.h"

#include <QMessageBox>

class QScrollArea;

namespace Corvane {
class MessageBoxWidget;
}

namespace Tessary {

/**
 * A modal message: a standard icon beside word-wrapped text (never laid out
 * larger than 500 x 300 pixels, nor than the room the controller gives a
 * popup), answered with the dialog's soft keys. A text longer than that
 * scrolls, by the Up and Down (and Page Up and Page Down) keys, and stays
 * until the user answers. The static functions show one box as a popup and
 * return its result (Yes 1, No -1, Cancel 0).
 */
class TESSARY_EXPORT MessageBox : public Dialog
{
    Q_OBJECT

public:
    MessageBox(const QString& message, int buttons, const QString& title);
    MessageBox(const QString& message, QMessageBox::Icon icon, int buttons, const QString& title);
    MessageBox(int buttons, const QString& title);
    ~MessageBox() override;

    void setMessage(const QString& message);
    void setIcon(QMessageBox::Icon icon);
    Corvane::MessageBoxWidget* messageWidget() const { return m_message; }
    /// What shows the message: it scrolls when the text is longer than the
    /// box may be. Null until the box is laid out.
    QScrollArea* messageArea() const { return m_area; }
    QSize sizeHint() const override;

    static int message(const QString& text, QMessageBox::Icon icon, int buttons, const QString& title);
    static int warning(const QString& text, int buttons, const QString& title);
    static int critical(const QString& text, int buttons, const QString& title);
    static int information(const QString& text, int buttons, const QString& title);
    static int question(const QString& text, int buttons, const QString& title);

protected:
    void setup() override;
    void activate() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    /// The margins around the message, as a size.
    QSize frameAround() const;

    Corvane::MessageBoxWidget* m_message;
    QScrollArea* m_area = nullptr;
    bool m_laidOut = false;
};

/// Asks whether an existing file may be overwritten; Yes accepts.
class TESSARY_EXPORT FileOverwriteConfirmation : public MessageBox
{
    Q_OBJECT

public:
    explicit FileOverwriteConfirmation(const QString& path = QString());
    ~FileOverwriteConfirmation() override;

    void setFilePath(const QString& path);
    static int confirm(const QString& path);
};

} // namespace Tessary
