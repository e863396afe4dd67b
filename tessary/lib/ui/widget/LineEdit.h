#pragma once
// Thread: GUI thread only.

#include "tessary/TessaryExport.h"

#include <QLineEdit>
#include <QPointer>

class QIntValidator;

namespace Corvane {
class RealValidator;
}

namespace Tessary {

class KeyboardEditor;

/**
 * A line edit typed into on an on-screen keyboard: Return opens a keyboard
 * dialog on the edit's text, which takes the edit's validator, maximum
 * length and input mask. While the dialog is open the edit is silent; a
 * commit brings textEdited() (when the text changed), then returnPressed()
 * and editingFinished() when the text is acceptable. A cancelled dialog, or
 * a commit the edit refuses, brings nothing.
 */
class TESSARY_EXPORT LineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineEdit(QWidget* parent = nullptr);
    ~LineEdit() override;

    void setKeyboardEditor(KeyboardEditor* editor);
    KeyboardEditor* keyboardEditor() const { return m_editor; }
    void setKeyboard(const QString& name);

protected:
    virtual void onEditorOpened();
    virtual void onEditorCommited();

private slots:
    void handleEditorOpened();
    void handleEditorClosed();
    void handleEditorCommited();

private:
    QPointer<KeyboardEditor> m_editor;
};

/**
 * A numeric line edit on the "numeric" keyboard: right-aligned, a unit
 * suffix painted in a margin at the right end, the keyboard opened empty
 * with the suffix, and the last good text put back when the focus leaves
 * with a text the validator does not accept (not while its keyboard is
 * open).
 */
class TESSARY_EXPORT AbstractNumericLineEdit : public LineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)

public:
    explicit AbstractNumericLineEdit(QWidget* parent = nullptr);
    ~AbstractNumericLineEdit() override;

    QString suffix() const { return m_suffix; }

public slots:
    void setSuffix(const QString& suffix);

signals:
    void invalidTextEntered(const QString& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void onEditorOpened() override;

private:
    QString m_suffix;
    QString m_lastText;
};

/// A numeric edit for real numbers through a real validator (3 decimals,
/// trailing zeros removed, a plus sign dropped, unless one is given).
class TESSARY_EXPORT RealNumericLineEdit : public AbstractNumericLineEdit
{
    Q_OBJECT
    Q_PROPERTY(qreal value READ value WRITE setValue)

public:
    explicit RealNumericLineEdit(QWidget* parent = nullptr);
    RealNumericLineEdit(Corvane::RealValidator* validator, QWidget* parent = nullptr);
    ~RealNumericLineEdit() override;

    Corvane::RealValidator* realValidator() const { return m_validator; }
    void setValue(float value);
    void setValue(qreal value) { setValue(float(value)); }
    float value(bool* ok = nullptr) const;
    void setDecimals(int decimals);
    int decimals() const;
    void setMinimum(float minimum);
    float minimum() const;
    void setMaximum(float maximum);
    float maximum() const;
    void setRange(float bottom, float top);

private:
    Corvane::RealValidator* m_validator;
};

/// A numeric edit for integers through an int validator.
class TESSARY_EXPORT IntegerNumericLineEdit : public AbstractNumericLineEdit
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)

public:
    explicit IntegerNumericLineEdit(QWidget* parent = nullptr);
    IntegerNumericLineEdit(QIntValidator* validator, QWidget* parent = nullptr);
    ~IntegerNumericLineEdit() override;

    QIntValidator* intValidator() const { return m_validator; }
    void setValue(int value);
    int value(bool* ok = nullptr) const;
    void setMinimum(int minimum);
    int minimum() const;
    void setMaximum(int maximum);
    int maximum() const;
    void setRange(int bottom, int top);

private:
    QIntValidator* m_validator;
};

/// A real edit for measurement texts: the number in the field, the unit as
/// its suffix.
class TESSARY_EXPORT MeasurementLineEdit : public RealNumericLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString measurementText READ measurementText WRITE setMeasurementText)

public:
    explicit MeasurementLineEdit(QWidget* parent = nullptr);
    MeasurementLineEdit(Corvane::RealValidator* validator, QWidget* parent = nullptr);
    ~MeasurementLineEdit() override;

    /// A text that does not parse changes nothing.
    void setMeasurementText(const QString& text);
    /// A null string for an empty field.
    QString measurementText() const;
};

} // namespace Tessary
