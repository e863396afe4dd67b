/*
 * Checks a key/value store whose keys are paths with slashes, through its public calls and the
 * signals it emits. The tests spell one key in several ways and expect the store to treat the
 * spellings as one entry. Signal spies count the inserted, changed and removed signals and show
 * the key each one carries. A further group stores object pointers, destroys the objects and looks
 * at which entries vanish with them. The store is built anew around every test function and data
 * row, so entries, connections and counts do not carry over.
 */
#include "corvane/lib/core/ApplicationResources.h"

#include "TestMain.h"

#include <QSignalSpy>
#include <QStringListModel>

using Corvane::ApplicationResources;

class TestApplicationResources : public QObject
{
    Q_OBJECT

private:
    ApplicationResources* m_store = nullptr;

    // Takes the list by value, so the sort works on a copy. Comparing sorted lists keeps the tests
    // independent of the order in which keys() or the removed signals arrive.
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

private slots:
    void init() { m_store = new ApplicationResources; }
    void cleanup()
    {
        delete m_store;
        m_store = nullptr;
    }

    void cleanKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << "system/user" << "system/user";
        QTest::newRow("runs and ends") << "/system//user/" << "system/user";
        QTest::newRow("long run") << "a////b" << "a/b";
        // The result has no leading slash left: it equals the run shrunk to one slash ("/a") and
        // that slash then dropped ("a").
        QTest::newRow("only one leading slash goes") << "//a" << "a";
        QTest::newRow("slashes only") << "///" << "";
        QTest::newRow("trailing run") << "a//" << "a";
        // The last character here is a blank, so the slash before it is not a trailing one and
        // stays.
        QTest::newRow("blanks and backslashes stay") << " a\\b / " << " a\\b / ";
        QTest::newRow("empty") << "" << "";
    }

    void cleanKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, cleaned);
        QCOMPARE(m_store->cleanKey(key), cleaned);
    }

    void insertThenChangeUnderCleanedKey()
    {
        // A spy records just what is emitted after it is made, so both must exist before the first
        // insert.
        QSignalSpy inserted(m_store, SIGNAL(inserted(QString, QVariant)));
        QSignalSpy changed(m_store, SIGNAL(changed(QString, QVariant)));
        m_store->insert(QStringLiteral("/system//user/"), QStringLiteral("alice"));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).toString(), QStringLiteral("system/user"));
        QCOMPARE(inserted.at(0).at(1).toString(), QStringLiteral("alice"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(m_store->value(QStringLiteral("system/user")).toString(), QStringLiteral("alice"));
        // Lookups clean their key too: "//system/user" finds the entry that was inserted as
        // "/system//user/".
        QVERIFY(m_store->contains(QStringLiteral("//system/user")));

        // The same value again still counts as a change.
        m_store->setValue(QStringLiteral("system/user"), QStringLiteral("alice"));
        // Spy counts add up over the whole test, so inserted still shows the first insert while
        // changed has gone from 0 to 1.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("system/user"));
        QCOMPARE(m_store->keys(), QStringList{QStringLiteral("system/user")});
    }

    // An invalid QVariant counts as no earlier value: the second insert under "k" is reported as
    // inserted again, giving 2 inserted and 0 changed.
    void invalidValueCountsAsEmpty()
    {
        QSignalSpy inserted(m_store, SIGNAL(inserted(QString, QVariant)));
        QSignalSpy changed(m_store, SIGNAL(changed(QString, QVariant)));
        m_store->insert(QStringLiteral("k"), QVariant());
        m_store->insert(QStringLiteral("k"), 5);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(changed.count(), 0);
        QVERIFY(m_store->contains(QStringLiteral("k")));
    }

    void valueDefaults()
    {
        QCOMPARE(m_store->value(QStringLiteral("missing")), QVariant());
        QCOMPARE(m_store->value(QStringLiteral("missing"), 7).toInt(), 7);
        m_store->insert(QString(), 1); // the empty key is stored like any other
        // "/" cleans to the empty key and so reads the 1 stored above; a miss would give 0 from
        // toInt().
        QCOMPARE(m_store->value(QStringLiteral("/")).toInt(), 1);
    }

    void removeEmitsOnlyForStoredKeys()
    {
        QSignalSpy removed(m_store, SIGNAL(removed(QString)));
        m_store->remove(QStringLiteral("nothing/here"));
        QCOMPARE(removed.count(), 0);
        m_store->insert(QStringLiteral("a/b"), 1);
        // The key is spelled differently from the insert, yet it hits the same entry, and the
        // signal carries the cleaned form "a/b".
        m_store->remove(QStringLiteral("/a//b/"));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toString(), QStringLiteral("a/b"));
        QVERIFY(!m_store->contains(QStringLiteral("a/b")));
    }

    void keysWithPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        // Expected lists are in sorted() order: "system/user" comes before "systemX" because '/'
        // has a lower code than 'X'.
        QTest::newRow("all") << QString() << QStringList{"other/system", "system/company", "system/user", "systemX"};
        QTest::newRow("system/") << "system/" << QStringList{"system/company", "system/user"};
        QTest::newRow("regular expression") << "system/(user|nobody)" << QStringList{"system/user"};
        // The dot needs one character after "system", which '/' and 'X' both supply.
        // "other/system" fails because the match has to begin at the start of the key.
        QTest::newRow("dot is a wildcard") << "system." << QStringList{"system/company", "system/user", "systemX"};
        QTest::newRow("anchored at the start") << "user" << QStringList();
        // The group is never closed, so the pattern cannot compile; the result is an empty list,
        // not the full one.
        QTest::newRow("invalid expression matches nothing") << "system/(" << QStringList();
    }

    void keysWithPrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        for (const char* key : {"system/user", "system/company", "systemX", "other/system"})
            m_store->insert(QLatin1String(key), 1);
        QCOMPARE(sorted(m_store->keys(prefix)), expected);
    }

    void destroyedObjectIsRemovedFromEveryKey()
    {
        auto* model = new QStringListModel;
        auto* other = new QObject;
        // fromValue<QObject*> makes the variant hold a plain QObject*, whatever the object's
        // class. The store watches values of that type; see pointerOfOwnTypeIsPlainValue() for the
        // contrast.
        m_store->insert(QStringLiteral("system/locations"), QVariant::fromValue<QObject*>(model));
        m_store->insert(QStringLiteral("copy/of/locations"), QVariant::fromValue<QObject*>(model));
        m_store->insert(QStringLiteral("flag"), true);
        m_store->insert(QStringLiteral("other"), QVariant::fromValue<QObject*>(other));
        QSignalSpy removed(m_store, SIGNAL(removed(QString)));

        delete model;
        QCOMPARE(removed.count(), 2); // one removed() per key, the object watched once
        // Which of the two keys goes first is left open, so the names are sorted before comparing.
        QCOMPARE(sorted({removed.at(0).at(0).toString(), removed.at(1).at(0).toString()}),
                 (QStringList{"copy/of/locations", "system/locations"}));
        QVERIFY(m_store->contains(QStringLiteral("flag")));
        QVERIFY(m_store->contains(QStringLiteral("other")));
        delete other;
        QVERIFY(!m_store->contains(QStringLiteral("other")));
    }

    // Once a text has replaced the object under "k", the object's end must not touch the entry, or
    // the newer value would be lost.
    void replacedObjectValueIsNotRemovedLater()
    {
        auto* object = new QObject;
        m_store->insert(QStringLiteral("k"), QVariant::fromValue<QObject*>(object));
        m_store->insert(QStringLiteral("k"), QStringLiteral("text"));
        QSignalSpy removed(m_store, SIGNAL(removed(QString)));
        delete object;
        QCOMPARE(removed.count(), 0);
        QCOMPARE(m_store->value(QStringLiteral("k")).toString(), QStringLiteral("text"));
    }

    void pointerOfOwnTypeIsPlainValue()
    {
        // Pointer types registered as types of their own are not watched.
        auto* model = new QStringListModel;
        // Without an explicit type the variant holds a QStringListModel*, not a QObject*, so the
        // entry outlives the model. Its pointer then dangles, which is why the test asks for the
        // key and never reads the value.
        m_store->insert(QStringLiteral("system/distanceUnits"), QVariant::fromValue(model));
        QSignalSpy removed(m_store, SIGNAL(removed(QString)));
        delete model;
        QCOMPARE(removed.count(), 0);
        QVERIFY(m_store->contains(QStringLiteral("system/distanceUnits")));
    }

    // Covers a store that is changed from inside its own removed signal, while it is still working
    // through the keys of a dead object.
    void receiverReplacingAnotherKeyKeepsItsValue()
    {
        auto* object = new QObject;
        m_store->insert(QStringLiteral("a"), QVariant::fromValue<QObject*>(object));
        m_store->insert(QStringLiteral("b"), QVariant::fromValue<QObject*>(object));
        // Whichever key goes first, its receiver puts a text under the other.
        connect(m_store, &Corvane::ApplicationResourcesObject::removed, this, [this](const QString& key) {
            // Runs during the delete below. If "a" goes first, "b" becomes "kept" before its turn,
            // and must then be passed over because it no longer holds the object.
            m_store->insert(key == QLatin1String("a") ? QStringLiteral("b") : QStringLiteral("a"),
                            QStringLiteral("kept"));
        });
        delete object;
        // One key went with the object and the other survived with its text. Either may be the
        // survivor, so the next check takes whichever is left.
        QCOMPARE(m_store->keys().size(), 1);
        QCOMPARE(m_store->value(m_store->keys().constFirst()).toString(), QStringLiteral("kept"));
    }

    void typedRead()
    {
        m_store->insert(QStringLiteral("system/dateFormat"), QStringLiteral("yyyy-MM-dd"));
        m_store->insert(QStringLiteral("number"), 42);
        // The test object outlives the store, which cleanup() deletes first, so this entry is not
        // removed while the test runs.
        m_store->insert(QStringLiteral("object"), QVariant::fromValue<QObject*>(this));

        bool ok = false;
        QCOMPARE(m_store->value<QString>(QStringLiteral("system/dateFormat"), &ok), QStringLiteral("yyyy-MM-dd"));
        QVERIFY(ok);
        // A value of another type is converted, so ok tells whether the conversion worked, not
        // whether the stored type was the same.
        QCOMPARE(m_store->value<QString>(QStringLiteral("number"), &ok), QStringLiteral("42"));
        QVERIFY(ok);
        // Set to true beforehand, so that the false checked below has to come from the call
        // itself.
        ok = true;
        QCOMPARE(m_store->value<QString>(QStringLiteral("missing"), &ok), QString());
        QVERIFY(!ok);
        ok = true;
        QCOMPARE(m_store->value<QString>(QStringLiteral("object"), &ok), QString());
        QVERIFY(!ok);
        // The flag is optional: a null pointer is accepted and the value still comes back.
        QCOMPARE(m_store->value<int>(QStringLiteral("number"), nullptr), 42);
    }
};

CORVANE_TEST_MAIN(TestApplicationResources)
#include "tst_applicationresources.moc"
