// analysis-grid: the event analysis over the whole grid of what the
// instrument offers, on the simulated module's traces (see AnalysisGrid.h).
//
//   analysis-grid [--seeds N] [--filter KEY=VALUE[,VALUE...]]... [--jobs N]
//                 [--shard K/N] [--margin DB] [--list] [--verbose]
//
// Every row is a scan of a simulated fibre, processed and analysed as the
// OTDR applet does it, then checked: the end within a pulse length and a
// sample of the fibre's, nothing after it, no event with a negative or no
// loss but the end, no reflectance above 0 dB, the link loss within 0.3 dB
// of the fibre's, no "out of range". Failing rows are printed one a line,
// then a summary by failure and by dimension. Exit status 0 only when every
// row held.
//
// The simulated module registers itself process-wide, so --jobs runs worker
// processes: this program again with --worker, handed one set-up (the rows
// that differ only by end, echoes and seed) at a time on its standard input.

#include "AnalysisGrid.h"

#include "corvane/lib/core/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace AnalysisGrid;

namespace {

// Built on first use and shared by the worker protocol, --list and the report. The stream buffers,
// so whatever another process waits for has to be flushed by hand.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The defaults describe a run of the whole grid in this process. parse() overwrites them and keeps
// their ranges: seeds, jobs and shards above 0, and shard from 0 to shards - 1.
struct Options
{
    Dimensions dimensions;
    Filter filter;
    // The clauses as typed, kept beside the parsed filter because Filter does not give them back
    // as text. They are handed to the workers and printed in the summary.
    QStringList filterClauses;
    double marginDb = MeasurableMarginDb;
    int jobs = 1;
    int shard = 0;
    int shards = 1;
    bool list = false;
    bool verbose = false;
    bool worker = false;
};

void usage()
{
    err() << "usage: analysis-grid [--seeds N] [--filter KEY=VALUE[,VALUE...]]... [--jobs N] [--shard K/N]\n"
             "                     [--margin DB] [--list] [--verbose]\n"
             "  --seeds N     noise seeds per row (default 10)\n"
             "  --filter      keeps rows whose KEY is one of the values; KEY one of "
          << Filter::keys().join(QStringLiteral(", "))
          << "\n"
             "                (range: km, short or long; end: dB or none; echo, conn, connected: on/off);\n"
             "                several KEY=VALUE may be joined by ';' in one --filter\n"
             "  --margin DB   how far the backscatter reaching the end must stand over one sample's\n"
             "                noise floor for the end to be measurable (default 5)\n"
             "  --jobs N      runs N worker processes (default 1: in this process)\n"
             "  --shard K/N   runs only the K-th of N parts of the grid (K from 0)\n"
             "  --list        prints the rows and what was left out, and runs nothing\n"
             "  --verbose     prints the rows that held as well, with what was read\n";
}

// Reads the arguments from index 1, as index 0 is the program. Stops at the first one it cannot
// read, with the reason on standard error; options may then be half filled, so the caller must not
// go on with them.
bool parse(const QStringList& arguments, Options* options)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // Steps i past the value it takes. An option at the end of the line gets an empty string,
        // which the number conversions and the --filter check refuse. The reference a still names
        // the option afterwards, so the error message does too.
        const auto value = [&]() -> QString { return i + 1 < arguments.size() ? arguments.at(++i) : QString(); };
        bool ok = true;
        if (a == QLatin1String("--seeds")) {
            options->dimensions.seeds = value().toInt(&ok);
            ok = ok && options->dimensions.seeds > 0;
        } else if (a == QLatin1String("--margin")) {
            options->marginDb = value().toDouble(&ok);
        } else if (a == QLatin1String("--jobs")) {
            options->jobs = value().toInt(&ok);
            ok = ok && options->jobs > 0;
        } else if (a == QLatin1String("--filter")) {
            const QString clause = value();
            QString error;
            // "pulse=10;end=none" adds two clauses, one per key. The shell sees ';' as its own, so
            // such a clause has to be quoted there.
            for (const QString& part : clause.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                if (!options->filter.add(part, &error)) {
                    err() << error << "\n";
                    return false;
                }
            }
            options->filterClauses.append(clause);
            // A bare --filter or an empty value would keep every row unnoticed, so it is an error.
            ok = !clause.isEmpty();
        } else if (a == QLatin1String("--shard")) {
            const QStringList parts = value().split(QLatin1Char('/'));
            bool k = false;
            bool n = false;
            // value() gives an empty string for a missing part, which toInt() refuses. "1/4" is
            // the second of four parts; "4/4" and "1" are refused.
            options->shard = parts.value(0).toInt(&k);
            options->shards = parts.value(1).toInt(&n);
            ok = parts.size() == 2 && k && n && options->shards > 0 && options->shard >= 0
                && options->shard < options->shards;
        } else if (a == QLatin1String("--list")) {
            options->list = true;
        } else if (a == QLatin1String("--verbose")) {
            options->verbose = true;
        } else if (a == QLatin1String("--worker")) {
            options->worker = true;
        } else {
            ok = false;
        }
        if (!ok) {
            err() << "analysis-grid: cannot read " << a << "\n";
            return false;
        }
    }
    return true;
}

