#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"
#include "corvane/lib/core/navigator/Navigator.h"

#include <QFrame>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>

class QGridLayout;
class QValidator;

namespace Corvane {

class OnScreenKeyboardButton;

/**
 * An on-screen keyboard: a one-line text field above a grid of keys. Keys
 * type their text for the keyboard's key mode into the field, or run an
 * editing command; the focus moves between them by the keyboard's own
 * navigator. Subclasses build the grid in their constructor.
 *
 * One instance of each keyboard is kept by the keyboard registry and lent
 * to one keyboard dialog at a time, which re-parents it, presets it and
 * calls reset() when done. The validator belongs to the keyboard's user and
 * the navigator to the registry; the keyboard owns neither.
 */
class CORVANE_EXPORT AbstractOnScreenKeyboard : public QFrame
{
    Q_OBJECT

public:
    enum KeyMode { Lowercase = 0, Uppercase = 1, Symbol = 2 };
    Q_ENUM(KeyMode)

    explicit AbstractOnScreenKeyboard(QWidget* parent = nullptr);
    /// Types into @p lineEdit instead of a KeyboardLineEdit of its own.
    AbstractOnScreenKeyboard(QLineEdit* lineEdit, QWidget* parent = nullptr);
    ~AbstractOnScreenKeyboard() override;

    /// Installs @p validator (not owned) on the line edit.
    virtual void setValidator(const QValidator* validator);
    const QValidator* validator() const { return m_validator; }
    virtual bool hasSymbols() const = 0;
    virtual bool hasCapitals() const = 0;
    /// Replaces the line edit; the previous one is deleted later.
    virtual void setLineEdit(QLineEdit* lineEdit);
    QLineEdit* lineEdit() const { return m_lineEdit; }

    /// Adds a key to the grid, connected to @p slot (a SLOT() signature;
    /// null: type the key's text). A key already inserted stays where it is.
    virtual OnScreenKeyboardButton* insertButton(OnScreenKeyboardButton* button, int row, int column, int rowSpan = 1,
                                                 int columnSpan = 1, const char* slot = nullptr);
    /// Takes a key out of the grid and cuts its connections; not deleted.
    virtual void removeButton(OnScreenKeyboardButton* button);
    virtual void insertHorizontalDivider(int row, int column, int columnSpan);
    virtual void insertVerticalDivider(int row, int column, int rowSpan);

    QString text() const;
    void setMaxLength(int length);
    int maxLength() const;
    void setInputMask(const QString& mask);
    QString inputMask() const;
    /// The line edit's "suffix" property (a unit shown after the text).
    QString suffix() const;
    void setSuffix(const QString& suffix);

    /// Acceptable after the validator's fixup of a copy of the text; the
    /// text itself is not changed.
    bool hasAcceptableInput() const;

    KeyMode keyMode() const { return m_keyMode; }
    /// Emits keyModeChanged() when the mode changes.
    void setKeyMode(KeyMode mode);

    QGridLayout* keyLayout() const { return m_keyLayout; }
    QList<OnScreenKeyboardButton*> keys() const { return m_keys.values(); }
    static void startNewRow(int& row, int& column)
    {
        ++row;
        column = 0;
    }
    /// Gives a command key (Clear, Space, Backspace) its own label and
    /// object name, which key modes leave alone.
    static OnScreenKeyboardButton* labelCommandKey(OnScreenKeyboardButton* key, const QString& label,
                                                   const QString& name);

    /// Attaches the keyboard's navigator (not owned): it updates when the
    /// keyboard is shown or resized, moves down by the expanding parallel
    /// finder, and leaves the line edit its cursor keys and the wheel.
    void setNavigator(Navigator* navigator);
    Navigator* navigator() const { return m_navigator; }

public slots:
    /// Empty text, no input mask, maximum length 2147483647, no suffix, no
    /// validator; the key mode stays.
    virtual void reset();
    /// Replaces the text; the validator does not filter it.
    void setText(const QString& text);
    /// Inserts at the cursor through the validator.
    void insert(const QString& text);
    void backspace();
    void del();
    void home();
    void end();
    void clear();
    void space();
    void undo();

signals:
    void keyModeChanged(AbstractOnScreenKeyboard::KeyMode mode);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private slots:
    void insertKeyText();

private:
    void build();

    QPointer<QLineEdit> m_lineEdit;
    QSet<OnScreenKeyboardButton*> m_keys;
    QPointer<Navigator> m_navigator;
    QGridLayout* m_keyLayout;
    KeyMode m_keyMode = Lowercase;
    const QValidator* m_validator = nullptr;
};

/**
 * One key: three texts (lowercase, uppercase, symbol), the one of its key
 * mode typed and shown as the label. A letter key shows its symbol small in
 * the top-right corner outside symbol mode. Command keys switch "display key
 * text" off and keep their own label. Return clicks the key; every other key
 * goes up to the keyboard.
 */
class CORVANE_EXPORT OnScreenKeyboardButton : public QPushButton
{
    Q_OBJECT

public:
    explicit OnScreenKeyboardButton(QWidget* parent = nullptr);
    OnScreenKeyboardButton(const QString& lowercase, const QString& uppercase, const QString& symbol,
                           QWidget* parent = nullptr);
    ~OnScreenKeyboardButton() override;

    QString lowercase() const { return m_lowercase; }
    QString uppercase() const { return m_uppercase; }
    QString symbol() const { return m_symbol; }
    void setLowercase(const QString& text);
    void setUppercase(const QString& text);
    void setSymbol(const QString& text);

    AbstractOnScreenKeyboard::KeyMode keyMode() const { return m_keyMode; }
    /// The text the key types in its mode.
    QString keyText() const;
    bool isDisplayKeyText() const { return m_displayKeyText; }
    void setDisplayKeyText(bool display);
    bool showsCornerSymbol() const { return m_showCornerSymbol; }

    /// Always 32 x 32.
    QSize sizeHint() const override;
    /// 32 x 32 for a key that shows its key text; a command key with a label
    /// of its own ("Backspace") is at least as wide as the label needs.
    QSize minimumSizeHint() const override;

public slots:
    /// A key without text in the new mode is hidden in it.
    void setKeyMode(AbstractOnScreenKeyboard::KeyMode mode);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateLabel();
    void updateShowCornerSymbol();
    void textsChanged();

    AbstractOnScreenKeyboard::KeyMode m_keyMode = AbstractOnScreenKeyboard::Lowercase;
    bool m_displayKeyText = true;
    bool m_showCornerSymbol = false;
    QString m_uppercase;
    QString m_lowercase;
    QString m_symbol;
};

/**
 * The keyboard's text field: draws a unit suffix after the text, takes the
 * wheel to move its cursor, keeps its cursor keys even at the ends of the
 * text, and never selects all on focus-in nor ends editing on focus-out.
 */
class CORVANE_EXPORT KeyboardLineEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)

public:
    explicit KeyboardLineEdit(QWidget* parent = nullptr);
    ~KeyboardLineEdit() override;

    QString suffix() const { return m_suffix; }
    /// Keeps room for the suffix at the right of the text.
    void setSuffix(const QString& suffix);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    /// One character per wheel step, without selecting.
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_suffix;
};

} // namespace Corvane
