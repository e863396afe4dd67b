/*
 * Implements the keyboard frame, its keys and its text field. A click on a key reaches
 * `insertKeyText()` or the command slot given to `insertButton()`, and both act on the current
 * line edit. Physical keys that a button does not use travel up to the keyboard's
 * `keyPressEvent()` and end in the same editing methods. The key mode is held by the keyboard and
 * mirrored in each inserted key through `keyModeChanged()`. The line edit and the navigator are
 * held weakly and may be absent, so methods check for them before use.
 */
#include "corvane/lib/ui/keyboard/AbstractOnScreenKeyboard.h"

#include "corvane/lib/core/navigator/Navigator.h"
#include "corvane/lib/ui/FocusFrame.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>
#include <QValidator>

#include <limits>

namespace Corvane {

namespace {

// The key mode travels in signals under the name the signal declares.
const int keyModeType = qRegisterMetaType<AbstractOnScreenKeyboard::KeyMode>("AbstractOnScreenKeyboard::KeyMode");

// Text that types something: no control characters such as the carriage
// return of Return and Enter or the tab of Tab.
bool isPrintable(const QString& text)
{
    // Keys such as Shift deliver an empty text, which must not count as typing.
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!c.isPrint())
            return false;
    }
    return true;
}

} // namespace

// Delegates with a null field so that `build()` has made the layout before the default field is
// created and inserted into it.
AbstractOnScreenKeyboard::AbstractOnScreenKeyboard(QWidget* parent)
    : AbstractOnScreenKeyboard(nullptr, parent)
{
    setLineEdit(new KeyboardLineEdit(this));
}

AbstractOnScreenKeyboard::AbstractOnScreenKeyboard(QLineEdit* lineEdit, QWidget* parent)
    : QFrame(parent)
    , m_keyLayout(new QGridLayout)
{
    Q_UNUSED(keyModeType)
    build();
    // Inside a constructor this virtual call runs this class's version; an override in a subclass
    // is not reached.
    setLineEdit(lineEdit);
}

// The navigator may have been given another root since, so it is detached only while it still
// points here. If it was destroyed first, the guarded pointer is already null.
AbstractOnScreenKeyboard::~AbstractOnScreenKeyboard()
{
    // The navigator is not ours; it must not watch a keyboard that is gone.
    if (m_navigator && m_navigator->rootWidget() == this)
        m_navigator->setRootWidget(nullptr);
}

// Lays out a column whose only item at first is the panel with the key grid; `setLineEdit()` later
// puts the field at index 0, above it. Must run once, before the first `setLineEdit()`, which
// relies on the box layout made here.
void AbstractOnScreenKeyboard::build()
{
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QWidget(this);
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    panel->setContentsMargins(0, 0, 0, 0);
    m_keyLayout->setHorizontalSpacing(0);
    m_keyLayout->setVerticalSpacing(0);
    m_keyLayout->setContentsMargins(0, 0, 0, 0);
    // The grid was created without a parent; from here on the panel owns it, and widgets added to
    // it become the panel's children.
    panel->setLayout(m_keyLayout);
    layout->addWidget(panel);
}

void AbstractOnScreenKeyboard::setLineEdit(QLineEdit* lineEdit)
{
    if (lineEdit == m_lineEdit)
        return;
    if (m_lineEdit) {
        layout()->removeWidget(m_lineEdit);
        // Deferred deletion lets the old field finish if this call came from one of its own
        // signals.
        m_lineEdit->deleteLater();
        setFocusProxy(nullptr);
    }
    m_lineEdit = lineEdit;
    if (!lineEdit)
        return;
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, lineEdit);
    // Focus given to the keyboard lands in the field, so typing can start at once.
    setFocusProxy(lineEdit);
    lineEdit->setFocusPolicy(Qt::StrongFocus);
    // The validator is remembered by the keyboard, so one set before the field existed, or on the
    // previous field, carries over.
    if (m_validator)
        lineEdit->setValidator(m_validator);
}

void AbstractOnScreenKeyboard::setValidator(const QValidator* validator)
{
    m_validator = validator;
    if (m_lineEdit)
        m_lineEdit->setValidator(validator);
}