// The groups of this shard: by cost, dealt out back and forth.
QVector<int> shardGroups(const Plan& plan, int shard, int shards)
{
    // Indexes are sorted, not the groups: a group's place in the plan is its identity in Results
    // and in the worker protocol.
    QVector<int> order(plan.groups.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Heaviest first. The sort is stable, so groups of equal cost keep the plan's order and
    // separate runs of the same plan cut it the same way; otherwise shards could overlap or miss
    // groups.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return plan.groups.at(a).cost > plan.groups.at(b).cost; });
    QVector<int> mine;
    for (int p = 0; p < order.size(); ++p) {
        // With 3 shards, positions 0 1 2 go to seats 0 1 2, positions 3 4 5 to seats 2 1 0, and
        // position 6 to seat 0 again. Shard 0 thus gets positions 0, 5 and 6. With one shard the
        // seat is always 0 and the whole plan comes back, sorted by cost.
        const int round = p / shards;
        const int seat = round % 2 == 0 ? p % shards : shards - 1 - p % shards;
        if (seat == shard)
            mine.append(order.at(p));
    }
    return mine;
}

// Tabs separate the fields of the worker protocol and newlines end its lines, so free text must
// hold neither: a stray tab would shift the fields behind it.
QString clean(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// --- Results --------------------------------------------------------------------

struct Results
{
    // Borrowed, and to be set before lost() is called, which looks up the group's rows in it.
    const Plan* plan = nullptr;
    QHash<int, Measurability> measured;              // by group
    QMap<QPair<int, int>, Outcome> outcomes;         // by group and row
    int done = 0;
    int failed = 0;

    void measuredGroup(int g, const Measurability& m) { measured.insert(g, m); }

    // To be called once per row: a second call would replace the outcome but count the row again.
    void row(int g, int r, const Outcome& o)
    {
        outcomes.insert(qMakePair(g, r), o);
        ++done;
        failed += o.held() ? 0 : 1;
    }

    // The rows of a group that never came back (its worker died).
    void lost(int g, const QString& why)
    {
        const Group& group = plan->groups.at(g);
        // A group already known as refused or in the noise has no rows to wait for; report()
        // counts it under its own heading, so it must not turn into crashes.
        const bool measuredOnly = measured.contains(g) && !measured.value(g).measurable;
        if (measuredOnly)
            return;
        for (int r = 0; r < group.rows.size(); ++r) {
            // Rows the worker sent before it died keep their outcome.
            if (outcomes.contains(qMakePair(g, r)))
                continue;
            Outcome o;
            o.failures.append({QStringLiteral("crash"), why});
            // Goes through row() so that done and failed count the lost rows too.
            row(g, r, o);
        }
    }
};

// The text protocol of a worker: one line per finding.
void emitMeasured(int g, const Measurability& m)
{
    // Seven fields: tag, group, state, level, floor, error, link loss. The state is 2 for refused,
    // 1 for measurable and 0 for neither. An empty error still holds its place between two tabs.
    // There is no flush, as the line leaves at the latest with the next R or D line.
    out() << "M\t" << g << '\t' << (m.refused ? 2 : m.measurable ? 1 : 0) << '\t' << m.levelDb << '\t' << m.floorDb << '\t'
          << clean(m.error) << '\t' << int(m.linkLoss) << '\n';
}

void emitRow(int g, int r, const Outcome& o)
{
    // Four fields for a row that held, and two more, kind and text, for each failure.
    out() << "R\t" << g << '\t' << r << '\t' << clean(o.read);
    for (const Failure& f : o.failures)
        out() << '\t' << clean(f.kind) << '\t' << clean(f.text);
    out() << '\n';
    // Sent row by row, so that rows finished before a crash reach the parent and only the rest of
    // the group is reported as lost.
    out().flush();
}

// Takes one line without its newline and files it in the results. Returns false for a line that is
// not of the protocol, such as something a library printed to standard output; finishedGroup is
// touched by a D line only.
bool readLine(const QString& line, Results* results, int* finishedGroup)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    // The field count is checked first because at() below must not go past the end of the list.
    if (f.value(0) == QLatin1String("M") && f.size() >= 7) {
        Measurability m;
        m.measurable = f.at(2) == QLatin1String("1");
        m.refused = f.at(2) == QLatin1String("2");
        m.levelDb = f.at(3).toDouble();
        m.floorDb = f.at(4).toDouble();
        m.error = f.at(5);
        // Clamped to the enumerators, so that the cast cannot yield a value that LinkLoss does not
        // name.
        m.linkLoss = LinkLoss(qBound(0, f.at(6).toInt(), int(LinkLoss::NotShown)));
        results->measuredGroup(f.at(1).toInt(), m);
        return true;
    }
    if (f.value(0) == QLatin1String("R") && f.size() >= 4) {
        Outcome o;
        o.read = f.at(3);
        // Failures start at field 4 in pairs. Six fields give one failure from fields 4 and 5;
        // four fields give none, and the row held.
        for (int i = 4; i + 1 < f.size(); i += 2)
            o.failures.append({f.at(i), f.at(i + 1)});
        results->row(f.at(1).toInt(), f.at(2).toInt(), o);
        return true;
    }
    if (f.value(0) == QLatin1String("D") && f.size() >= 2) {
        *finishedGroup = f.at(1).toInt();
        return true;
    }
    return false;
}

// Measures one group: its end's measurability (a fibre's), then its rows.
template<typename OnMeasured, typename OnRow>
void runGroup(Instrument& instrument, const Group& group, double marginDb, OnMeasured onMeasured, OnRow onRow)
{
    {
        // One decision serves the whole group, since its rows differ only by end, echoes and seed.
        const Measurability m = instrument.measurability(group.setup, marginDb);
        // Reported ahead of the rows, also when none follow, because report() sorts the group by
        // it.
        onMeasured(m);
        // Must come before the error check: a refusal fills the error as well and would otherwise
        // be reported as a failure of each row.
        if (m.refused)
            return;
        // A set-up scan that failed says nothing about the noise, so each row fails as "scan".
        // Checked ahead of measurable, or the group would pass for one whose end lies in the
        // noise.
        if (!m.error.isEmpty()) {
            for (int r = 0; r < group.rows.size(); ++r) {
                Outcome o;
                o.failures.append({QStringLiteral("scan"), QStringLiteral("set-up scan: ") + m.error});
                onRow(r, o);
            }
            return;
        }
        // Ends without outcomes; report() counts the rows from the plan instead.
        if (!m.measurable)
            return;
        for (int r = 0; r < group.rows.size(); ++r) {
            // A copy, because the plan is const and what the trace shows of the link's loss is
            // known only now, after the set-up's scans.
            Row row = group.rows.at(r);
            row.linkLoss = m.linkLoss;
            onRow(r, instrument.run(row));
        }
    }
}

// Answers group numbers read from standard input until the parent closes it. The numbers index the
// plan this process made itself, so the parent must start it with the same seeds and filters.
// Returns 2 when the instrument does not open.
int runWorker(const Plan& plan, double marginDb)
{
    Instrument instrument;
    QString error;
    if (!instrument.open(&error)) {
        err() << "analysis-grid worker: " << error << "\n";
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        bool ok = false;
        const int g = QString::fromStdString(line).trimmed().toInt(&ok);
        // A line that is no valid group number is passed over without an answer.
        if (!ok || g < 0 || g >= plan.groups.size())
            continue;
        runGroup(
            instrument, plan.groups.at(g), marginDb, [&](const Measurability& m) { emitMeasured(g, m); },
            [&](int r, const Outcome& o) { emitRow(g, r, o); });
        // Sent for refused and unmeasurable groups too, which have no R lines. The parent hands
        // out the next group only on this line while the worker blocks on its input, so without
        // the flush both would wait for each other.
        out() << "D\t" << g << '\n';
        out().flush();
    }
    return 0;
}

// --- The parent -------------------------------------------------------------------

class Progress
{
public:
    explicit Progress(int total)
        : m_total(total)
    {
        m_clock.start();
    }

    void show(const Results& results)
    {
        // At most one line in 15 seconds until done reaches the total. Rows of refused or
        // unmeasurable groups are never counted as done, so a run may end below the total; hence
        // "at most" in the text.
        if (m_clock.elapsed() - m_last < 15000 && results.done < m_total)
            return;
        m_last = m_clock.elapsed();
        const double s = m_clock.elapsed() / 1000.0;
        err() << QStringLiteral("analysis-grid: %1 of at most %2 rows, %3 failed, %4 s\n")
                     .arg(results.done)
                     .arg(m_total)
                     .arg(results.failed)
                     .arg(s, 0, 'f', 0);
        err().flush();
    }

    double seconds() const { return m_clock.elapsed() / 1000.0; }

private:
    int m_total;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// Runs the groups one after the other in this process, straight into the results. False only when
// the instrument does not open; a failing row is an outcome, not an error.
bool runHere(const Plan& plan, const QVector<int>& groups, double marginDb, Results* results, Progress* progress)
{
    // One instrument for all groups, as the simulated module allows one per process.
    Instrument instrument;
    QString error;
    if (!instrument.open(&error)) {
        err() << "analysis-grid: " << error << "\n";
        return false;
    }
    for (int g : groups) {
        runGroup(
            instrument, plan.groups.at(g), marginDb, [&](const Measurability& m) { results->measuredGroup(g, m); },
            [&](int r, const Outcome& o) {
                results->row(g, r, o);
                progress->show(*results);
            });
    }
    return true;
}

// Workers fed one group at a time; a worker that dies loses the rows of its
// group in hand (reported as "crash") and another takes its place.
class Pool : public QObject
{
public:
    // The plan is held by reference, and results and progress by pointer: all three must outlive
    // the pool. The groups are copied, because the queue is used up.
    Pool(const Plan& plan, QVector<int> groups, const QStringList& arguments, Results* results, Progress* progress)
        : m_plan(plan)
        , m_queue(std::move(groups))
        , m_arguments(arguments)
        , m_results(results)
        , m_progress(progress)
    {
    }

    // Blocks in an event loop of its own until the last worker has ended. False when the workers
    // proved unable to run; the results are then incomplete.
    bool run(int jobs)
    {
        // The groups arrive heaviest first and feed() takes from the back, so after the reversal
        // the heavy ones still go out first and the light ones fill the gaps at the end.
        std::reverse(m_queue.begin(), m_queue.end());
        // start() takes a group off the queue at once, so 8 jobs with 3 groups start only 3
        // workers.
        for (int i = 0; i < jobs && !m_queue.isEmpty(); ++i)
            start();
        // Without a worker nothing would ever quit the loop.
        if (m_running > 0)
            m_loop.exec();
        return m_fatal.isEmpty();
    }

private:
    struct Worker
    {
        QProcess* process = nullptr;
        // The group in hand, -1 for none. finished() tells a death from a regular end by it.
        int group = -1;
        QByteArray pending;
        bool reported = false; // said anything at all
    };

    void start()
    {
        auto* process = new QProcess(this);
        // Standard output carries the protocol alone; warnings of the worker go straight to the
        // parent's standard error.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The slots capture this number and look the worker up, since the hash may move its
        // entries when others are added.
        const int id = m_nextId++;
        m_workers.insert(id, Worker{process, -1, QByteArray(), false});
        connect(process, &QProcess::readyReadStandardOutput, this, [this, id] { read(id); });
        connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this,
                [this, id](int code, QProcess::ExitStatus status) { finished(id, code, status); });
        ++m_running;
        process->start(QCoreApplication::applicationFilePath(), m_arguments + QStringList{QStringLiteral("--worker")});
        // The process may not be up yet; QProcess keeps the written bytes until it is.
        feed(id);
    }

    // Gives the worker its next group, at its start and after each D line. With an empty queue it
    // closes the worker's input instead, which ends the loop in runWorker().
    void feed(int id)
    {
        Worker& w = m_workers[id];
        if (m_queue.isEmpty()) {
            // Marks the coming exit as regular, so that finished() reports nothing lost.
            w.group = -1;
            w.process->closeWriteChannel();
            return;
        }
        w.group = m_queue.takeLast();
        w.process->write(QByteArray::number(w.group) + '\n');
    }

    // Output arrives in pieces of any size, so only complete lines are taken and the rest waits in
    // pending. If "D\t1" and "2\n" came apart, reading at once would finish group 1 instead of 12.
    void read(int id)
    {
        Worker& w = m_workers[id];
        w.pending += w.process->readAllStandardOutput();
        for (;;) {
            const int newline = w.pending.indexOf('\n');
            if (newline < 0)
                break;
            // Decoded line by line, so that a UTF-8 character split between two pieces stays
            // whole.
            const QString line = QString::fromUtf8(w.pending.left(newline));
            w.pending.remove(0, newline + 1);
            int finishedGroup = -1;
            if (!readLine(line, m_results, &finishedGroup))
                continue;
            // Only a line of the protocol counts; other output does not show that the worker got
            // as far as measuring.
            w.reported = true;
            if (finishedGroup >= 0)
                feed(id);
        }
        m_progress->show(*m_results);
    }

    void finished(int id, int code, QProcess::ExitStatus status)
    {
        // Takes what is still in the pipe first: rows sent just before the end must not be
        // reported as lost, and a last D line may clear the group in hand.
        read(id);
        Worker w = m_workers.take(id);
        // Not deleted directly, because this runs inside the process's own signal.
        w.process->deleteLater();
        --m_running;
        // Still holding a group means the worker ended in the middle of it, whatever its exit
        // status.
        if (w.group >= 0) {
            const QString why = status == QProcess::CrashExit
                ? QStringLiteral("the worker crashed on this set-up")
                : QStringLiteral("the worker ended with status %1 on this set-up").arg(code);
            m_results->lost(w.group, why);
            err() << "analysis-grid: " << why << ": " << m_plan.groups.at(w.group).setup.name() << "\n";
            // Three workers that ended without a single protocol line stop the run, as
            // replacements would likely go the same way. A death after some output does not count
            // here: it costs its group, and another worker goes on with the queue.
            if (!w.reported && ++m_silentDeaths >= 3)
                m_fatal = QStringLiteral("workers die before they measure anything");
            else if (!m_queue.isEmpty())
                start();
        }
        // Checked after a replacement may have started, which raises m_running again.
        if (m_running == 0)
            m_loop.quit();
        if (!m_fatal.isEmpty()) {
            // No new groups go out. Closing the inputs lets the other workers finish the group in
            // hand and end, and the last of them quits the loop.
            m_queue.clear();
            for (auto it = m_workers.begin(); it != m_workers.end(); ++it)
                it->process->closeWriteChannel();
        }
    }

    const Plan& m_plan;
    QVector<int> m_queue;
    QStringList m_arguments;
    Results* m_results;
    Progress* m_progress;
    QHash<int, Worker> m_workers;
    int m_nextId = 0;
    int m_running = 0;
    int m_silentDeaths = 0;
    QString m_fatal;
    QEventLoop m_loop;
};

// --- The report -------------------------------------------------------------------

QString percent(int part, int whole)
{
    // A dash where nothing was counted, which also avoids dividing by zero. 1 of 8 gives "12.5%".
    return whole > 0 ? QString::number(100.0 * part / whole, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
}

// The row's value in one dimension, as a table label and key. Numbers are padded to line up;
// valueBefore() skips the padding.
QString dimensionValue(const Row& row, const QString& dimension)
{
    if (dimension == QLatin1String("pulse"))
        return QString::number(row.pulseNs).rightJustified(5) + QStringLiteral(" ns");
    if (dimension == QLatin1String("wl"))
        return QString::number(row.wavelength) + QStringLiteral(" nm");
    if (dimension == QLatin1String("range"))
        return row.longRange ? QStringLiteral("long") : QStringLiteral("short");
    if (dimension == QLatin1String("range km"))
        return QString::number(double(row.rangeKm)).rightJustified(5) + QStringLiteral(" km");
    // The dimensions below describe the fibre, so rows without one share a single label there,
    // while those above hold for them too.
    if (!row.connected)
        return QStringLiteral("(no fibre)");
    if (dimension == QLatin1String("length"))
        return QString::number(row.lengthKm).rightJustified(6) + QStringLiteral(" km");
    if (dimension == QLatin1String("end"))
        return std::isnan(row.endDb) ? QStringLiteral("none") : QString::number(row.endDb) + QStringLiteral(" dB");
    if (dimension == QLatin1String("echo"))
        return row.echoes ? QStringLiteral("on") : QStringLiteral("off");
    if (dimension == QLatin1String("conn"))
        return row.connector ? QStringLiteral("on") : QStringLiteral("off");
    return QString();
}

// Sorts "   10 ns" after "    5 ns" and "-14 dB" before "none".
bool valueBefore(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    // Compares the first word as a number. As text, "   105 km" would come before "   2.5 km"; as
    // numbers 2.5 comes first. SectionSkipEmpty passes over the leading spaces. Labels with the
    // same number count as equal, whatever follows.
    const double x = a.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(&okA);
    const double y = b.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(&okB);
    if (okA && okB)
        return x < y;
    // Numbers come before words.
    if (okA != okB)
        return okA;
    return a < b;
}

// Sorts each group into refused, unmeasurable or measured, prints the tables and returns the exit
// status. Only measured rows enter the tables by kind and by dimension.
int report(const Options& options, const Plan& plan, const QVector<int>& groups, const Results& results,
           double seconds)
{
    QTextStream& o = out();
    int ran = 0;
    int held = 0;
    QMap<QString, int> byKind;
    QStringList failures;
    // Set-ups whose end is not measurable, by pulse and wavelength.
    QMap<QPair<int, int>, QStringList> unmeasurable;
    int unmeasurableRows = 0;
    int unmeasurableGroups = 0;
    int refusedRows = 0;
    QSet<QString> refusedSetups;
    QMap<LinkLoss, int> byLinkLoss; // measured rows
    const QStringList dimensions = {QStringLiteral("pulse"), QStringLiteral("wl"),     QStringLiteral("range"),
                                    QStringLiteral("range km"), QStringLiteral("length"), QStringLiteral("end"),
                                    QStringLiteral("echo"),  QStringLiteral("conn")};
    QMap<QString, QMap<QString, QPair<int, int>>> byDimension; // dimension -> value -> (ran, failed)

    for (int g : groups) {
        const Group& group = plan.groups.at(g);
        const auto measured = results.measured.constFind(g);
        // No entry means the worker ended before its decision arrived; such a group goes on to its
        // rows, which lost() filled in.
        if (measured != results.measured.constEnd() && measured->refused) {
            refusedRows += group.rows.size();
            refusedSetups.insert(QStringLiteral("%1 ns on %2 km (%3)")
                                     .arg(group.setup.pulseNs)
                                     .arg(double(group.setup.rangeKm))
                                     .arg(measured->error));
            continue;
        }
        // A set-up with an error is not counted as noise: its rows carry "scan" failures and are
        // handled below.
        if (measured != results.measured.constEnd() && !measured->measurable && measured->error.isEmpty()) {
            unmeasurableRows += group.rows.size();
            ++unmeasurableGroups;
            unmeasurable[qMakePair(group.setup.pulseNs, group.setup.wavelength)].append(
                QStringLiteral("%1 km%2%3 (%4 dB over a floor of %5)")
                    .arg(group.setup.lengthKm)
                    .arg(group.setup.longRange ? QStringLiteral(" on ") + QString::number(double(group.setup.rangeKm))
                                                     + QStringLiteral(" km")
                                               : QString())
                    .arg(group.setup.connector ? QStringLiteral(" with connector") : QString())
                    .arg(measured->levelDb - measured->floorDb, 0, 'f', 1)
                    .arg(measured->floorDb, 0, 'f', 1));
            continue;
        }
        for (int r = 0; r < group.rows.size(); ++r) {
            const auto found = results.outcomes.constFind(qMakePair(g, r));
            // Left uncounted here; the summary shows it as a row that never came back.
            if (found == results.outcomes.constEnd())
                continue;
            const Row& row = group.rows.at(r);
            const Outcome& outcome = *found;
            ++ran;
            if (row.connected && measured != results.measured.constEnd())
                ++byLinkLoss[measured->linkLoss];
            held += outcome.held() ? 1 : 0;
            QStringList parts;
            QSet<QString> kinds;
            for (const Failure& f : outcome.failures) {
                parts.append(QStringLiteral("%1: %2").arg(f.kind, f.text));
                kinds.insert(f.kind);
            }
            // Over the set, so a row with two failures of one kind counts once for it. A row with
            // two kinds counts under both, and the kinds may add up to more than the failed rows.
            for (const QString& kind : kinds)
                ++byKind[kind];
            for (const QString& dimension : dimensions) {
                // A new cell starts at 0 and 0.
                QPair<int, int>& cell = byDimension[dimension][dimensionValue(row, dimension)];
                ++cell.first;
                cell.second += outcome.held() ? 0 : 1;
            }
            if (outcome.held() && options.verbose)
                failures.append(QStringLiteral("HELD %1 | %2").arg(row.name(), outcome.read));
            if (!outcome.held())
                failures.append(QStringLiteral("FAIL %1 | %2 | %3").arg(row.name(), parts.join(QStringLiteral("; ")),
                                                                         outcome.read));
        }
    }

    o << "== failing rows (" << (ran - held) << ") ==\n";
    for (const QString& line : failures)
        o << line << "\n";

    o << "\n== not measurable: the backscatter before the end stands less than " << options.marginDb
      << " dB over one sample's noise floor ==\n";
    for (auto it = unmeasurable.cbegin(); it != unmeasurable.cend(); ++it)
        o << QStringLiteral("%1 ns %2 nm: ").arg(it.key().first).arg(it.key().second)
          << it.value().join(QStringLiteral("; ")) << "\n";

    o << "\n== summary ==\n";
    o << "seeds " << options.dimensions.seeds;
    if (!options.filterClauses.isEmpty())
        o << ", filter " << options.filterClauses.join(QStringLiteral(" "));
    if (options.shards > 1)
        o << ", shard " << options.shard << "/" << options.shards;
    o << ", jobs " << options.jobs << "\n";
    int planned = 0;
    for (int g : groups)
        planned += plan.groups.at(g).rows.size();
    o << "rows planned: " << planned << " in " << groups.size() << " set-ups\n";
    // The plan counts what it dropped over the whole grid, so each shard would repeat the same
    // figures as if they were its own.
    if (options.shards == 1) {
        for (auto it = plan.dropped.cbegin(); it != plan.dropped.cend(); ++it)
            o << "  left out before scanning, " << it.key() << ": " << it.value() << " rows\n";
    }
    o << "  not measurable (end in the noise): " << unmeasurableRows << " rows in " << unmeasurableGroups
      << " set-ups\n";
    if (refusedRows > 0) {
        QStringList setups = refusedSetups.values();
        // The set has no order of its own; sorted by pulse, the leading number.
        std::sort(setups.begin(), setups.end(), valueBefore);
        o << "  offered, but the module's configuration refuses the scan: " << refusedRows << " rows, "
          << setups.join(QStringLiteral(", ")) << "\n";
    }
    o << "rows measured: " << ran << ", held " << held << ", failed " << (ran - held) << " ("
      << percent(ran - held, ran) << ")\n";
    // With 1000 rows planned, 900 measured, 60 unmeasurable and 30 refused, 10 never came back.
    if (ran + unmeasurableRows + refusedRows < planned)
        o << "  rows that never came back: " << (planned - ran - unmeasurableRows - refusedRows) << "\n";
    o << "  of them with a fibre, where the noise-free trace shows the link's loss: "
      << byLinkLoss.value(LinkLoss::Shown) << "; behind a connector it hides: "
      << byLinkLoss.value(LinkLoss::ConnectorHidden) << "; nowhere (any loss given must be the fibre's): "
      << byLinkLoss.value(LinkLoss::NotShown) << "\n";
    o << "failures by kind (rows):\n";
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
        o << QStringLiteral("  %1 %2 (%3 of measured)\n").arg(it.key(), -14).arg(it.value(), 6).arg(percent(it.value(), ran));
    o << "by dimension (failed / measured):\n";
    for (const QString& dimension : dimensions) {
        QStringList values = byDimension.value(dimension).keys();
        // The map's keys are in text order, which does not suit numbers with signs and decimals.
        std::sort(values.begin(), values.end(), valueBefore);
        o << "  " << dimension << ":\n";
        for (const QString& value : values) {
            const QPair<int, int> cell = byDimension.value(dimension).value(value);
            o << QStringLiteral("    %1 %2 / %3  %4\n")
                     .arg(value, -12)
                     .arg(cell.second, 6)
                     .arg(cell.first, 6)
                     .arg(percent(cell.second, cell.first), 6);
        }
    }
    o << QStringLiteral("time: %1 s\n").arg(seconds, 0, 'f', 0);
    o.flush();
    // Refused and unmeasurable rows do not spoil the status, but a missing row does even when all
    // others held. A selection without rows gives 0.
    return ran == planned - unmeasurableRows - refusedRows && held == ran ? 0 : 1;
}

// Prints the rows of this shard without opening the instrument, so nothing is known of the noise
// yet and the count is an upper limit.
void list(const Plan& plan, const QVector<int>& groups)
{
    int rows = 0;
    for (int g : groups) {
        for (const Row& row : plan.groups.at(g).rows) {
            out() << row.name() << "\n";
            ++rows;
        }
    }
    for (auto it = plan.dropped.cbegin(); it != plan.dropped.cend(); ++it)
        out() << "left out, " << it.key() << ": " << it.value() << " rows\n";
    out() << rows << " rows in " << groups.size()
          << " set-ups; a set-up whose end lies in the noise is left out when the grid runs\n";
    out().flush();
}

// The product's debug lines (qDebug) say nothing about the grid.
void quietDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Everything else goes to standard error, never to standard output, where a worker's protocol
    // runs.
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    err() << message << "\n";
    // After a fatal message Qt aborts as soon as the handler returns, so the text has to be out by
    // then.
    err().flush();
}

} // namespace

