// The logging configuration: the shipped file, files that cannot be used,
// and the program starting with them.

#include "corvane/lib/core/Log.h"

#include "StreamCapture.h"
#include "TestMain.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

using Corvane::Test::StreamCapture;

QString shippedConfiguration()
{
    return Corvane::Test::Environment::builtTree() + QStringLiteral("/etc/tessary/logging.conf");
}

bool writeFile(const QString& fileName, const QByteArray& content)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Logger and level are sound here and only the key is unknown, so a refusal can come from nothing
// but the key.
const QByteArray brokenConfiguration = "-- core\n* GLOBAL:\n    NOT_A_KEY = 1\n";

} // namespace

// The loggers belong to the whole process, so what one case configures is still in force in the
// next. The cases that check that a refused file changes nothing therefore apply the shipped file
// first, and the one that gives "core" a long date format applies it again at its end.
class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    // Gathers the names after "--" in the file, so that "-- core" gives "core", and looks for each
    // known logger among them. Sections for other loggers do not fail the case.
    void shippedFileDefinesEveryLogger()
    {
        QFile file(shippedConfiguration());
        QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(file.fileName()));
        QStringList defined;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.startsWith(QLatin1String("--")))
                defined << line.mid(2).trimmed();
        }
        for (const QString& id : Corvane::Log::loggerIds())
            QVERIFY2(defined.contains(id), qPrintable(QStringLiteral("logger \"%1\" is not defined").arg(id)));

        // The copy in the tree is the repository's file.
        QFile source(Corvane::Test::Environment::sourceDir() + QStringLiteral("/logging.conf"));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(0));
        QCOMPARE(file.readAll(), source.readAll());
    }

    void shippedFileIsAccepted()
    {
        StreamCapture errors(STDERR_FILENO);
        QString error;
        QVERIFY(Corvane::Log::configure(shippedConfiguration(), &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(errors.text(), QString());
        // With false, getLogger() gives null for an unknown logger instead of making it; otherwise
        // the check would pass whatever the file did.
        for (const QString& id : Corvane::Log::loggerIds())
            QVERIFY(el::Loggers::getLogger(id.toStdString(), false));
    }

    // Loggers the file names are made with their own configuration, also
    // when two sections read alike; loggers made afterwards get the
    // built-in one.
    void sectionsConfigureTheirOwnLoggers()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("logging.conf"));
        // Unlike the section of "fresh-own", this one switches DEBUG off, so the two can be told
        // apart by level as well as by format.
        const QByteArray alike = "* GLOBAL:\n    FORMAT = \"alike %msg\"\n* DEBUG:\n    ENABLED = false\n";
        // The like sections stand both apart (a and b, with "fresh-own" between them) and next to
        // each other (b and c).
        QVERIFY(writeFile(fileName, "-- fresh-a\n" + alike + "-- fresh-own\n* GLOBAL:\n    FORMAT = \"own %msg\"\n"
                                    "-- fresh-b\n" + alike + "-- fresh-c\n" + alike));
        StreamCapture errors(STDERR_FILENO);
        QVERIFY(Corvane::Log::configure(fileName));
        QCOMPARE(errors.text(), QString());
        // A missing logger gives a text that matches none of the expected formats, so the
        // comparison fails instead of following a null pointer.
        const auto format = [](const char* id) {
            el::Logger* logger = el::Loggers::getLogger(id, false);
            return logger ? QString::fromStdString(logger->typedConfigurations()->logFormat(el::Level::Info).userFormat())
                          : QStringLiteral("(no logger)");
        };
        // There is no null check here: the format comparisons come first, and a failing QCOMPARE
        // leaves the case before this is called.
        const auto debugOn = [](const char* id) {
            return el::Loggers::getLogger(id, false)->typedConfigurations()->enabled(el::Level::Debug);
        };
        QCOMPARE(format("fresh-a"), QStringLiteral("alike %msg"));
        QCOMPARE(format("fresh-b"), QStringLiteral("alike %msg"));
        QCOMPARE(format("fresh-c"), QStringLiteral("alike %msg"));
        QCOMPARE(format("fresh-own"), QStringLiteral("own %msg"));
        QVERIFY(!debugOn("fresh-a"));
        QVERIFY(!debugOn("fresh-b"));
        QVERIFY(!debugOn("fresh-c"));
        QVERIFY(debugOn("fresh-own"));
        for (const QString& id : Corvane::Log::loggerIds())
            QVERIFY(el::Loggers::getLogger(id.toStdString(), false));

        // Made only now, after configure(), so it must have the built-in format and DEBUG on,
        // although sections of the file switch DEBUG off. It stays registered for the cases that
        // follow.
        el::Logger* later = el::Loggers::getLogger("made-later", true);
        QVERIFY(later);
        QCOMPARE(QString::fromStdString(later->typedConfigurations()->logFormat(el::Level::Info).userFormat()),
                 QStringLiteral("%datetime{%Y-%M-%d %H:%m:%s.%g} %level [%logger] %msg"));
        QVERIFY(later->typedConfigurations()->enabled(el::Level::Debug));
    }

    void unusableFileIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        // Used only by the kind "file". The rows need an explicit QByteArray, since QTest turns a
        // plain literal into a QString, which does not fit this column.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << QByteArray() << "does not exist";
        QTest::newRow("directory") << "directory" << QByteArray() << "cannot read";
        QTest::newRow("unknown key") << "file" << brokenConfiguration << "cannot parse";
        QTest::newRow("unknown level") << "file" << QByteArray("-- core\n* LOUD:\n    ENABLED = true\n") << "cannot parse";
        // The library's parser answers for its last line only: a bad line
        // with sound lines after it is refused all the same.
        QTest::newRow("unknown key before sound lines")
            << "file" << QByteArray("-- core\n* GLOBAL:\n    NOT_A_KEY = 1\n    ENABLED = true\n* DEBUG:\n    ENABLED = false\n")
            << "cannot parse \"NOT_A_KEY = 1\"";
        QTest::newRow("unknown level after a known one")
            << "file" << QByteArray("-- core\n* GLOBAL:\n    ENABLED = true\n* LOUD:\n    ENABLED = true\n* DEBUG:\n    ENABLED = false\n")
            << "cannot parse \"ENABLED = true\"";
        QTest::newRow("outside a section") << "file" << QByteArray("* GLOBAL:\n    ENABLED = true\n") << "outside";
        QTest::newRow("bad logger name") << "file" << QByteArray("-- c o r e\n") << "invalid logger name";
        QTest::newRow("empty") << "file" << QByteArray() << "defines no logger";
        // The library writes a date into 30 bytes, its end included, and
        // reads it back as a C string: a longer one overruns the buffer.
        QTest::newRow("date format of 30 characters")
            << "file" << QByteArray("-- core\n* GLOBAL:\n    FORMAT = \"%datetime{" + QByteArray(30, 'x') + "} %msg\"\n")
            << "can be longer than 29 characters";
        // The format has only 14 characters, but a Wednesday in September takes 9 + 1 + 9 + 1 + 2
        // + 1 + 4 + 1 + 9 = 37. A Monday in May would fit with 25, so the refusal has to go by the
        // longest names, not by today's.
        QTest::newRow("short date format of long names")
            << "file" << QByteArray("-- core\n* GLOBAL:\n    FORMAT = \"%datetime{%A %B %d %Y %A} %msg\"\n")
            << "can be longer than 29 characters";
        // The library drops "%" and the first byte of a character after it
        // but copies the character's other bytes: 22 characters here, 36
        // bytes written.
        QTest::newRow("characters after %")
            << "file"
            << QByteArray("-- core\n* GLOBAL:\n    FORMAT = \"%datetime{"
                          + QString(QStringLiteral("%\u20ac")).repeated(9).toUtf8() + "%A%B} %msg\"\n")
            << "can be longer than 29 characters";
        // File names are held to the same length. %Y%M%d%H%m%s gives 4 + 5 * 2 = 14 figures, twice
        // that is 28, and the last %Y%M adds 6, which makes 34.
        QTest::newRow("date format in a file name")
            << "file"
            << QByteArray("-- core\n* GLOBAL:\n    FILENAME = \"/tmp/log-%datetime{%Y%M%d%H%m%s%Y%M%d%H%m%s%Y%M}\"\n")
            << "can be longer than 29 characters";
    }

    // The longest date format the library can write, and its use.
    void longestDateFormatIsAccepted()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("logging.conf"));
        // 4 + 2 * 5 figures, 6 of the subsecond part at its widest, "PM"
        // and 7 separators: 29 characters.
        QVERIFY(writeFile(fileName, "-- core\n* GLOBAL:\n    FORMAT = \"%datetime{%Y-%M-%d %H:%m:%s.%g %F} %msg\"\n"
                                    "    TO_STANDARD_OUTPUT = true\n"));
        QString error;
        QVERIFY2(Corvane::Log::configure(fileName, &error), qPrintable(error));
        StreamCapture out(STDOUT_FILENO);
        CLOG(INFO, "core") << "dated";
        const QString text = out.text();
        QVERIFY2(text.contains(QStringLiteral("dated")), qPrintable(text));
        // Otherwise the format of this case would stay with "core" for the cases after it.
        QVERIFY(Corvane::Log::configure(shippedConfiguration()));
    }

    void unusableFileIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);

        QTemporaryDir dir;
        QString fileName = dir.filePath(QStringLiteral("logging.conf"));
        // "missing" matches neither branch, so nothing exists under the name; for "directory" a
        // folder takes the file's own name.
        if (kind == QLatin1String("directory"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("logging.conf")));
        else if (kind == QLatin1String("file"))
            QVERIFY(writeFile(fileName, content));

        // A sound file first, so that a refused one must leave it in force.
        QVERIFY(Corvane::Log::configure(shippedConfiguration()));
        // The same pointer is used after the refused call, so that call must leave the logger
        // object in place.
        el::Logger* core = el::Loggers::getLogger("core", false);
        QVERIFY(core);
        // A copy, not a reference into the logger, so that a change made by the refused file would
        // show.
        const std::string formatBefore = core->typedConfigurations()->logFormat(el::Level::Info).userFormat();

        QString error;
        bool configured = true;
        QString stderrText;
        {
            StreamCapture errors(STDERR_FILENO);
            configured = Corvane::Log::configure(fileName, &error);
            stderrText = errors.text();
        }
        QVERIFY(!configured);
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY2(error.contains(fileName), qPrintable(error));
        QVERIFY2(stderrText.contains(QStringLiteral("logging configuration")) && stderrText.contains(reason),
                 qPrintable(stderrText));

        // The loggers still exist, keep their configuration and still write.
        for (const QString& id : Corvane::Log::loggerIds())
            QVERIFY(el::Loggers::getLogger(id.toStdString(), false));
        QVERIFY(core->typedConfigurations()->enabled(el::Level::Info));
        QCOMPARE(core->typedConfigurations()->logFormat(el::Level::Info).userFormat(), formatBefore);
        // The check rests on the shipped file sending INFO of "core" to standard output.
        StreamCapture out(STDOUT_FILENO);
        CLOG(INFO, "core") << "still logging after a refused configuration";
        QVERIFY(out.text().contains(QStringLiteral("still logging after a refused configuration")));
    }

    // The section for "core" is sound and would switch the logger off; the one for "ui" after it
    // has an unknown key. Were sections applied as they are read, "core" would be off by the time
    // "ui" is refused, so the whole file must be checked before any of it takes effect.
    void brokenSectionLeavesEarlierSectionsUnapplied()
    {
        QVERIFY(Corvane::Log::configure(shippedConfiguration()));
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("logging.conf"));
        QVERIFY(writeFile(fileName, "-- core\n* GLOBAL:\n    ENABLED = false\n\n-- ui\n* GLOBAL:\n    NOT_A_KEY = 1\n"));
        StreamCapture errors(STDERR_FILENO);
        QVERIFY(!Corvane::Log::configure(fileName));
        QVERIFY(el::Loggers::getLogger("core", false)->typedConfigurations()->enabled(el::Level::Info));
    }

    void programStartsWithAnyConfiguration_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reported");
        QTest::newRow("shipped") << "shipped" << false;
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("broken") << "broken" << true;
        QTest::newRow("directory") << "directory" << true;
    }

    // Runs the program in a tree of its own, waits for its start message, asks it to stop and then
    // judges output and exit. A configuration that cannot be used must be reported but must not
    // keep the program from starting.
    void programStartsWithAnyConfiguration()
    {
        QFETCH(QString, kind);
        QFETCH(bool, reported);

        QTemporaryDir root;
        QDir rootDir(root.path());
        QVERIFY(rootDir.mkpath(QStringLiteral("etc/tessary")));
        const QString conf = rootDir.filePath(QStringLiteral("etc/tessary/logging.conf"));
        if (kind == QLatin1String("shipped"))
            QVERIFY(QFile::copy(shippedConfiguration(), conf));
        else if (kind == QLatin1String("broken"))
            QVERIFY(writeFile(conf, brokenConfiguration));
        else if (kind == QLatin1String("directory"))
            QVERIFY(rootDir.mkpath(QStringLiteral("etc/tessary/logging.conf")));

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program at the temporary tree, so that it meets the configuration prepared
        // above rather than the one in the built tree.
        env.insert(QStringLiteral("TESSARY_ROOT"), root.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(root.path());
        program.start(QStringLiteral(PROGRAM), QStringList());
        QVERIFY2(program.waitForStarted(30000), qPrintable(program.errorString()));
        // The program runs until it is told to stop.
        QByteArray started;
        QDeadlineTimer deadline(60000);
        // The loop ends with the message, with the end of the program or with the time, whichever
        // comes first. The output is gathered in one array, as the message can arrive in pieces.
        while (!started.contains("Starting Application") && program.state() == QProcess::Running
               && !deadline.hasExpired()) {
            // The time can run out between the loop's check and this call, so at least 1 ms is
            // asked for.
            program.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            started += program.readAllStandardOutput();
        }
        // On Unix this sends SIGTERM. Left to its default action, the signal would show as
        // CrashExit, so the checks for NormalExit and code 0 below demand that the program catches
        // it and ends in order.
        program.terminate();
        if (!program.waitForFinished(60000)) {
            program.kill();
            program.waitForFinished(5000);
            QFAIL("the program did not finish within 60 s");
        }
        // The loop has already taken what it read out of the process, so only the rest comes from
        // this call and the two must be joined.
        const QString out = QString::fromLocal8Bit(started + program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("Starting Application")), qPrintable(out));
        QCOMPARE(err.contains(QStringLiteral("logging configuration")), reported);
        if (reported)
            QVERIFY2(err.contains(conf), qPrintable(err));
    }
};

CORVANE_TEST_MAIN(TestLogging)
#include "tst_logging.moc"
