#pragma once
// Thread: GUI thread of the test program.
//
// Wires navigators by hand (partitioner, graph, event filter and the five
// finders of the framework's factory), the way a navigator factory does,
// with a counting partitioner and any graph, and gives
// the UI tests their fixed style, font and image folder.

#include "corvane/lib/core/navigator/NarrowFinder.h"
#include "corvane/lib/core/navigator/NavigatorFactory.h"
#include "corvane/lib/core/navigator/NavigationNode.h"
#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/core/navigator/NavigatorEventFilter.h"
#include "corvane/lib/core/navigator/NavigatorGraph.h"
#include "corvane/lib/core/navigator/NavigatorPartitioner.h"
#include "corvane/lib/core/navigator/WideFinder.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QStyleFactory>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>

namespace NavigatorTest {

/// Counts the grid rebuilds of its navigator.
class CountingPartitioner : public Corvane::NavigatorPartitioner
{
public:
    void partition(const QList<QWidget*>& widgets) override
    {
        ++count;
        NavigatorPartitioner::partition(widgets);
    }
    int count = 0;
};

/// Gives @p navigator its parts; the partitioner is returned for counting.
inline CountingPartitioner* wire(Corvane::Navigator* navigator, Corvane::NavigatorGraph* graph = nullptr)
{
    auto* partitioner = new CountingPartitioner;
    navigator->setPartitioner(partitioner);
    navigator->setGraph(graph ? graph : new Corvane::NavigatorGraph(navigator));
    navigator->setEventFilterProxy(new Corvane::NavigatorEventFilter(navigator));
    navigator->setFinders(Corvane::NavigatorFactory().createFinders(navigator));
    return partitioner;
}

/// Fusion and one fixed font, so that sizes and pixels do not depend on
/// the machine.
inline void useFixedLook()
{
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

/// Saves a rendering of @p widget as test-images/<name>.png in the build
/// tree; returns false when it cannot be written.
inline bool saveImage(QWidget* widget, const QString& name)
{
    QDir dir(QCoreApplication::applicationDirPath() + QStringLiteral("/../test-images"));
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    return widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
}

/// Sends one wheel turn of @p delta eighths of a degree to @p widget.
inline void sendWheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint pos(5, 5);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

/// A 640x480 window whose widgets are placed by hand, navigated by a
/// navigator from a factory once started.
struct Form
{
    QWidget root;
    std::unique_ptr<Corvane::Navigator> navigator;

    Form() { root.resize(640, 480); }

    template <class W>
    W* add(W* widget, const QString& name, const QRect& geometry)
    {
        widget->setParent(&root);
        widget->setObjectName(name);
        widget->setGeometry(geometry);
        if (widget->focusPolicy() == Qt::NoFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        return widget;
    }

    /// Shows the window and gives it a navigator from @p factory.
    bool start(const Corvane::NavigatorFactory& factory)
    {
        root.show();
        if (!QTest::qWaitForWindowActive(&root))
            return false;
        navigator.reset(factory.create(&root, nullptr));
        return true;
    }

    /// Focuses @p widget from outside the navigator's moves.
    bool focus(QWidget* widget, Qt::FocusReason reason = Qt::OtherFocusReason)
    {
        widget->setFocus(reason);
        return QTest::qWaitFor([widget]() { return QApplication::focusWidget() == widget; }, 5000);
    }

    /// The name of the focus widget, "" for none.
    static QString focusName()
    {
        QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName() : QString();
    }
};

} // namespace NavigatorTest
