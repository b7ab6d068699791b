/*
 * Turns application, skin and control descriptors into JSON skin documents and writes them to disk
 * as one staged set. Placed controls are converted first, because that step also collects the
 * control skins and looks they use; CollectComponents then derives the non-client lists, parts and
 * colorizers, and after that the shared sections can be written. Skins with a document of their
 * own go through a fresh JsonSkinWriter but are staged in the same StagedDocuments, which
 * SaveApplicationDocument commits once at the end. A value the format cannot express throws, and
 * the save functions turn every exception into QS_E_FAIL.
 */
#include "QSFramework/ControlBase/JsonSkinWriter.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

using namespace JsonSkinWrite;
using namespace SkinDocumentNames;

namespace {

// Written as "version" at the head of application, application skin and control skin documents
// alike, so a change here affects the three kinds together.
constexpr int32_t kDocumentVersion = 1;

// The returned std::string holds its own copy of the bytes, so it stays valid after the converted
// text is gone. The copy ends at the first null character.
std::string Utf8(const WString& text)
{
    return std::string(text.ToUtf8().GetString());
}

// Shared by Stage and Commit, so a failed write reads the same whether it happened while preparing
// the files or while putting them in place.
[[noreturn]] void ThrowWriteFailure()
{
    throw std::runtime_error("failed to write file");
}

// A key the reader requires has nothing to be written from.
[[noreturn]] void ThrowMissing(const char* what)
{
    throw UnwritableValue(std::string("nothing to write for ") + what);
}

// Makes the folder with all missing parents; the library's filesystem error otherwise.
void CreateFolder(const WString& folder)
{
    // A negative result is the failure; an existing folder has to count as success, since each
    // save calls this again. The thrown error carries not_a_directory whatever the cause was.
    if (File::CreateDirectories(folder) < 0)
        throw std::filesystem::filesystem_error("create_directories", std::filesystem::path(Utf8(folder)),
                                                std::make_error_code(std::errc::not_a_directory));
}

WString AppSkinsFolder(const WString& storageFolder)
{
    return SkinUtils::JoinPath(storageFolder, WString(kAppSkinsFolder));
}

// Both slashes count on every platform, because class names and image locations may have been
// entered with either one.
bool IsSeparator(WChar c)
{
    return c == static_cast<WChar>('\\') || c == static_cast<WChar>('/');
}

// A class name becomes a folder of its own: one that would name another folder is refused.
void CheckFolderName(const WString& name)
{
    // The name must be exactly one path component. "Button" passes; an empty name, ".", ".." and
    // "a/b" are refused, since joined to the skins folder they would lead to the folder itself,
    // its parent or a deeper one.
    const WChar* text = name.GetString();
    const bool climbs = name.IsEmpty() || name.Equals(QSW(".")) || name.Equals(QSW("..")) ||
                        std::any_of(text, text + name.GetLength(), IsSeparator);
    if (climbs)
        throw UnwritableValue("control class name is no folder name: " + Utf8(name));
}

// The index must be 0, 1 or 2. WritePlacement passes the numeric value of SizeReference::Parent,
// Client or Self, so the order of the words has to match those enumerators. The array is static,
// so the returned reference stays valid.
const WString& SizeWordText(int32_t index)
{
    static const WString kWords[] = {WString(QSW("parent")), WString(QSW("client")), WString(QSW("self"))};
    return kWords[index];
}

// A sibling's name as the size reference's text, marked with "~POS~" where the name
// alone would read as a word or another prefix.
WString SiblingSizeReference(const WString& name)
{
    // The first two prefixes are the ones WritePlacement puts before a sibling's name for its
    // width or height; the third marks a plain name and carries no other meaning.
    static const WString kPrefixes[] = {WString(QSW("~WID~")), WString(QSW("~HGT~")), WString(QSW("~POS~"))};
    // One index walks the words and the prefixes together, as there are three of each. "List"
    // stays "List", "client" becomes "~POS~client", and "~WID~x" becomes "~POS~~WID~x", so the
    // reader takes off one marker and gets the name back.
    bool ambiguous = false;
    for (int32_t i = 0; i < 3; ++i)
        ambiguous = ambiguous || name.Equals(SizeWordText(i)) || name.StartsWith(kPrefixes[i]);
    return ambiguous ? kPrefixes[2] + name : name;
}

} // namespace

// ---- StagedDocuments ----------------------------------------------------------------

void StagedDocuments::Stage(const WString& path, const std::string& bytes)
{
    // Any nonzero result is a failure here, unlike the Result codes in this code, where only
    // negative values are.
    if (mFiles.Stage(Utf8(path), bytes) != 0)
        ThrowWriteFailure();
}

// Called once for a whole save, after the last document is staged. Calling it earlier would put
// some documents in place while a later one could still fail.
void StagedDocuments::Commit()
{
    if (mFiles.Commit() != 0)
        ThrowWriteFailure();
}

// ---- JsonSkinWriter: collecting -----------------------------------------------------

JsonSkinWriter::JsonSkinWriter(const WString& storageFolder, bool collectExternal, SavedSkinSet& savedSkins,
                               StagedDocuments& documents)
    : mStorageFolder(storageFolder), mCollectExternal(collectExternal), mSavedSkins(savedSkins), mDocuments(documents)
{
}

