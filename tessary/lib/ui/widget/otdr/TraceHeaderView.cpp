/*
 * Shows the header of one OTDR trace as a form and writes the user's changes back to the trace
 * list model. setModel() comes first and leaves no trace chosen; setTraceIndex() then makes the
 * header node of a trace the root of the widget mapper. The mapper fills the fields listed in
 * m_fields, while timestamp, range, mainframe and module have their own update methods.
 * revertFields() records the text each edit shows, and markModified() and commitData() compare
 * with that record to find real changes. Edits reach the model only through commitData(); showing
 * another trace discards them.
 */
#include "tessary/lib/ui/widget/otdr/TraceHeaderView.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"

#include "corvane/lib/trace/TraceListModel.h"

#include <QAbstractItemDelegate>
#include <QDataWidgetMapper>
#include <QDate>
#include <QGridLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTime>

namespace Tessary {

using Corvane::TraceListModel;

TraceHeaderView::TraceHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_mapper(new QDataWidgetMapper(this))
    , m_dateTime(addValueLabel(QStringLiteral("dateTime")))
    , m_wavelength(addValueLabel(QStringLiteral("wavelength")))
    , m_pulseWidth(addValueLabel(QStringLiteral("pulseWidth")))
    , m_range(addValueLabel(QStringLiteral("range")))
    , m_resolution(addValueLabel(QStringLiteral("resolution")))
    , m_duration(addValueLabel(QStringLiteral("duration")))
    , m_accumulationCount(addValueLabel(QStringLiteral("accumulationCount")))
    , m_fiberType(addValueLabel(QStringLiteral("fiberType")))
    , m_fiberId(new IntegerNumericLineEdit(this))
    , m_cableId(new IntegerNumericLineEdit(this))
    , m_ior(new IorLineEdit(this))
    , m_backscatter(new BackscatterLineEdit(this))
    , m_helixFactor(new HelixFactorEdit(this))
    , m_launchOffset(new LaunchDistanceEdit(this))
    , m_fromLocation(new LineEdit(this))
    , m_toLocation(new LineEdit(this))
    , m_comment(new LineEdit(this))
    , m_manufacturer(addValueLabel(QStringLiteral("manufacturer")))
    , m_softwareRevision(addValueLabel(QStringLiteral("softwareRevision")))
    , m_mainframe(addValueLabel(QStringLiteral("mainframe")))
    , m_module(addValueLabel(QStringLiteral("module")))
    , m_deviceNotes(new LineEdit(this))
{
    m_fiberId->setObjectName(QStringLiteral("fiberId"));
    m_cableId->setObjectName(QStringLiteral("cableId"));
    m_ior->setObjectName(QStringLiteral("ior"));
    m_backscatter->setObjectName(QStringLiteral("backscatter"));
    m_helixFactor->setObjectName(QStringLiteral("helixFactor"));
    m_launchOffset->setObjectName(QStringLiteral("launchOffset"));
    m_fromLocation->setObjectName(QStringLiteral("fromLocation"));
    m_toLocation->setObjectName(QStringLiteral("toLocation"));
    m_comment->setObjectName(QStringLiteral("comment"));
    m_deviceNotes->setObjectName(QStringLiteral("deviceNotes"));
    // Each field is a row of the header node, so the mapper ties rows to widgets and its current
    // index is a column; setTraceIndex() picks column 0 with toFirst().
    m_mapper->setOrientation(Qt::Vertical);
    m_fiberId->setMinimum(0);
    m_cableId->setMinimum(0);

    // The edits are of different classes, so they are connected by signal name through their
    // common QWidget base. An edit missing here would not set m_modified, and commitData() would
    // return before looking at it.
    for (QWidget* edit : std::initializer_list<QWidget*>{m_fiberId, m_cableId, m_ior, m_backscatter, m_launchOffset,
                                                         m_helixFactor, m_fromLocation, m_toLocation, m_deviceNotes,
                                                         m_comment})
        connect(edit, SIGNAL(editingFinished()), this, SLOT(markModified()));

    // Each entry has the model's row name, the widget, and the property that carries the value; an
    // empty property stands for the widget's user property. Mapping, refilling, committing and
    // clearing all walk this table, so a new editable field belongs here and in the connection
    // loop above. Timestamp, range, mainframe and module are left out because their texts are put
    // together or fetched separately.
    m_fields = {
        {"wavelength", m_wavelength, "text"},
        {"pulseWidth", m_pulseWidth, "text"},
        {"resolution", m_resolution, "text"},
        {"duration", m_duration, "text"},
        {"accumulationCount", m_accumulationCount, "text"},
        {"fiberType", m_fiberType, "text"},
        {"fiberID", m_fiberId, "value"},
        {"cableID", m_cableId, "value"},
        {"ior", m_ior, "value"},
        {"backscatter", m_backscatter, "value"},
        {"helixFactor", m_helixFactor, "value"},
        {"launchOffset", m_launchOffset, "value"},
        {"locationA", m_fromLocation, ""},
        {"locationB", m_toLocation, ""},
        {"comment", m_comment, ""},
        {"manufacturer", m_manufacturer, "text"},
        {"softwareRevision", m_softwareRevision, "text"},
        {"deviceNotes", m_deviceNotes, ""},
    };

    auto* grid = new QGridLayout(this);
    // Captions end in a margin and values begin with an indent: the columns
    // need no gap of their own, and long values (a range in feet) leave the
    // captions their whole width.
    grid->setHorizontalSpacing(0);
    const auto pair = [this, grid](int row, const QString& first, QWidget* a, const QString& second, QWidget* b) {
        addCaption(grid, first, row, 0);
        grid->addWidget(a, row, 1);
        addCaption(grid, second, row, 2);
        grid->addWidget(b, row, 3);
    };
    // The value spans columns 1 to 5, so it ends where the lines of addLine() do, which span 0 to
    // 5.
    const auto single = [this, grid](int row, const QString& caption, QWidget* value) {
        addCaption(grid, caption, row, 0);
        grid->addWidget(value, row, 1, 1, 5);
    };
    single(0, QStringLiteral("Timestamp:"), m_dateTime);
    pair(1, QStringLiteral("Wavelength:"), m_wavelength, QStringLiteral("Pulse Width:"), m_pulseWidth);
    pair(2, QStringLiteral("Range:"), m_range, QStringLiteral("Resolution:"), m_resolution);
    pair(3, QStringLiteral("Duration:"), m_duration, QStringLiteral("# Averages:"), m_accumulationCount);
    addLine(grid, 4);
    single(5, QStringLiteral("Fiber Type:"), m_fiberType);
    pair(6, QStringLiteral("Fiber ID:"), m_fiberId, QStringLiteral("Cable ID:"), m_cableId);
    pair(7, QStringLiteral("IOR:"), m_ior, QStringLiteral("Backscatter:"), m_backscatter);
    pair(8, QStringLiteral("Helix Factor:"), m_helixFactor, QStringLiteral("Launch Offset:"), m_launchOffset);
    single(9, QStringLiteral("From:"), m_fromLocation);
    single(10, QStringLiteral("To:"), m_toLocation);
    single(11, QStringLiteral("Comments:"), m_comment);
    addLine(grid, 12);
    pair(13, QStringLiteral("Manufacturer:"), m_manufacturer, QStringLiteral("Software Revision:"),
         m_softwareRevision);
    single(14, QStringLiteral("Mainframe:"), m_mainframe);
    single(15, QStringLiteral("Module:"), m_module);
    single(16, QStringLiteral("Device Notes:"), m_deviceNotes);
    // Row 17 is one past the last field and takes the spare height, which would otherwise spread
    // the rows apart; it has to move down when a row is added.
    grid->setRowStretch(17, 20);
    setFocusProxy(m_comment);
}

TraceHeaderView::~TraceHeaderView() = default;

// Runs from the constructor's initializer list, while other members may not be set yet, so it may
// use only the widget base and its argument.
QLabel* TraceHeaderView::addValueLabel(const QString& name)
{
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setIndent(8);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

void TraceHeaderView::addCaption(QGridLayout* grid, const QString& text, int row, int column)
{
    auto* caption = new QLabel(text, this);
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption->setContentsMargins(0, 0, 6, 0);
    grid->addWidget(caption, row, column);
}

void TraceHeaderView::addLine(QGridLayout* grid, int row)
{
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::HLine);
    grid->addWidget(line, row, 0, 1, 6);
}

// --- Model ------------------------------------------------------------------------

TraceListModel* TraceHeaderView::model() const
{
    return m_model;
}

void TraceHeaderView::setModel(TraceListModel* model)
{
    if (model == m_model)
        return;
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        // The suffix connection made below has m_launchOffset as its receiver, so the disconnect
        // for this view does not reach it; left in place, the old model could go on changing the
        // unit.
        disconnect(m_model, nullptr, m_launchOffset, nullptr);
    }
    m_model = model;
    // Without a model the mapper keeps no mapping and no root (below).
    if (model)
        m_mapper->setModel(model);
    if (model) {
        connect(model, SIGNAL(distanceUnitsChanged(QString,QString)), m_launchOffset, SLOT(setSuffix(QString)));
        connect(model, SIGNAL(dataChanged(QModelIndex,QModelIndex)), this, SLOT(dataChanged(QModelIndex,QModelIndex)));
        connect(model, SIGNAL(rowsRemoved(QModelIndex,int,int)), this, SLOT(clearIfTraceGone()));
        connect(model, SIGNAL(modelReset()), this, SLOT(clearIfTraceGone()));
        // Remembered before setSelectionModel() overwrites the member. The new selection model
        // gets this view as its parent, and the ownership test below goes by that.
        QItemSelectionModel* previous = m_selectionModel;
        setSelectionModel(new QItemSelectionModel(model, this));
        // Only the view's own selection models are the view's to drop.
        if (previous && previous->parent() == this)
            previous->deleteLater();
        m_launchOffset->setSuffix(model->distanceUnits());
    } else {
        setSelectionModel(nullptr);
    }
    // The mapper drops its mappings when it is given another model, so they are made only after
    // that. The empty trace index then takes away a root that belongs to the previous model.
    mapModelToWidgets();
    setTraceIndex(QModelIndex());
    m_modified = false;
}

