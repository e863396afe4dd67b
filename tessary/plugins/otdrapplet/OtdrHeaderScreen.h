#pragma once
// Thread: GUI thread only.

#include "tessary/plugins/otdrapplet/OtdrScreen.h"

#include <QPointer>

class QAction;

namespace Corvane {
class RecentStringListModel;
}

namespace Tessary {

class TraceHeaderView;

/**
 * The header of the current trace as a form to read and edit. The form
 * follows the trace selection of the applet model and writes pending edits
 * when the screen is left.
 *
 * The system's recent locations ("system/locations") are kept up to date
 * with what the user types as From and To, and "Recent Locations", shown
 * while either of those two has the focus, picks one of them into the
 * trace. Without that list the soft key stays hidden and nothing is
 * recorded.
 */
class OtdrHeaderScreen : public OtdrScreen
{
    Q_OBJECT

public:
    OtdrHeaderScreen(const QString& name, OtdrScreen* parent);
    ~OtdrHeaderScreen() override;

    TraceHeaderView* headerView() const { return m_view; }
    Corvane::RecentStringListModel* recentLocations() const;
    QAction* recentAction() const { return m_recentAction; }

public slots:
    void onRecent();
    void rememberFromLocation();
    void rememberToLocation();

protected:
    void setup() override;
    void teardown() override;
    void activate() override;
    void deactivate() override;
    void refresh() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void executeRecentDialog(const QModelIndex& target);
    void updateRecentAction();
    void remember(const QString& text);

    TraceHeaderView* m_view;
    QPointer<Corvane::RecentStringListModel> m_recentLocations;
    bool m_skipNextEditingFinished = false;
    QAction* m_recentAction = nullptr;
};

} // namespace Tessary
