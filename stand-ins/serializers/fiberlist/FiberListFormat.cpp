#include "stand-ins/serializers/fiberlist/FiberListFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <limits>

namespace FiberListFormat {

namespace {

const QString kFormat = QStringLiteral("tessary-fiberlist");
const QString kVersion = QStringLiteral("1.0");
const float NaN = std::numeric_limits<float>::quiet_NaN();

/// The shortest decimal that reads back as the same float, so the file
/// says 1.4676 rather than the double nearest to the float.
QJsonValue number(float v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    for (int digits = 6; digits < 9; ++digits) {
        const double shorter = QString::number(double(v), 'g', digits).toDouble();
        if (float(shorter) == v)
            return QJsonValue(shorter);
    }
    return QJsonValue(double(v));
}

/// The order protocols are written in: by name, number (unset last) and
/// detail. The fibre keeps them in a hash whose order depends on the
/// process and on how the entries came in, so without it one list would be
/// written differently by each run and by each save of what was loaded.
bool writtenBefore(const Corvane::Fiber::Protocol& a, const Corvane::Fiber::Protocol& b)
{
    if (a.name != b.name)
        return a.name < b.name;
    const bool aSet = !std::isnan(a.number);
    const bool bSet = !std::isnan(b.number);
    if (aSet != bSet)
        return aSet;
    if (aSet && a.number != b.number)
        return a.number < b.number;
    return a.detail < b.detail;
}

QString modeText(Corvane::FiberMode mode)
{
    switch (mode) {
    case Corvane::Singlemode:
        return QStringLiteral("singlemode");
    case Corvane::Multimode:
        return QStringLiteral("multimode");
    default:
        return QStringLiteral("invalid");
    }
}

/// Reads field @p key of @p o as a float: null or absent is NaN, any other
/// non-number fails, and so does a number beyond the float's range (it would
/// be kept as infinite and written back as null, a different list).
bool floatField(const QJsonObject& o, const QString& key, float* out, QString* error)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined()) {
        *out = NaN;
        return true;
    }
    if (!v.isDouble()) {
        *error = QStringLiteral("\"%1\" is not a number").arg(key);
        return false;
    }
    const float value = float(v.toDouble());
    if (!std::isfinite(value)) {
        *error = QStringLiteral("\"%1\" is out of range").arg(key);
        return false;
    }
    *out = value;
    return true;
}

bool textField(const QJsonObject& o, const QString& key, QString* out, QString* error)
{
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) {
        out->clear();
        return true;
    }
    if (!v.isString()) {
        *error = QStringLiteral("\"%1\" is not a text").arg(key);
        return false;
    }
    *out = v.toString();
    return true;
}

