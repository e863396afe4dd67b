/*
 * Edits the classification of a trace event: its type, placement, anomaly flags and comment. The
 * reflective and the nonreflective type each have a record with their own placement, flags and
 * list models, and m_current points at the one in force or is null. Placement and flag setters
 * write both records, so values carry over a change of type as far as the other type admits them.
 * Setters redraw only while the dialog is active, and setup() shows whatever was stored earlier.
 * User picks run through the same setters, with an echo flag that spares the control they came
 * from.
 */
#include "tessary/lib/ui/widget/otdr/TraceEventClassificationDialog.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/editor/Editor.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/ItemViewEditor.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/CheckBox.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/otdr/TraceEventListModels.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>

namespace Tessary {

using Corvane::TraceEvent;

namespace TraceEventEditDialogInternal {

// The kept mask lists the anomalies this type can carry; setAnomalies() drops all others before
// storing. Both list models are created with the given parent, not with the record, which is no
// parent to them.
EventInfo::EventInfo(TraceEvent::Type type, const QList<TraceEvent::Placement>& placements,
                     const QList<TraceEvent::Cause>& causes, TraceEvent::Anomalies kept, QObject* parent)
    : type(type)
    , keptAnomalies(kept)
    , placementModel(new PlacementListModel(parent))
    , causeModel(new CauseListModel(parent))
{
    placementModel->setPlacements(placements);
    causeModel->setCauses(causes);
}

RefelectiveEventInfo::RefelectiveEventInfo(QObject* parent)
    : EventInfo(TraceEvent::Reflective,
                {TraceEvent::Initial, TraceEvent::Internal, TraceEvent::EndOfFiber, TraceEvent::OutOfRange},
                {TraceEvent::UnknownCause, TraceEvent::Connector, TraceEvent::MechanicalSplice, TraceEvent::Splitter},
                TraceEvent::Ghost | TraceEvent::Grouped | TraceEvent::Clipped, parent)
{
}

// Initial is absent from the placements here, which matches setPlacement() never storing it in
// this record. Grouped is the one flag this mask shares with the reflective one.
NonrefelectiveEventInfo::NonrefelectiveEventInfo(QObject* parent)
    : EventInfo(TraceEvent::Nonreflective, {TraceEvent::Internal, TraceEvent::EndOfFiber, TraceEvent::OutOfRange},
                {TraceEvent::UnknownCause, TraceEvent::FusionSplice, TraceEvent::Break, TraceEvent::Bend},
                TraceEvent::Gainer | TraceEvent::Grouped, parent)
{
}

} // namespace TraceEventEditDialogInternal

TraceEventClassificationDialog::TraceEventClassificationDialog()
    : Dialog(AcceptCancel)
    , m_typeView(new Corvane::LineView(this))
    , m_placementView(new Corvane::LineView(this))
    , m_grouped(new CheckBox(QStringLiteral("Grouped"), this))
    , m_ghost(new CheckBox(QStringLiteral("Ghost"), this))
    , m_clipped(new CheckBox(QStringLiteral("Clipped"), this))
    , m_gainer(new CheckBox(QStringLiteral("Gainer"), this))
    , m_commentEdit(new LineEdit(this))
    , m_reflective(this)
    , m_nonreflective(this)
    , m_typeListModel(new TraceEventTypeListModel(this))
{
    setTitle(QStringLiteral("Event Classification"));
    m_typeView->setObjectName(QStringLiteral("typeView"));
    m_placementView->setObjectName(QStringLiteral("placementView"));
    m_commentEdit->setObjectName(QStringLiteral("commentEdit"));
}

TraceEventClassificationDialog::~TraceEventClassificationDialog() = default;

TraceEventEditDialogInternal::EventInfo* TraceEventClassificationDialog::record(TraceEvent::Type type)
{
    switch (type) {
    case TraceEvent::Reflective:
        return &m_reflective;
    case TraceEvent::Nonreflective:
        return &m_nonreflective;
    default:
        return nullptr;
    }
}

// InvalidType is accepted and clears m_current, which empties the views; any other type without a
// record is ignored and leaves the current one in place. Placement and anomalies are redrawn too,
// because they now come from a different record.
void TraceEventClassificationDialog::setType(TraceEvent::Type type)
{
    if (type != TraceEvent::Reflective && type != TraceEvent::Nonreflective && type != TraceEvent::InvalidType)
        return;
    m_current = record(type);
    if (isActive()) {
        refreshType();
        refreshPlacement();
        refreshAnomalies();
    }
}

// Both records are written whichever type is current. After Initial, for example, the reflective
// record holds Initial and the nonreflective one Internal, so placement() answers differently
// depending on the type.
void TraceEventClassificationDialog::setPlacement(TraceEvent::Placement placement)
{
    m_reflective.placement = placement;
    // A nonreflective event cannot start the fibre: the launch is a reflection.
    m_nonreflective.placement = placement == TraceEvent::Initial ? TraceEvent::Internal : placement;
    if (isActive())
        refreshPlacement();
}

// Each record keeps just the flags its type admits. Grouped, Ghost and Gainer together become
// Grouped and Ghost in the reflective record, and Grouped and Gainer in the nonreflective one.
void TraceEventClassificationDialog::setAnomalies(TraceEvent::Anomalies anomalies)
{
    m_reflective.anomalies = anomalies & m_reflective.keptAnomalies;
    m_nonreflective.anomalies = anomalies & m_nonreflective.keptAnomalies;
    if (isActive())
        refreshAnomalies();
}

void TraceEventClassificationDialog::setComment(const QString& comment)
{
    m_comment = comment;
    if (isActive())
        refreshComment();
}

TraceEvent::Type TraceEventClassificationDialog::type() const
{
    return m_current ? m_current->type : TraceEvent::InvalidType;
}

TraceEvent::Placement TraceEventClassificationDialog::placement() const
{
    return m_current ? m_current->placement : TraceEvent::InvalidPlacement;
}

TraceEvent::Anomalies TraceEventClassificationDialog::anomalies() const
{
    return m_current ? m_current->anomalies : TraceEvent::Anomalies();
}

QString TraceEventClassificationDialog::comment() const
{
    return m_commentEdit->text();
}

// The model is neither reparented nor is the previous one deleted here, so the caller must keep it
// alive while the dialog uses it. setup() fills the model set by then with the two types; one set
// later must bring its own rows.
void TraceEventClassificationDialog::setTypeListModel(TraceEventTypeListModel* model)
{
    if (!model)
        return;
    m_typeListModel = model;
    m_typeView->setModel(model);
    refreshType();
}

PlacementListModel* TraceEventClassificationDialog::placementListModel(TraceEvent::Type type) const
{
    switch (type) {
    case TraceEvent::Reflective:
        return m_reflective.placementModel;
    case TraceEvent::Nonreflective:
        return m_nonreflective.placementModel;
    default:
        return nullptr;
    }
}

// The placements are filled in only when a record is constructed, so a replacement must already
// contain its rows. Replacing the model of the type that is not current leaves the view as it is
// until the type changes.
void TraceEventClassificationDialog::setPlacementListModel(TraceEvent::Type type, PlacementListModel* model)
{
    TraceEventEditDialogInternal::EventInfo* info = record(type);
    if (!info || !model)
        return;
    info->placementModel = model;
    refreshPlacement();
}

void TraceEventClassificationDialog::setup()
{
    Dialog::setup();
    m_typeListModel->setTypes({TraceEvent::Nonreflective, TraceEvent::Reflective});
    m_typeView->setModel(m_typeListModel);
    Corvane::Editor::attach<ListViewEditor, Corvane::LineView*>(m_typeView);
    Corvane::Editor::attach<ListViewEditor, Corvane::LineView*>(m_placementView);
    // String-based connections are resolved at run time: renaming one of these slots still
    // compiles but leaves the control without effect.
    connect(m_typeView, SIGNAL(activated(QModelIndex)), this, SLOT(onTypeChanged()));
    connect(m_placementView, SIGNAL(activated(QModelIndex)), this, SLOT(onPlacementChanged()));
    // A Qt button emits clicked() for user action but not for setChecked(), so refreshAnomalies()
    // can set the boxes without the m_showing guard.
    for (CheckBox* box : {m_grouped, m_ghost, m_clipped, m_gainer})
        connect(box, SIGNAL(clicked()), this, SLOT(onAnomaliesChanged()));

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Placement:"), this), 0, 0);
    grid->addWidget(m_placementView, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Type:"), this), 1, 0);
    grid->addWidget(m_typeView, 1, 1);
    // Created without a parent because addLayout() below hands it to the grid.
    auto* boxes = new QHBoxLayout;
    for (CheckBox* box : {m_grouped, m_clipped, m_ghost, m_gainer})
        boxes->addWidget(box);
    grid->addLayout(boxes, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Comment:"), this), 3, 0);
    grid->addWidget(m_commentEdit, 3, 1);
    grid->setColumnStretch(0, 0);
    grid->setColumnStretch(1, 1);

    // Setters called before the dialog was active only stored their values, so all the controls
    // are brought up to date here, once the views have their models and connections.
    refreshType();
    refreshPlacement();
    refreshAnomalies();
    refreshComment();
    if (Corvane::Navigator* focus = navigator())
        focus->setRootWidget(this);
}

void TraceEventClassificationDialog::refreshType()
{
    // A pick made in the view is already shown there. The flag is used up by this one call, so the
    // next refresh moves the view again.
    if (m_typeEcho) {
        m_typeEcho = false;
        return;
    }
    const QScopedValueRollback<bool> showing(m_showing, true);
    m_typeView->setCurrentIndex(m_current ? m_typeListModel->indexOf(m_current->type) : QModelIndex());
}

void TraceEventClassificationDialog::refreshPlacement()
{
    // Only a reflective event can be Initial, so the type is locked while that placement holds.
    // This comes before the echo check because the user's own pick of Initial must lock the type
    // as well.
    m_typeView->setEnabled(!m_current || m_current->placement != TraceEvent::Initial);
    if (m_placementEcho) {
        m_placementEcho = false;
        return;
    }
    const QScopedValueRollback<bool> showing(m_showing, true);
    if (m_current) {
        // Each record has its own placement model, so the view's model is swapped after a change
        // of type and kept when just the placement changes. The swap happens under m_showing, as
        // the view may report a new current row.
        if (m_placementView->model() != m_current->placementModel)
            m_placementView->setModel(m_current->placementModel);
        m_placementView->setCurrentIndex(m_current->placementModel->indexOf(m_current->placement));
    } else {
        m_placementView->setModel(nullptr);
    }
}

void TraceEventClassificationDialog::refreshAnomalies()
{
    if (m_anomaliesEcho) {
        m_anomaliesEcho = false;
        return;
    }
    const TraceEvent::Anomalies flags = m_current ? m_current->anomalies : TraceEvent::Anomalies();
    m_grouped->setChecked(flags.testFlag(TraceEvent::Grouped));
    m_ghost->setChecked(flags.testFlag(TraceEvent::Ghost));
    m_clipped->setChecked(flags.testFlag(TraceEvent::Clipped));
    m_gainer->setChecked(flags.testFlag(TraceEvent::Gainer));
    // Visibility follows the type, not the flags: Grouped shows for either type, Gainer for
    // nonreflective, Ghost and Clipped for reflective, and none without a current record.
    m_grouped->setVisible(m_current);
    m_gainer->setVisible(m_current == &m_nonreflective);
    m_ghost->setVisible(m_current == &m_reflective);
    m_clipped->setVisible(m_current == &m_reflective);
}

// Typed text is not copied back to m_comment, so this replaces whatever the user entered with the
// last value given to setComment().
void TraceEventClassificationDialog::refreshComment()
{
    m_commentEdit->setText(m_comment);
}

void TraceEventClassificationDialog::onTypeChanged()
{
    // The dialog's own moves of the view are no picks; neither is a view
    // left without a current row.
    if (m_showing)
        return;
    const QVariant value = m_typeView->currentIndex().data(TraceEventTypeListModel::ValueRole);
    if (!value.isValid())
        return;
    // Only the type view is spared. setType() still redraws placement and anomalies, which now
    // show the other record.
    m_typeEcho = true;
    setType(value.value<TraceEvent::Type>());
}

void TraceEventClassificationDialog::onPlacementChanged()
{
    // The placement view shows the record's own placement whenever the type
    // changes: taken as a pick, it would overwrite the other record's. A
    // view whose model goes away reports no current row, which is no pick
    // either.
    if (m_showing)
        return;
    const QVariant value = m_placementView->currentIndex().data(PlacementListModel::ValueRole);
    if (!value.isValid())
        return;
    m_placementEcho = true;
    setPlacement(value.value<TraceEvent::Placement>());
}

void TraceEventClassificationDialog::onAnomaliesChanged()
{
    // Hidden boxes are read as well; the masks in setAnomalies() decide which flags reach each
    // record.
    TraceEvent::Anomalies flags;
    flags.setFlag(TraceEvent::Grouped, m_grouped->isChecked());
    flags.setFlag(TraceEvent::Ghost, m_ghost->isChecked());
    flags.setFlag(TraceEvent::Clipped, m_clipped->isChecked());
    flags.setFlag(TraceEvent::Gainer, m_gainer->isChecked());
    m_anomaliesEcho = true;
    setAnomalies(flags);
}

} // namespace Tessary