// Empties the component maps so that a document lists only what its own descriptors use.
// mControlSkins is not among them; the save functions get an empty one by building a new writer
// per document.
void JsonSkinWriter::ClearCollections()
{
    mColorizers.clear();
    mParts.clear();
    mNonClientLists.clear();
    mLooks.clear();
}

// Records the control skin of a placed control, its looks and, by recursion, those of the controls
// inside it. A separately stored skin is passed over, along with everything below it, unless the
// writer was told to collect external skins.
void JsonSkinWriter::CollectControlSkins(const RCPtr<LControlDescriptor>& descriptorRCPtr)
{
    const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin();
    if (!skinRCPtr || (skinRCPtr->IsStoredSeparately() && !mCollectExternal))
        return;
    // The key is built from the skin's owner name, skin name and string list, so many controls
    // placing the same skin share one entry. The descriptor kept is the first one met, and
    // WriteControlSkin later takes the class name from it.
    ControlSkinKey key = ControlSkinKey::Of(skinRCPtr->GetOwnerName(), skinRCPtr->GetSkinName(),
                                            skinRCPtr->GetStringList());
    // A control skin is walked once, so one that places itself ends here.
    if (!mControlSkins.emplace(std::move(key), descriptorRCPtr).second)
        return;
    // Reached once per distinct skin, after the entry is in the map. Descending before the
    // insertion would let a skin that contains itself recurse without end.
    AddLooks(*skinRCPtr);
    const ControlDescriptorList& children = skinRCPtr->GetChildren();
    // Null children are stepped over here because this walk only collects. The same null raises an
    // error when the skin is written, in WriteSubControl.
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        if (children[i])
            CollectControlSkins(children[i]);
}

// Files the skin's looks under their base look's name. References in "lookList" carry nothing but
// that name, so two different looks with one name could not be told apart in the document.
void JsonSkinWriter::AddLooks(const LSkinDescriptor& skin)
{
    const RCPtr<LookDescriptorList>& looksRCPtr = skin.GetLooks();
    if (!looksRCPtr)
        return;
    for (uint32_t i = 0; i < looksRCPtr->GetCount(); ++i) {
        const RCPtr<LLookDescriptor>& entryRCPtr = (*looksRCPtr)[i];
        // The same test as in WriteLookList: an entry that is written there as null has no name
        // and must not be collected.
        if (entryRCPtr && entryRCPtr->GetBase())
            mLooks.emplace(entryRCPtr->GetBase()->GetName(), entryRCPtr);
    }
}

// A null part is ignored, so callers that require one have to check first, as CollectComponents
// does for client parts, written labels and docked parts.
void JsonSkinWriter::AddPart(const RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    if (partRCPtr)
        mParts.emplace(partRCPtr->GetName(), partRCPtr);
}

namespace {

// The label a look-list entry's look is written with: its own text descriptor, else the
// base look's; none for an entry whose own says "no label".
RCPtr<LLookTextDescriptor> WrittenText(const LLookDescriptor& entry)
{
    // Three cases: the NoText() marker, recognised by identity, gives null and so no "text" key;
    // another non-null override wins; without an override the base look's text is used, which may
    // itself be null.
    const RCPtr<LLookTextDescriptor>& own = entry.GetTextOverride();
    if (own == LLookTextDescriptor::NoText())
        return RCPtr<LLookTextDescriptor>();
    return own ? own : entry.GetBase()->GetText();
}

} // namespace

// Follows the references from looks to lists to parts to colorizers. The three loops must stay in
// this order, because each one fills a map that a later one walks. Call it after the looks are
// collected and before WriteSharedComponents, which relies on the checks made here.
void JsonSkinWriter::CollectComponents()
{
    for (const auto& [name, entryRCPtr] : mLooks) {
        const LLookDescriptorBase& base = *entryRCPtr->GetBase();
        // WriteLook uses the client part and its name without testing them, so a look lacking
        // either has to stop the save at this point.
        if (!base.GetClientPart() || !base.GetClientPart()->GetPart())
            ThrowMissing("a look's client part");
        AddPart(base.GetClientPart()->GetPart());
        if (const RCPtr<LNonClientList>& listRCPtr = base.GetNonClientList())
            mNonClientLists.emplace(listRCPtr->GetName(), listRCPtr);
        // The base look's label part is kept even when the entry overrides the label or drops it,
        // so the part is not lost from the document. Here a label without a part is tolerated; for
        // the label that is really written it is an error.
        if (base.GetText())
            AddPart(base.GetText()->GetPart());
        // The label the look is written with names its part, so the document holds it.
        if (const RCPtr<LLookTextDescriptor> textRCPtr = WrittenText(*entryRCPtr)) {
            if (!textRCPtr->GetPart())
                ThrowMissing("a look text's part");
            AddPart(textRCPtr->GetPart());
        }
    }
    // A list shared by several looks is filed under its name. Its docked parts are checked now,
    // since WriteDockedPart reads each part's name directly.
    for (const auto& [name, listRCPtr] : mNonClientLists) {
        for (uint32_t i = 0; i < listRCPtr->GetPartCount(); ++i) {
            const RCPtr<LDockedPart>& dockedRCPtr = listRCPtr->GetPart(i);
            if (!dockedRCPtr || !dockedRCPtr->GetPart())
                ThrowMissing("a docked part's part");
            AddPart(dockedRCPtr->GetPart());
        }
    }
    // Runs last because mParts is complete only now: client parts, label parts and docked parts
    // have all been added. A part without a colorizer contributes nothing.
    for (const auto& [name, partRCPtr] : mParts)
        if (const RCPtr<LColorizer>& colorizerRCPtr = partRCPtr->GetColorizer())
            mColorizers.emplace(colorizerRCPtr->GetName(), colorizerRCPtr);
}

