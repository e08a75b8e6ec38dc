// libFuzzer target: any bytes, loaded as an exchange document and imported into a fresh data module, as
// `vantrel-cli check` does. A refusal (vantrel::Error) is a fine outcome; a crash, a leak, a sanitizer
// report or a hang is a fault. Built and run by bench/fuzz.

#include "Error.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Import.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::TVantrelData module;
    vantrel::exchange::XMLDocument doc;
    try {
        doc.LoadFromXML(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        vantrel::readArachneXml(module.C, doc).commitTo(module);
    } catch (const vantrel::Error&) {
    }
    return 0;
}
