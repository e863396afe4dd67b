#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QMessageBox>
#include <QWidget>

namespace Corvane {

/**
 * A message inside a dialog or keyboard: a standard message-box icon beside a
 * word-wrapped text, laid out like a notification. The room for the icon and
 * 14 pixels is kept before the text also when there is no icon.
 */
class CORVANE_EXPORT MessageBoxWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MessageBoxWidget(QWidget* parent = nullptr);
    MessageBoxWidget(const QString& text, QMessageBox::Icon icon, QWidget* parent = nullptr);
    ~MessageBoxWidget() override;

    void setText(const QString& text);
    QString text() const;
    void setIconType(QMessageBox::Icon icon);
    QMessageBox::Icon iconType() const;
    void setIconSize(const QSize& size);
    QSize iconSize() const;
    void setTextFlags(int flags);
    int textFlags() const;
    /// The text as drawn: a wrapping message may also break a long path
    /// after each '/' (a zero-width space there), never inside a name; a
    /// name wider than a whole line is shortened in its middle with "…".
    QString shownText() const;

    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon() const;

    QString m_text;
    QMessageBox::Icon m_iconType = QMessageBox::NoIcon;
    QSize m_iconSize;
    QString shownText(int room) const;
    int textWidth(int width) const;

    int m_textFlags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextWordWrap;
};

} // namespace Corvane