// ---- JsonSkinWriter: documents ------------------------------------------------------

JsonSkinWriter::OrderedJson JsonSkinWriter::WriteApplication(const RCPtr<LApplicationDescriptor>& applicationRCPtr)
{
    if (!applicationRCPtr)
        throw std::runtime_error("application descritor is nullptr");
    // The collections must be empty before WriteAppSkins runs, since that call starts filling them
    // again.
    ClearCollections();
    // Built first although it is added to the document last: converting the skins is what fills
    // mControlSkins and mLooks. Built after CollectComponents, it would leave the shared sections
    // without the components its skins need.
    OrderedJson skins = WriteAppSkins(applicationRCPtr->GetSkins());

    // Gives each separately stored control skin its own document. Such skins are in the map only
    // when external collecting is on, so without it this loop saves nothing. The nested save uses
    // another writer and leaves the map being walked unchanged.
    for (const auto& [key, descriptorRCPtr] : mControlSkins) {
        const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin();
        if (!skinRCPtr->IsStoredSeparately() || mSavedSkins.count(key) > 0)
            continue;
        // The class name picks the folder and the skin's name the file. The document is only
        // staged, so a failure further on still leaves nothing half saved.
        if (SaveSeparateControlSkin(skinRCPtr, key.className, mStorageFolder, mSavedSkins, mDocuments) < 0)
            throw std::runtime_error("Failed to save control descriptor to separate file");
        // Marked after the save succeeded, so the set never names a skin whose document was not
        // staged.
        mSavedSkins.insert(key);
    }

    CollectComponents();
    OrderedJson document = OrderedJson::object();
    document.emplace("version", kDocumentVersion);
    document.emplace("name", ToJson(applicationRCPtr->GetName()));
    document.emplace("locales", ToJson(applicationRCPtr->GetLocales()));
    WriteSharedComponents(document);
    document.emplace("skins", std::move(skins));
    return document;
}

// Converts the skins in their order. A null entry is not skipped: it fails the first test in the
// loop and makes WriteAppSkin throw, which ends the save.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteAppSkins(const RCPtrArray<LAppSkin>& skins)
{
    OrderedJson array = OrderedJson::array();
    for (uint32_t i = 0; i < skins.GetCount(); ++i) {
        const RCPtr<LAppSkin>& skinRCPtr = skins[i];
        if (skinRCPtr && skinRCPtr->GetSkinName().name.Equals(kFrameworkSkinningSkin)) {
            // The skin tools' own skin always lives in a document of its own.
            SavedSkinSet ownSavedSkins;
            // Location 1 selects the "Skins" folder below the shared components folder. External
            // skins are collected so that this document lists them itself. It shares mDocuments,
            // so it reaches the disk with the application's own commit.
            if (SaveAppSkinDocument(skinRCPtr, mStorageFolder, 1, true, ownSavedSkins, mDocuments) < 0)
                throw std::runtime_error("Failed to save application skin");
            continue;
        }
        array.push_back(WriteAppSkin(skinRCPtr));
    }
    return array;
}

// Writes a skin as an element of the application's "skins" array. Converting the placed controls
// collects their skins into this writer, so their components end up in the shared sections of the
// enclosing document.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteAppSkin(const RCPtr<LAppSkin>& skinRCPtr)
{
    if (!skinRCPtr)
        throw std::runtime_error("application skin is nullptr");
    OrderedJson subControls = WriteSubControls(skinRCPtr->GetDescriptors(), true);
    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(skinRCPtr->GetSkinName().name));
    AddAppSkinBody(object, *skinRCPtr, std::move(subControls));
    // A skin element of a name alone stands for the skin's own document, which a skin
    // without any of its keys has not: it says so with an empty "subControls".
    if (object.size() == 1)
        object.emplace("subControls", OrderedJson::array());
    return object;
}

// The keys common to a skin inside an application and a skin in its own document. The caller has
// already added what differs, "name" or "version" with the shared sections, and keys with nothing
// to say are left out.
void JsonSkinWriter::AddAppSkinBody(OrderedJson& object, const LAppSkin& skin, OrderedJson subControls)
{
    EmplaceIfNotEmpty(object, "suffixes", skin.GetSkinName().suffixes);
    // A font descriptor whose family, size and style are all at their unset values yields an empty
    // object, and then the key is omitted.
    if (skin.GetFont()) {
        OrderedJson font = WriteSkinFont(*skin.GetFont());
        if (!IsEmptyValue(font))
            object.emplace("font", std::move(font));
    }
    // An empty table is still a table: the reader makes none without the key.
    if (skin.GetStringTable())
        object.emplace("stringTable", WriteStringTable(*skin.GetStringTable()));
    if (!IsEmptyValue(subControls))
        object.emplace("subControls", std::move(subControls));
}