bool readFiber(const QJsonObject& o, Corvane::Fiber* fiber, QString* error)
{
    const QString modeName = o.value(QStringLiteral("mode")).toString();
    Corvane::FiberMode mode = Corvane::InvalidFiberMode;
    if (modeName == QLatin1String("singlemode"))
        mode = Corvane::Singlemode;
    else if (modeName == QLatin1String("multimode"))
        mode = Corvane::Multimode;
    else if (modeName != QLatin1String("invalid")) {
        *error = QStringLiteral("unknown fibre mode \"%1\"").arg(modeName);
        return false;
    }
    QString type, manufacturer;
    float core = NaN, cladding = NaN;
    if (!textField(o, QStringLiteral("type"), &type, error)
        || !textField(o, QStringLiteral("manufacturer"), &manufacturer, error)
        || !floatField(o, QStringLiteral("core"), &core, error)
        || !floatField(o, QStringLiteral("cladding"), &cladding, error))
        return false;
    Corvane::Fiber f(mode, type, manufacturer, std::isnan(core) ? 0.0f : core, std::isnan(cladding) ? 0.0f : cladding);
    const QJsonValue wavelengths = o.value(QStringLiteral("wavelengths"));
    if (!wavelengths.isUndefined() && !wavelengths.isArray()) {
        *error = QStringLiteral("\"wavelengths\" is not a list");
        return false;
    }
    for (const QJsonValue& wv : wavelengths.toArray()) {
        const QJsonObject w = wv.toObject();
        const QJsonValue nm = w.value(QStringLiteral("wavelength"));
        if (!wv.isObject() || !nm.isDouble() || nm.toDouble() != std::floor(nm.toDouble())
            || std::abs(nm.toDouble()) > 1.0e6) {
            *error = QStringLiteral("a wavelength entry has no wavelength in whole nanometres");
            return false;
        }
        const int wavelength = nm.toInt();
        float ior = 0.0f, backscatter = 0.0f;
        if (!floatField(w, QStringLiteral("ior"), &ior, error)
            || !floatField(w, QStringLiteral("backscatter"), &backscatter, error))
            return false;
        f.setIor(wavelength, ior);
        f.setBackscatter(wavelength, backscatter);
        const QJsonValue protocols = w.value(QStringLiteral("protocols"));
        if (!protocols.isUndefined() && !protocols.isArray()) {
            *error = QStringLiteral("\"protocols\" is not a list");
            return false;
        }
        for (const QJsonValue& pv : protocols.toArray()) {
            if (!pv.isObject()) {
                *error = QStringLiteral("a protocol entry is not an object");
                return false;
            }
            const QJsonObject p = pv.toObject();
            Corvane::Fiber::Protocol protocol;
            float distance = NaN, attenuation = NaN, orl = NaN;
            if (!textField(p, QStringLiteral("name"), &protocol.name, error)
                || !textField(p, QStringLiteral("detail"), &protocol.detail, error)
                || !floatField(p, QStringLiteral("number"), &protocol.number, error)
                || !floatField(p, QStringLiteral("maximumDistance"), &distance, error)
                || !floatField(p, QStringLiteral("maximumAttenuation"), &attenuation, error)
                || !floatField(p, QStringLiteral("maximumOrl"), &orl, error))
                return false;
            // A protocol without a number equals no protocol: every setter
            // would add an entry of its own, and each save and load would
            // multiply them. It gets exactly one, which nothing can look up.
            f.setMaximumDistance(float(wavelength), protocol, distance);
            if (!std::isnan(protocol.number)) {
                f.setMaximumAttenuation(float(wavelength), protocol, attenuation);
                f.setMaximumOrl(float(wavelength), protocol, orl);
            }
        }
    }
    // Last, since a read-only fibre ignores every modifier above.
    f.setReadonly(o.value(QStringLiteral("readonly")).toBool(false));
    *fiber = f;
    return true;
}

/// A member name as the JSON reader sees it: @p quoted is the name with its
/// quotes, as it stands in the text.
QString memberName(const QByteArray& quoted)
{
    if (!quoted.contains('\\'))
        return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    const QJsonArray one = QJsonDocument::fromJson('[' + quoted + ']').array();
    return one.isEmpty() ? QString::fromUtf8(quoted) : one.first().toString();
}

/// The offset of the first member name that an object of @p text holds a
/// second time, or -1. Qt's JSON reader keeps the last of such members and
/// loses the memory of the others; a document that names a member twice is
/// no sound fibre list and is refused before that reader sees it. A text
/// that is no JSON is looked through as far as it goes; that reader refuses
/// it.
int repeatedMemberOffset(const QByteArray& text)
{
    QVector<char> open;            // '{' or '[' of every open container
    QVector<QSet<QString>> names;  // the names of every open object
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const char c = text.at(i);
        if (c == '{') {
            open.append(c);
            names.append(QSet<QString>());
        } else if (c == '[') {
            open.append(c);
        } else if ((c == '}' || c == ']') && !open.isEmpty()) {
            if (open.takeLast() == '{')
                names.removeLast();
        } else if (c == '"') {
            const int start = i;
            for (++i; i < size && text.at(i) != '"'; ++i) {
                if (text.at(i) == '\\')
                    ++i;
            }
            if (i >= size)
                return -1;
            int next = i + 1;
            while (next < size && (text.at(next) == ' ' || text.at(next) == '\t' || text.at(next) == '\n' || text.at(next) == '\r'))
                ++next;
            if (next < size && text.at(next) == ':' && !open.isEmpty() && open.last() == '{') {
                const QString name = memberName(text.mid(start, i - start + 1));
                if (names.last().contains(name))
                    return start;
                names.last().insert(name);
            }
        }
    }
    return -1;
}

} // namespace