void TraceHeaderView::mapModelToWidgets()
{
    m_mapper->clearMapping();
    if (!m_model)
        return;
    for (const Field& field : qAsConst(m_fields)) {
        // A row name the model does not know gives a negative number; the field then stays
        // unmapped, and commitData() skips it by the same test.
        const int row = TraceListModel::headerRow(field.row);
        if (row < 0)
            continue;
        if (*field.property)
            m_mapper->addMapping(field.widget, row, field.property);
        else
            m_mapper->addMapping(field.widget, row);
        // The mapper's delegate watches each mapped widget as if it were a
        // cell editor: it takes Escape (so the screen never goes back) and
        // writes the field on Return while its keyboard opens. The fields
        // are edited on their keyboards and written by this view.
        field.widget->removeEventFilter(m_mapper->itemDelegate());
    }
}

// A selection model that comes from outside is only disconnected when it is replaced, not deleted.
// It has to work on the view's own model, because setTraceIndex() selects indexes of m_model in
// it. Null is allowed and leaves the view without a current index.
void TraceHeaderView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    if (selectionModel == m_selectionModel)
        return;
    if (m_selectionModel)
        disconnect(m_selectionModel, nullptr, this, nullptr);
    m_selectionModel = selectionModel;
    if (selectionModel) {
        connect(selectionModel, SIGNAL(currentChanged(QModelIndex,QModelIndex)), this,
                SLOT(currentChanged(QModelIndex,QModelIndex)));
    }
}

