#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include "corvane/lib/ui/editor/PropertyEditor.h"

#include <QPointer>

namespace Tessary {

class KeyboardDialog;

/**
 * Edits a widget's USER property (a line edit's text, a spin box's value) on
 * an on-screen keyboard: opening the editor runs a keyboard dialog on the
 * named keyboard ("default" unless set) filled with the widget's value, and
 * an accepted dialog writes the typed text back.
 *
 * One run emits updated(), opened(), closed() and, when accepted and the
 * property takes the text, committed(). Between opened() and the end of
 * the run dialog() is the dialog, for the owner to configure its keyboard.
 */
class TESSARY_EXPORT KeyboardEditor : public Corvane::PropertyEditor
{
    Q_OBJECT

public:
    KeyboardEditor(QWidget* widget, Corvane::EditorEventMapper* mapper = nullptr);
    ~KeyboardEditor() override;

    void setKeyboard(const QString& name) { m_keyboardName = name; }
    QString keyboard() const { return m_keyboardName; }
    KeyboardDialog* dialog() const { return m_dialog; }
    /// During a run: whether the dialog's text differs from the one it
    /// was opened with.
    bool textWasEdited() const;

    void setEditorValue(const QVariant& value) override;
    QVariant editorValue() const override;

protected slots:
    bool openEditor() override;
    bool closeEditor() override;

protected:
    /// A dialog on the keyboard name; null (with a warning on "ui") when the
    /// registry has no such keyboard.
    virtual KeyboardDialog* createDialog();

private:
    QPointer<KeyboardDialog> m_dialog;
    QString m_keyboardName;
    QString m_openingText;
};

} // namespace Tessary
