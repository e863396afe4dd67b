#pragma once
// Thread: any (pure functions; the format is registered once, thread-safely).
//
// Settings files are INI files as QSettings writes them, and QSettings keeps
// them in memory and decides when to read and write them. Its own INI
// reader is not enough for a file the system did not write itself: it
// decodes a @Variant value by streaming it into a QVariant, and a corrupt
// one (a list count of 2^31, lists nested a hundred thousand deep) makes it
// allocate without bound or run out of stack, which ends the program. Nor
// can a check of the raw text ahead of it be sound: QSettings takes the "@"
// of the form from an escape as well ("\x40Variant(", "\100Variant("), so a
// check must undo every escape first, which is reading the file. So the
// files are read and written here, through a QSettings format of our own,
// and every streamed value goes through a reader that trusts no count
// before the data behind it is there. QSettings itself is the test oracle:
// whatever either writes, the other reads the same.

#include "corvane/CorvaneExport.h"

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMap>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Corvane {
namespace Ini {

/// The most a settings file may hold.
constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;

/// A stored value that could not be read, and why.
struct Refusal
{
    QString key;
    QString reason;
};

/**
 * A stored value of a type that was not known when its file was read: a
 * @Variant of one of the system's own types that a plug-in registers once it
 * has loaded, after the file was first read. It is kept in its stored form:
 * write() writes it back as it stood, and resolved() reads it as its type
 * once the type is known.
 */
struct CORVANE_EXPORT StoredValue
{
    QStringList texts; ///< the stored text, or the items of a comma list
    bool isList = false;

    bool operator==(const StoredValue& other) const { return isList == other.isList && texts == other.texts; }
};

/// The meta type of StoredValue, registered on first use.
CORVANE_EXPORT int storedValueType();

/**
 * Reads the text of an INI settings file into keys and values as QSettings
 * reads its INI format: sections ("[General]" for the top,
 * "[%General]" for a group named General), escaped keys ("\" for "/", "%XX",
 * "%UXXXX"), quoted and escaped values, comma lists, comments, and the "@"
 * forms (@ByteArray, @String, @Variant, @DateTime, @Rect, @Size, @Point,
 * @Invalid).
 *
 * A value whose stored form cannot be read (a @Variant of a type that a
 * settings file never holds, a count larger than the data, nesting deeper
 * than a settings value goes) is left out and listed in @p refused; every
 * other value is kept. A value of a type not known yet is kept as a
 * StoredValue. Nothing throws and no stored count is trusted before the
 * data behind it is there.
 *
 * A key that no caller can name (empty, or not normalized: "[/g]",
 * "a//b", "k/") is passed over: only a hand-written file holds one, and
 * the writer could not give it back under its name.
 *
 * False, as for QSettings, when a section header has no closing "]": the
 * file is malformed.
 *
 * False too, where QSettings would read it, when the file is not 8-bit
 * text: it starts with a byte order mark of UTF-16 or UTF-32, or a zero
 * byte stands outside a value (in a key, a section header, a comment or a
 * line without "="), as in UTF-16 or UTF-32 text every ASCII character
 * has one beside it. QSettings reads such a file as keys full of zero
 * characters, and its next write puts those in place of what the file
 * held. A zero byte within a value is a character of that value, as for
 * QSettings. @p notText then says, for people, why the file is no 8-bit
 * text; it is left empty for any other outcome.
 */
CORVANE_EXPORT bool read(const QByteArray& data, QMap<QString, QVariant>* values, QList<Refusal>* refused = nullptr,
                         QString* notText = nullptr);

/**
 * The INI text of @p values, byte for byte as QSettings writes a new file:
 * sections in the order of their names, "[General]" first, keys in order,
 * values in QSettings' forms, so that both this reader and QSettings read it
 * back. A StoredValue is written in the form it was read from. One
 * departure: a group named "general" in any other letter case than
 * "General" is written as "[%general]" in its own case (QSettings writes
 * "[%General]" for each, so that they read back as one group).
 */
CORVANE_EXPORT QByteArray write(const QMap<QString, QVariant>& values);

/**
 * @p value as its callers take it: a StoredValue read as its type (an
 * invalid QVariant with the reason in @p error when it still cannot be
 * read), anything else as it is.
 */
CORVANE_EXPORT QVariant resolved(const QVariant& value, QString* error = nullptr);

/**
 * Decodes the data-stream form of a value as a @Variant (version Qt 4.0) or
 * a @DateTime (version Qt 5.6) holds it. Only the types a settings file
 * holds are taken: numbers, texts, byte arrays, dates and times, URLs,
 * geometry, colours, lists, maps and hashes of them, and the system's own
 * types (registered with stream operators, no container templates). An
 * invalid QVariant with the reason in @p error for anything else.
 */
CORVANE_EXPORT QVariant decodeStreamedValue(const QByteArray& bytes, QDataStream::Version version,
                                            QString* error = nullptr);

/// A type that a streamed value in a settings file may have.
struct StreamedType
{
    /// The number of a type that a stream of Qt 4 gives by its name.
    static constexpr quint32 NamedInQt4 = 0xffffffffu;

    int type;          ///< the meta type: the number a stream of Qt 5 or later holds
    quint32 qt4Number; ///< the number a stream of Qt 4 (a @Variant) holds, or NamedInQt4
};

/**
 * The types decodeStreamedValue() takes by their numbers; a stream of Qt 4
 * gives every other type by name after the number of QMetaType::User.
 */
CORVANE_EXPORT QVector<StreamedType> streamedTypes();

/**
 * @p key as QSettings takes a key from its caller: runs of slashes become
 * one slash, then one leading and one trailing slash go.
 */
CORVANE_EXPORT QString normalizedKey(const QString& key);

/**
 * The QSettings format that reads and writes files through read() and
 * write(). Its reader refuses a file longer than MaxFileBytes, and one that
 * read() finds is no 8-bit text (see takeReadFailure()); its writer
 * writes out and syncs the file to the disk before QSettings renames it over
 * the old one, so a full disk leaves the old file whole.
 */
CORVANE_EXPORT QSettings::Format settingsFormat();

/**
 * A QSettings on the settings file @p fileName in settingsFormat(), for
 * reading and writing: the saves it makes by itself (on its timer) are
 * begun and ended as sync() begins and ends them.
 */
CORVANE_EXPORT std::unique_ptr<QSettings> openSettings(const QString& fileName);

/**
 * Has @p settings write its changes and read the file again
 * (QSettings::sync()); its writer has synced the new file before QSettings
 * renamed it into place, and this syncs the folder after, so that a save
 * that reported no error lasts through a power cut.
 */
CORVANE_EXPORT void sync(QSettings& settings);

/// Why the last read of a settings file on this thread failed, when its
/// reader said more than QSettings' status can (a file in UTF-16); empty
/// otherwise. Read once.
CORVANE_EXPORT QString takeReadFailure();

/// Why the last write of a settings file on this thread failed, when it
/// failed while writing (a full disk); empty otherwise. Read once.
CORVANE_EXPORT QString takeWriteFailure();

} // namespace Ini
} // namespace Corvane

Q_DECLARE_METATYPE(Corvane::Ini::StoredValue)