JsonSkinWriter::OrderedJson JsonSkinWriter::WriteAppSkinDocument(const RCPtr<LAppSkin>& skinRCPtr)
{
    if (!skinRCPtr)
        throw std::runtime_error("application skin is nullptr");
    // Must come before CollectComponents: this call collects the control skins and looks from
    // which the parts, lists and colorizers are derived.
    OrderedJson subControls = WriteSubControls(skinRCPtr->GetDescriptors(), true);
    CollectComponents();
    OrderedJson document = OrderedJson::object();
    document.emplace("version", kDocumentVersion);
    WriteSharedComponents(document);
    AddAppSkinBody(document, *skinRCPtr, std::move(subControls));
    return document;
}

// Writes one control skin with everything it needs. Its class and skin name do not appear, since
// the folder and file name chosen by SaveSeparateControlSkin carry them.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteControlSkinDocument(const RCPtr<LSkinDescriptor>& skinRCPtr)
{
    if (!skinRCPtr)
        throw std::runtime_error("skin descriptor is nullptr");
    ClearCollections();
    OrderedJson subControls = WriteSubControls(skinRCPtr->GetChildren(), true);
    // The skin's own looks have to be added by hand, because WriteSubControls collects only the
    // skins of the controls placed inside it.
    AddLooks(*skinRCPtr);
    CollectComponents();
    OrderedJson document = OrderedJson::object();
    document.emplace("version", kDocumentVersion);
    WriteSharedComponents(document);
    // Both this key and "subControls" are written even when empty, whereas WriteControlSkin leaves
    // out an empty "subControls".
    document.emplace("lookList", WriteLookList(*skinRCPtr));
    document.emplace("subControls", std::move(subControls));
    return document;
}

// Writes the collected maps as arrays, in order of reference: parts name colorizers, lists name
// parts, looks name parts and lists, and controls name looks. Each section therefore refers back
// to earlier ones.
void JsonSkinWriter::WriteSharedComponents(OrderedJson& document)
{
    // An empty map produces no key rather than an empty array. Entries are dereferenced without a
    // test, which holds because nulls are filtered out before they are collected.
    auto add = [&document](const char* key, auto& map, auto write) {
        if (map.empty())
            return;
        OrderedJson array = OrderedJson::array();
        for (const auto& [name, valueRCPtr] : map)
            array.push_back(write(*valueRCPtr));
        document.emplace(key, std::move(array));
    };
    add("colorizers", mColorizers, [this](const LColorizer& c) { return WriteColorizer(c); });
    add("parts", mParts, [this](const LVisualPartDescriptor& p) { return WritePart(p); });
    add("nonClientLists", mNonClientLists, [this](const LNonClientList& l) { return WriteNonClientList(l); });
    add("looks", mLooks, [this](const LLookDescriptor& e) { return WriteLook(e); });
    add("controls", mControlSkins, [this](const LControlDescriptor& d) { return WriteControlSkin(d); });
}

// ---- JsonSkinWriter: elements -------------------------------------------------------

template <class List>
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteSubControls(const List& descriptors, bool collect)
{
    // One element per descriptor. With collect set, each control's skin is collected as well;
    // without it the call only converts, which is what a walk over finished collections needs.
    OrderedJson array = OrderedJson::array();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i)
        array.push_back(WriteSubControl(descriptors[i], collect));
    return array;
}

// Writes one placement of a control. The skin itself is named, not embedded: its content goes to
// "controls" or to a separate document.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteSubControl(const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                            bool collect)
{
    // A missing descriptor, skin or layout stops the save, as leaving out the element or its key
    // would give a document with a control silently lost or incomplete.
    if (!descriptorRCPtr)
        ThrowMissing("a placed control");
    const LControlDescriptor& descriptor = *descriptorRCPtr;
    const RCPtr<LSkinDescriptor>& skinRCPtr = descriptor.GetControlSkin();
    if (!skinRCPtr)
        ThrowMissing("a control's control skin");
    if (!descriptor.GetLayout())
        ThrowMissing("a control's layout");

    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(descriptor.GetName()));
    object.emplace("class", ToJson(descriptor.GetClassName()));
    object.emplace("skin", ToJson(skinRCPtr->GetSkinName()));
    // Only the external case is written; a skin without the key is one kept inside the document.
    if (skinRCPtr->IsStoredSeparately())
        object.emplace("storage", "external");
    // A table present but empty is written too: without the key the reader makes none.
    if (descriptor.GetCreateParams())
        object.emplace("createParams", WriteCreateParams(*descriptor.GetCreateParams()));
    if (descriptor.GetStringTable())
        object.emplace("stringTable", WriteStringTable(*descriptor.GetStringTable()));
    object.emplace("layout", WriteLayout(*descriptor.GetLayout()));
    OrderedJson font = WriteControlFont(descriptor);
    if (!IsEmptyValue(font))
        object.emplace("font", std::move(font));

    // Done once the element is complete, so a control that cannot be written throws before its
    // skin is collected.
    if (collect)
        CollectControlSkins(descriptorRCPtr);
    return object;
}

