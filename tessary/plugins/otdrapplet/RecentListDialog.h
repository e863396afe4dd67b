#pragma once
// Thread: GUI thread only.

#include "tessary/lib/ui/dialog/ItemViewDialog.h"

namespace Corvane {
class RecentStringListModel;
}

namespace Tessary {

/**
 * Picks one text of a recent-texts list (Accept, Cancel). It opens on the
 * newest entry; "Remove" drops the current entry from the list, for every
 * user of the list, and is shown only while there is a current entry.
 */
class RecentListDialog : public ListViewDialog
{
    Q_OBJECT

public:
    explicit RecentListDialog(Corvane::RecentStringListModel* model);
    RecentListDialog(const QString& title, Corvane::RecentStringListModel* model);
    ~RecentListDialog() override;

    /// The current entry's text; empty without one.
    QString currentString() const;
    QAction* removeAction() const { return m_removeAction; }

public slots:
    void onRemove();
    void updateRemoveAction();

protected:
    void setup() override;
    void activate() override;

private:
    QAction* m_removeAction = nullptr;
};

} // namespace Tessary
