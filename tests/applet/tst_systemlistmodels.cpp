// The pick lists of the system settings: date and time formats shown by
// example, style sheets by polished name, countries and time zones from the
// time-zone database's tables.

#include "corvane/lib/applet/system/CountryListModel.h"
#include "corvane/lib/applet/system/DateTimeFormatList.h"
#include "corvane/lib/applet/system/StyleSheetListModel.h"
#include "corvane/lib/applet/system/TimezoneListModel.h"

#include "../platform/LogCapture.h"
#include "TestMain.h"
#include "ZoneInfoFixture.h"

#include <QAbstractItemModelTester>
#include <QIcon>
#include <QSignalSpy>

using Corvane::CountryCodeMapper;
using Corvane::CountryListModel;
using Corvane::DateTimeFormatList;
using Corvane::StyleSheetListModel;
using Corvane::Timezone;
using Corvane::TimezoneListBuilder;
using Corvane::TimezoneListModel;

namespace {

// With this mode a broken model contract is reported as an ordinary failure of the test that is
// running. Each tester is declared after its model, so it is destroyed first and watches the model
// through the rest of the test.
constexpr auto Fatal = QAbstractItemModelTester::FailureReportingMode::QtTest;

// Reads one column from top to bottom through data(), as a view would. toString() turns an invalid
// variant into an empty string, so a missing value and an empty text look the same in the result.
QStringList column(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts.append(model.index(row, column).data(role).toString());
    return texts;
}

// Zones that differ in the city alone: region and country are constant, and the identifier is "R/"
// plus the city. Sorting by identifier therefore gives the same order as sorting by city, while
// sorting by region compares equal keys throughout.
QList<Timezone> zonesWithCities(const QStringList& cities)
{
    QList<Timezone> zones;
    for (const QString& city : cities)
        zones.append(Timezone(QStringLiteral("R/") + city, QStringLiteral("R"), QStringLiteral("AD"), city, QString()));
    return zones;
}

// Every data change a model announces, as "first-last:firstColumn-lastColumn".
QStringList changes(const QSignalSpy& spy)
{
    QStringList lines;
    for (const QList<QVariant>& signal : spy) {
        // dataChanged carries the top-left index first and the bottom-right index second. Its
        // third argument, the roles, is left out of the text.
        const QModelIndex a = signal.at(0).toModelIndex();
        const QModelIndex b = signal.at(1).toModelIndex();
        // A change of five whole rows in the first column reads "0-4:0-0".
        lines.append(QStringLiteral("%1-%2:%3-%4").arg(a.row()).arg(b.row()).arg(a.column()).arg(b.column()));
    }
    return lines;
}

} // namespace

// Country names come from one mapper shared through static functions of CountryListModel, so the
// tests depend on state outside their own models. init() and cleanup() rebuild that state around
// each test function and each data row. A test that needs another table writes it first and then
// installs a new mapper.
class TestSystemListModels : public QObject
{
    Q_OBJECT

private slots:
    // The table has to be in place before the mapper is constructed, because the mapper has read
    // it by the time setCountryCodeMapper() returns. The three countries here are the ones that
    // the model tests below can resolve.
    void init()
    {
        ZoneInfoFixture::writeTable(QStringLiteral("iso3166.tab"), "AD\tAndorra\nAR\tArgentina\nZW\tZimbabwe\n");
        CountryListModel::setCountryCodeMapper(new CountryCodeMapper);
    }

    // Runs after failed tests too, so a table written by one test can't leak into the next. After
    // noMapperGivesEmptyTexts() the mapper is deleted a second time in a row, and zone.tab is
    // removed even when the test wrote none.
    void cleanup()
    {
        CountryListModel::deleteMapper();
        ZoneInfoFixture::removeTable(QStringLiteral("iso3166.tab"));
        ZoneInfoFixture::removeTable(QStringLiteral("zone.tab"));
    }

    // Formats.

