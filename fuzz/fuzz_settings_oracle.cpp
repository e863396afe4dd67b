// libFuzzer target: the settings codec against QSettings itself. The bytes
// choose a map (nested groups, keys with special characters, lists, the
// value types settings hold); QSettings and the codec each write it, the
// two texts must be the same, and both readers must read them the same.

#include "FuzzSupport.h"

#include "SettingsOracle.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

namespace {

QTemporaryDir* folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::quietLogging();
    folder = new QTemporaryDir(); // lives as long as the process
    return folder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t at = 0;
    // Each choice takes the next bytes; once they are used up, every
    // choice is the first one.
    const Corvane::Test::Pick pick = [&](quint32 bound) {
        quint32 value = 0;
        for (quint32 range = 1; range < bound && range != 0 && at < size; range <<= 8)
            value = (value << 8) | data[at++];
        return bound > 0 ? value % bound : 0;
    };
    const QMap<QString, QVariant> values = Corvane::Test::oracleMap(pick);
    const QString difference = Corvane::Test::compareWithQSettings(values, folder->filePath(QStringLiteral("m")));
    if (!difference.isEmpty())
        qWarning("%s", qPrintable(difference));
    FUZZ_ASSERT(difference.isEmpty());
    return 0;
}