OnScreenKeyboardButton* AbstractOnScreenKeyboard::insertButton(OnScreenKeyboardButton* button, int row, int column,
                                                               int rowSpan, int columnSpan, const char* slot)
{
    // Inserting a key twice would also connect it twice, and one click would then type its text
    // twice.
    if (!button || m_keys.contains(button))
        return button;
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // `keyModeChanged()` reports only later changes, so a key added after a mode switch has to be
    // brought to the current mode here.
    button->setKeyMode(m_keyMode);
    // The string form of `connect()` is needed because the slot arrives as a signature at run
    // time; this also lets a subclass name its own slots.
    connect(button, SIGNAL(clicked()), this, slot ? slot : SLOT(insertKeyText()));
    connect(this, SIGNAL(keyModeChanged(AbstractOnScreenKeyboard::KeyMode)), button,
            SLOT(setKeyMode(AbstractOnScreenKeyboard::KeyMode)));
    m_keys.insert(button);
    m_keyLayout->addWidget(button, row, column, rowSpan, columnSpan);
    return button;
}

OnScreenKeyboardButton* AbstractOnScreenKeyboard::labelCommandKey(OnScreenKeyboardButton* key, const QString& label,
                                                                  const QString& name)
{
    if (!key)
        return key;
    // With the key text off, `updateLabel()` returns early and `setKeyMode()` skips its visibility
    // test, so mode changes neither overwrite the label nor hide the key.
    key->setDisplayKeyText(false);
    key->setText(label);
    key->setObjectName(name);
    return key;
}

void AbstractOnScreenKeyboard::removeButton(OnScreenKeyboardButton* button)
{
    if (!button || !m_keys.contains(button))
        return;
    disconnect(button, nullptr, this, nullptr);
    disconnect(this, nullptr, button, nullptr);
    m_keys.remove(button);
    // Leaving the layout does not change the parent: the button remains a child of the key panel
    // until the caller moves or deletes it.
    m_keyLayout->removeWidget(button);
}

void AbstractOnScreenKeyboard::insertHorizontalDivider(int row, int column, int columnSpan)
{
    auto* divider = new QFrame;
    divider->setFrameStyle(QFrame::HLine);
    divider->setFixedHeight(10);
    m_keyLayout->addWidget(divider, row, column, 1, columnSpan);
}

void AbstractOnScreenKeyboard::insertVerticalDivider(int row, int column, int rowSpan)
{
    auto* divider = new QFrame;
    divider->setFrameStyle(QFrame::VLine);
    divider->setFixedWidth(10);
    m_keyLayout->addWidget(divider, row, column, rowSpan, 1);
}

QString AbstractOnScreenKeyboard::text() const
{
    return m_lineEdit ? m_lineEdit->text() : QString();
}

void AbstractOnScreenKeyboard::setText(const QString& text)
{
    if (m_lineEdit)
        m_lineEdit->setText(text);
}

void AbstractOnScreenKeyboard::insert(const QString& text)
{
    if (m_lineEdit)
        m_lineEdit->insert(text);
}

void AbstractOnScreenKeyboard::setMaxLength(int length)
{
    if (m_lineEdit)
        m_lineEdit->setMaxLength(length);
}

int AbstractOnScreenKeyboard::maxLength() const
{
    // Zero here means there is no field, not that the field accepts no text.
    return m_lineEdit ? m_lineEdit->maxLength() : 0;
}

void AbstractOnScreenKeyboard::setInputMask(const QString& mask)
{
    if (m_lineEdit)
        m_lineEdit->setInputMask(mask);
}

QString AbstractOnScreenKeyboard::inputMask() const
{
    return m_lineEdit ? m_lineEdit->inputMask() : QString();
}

QString AbstractOnScreenKeyboard::suffix() const
{
    return m_lineEdit ? m_lineEdit->property("suffix").toString() : QString();
}

void AbstractOnScreenKeyboard::setSuffix(const QString& suffix)
{
    // Going through the property system works for any `QLineEdit`. A `KeyboardLineEdit` declares
    // the property, so its own `setSuffix()` runs; a plain line edit merely stores the value as a
    // dynamic property.
    if (m_lineEdit)
        m_lineEdit->setProperty("suffix", suffix);
}

bool AbstractOnScreenKeyboard::hasAcceptableInput() const
{
    if (!m_lineEdit)
        return false;
    // Without a validator the field decides, which includes its input mask. With one, the verdict
    // rests on the validator alone.
    if (!m_validator)
        return m_lineEdit->hasAcceptableInput();
    QString copy = m_lineEdit->text();
    m_validator->fixup(copy);
    int position = 0;
    return m_validator->validate(copy, position) == QValidator::Acceptable;
}

