#pragma once
// Thread: GUI thread.

namespace Corvane {
namespace Editor {

/**
 * Attaches an editor of type @p EditorType to @p widget, without an event
 * mapper of the caller's (the editor makes its own), and returns it. The
 * editor is the widget's QObject child and dies with it.
 */
template <class EditorType, class WidgetType>
EditorType* attach(WidgetType widget)
{
    return widget ? new EditorType(widget) : nullptr;
}

} // namespace Editor
} // namespace Corvane
