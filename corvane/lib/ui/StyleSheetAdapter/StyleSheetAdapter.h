#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Corvane {

/**
 * Brings the application style sheet to an object that is no widget (a
 * graphics item, a window decoration). The adapter is a hidden widget of
 * zero size standing in the widget tree for its target; style-sheet rules
 * select it by its class, by the object name it copies from the target and
 * by dynamic properties that its subclass sets, and Qt writes their
 * qproperty- values into the adapter, which passes them on to the target's
 * property of the same name.
 *
 * Subclasses declare the properties their kind of target takes and forward
 * each written value with setPropertyFromStyleSheet(). Pen and font
 * properties are QVariant properties that read nothing (READ noValue), so
 * that Qt hands the raw value pen(...) or font(...) to the writer unconverted
 * and it becomes a QPen or QFont here:
 *
 *     Q_PROPERTY(QVariant linePen READ noValue WRITE setLinePen) Brush,
 * colour and size properties need a READ accessor of their own type: Qt
 * converts style-sheet values such as "red" only for a property whose
 * current value has that type.
 *
 * A bound target carries the dynamic property "styleSheetAdapter" pointing
 * back at its adapter; deleting the target deletes the adapter on the next
 * pass of the event loop. The adapter's "visible" property (designable, so
 * style sheets can set it) and its enabled state go to the target's
 * "visible" and "enabled"; the adapter itself never shows.
 */
class CORVANE_EXPORT StyleSheetAdapter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible DESIGNABLE true SCRIPTABLE true STORED true)
public:
    /// An unbound adapter of fixed size 0 x 0.
    explicit StyleSheetAdapter(QWidget* parent = nullptr);
    /// An adapter resized to 0 x 0, bound to @p target.
    StyleSheetAdapter(QObject* target, QWidget* parent);
    /// Sets a living target's "styleSheetAdapter" to 0: nothing points at a deleted adapter.
    ~StyleSheetAdapter() override;

    /**
     * Binds @p target (null unbinds): the old target's "styleSheetAdapter"
     * becomes 0 and its signals no longer reach the adapter; the adapter takes
     * the new target's object name and is re-polished, so the target gets the
     * style sheet's values at once. Binding the bound target does nothing.
     */
    void setObject(QObject* target);
    QObject* object() const;
    /// The adapter a target's "styleSheetAdapter" property points at; null for none.
    static StyleSheetAdapter* adapterOf(const QObject* target);

    /**
     * Hands a style-sheet value to the target's property @p name: a pen
     * constructor as a QPen, a font constructor as a QFont, anything else
     * unchanged. Nothing without a target.
     */
    void setPropertyFromStyleSheet(const char* name, const QVariant& value);

    /**
     * The READ accessor of pen and font properties: an invalid value, so
     * they are write-only in effect (moc refuses properties without READ).
     */
    QVariant noValue() const { return QVariant(); }

    /// Sets the target's "visible"; the adapter stays hidden.
    void setVisible(bool visible) override;

    /**
     * Holds back re-polishing while it lives: each adapter that asks for
     * one in the meantime (by binding, by repolish()) is re-polished once
     * when the outermost batch ends, in its place and state then, if it
     * still exists. Until then a fresh adapter stays unpolished, so moving
     * it under another parent costs Qt no polish either. For building a
     * group of adapters that are bound, moved and given their state in
     * several steps; the values the targets end up with are the same.
     * GUI thread only.
     */
    class CORVANE_EXPORT RepolishBatch
    {
    public:
        RepolishBatch();
        ~RepolishBatch();
        RepolishBatch(const RepolishBatch&) = delete;
        RepolishBatch& operator=(const RepolishBatch&) = delete;
    };

public slots:
    /// Makes the style sheet evaluate its rules for the adapter again.
    void repolish();

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUp();
    void polishNow();

    QPointer<QObject> m_target;
    bool m_repolishHeld = false;
};

} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::StyleSheetAdapter*)
