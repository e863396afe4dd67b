#pragma once
// Thread: GUI thread only.

#include "tessary/SystemAppletExport.h"

#include <QDate>
#include <QTime>
#include <QWidget>

class QLineEdit;

namespace Tessary {

class CalendarEditor;
class TimeEditor;

/// A field that shows its value as text in a read-only line edit filling
/// it; the line edit takes the focus for it, and hands the jog wheel's
/// steps on to the field.
class SYSTEMAPPLET_EXPORT TextFieldView : public QWidget
{
    Q_OBJECT

public:
    explicit TextFieldView(QWidget* parent = nullptr);

    QString text() const;
    QSize sizeHint() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void showText(const QString& text);
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* m_lineEdit;
};

/// A date field: Return opens a calendar dialog titled with the field's
/// window title.
class SYSTEMAPPLET_EXPORT DateView : public TextFieldView
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit DateView(QWidget* parent = nullptr);
    ~DateView() override;

    QDate date() const { return m_date; }
    QString format() const { return m_format; }
    CalendarEditor* editor() const { return m_editor; }
    void clear();

public slots:
    /// Emits dateChanged() also when @p date is the one shown.
    void setDate(const QDate& date);
    void setFormat(const QString& format);
    /// A text that does not match the format gives a null date.
    void setText(const QString& dateText);
    void handleEditorOpened();

signals:
    void dateChanged(const QDate& date);
    void formatChanged(const QString& format);

private:
    QString m_format;
    QDate m_date;
    CalendarEditor* m_editor;
};

/// A time field: Return opens a time dialog with the field's format and
/// window title.
class SYSTEMAPPLET_EXPORT TimeView : public TextFieldView
{
    Q_OBJECT
    Q_PROPERTY(QTime time READ time WRITE setTime NOTIFY timeChanged USER true)
    Q_PROPERTY(QString format READ format WRITE setFormat NOTIFY formatChanged)
    Q_PROPERTY(QString text READ text WRITE setText)

public:
    explicit TimeView(QWidget* parent = nullptr);
    ~TimeView() override;

    QTime time() const { return m_time; }
    QString format() const { return m_format; }
    TimeEditor* editor() const { return m_editor; }
    void clear();

public slots:
    /// Emits timeChanged() also when @p time is the one shown.
    void setTime(const QTime& time);
    void setFormat(const QString& format);
    /// A text that does not match the format gives a null time.
    void setText(const QString& timeText);
    void handleEditorOpened();

signals:
    void timeChanged(const QTime& time);
    void formatChanged(const QString& format);

private:
    QString m_format;
    QTime m_time;
    TimeEditor* m_editor;
};

} // namespace Tessary