void AbstractOnScreenKeyboard::setKeyMode(KeyMode mode)
{
    if (mode == m_keyMode)
        return;
    // Stored before the signal goes out, so a slot that asks `keyMode()` sees the new mode.
    m_keyMode = mode;
    emit keyModeChanged(mode);
}

void AbstractOnScreenKeyboard::setNavigator(Navigator* navigator)
{
    // The previous navigator is released first, so that it does not keep watching this keyboard
    // beside the new one.
    if (m_navigator)
        m_navigator->setRootWidget(nullptr);
    m_navigator = navigator;
    if (!navigator)
        return;
    // With automatic updates off, the navigator is refreshed from `showEvent()` and
    // `resizeEvent()`.
    navigator->setAutoUpdateEnabled(false);
    navigator->assignFinder(Navigator::Down, Navigator::ExpandingParallelFinderIndex);
    navigator->setRootWidget(this);
    if (m_lineEdit) {
        // The policies go to the field present at this moment, so the line edit has to be in place
        // before the navigator is attached.
        navigator->setKeyPressPolicies(m_lineEdit, 4, 4, 2, 2);
        navigator->setWheelPolicies(m_lineEdit, 1, 1, 1, 1);
    }
}

void AbstractOnScreenKeyboard::reset()
{
    if (m_lineEdit) {
        // The mask goes first: while one is set it dictates the length, and `setMaxLength()` would
        // have no effect.
        m_lineEdit->setInputMask(QString());
        m_lineEdit->setMaxLength(std::numeric_limits<int>::max());
        m_lineEdit->clear();
        setSuffix(QString());
    }
    setValidator(nullptr);
}

void AbstractOnScreenKeyboard::backspace()
{
    if (m_lineEdit)
        m_lineEdit->backspace();
}

void AbstractOnScreenKeyboard::del()
{
    if (m_lineEdit)
        m_lineEdit->del();
}

void AbstractOnScreenKeyboard::home()
{
    if (m_lineEdit)
        m_lineEdit->home(false);
}

void AbstractOnScreenKeyboard::end()
{
    if (m_lineEdit)
        m_lineEdit->end(false);
}

void AbstractOnScreenKeyboard::clear()
{
    if (m_lineEdit)
        m_lineEdit->clear();
}

void AbstractOnScreenKeyboard::space()
{
    insert(QStringLiteral(" "));
}

void AbstractOnScreenKeyboard::undo()
{
    if (m_lineEdit)
        m_lineEdit->undo();
}

void AbstractOnScreenKeyboard::insertKeyText()
{
    // The key is known only as the signal's sender, so a direct call finds no button and types
    // nothing.
    auto* button = qobject_cast<OnScreenKeyboardButton*>(sender());
    if (!m_lineEdit || !button)
        return;
    const QString text = button->keyText();
    // Inserting an empty string would still delete the selected text, so a key without text in
    // this mode is skipped.
    if (!text.isEmpty())
        m_lineEdit->insert(text);
}

// Receives the keys that a focused button or the field has ignored. Apart from Escape, each one is
// accepted, even when it types nothing, and so goes no further up.
void AbstractOnScreenKeyboard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
        space();
        break;
    case Qt::Key_Escape:
        // Left to the parent, for instance a dialog that closes on Escape.
        event->ignore();
        return;
    case Qt::Key_Backspace:
        backspace();
        break;
    case Qt::Key_Delete:
        del();
        break;
    case Qt::Key_Home:
        home();
        break;
    case Qt::Key_End:
        end();
        break;
    default:
        if (isPrintable(event->text()))
            insert(event->text());
        break;
    }
    event->accept();
}

void AbstractOnScreenKeyboard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A resize while hidden needs no update, because `showEvent()` does one when the keyboard
    // appears.
    if (m_navigator && isVisible())
        m_navigator->update();
}

void AbstractOnScreenKeyboard::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (m_navigator)
        m_navigator->update();
}

OnScreenKeyboardButton::OnScreenKeyboardButton(QWidget* parent)
    : QPushButton(parent)
{
}

OnScreenKeyboardButton::OnScreenKeyboardButton(const QString& lowercase, const QString& uppercase,
                                               const QString& symbol, QWidget* parent)
    : QPushButton(parent)
    , m_uppercase(uppercase)
    , m_lowercase(lowercase)
    , m_symbol(symbol)
{
    updateLabel();
    updateShowCornerSymbol();
}

