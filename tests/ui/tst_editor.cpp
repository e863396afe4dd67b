// The editor protocol: Return opens and closes, the mapper by widget class,
// the order of signals, ownership of mappers and detaching.

#include "UiTestMain.h"

#include "corvane/lib/ui/AbstractEditor.h"
#include "corvane/lib/ui/EditorEventMapper.h"
#include "corvane/lib/ui/LineView.h"

#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include <functional>

using Corvane::AbstractEditor;
using Corvane::EditorEventMapper;

namespace {

// Attaches editors to real widgets and checks how input becomes operations. An event on the widget
// passes the editor's event filter; if it is mapped, open() or close() runs the matching virtual
// method, whose result decides whether the open flag changes and the signal is sent. TestEditor
// logs these calls and lets a test choose their results. The derived widgets serve the mapper
// lookup by class, and CountingFactory replaces that lookup for the whole process, so its test has
// to restore the default.
class DerivedLineEdit : public QLineEdit
{
    Q_OBJECT
};

class DerivedLineView : public Corvane::LineView
{
    Q_OBJECT
};

} // namespace

// Records which operations ran; results are chosen by the test.
class TestEditor : public AbstractEditor
{
    Q_OBJECT
public:
    using AbstractEditor::AbstractEditor;
    QStringList calls;
    bool openResult = true;
    bool closeResult = true;
    // When set, this runs in place of returning openResult, so a test can act while open() is
    // still in progress.
    std::function<bool()> onOpen;

protected:
    bool updateEditor() override
    {
        calls << "update";
        return true;
    }
    bool commitEditor() override
    {
        calls << "commit";
        return true;
    }
    bool openEditor() override
    {
        calls << "open";
        return onOpen ? onOpen() : openResult;
    }
    bool closeEditor() override
    {
        calls << "close";
        return closeResult;
    }
};

namespace {

class CountingFactory : public Corvane::EditorEventMapperFactory
{
public:
    // The flag belongs to the caller and must outlive the factory, whose destructor writes to it.
    explicit CountingFactory(bool* destroyed) : m_destroyed(destroyed) {}
    ~CountingFactory() override { *m_destroyed = true; }
    // The widget is ignored. A line view mapper for a slider is something the default lookup would
    // not give, so the factory's work can be recognised.
    EditorEventMapper* create(QWidget*) override { return new Corvane::LineViewEditorMapper; }

private:
    bool* m_destroyed;
};

} // namespace

class TestEditorProtocol : public QObject
{
    Q_OBJECT

private slots:
    void returnOpensAndCloses()
    {
        QLineEdit edit;
        TestEditor editor(&edit);
        QCOMPARE(AbstractEditor::editorOf(&edit), &editor);
        // The link from widget to editor is a dynamic property that holds a plain void pointer.
        QCOMPARE(edit.property("_corvane_editorProxy").userType(), int(QMetaType::VoidStar));
        QSignalSpy opened(&editor, SIGNAL(opened()));
        QSignalSpy closed(&editor, SIGNAL(closed()));
        QSignalSpy returnPressed(&edit, SIGNAL(returnPressed()));
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        QVERIFY(editor.isOpen());
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!editor.isOpen());
        // The filter consumed both Return presses, so the line edit never saw them.
        QCOMPARE(returnPressed.count(), 0);

