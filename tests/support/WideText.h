#pragma once
// Text as an editor saves it in UTF-16 or UTF-32, either byte order, with
// or without a byte order mark: how a settings file looks after someone
// picked the wrong encoding.

#include <QByteArray>
#include <QString>

namespace Corvane {
namespace Test {

/// @p text (characters of the Basic Multilingual Plane) in @p width bytes
/// per character (2 for UTF-16, 4 for UTF-32), most significant byte first
/// when @p bigEndian, after a byte order mark when @p mark.
inline QByteArray wideText(const QString& text, int width, bool bigEndian, bool mark)
{
    const QString all = mark ? QChar(0xFEFF) + text : text;
    QByteArray bytes;
    bytes.reserve(all.size() * width);
    for (const QChar c : all) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            bytes += char((uint(c.unicode()) >> shift) & 0xffu);
        }
    }
    return bytes;
}

} // namespace Test
} // namespace Corvane
