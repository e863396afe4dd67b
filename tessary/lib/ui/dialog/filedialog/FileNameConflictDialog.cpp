/*
 * Puts the question about a taken name on screen: a message, an editable name and one key for each
 * enabled resolution. The constructor or setFileName() supplies the name, setup() builds keys and
 * layout, and updateAcceptAction() tests the name again after each change. Both ways out record
 * the resolution before the dialog closes: accept() for a new name, resolve() for the other keys.
 * Resolutions have to be switched off before setup(), which reads the set to decide which keys to
 * add.
 */
#include "tessary/lib/ui/dialog/filedialog/FileNameConflictDialog.h"

#include "tessary/lib/ui/TessaryUi.h"
#include "tessary/lib/ui/dialog/KeyboardDialog.h"
#include "tessary/lib/ui/editor/KeyboardEditor.h"
#include "tessary/lib/ui/widget/LineEdit.h"

#include "corvane/lib/core/FileNameCodec.h"
#include "corvane/lib/ui/ActionTable.h"
#include "corvane/lib/ui/MessageBoxWidget.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>

namespace Tessary {

namespace {

// Trimming serves the test only: " .. " is refused just as ".." is, while "a..b" passes because
// whole names are compared.
bool usableName(const QString& text)
{
    const QString name = text.trimmed();
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/'));
}

} // namespace

FileNameConflictDialog::FileNameConflictDialog()
    : Dialog(AcceptCancel)
    , m_message(new Corvane::MessageBoxWidget(this))
    , m_nameEdit(new LineEdit(this))
{
}

FileNameConflictDialog::FileNameConflictDialog(const QString& fileName)
    : FileNameConflictDialog()
{
    setFileName(fileName);
}

FileNameConflictDialog::~FileNameConflictDialog() = default;

void FileNameConflictDialog::setFileName(const QString& name)
{
    // Stored before the edit is filled: once setup() has connected textChanged, setText() runs
    // updateAcceptAction(), which compares with m_fileName and has to find the two equal.
    m_fileName = name;
    m_message->setText(name.isEmpty()
                           ? QStringLiteral("File already exists.\nAre you sure that you want to overwrite this file?")
                           : Corvane::displayedFileName(name)
                                 + QStringLiteral(" already exists.\nEnter a new file name."));
    m_nameEdit->setText(name);
    // The cursor goes before the last dot, so typing extends the base name: in "trace.sor" the dot
    // is at 5 and new text lands after "trace".
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        m_nameEdit->setCursorPosition(dot);
    if (QAction* action = acceptAction())
        action->setEnabled(false);
}

void FileNameConflictDialog::setResolutionEnabled(Resolution resolution, bool enabled)
{
    if (enabled)
        m_disabled.remove(resolution);
    else
        m_disabled.insert(resolution);
}

void FileNameConflictDialog::setup()
{
    Dialog::setup();
    setContentsMargins(4, 4, 4, 4);
    if (QAction* action = cancelAction())
        action->setVisible(isResolutionEnabled(Cancel));
    Corvane::ActionTable* table = actions(0);
    if (isResolutionEnabled(Overwrite))
        table->append(0, QStringLiteral("Overwrite"), this, SLOT(overwrite()));
    if (isResolutionEnabled(OverwriteAll))
        table->append(0, QStringLiteral("Overwrite All"), this, SLOT(overwriteAll()));
    if (isResolutionEnabled(Skip))
        table->append(0, QStringLiteral("Skip"), this, SLOT(skip()));
    if (isResolutionEnabled(SkipAll))
        table->append(0, QStringLiteral("Skip All"), this, SLOT(skipAll()));
    m_nameEdit->setReadOnly(!isResolutionEnabled(Rename));
    connect(m_nameEdit, SIGNAL(textEdited(QString)), this, SLOT(updateAcceptAction(QString)));
    connect(m_nameEdit, SIGNAL(textChanged(QString)), this, SLOT(updateAcceptAction(QString)));
    m_message->setIconType(QMessageBox::Critical);
    m_message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_message, 0, 0, 1, 2);
    grid->addWidget(TessaryUi::createLabel(QStringLiteral("File Name:")), 1, 0);
    grid->addWidget(m_nameEdit, 1, 1);
    // A name given to the constructor was set before the signals were connected, so the first
    // state of the key is worked out here.
    updateAcceptAction(m_nameEdit->text());
}

void FileNameConflictDialog::activate()
{
    Dialog::activate();
    resize(420, 120);
}

void FileNameConflictDialog::updateAcceptAction(const QString& newFileName)
{
    if (QAction* action = acceptAction())
        action->setEnabled(isResolutionEnabled(Rename) && newFileName != m_fileName && usableName(newFileName));
}

void FileNameConflictDialog::accept()
{
    // Return reaches accept() also while the key is disabled.
    QAction* action = acceptAction();
    if (action && !action->isEnabled())
        return;
    m_resolution = Rename;
    // From here fileName() gives the new name; the other resolutions leave the old one in place.
    m_fileName = m_nameEdit->text();
    Dialog::accept();
}

// Calls Dialog::accept() and not the override, which returns early while the Accept key is
// disabled, as it is for an unchanged name, and would otherwise record Rename over the chosen
// resolution.
void FileNameConflictDialog::resolve(Resolution resolution)
{
    m_resolution = resolution;
    Dialog::accept();
}

void FileNameConflictDialog::overwrite()
{
    resolve(Overwrite);
}

void FileNameConflictDialog::overwriteAll()
{
    resolve(OverwriteAll);
}

void FileNameConflictDialog::skip()
{
    resolve(Skip);
}

void FileNameConflictDialog::skipAll()
{
    resolve(SkipAll);
}

} // namespace Tessary
