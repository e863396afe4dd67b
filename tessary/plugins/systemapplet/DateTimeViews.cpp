/*
 * Shows a date or time as formatted text and pairs each field with an editor that opens a dialog
 * for it. The stored date or time is the master and the text is derived from it: a setter stores,
 * redraws, then emits its signal, so listeners already see the new state. When the editor reports
 * opened(), the field passes its settings on to the dialog.
 */
#include "tessary/plugins/systemapplet/DateTimeViews.h"

#include "tessary/plugins/systemapplet/DateTimeEditors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>

namespace Tessary {

TextFieldView::TextFieldView(QWidget* parent)
    : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    m_lineEdit->setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(m_lineEdit);
    m_lineEdit->installEventFilter(this);
}

bool TextFieldView::eventFilter(QObject* watched, QEvent* event)
{
    // The jog wheel's steps are sent to the focus widget, the line edit,
    // and a sent wheel event does not travel on to the parents as a key
    // does: the field (where the focus navigation watches) takes it.
    if (watched == m_lineEdit && event->type() == QEvent::Wheel) {
        // The event goes to the field itself, not back to the line edit, so this filter is not
        // entered again for it. Returning true then keeps the line edit from handling the same
        // step.
        QCoreApplication::sendEvent(this, event);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TextFieldView::text() const
{
    return m_lineEdit->text();
}

QSize TextFieldView::sizeHint() const
{
    return m_lineEdit->sizeHint();
}

void TextFieldView::showText(const QString& text)
{
    m_lineEdit->setText(text);
}

void TextFieldView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout; without this the line edit would not follow the field's size.
    m_lineEdit->setGeometry(rect());
}

DateView::DateView(QWidget* parent)
    : TextFieldView(parent)
    , m_format(QStringLiteral("M/d/yyyy"))
    , m_date(QDate::currentDate())
    , m_editor(new CalendarEditor(this))
{
    // runDialog() emits opened() once the dialog exists but before showing it, so what the slot
    // sets is in place when the dialog appears.
    connect(m_editor, SIGNAL(opened()), this, SLOT(handleEditorOpened()));
    // Shown directly and not through setDate(), so construction emits no dateChanged().
    showText(m_date.toString(m_format));
}

DateView::~DateView() = default;

void DateView::clear()
{
    // A null date formats to an empty text, and dateChanged() is emitted with that null date.
    setDate(QDate());
}

void DateView::setDate(const QDate& date)
{
    m_date = date;
    showText(date.toString(m_format));
    emit dateChanged(date);
}

void DateView::setFormat(const QString& format)
{
    m_format = format;
    // Only the text changes: 5 March 2024 turns from 3/5/2024 into 2024-03-05 under "yyyy-MM-dd",
    // and dateChanged() is not emitted.
    showText(m_date.toString(format));
    emit formatChanged(format);
}

void DateView::setText(const QString& dateText)
{
    // Parsed with the current format, so a new format has to be set before a text written in it.
    setDate(QDate::fromString(dateText, m_format));
}

void DateView::handleEditorOpened()
{
    m_editor->setTitle(windowTitle());
}

TimeView::TimeView(QWidget* parent)
    : TextFieldView(parent)
    , m_format(QStringLiteral("hh:mm"))
    , m_time(QTime::currentTime())
    , m_editor(new TimeEditor(this))
{
    connect(m_editor, SIGNAL(opened()), this, SLOT(handleEditorOpened()));
    showText(m_time.toString(m_format));
}

TimeView::~TimeView() = default;

void TimeView::clear()
{
    setTime(QTime());
}

void TimeView::setTime(const QTime& time)
{
    m_time = time;
    showText(time.toString(m_format));
    emit timeChanged(time);
}

void TimeView::setFormat(const QString& format)
{
    m_format = format;
    showText(m_time.toString(format));
    emit formatChanged(format);
}

void TimeView::setText(const QString& timeText)
{
    // Parts the format leaves out are lost: with "hh:mm", a stored 10:15:42 shows as 10:15, and
    // setting that text back stores 10:15:00.
    setTime(QTime::fromString(timeText, m_format));
}

void TimeView::handleEditorOpened()
{
    // The dialog gets its format here, on each opening; setFormat() does not reach a dialog that
    // is already open.
    m_editor->setFormat(m_format);
    m_editor->setTitle(windowTitle());
}

} // namespace Tessary
