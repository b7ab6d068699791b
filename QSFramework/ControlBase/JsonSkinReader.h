#pragma once
// Turns one parsed document of the main family (the application document, an
// application skin document or a separately stored control skin document) into
// descriptors. Names resolve within the document only; a document that names another
// one has it read by a reader of its own through the loaders of JsonSkinDocuments.h.
// Every fault of the document is thrown (the texts of JsonSkinValues.h) and nothing of
// a failed read is kept.
//
//   SeparateSkinCache cache;
//   JsonSkinReader reader(folder, ParseSkinDocument(bytes), cache);
//   RCPtr<LApplicationDescriptor> appRCPtr = reader.ReadApplication();
//   ControlSkinMap controlSkins = reader.TakeControlSkinMap();
//
// Threading: the user-interface thread only.
#include <nlohmann/json.hpp>

#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LAppSkin;
class LApplicationDescriptor;
class LSkinDescriptor;

class JsonSkinReader {
public:
    // The folder the document came from ("::" for the program's resources); the document
    // and the cache outlive the reader.
    JsonSkinReader(const WString& storageFolder, const nlohmann::json& document, SeparateSkinCache& separateSkinCache);
    JsonSkinReader(const JsonSkinReader&) = delete;
    JsonSkinReader& operator=(const JsonSkinReader&) = delete;

    RCPtr<LApplicationDescriptor> ReadApplication();
    RCPtr<LAppSkin> ReadAppSkinDocument(const WString& skinName);
    RCPtr<LSkinDescriptor> ReadControlSkinDocument(const WString& className, const WString& skinName);
    // The control skins of the document's "controls" that the read used, moved out.
    ControlSkinMap TakeControlSkinMap();

private:
    WString mStorageFolder;
    const nlohmann::json& mDocument;
    SeparateSkinCache& mSeparateSkinCache;
    ControlSkinMap mControlSkins;
};

} // namespace QS
