// The controller catalogue ("controller.xml") of a damaged or hand-edited data folder, through
// every lookup the suite makes in it: the list of models, the default model, and a model by its
// name and by the id the service reports. Each lookup parses the whole file again, so the
// input's last byte chooses the one model looked up by name and id.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "SuiteFuzzing.h"
#include "data/catalogue/ControllerCatalogue.h"

namespace {

QString CatalogueFolder()
{
    return suitefuzz::ScratchFolder() + QStringLiteral("/data");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    QDir().mkpath(CatalogueFolder());
    qputenv("TERVO_DATA_DIR", CatalogueFolder().toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    suitefuzz::WriteInputFile(CatalogueFolder() + QStringLiteral("/controller.xml"),
                              suitefuzz::Bytes(data, size));
    const QList<ControllerInfo> models = ListControllerInfos();
    DefaultControllerInfo();
    if (models.isEmpty()) return 0;
    const ControllerInfo& model = models.at((size == 0 ? 0 : data[size - 1]) % models.size());
    // The first model of a name is the one a lookup by that name finds.
    if (ControllerInfoByName(model.name).name != model.name) std::abort();
    ControllerInfoById(model.flag);
    return 0;
}