// Writes a collected skin for "controls". The descriptor has a skin, because CollectControlSkins
// stores no other kind.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteControlSkin(const LControlDescriptor& descriptor)
{
    const LSkinDescriptor& skin = *descriptor.GetControlSkin();
    OrderedJson object = OrderedJson::object();
    object.emplace("class", ToJson(descriptor.GetClassName()));
    object.emplace("skin", ToJson(skin.GetSkinName()));
    // Written even when empty: the reader requires the key.
    object.emplace("lookList", WriteLookList(skin));
    // Collecting is off: WriteSharedComponents is walking mControlSkins at this moment, and looks
    // added now would come after CollectComponents and miss their parts.
    OrderedJson children = WriteSubControls(skin.GetChildren(), false);
    if (!IsEmptyValue(children))
        object.emplace("subControls", std::move(children));
    return object;
}

// Keeps every position of the list. Looks A, none, C become ["A", null, "C"]; dropping the gap
// would move C from index 2 to 1. A skin without a list gives an empty array.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteLookList(const LSkinDescriptor& skin)
{
    OrderedJson array = OrderedJson::array();
    if (const RCPtr<LookDescriptorList>& looksRCPtr = skin.GetLooks()) {
        for (uint32_t i = 0; i < looksRCPtr->GetCount(); ++i) {
            const RCPtr<LLookDescriptor>& entryRCPtr = (*looksRCPtr)[i];
            if (entryRCPtr && entryRCPtr->GetBase())
                array.push_back(ToJson(entryRCPtr->GetBase()->GetName()));
            else
                array.push_back(nullptr);
        }
    }
    return array;
}

// Combines the base look's client part and list with the label chosen by WrittenText for this
// entry. It counts on CollectComponents having checked the client part and the label's part.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteLook(const LLookDescriptor& entry)
{
    const LLookDescriptorBase& base = *entry.GetBase();
    const LDockedPart& client = *base.GetClientPart();
    const DockPlacement& placement = client.GetPlacement();
    OrderedJson clientPart = OrderedJson::object();
    clientPart.emplace("name", ToJson(client.GetPart()->GetName()));
    // The four offsets are written without looking at the pinned edges, since
    // ReadClientDockPlacement requires every one of them and pins all edges itself.
    clientPart.emplace("offsetLeft", placement.offsetLeft);
    clientPart.emplace("offsetTop", placement.offsetTop);
    clientPart.emplace("offsetRight", placement.offsetRight);
    clientPart.emplace("offsetBottom", placement.offsetBottom);

    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(base.GetName()));
    object.emplace("clientPart", std::move(clientPart));
    if (base.GetNonClientList())
        object.emplace("nonClientList", ToJson(base.GetNonClientList()->GetName()));
    if (const RCPtr<LLookTextDescriptor> textRCPtr = WrittenText(entry))
        object.emplace("text", WriteLookText(*textRCPtr));
    return object;
}

JsonSkinWriter::OrderedJson JsonSkinWriter::WriteLookText(const LLookTextDescriptor& text)
{
    const LookTextRect& rect = text.GetRect();
    OrderedJson object = OrderedJson::object();
    object.emplace("xAlignment", RealToJson(rect.xAlignment));
    // Pairs are [start, end], the order in which ReadRealPair and ReadIntegerPair hand them back.
    // Swapping them would turn the label rectangle around.
    object.emplace("xRelOffset", OrderedJson::array({RealToJson(rect.xStartRel), RealToJson(rect.xEndRel)}));
    object.emplace("xAbsOffset", OrderedJson::array({rect.xStartAbs, rect.xEndAbs}));
    object.emplace("yAlignment", RealToJson(rect.yAlignment));
    object.emplace("yRelOffset", OrderedJson::array({RealToJson(rect.yStartRel), RealToJson(rect.yEndRel)}));
    object.emplace("yAbsOffset", OrderedJson::array({rect.yStartAbs, rect.yEndAbs}));
    object.emplace("part", ToJson(text.GetPart()->GetName()));
    return object;
}

JsonSkinWriter::OrderedJson JsonSkinWriter::WriteNonClientList(const LNonClientList& list)
{
    OrderedJson parts = OrderedJson::array();
    for (uint32_t i = 0; i < list.GetPartCount(); ++i)
        parts.push_back(WriteDockedPart(*list.GetPart(i)));
    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(list.GetName()));
    object.emplace("parts", std::move(parts));
    return object;
}

// Here the presence of a key is information: ReadDockPlacement pins an edge when its offset
// exists. A part docked left and top with width 20 gets "offsetLeft", "offsetTop" and "width";
// writing an unpinned right offset of 0 as well would pin that edge on the next load.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteDockedPart(const LDockedPart& dockedPart)
{
    const DockPlacement& placement = dockedPart.GetPlacement();
    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(dockedPart.GetPart()->GetName()));
    if ((placement.edges & DockPlacement::kLeft) != 0)
        object.emplace("offsetLeft", placement.offsetLeft);
    if ((placement.edges & DockPlacement::kTop) != 0)
        object.emplace("offsetTop", placement.offsetTop);
    if ((placement.edges & DockPlacement::kRight) != 0)
        object.emplace("offsetRight", placement.offsetRight);
    if ((placement.edges & DockPlacement::kBottom) != 0)
        object.emplace("offsetBottom", placement.offsetBottom);
    if (placement.hasWidth)
        object.emplace("width", placement.width);
    if (placement.hasHeight)
        object.emplace("height", placement.height);
    return object;
}