OnScreenKeyboardButton::~OnScreenKeyboardButton() = default;

QString OnScreenKeyboardButton::keyText() const
{
    switch (m_keyMode) {
    case AbstractOnScreenKeyboard::Lowercase:
        return m_lowercase;
    case AbstractOnScreenKeyboard::Uppercase:
        return m_uppercase;
    case AbstractOnScreenKeyboard::Symbol:
        return m_symbol;
    }
    return QString();
}

void OnScreenKeyboardButton::updateLabel()
{
    // A key with its own label keeps whatever `setText()` gave it.
    if (!m_displayKeyText)
        return;
    const QString text = keyText();
    // A lone ampersand would be taken for a mnemonic marker.
    setText(text == QLatin1String("&") ? QStringLiteral("&&") : text);
}

// The corner symbol is a hint at what symbol mode would type. A key with "a", "A" and "1" shows it
// in both letter modes; a key that types "." in every mode shows none, since the hint would repeat
// the label.
void OnScreenKeyboardButton::updateShowCornerSymbol()
{
    m_showCornerSymbol = m_displayKeyText && m_keyMode != AbstractOnScreenKeyboard::Symbol && !m_symbol.isEmpty()
        && keyText() != m_symbol;
}

void OnScreenKeyboardButton::textsChanged()
{
    updateLabel();
    updateShowCornerSymbol();
    // The minimum width can depend on the label and on whether key text is shown, so the layout
    // has to ask again.
    updateGeometry();
    update();
}

void OnScreenKeyboardButton::setLowercase(const QString& text)
{
    m_lowercase = text;
    textsChanged();
}

void OnScreenKeyboardButton::setUppercase(const QString& text)
{
    m_uppercase = text;
    textsChanged();
}

void OnScreenKeyboardButton::setSymbol(const QString& text)
{
    m_symbol = text;
    textsChanged();
}

void OnScreenKeyboardButton::setDisplayKeyText(bool display)
{
    m_displayKeyText = display;
    textsChanged();
}

void OnScreenKeyboardButton::setKeyMode(AbstractOnScreenKeyboard::KeyMode mode)
{
    if (mode == m_keyMode)
        return;
    m_keyMode = mode;
    if (m_displayKeyText) {
        updateLabel();
        // Tests the label that `updateLabel()` has just set, so the order matters. A key with "a",
        // "A" and no symbol gets an empty label in symbol mode and disappears, then returns with
        // the next letter mode.
        setVisible(!text().isEmpty());
    }
    updateShowCornerSymbol();
    update();
}

QSize OnScreenKeyboardButton::sizeHint() const
{
    return QSize(32, 32);
}

QSize OnScreenKeyboardButton::minimumSizeHint() const
{
    // The key grid shares its width out evenly; a label wider than a key's
    // share would be cut off at both ends.
    const QSize key = sizeHint();
    if (m_displayKeyText || text().isEmpty())
        return key;
    // Asks the base class, as this class's own `sizeHint()` is fixed. A label needing 70 pixels
    // gives 70 x 32, one needing 20 stays at 32 x 32.
    return QSize(qMax(key.width(), QPushButton::sizeHint().width()), key.height());
}

void OnScreenKeyboardButton::paintEvent(QPaintEvent* event)
{
    if (!m_showCornerSymbol) {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        drawFocusFrame(&painter, this);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString label = option.text;
    // With the text taken out, the style draws only the button itself; the label follows below at
    // its shifted place.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    // The symbol in the top right corner, the key's own label centred in
    // what is left below and beside it: on a small key the two never meet.
    QFont small = font();
    small.setPointSize(8);
    small.setWeight(QFont::Normal);
    const QFontMetrics symbolMetrics(small);
    const QRect symbolRect = rect().adjusted(0, 2, -4, 0);
    const QRect symbolInk = QStyle::alignedRect(layoutDirection(), Qt::AlignRight | Qt::AlignTop,
                                                symbolMetrics.tightBoundingRect(m_symbol).size(), symbolRect);
    // On a 40 x 40 key in a left-to-right layout, symbol ink of 6 x 8 covers x 30 to 35 and y 2 to
    // 9. The label is then centred in a 32 x 32 area starting at (0, 7).
    const QRect labelRoom(rect().left(), symbolInk.bottom() - 2, symbolInk.left() - rect().left() + 2,
                          rect().bottom() - symbolInk.bottom() + 2);
    // Drawn before the painter switches to the small font, so the label keeps the button's own
    // font.
    style()->drawItemText(&painter, labelRoom, Qt::AlignCenter, option.palette, isEnabled(), label,
                          QPalette::ButtonText);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setFont(small);
    painter.drawText(symbolRect, Qt::AlignRight | Qt::AlignTop, m_symbol);
    drawFocusFrame(&painter, this);
}

void OnScreenKeyboardButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return) {
        // Shows the key pressed for 100 ms and then emits `clicked()`, so Return takes the same
        // path as a mouse click.
        animateClick(100);
        event->accept();
        return;
    }
    // Space is passed on as well: instead of pressing the focused key, it types a space through
    // the keyboard's `keyPressEvent()`.
    event->ignore();
}