void TraceHeaderView::setCurrentIndex(const QModelIndex& index)
{
    if (m_selectionModel)
        m_selectionModel->setCurrentIndex(index, QItemSelectionModel::Current);
}

QModelIndex TraceHeaderView::currentIndex() const
{
    return m_selectionModel ? m_selectionModel->currentIndex() : QModelIndex();
}

QModelIndex TraceHeaderView::traceIndex() const
{
    return m_headerRoot.isValid() ? m_headerRoot.parent() : QModelIndex();
}

void TraceHeaderView::setDateFormat(const QString& format)
{
    // Trimmed because updateTimestamp() puts its own space between date and time. The label is not
    // rewritten here; the new format counts from the next updateTimestamp().
    m_dateFormat = format.trimmed();
}

void TraceHeaderView::setTimeFormat(const QString& format)
{
    m_timeFormat = format.trimmed();
}

// --- The shown trace -----------------------------------------------------------------

void TraceHeaderView::setTraceIndex(const QModelIndex& traceIndex)
{
    QModelIndex root;
    // The header is row 1 under its trace. An invalid trace index means showing none, which leaves
    // nothing to do when no header is shown.
    if (traceIndex.isValid())
        root = traceIndex.model()->index(1, 0, traceIndex);
    else if (!m_headerRoot.isValid())
        return;
    // The trace already shown is not refilled, so edits in progress survive a repeated call. For
    // another trace they are lost unless commitData() ran before.
    if (root.isValid() && QModelIndex(m_headerRoot) == root)
        return;

    if (m_model && traceIndex.isValid() && traceIndex.model() == m_model && m_model->isTraceIndex(traceIndex)) {
        // Set before the selection moves, because currentChanged() gives focus only to a row whose
        // parent is m_headerRoot.
        m_headerRoot = root;
        if (m_selectionModel) {
            // The user's place in the form stays across traces.
            const QModelIndex current = m_selectionModel->currentIndex();
            // With row 8 current in the old header, row 8 of the new one becomes current.
            if (current.isValid())
                m_selectionModel->setCurrentIndex(m_model->index(current.row(), 0, root), QItemSelectionModel::Current);
            const QModelIndexList selected = m_selectionModel->selectedIndexes();
            for (const QModelIndex& index : selected) {
                m_selectionModel->select(index, QItemSelectionModel::Deselect);
                m_selectionModel->select(m_model->index(index.row(), 0, root), QItemSelectionModel::Select);
            }
        }
    } else {
        m_headerRoot = QPersistentModelIndex();
        if (m_selectionModel)
            m_selectionModel->clear();
    }
    // The root has to be set first, as toFirst() looks up column 0 below it.
    m_mapper->setRootIndex(m_headerRoot);
    m_mapper->toFirst();
    updateWidgets();
    m_modified = false;
}