    void formatsShowTheClock()
    {
        // The expected texts are fixed at five past two in the afternoon, so they can match only
        // under a faked clock. An unset variable counts as empty and skips the test as well.
        if (qEnvironmentVariableIsEmpty("FAKETIME"))
            QSKIP("needs libfaketime (Debian package libfaketime) preloaded by CTest");
        DateTimeFormatList model;
        QAbstractItemModelTester tester(&model, Fatal);
        model.setFormats({QStringLiteral("h:mm ap"), QStringLiteral("hh:mm")});
        // The display text is the current time rendered with the row's format, so 14:05 becomes
        // "2:05 pm" under "h:mm ap". The edit role and FormatRole return the format string itself.
        QCOMPARE(column(model, 0), (QStringList{"2:05 pm", "14:05"}));
        QCOMPARE(column(model, 0, Qt::EditRole), (QStringList{"h:mm ap", "hh:mm"}));
        QCOMPARE(column(model, 0, DateTimeFormatList::FormatRole), (QStringList{"h:mm ap", "hh:mm"}));
        // The lookup goes by format string, not by the time shown. An unknown format gives an
        // invalid index, and a row past the end gives an empty string.
        QCOMPARE(model.indexOf(QStringLiteral("hh:mm")).row(), 1);
        QVERIFY(!model.indexOf(QStringLiteral("d/M/yy")).isValid());
        QCOMPARE(model.at(model.index(0, 0)), QStringLiteral("h:mm ap"));
        QVERIFY(model.at(7).isEmpty());
    }

    // Style sheets.

