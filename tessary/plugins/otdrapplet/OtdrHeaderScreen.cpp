/*
 * Shows the current trace's header in a form and links its two location fields to the system's
 * list of recent locations. setup() builds the widgets once but looks up the selection and the
 * list on every call; refresh() then hands the form its model and trace index. Focus changes in
 * the location fields reach eventFilter(), which updates the soft key. Text enters the list in two
 * ways: finished typing through remember(), and a pick through executeRecentDialog(), which sets a
 * flag so that the next finished edit is not recorded.
 */
#include "tessary/plugins/otdrapplet/OtdrHeaderScreen.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/otdr/TraceHeaderView.h"
#include "tessary/plugins/otdrapplet/RecentListDialog.h"

#include "corvane/lib/applet/system/RecentStringListModel.h"
#include "corvane/lib/core/ApplicationResources.h"
#include "corvane/lib/trace/TraceListModel.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/core/navigator/Navigator.h"

#include <QAction>
#include <QEvent>
#include <QVBoxLayout>

namespace Tessary {

OtdrHeaderScreen::OtdrHeaderScreen(const QString& name, OtdrScreen* parent)
    : OtdrScreen(name, parent, 0)
    , m_view(new TraceHeaderView(this))
{
}

OtdrHeaderScreen::~OtdrHeaderScreen() = default;

Corvane::RecentStringListModel* OtdrHeaderScreen::recentLocations() const
{
    return m_recentLocations;
}

void OtdrHeaderScreen::setup()
{
    OtdrScreen::setup();
    setTitle(QStringLiteral("Header"));
    setIconText(QStringLiteral("Header"));
    // The layout, keys and editor hooks are made once: the screen may be
    // installed again after an uninstall.
    if (!m_recentAction) {
        auto* layout = new QVBoxLayout(this);
        // The form keeps its own margins; the screen's would take the width
        // its captions and values need.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_view);
        // The form becomes the root of focus navigation, and as focus proxy it also receives the
        // focus given to the screen itself.
        if (Corvane::Navigator* focus = navigator())
            focus->setRootWidget(m_view);
        setFocusProxy(m_view);

        Corvane::ActionTable* keys = actions(SoftKeyTable);
        keys->add(QStringLiteral("Trace"), parentScreen(), SLOT(showScreen()));
        m_recentAction = keys->add(QStringLiteral("Recent Locations"), this, SLOT(onRecent()));

        // The filter lets this screen see focus entering and leaving the two fields, on which the
        // visibility of the soft key depends.
        for (LineEdit* edit : {m_view->fromLocationEdit(), m_view->toLocationEdit()})
            edit->installEventFilter(this);
        // Connected inside the one-time block because these connections are not unique: a second
        // pass would call each slot twice per finished edit.
        connect(m_view->fromLocationEdit(), SIGNAL(editingFinished()), this, SLOT(rememberFromLocation()));
        connect(m_view->toLocationEdit(), SIGNAL(editingFinished()), this, SLOT(rememberToLocation()));
    }
    // Runs on every setup(), since the model or its selection may be absent the first time.
    // Qt::UniqueConnection keeps repeated calls from connecting the same selection twice.
    if (Corvane::StandardOtdrAppletModel* otdr = model()) {
        if (QItemSelectionModel* selection = otdr->traceSelection()) {
            connect(selection, SIGNAL(currentChanged(QModelIndex,QModelIndex)), m_view,
                    SLOT(setTraceIndex(QModelIndex)), Qt::UniqueConnection);
        }
    }
    // Looked up again on every setup(); without application resources or the entry the pointer is
    // null, and the code that uses the list checks for that.
    Corvane::ApplicationResources* resources = Corvane::ApplicationResources::application();
    m_recentLocations =
        resources ? resources->value<Corvane::RecentStringListModel*>(QStringLiteral("system/locations"), nullptr)
                  : nullptr;
    updateRecentAction();
}

void OtdrHeaderScreen::teardown()
{
}

void OtdrHeaderScreen::activate()
{
    // The formats are read on each activation, so a change made while another screen was shown
    // takes effect on return. updateWidgets() comes last, after both formats are set.
    OtdrScreen::activate();
    if (Corvane::ApplicationResources* resources = Corvane::ApplicationResources::application()) {
        m_view->setDateFormat(resources->value(QStringLiteral("system/dateFormat")).toString());
        m_view->setTimeFormat(resources->value(QStringLiteral("system/timeFormat")).toString());
    }
    m_view->updateWidgets();
}

void OtdrHeaderScreen::deactivate()
{
    // Pending edits are committed before the base class deactivates the screen.
    m_view->commitData();
    OtdrScreen::deactivate();
}

void OtdrHeaderScreen::refresh()
{
    OtdrScreen::refresh();
    Corvane::StandardOtdrAppletModel* otdr = model();
    // The model is set before the index, because an index has meaning only within its own model.
    // Without an applet model the form gets a null model and an invalid index.
    m_view->setModel(otdr ? otdr->traces() : nullptr);
    QItemSelectionModel* selection = otdr ? otdr->traceSelection() : nullptr;
    m_view->setTraceIndex(selection ? selection->currentIndex() : QModelIndex());
    updateRecentAction();
}

bool OtdrHeaderScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Qt moves the focus before it sends these events, so hasFocus() in updateRecentAction()
    // already tells the new state. The event is only observed here and goes on to the base class.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && (watched == m_view->fromLocationEdit() || watched == m_view->toLocationEdit()))
        updateRecentAction();
    return OtdrScreen::eventFilter(watched, event);
}