// Writes a part with its colorizer referred to by name; the colorizer itself was collected from
// this same part, so the name can be found in "colorizers".
JsonSkinWriter::OrderedJson JsonSkinWriter::WritePart(const LVisualPartDescriptor& part)
{
    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(part.GetName()));
    object.emplace("width", part.GetWidth());
    object.emplace("height", part.GetHeight());
    object.emplace("resize", ResizeWord(part.GetResizeType()));
    if (part.GetColorizer())
        object.emplace("colorizer", ToJson(part.GetColorizer()->GetName()));
    // Without a colorizer the factor is written only when it is not the reader's default.
    if (part.GetColorizer() || part.GetAlphaModifier() != 1.0f)
        object.emplace("colorizerAlphaMod", RealToJson(part.GetAlphaModifier()));
    // The position within the image is written only along with a file name, and the mask below
    // follows the same rule. Positions held without a file are not saved.
    if (!part.GetImage().file.IsEmpty()) {
        object.emplace("imageFile", ToJson(ImageFileName(part.GetImage().file)));
        object.emplace("imageLocX", part.GetImage().x);
        object.emplace("imageLocY", part.GetImage().y);
    }
    if (!part.GetMask().file.IsEmpty()) {
        object.emplace("maskFile", ToJson(ImageFileName(part.GetMask().file)));
        object.emplace("maskLocX", part.GetMask().x);
        object.emplace("maskLocY", part.GetMask().y);
    }
    return object;
}

// Solid colorizers leave out the gradient keys, and ReadColorizerFill ignores those keys for them,
// so their end colour and points read back as zeros.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteColorizer(const LColorizer& colorizer)
{
    OrderedJson object = OrderedJson::object();
    object.emplace("name", ToJson(colorizer.GetName()));
    object.emplace("color", ColorToJson(colorizer.GetColor()));
    object.emplace("type", ColorizerTypeWord(colorizer.GetType()));
    if (colorizer.GetType() == LColorizer::kLinearGradient || colorizer.GetType() == LColorizer::kRadialGradient) {
        object.emplace("gradientEndColor", ColorToJson(colorizer.GetEndColor()));
        object.emplace("gradientStartX", RealToJson(colorizer.GetStartX()));
        object.emplace("gradientStartY", RealToJson(colorizer.GetStartY()));
        object.emplace("gradientEndX", RealToJson(colorizer.GetEndX()));
        object.emplace("gradientEndY", RealToJson(colorizer.GetEndY()));
    }
    return object;
}

JsonSkinWriter::OrderedJson JsonSkinWriter::WriteLayout(const LLayoutDescriptor& layout)
{
    OrderedJson object = OrderedJson::object();
    object.emplace("clip", layout.clip);
    object.emplace("zOrder", layout.zOrder);
    object.emplace("lOrder", layout.lOrder);
    object.emplace("tabStop", layout.tabStop);
    object.emplace("visible", layout.visible);
    // Axis 0 is horizontal and 1 vertical; WritePlacement uses the number as the index into the
    // layout's per-axis arrays.
    object.emplace("xPlacement", WritePlacement(layout, 0));
    object.emplace("yPlacement", WritePlacement(layout, 1));
    return object;
}

// Writes position, size and limits for one axis. References to other controls are stored as text,
// so a name that would read back as something else is marked or refused.
JsonSkinWriter::OrderedJson JsonSkinWriter::WritePlacement(const LLayoutDescriptor& layout, int axis)
{
    const LLayoutDescriptor::PositionRecord& position = layout.position[axis];
    OrderedJson positionObject = OrderedJson::object();
    positionObject.emplace("anchor", RealToJson(position.anchor));
    positionObject.emplace("docked", layout.docked[axis]);
    switch (position.reference) {
    case PositionReference::Parent:
        positionObject.emplace("reference", "parent");
        break;
    case PositionReference::Client:
        positionObject.emplace("reference", "client");
        break;
    // Position references have no marker for plain names, so a sibling called "parent" or "client"
    // must be refused. One called "self" is accepted, as that is no word for a position.
    case PositionReference::Sibling:
        // The words name the parent and its client area, never a sibling.
        if (position.name.Equals(SizeWordText(0)) || position.name.Equals(SizeWordText(1)))
            throw UnwritableValue("a sibling named " + Utf8(position.name) + " cannot be a position reference");
        positionObject.emplace("reference", ToJson(position.name));
        break;
    default:
        throw UnwritableValue("no word for position reference " +
                              std::to_string(static_cast<int32_t>(position.reference)));
    }
    positionObject.emplace("relOffset", RealToJson(position.relOffset));
    positionObject.emplace("absOffset", RealToJson(position.absOffset));

    const LLayoutDescriptor::SizeRecord& size = layout.size[axis];
    OrderedJson sizeObject = OrderedJson::object();
    switch (size.reference) {
    case SizeReference::Parent:
    case SizeReference::Client:
    case SizeReference::Self:
        // The enumerator's number selects the word, which ties SizeReference::Parent, Client and
        // Self to the values 0, 1 and 2.
        sizeObject.emplace("reference", ToJson(SizeWordText(static_cast<int32_t>(size.reference))));
        break;
    case SizeReference::Sibling:
        sizeObject.emplace("reference", ToJson(SiblingSizeReference(size.name)));
        break;
    // The prefix says which dimension of the sibling is meant, independent of the axis being
    // written: a width that follows the height of "List" is stored as "~HGT~List".
    case SizeReference::SiblingWidth:
        sizeObject.emplace("reference", ToJson(WString(QSW("~WID~")) + size.name));
        break;
    case SizeReference::SiblingHeight:
        sizeObject.emplace("reference", ToJson(WString(QSW("~HGT~")) + size.name));
        break;
    default:
        throw UnwritableValue("no word for size reference " + std::to_string(static_cast<int32_t>(size.reference)));
    }
    sizeObject.emplace("relOffset", RealToJson(size.relOffset));
    sizeObject.emplace("absOffset", RealToJson(size.absOffset));

    // Shared by the minimum and maximum size. "self" and "children" are reserved words here; a
    // real child bearing either name is refused, since on loading it would be taken for the
    // control itself or for the whole group of children.
    auto limit = [](const LLayoutDescriptor::LimitRecord& record) {
        OrderedJson object = OrderedJson::object();
        if (record.reference == LimitReference::Self) {
            object.emplace("reference", "self");
        } else if (record.reference == LimitReference::Child) {
            if (record.name.Equals(LLayoutDescriptor::kAllChildren))
                object.emplace("reference", "children");
            else if (record.name.Equals(QSW("self")) || record.name.Equals(QSW("children")))
                throw UnwritableValue("a child named " + Utf8(record.name) + " cannot be a size limit");
            else
                object.emplace("reference", ToJson(record.name));
        } else {
            throw UnwritableValue("no word for size limit " + std::to_string(static_cast<int32_t>(record.reference)));
        }
        object.emplace("relOffset", RealToJson(record.relOffset));
        object.emplace("absOffset", RealToJson(record.absOffset));
        return object;
    };

    OrderedJson object = OrderedJson::object();
    object.emplace("position", std::move(positionObject));
    object.emplace("size", std::move(sizeObject));
    object.emplace("minSize", limit(layout.minSize[axis]));
    object.emplace("maxSize", limit(layout.maxSize[axis]));
    return object;
}

