/*
 * Holds a whole keyboard run inside openEditor(), which returns only after the dialog is done. The
 * dialog's text is the editor's value: setEditorValue() fills it and editorValue() reads it back.
 * m_dialog stays set through closed() and the commit, because slots such as LineEdit's still query
 * it there.
 */
#include "tessary/lib/ui/editor/KeyboardEditor.h"

#include "tessary/lib/ui/dialog/KeyboardDialog.h"

#include "corvane/lib/core/Log.h"

namespace Tessary {

KeyboardEditor::KeyboardEditor(QWidget* widget, Corvane::EditorEventMapper* mapper)
    : PropertyEditor(widget, mapper), m_keyboardName(QStringLiteral("default"))
{
}

KeyboardEditor::~KeyboardEditor() = default;

bool KeyboardEditor::textWasEdited() const
{
    return m_dialog && m_dialog->text() != m_openingText;
}

void KeyboardEditor::setEditorValue(const QVariant& value)
{
    if (m_dialog)
        m_dialog->setText(value.toString());
}

QVariant KeyboardEditor::editorValue() const
{
    return m_dialog ? QVariant(m_dialog->text()) : QVariant();
}

KeyboardDialog* KeyboardEditor::createDialog()
{
    auto* dialog = new KeyboardDialog(m_keyboardName);
    if (dialog->keyboard())
        return dialog;
    // The null result makes openEditor() stop before opened(), so an unknown name changes nothing
    // in the widget.
    dialog->deleteLater();
    CLOG(WARNING, "ui") << "keyboard" << qUtf8Printable(m_keyboardName) << "does not exisit";
    return nullptr;
}

bool KeyboardEditor::openEditor()
{
    m_dialog = createDialog();
    if (!m_dialog)
        return false;
    update();
    // Taken after update(), so that filling the dialog does not count as an edit. A text changed
    // from 12 to 15 and back to 12 counts as unedited.
    m_openingText = m_dialog ? m_dialog->text() : QString();
    setIsOpen(true);
    emit opened();
    const QPointer<KeyboardEditor> self(this);
    if (m_dialog)
        m_dialog->popup();
    // The edited widget, and this editor with it, may be gone by now.
    if (!self)
        return false;
    setIsOpen(false);
    emit closed();
    if (m_dialog && m_dialog->isAccepted())
        commit();
    if (m_dialog)
        m_dialog->deleteLater();
    m_dialog = nullptr;
    m_openingText.clear();
    return false;
}

bool KeyboardEditor::closeEditor()
{
    if (m_dialog)
        m_dialog->cancel();
    return true;
}

} // namespace Tessary