void OtdrHeaderScreen::updateRecentAction()
{
    // The action is created in setup(); until then there is nothing to update.
    if (!m_recentAction)
        return;
    const bool locationFocused = m_view->fromLocationEdit()->hasFocus() || m_view->toLocationEdit()->hasFocus();
    // Visibility follows the focus, the enabled state follows the content: with a location field
    // focused and an empty list, the key is shown but disabled.
    m_recentAction->setVisible(m_recentLocations && locationFocused);
    m_recentAction->setEnabled(m_recentLocations && m_recentLocations->rowCount() > 0);
}

void OtdrHeaderScreen::onRecent()
{
    Corvane::TraceListModel* traces = m_view->model();
    if (!m_recentLocations || !traces)
        return;
    // The focused field decides which header row the pick will fill: From gives "locationA", To
    // gives "locationB". This is settled before the dialog opens, as the dialog may take the
    // focus. With neither field focused nothing happens.
    const char* row = nullptr;
    if (m_view->fromLocationEdit()->hasFocus())
        row = "locationA";
    else if (m_view->toLocationEdit()->hasFocus())
        row = "locationB";
    if (!row)
        return;
    executeRecentDialog(traces->headerIndex(row, m_view->headerRoot()));
}

void OtdrHeaderScreen::executeRecentDialog(const QModelIndex& target)
{
    RecentListDialog dialog(m_recentLocations);
    // Set before popup(), so that an editingFinished raised when the field loses the focus to the
    // dialog does not record half-typed text.
    m_skipNextEditingFinished = true;
    dialog.setTitle(QStringLiteral("Recent Locations"));
    dialog.popup();
    // A cancelled dialog, an invalid target or a form without a model leaves both the trace and
    // the recent list as they were.
    if (!dialog.isAccepted() || !target.isValid() || !m_view->model())
        return;
    const QString text = dialog.currentString();
    // The trace list reports a header write as not done even when it wrote
    // it, so a picked entry keeps its place in the recent list.
    if (m_view->model()->setData(target, text, Qt::EditRole) && !text.isEmpty() && m_recentLocations)
        m_recentLocations->insert(text);
}

void OtdrHeaderScreen::remember(const QString& text)
{
    // The flag works once: the first finished edit after it was set clears it and is dropped,
    // whatever its text. Example: "Nor" is typed in From and the dialog is opened; the signal from
    // losing the focus arrives here, "Nor" is not inserted, and the next finished edit is recorded
    // as usual.
    if (m_skipNextEditingFinished) {
        m_skipNextEditingFinished = false;
        return;
    }
    // Empty text is skipped, so clearing a field adds no blank entry to the list.
    if (m_recentLocations && !text.isEmpty())
        m_recentLocations->insert(text);
}

void OtdrHeaderScreen::rememberFromLocation()
{
    remember(m_view->fromLocationEdit()->text());
}

void OtdrHeaderScreen::rememberToLocation()
{
    remember(m_view->toLocationEdit()->text());
}

} // namespace Tessary