// Writes only settings that differ from their unset value. Style 0 is written, because -1 is the
// value for no style; a size of 0 is not. An untouched font yields an empty object, which makes
// WriteSubControl omit "font".
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteControlFont(const LControlDescriptor& descriptor)
{
    const LFontDescriptor& font = *descriptor.GetFont();
    OrderedJson object = OrderedJson::object();
    if (!descriptor.GetFontInheritsFromParent())
        object.emplace("inheritsFromParent", false);
    if (font.GetSizeIsRelative())
        object.emplace("sizeIsRelative", true);
    if (!font.GetFamily().IsEmpty())
        object.emplace("family", ToJson(font.GetFamily()));
    if (font.GetSize() != 0.0f)
        object.emplace("size", RealToJson(font.GetSize()));
    if (font.GetStyle() != -1)
        object.emplace("style", font.GetStyle());
    if (font.GetXOverflow() != LFontDescriptor::kOverflowInherit)
        object.emplace("xOverflow", OverflowWord(font.GetXOverflow()));
    if (font.GetYOverflow() != LFontDescriptor::kOverflowInherit)
        object.emplace("yOverflow", OverflowWord(font.GetYOverflow()));
    return object;
}

// The reduced form for an application skin. Inheritance, relative size and overflow are not
// written, so such settings on a skin's font do not survive a save.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteSkinFont(const LFontDescriptor& font)
{
    OrderedJson object = OrderedJson::object();
    if (!font.GetFamily().IsEmpty())
        object.emplace("family", ToJson(font.GetFamily()));
    if (font.GetSize() != 0.0f)
        object.emplace("size", RealToJson(font.GetSize()));
    if (font.GetStyle() != -1)
        object.emplace("style", font.GetStyle());
    return object;
}

// Lists the ids first and then fetches the full entry for each, since the help text and the texts
// per locale come from GetEntry.
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteStringTable(const LStringTable& table)
{
    Array<LStringTable::IdAndText> strings;
    table.GetAllStrings(strings);
    OrderedJson array = OrderedJson::array();
    for (uint32_t i = 0; i < strings.GetCount(); ++i) {
        const WString& id = strings[i].first;
        // Declared inside the loop so that no texts or help of the previous id can carry over into
        // this one.
        LStringTable::Entry entry;
        table.GetEntry(id.GetString(), entry);
        OrderedJson texts = OrderedJson::array();
        // The library turns a braced list into an object when every element is a pair starting
        // with a string, which is how these two pairs become {"lcid": ..., "text": ...}. An id
        // without texts keeps an empty "strings" array.
        for (const auto& [locale, text] : entry.texts)
            texts.push_back(OrderedJson{{"lcid", locale}, {"text", ToJson(text)}});
        array.push_back(OrderedJson{{"id", ToJson(id)}, {"help", ToJson(entry.help)}, {"strings", std::move(texts)}});
    }
    return array;
}

// The value is stored as text whatever its type, with the type word beside it, so an integer 5
// appears as "5" with type "integer".
JsonSkinWriter::OrderedJson JsonSkinWriter::WriteCreateParams(const LCreateParamTable& params)
{
    OrderedJson array = OrderedJson::array();
    for (const auto& [id, valueAndType] : params.GetParams())
        array.push_back(OrderedJson{{"id", ToJson(id)},
                                    {"type", CreateParamTypeWord(valueAndType.second)},
                                    {"value", ToJson(valueAndType.first)}});
    return array;
}

