/*
 * Turns events of a widget into editor commands. The event filter passes each event to the mapper,
 * and the command it returns runs open(), close(), update() or commit(), which signal only when
 * the matching openEditor(), closeEditor(), updateEditor() or commitEditor() reports success. The
 * widget carries a pointer to its editor in a dynamic property, which editorOf() reads. detach()
 * undoes the filters and that property before the editor is deleted.
 */
#include "AbstractEditor.h"

#include "EditorEventMapper.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace Corvane {

namespace {

const char editorProxyProperty[] = "_corvane_editorProxy";

// One factory per process: the library is shared by the program and every
// plug-in, so this storage exists once.
EditorEventMapperFactory* defaultFactory()
{
    static EditorEventMapperFactory factory;
    return &factory;
}

EditorEventMapperFactory* s_factory = nullptr;

} // namespace

AbstractEditor::AbstractEditor(QWidget* widget, EditorEventMapper* mapper)
    : QObject(widget)
    , m_widget(widget)
    , m_mapper(mapper)
{
    if (!m_mapper) {
        m_mapper = eventMapperFactory()->create(widget);
        m_mapper->setParent(this);
        // Marks the factory's mapper for deletion when setEventMapper() replaces it; until then it
        // lives as a child of this editor.
        m_ownsMapper = true;
    }
    m_mapper->setEditor(this);

    auto* filter = new AbstractEditorEventFilter(this);
    m_filter = filter;
    if (widget) {
        widget->installEventFilter(filter);
        m_watched.append(widget);
        // A scroll area receives mouse and paint events through its viewport, so a filter on the
        // area alone would miss them.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            area->viewport()->installEventFilter(filter);
            m_watched.append(area->viewport());
        }
        // Stored from an AbstractEditor pointer; editorOf() must cast back to exactly that type,
        // as void* keeps no type.
        widget->setProperty(editorProxyProperty, QVariant::fromValue(static_cast<void*>(this)));
    }
}

AbstractEditor::~AbstractEditor() = default;

QWidget* AbstractEditor::widget() const
{
    return m_widget;
}

EditorEventMapper* AbstractEditor::eventMapper() const
{
    return m_mapper;
}

bool AbstractEditor::isOpen() const
{
    return m_open;
}

void AbstractEditor::setIsOpen(bool open)
{
    // Sets the flag alone: no openEditor() or closeEditor() call and no signal.
    m_open = open;
}

void AbstractEditor::setEventMapper(EditorEventMapper* mapper)
{
    // Without this return, setting the current owned mapper again would delete it and then keep
    // it.
    if (m_mapper == mapper)
        return;
    // A mapper the caller handed in is the caller's to delete.
    if (m_ownsMapper)
        delete m_mapper.data();
    m_mapper = mapper;
    m_ownsMapper = false;
}

void AbstractEditor::detach()
{
    if (m_filter) {
        for (const QPointer<QObject>& watched : qAsConst(m_watched)) {
            if (watched)
                watched->removeEventFilter(m_filter);
        }
        m_watched.clear();
        m_filter = nullptr;
    }
    // A later editor on the same widget overwrites the property; its entry must survive this
    // detach.
    if (m_widget && m_widget->property(editorProxyProperty).value<void*>() == this)
        m_widget->setProperty(editorProxyProperty, QVariant());
    // Later: detach() may run inside this editor's own slots or filter.
    deleteLater();
}

void AbstractEditor::setEventMapperFactory(EditorEventMapperFactory* factory)
{
    s_factory = factory;
}

EditorEventMapperFactory* AbstractEditor::eventMapperFactory()
{
    return s_factory ? s_factory : defaultFactory();
}

AbstractEditor* AbstractEditor::editorOf(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    return static_cast<AbstractEditor*>(widget->property(editorProxyProperty).value<void*>());
}

void AbstractEditor::open()
{
    if (m_open)
        return;
    m_open = openEditor();
    if (m_open)
        emit opened();
}

void AbstractEditor::close()
{
    if (!m_open)
        return;
    // A false result keeps the editor open and sends no signal, so close() can be tried again.
    if (closeEditor()) {
        m_open = false;
        emit closed();
    }
}

void AbstractEditor::update()
{
    if (updateEditor())
        emit updated();
}

void AbstractEditor::commit()
{
    if (commitEditor())
        emit committed();
}

AbstractEditorEventFilter::AbstractEditorEventFilter(AbstractEditor* editor)
    : QObject(editor)
    , m_editor(editor)
{
}

AbstractEditorEventFilter::~AbstractEditorEventFilter() = default;

bool AbstractEditorEventFilter::eventFilter(QObject* watched, QEvent* event)
{
    Q_UNUSED(watched)
    EditorEventMapper* mapper = m_editor->eventMapper();
    if (!mapper)
        return false;
    // The accepted flag serves as the mapper's answer: preset to true, it consumes the event
    // unless cleared. If the mapper returns EditorOpen and ignores the event, the editor opens and
    // the widget still gets the event. The earlier flag is put back on both paths.
    const bool wasAccepted = event->isAccepted();
    event->accept();
    const int command = mapper->map(event, m_editor);
    switch (command) {
    case EditorOpen:
        m_editor->open();
        break;
    case EditorClose:
        m_editor->close();
        break;
    case EditorUpdate:
        m_editor->update();
        break;
    case EditorCommit:
        m_editor->commit();
        break;
    default:
        event->setAccepted(wasAccepted);
        return false;
    }
    const bool consumed = event->isAccepted();
    event->setAccepted(wasAccepted);
    return consumed;
}

} // namespace Corvane