KeyboardLineEdit::KeyboardLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

KeyboardLineEdit::~KeyboardLineEdit() = default;

void KeyboardLineEdit::setSuffix(const QString& suffix)
{
    m_suffix = suffix;
    if (suffix.isEmpty()) {
        setTextMargins(0, 0, 0, 0);
    } else {
        // Only the measured width matters, so an empty rectangle will do. `right()` minus `left()`
        // is one less than the width: a suffix 20 pixels wide reserves 19 + 4 = 23 pixels.
        const QRect room = style()->itemTextRect(fontMetrics(), QRect(), Qt::AlignRight, true, suffix);
        setTextMargins(0, 0, room.right() - room.left() + 4, 0);
    }
    update();
}

bool KeyboardLineEdit::event(QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Reported as handled whatever the cursor did, so a wheel turn over the field never
        // scrolls something around it.
        return true;
    }
    return QLineEdit::event(event);
}

void KeyboardLineEdit::keyPressEvent(QKeyEvent* event)
{
    // The cursor keys stay here even at the ends of the text.
    if (event->matches(QKeySequence::MoveToPreviousChar)) {
        cursorBackward(false);
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::MoveToNextChar)) {
        cursorForward(false);
        event->accept();
        return;
    }
    // Other keys keep their usual meaning, including Shift with a cursor key, which matches
    // neither sequence above and still extends the selection.
    QLineEdit::keyPressEvent(event);
}

void KeyboardLineEdit::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    // One wheel notch is 120 units, and the horizontal angle counts only when the vertical one is
    // zero. A delta of 240 moves two characters forward, -120 one back, and 60 truncates to no
    // movement.
    const int steps = (angle.y() != 0 ? angle.y() : angle.x()) / 120;
    if (steps > 0)
        cursorForward(false, steps);
    else if (steps < 0)
        cursorBackward(false, -steps);
    event->accept();
}

void KeyboardLineEdit::focusInEvent(QFocusEvent* event)
{
    // QLineEdit selects all on some focus reasons; the user's place in the
    // text is kept instead.
    const int selectionStart = this->selectionStart();
    // Selection and cursor are read before the base class runs, because its handler may change
    // both.
    const int cursor = cursorPosition();
    if (event->reason() == Qt::OtherFocusReason) {
        // The base class is shown a Tab focus reason in place of the unspecific one; the accepted
        // flag is copied back because the caller looks at the original event.
        QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
        QLineEdit::focusInEvent(&tab);
        event->setAccepted(tab.isAccepted());
    } else {
        QLineEdit::focusInEvent(event);
    }
    // `selectionStart()` is -1 when nothing is selected, and then only the cursor is put back. A
    // selection from 2 with the cursor at 5 is restored as start 2, length 3.
    if (selectionStart < 0)
        setCursorPosition(cursor);
    else
        setSelection(selectionStart, cursor - selectionStart);
}

void KeyboardLineEdit::focusOutEvent(QFocusEvent*)
{
    // Leaving the field for a key of the keyboard is not the end of editing.
}

void KeyboardLineEdit::paintEvent(QPaintEvent* event)
{
    // The field paints itself first; the suffix then goes into the right margin that `setSuffix()`
    // keeps free of text.
    QLineEdit::paintEvent(event);
    if (m_suffix.isEmpty())
        return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's contents rectangle does not take off the text margins, so its right end is the
    // reserved strip. The 4 pixel inset uses up the 4 pixels added to the margin.
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).adjusted(0, 0, -4, 0);
    QPainter painter(this);
    painter.drawText(contents, Qt::AlignRight | Qt::AlignVCenter, m_suffix);
}

} // namespace Corvane
