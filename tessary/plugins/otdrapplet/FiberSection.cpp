/*
 * Connects the widgets of the fibre page with the OTDR applet and its item model. The update
 * methods read from the applet into the widgets, the commit methods write a user's choice back,
 * and refresh() runs all the updates after giving the views their models. The chosen fibre is a
 * row of a tree-shaped list: one column names it and another holds its parameters as child rows,
 * which the table shows through a proxy model. setup() has to come first, as it creates the
 * layout, the mode list and the connections.
 */
#include "tessary/plugins/otdrapplet/FiberSection.h"

#include "tessary/lib/ui/editor/ItemViewEditor.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/fiberbox/FiberLineEdits.h"
#include "tessary/lib/ui/widget/fiberbox/FiberListView.h"
#include "tessary/lib/ui/widget/fiberbox/FiberParametersTable.h"

#include "corvane/lib/applet/otdr/AbstractOtdrApplet.h"
#include "corvane/lib/applet/otdr/OtdrAppletModel.h"
#include "corvane/lib/core/Measurement.h"
#include "corvane/lib/trace/FiberListModel.h"
#include "corvane/lib/ui/LineView.h"
#include "corvane/lib/ui/editor/Editor.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QStringListModel>

namespace Tessary {

namespace {

const int TypeColumn = 1;
// The cell in this column is the parent of the fibre's parameter rows, so it becomes the root of
// the parameters table.
const int ParametersColumn = 5;
// The unit the applet's launch distance is converted from and to; also the display unit until
// setDistanceUnits() is called.
const QString Kilometres = QStringLiteral("km");

} // namespace

FiberSection::FiberSection(OtdrGroupScreen* screen)
    : OtdrSettingsSection(QStringLiteral("Fiber"), screen)
    , m_modeView(new Corvane::LineView(this))
    , m_launchDistanceEdit(new LaunchDistanceEdit(this))
    , m_helixFactorEdit(new HelixFactorEdit(this))
    , m_fiberView(new FiberLineView(this))
    , m_parametersModel(new Corvane::FiberParametersTableModel(this))
    , m_parametersTable(new FiberParametersTable(this))
    , m_distanceUnits(Kilometres)
{
    setObjectName(QStringLiteral("fiberSection"));
    m_modeView->setObjectName(QStringLiteral("modeView"));
    m_launchDistanceEdit->setObjectName(QStringLiteral("launchDistanceEdit"));
    m_helixFactorEdit->setObjectName(QStringLiteral("helixFactorEdit"));
    m_fiberView->setObjectName(QStringLiteral("fiberView"));
    m_parametersTable->setObjectName(QStringLiteral("parametersTable"));
}

FiberSection::~FiberSection() = default;

void FiberSection::setup()
{
    // Built once: the settings screen sets its sections up again when it is
    // installed again after an uninstall, and teardown keeps them.
    if (layout())
        return;
    auto* grid = new QGridLayout(this);
    int row = -1;
    int column = 0;
    startNewRow(row, column);
    m_modeLabel = createLabel(QStringLiteral("Mode:"));
    grid->addWidget(m_modeLabel, row, 0);
    grid->addWidget(m_modeView, row, 1, 1, 3);
    startNewRow(row, column);
    grid->addWidget(createLabel(QStringLiteral("Fiber:")), row, 0);
    grid->addWidget(m_fiberView, row, 1, 1, 3);
    startNewRow(row, column);
    grid->addWidget(m_parametersTable, row, 0, 1, 4);
    grid->setRowStretch(row, 0);
    startNewRow(row, column);
    grid->addWidget(createLabel(QStringLiteral("Launch Box:")), row, 0);
    grid->addWidget(m_launchDistanceEdit, row, 1);
    grid->addWidget(createLabel(QStringLiteral("Helix Factor:")), row, 2);
    grid->addWidget(m_helixFactorEdit, row, 3);
    startNewRow(row, column);
    grid->setRowStretch(row, 1000);
    m_parametersTable->setMinimumHeight(0);

    // The order matters: a row number is used as the value of Corvane::FiberMode, in
    // updateFiberMode() and back in commitFiberMode().
    m_modes = new QStringListModel({QStringLiteral("Singlemode"), QStringLiteral("Multimode")}, this);
    m_modeView->setModel(m_modes);
    if (ListViewEditor* editor = Corvane::Editor::attach<ListViewEditor>(m_modeView))
        editor->view()->setMinimumWidth(200);

    m_parametersTable->setModel(m_parametersModel);
    m_parametersTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_parametersTable->horizontalHeader()->setSectionsMovable(false);
    m_parametersTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_parametersTable->verticalHeader()->setSectionsMovable(false);
    // The table cannot be scrolled by bars and does not fit its height by itself, so
    // adjustHeight() has to be called whenever its rows may have changed.
    m_parametersTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_parametersTable->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_parametersTable->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_parametersTable->setAutoAdjustHeight(false);

    connect(m_modeView, SIGNAL(activated(QModelIndex)), this, SLOT(commitFiberMode()));
    // Connected before updateFiberParameters(), and Qt calls the slots in that order: the
    // parameters are read from the applet model's fibre, which commitFiber() has to set first.
    connect(m_fiberView, SIGNAL(activated(QModelIndex)), this, SLOT(commitFiber()));
    connect(m_fiberView, SIGNAL(activated(QModelIndex)), this, SLOT(updateFiberParameters()));
    connect(m_launchDistanceEdit, SIGNAL(editingFinished()), this, SLOT(commitLaunchDistance()));
    connect(m_helixFactorEdit, SIGNAL(editingFinished()), this, SLOT(commitHelixFactor()));
    setFocusProxy(m_modeView);
}

void FiberSection::refresh()
{
    Corvane::OtdrAppletModel* appletModel = model();
    Corvane::FiberListModel* fibers = appletModel ? appletModel->fibers() : nullptr;
    // The models go in before the updates below, which set a current index in the view and map an
    // index through the parameters model. Without an applet model both get a null model.
    m_fiberView->setModel(fibers);
    m_parametersModel->setSourceModel(fibers);
    // These wavelengths are a starting value; updateFiberParameters() replaces them with the
    // fibre's own when a listed fibre is chosen.
    if (Corvane::AbstractOtdrApplet* otdr = applet())
        m_parametersModel->setWavelengths(otdr->wavelengths());
    updateFiberMode();
    updateLaunchDistance();
    updateHelixFactor();
    updateFiber();
    updateFiberParameters();
}

void FiberSection::activate()
{
    m_parametersTable->adjustHeight();
}

// Only the display changes. The field is filled again from the applet's value, so a number typed
// but not yet committed is replaced rather than read in the wrong unit.
void FiberSection::setDistanceUnits(const QString& distanceUnits)
{
    m_distanceUnits = distanceUnits;
    updateLaunchDistance();
}

void FiberSection::updateFiberMode()
{
    Corvane::AbstractOtdrApplet* otdr = applet();
    if (!otdr)
        return;
    const bool both = otdr->installedFiberModes().size() > 1;
    m_modeView->setVisible(both);
    if (m_modeLabel)
        m_modeLabel->setVisible(both);
    // With a single mode the mode view is hidden and cannot take the focus, so the fibre view
    // receives it for the page.
    if (both)
        setFocusProxy(m_modeView);
    else
        setFocusProxy(m_fiberView);
    const Corvane::FiberMode mode = otdr->fiberMode();
    // Any other mode leaves the selection as it is. The model is still null when this runs before
    // setup().
    if ((mode == Corvane::Singlemode || mode == Corvane::Multimode) && m_modeView->model())
        m_modeView->setCurrentIndex(m_modeView->model()->index(int(mode), 0));
}

void FiberSection::commitFiberMode()
{
    Corvane::AbstractOtdrApplet* otdr = applet();
    const QModelIndex current = m_modeView->currentIndex();
    if (!otdr || !current.isValid())
        return;
    // The check keeps the cast below to the two modes that the list offers.
    if (current.row() == Corvane::Singlemode || current.row() == Corvane::Multimode)
        otdr->setFiberMode(Corvane::FiberMode(current.row()));
}

void FiberSection::updateLaunchDistance()
{
    m_launchDistanceEdit->setSuffix(m_distanceUnits);
    // With metres as the display unit, 0.5 km from the applet is shown as 500;
    // commitLaunchDistance() applies the opposite factor, so 500 is stored as 0.5 again.
    if (Corvane::AbstractOtdrApplet* otdr = applet())
        m_launchDistanceEdit->setValue(otdr->launchDistance()
                                       * Corvane::Measurement::conversionFactor(Kilometres, m_distanceUnits));
}

void FiberSection::commitLaunchDistance()
{
    if (Corvane::AbstractOtdrApplet* otdr = applet())
        otdr->setLaunchDistance(m_launchDistanceEdit->value()
                                * Corvane::Measurement::conversionFactor(m_distanceUnits, Kilometres));
}

void FiberSection::updateHelixFactor()
{
    // The applet holds a fraction and the field shows percent: 0.02 appears as 2.
    if (Corvane::AbstractOtdrApplet* otdr = applet())
        m_helixFactorEdit->setValue(otdr->helixFactor() * 100.0f);
}

void FiberSection::commitHelixFactor()
{
    Corvane::AbstractOtdrApplet* otdr = applet();
    // Leaving the field without an edit writes nothing, so a value rounded for display cannot
    // replace the applet's more exact one. Input that is not acceptable is dropped and the
    // applet's value shown again.
    if (otdr && m_helixFactorEdit->isModified()) {
        if (m_helixFactorEdit->hasAcceptableInput())
            otdr->setHelixFactor(float(double(m_helixFactorEdit->value()) * 0.01));
        else
            updateHelixFactor();
    }
    // Cleared on every path, so the next editingFinished() without a new edit is not taken for a
    // change.
    m_helixFactorEdit->setModified(false);
}

void FiberSection::updateFiber()
{
    Corvane::OtdrAppletModel* appletModel = model();
    const QModelIndex fiber = appletModel ? appletModel->fiber() : QModelIndex();
    // The applet model's index may lie in any column, so it is moved to the type column of its
    // row. An invalid index clears the selection.
    m_fiberView->setCurrentIndex(fiber.isValid() ? fiber.sibling(fiber.row(), TypeColumn) : QModelIndex());
    // A fibre the list does not hold is still the one the tests use: the
    // field names it.
    QString unlisted;
    const Corvane::FiberListModel* fibers = appletModel ? appletModel->fibers() : nullptr;
    const Corvane::AbstractOtdrApplet* otdr = applet();
    // Needs both the list, for its display template, and an applet whose fibre has a type. In all
    // other cases the text stays empty, and passing it on removes a name shown earlier.
    if (!fiber.isValid() && fibers && otdr && !otdr->fiber().type().isEmpty())
        unlisted = otdr->fiber().toString(fibers->fiberDisplayRoleTemplate());
    m_fiberView->setUnlistedText(unlisted);
    m_fiberView->setFocus(Qt::OtherFocusReason);
}

void FiberSection::commitFiber()
{
    if (Corvane::OtdrAppletModel* appletModel = model())
        appletModel->setFiber(m_fiberView->currentIndex());
}

// Goes from the fibre's row to its parameters cell and from there to the first child row, column
// 1. Each step yields an invalid index if the one before is invalid, so without a fibre the table
// ends up disabled and hidden.
void FiberSection::updateFiberParameters()
{
    Corvane::OtdrAppletModel* appletModel = model();
    const QModelIndex fiber = appletModel ? appletModel->fiber() : QModelIndex();
    const QModelIndex parameters = fiber.isValid() ? fiber.sibling(fiber.row(), ParametersColumn) : QModelIndex();
    const QModelIndex firstIor =
        parameters.isValid() ? parameters.model()->index(0, 1, parameters) : QModelIndex();
    // The first row's cell decides for the whole table: if the list marks it as not enabled, none
    // of the parameters can be edited.
    m_parametersTable->setEnabled(firstIor.isValid() && (firstIor.flags() & Qt::ItemIsEnabled));
    // Each row is one of the fibre's own wavelengths: the captions follow
    // the fibre shown, whatever wavelengths the module tests at.
    const Corvane::FiberListModel* fibers = appletModel ? appletModel->fibers() : nullptr;
    // at() is asked only for an index that belongs to the current list; one from another model
    // keeps the wavelengths already set.
    if (fibers && fiber.isValid() && fiber.model() == fibers)
        m_parametersModel->setWavelengths(fibers->at(fiber).wavelengths());
    m_parametersTable->setRootIndex(m_parametersModel->mapFromSource(parameters));
    // Without a listed fibre the table's root would be the list itself, its
    // rows the fibres: nothing to show.
    m_parametersTable->setVisible(parameters.isValid());
    // Comes last, once the wavelengths and the root that determine the rows are in place.
    m_parametersTable->adjustHeight();
}

} // namespace Tessary
