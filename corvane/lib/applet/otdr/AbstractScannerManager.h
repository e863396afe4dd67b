#pragma once
// Thread: GUI thread only.

#include "corvane/CorvaneExport.h"

#include <QList>
#include <QObject>

namespace Corvane {

class AbstractOtdrScanner;

/**
 * The scanners an applet can run, reached by index. The manager prepares
 * the scanner of an index for a scan (configureScanner) from whatever the
 * applet holds; which scanner sits at which index is the subclass's.
 */
class CORVANE_EXPORT AbstractScannerManager : public QObject
{
    Q_OBJECT

public:
    explicit AbstractScannerManager(QObject* parent = nullptr);
    ~AbstractScannerManager() override;

    /// The scanner at @p index; null for an index without one.
    virtual AbstractOtdrScanner* scanner(int index) const = 0;
    /// The number of indices.
    virtual int count() const = 0;
    /// Prepares the scanner at @p index for a scan; false when it cannot.
    virtual bool configureScanner(int index) = 0;

    /// scanner(i) for every index from 0 to count() - 1, nulls included.
    QList<AbstractOtdrScanner*> allScanners() const;
};

} // namespace Corvane
