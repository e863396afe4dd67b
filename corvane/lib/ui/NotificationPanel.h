#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

namespace Corvane {

/**
 * One notification on the shade: an icon beside a word-wrapped text. It
 * grows open from height 0, displays for its display time and shrinks shut;
 * the shade drives the steps. Panels are chained newest first: each panel
 * drags the older one below it along when it moves or resizes.
 *
 * Style sheets can tell the kinds apart by the `category` property
 * (0 information, 1 warning, 2 error).
 */
class CORVANE_EXPORT NotificationPanel : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(int category READ category)
    Q_PROPERTY(int duration READ duration WRITE setDuration)
public:
    enum State {
        Created = 0,
        ReadyToOpen = 1,
        Opening = 2,
        Opened = 3,
        Displaying = 4,
        ReadyToClose = 5,
        Closing = 6,
        Closed = 7
    };

    NotificationPanel(int type, const QString& text, const QIcon& icon, const QSize& iconSize, int msecs,
                      QWidget* parent = nullptr);
    ~NotificationPanel() override;

    int state() const;
    int category() const;
    QString text() const;
    QIcon icon() const;
    QSize iconSize() const;
    QPropertyAnimation* animation();

    /// The display time in milliseconds.
    int duration() const;
    /// Sets the display time only while it is not yet positive.
    void setDuration(int msecs);

    NotificationPanel* previous() const;
    NotificationPanel* next() const;
    void setPrevious(NotificationPanel* panel);
    void setNext(NotificationPanel* panel);

    void prepareToOpen();
    void open(int msecs);
    void display();
    void prepareToClose();
    void close();
    /// Ends the display now, or right after the opening when it is still
    /// to come; a panel closing or closed already stays as it is.
    void cutShort();

    /// Moves the older panel to this panel's lower edge.
    void updatePrevious();

public slots:
    void finishOpening();
    void finishDisplaying();
    void finishClosing();

signals:
    void openingFinished(Corvane::NotificationPanel* panel);
    void displayingFinished(Corvane::NotificationPanel* panel);
    void closingFinished(Corvane::NotificationPanel* panel);

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_state = Created;
    int m_category;
    QString m_text;
    QIcon m_icon;
    QSize m_iconSize;
    QPropertyAnimation m_animation;
    QTimer m_displayTimer;
    QPointer<NotificationPanel> m_previous;
    QPointer<NotificationPanel> m_next;
};

} // namespace Corvane
