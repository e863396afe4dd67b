/*
 * Translates widget events into editor commands: a mapper looks at an event, and openOrClose()
 * picks the command from the editor's open state. The subclasses add a signal connection for line
 * edits and mouse presses for line views, and the factory picks among them by widget class.
 */
#include "EditorEventMapper.h"

#include "AbstractEditor.h"
#include "LineView.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Corvane {

EditorEventMapper::EditorEventMapper(QObject* parent)
    : QObject(parent)
{
}

EditorEventMapper::~EditorEventMapper() = default;

void EditorEventMapper::setEditor(AbstractEditor* editor)
{
    Q_UNUSED(editor)
}

int EditorEventMapper::openOrClose(QEvent* event, const AbstractEditor* editor)
{
    event->accept();
    // Without an editor the answer is EditorOpen, as for a closed one.
    return editor && editor->isOpen() ? EditorClose : EditorOpen;
}

int EditorEventMapper::map(QEvent* event, const AbstractEditor* editor) const
{
    // The type test must come first, as only a key event may be cast to QKeyEvent.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
        return openOrClose(event, editor);
    return EditorNoCommand;
}

LineEditEditorMapper::LineEditEditorMapper(QObject* parent)
    : EditorEventMapper(parent)
{
}

LineEditEditorMapper::~LineEditEditorMapper() = default;

void LineEditEditorMapper::setEditor(AbstractEditor* editor)
{
    // Signal to signal, so listeners of the line edit learn of a commit. Nothing is connected for
    // a null editor or another widget class.
    if (auto* lineEdit = qobject_cast<QLineEdit*>(editor ? editor->widget() : nullptr))
        connect(editor, SIGNAL(committed()), lineEdit, SIGNAL(editingFinished()));
}

LineViewEditorMapper::LineViewEditorMapper(QObject* parent)
    : EditorEventMapper(parent)
{
}

LineViewEditorMapper::~LineViewEditorMapper() = default;

int LineViewEditorMapper::map(QEvent* event, const AbstractEditor* editor) const
{
    if (event->type() == QEvent::MouseButtonPress)
        return openOrClose(event, editor);
    return EditorEventMapper::map(event, editor);
}

EditorEventMapperFactory::EditorEventMapperFactory() = default;

EditorEventMapperFactory::~EditorEventMapperFactory() = default;

EditorEventMapper* EditorEventMapperFactory::create(QWidget* widget)
{
    if (qobject_cast<QLineEdit*>(widget))
        return new LineEditEditorMapper;
    if (qobject_cast<LineView*>(widget))
        return new LineViewEditorMapper;
    // The caller takes over the new mapper, which has no parent to delete it.
    return new EditorEventMapper;
}

} // namespace Corvane
