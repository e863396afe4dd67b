/*
 * Builds a fixed grid of typing keys and command keys on top of the base keyboard. The constructor
 * runs the whole layout once: three rows that pair nine letter or punctuation keys with three
 * digits, then a bottom row with wider keys. The counters row and column carry the position from
 * key to key, and column 9 stays free for the divider, which is added last.
 */
#include "corvane/lib/ui/keyboard/AlphanumericKeyboard.h"

#include <QGridLayout>
#include <QLayout>
#include <QLocale>

namespace Corvane {

namespace {

// The letter and punctuation block, three rows of nine keys, then the digit
// block of three keys per row; each key as lowercase, uppercase, symbol.
const char* const letterRows[3][9][3] = {
    {{"a", "A", "!"},
     {"b", "B", "@"},
     {"c", "C", "#"},
     {"d", "D", "$"},
     {"e", "E", "%"},
     {"f", "F", "^"},
     {"g", "G", "&"},
     {"h", "H", "("},
     {"i", "I", ")"}},
    {{"j", "J", "["},
     {"k", "K", "]"},
     {"l", "L", "{"},
     {"m", "M", "}"},
     {"n", "N", "="},
     {"o", "O", "<"},
     {"p", "P", ">"},
     {"q", "Q", ","},
     {"r", "R", "-"}},
    {{"s", "S", "_"},
     {"t", "T", "~"},
     {"u", "U", "*"},
     {"v", "V", "+"},
     {"w", "W", "'"},
     {"x", "X", "\""},
     {"y", "Y", ":"},
     {"z", "Z", ";"},
     {"/", "/", "/"}},
};
// Indexed by the same r as letterRows, so both tables need the same number of rows.
const char* const digitRows[3][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}};

// Gives the button one text for lowercase, uppercase and symbol alike.
OnScreenKeyboardButton* sameInEveryMode(const QString& text)
{
    return new OnScreenKeyboardButton(text, text, text);
}

} // namespace

AlphanumericKeyboard::AlphanumericKeyboard(QWidget* parent)
    : AbstractOnScreenKeyboard(parent)
{
    build();
}

AlphanumericKeyboard::~AlphanumericKeyboard() = default;

void AlphanumericKeyboard::build()
{
    int row = 0;
    int column = 0;
    for (int r = 0; r < 3; ++r) {
        for (const auto& texts : letterRows[r]) {
            auto* key = insertButton(new OnScreenKeyboardButton(QString::fromUtf8(texts[0]), QString::fromUtf8(texts[1]),
                                                                QString::fromUtf8(texts[2])),
                                     row, column);
            if (row == 0 && column == 0)
                setFocusProxy(key);
            ++column;
        }
        // Letters fill columns 0 to 8, so the digits land in 10 to 12.
        ++column; // the divider
        for (const char* digit : digitRows[r]) {
            insertButton(sameInEveryMode(QString::fromLatin1(digit)), row, column);
            ++column;
        }
        startNewRow(row, column);
    }

    // Keys of this row span several columns, so the column is set by hand: Clear covers 0 and 1,
    // Space 2 to 6, Backspace 7 and 8.
    labelCommandKey(insertButton(new OnScreenKeyboardButton, row, column, 1, 2, SLOT(clear())), QStringLiteral("Clear"),
            QStringLiteral("clear"));
    column = 2;
    labelCommandKey(insertButton(sameInEveryMode(QStringLiteral(" ")), row, column, 1, 5), QStringLiteral("Space"),
            QStringLiteral("space"));
    column = 7;
    labelCommandKey(insertButton(new OnScreenKeyboardButton, row, column, 1, 2, SLOT(backspace())),
            QStringLiteral("Backspace"), QStringLiteral("backspace"));
    column = 10;
    insertButton(sameInEveryMode(QStringLiteral("-")), row, column++);
    insertButton(sameInEveryMode(QStringLiteral("0")), row, column++);
    insertButton(sameInEveryMode(QString(locale().decimalPoint())), row, column);

    // Comes last because rowCount() must already include the bottom row.
    insertVerticalDivider(0, 9, keyLayout()->rowCount());
}

QSize AlphanumericKeyboard::sizeHint() const
{
    // The invalid size tells Qt that there is no preference.
    return layout() ? layout()->sizeHint() : QSize(-1, -1);
}

} // namespace Corvane