QString formatVersionOf(const QByteArray& file)
{
    if (repeatedMemberOffset(file) >= 0)
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file);
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return {};
    return root.value(QStringLiteral("version")).toString();
}

bool read(const QByteArray& file, QList<Corvane::Fiber>* fibers, QString* error)
{
    const int repeated = repeatedMemberOffset(file);
    if (repeated >= 0) {
        *error = QStringLiteral("not a fibre list: a name given twice in one object at offset %1").arg(repeated);
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file, &parseError);
    if (doc.isNull()) {
        *error = QStringLiteral("not a fibre list: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
        return false;
    }
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat) {
        *error = QStringLiteral("not a fibre list: no \"format\": \"%1\"").arg(kFormat);
        return false;
    }
    const QJsonValue list = root.value(QStringLiteral("fibers"));
    if (!list.isArray()) {
        *error = QStringLiteral("\"fibers\" is not a list");
        return false;
    }
    QList<Corvane::Fiber> read;
    const QJsonArray array = list.toArray();
    for (int i = 0; i < array.size(); ++i) {
        Corvane::Fiber fiber;
        QString reason;
        if (!array.at(i).isObject()) {
            *error = QStringLiteral("fibre %1 is not an object").arg(i + 1);
            return false;
        }
        if (!readFiber(array.at(i).toObject(), &fiber, &reason)) {
            *error = QStringLiteral("fibre %1: %2").arg(i + 1).arg(reason);
            return false;
        }
        read.append(fiber);
    }
    *fibers = read;
    return true;
}

QByteArray write(const QList<Corvane::Fiber>& fibers)
{
    QJsonArray list;
    for (const Corvane::Fiber& f : fibers) {
        QJsonArray wavelengths;
        for (int nm : f.wavelengths()) {
            QJsonArray protocols;
            QList<Corvane::Fiber::Protocol> ordered = f.protocols(float(nm));
            std::stable_sort(ordered.begin(), ordered.end(), writtenBefore);
            for (const Corvane::Fiber::Protocol& p : qAsConst(ordered)) {
                protocols.append(QJsonObject{
                    {QStringLiteral("name"), p.name},
                    {QStringLiteral("number"), number(p.number)},
                    {QStringLiteral("detail"), p.detail},
                    {QStringLiteral("maximumDistance"), number(f.maximumDistance(float(nm), p))},
                    {QStringLiteral("maximumAttenuation"), number(f.maximumAttenuation(float(nm), p))},
                    {QStringLiteral("maximumOrl"), number(f.maximumOrl(float(nm), p))},
                });
            }
            QJsonObject w{{QStringLiteral("wavelength"), nm},
                          {QStringLiteral("ior"), number(f.ior(nm))},
                          {QStringLiteral("backscatter"), number(f.backscatter(nm))}};
            if (!protocols.isEmpty())
                w.insert(QStringLiteral("protocols"), protocols);
            wavelengths.append(w);
        }
        list.append(QJsonObject{{QStringLiteral("mode"), modeText(f.mode())},
                                {QStringLiteral("type"), f.type()},
                                {QStringLiteral("manufacturer"), f.manufacturer()},
                                {QStringLiteral("core"), number(f.core())},
                                {QStringLiteral("cladding"), number(f.cladding())},
                                {QStringLiteral("readonly"), f.isReadonly()},
                                {QStringLiteral("wavelengths"), wavelengths}});
    }
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("fibers"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace FiberListFormat