    void stylesSortWithDefaultFirst_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("sorted");
        // By path alone the order would be a, b, default; the default sheet is then taken out and
        // put in front.
        QTest::newRow("default in front") << QStringList{"/s/b.qss", "/s/default.qss", "/s/a.qss"}
                                          << QStringList{"/s/default.qss", "/s/a.qss", "/s/b.qss"};
        // Names compare by character code: "Z" is 90 and "a" is 97, so case is not folded.
        QTest::newRow("upper case first") << QStringList{"a.qss", "Z.qss"} << QStringList{"Z.qss", "a.qss"};
        // The paths sort as /x/b, /x/default, /y/default. The first default in that order goes to
        // the front, and the one under /y keeps its sorted place at the end.
        QTest::newRow("only the first default moves")
            << QStringList{"/y/default.qss", "/x/b.qss", "/x/default.qss"}
            << QStringList{"/x/default.qss", "/x/b.qss", "/y/default.qss"};
        // The whole file name has to be default.qss; a shared prefix gives no priority, so "a"
        // still comes before "default_dark".
        QTest::newRow("a name that only starts with default stays")
            << QStringList{"/s/default_dark.qss", "/s/a.qss"} << QStringList{"/s/a.qss", "/s/default_dark.qss"};
        QTest::newRow("empty") << QStringList() << QStringList();
    }

    void stylesSortWithDefaultFirst()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, sorted);
        StyleSheetListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        // setFileNames() sorts by itself, with no call to sort() needed.
        model.setFileNames(files);
        QCOMPARE(model.fileNames(), sorted);
        QCOMPARE(column(model, 0, StyleSheetListModel::FileNameRole), sorted);

        // Any column and order sort the same way.
        StyleSheetListModel unsorted(files);
        QAbstractItemModelTester unsortedTester(&unsorted, Fatal);
        // The constructor, unlike setFileNames(), keeps the files in the order given. That leaves
        // something for the sort() call below to change.
        QCOMPARE(unsorted.fileNames(), files);
        unsorted.sort(3, Qt::DescendingOrder);
        QCOMPARE(unsorted.fileNames(), sorted);
    }

    void stylesShowPolishedNames()
    {
        StyleSheetListModel model;
        model.setFileNames({"/s/b.qss", "/s/default.qss", "/s/a.qss"});
        // The sheets are stored as b, default, a but come out sorted, and the text shown is the
        // bare name without directory and suffix. The edit role gives the same text, so the path
        // is reached through FileNameRole.
        QCOMPARE(column(model, 0), (QStringList{"Default", "A", "B"}));
        QCOMPARE(column(model, 0, Qt::EditRole), (QStringList{"Default", "A", "B"}));
        // Lookups need the full path as stored, in the same case: neither the bare file name nor
        // "/S" in place of "/s" matches.
        QCOMPARE(model.indexOf(QStringLiteral("/s/a.qss")).row(), 1);
        QVERIFY(!model.indexOf(QStringLiteral("a.qss")).isValid());
        QVERIFY(model.contains(QStringLiteral("/s/b.qss")));
        QVERIFY(!model.contains(QStringLiteral("/S/b.qss")));
        // Row 3 is one past the last of three rows.
        QVERIFY(model.at(3).isEmpty());
    }

    void polishedName_data()
    {
        // The rows together pin down the steps: drop the directory, cut at the first dot, turn
        // underscores into blanks, squeeze and trim blanks, then capitalise each word.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::newRow("system default") << "/usr/share/tessary/styles/default.qss" << "Default";
        QTest::newRow("underscore") << "night_vision.qss" << "Night Vision";
        // Everything from the first dot goes, so ".old" disappears along with ".qss". Only the
        // first letter of a word is raised; the capital V inside "styleV2" stays as it is.
        QTest::newRow("second suffix") << "my_styleV2.old.qss" << "My StyleV2";
        QTest::newRow("doubled underscore") << "a__b" << "A B";
        // The underscores become outer blanks and are trimmed, and the two inner blanks shrink to
        // one.
        QTest::newRow("outer blanks") << "_high  contrast_.qss" << "High Contrast";
        // The lone underscore turns into a blank and is trimmed away, which leaves an empty name
        // and not the file name.
        QTest::newRow("nothing left") << "_.qss" << "";
    }

    void polishedName()
    {
        QFETCH(QString, file);
        QFETCH(QString, name);
        QCOMPARE(StyleSheetListModel().polishString(file), name);
    }

    void sortKeepsTheViewOnItsFile()
    {
        StyleSheetListModel model({"/s/b.qss", "/s/default.qss", "/s/a.qss"});
        QAbstractItemModelTester tester(&model, Fatal);
        // The persistent index is taken while b.qss is still in row 0, which relies on the
        // constructor not sorting.
        const QPersistentModelIndex b = model.index(0, 0);
        model.sort(0);
        // The sorted order is default, a, b. The index has to follow its file to row 2; if sort()
        // reordered the list without updating persistent indexes, a view's selection would end up
        // on another file.
        QCOMPARE(b.data(StyleSheetListModel::FileNameRole).toString(), QStringLiteral("/s/b.qss"));
        QCOMPARE(b.row(), 2);
    }

    // Countries.

    void countryLines_data()
    {
        // An empty warning means that the line is read, or skipped as a comment, without any
        // message.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("warning");
        QTest::newRow("code and name") << QByteArray("AD\tAndorra") << "";
        // The outer blanks have to go before the line is split: the trailing tab would otherwise
        // add a third field and get the line rejected.
        QTest::newRow("outer blanks") << QByteArray("  AD\tAndorra \t") << "";
        QTest::newRow("one field") << QByteArray("AD") << "could not parse AD";
        QTest::newRow("three fields") << QByteArray("AD\tAndorra\tEurope") << "could not parse AD\tAndorra\tEurope";
        // Apart from the "#" this is a well-formed line, so only the comment mark keeps it out of
        // the map.
        QTest::newRow("comment") << QByteArray("#AD\tAndorra") << "";
    }

    void countryLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, warning);
        // The line under test stands between a comment and a good line. Finding ZW afterwards
        // shows that a rejected line doesn't stop the reading.
        QVERIFY(ZoneInfoFixture::writeTable(QStringLiteral("iso3166.tab"), "# codes\n" + line + "\nZW\tZimbabwe\n"));
        LogCapture log;
        // The log is already capturing here, because the warnings are issued while the mapper is
        // being set up.
        CountryListModel::setCountryCodeMapper(new CountryCodeMapper);
        // Both a rejected line and a comment leave AD unmapped, but only the rejected one has a
        // warning, so the comment is recognised by its first character.
        const bool mapped = warning.isEmpty() && !line.startsWith('#');
        QCOMPARE(log.messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
        // The map is asked in both directions, and an unknown code or name gives an empty string.
        QCOMPARE(CountryListModel::countryName(QStringLiteral("AD")), mapped ? QStringLiteral("Andorra") : QString());
        QCOMPARE(CountryListModel::countryCode(QStringLiteral("Andorra")), mapped ? QStringLiteral("AD") : QString());
        QCOMPARE(CountryListModel::countryName(QStringLiteral("ZW")), QStringLiteral("Zimbabwe"));
        QCOMPARE(CountryListModel::allCountryCodes().size(), mapped ? 2 : 1);
    }

    void missingTables()
    {
        // Takes away the table that init() wrote; the mapper built from it is then replaced by one
        // that finds no file.
        ZoneInfoFixture::removeTable(QStringLiteral("iso3166.tab"));
        LogCapture log;
        CountryListModel::setCountryCodeMapper(new CountryCodeMapper);
        // zone.tab is absent as well, since init() doesn't write it. The builder then returns an
        // empty list and logs one message, which comes second because the mapper was built first.
        QCOMPARE(TimezoneListBuilder().zones().size(), 0);
        QCOMPARE(log.messages(), (QStringList{"could not open /usr/share/zoneinfo/iso3166.tab",
                                              "could not open /usr/share/zoneinfo/zone.tab"}));
        QVERIFY(log.contains(QStringLiteral("applet-system"), QStringLiteral("could not open")));
        QVERIFY(CountryListModel::countryName(QStringLiteral("AD")).isEmpty());
        QVERIFY(CountryListModel::allCountryNames().isEmpty());
    }

    void noMapperGivesEmptyTexts()
    {
        // With no mapper installed, the static lookups still have to answer, with empty texts and
        // lists.
        CountryListModel::deleteMapper();
        QVERIFY(CountryListModel::countryName(QStringLiteral("AD")).isEmpty());
        QVERIFY(CountryListModel::countryCode(QStringLiteral("Andorra")).isEmpty());
        QVERIFY(CountryListModel::allCountryCodes().isEmpty());
        CountryListModel model;
        // The model stores codes, so a country can be added without a mapper. Only its display
        // text is empty; CountryRole still returns the code.
        model.append(QStringLiteral("AD"));
        QCOMPARE(model.index(0, 0).data().toString(), QString());
        QCOMPARE(model.index(0, 0).data(CountryListModel::CountryRole).toString(), QStringLiteral("AD"));
    }

    void countryListChanges()
    {
        CountryListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        // A list is appended in its own order, and prepend() puts its code in front of it, which
        // gives AR, ZW, AD. The names are shown in that same order, because adding countries
        // doesn't sort.
        model.append(QStringList{"ZW", "AD"});
        model.prepend(QStringLiteral("AR"));
        QCOMPARE(model.toList(), (QStringList{"AR", "ZW", "AD"}));
        QCOMPARE(column(model, 0), (QStringList{"Argentina", "Zimbabwe", "Andorra"}));
        QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Country"));
        // This checks the type of the value only, so it also passes when the icon has no image.
        QVERIFY(model.index(0, 0).data(Qt::DecorationRole).canConvert<QIcon>());

        // The spies start after the list is filled and therefore count only the calls that follow.
        QSignalSpy inserted(&model, SIGNAL(rowsInserted(QModelIndex,int,int)));
        QSignalSpy removed(&model, SIGNAL(rowsRemoved(QModelIndex,int,int)));
        // Four calls that must change nothing and stay silent: a code already in the list, a code
        // not in it, row 3 of a three-row list, and a negative row.
        model.insert(1, QStringLiteral("AD"));
        model.remove(QStringLiteral("FR"));
        model.removeAt(3);
        model.removeAt(-1);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(model.toList(), (QStringList{"AR", "ZW", "AD"}));

        model.remove(QStringLiteral("ZW"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.toList(), (QStringList{"AR", "AD"}));
        // An invalid index and a row past the end both give empty texts, for the code as well as
        // for the name.
        QVERIFY(model.at(QModelIndex()).isEmpty());
        QVERIFY(model.nameAt(QModelIndex()).isEmpty());
        QVERIFY(model.at(9).isEmpty());
        QVERIFY(model.nameAt(9).isEmpty());
        QCOMPARE(model.nameAt(model.indexOf(QStringLiteral("AD"))), QStringLiteral("Andorra"));
    }

    void countrySort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("ascending") << 0 << int(Qt::AscendingOrder) << QStringList{"Andorra", "Argentina", "Zimbabwe"};
        QTest::newRow("descending") << 0 << int(Qt::DescendingOrder) << QStringList{"Zimbabwe", "Argentina", "Andorra"};
        // The expected names are in the order in which countrySort() adds them: AR, ZW, AD.
        QTest::newRow("column 1 does nothing") << 1 << int(Qt::AscendingOrder)
                                               << QStringList{"Argentina", "Zimbabwe", "Andorra"};
    }

    void countrySort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, names);
        CountryListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        model.append(QStringList{"AR", "ZW", "AD"});
        model.sort(column, Qt::SortOrder(order));
        // The leading colons reach the helper function, which the local int of the same name
        // hides.
        QCOMPARE(::column(model, 0), names);
        // A positive result means that the first code sorts after the second, here Zimbabwe after
        // Andorra.
        QCOMPARE(CountryListModel::compareCodes(QStringLiteral("ZW"), QStringLiteral("AD"), Qt::AscendingOrder) > 0, true);

        // With no rows there is no valid index range to announce, so sorting an empty list must
        // not emit dataChanged.
        CountryListModel empty;
        QSignalSpy changed(&empty, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        empty.sort(0, Qt::SortOrder(order));
        QCOMPARE(changed.count(), 0);
    }
    // The tables' text whatever its line ends, blank lines and encoding: a
    // byte-order mark picks the encoding and is not read as text.
    void tableTexts_data()
    {
        QTest::addColumn<QByteArray>("table");
        // The bytes C3 85 are the UTF-8 form of U+00C5. The second hex escape ends at the "l"
        // because that is not a hex digit; a name going on with a letter from a to f would need
        // the literal split.
        const QByteArray lines = "# codes\nAX\t\xc3\x85land Islands\nZW\tZimbabwe\n";
        QTest::newRow("UTF-8") << lines;
        // If the mark were read as text, the first line would no longer start with "#" and would
        // be reported as a line with one field.
        QTest::newRow("UTF-8 with mark") << QByteArray("\xef\xbb\xbf" + lines);
        // The carriage returns must not end up in the names, and the last line counts although no
        // line end follows it.
        QTest::newRow("CR LF, no last end") << QByteArray("# codes\r\nAX\t\xc3\x85land Islands\r\nZW\tZimbabwe");
        // Lines holding just a blank or a tab are skipped without a warning, like empty ones, and
        // the blanks around the AX line are trimmed.
        QTest::newRow("blank lines") << QByteArray("\n\n# codes\n \n  AX\t\xc3\x85land Islands \n\t\nZW\tZimbabwe\n\n");
        const QString text = QString::fromUtf8(lines);
        // The mark FF FE announces little-endian units, which is how utf16() holds them on a
        // little-endian machine. The length is passed in bytes, two per unit, because the data
        // contains zero bytes that would end a C string.
        QTest::newRow("UTF-16 with mark") << QByteArray("\xff\xfe").append(
            reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }

    void tableTexts()
    {
        QFETCH(QByteArray, table);
        QVERIFY(ZoneInfoFixture::writeTable(QStringLiteral("iso3166.tab"), table));
        LogCapture log;
        CountryListModel::setCountryCodeMapper(new CountryCodeMapper);
        // An empty log shows that no mark, blank line or stray line end was taken for a malformed
        // entry.
        QCOMPARE(log.messages(), QStringList());
        QCOMPARE(CountryListModel::allCountryCodes().size(), 2);
        QCOMPARE(CountryListModel::countryName(QStringLiteral("AX")), QStringLiteral("\u00c5land Islands"));
        QCOMPARE(CountryListModel::countryName(QStringLiteral("ZW")), QStringLiteral("Zimbabwe"));
    }

    // Time zones.

    void zoneLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QStringList>("fields"); // id, region, country, city, comment; empty when skipped
        QTest::addColumn<QString>("warning");
        // The region is the part of the identifier before the first slash and the city the part
        // after the last one. Without a fourth field the comment is empty.
        QTest::newRow("three fields") << QByteArray("AD\t+4230+00131\tEurope/Andorra")
                                      << QStringList{"Europe/Andorra", "Europe", "AD", "Andorra", ""} << "";
        // With three parts in the identifier, "Argentina" appears in neither region nor city, only
        // in the full identifier. Underscores become blanks in the identifier and the city alike.
        QTest::newRow("four fields")
            << QByteArray("AR\t-3436-05827\tAmerica/Argentina/Buenos_Aires\tBuenos Aires (BA, CF)")
            << QStringList{"America/Argentina/Buenos Aires", "America", "AR", "Buenos Aires", "Buenos Aires (BA, CF)"}
            << "";
        // Without a slash the whole identifier serves as both region and city.
        QTest::newRow("no region") << QByteArray("ZW\t-1750+03103\tHarare")
                                   << QStringList{"Harare", "Harare", "ZW", "Harare", ""} << "";
        // Three or four fields are accepted; fewer or more drop the line with a warning that
        // quotes it.
        QTest::newRow("two fields") << QByteArray("AD\t+4230+00131") << QStringList()
                                    << "error parsing AD\t+4230+00131";
        QTest::newRow("five fields") << QByteArray("AD\t+4230+00131\tEurope/Andorra\tx\ty") << QStringList()
                                     << "error parsing AD\t+4230+00131\tEurope/Andorra\tx\ty";
        QTest::newRow("comment") << QByteArray("# AD\t+4230+00131\tEurope/Andorra") << QStringList() << "";
    }

    void zoneLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(QStringList, fields);
        QFETCH(QString, warning);
        QVERIFY(ZoneInfoFixture::writeTable(QStringLiteral("zone.tab"),
                                            "# zones\n" + line + "\nZW\t-1750+03103\tAfrica/Harare\n"));
        LogCapture log;
        const QList<Timezone> zones = TimezoneListBuilder().zones();
        QCOMPARE(log.messages(), warning.isEmpty() ? QStringList() : QStringList{warning});
        // A skipped line leaves only the Harare zone. Otherwise there are two, in the order of the
        // table, which is why the tested zone is read with first().
        QCOMPARE(zones.size(), fields.isEmpty() ? 1 : 2);
        QCOMPARE(zones.last().id(), QStringLiteral("Africa/Harare"));
        // Without this return, first() would be the Harare zone and the comparison below would
        // test the wrong record.
        if (fields.isEmpty())
            return;
        const Timezone& zone = zones.first();
        QCOMPARE((QStringList{zone.id(), zone.region(), zone.country(), zone.city(), zone.comment()}), fields);
    }

    void zoneModel()
    {
        TimezoneListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        // The second zone uses a country code that the table from init() lacks, and it keeps its
        // underscore because it doesn't pass through TimezoneListBuilder.
        model.setTimezones({Timezone("America/Argentina/Buenos Aires", "America", "AR", "Buenos Aires", "BA"),
                            Timezone("Nowhere/Far_Away", "Nowhere", "QQ", "Far_Away", "")});
        QCOMPARE(model.columnCount(), 5);
        QStringList headers;
        for (int section = 0; section < 5; ++section)
            headers.append(model.headerData(section, Qt::Horizontal).toString());
        QCOMPARE(headers, (QStringList{"Timezone", "Region", "Country", "City", "Comment"}));

        QStringList row0;
        QStringList raw0;
        for (int c = 0; c < 5; ++c) {
            row0.append(model.index(0, c).data().toString());
            raw0.append(model.index(0, c).data(TimezoneListModel::TimeZoneRole).toString());
            // IdentifierRole gives the zone's identifier in each of the five columns, with the
            // underscore as stored.
            QCOMPARE(model.index(1, c).data(TimezoneListModel::IdentifierRole).toString(),
                     QStringLiteral("Nowhere/Far_Away"));
        }
        // The two rows of texts differ in the country column alone: the display role shows the
        // name from the mapper, and TimeZoneRole gives the code.
        QCOMPARE(row0, (QStringList{"America/Argentina/Buenos Aires", "America", "Argentina", "Buenos Aires", "BA"}));
        QCOMPARE(raw0, (QStringList{"America/Argentina/Buenos Aires", "America", "AR", "Buenos Aires", "BA"}));
        // An unknown country has no name, but keeps its code.
        QCOMPARE(model.index(1, 2).data().toString(), QString());
        QCOMPARE(model.index(1, 2).data(TimezoneListModel::TimeZoneRole).toString(), QStringLiteral("QQ"));
        // The display text replaces the underscore with a blank, while the stored identifier
        // checked above keeps it.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("Nowhere/Far Away"));
        QVERIFY(model.index(0, 0).data(Qt::DecorationRole).canConvert<QIcon>());
        QVERIFY(model.index(0, 2).data(Qt::DecorationRole).canConvert<QIcon>());
        // The identifier and country columns carry icons and the city column has none. The
        // vertical header is the reverse of plain text: an icon and no text.
        QVERIFY(!model.index(0, 3).data(Qt::DecorationRole).isValid());
        QVERIFY(model.headerData(1, Qt::Vertical, Qt::DecorationRole).canConvert<QIcon>());
        QVERIFY(!model.headerData(1, Qt::Vertical).isValid());

        // Outside the list: empty records, texts and icons.
        QVERIFY(model.at(2).id().isEmpty());
        QVERIFY(model.cityAt(-1).isEmpty());
        QVERIFY(model.identifierAt(QModelIndex()).isEmpty());
        QVERIFY(model.headerData(5, Qt::Vertical, Qt::DecorationRole).value<QIcon>().isNull());
        // The accessors use only the row of an index, so one in the city column still gives the
        // region. countryAt() returns the code, even where no name is known.
        QCOMPARE(model.regionAt(model.index(1, 3)), QStringLiteral("Nowhere"));
        QCOMPARE(model.countryAt(1), QStringLiteral("QQ"));
    }

    void zoneSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("cities");
        // The order follows the character codes without regard to language: U+00C4 is 196, b is
        // 98, a is 97, Z is 90 and A is 65.
        const QStringList codePointsDown{"\u00c4", "b", "a", "Zurich", "A"};
        QTest::newRow("city descending") << 3 << int(Qt::DescendingOrder) << codePointsDown;
        QTest::newRow("city ascending") << 3 << int(Qt::AscendingOrder) << QStringList{"A", "Zurich", "a", "b", "\u00c4"};
        QTest::newRow("identifier descending") << 0 << int(Qt::DescendingOrder) << codePointsDown;
        // The empty list tells zoneSort() to compare the cities as a set, since equal keys promise
        // no particular order.
        QTest::newRow("region: all equal, order kept as a set")
            << 1 << int(Qt::AscendingOrder) << QStringList();
        // The columns run from 0 to 4, so 5 and -1 are both out of range and must leave the
        // starting order alone.
        QTest::newRow("beyond the columns") << 5 << int(Qt::AscendingOrder)
                                            << QStringList{"Zurich", "a", "\u00c4", "A", "b"};
        QTest::newRow("negative column") << -1 << int(Qt::AscendingOrder)
                                         << QStringList{"Zurich", "a", "\u00c4", "A", "b"};
    }

    void zoneSort()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, cities);
        const QStringList start{"Zurich", "a", "\u00c4", "A", "b"};
        TimezoneListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        model.setTimezones(zonesWithCities(start));
        // The spy is created after setTimezones(), so only what sort() emits is counted.
        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        model.sort(column, Qt::SortOrder(order));
        // The result is read from the city column whichever column was sorted, because the cities
        // alone tell the rows apart.
        const QStringList sorted = ::column(model, 3);
        if (cities.isEmpty()) {
            // Equal keys: the rows may move, but none is lost or doubled.
            QStringList a = sorted;
            QStringList b = start;
            a.sort();
            b.sort();
            QCOMPARE(a, b);
        } else {
            QCOMPARE(sorted, cities);
        }
        // The announced range has to begin and end in column 0.
        for (const QString& change : changes(changed))
            QVERIFY2(change.endsWith(QLatin1String(":0-0")), qPrintable(change));
        // A sort by a column outside the range has to be silent. One inside it announces a change,
        // even for the region column, where the keys are all equal.
        if (column < 0 || column >= 5)
            QCOMPARE(changed.count(), 0);
        else
            QVERIFY(changed.count() > 0);
    }

    void emptyZoneSortChangesNothing()
    {
        TimezoneListModel model;
        QSignalSpy changed(&model, SIGNAL(dataChanged(QModelIndex,QModelIndex,QVector<int>)));
        model.sort(3, Qt::DescendingOrder);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.rowCount(), 0);
    }

    void realTables()
    {
        // Puts the system's tables in place of the small ones; without both of them the counts and
        // names below can't be checked.
        if (!ZoneInfoFixture::copyRealTable(QStringLiteral("zone.tab"))
            || !ZoneInfoFixture::copyRealTable(QStringLiteral("iso3166.tab")))
            QSKIP("the built tree has no time-zone tables (Debian package tzdata)");
        LogCapture log;
        // The mapper from init() knows just three countries, so a new one has to read the full
        // table.
        CountryListModel::setCountryCodeMapper(new CountryCodeMapper);
        TimezoneListModel model;
        QAbstractItemModelTester tester(&model, Fatal);
        model.setTimezones(TimezoneListBuilder().zones());
        QCOMPARE(log.messages(), QStringList());

        QFile table(ZoneInfoFixture::tablePath(QStringLiteral("zone.tab")));
        QVERIFY(table.open(QIODevice::ReadOnly));
        int lines = 0;
        // Counts the entries independently of the builder: lines that are neither blank nor
        // comments. The empty piece that split() leaves after the last line end drops out as
        // blank.
        for (const QByteArray& line : table.readAll().split('\n')) {
            if (!line.trimmed().isEmpty() && !line.startsWith('#'))
                ++lines;
        }
        QCOMPARE(model.rowCount(), lines);

        const QModelIndex buenosAires = model.indexOf(QStringLiteral("America/Argentina/Buenos Aires"));
        QVERIFY(buenosAires.isValid());
        QCOMPARE(buenosAires.column(), 0);
        const int row = buenosAires.row();
        QCOMPARE(model.identifierAt(row), QStringLiteral("America/Argentina/Buenos Aires"));
        QCOMPARE(model.regionAt(row), QStringLiteral("America"));
        QCOMPARE(model.cityAt(row), QStringLiteral("Buenos Aires"));
        QCOMPARE(model.countryAt(row), QStringLiteral("AR"));
        QCOMPARE(model.index(row, 2).data().toString(), QStringLiteral("Argentina"));
        QCOMPARE(model.index(row, 4).data().toString(), QStringLiteral("Buenos Aires (BA, CF)"));
        // The builder stores identifiers with blanks, so the underscore form used by the time-zone
        // database itself is not found.
        QVERIFY(!model.contains(QStringLiteral("America/New_York")));
        QVERIFY(model.contains(QStringLiteral("America/New York")));

        QCOMPARE(CountryListModel::countryName(QStringLiteral("AX")), QStringLiteral("\u00c5land Islands"));
        QCOMPARE(CountryListModel::countryCode(QStringLiteral("\u00c5land Islands")), QStringLiteral("AX"));
    }
};

// The .moc include after this line supplies the meta-object code, which is needed here because the
// Q_OBJECT class is defined in a .cpp file.
CORVANE_TEST_MAIN(TestSystemListModels)

#include "tst_systemlistmodels.moc"
