/*
 * Keeps an editor widget and one bound property of an edited widget in step. `updateEditor()`
 * reads the bound property and pushes the value into the editor widget. `commitEditor()` goes the
 * other way, but writes only after `acceptsWidgetValue()` has tried the conversion. Either side
 * falls back to its class's USER property, and a missing widget or unusable property turns reads
 * into invalid variants and writes into no-ops.
 */
#include "corvane/lib/ui/editor/PropertyEditor.h"

#include "corvane/lib/core/Log.h"

#include <QWidget>

namespace Corvane {

PropertyEditor::PropertyEditor(QWidget* widget, EditorEventMapper* mapper)
    : AbstractEditor(widget, mapper)
{
    if (widget)
        m_widgetProperty = widget->metaObject()->userProperty();
}

PropertyEditor::~PropertyEditor() = default;

QString PropertyEditor::editorProperty() const
{
    // The null pointer is what marks "use the USER property", so it comes back as a null string.
    return m_editorProperty ? QString::fromLatin1(m_editorProperty) : QString();
}

void PropertyEditor::setWidgetProperty(const QString& name)
{
    const QMetaObject* meta = widget() ? widget()->metaObject() : nullptr;
    const int index = meta ? meta->indexOfProperty(name.toLatin1().constData()) : -1;
    // A failed lookup drops the earlier binding too: later reads give an invalid variant and
    // commits are refused until a valid name is set.
    m_widgetProperty = index >= 0 ? meta->property(index) : QMetaProperty();
    if (!m_widgetProperty.isReadable()) {
        CLOG(WARNING, "ui") << static_cast<const void*>(this) << "setWidgetProperty: "
                            << static_cast<const void*>(widget()) << "does not have property"
                            << qUtf8Printable(name);
    }
}

QString PropertyEditor::widgetProperty() const
{
    return m_widgetProperty.isReadable() ? QString::fromLatin1(m_widgetProperty.name()) : QString();
}

bool PropertyEditor::acceptsWidgetValue(const QVariant& value) const
{
    if (!value.isValid() || !widget() || !m_widgetProperty.isWritable())
        return false;
    // `convert()` changes the variant in place, so the trial runs on a copy. For an int property
    // the string "12" passes and "abc" fails.
    QVariant converted = value;
    return converted.convert(m_widgetProperty.userType());
}

void PropertyEditor::setWidgetValue(const QVariant& value)
{
    if (!widget() || !m_widgetProperty.isReadable())
        return;
    m_widgetProperty.write(widget(), value);
}

QVariant PropertyEditor::widgetValue() const
{
    if (!widget() || !m_widgetProperty.isReadable())
        return QVariant();
    return m_widgetProperty.read(widget());
}

void PropertyEditor::setEditorValue(const QVariant& value)
{
    if (!m_editor)
        return;
    if (m_editorProperty) {
        m_editor->setProperty(m_editorProperty, value);
        return;
    }
    // Looked up on each call, so `setEditor()` can swap in a widget of another class without
    // refreshing anything here.
    const QMetaProperty user = m_editor->metaObject()->userProperty();
    if (user.isReadable())
        user.write(m_editor, value);
}

QVariant PropertyEditor::editorValue() const
{
    if (!m_editor)
        return QVariant();
    if (m_editorProperty)
        return m_editor->property(m_editorProperty);
    const QMetaProperty user = m_editor->metaObject()->userProperty();
    return user.isReadable() ? user.read(m_editor) : QVariant();
}

bool PropertyEditor::updateEditor()
{
    setEditorValue(widgetValue());
    return true;
}

bool PropertyEditor::commitEditor()
{
    const QVariant value = editorValue();
    if (!acceptsWidgetValue(value)) {
        // Qt 5 would write a value that does not convert as the type's
        // empty value; the widget keeps its own instead.
        CLOG(WARNING, "ui") << "FAILED to commit" << qUtf8Printable(value.toString()) << "into property"
                            << (m_widgetProperty.isValid() ? m_widgetProperty.name() : "(none)");
        return false;
    }
    // The check above converted its own copy, so the value is converted again here to hand
    // `write()` the property's exact type.
    QVariant converted = value;
    converted.convert(m_widgetProperty.userType());
    return m_widgetProperty.write(widget(), converted);
}

bool PropertyEditor::openEditor()
{
    if (widget())
        widget()->setVisible(true);
    return true;
}

bool PropertyEditor::closeEditor()
{
    if (widget())
        widget()->setVisible(false);
    return true;
}

} // namespace Corvane
