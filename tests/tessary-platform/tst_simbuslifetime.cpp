#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>

// A test program's private bus and simulated daemons (SimBus) end with the
// program, however it ends: one ended at its time limit (SIGKILL) or by a
// signal it does not handle leaves no bus or daemon running, and one that
// ends normally leaves nothing in its temporary folder either. The program
// here is tst_simbusholder, which holds one SimBus until its input ends.
// And stop-sim-bus.sh ends only the bus and daemons of its own folder, even
// when a process id it wrote down now names another bus's.
class TestSimBusLifetime : public QObject
{
    Q_OBJECT

    struct Child
    {
        qint64 pid = 0;
        QByteArray name;
        QByteArray startTime;
    };

    // The fields of /proc/PID/stat after the program name (state first),
    // empty when the process is gone.
    static QList<QByteArray> statFields(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray stat = file.readAll();
        const int nameEnd = stat.lastIndexOf(')');
        return nameEnd < 0 ? QList<QByteArray>() : stat.mid(nameEnd + 2).split(' ');
    }

    static QByteArray processName(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

    // The processes whose parent is @p parent.
    static QList<Child> childrenOf(qint64 parent)
    {
        QList<Child> children;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            bool number = false;
            const qint64 pid = entry.toLongLong(&number);
            if (!number)
                continue;
            const QList<QByteArray> fields = statFields(pid);
            // state, parent, ..., start time (the 22nd field of the line)
            if (fields.size() > 19 && fields.at(1).toLongLong() == parent)
                children.append(Child{pid, processName(pid), fields.at(19)});
        }
        return children;
    }

    // Gone, a zombie, or its id taken by a later process.
    static bool ended(const Child& child)
    {
        const QList<QByteArray> fields = statFields(child.pid);
        return fields.size() <= 19 || fields.at(0) == "Z" || fields.at(19) != child.startTime;
    }

    static Child process(qint64 pid)
    {
        const QList<QByteArray> fields = statFields(pid);
        return Child{pid, processName(pid), fields.size() > 19 ? fields.at(19) : QByteArray()};
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs one of the scripts on @p folder; its exit status, -1 when it did
    // not end in time.
    static int runScript(const QString& script, const QString& folder, QByteArray* errors = nullptr)
    {
        QProcess process;
        process.start(script, {folder});
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        if (errors)
            *errors = process.readAllStandardError();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static QStringList running(const QList<Child>& children)
    {
        QStringList names;
        for (const Child& child : children) {
            if (!ended(child))
                names.append(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(child.name)).arg(child.pid));
        }
        return names;
    }

private slots:
    void endsWithItsProgram_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("input closed: a normal end") << 0;
        QTest::newRow("SIGTERM, not handled") << int(SIGTERM);
        QTest::newRow("SIGKILL, as at a test's time limit") << int(SIGKILL);
    }

    void endsWithItsProgram()
    {
        QFETCH(int, signal);
        QProcess holder;
        holder.start(QStringLiteral(HOLDER), QStringList());
        QVERIFY2(holder.waitForStarted(30000), qPrintable(holder.errorString()));
        QList<Child> children;
        // Whatever a failed check leaves running is ended here.
        const auto endLeftovers = qScopeGuard([&] {
            for (const Child& child : qAsConst(children)) {
                if (!ended(child))
                    ::kill(pid_t(child.pid), SIGKILL);
            }
            if (holder.state() != QProcess::NotRunning) {
                holder.kill();
                holder.waitForFinished(5000);
            }
        });
        QByteArray line;
        while (!line.endsWith('\n') && holder.waitForReadyRead(60000))
            line += holder.readLine();
        QVERIFY2(line.startsWith("unix:path="), (line + holder.readAllStandardError()).constData());
        const QString folder = QFileInfo(QString::fromLocal8Bit(line.trimmed().mid(10))).absolutePath();
        QVERIFY(QFileInfo(folder).isDir());

        children = childrenOf(holder.processId());
        QStringList names;
        for (const Child& child : qAsConst(children))
            names.append(QString::fromLatin1(child.name));
        std::sort(names.begin(), names.end());
        QCOMPARE(names, (QStringList{QStringLiteral("dbus-daemon"), QStringLiteral("tessary-simd")}));

        if (signal == 0)
            holder.closeWriteChannel();
        else
            QVERIFY(::kill(pid_t(holder.processId()), signal) == 0);
        QVERIFY(holder.waitForFinished(30000));
        QCOMPARE(holder.exitStatus(), signal == 0 ? QProcess::NormalExit : QProcess::CrashExit);

        QTRY_VERIFY2_WITH_TIMEOUT(running(children).isEmpty(), qPrintable(running(children).join(", ")), 30000);
        if (signal == 0) {
            QVERIFY2(!QFileInfo::exists(folder), qPrintable(folder));
        } else {
            // A program that was killed cannot remove its folder.
            QVERIFY(QDir(folder).removeRecursively());
        }
    }

