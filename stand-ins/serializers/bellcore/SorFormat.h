#pragma once
// Thread: the caller's; the functions keep no state.

#include <QByteArray>
#include <QString>

namespace Corvane {
class Trace;
}

/**
 * The standard OTDR record (".sor"): little-endian blocks listed by a map
 * block. Version 2 is written; versions 1 and 2 are read.
 *
 * Blocks written, in this order: Map, GenParams, SupParams, FxdParams,
 * KeyEvents, DataPts, TessaryTrace (this system's own block: every header and
 * event field exactly, including those the standard blocks have no place
 * for), Cksum (CRC-16/CCITT over every byte before the checksum value).
 *
 * Samples travel in DataPts as 0.001 dB steps below a reference level; the
 * own block carries the reference, so a round trip restores each sample to
 * within half a step.
 */
namespace Bellcore {

/// Upper bound of a file the reader takes in; larger input is refused
/// before anything is allocated for it.
constexpr qint64 kMaximumFileSize = 64 * 1024 * 1024;

/// "2.00" or "1.00" for data that begins with a map block of that version,
/// otherwise an empty string. Needs only the first bytes of a file.
QString formatVersionOf(const QByteArray& head);

/**
 * Parses a whole file into @p trace. Everything is parsed and checked before
 * the trace changes: on failure (false, reason in @p error) the trace is as
 * it was. A checksum that does not match is logged as a warning only.
 */
bool read(const QByteArray& file, Corvane::Trace* trace, QString* error);

/// The complete file for @p trace; empty with the reason in @p error when the
/// trace cannot be stored (for example more events than the format counts).
QByteArray write(const Corvane::Trace& trace, QString* error);

/// CRC-16/CCITT (polynomial 0x1021, initial value 0xFFFF, no reflection).
quint16 crc16(const char* data, qint64 size);

} // namespace Bellcore
