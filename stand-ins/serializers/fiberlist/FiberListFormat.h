#pragma once
// Thread: the caller's; the functions keep no state.

#include "corvane/lib/trace/Fiber.h"

#include <QByteArray>
#include <QList>
#include <QString>

/**
 * Fibre lists as readable JSON text:
 *
 *   { "format": "tessary-fiberlist", "version": "1.0",
 *     "fibers": [ { "mode": "singlemode", "type": "G.652.D", "manufacturer": "...",
 *                   "core": 9.2, "cladding": 125, "readonly": true,
 *                   "wavelengths": [ { "wavelength": 1310, "ior": 1.4676, "backscatter": -79.4,
 *                                      "protocols": [ { "name": "...", "number": 10, "detail": "...",
 *                                                       "maximumDistance": 10, "maximumAttenuation": 6.2,
 *                                                       "maximumOrl": null } ] } ] } ] }
 *
 * A value that is not set (NaN) is written as null. Every field of a fibre is
 * kept; a round trip gives back the same list. Protocols are written by name,
 * number (unset last) and detail, so one list always gives the same text.
 */
namespace FiberListFormat {

/// Larger input is refused before it is read in.
constexpr qint64 kMaximumFileSize = 4 * 1024 * 1024;

/// "1.0" for a fibre-list document, otherwise an empty string.
QString formatVersionOf(const QByteArray& file);

/// Parses @p file into @p fibers; on failure (false, reason in @p error)
/// the list is as it was.
bool read(const QByteArray& file, QList<Corvane::Fiber>* fibers, QString* error);

QByteArray write(const QList<Corvane::Fiber>& fibers);

} // namespace FiberListFormat
