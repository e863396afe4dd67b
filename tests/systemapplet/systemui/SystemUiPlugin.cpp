// The system applet of the system screen tests: the system applet base with
// the system screens as its UI, whose clock is a record. setDate and setTime
// note each call in the applet property "clockCalls" ("date 2024-03-05",
// "time 14:07:00") and answer with the applet's dateChanged or timeChanged,
// as the instrument's applet does once the clock is set; changeDateElsewhere
// announces a date set by someone else. The UI settings are
// "ui.settings" in the working directory.

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/plugins/systemapplet/SystemScreens.h"

#include "corvane/lib/applet/system/CorvaneSystemApplet.h"
#include "corvane/lib/applet/AbstractAppletFactory.h"

#include <QDate>
#include <QTime>

namespace {

class RecordingSystemApplet : public Corvane::CorvaneSystemApplet
{
    Q_OBJECT

public:
    explicit RecordingSystemApplet(const Corvane::Settings& settings)
        : CorvaneSystemApplet(settings)
    {
        new Tessary::TessaryUi(this, new Tessary::SystemRootScreen(this, Corvane::Settings(QStringLiteral("ui.settings"))));
    }

    void setDate(const QDate& date) override
    {
        record(QStringLiteral("date ") + date.toString(Qt::ISODate));
        setClockError(m_refusal);
        if (m_refusal.isEmpty())
            m_date = date;
        emit dateChanged(this->date());
    }
    QDate date() const override { return m_date.isValid() ? m_date : QDate::currentDate(); }
    void setTime(const QTime& time) override
    {
        record(QStringLiteral("time ") + time.toString(Qt::ISODate));
        setClockError(m_refusal);
        if (m_refusal.isEmpty())
            m_time = time;
        emit timeChanged(this->time());
    }
    QTime time() const override { return m_time.isValid() ? m_time : QTime::currentTime(); }

public slots:
    /// The clock going on by itself: read, neither announced nor recorded.
    void moveClock(const QTime& time) { m_time = time; }

    /// Later changes of the clock fail for @p reason (none: they work).
    void refuseClock(const QString& reason) { m_refusal = reason; }

    /// A new date from outside the screens: announced, not recorded.
    void changeDateElsewhere(const QDate& date)
    {
        m_date = date;
        emit dateChanged(date);
    }

protected:
    bool openApplet() override { return true; }
    bool closeApplet() override { return true; }

private:
    void record(const QString& call)
    {
        setProperty("clockCalls", property("clockCalls").toStringList() << call);
    }

    QDate m_date;
    QTime m_time;
    QString m_refusal;
};

} // namespace

class SystemUiFactory : public Corvane::AbstractAppletFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CORVANE_IAPPLETFACTORY_IID)

protected:
    Corvane::AbstractApplet* buildApplet(const Corvane::Settings& settings) override
    {
        return new RecordingSystemApplet(settings);
    }
};

#include "SystemUiPlugin.moc"