void TraceHeaderView::updateWidgets()
{
    if (!m_model || !m_headerRoot.isValid()) {
        clearWidgets();
        return;
    }
    m_showing = true;
    revertFields();
    updateRange();
    updateMainframe();
    updateModule();
    updateTimestamp();
    m_modified = false;
}

// Called after rows are removed or the model is reset, when a persistent index to a lost header is
// already invalid. Removing some other trace leaves the root valid, and the form stays as it is.
void TraceHeaderView::clearIfTraceGone()
{
    // The persistent root went with its trace; the form must not go on
    // showing (and later writing) a header that is no longer there.
    if (!m_headerRoot.isValid() && m_showing) {
        m_mapper->setRootIndex(QModelIndex());
        clearWidgets();
        m_modified = false;
    }
}

void TraceHeaderView::clearWidgets()
{
    for (const Field& field : qAsConst(m_fields)) {
        if (auto* label = qobject_cast<QLabel*>(field.widget))
            label->clear();
        else if (auto* edit = qobject_cast<QLineEdit*>(field.widget))
            edit->clear();
    }
    m_dateTime->clear();
    m_range->clear();
    m_mainframe->clear();
    m_module->clear();
    m_showing = false;
}

QString TraceHeaderView::displayText(const char* row) const
{
    if (!m_model || !m_headerRoot.isValid())
        return QString();
    return m_model->headerIndex(row, m_headerRoot).data(Qt::DisplayRole).toString();
}

QString TraceHeaderView::identity(const char* modelRow, const char* serialRow) const
{
    const QString model = displayText(modelRow);
    const QString serial = displayText(serialRow);
    // Model "A1" and serial "77" give "A1  S/N 77"; without a serial it is just "A1". Without a
    // model the leading spaces are trimmed, leaving "S/N 77".
    return (serial.isEmpty() ? model : model + QStringLiteral("  S/N ") + serial).trimmed();
}

void TraceHeaderView::updateRange()
{
    // The row's edit data is the bare number in the distance units; a
    // reader needs the unit, which only its display text carries.
    m_range->setText(displayText("range"));
}

void TraceHeaderView::updateMainframe()
{
    m_mainframe->setText(identity("mainframeModel", "mainframeSerial"));
}

void TraceHeaderView::updateModule()
{
    m_module->setText(identity("moduleModel", "moduleSerial"));
}

void TraceHeaderView::updateTimestamp()
{
    if (!m_model || !m_headerRoot.isValid()) {
        m_dateTime->clear();
        return;
    }
    // Date and time are separate rows, fetched as QDate and QTime values so that the view's own
    // formats apply.
    const QDate date = m_model->headerIndex("date", m_headerRoot).data(Qt::DisplayRole).toDate();
    const QTime time = m_model->headerIndex("time", m_headerRoot).data(Qt::DisplayRole).toTime();
    m_dateTime->setText(date.toString(m_dateFormat) + QLatin1Char(' ') + time.toString(m_timeFormat));
}

// --- Changes -------------------------------------------------------------------------

