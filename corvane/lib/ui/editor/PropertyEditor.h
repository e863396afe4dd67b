#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/ui/AbstractEditor.h"

#include <QMetaProperty>
#include <QVariant>

namespace Corvane {

/**
 * An editor that ties one property of the edited widget to a value held by
 * an editor widget: update() copies the widget's property into the editor
 * widget, commit() copies the editor widget's value back. Both sides use
 * the class's USER property unless a name is given (a line edit's text, a
 * spin box's value).
 *
 * A commit writes only a value the bound property takes: without an editor
 * value, without a bound property, or with a value that does not convert to
 * the property's type (letters for a spin box's value) nothing is written,
 * committed() is not emitted and a warning goes to "ui".
 *
 * The editor property name is not copied: callers pass string literals.
 */
class CORVANE_EXPORT PropertyEditor : public AbstractEditor
{
    Q_OBJECT

public:
    PropertyEditor(QWidget* widget, EditorEventMapper* mapper = nullptr);
    ~PropertyEditor() override;

    void setEditor(QWidget* editor) { m_editor = editor; }
    QWidget* editor() const { return m_editor; }
    void setEditorProperty(const char* name) { m_editorProperty = name; }
    /// A null string while the USER property is used.
    QString editorProperty() const;

    /// Binds to the edited widget's property @p name; one the class does
    /// not have binds nothing and is warned about.
    void setWidgetProperty(const QString& name);
    /// The bound property's name; empty when nothing readable is bound.
    QString widgetProperty() const;
    void setWidgetValue(const QVariant& value);
    QVariant widgetValue() const;
    /// Whether the bound property would take @p value.
    bool acceptsWidgetValue(const QVariant& value) const;

    virtual void setEditorValue(const QVariant& value);
    virtual QVariant editorValue() const;

protected slots:
    bool updateEditor() override;
    bool commitEditor() override;
    bool openEditor() override;
    bool closeEditor() override;

private:
    QWidget* m_editor = nullptr;
    QMetaProperty m_widgetProperty;
    const char* m_editorProperty = nullptr;
};

} // namespace Corvane