// ---- Saves --------------------------------------------------------------------------

Result SaveApplicationDocument(const RCPtr<LApplicationDescriptor>& applicationRCPtr, const WString& storageFolder,
                               const WString& documentName, bool collectExternal)
{
    // Everything that can throw lies inside this block, so a caller sees a Result and no
    // exception.
    try {
        StagedDocuments documents;
        SavedSkinSet savedSkins;
        JsonSkinWriter writer(storageFolder, collectExternal, savedSkins, documents);
        // Also stages the separate skin documents along the way. The application's text is
        // complete before its path is chosen, so a descriptor that cannot be written fails before
        // the application document is staged.
        const std::string text = DumpDocument(writer.WriteApplication(applicationRCPtr));
        // The document goes where the load reads it: one in the storage folder itself is
        // read before one in "AppSkins", so saving beside it would leave the edits unread.
        WString path;
        if (!SkinUtils::JoinDocumentName(storageFolder, documentName, path) || !File::FileExists(path)) {
            const WString folder = AppSkinsFolder(storageFolder);
            // Folders are created at once, not staged, and must exist before the document is
            // staged into them.
            CreateFolder(folder);
            path = SkinUtils::JoinPath(folder, documentName);
        }
        documents.Stage(path, text);
        // The single commit covers the application document and the separate skin documents staged
        // by the nested saves.
        documents.Commit();
        return QS_S_OK;
    } catch (...) {
        // The documents staged so far go with the set; the files keep what they held.
        return QS_E_FAIL;
    }
}

// Stages one application skin and leaves the commit to the owner of the documents. Location 0
// means "AppSkins" below the storage folder; any other value means the shared components' "Skins"
// folder.
Result SaveAppSkinDocument(const RCPtr<LAppSkin>& skinRCPtr, const WString& storageFolder, int32_t location,
                           bool collectExternal, SavedSkinSet& savedSkins, StagedDocuments& documents)
{
    try {
        JsonSkinWriter writer(storageFolder, collectExternal, savedSkins, documents);
        // Throws for a null skin, which is why the skin's name can be used further down without
        // another test.
        const std::string text = DumpDocument(writer.WriteAppSkinDocument(skinRCPtr));
        const WString folder =
            location == 0 ? AppSkinsFolder(storageFolder)
                          : SkinUtils::JoinPath(SkinUtils::JoinPath(storageFolder, WString(kSharedComponentsFolder)),
                                                WString(QSW("Skins")));
        CreateFolder(folder);
        documents.Stage(SkinUtils::JoinPath(folder, skinRCPtr->GetSkinName().name + WString(kAppSkinExtension)), text);
        return QS_S_OK;
    } catch (...) {
        return QS_E_FAIL;
    }
}

// Stages one control skin below "AppSkins" in a folder named after its class. Class "Button" with
// skin "a/b" gives the folder "Button" and the file name "a#b" plus the extension. The caller
// commits.
Result SaveSeparateControlSkin(const RCPtr<LSkinDescriptor>& skinRCPtr, const WString& className,
                               const WString& storageFolder, SavedSkinSet& savedSkins, StagedDocuments& documents)
{
    try {
        CheckFolderName(className);
        const WString folder = SkinUtils::JoinPath(AppSkinsFolder(storageFolder), className);
        CreateFolder(folder);
        // Has to precede the path, which is built from the skin's name.
        if (!skinRCPtr)
            throw std::runtime_error("skin descriptor is nullptr");
        const WString path =
            SkinUtils::JoinPath(folder, SanitizeFileName(skinRCPtr->GetSkinName()) + WString(kControlSkinExtension));
        // External collecting is off, so a separately stored skin nested in this one is only named
        // with "storage": "external" and its content stays in its own document.
        JsonSkinWriter writer(storageFolder, false, savedSkins, documents);
        const std::string text = DumpDocument(writer.WriteControlSkinDocument(skinRCPtr));
        documents.Stage(path, text);
        return QS_S_OK;
    } catch (...) {
        return QS_E_FAIL;
    }
}

// Replaces the characters that Windows does not allow in file names with '#', so "Tab<1>" becomes
// "Tab#1#". Separators are among them, which keeps the result a single path component.
WString SanitizeFileName(const WString& name)
{
    WString sanitised = name;
    sanitised.ReplaceAny(QSW("<>:\"/\\|?*"), static_cast<WChar>('#'));
    return sanitised;
}

// Resource locations lose just their first two characters and keep their subfolders. Other paths
// are cut to the bare file name.
WString ImageFileName(const WString& location)
{
    if (location.StartsWith(WString(kResourceFolder)))
        return location.MidFrom(2);
    const WChar* text = location.GetString();
    // Walks back from the end to just after the last separator. For "C:\art\tab.png" start goes
    // from 14 to 7, leaving "tab.png"; "C:tab.png" has no separator, so start reaches 0 and the
    // drive check moves it to 2. A location ending in a separator gives an empty name.
    int32_t start = location.GetLength();
    while (start > 0 && !IsSeparator(text[start - 1]))
        --start;
    // A drive's "C:" is the path's root, not part of the file's name.
    if (start == 0 && location.GetLength() >= 2 && text[1] == static_cast<WChar>(':'))
        start = 2;
    return location.MidFrom(start);
}

} // namespace QS