void TraceHeaderView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
    if (!m_headerRoot.isValid() || topLeft.parent() != QModelIndex(m_headerRoot))
        return;
    const auto touches = [&](const char* name) {
        const int row = TraceListModel::headerRow(name);
        // A change of rows 3 to 5 touches row 4. A name without a row is negative and so lies
        // below the first changed row.
        return row >= topLeft.row() && row <= bottomRight.row();
    };
    // These labels are refreshed even during commitData(), as they hold no user input that could
    // be lost.
    if (touches("range"))
        updateRange();
    if (touches("mainframeModel") || touches("mainframeSerial"))
        updateMainframe();
    if (touches("moduleModel") || touches("moduleSerial"))
        updateModule();
    if (touches("date") || touches("time"))
        updateTimestamp();
    // The form's own writes come back one row at a time; refilling then
    // would drop the fields not written yet.
    if (m_committing)
        return;
    revertFields();
    m_modified = false;
}

QWidget* TraceHeaderView::widgetOfRow(int row) const
{
    // Null for a row with no mapped widget, such as the date; currentChanged() then leaves the
    // focus alone.
    return row >= 0 ? m_mapper->mappedWidgetAt(row) : nullptr;
}

void TraceHeaderView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const QModelIndex root = m_headerRoot;
    // Focus follows the current row into the shown header; when the current row goes elsewhere,
    // the widget of the row it left gives the focus up.
    if (current.isValid() && root.isValid() && current.parent() == root) {
        if (QWidget* widget = widgetOfRow(current.row()))
            widget->setFocus(Qt::OtherFocusReason);
    } else if (previous.isValid() && root.isValid() && previous.parent() == root) {
        if (QWidget* widget = widgetOfRow(previous.row()))
            widget->clearFocus();
    }
}

void TraceHeaderView::commitData()
{
    if (!m_modified)
        return;
    if (!m_model || !m_headerRoot.isValid())
        return;
    // Only the fields the user changed are written: the mapper's submit
    // writes every field, and an empty number field (a Fiber ID never
    // given) would come back as "0".
    m_committing = true;
    for (const Field& field : qAsConst(m_fields)) {
        auto* edit = qobject_cast<QLineEdit*>(field.widget);
        const int row = TraceListModel::headerRow(field.row);
        // The comparison is with the text shown after the last refill, not with the model's value,
        // so a number that the edit merely formats differently is not a change.
        if (!edit || row < 0 || edit->text() == m_shownTexts.value(edit))
            continue;
        // An empty property resolves to the user property, the one the mapper filled, so the value
        // is read from where it was put.
        const char* property = *field.property ? field.property : edit->metaObject()->userProperty().name();
        m_model->setData(m_model->index(row, 0, m_headerRoot), edit->property(property), Qt::EditRole);
    }
    m_committing = false;
    // As the mapper's submit: a value the model refuses shows as the model
    // has it.
    revertFields();
    m_modified = false;
}

void TraceHeaderView::revertFields()
{
    // The order matters: the mapper refills the fields, empty identifiers are then cleared, and
    // only then is each text recorded. Recorded earlier, a cleared field would differ from its
    // record and be written by the next commitData().
    m_mapper->revert();
    m_shownTexts.clear();
    for (const Field& field : qAsConst(m_fields)) {
        auto* edit = qobject_cast<QLineEdit*>(field.widget);
        if (!edit)
            continue;
        // An identifier never given is no number: the field shows nothing
        // (the number property cannot take an empty value and would keep
        // the previous trace's).
        const int row = TraceListModel::headerRow(field.row);
        if (*field.property && row >= 0 && m_model && m_headerRoot.isValid()) {
            // Only an empty string counts as not given, so a numeric 0 stays in the field. A Fiber
            // ID never given shows "" and is recorded as "", and commitData() skips it.
            const QVariant value = m_model->index(row, 0, m_headerRoot).data(Qt::EditRole);
            if (value.type() == QVariant::String && value.toString().isEmpty())
                edit->clear();
        }
        m_shownTexts.insert(edit, edit->text());
    }
}

void TraceHeaderView::markModified()
{
    // A keyboard left with Cancel still ends the editing: a field that shows
    // what it showed is not a change.
    auto* edit = qobject_cast<QLineEdit*>(sender());
    // A sender without a recorded text counts as changed. The flag is only a first test: typing
    // the old text back later leaves it set, and commitData() then finds no field to write.
    if (edit && m_shownTexts.contains(edit) && edit->text() == m_shownTexts.value(edit))
        return;
    m_modified = true;
}

void TraceHeaderView::markUnmodified()
{
    // Only the flag goes: the edits keep their text. Once markModified() sets it again,
    // commitData() writes each field that differs from its record, those changed before this call
    // included.
    m_modified = false;
}

} // namespace Tessary
