#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QList>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class QDataWidgetMapper;
class QGridLayout;
class QItemSelectionModel;
class QLabel;

namespace Corvane {
class TraceListModel;
}

namespace Tessary {

class BackscatterLineEdit;
class HelixFactorEdit;
class IntegerNumericLineEdit;
class IorLineEdit;
class LaunchDistanceEdit;
class LineEdit;

/**
 * The header of one trace as a form: acquisition settings, identifiers,
 * fibre parameters, locations, comment and instrument identity. Each field
 * is one header property row of the trace list model (below the trace's
 * header root), filled from the row's edit data by a vertical widget
 * mapper; the editable fields are written back when their editor loses the
 * focus, or all at once by commitData() after an edit.
 *
 * The form follows the current index of its selection model and keeps the
 * user's row when another trace is shown. A change of any header row of the
 * shown trace refills the form and drops edits not written yet; the
 * timestamp, mainframe and module fields are built from two rows each.
 * With no trace every field is empty, also once the shown trace has left
 * the model.
 *
 * setModel() makes a selection model of the view's own for each model.
 */
class TESSARY_EXPORT TraceHeaderView : public QWidget
{
    Q_OBJECT

public:
    explicit TraceHeaderView(QWidget* parent = nullptr);
    ~TraceHeaderView() override;

    void setModel(Corvane::TraceListModel* model);
    Corvane::TraceListModel* model() const;
    /// Connects the new one's current changes; the old one's connections go.
    void setSelectionModel(QItemSelectionModel* selectionModel);
    QItemSelectionModel* selectionModel() const { return m_selectionModel; }
    void setCurrentIndex(const QModelIndex& index);
    QModelIndex currentIndex() const;

    /// The shown trace's row, or an invalid index.
    QModelIndex traceIndex() const;
    QModelIndex headerRoot() const { return m_headerRoot; }

    /// Stored trimmed; the timestamp takes them at the next refill.
    void setDateFormat(const QString& format);
    QString dateFormat() const { return m_dateFormat; }
    void setTimeFormat(const QString& format);
    QString timeFormat() const { return m_timeFormat; }

    /// Fills every field again from the model, or empties the form.
    void updateWidgets();
    /// After an edit: writes every mapped field to its row.
    void commitData();
    bool isModified() const { return m_modified; }

    IntegerNumericLineEdit* fiberIdEdit() const { return m_fiberId; }
    IntegerNumericLineEdit* cableIdEdit() const { return m_cableId; }
    IorLineEdit* iorEdit() const { return m_ior; }
    BackscatterLineEdit* backscatterEdit() const { return m_backscatter; }
    LaunchDistanceEdit* launchOffsetEdit() const { return m_launchOffset; }
    HelixFactorEdit* helixFactorEdit() const { return m_helixFactor; }
    LineEdit* fromLocationEdit() const { return m_fromLocation; }
    LineEdit* toLocationEdit() const { return m_toLocation; }
    LineEdit* deviceNotesEdit() const { return m_deviceNotes; }
    LineEdit* commentEdit() const { return m_comment; }

public slots:
    void setTraceIndex(const QModelIndex& traceIndex);
    void currentChanged(const QModelIndex& current, const QModelIndex& previous);
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void markModified();
    void markUnmodified();

private slots:
    void clearIfTraceGone();

private:
    struct Field
    {
        const char* row;
        QWidget* widget;
        const char* property; ///< empty: the widget's user property
    };

    QLabel* addValueLabel(const QString& name);
    void addCaption(QGridLayout* grid, const QString& text, int row, int column);
    void addLine(QGridLayout* grid, int row);
    void mapModelToWidgets();
    /// Refills the fields from the model and remembers what they show.
    void revertFields();
    void clearWidgets();
    void updateTimestamp();
    void updateRange();
    void updateMainframe();
    void updateModule();
    QString identity(const char* modelRow, const char* serialRow) const;
    QString displayText(const char* row) const;
    QWidget* widgetOfRow(int row) const;

    QPointer<Corvane::TraceListModel> m_model;
    QPointer<QItemSelectionModel> m_selectionModel;
    QDataWidgetMapper* m_mapper;
    QPersistentModelIndex m_headerRoot;
    QString m_dateFormat = QStringLiteral("M/d/yy");
    QString m_timeFormat = QStringLiteral("h:mm ap");

    QLabel* m_dateTime;
    QLabel* m_wavelength;
    QLabel* m_pulseWidth;
    QLabel* m_range;
    QLabel* m_resolution;
    QLabel* m_duration;
    QLabel* m_accumulationCount;
    QLabel* m_fiberType;
    IntegerNumericLineEdit* m_fiberId;
    IntegerNumericLineEdit* m_cableId;
    IorLineEdit* m_ior;
    BackscatterLineEdit* m_backscatter;
    HelixFactorEdit* m_helixFactor;
    LaunchDistanceEdit* m_launchOffset;
    LineEdit* m_fromLocation;
    LineEdit* m_toLocation;
    LineEdit* m_comment;
    QLabel* m_manufacturer;
    QLabel* m_softwareRevision;
    QLabel* m_mainframe;
    QLabel* m_module;
    LineEdit* m_deviceNotes;
    QList<Field> m_fields;
    bool m_modified = false;
    bool m_showing = false; ///< the fields hold a trace's header
    bool m_committing = false; ///< the form is writing its fields to the model
    /// The text each editable field showed when last filled from the model.
    QHash<QWidget*, QString> m_shownTexts;
};

} // namespace Tessary
