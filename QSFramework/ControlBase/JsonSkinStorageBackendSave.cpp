#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"

#include "QSFramework/ControlBase/JsonSkinWriter.h"

namespace QS {

Result JsonSkinStorageBackend::SaveApplication(const RCPtr<LApplicationDescriptor>& applicationRCPtr,
                                               const WString& documentName)
{
    // Separately stored control skins are collected too, so the application document
    // lists every control skin its skins place.
    const Result saved = SaveApplicationDocument(applicationRCPtr, mFolder, documentName, true);
    if (saved < 0)
        return saved;
    // The header follows the documents only when they were saved.
    return GenerateStringTablesHeader(applicationRCPtr);
}

} // namespace QS