// Exit status 2 means that the run could not be set up, 1 that a row failed or is missing, and 0
// that every measured row held.
int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    QCoreApplication application(argc, argv);
    Options options;
    const QStringList arguments = QCoreApplication::arguments();
    if (!parse(arguments, &options)) {
        usage();
        return 2;
    }
    // The instrument's system paths lie in a folder of this process's own.
    QTemporaryDir root;
    if (!root.isValid() || !QDir().mkpath(root.filePath(QStringLiteral("usr/lib/tessary/analysis")))
        || !QDir().mkpath(root.filePath(QStringLiteral("etc/tessary")))) {
        err() << "analysis-grid: no temporary folder\n";
        return 2;
    }
    // Set before the defaults are loaded and the instrument is opened. A worker inherits the
    // parent's value and replaces it with a folder of its own.
    qputenv("TESSARY_ROOT", QFile::encodeName(root.path()));
    Corvane::Log::registerLoggers();
    // After the registration, because it changes only the loggers known by then.
    el::Loggers::reconfigureAllLoggers(el::ConfigurationType::Enabled, "false");

    Offers offers;
    QString error;
    if (!offers.loadShipped(&error)) {
        err() << "analysis-grid: " << error << "\n";
        return 2;
    }
    const Plan grid = plan(offers, options.dimensions, options.filter);
    // Before the shard is cut: the parent sends numbers that count in the whole plan, and only
    // those of its own shard.
    if (options.worker)
        return runWorker(grid, options.marginDb);
    const QVector<int> groups = shardGroups(grid, options.shard, options.shards);
    if (options.list) {
        list(grid, groups);
        return 0;
    }

    Results results;
    results.plan = &grid;
    Progress progress(grid.rowCount());
    bool ran = false;
    if (options.jobs <= 1) {
        ran = runHere(grid, groups, options.marginDb, &results, &progress);
    } else {
        // The workers plan the same grid: the same seeds and filters.
        QStringList workerArguments;
        // The margin goes along because the workers decide what is measurable. --shard does not,
        // as the parent has already chosen the groups.
        workerArguments << QStringLiteral("--seeds") << QString::number(options.dimensions.seeds)
                        << QStringLiteral("--margin") << QString::number(options.marginDb);
        for (const QString& clause : options.filterClauses)
            workerArguments << QStringLiteral("--filter") << clause;
        Pool pool(grid, groups, workerArguments, &results, &progress);
        ran = pool.run(options.jobs);
        if (!ran)
            err() << "analysis-grid: the workers die before they measure anything\n";
    }
    if (!ran)
        return 2;
    return report(options, grid, groups, results, progress.seconds());
}