    // The bus in folder "a" ends and its id, written in "a", is then taken
    // by the process of the same name of the bus in folder "b".
    void stopScriptEndsOnlyItsOwnBus_data()
    {
        QTest::addColumn<QString>("idFile");
        QTest::newRow("daemons") << QStringLiteral("simd.pid");
        QTest::newRow("bus") << QStringLiteral("dbus-daemon.pid");
    }

    void stopScriptEndsOnlyItsOwnBus()
    {
        QFETCH(QString, idFile);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString a = base.filePath(QStringLiteral("a"));
        const QString b = base.filePath(QStringLiteral("b"));
        QList<Child> started;
        const auto stopBoth = qScopeGuard([&] {
            runScript(QStringLiteral(STOP_SCRIPT), a);
            runScript(QStringLiteral(STOP_SCRIPT), b);
            for (const Child& child : qAsConst(started)) {
                if (!ended(child))
                    ::kill(pid_t(child.pid), SIGKILL);
            }
        });
        QByteArray errors;
        QVERIFY2(runScript(QStringLiteral(START_SCRIPT), a, &errors) == 0, errors.constData());
        QVERIFY2(runScript(QStringLiteral(START_SCRIPT), b, &errors) == 0, errors.constData());
        for (const QString& folder : {a, b}) {
            for (const QString& file : {QStringLiteral("/simd.pid"), QStringLiteral("/dbus-daemon.pid")})
                started.append(process(readFile(folder + file).trimmed().toLongLong()));
        }
        const Child first = process(readFile(a + QLatin1Char('/') + idFile).trimmed().toLongLong());
        const Child other = process(readFile(b + QLatin1Char('/') + idFile).trimmed().toLongLong());
        QVERIFY(!ended(first));
        QVERIFY(!ended(other));

        QVERIFY(::kill(pid_t(first.pid), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(ended(first), 30000);
        QVERIFY(QFile::remove(a + QLatin1Char('/') + idFile));
        QVERIFY(QFile::copy(b + QLatin1Char('/') + idFile, a + QLatin1Char('/') + idFile));

        QCOMPARE(runScript(QStringLiteral(STOP_SCRIPT), a), 0);
        QVERIFY2(!ended(other), "stop-sim-bus.sh ended another folder's bus or daemons");
        QTRY_VERIFY2_WITH_TIMEOUT(running(started.mid(0, 2)).isEmpty(), qPrintable(running(started.mid(0, 2)).join(", ")),
                                  30000);
        QCOMPARE(runScript(QStringLiteral(STOP_SCRIPT), b), 0);
        QTRY_VERIFY2_WITH_TIMEOUT(running(started).isEmpty(), qPrintable(running(started).join(", ")), 30000);
        for (const QString& folder : {a, b}) {
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                     QStringList{QStringLiteral("simd.log")});
        }
    }
};

CORVANE_TEST_MAIN(TestSimBusLifetime)
#include "tst_simbuslifetime.moc"
