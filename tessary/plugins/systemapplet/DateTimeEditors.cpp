#include "tessary/plugins/systemapplet/DateTimeEditors.h"

#include "tessary/plugins/systemapplet/DateTimeDialogs.h"

#include <functional>

namespace Tessary {

namespace {

/**
 * One run of a dialog editor: the dialog becomes the editor widget and gets
 * the widget's value, the editor is open while @p show runs the dialog, and
 * an accepted dialog commits. The dialog is gone when this returns. False
 * always, so that the editor base does not announce the opening again.
 */
template<typename DialogType>
bool runDialog(Corvane::PropertyEditor* editor, QPointer<DialogType>& slot,
               const std::function<void(DialogType*)>& show)
{
    const QPointer<DialogType> dialog(new DialogType);
    slot = dialog;
    editor->setEditor(dialog);
    editor->update();
    const QPointer<Corvane::PropertyEditor> self(editor);
    editor->setIsOpen(true);
    emit editor->opened();
    show(dialog);
    // The edited widget, and the editor with it, may be gone by now.
    if (!self) {
        delete dialog.data();
        return false;
    }
    editor->setIsOpen(false);
    emit editor->closed();
    if (slot && slot->isAccepted())
        editor->commit();
    editor->setEditor(nullptr);
    delete slot.data();
    slot = nullptr;
    return false;
}

} // namespace

CalendarEditor::CalendarEditor(QWidget* widget, Corvane::EditorEventMapper* mapper)
    : PropertyEditor(widget, mapper)
{
}

CalendarEditor::~CalendarEditor() = default;

void CalendarEditor::setTitle(const QString& title)
{
    // A field without a title of its own leaves the dialog's.
    if (m_dialog && !title.isEmpty())
        m_dialog->setTitle(title);
}

bool CalendarEditor::openEditor()
{
    return runDialog<CalendarDialog>(this, m_dialog, [](CalendarDialog* dialog) { dialog->exec(); });
}

bool CalendarEditor::closeEditor()
{
    if (m_dialog)
        m_dialog->cancel();
    return true;
}

TimeEditor::TimeEditor(QWidget* widget, Corvane::EditorEventMapper* mapper)
    : PropertyEditor(widget, mapper)
{
}

TimeEditor::~TimeEditor() = default;

void TimeEditor::setTitle(const QString& title)
{
    // A field without a title of its own leaves the dialog's.
    if (m_dialog && !title.isEmpty())
        m_dialog->setTitle(title);
}

void TimeEditor::setFormat(const QString& format)
{
    if (m_dialog)
        m_dialog->setFormat(format);
}

bool TimeEditor::openEditor()
{
    return runDialog<TimeDialog>(this, m_dialog, [](TimeDialog* dialog) { dialog->popup(); });
}

bool TimeEditor::closeEditor()
{
    if (m_dialog)
        m_dialog->cancel();
    return true;
}

} // namespace Tessary
