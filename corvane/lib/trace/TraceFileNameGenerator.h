#pragma once
// Thread: GUI thread.

#include "corvane/CorvaneExport.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

namespace Corvane {

class Trace;
class DistanceFormatter;

/**
 * Makes file names, directories and paths for traces from templates such as
 * "<range>/<pw>/trace_<range>.sor": each known symbol in angle brackets is
 * replaced by a property of the trace's header, formatted by the symbol's
 * formatter.
 *
 * Header values never make path levels: in a substituted value "/" and "\"
 * become "_", the characters that do not belong in file names are dropped,
 * and a value "." or ".." counts as empty ("no " and the symbol). Every
 * token of the template is substituted once, in one pass, so a value that
 * looks like a token stays text. Only the template's own "/" make folders.
 *
 * The generator never looks at the file system. It owns its formatters.
 */
class CORVANE_EXPORT TraceFileNameGenerator : public QObject
{
    Q_OBJECT

public:
    /// Turns a header value into the text of a name.
    class CORVANE_EXPORT Formatter
    {
    public:
        virtual ~Formatter();
        /// The value's text; empty when it does not convert.
        virtual QString format(const QVariant& value, const Trace* trace) const;
    };

    explicit TraceFileNameGenerator(QObject* parent = nullptr);
    ~TraceFileNameGenerator() override;

    QString generateFileName(const Trace* trace, const QString& fileTemplate) const;
    QString generateDirectory(const Trace* trace, const QString& directoryTemplate) const;
    QString generateFilePath(const Trace* trace, const QString& directoryTemplate, const QString& fileTemplate) const;
    QString generateFromTemplate(const Trace* trace, const QString& nameTemplate) const;

    void addSymbol(const QString& symbol, const char* propertyName);
    void addSymbol(const QString& symbol, const char* propertyName, Formatter* formatter);
    void removeSymbol(const QString& symbol);
    /// Takes @p formatter for the symbol; null leaves the default formatter.
    void setFormatter(const QString& symbol, Formatter* formatter);
    Formatter* formatter(const QString& symbol) const;
    DistanceFormatter* distanceFormatter() const { return m_distanceFormatter; }

    QString defaultSuffix() const { return m_defaultSuffix; }
    void setDefaultSuffix(const QString& suffix);
    QList<QString> traceSuffixes() const;
    void setTraceSuffixes(const QList<QString>& suffixes);
    bool containsSuffix(const QString& name) const;
    void attachSuffix(QString& name) const;

    QString whiteSpaceSubstitute() const { return m_whiteSpaceSubstitute; }
    void setWhiteSpaceSubstitute(const QString& substitute) { m_whiteSpaceSubstitute = substitute; }

    virtual QString makeToken(const QString& symbol) const;
    virtual void substituteTokens(const Trace* trace, QString& text) const;
    virtual void removeTokens(QString& text) const;
    void transformWhiteSpace(QString& text) const;
    virtual void cleanString(QString& text) const;

    /// A header value made safe as part of one path component.
    static QString sanitizeValue(const QString& value);

private:
    void releaseFormatter(Formatter* formatter);

    QHash<QString, QByteArray> m_properties;
    QHash<QString, Formatter*> m_formatters;
    Formatter* m_defaultFormatter;
    QString m_defaultSuffix;
    QSet<QString> m_traceSuffixes;
    QString m_whiteSpaceSubstitute;
    DistanceFormatter* m_distanceFormatter;
};

class CORVANE_EXPORT WavelengthFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

class CORVANE_EXPORT PulseWidthFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

class CORVANE_EXPORT DurationFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

/// A distance in kilometres as a whole number of the formatter's units.
class CORVANE_EXPORT DistanceFormatter : public TraceFileNameGenerator::Formatter
{
public:
    explicit DistanceFormatter(const QString& units = QStringLiteral("km"));
    QString units() const { return m_units; }
    void setUnits(const QString& units) { m_units = units; }
    /// Empty for a value that is not a number or a unit without a factor.
    QString format(const QVariant& value, const Trace* trace) const override;

private:
    QString m_units;
};

class CORVANE_EXPORT ShortDateFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

class CORVANE_EXPORT LongDateFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

class CORVANE_EXPORT TimeFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

/// "Multimode" (651), "Singlemode" (652 to 656) or "Unknown".
class CORVANE_EXPORT FiberTypeFormatter : public TraceFileNameGenerator::Formatter
{
public:
    QString format(const QVariant& value, const Trace* trace) const override;
};

/// Builds the generator with the auto-save symbol table.
class CORVANE_EXPORT AutoSaveGeneratorFactory
{
public:
    virtual ~AutoSaveGeneratorFactory();
    virtual TraceFileNameGenerator* create(QObject* parent) const;
};

} // namespace Corvane