        // The keypad key is the line edit's own.
        QTest::keyClick(&edit, Qt::Key_Enter, Qt::KeypadModifier);
        // Still 1 from before: the keypad's Enter did not reopen the editor but went through to
        // the line edit.
        QCOMPARE(opened.count(), 1);
        QCOMPARE(returnPressed.count(), 1);
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        QCOMPARE(editor.calls, QStringList({"open", "close"}));
    }

    void unmappedEventsKeepTheirAcceptState_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letter, ignored") << int(Qt::Key_A) << false;
        QTest::newRow("letter, accepted") << int(Qt::Key_A) << true;
        QTest::newRow("keypad Enter, ignored") << int(Qt::Key_Enter) << false;
        QTest::newRow("Escape, accepted") << int(Qt::Key_Escape) << true;
    }

    void unmappedEventsKeepTheirAcceptState()
    {
        QFETCH(int, key);
        QFETCH(bool, accepted);
        QLineEdit edit;
        TestEditor editor(&edit);
        // The filter is a child of the editor. Calling it directly lets the test keep the event
        // and look at its accept flag afterwards.
        auto* filter = editor.findChild<Corvane::AbstractEditorEventFilter*>();
        QVERIFY(filter);
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.setAccepted(accepted);
        // False lets the event go on to the widget. The rows use both flag values, since a filter
        // that forced one of them would still pass with the other.
        QVERIFY(!filter->eventFilter(&edit, &event));
        QCOMPARE(event.isAccepted(), accepted);

        QKeyEvent mapped(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        mapped.setAccepted(accepted);
        // A mapped event is consumed, yet its accept flag too stays as it was.
        QVERIFY(filter->eventFilter(&edit, &mapped));
        QCOMPARE(mapped.isAccepted(), accepted);
        QVERIFY(editor.isOpen());
    }

    void commitFinishesTheLineEdit()
    {
        QLineEdit edit;
        TestEditor editor(&edit);
        QSignalSpy finished(&edit, SIGNAL(editingFinished()));
        QSignalSpy committed(&editor, SIGNAL(committed()));
        // The editor was never opened: commit does not depend on the open flag, and it makes the
        // line edit send editingFinished once.
        editor.commit();
        QCOMPARE(committed.count(), 1);
        QCOMPARE(finished.count(), 1);
    }

    void mousePresses()
    {
        Corvane::LineView view;
        view.resize(200, 30);
        TestEditor viewEditor(&view);
        QSignalSpy viewOpened(&viewEditor, SIGNAL(opened()));
        // Mouse events in a scroll area arrive at its viewport, so the press is sent there
        // although the editor is attached to the view.
        QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(viewOpened.count(), 1);
        QTest::mousePress(view.viewport(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
        // The left press had opened the editor; the right press closes it.
        QVERIFY(!viewEditor.isOpen());

        QLineEdit edit;
        TestEditor editEditor(&edit);
        QTest::mousePress(&edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(!editEditor.isOpen());
        // The empty log shows that opening was not even tried, rather than tried and refused.
        QVERIFY(editEditor.calls.isEmpty());
    }

    void mapperByWidgetClass_data()
    {
        QTest::addColumn<QString>("widgetClass");
        QTest::addColumn<QString>("mapperClass");
        // The subclass has no mapper of its own and gets the one of its base class.
        QTest::newRow("derived line edit") << "DerivedLineEdit" << "Corvane::LineEditEditorMapper";
        QTest::newRow("derived line view") << "DerivedLineView" << "Corvane::LineViewEditorMapper";
        QTest::newRow("slider") << "QSlider" << "Corvane::EditorEventMapper";
        // A spin box contains a line edit but is not one by class, so it gets the plain mapper.
        QTest::newRow("spin box") << "QSpinBox" << "Corvane::EditorEventMapper";
        QTest::newRow("list view") << "QListView" << "Corvane::EditorEventMapper";
    }

    void mapperByWidgetClass()
    {
        QFETCH(QString, widgetClass);
        QFETCH(QString, mapperClass);
        QScopedPointer<QWidget> widget;
        if (widgetClass == QLatin1String("DerivedLineEdit"))
            widget.reset(new DerivedLineEdit);
        else if (widgetClass == QLatin1String("DerivedLineView"))
            widget.reset(new DerivedLineView);
        else if (widgetClass == QLatin1String("QSlider"))
            widget.reset(new QSlider);
        else if (widgetClass == QLatin1String("QSpinBox"))
            widget.reset(new QSpinBox);
        else
            widget.reset(new QListView);
        auto* editor = new TestEditor(widget.data());
        // The meta object gives the mapper's actual class, so a more derived mapper than expected
        // would fail here.
        QCOMPARE(QString::fromLatin1(editor->eventMapper()->metaObject()->className()), mapperClass);
        QCOMPARE(editor->eventMapper()->parent(), editor);
    }

    void modalEditorSignalsOnce()
    {
        QLineEdit edit;
        TestEditor editor(&edit);
        QStringList log;
        connect(&editor, &AbstractEditor::opened, [&log] { log << "opened"; });
        connect(&editor, &AbstractEditor::closed, [&log] { log << "closed"; });
        connect(&editor, &AbstractEditor::committed, [&log] { log << "committed"; });
        // Behaves like an editor that shows a modal dialog: it sets the flag and sends the signals
        // itself, all inside the call to open().
        editor.onOpen = [&editor] {
            editor.setIsOpen(true);
            emit editor.opened();
            QDialog dialog;
            // exec() blocks until the dialog ends. The timer fires in the dialog's own event loop
            // and accepts it; without it the test would hang.
            QTimer::singleShot(0, &dialog, &QDialog::accept);
            const bool accepted = dialog.exec() == QDialog::Accepted;
            editor.setIsOpen(false);
            emit editor.closed();
            if (accepted)
                editor.commit();
            // False keeps open() from setting the flag and sending opened again after the dialog
            // is already closed.
            return false;
        };
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(log, QStringList({"opened", "closed", "committed"}));
        QVERIFY(!editor.isOpen());
    }

    void operationsFollowTheOpenFlag()
    {
        QLineEdit edit;
        TestEditor editor(&edit);
        QSignalSpy opened(&editor, SIGNAL(opened()));
        QSignalSpy closed(&editor, SIGNAL(closed()));
        editor.close();
        // Closing an editor that is not open stops before closeEditor is reached.
        QVERIFY(editor.calls.isEmpty());

        editor.openResult = false;
        editor.open();
        QVERIFY(!editor.isOpen());
        QCOMPARE(opened.count(), 0);

        editor.openResult = true;
        editor.open();
        editor.open();
        // One entry from the refused attempt and one from the successful one; the third call found
        // the editor open and did nothing.
        QCOMPARE(editor.calls, QStringList({"open", "open"}));
        QCOMPARE(opened.count(), 1);

        editor.closeResult = false;
        editor.close();
        // A refused close leaves the editor open and sends no signal.
        QVERIFY(editor.isOpen());
        QCOMPARE(closed.count(), 0);
        editor.update();
        QCOMPARE(editor.calls.last(), QStringLiteral("update"));
    }

    void mapperOwnership()
    {
        QLineEdit edit;
        // QPointer turns null when its object is deleted, which is how this test sees who owns
        // what.
        QPointer<EditorEventMapper> own = new EditorEventMapper;
        auto* editor = new TestEditor(&edit, own);
        QCOMPARE(editor->eventMapper(), own.data());
        // A mapper passed in is used but not adopted, so the caller has to delete it.
        QVERIFY(!own->parent());
        editor->setEventMapper(nullptr);
        QVERIFY(!own.isNull());
        delete editor;
        QVERIFY(!own.isNull());

        // A mapper the editor made goes when it is replaced; the caller's
        // mapper then works and survives the editor.
        auto* made = new TestEditor(&edit);
        QPointer<EditorEventMapper> madeMapper = made->eventMapper();
        made->setEventMapper(own);
        QVERIFY(madeMapper.isNull());
        QTest::keyClick(&edit, Qt::Key_Return);
        QVERIFY(made->isOpen());
        // This mapper has the editor as its parent and is deleted with it, while the caller's
        // mapper is only let go.
        made->setEventMapper(new EditorEventMapper(made));
        QVERIFY(!own.isNull());
        delete made;
        QVERIFY(!own.isNull());
        delete own;
    }

    void detachFromTheEditorsOwnSlot()
    {
        QLineEdit edit;
        QPointer<TestEditor> editor = new TestEditor(&edit);
        // Detaches while the opened signal is still being sent, so the editor must not be
        // destroyed before that call returns.
        connect(editor.data(), &AbstractEditor::opened, editor.data(), &AbstractEditor::detach);
        QTest::keyClick(&edit, Qt::Key_Return);
        QVERIFY(!edit.property("_corvane_editorProxy").isValid());
        QVERIFY(!AbstractEditor::editorOf(&edit));
        // The link to the widget is already gone, but the object lives on until its deferred
        // deletion is handled.
        QVERIFY(!editor.isNull());
        QSignalSpy returnPressed(&edit, SIGNAL(returnPressed()));
        QTest::keyClick(&edit, Qt::Key_Return);
        // With the editor detached, Return reaches the line edit again.
        QCOMPARE(returnPressed.count(), 1);
        QCOMPARE(editor->calls, QStringList({"open"}));
        // No event loop runs here to handle the deferred deletion, so it is delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(editor.isNull());
    }

    void processWideFactory()
    {
        bool destroyed = false;
        Corvane::EditorEventMapperFactory* factory = new CountingFactory(&destroyed);
        AbstractEditor::setEventMapperFactory(factory);
        QSlider slider;
        auto* editor = new TestEditor(&slider);
        QCOMPARE(QString::fromLatin1(editor->eventMapper()->metaObject()->className()),
                 QStringLiteral("Corvane::LineViewEditorMapper"));
        // The factory must be unset before it is deleted, or later editors would call a dangling
        // pointer. Unsetting does not delete it; that stays with the caller.
        AbstractEditor::setEventMapperFactory(nullptr);
        delete factory;
        QVERIFY(destroyed);
        auto* plain = new TestEditor(&slider);
        // With no factory set, the lookup by class applies again and a slider gets the plain
        // mapper.
        QCOMPARE(QString::fromLatin1(plain->eventMapper()->metaObject()->className()),
                 QStringLiteral("Corvane::EditorEventMapper"));
    }
};

CORVANE_UI_TEST_MAIN(TestEditorProtocol)
#include "tst_editor.moc"
