/*
 * Loads string tables and skins from XML documents with Expat. The load methods fetch the bytes,
 * set the mode flag and call Parse, which hands the whole text to Expat. Expat's callbacks return
 * through Guarded to XMLStartElement, XMLCharacterData and XMLEndElement, where the mode flag
 * picks the string-table or the skin handling. A start element pushes what it did on mOpenElements
 * and its end pops it, so the two stay paired. Per-document state is reset before and after a
 * parse, while the tables, skins and current locale outlive it.
 */
#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"

#include <climits>
#include <exception>
#include <string>

#include <expat.h>

#include "Platform/Directory.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/ResourceLoading.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/XmlSkinValues.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

namespace {

const WChar* const kResourceFolder = QSW("::");
const WChar* const kResourceType = QSW("QSXML");

bool IsResourceLocation(const WString& location)
{
    // The length is tested first, so an empty or one-character location is never indexed past its
    // end.
    return location.GetLength() >= 2 && location.GetString()[0] == QSW(':') && location.GetString()[1] == QSW(':');
}

} // namespace

// Expat is C: nothing may unwind through it. A handler's failure is kept with the line
// it was met on, and the parse is stopped.
struct XmlSkinParserCallbacks {
    // Lives on the stack of one Parse call. The parser must be set before parsing starts, because
    // the failure path asks it for the line and stops it.
    struct Context {
        XmlSkinStorageBackend* backend = nullptr;
        XML_Parser parser = nullptr;
        bool failed = false;
        std::string failure;
        int64_t failureLine = 0;
    };

    template <class Action>
    static void Guarded(void* user, Action&& action)
    {
        auto* context = static_cast<Context*>(user);
        // Expat may still deliver a callback or two after XML_StopParser, so later ones are
        // dropped here and the first failure is the one kept.
        if (context->failed)
            return;
        try {
            action(*context->backend);
        } catch (const std::exception& failure) {
            context->failure = failure.what();
        } catch (...) {
            context->failure = "unknown failure";
        }
        if (!context->failure.empty() && !context->failed) {
            context->failed = true;
            // The line is read before the stop, while the parser still stands at the element or
            // text that failed. XML_FALSE makes the stop final, so XML_Parse then returns an
            // error.
            context->failureLine = static_cast<int64_t>(XML_GetCurrentLineNumber(context->parser));
            XML_StopParser(context->parser, XML_FALSE);
        }
    }

    static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes)
    {
        Guarded(user, [&](XmlSkinStorageBackend& backend) {
            XmlSkinStorageBackend::Attributes map;
            // Expat passes names and values alternately and ends the array with a null name, hence
            // the step of two: {"ID", "a", null} gives one pair.
            for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
                WString attributeName(attribute[0]);
                bool known = false;
                for (const auto& [existing, value] : map)
                    known = known || existing.Equals(attributeName);
                if (!known)
                    map.emplace_back(std::move(attributeName), WString(attribute[1]));
            }
            backend.XMLStartElement(WString(name), map);
        });
    }

    static void XMLCALL OnEnd(void* user, const XML_Char* name)
    {
        Guarded(user, [&](XmlSkinStorageBackend& backend) { backend.XMLEndElement(WString(name)); });
    }

    static void XMLCALL OnText(void* user, const XML_Char* text, int length)
    {
        Guarded(user, [&](XmlSkinStorageBackend& backend) {
            WString piece;
            // Expat's text has no terminating zero and its length counts UTF-8 bytes, not
            // characters.
            piece.AssignUtf8N(text, static_cast<uint32_t>(length));
            backend.XMLCharacterData(piece);
        });
    }
};

XmlSkinStorageBackend::XmlSkinStorageBackend(const WString& applicationName) : mApplicationName(applicationName) {}

XmlSkinStorageBackend::~XmlSkinStorageBackend() = default;

void XmlSkinStorageBackend::SetFolder(const WString& folder)
{
    mFolder = folder;
    // The bare "::" stays without a separator, since GetImagePath appends the image name straight
    // to it.
    if (folder.Equals(kResourceFolder))
        return;
    const int32_t length = mFolder.GetLength();
    // An empty folder has no last character to read, so zero takes its place and counts as no
    // separator.
    const WChar last = length > 0 ? mFolder.GetString()[length - 1] : static_cast<WChar>(0);
    const bool endsInSeparator =
        last == static_cast<WChar>('\\') || (Platform::kPathSeparator == '/' && last == static_cast<WChar>('/'));
    if (!endsInSeparator)
        mFolder.AppendChar(static_cast<WChar>(Platform::kPathSeparator));
}

Result XmlSkinStorageBackend::LoadStringTables(const WString& applicationStringsSource,
                                               const WString& frameworkStringsSource)
{
    const Result result = LoadStringTableSource(applicationStringsSource);
    if (result < 0)
        return result;
    return LoadStringTableSource(frameworkStringsSource);
}

Result XmlSkinStorageBackend::LoadStringTableSource(const WString& source)
{
    std::vector<uint8_t> bytes;
    const Result result = LoadBytes(source, WString(kResourceType), bytes);
    if (result < 0)
        return result;
    // The mode must be set before Parse, since the start, text and end handlers choose their path
    // by it.
    mStringTableMode = true;
    // -1 marks that no Locale has been read in this document yet.
    mCurrentLocale = -1;
    mCollectingString = false;
    mCollectingParam = false;
    return Parse(bytes);
}

Result XmlSkinStorageBackend::LoadSkins(const WString& skinsSource)
{
    // Cleared before the source is read, so a load that fails at once also leaves no names from
    // the previous one.
    mImageNames.clear();
    std::vector<uint8_t> bytes;
    Result result = LoadBytes(skinsSource, WString(kResourceType), bytes);
    if (result < 0)
        return result;
    mStringTableMode = false;
    mCollectingString = false;
    mCollectingParam = false;
    mCurrentControl = nullptr;
    // Exceptions in the element handlers are already turned into a result by Guarded. This catches
    // what Parse throws outside them.
    try {
        result = Parse(bytes);
    } catch (const std::exception&) {
        result = QS_E_FAIL;
    }
    mSkinIndex = 0;
    return result;
}

// Drops the references to half-built objects along with the nesting state. The mode, the current
// locale and the tables of named definitions are left alone, as they must survive from one
// document to the next.
void XmlSkinStorageBackend::ResetDocumentState()
{
    mOpenElements.clear();
    mIgnoredDepth = 0;
    mParentControls.clear();
    mCurrentControl = nullptr;
    mCurrentLookList = nullptr;
    mInsideLooks = false;
    mDefiningLook = false;
    mLookClientPart = nullptr;
    mLookNonClientList = nullptr;
    mLookText = nullptr;
    mNonClientParts.clear();
    mCurrentCreateParams = nullptr;
    mCollectingParam = false;
    mCollectingString = false;
    mCollectedText = WString();
}

Result XmlSkinStorageBackend::Parse(std::span<const uint8_t> bytes)
{
    mSkipFirstElement = true;
    ResetDocumentState();
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        mParseErrorText = WString(QSW("document too large"));
        mParseErrorLine = 0;
        return QS_E_FAIL;
    }
    XmlSkinParserCallbacks::Context context;
    context.backend = this;
    context.parser = XML_ParserCreate(nullptr);
    if (context.parser == nullptr)
        return QS_E_FAIL;
    // A pointer to a local is enough here: the callbacks run only inside XML_Parse, and the parser
    // is freed before the context goes out of scope.
    XML_SetUserData(context.parser, &context);
    XML_SetElementHandler(context.parser, XmlSkinParserCallbacks::OnStart, XmlSkinParserCallbacks::OnEnd);
    XML_SetCharacterDataHandler(context.parser, XmlSkinParserCallbacks::OnText);
    // An empty source hands the parser no text, which it reports as a document without
    // an element.
    static const char kNoText = 0;
    const char* text = bytes.empty() ? &kNoText : reinterpret_cast<const char*>(bytes.data());
    // XML_TRUE says this is the last piece of text, so elements still open at its end are reported
    // as an error.
    const XML_Status status = XML_Parse(context.parser, text, static_cast<int>(bytes.size()), XML_TRUE);
    Result result = QS_S_OK;
    // Tested before the status, because stopping the parser also makes XML_Parse fail. Its own
    // message would then say only that parsing was aborted and hide the real cause.
    if (context.failed) {
        mParseErrorText = WString(context.failure.c_str());
        mParseErrorLine = context.failureLine;
        result = QS_E_FAIL;
    } else if (status != XML_STATUS_OK) {
        mParseErrorText = WString(XML_ErrorString(XML_GetErrorCode(context.parser)));
        mParseErrorLine = static_cast<int64_t>(XML_GetCurrentLineNumber(context.parser));
        result = QS_E_FAIL;
    }
    XML_ParserFree(context.parser);
    // Text collected up to a fault stays, as everything else built before it does.
    if (mStringTableMode)
        StopCollectingString();
    ResetDocumentState();
    return result;
}

namespace {

// The pointer returned points into the given attributes and is valid only as long as they are.
// Null means the attribute is absent, which differs from one that is present but empty.
const WString* FindAttribute(const std::vector<std::pair<WString, WString>>& attributes, const WChar* name)
{
    for (const auto& [attributeName, value] : attributes)
        if (attributeName.Equals(name))
            return &value;
    return nullptr;
}

} // namespace

void XmlSkinStorageBackend::XMLStartElement(const WString& name, const Attributes& attributes)
{
    // Inside an ignored element only the depth is tracked. If A is ignored the depth is 1, a
    // nested B makes it 2, the end of B brings it back to 1 and the end of A to 0, after which
    // elements are read again.
    if (mIgnoredDepth > 0) {
        ++mIgnoredDepth;
        mOpenElements.push_back(Element::Ignored);
        return;
    }
    // The wrapper is passed over before its name is looked at, so even a root called "Application"
    // does not set the application name.
    if (mSkipFirstElement) {
        mSkipFirstElement = false;
        mOpenElements.push_back(Element::Skipped);
        return;
    }
    Element element = Element::Skipped;
    if (name.Equals(QSW("Application"))) {
        if (const WString* value = FindAttribute(attributes, QSW("Name")))
            mApplicationName = *value;
    } else if (mStringTableMode) {
        element = StartStringTableElement(name, attributes);
    } else if (name.Equals(QSW("SubControl"))) {
        const WString* className = FindAttribute(attributes, QSW("Class"));
        const WString* controlName = FindAttribute(attributes, QSW("Name"));
        // The exception does not reach Expat: Guarded catches it, keeps its text and line and
        // stops the parse, so the load answers QS_E_FAIL.
        if (className == nullptr || controlName == nullptr)
            QS_THROW(RuntimeError, "Bad Subcontrol Element");
        element = StartSubControl(*className, *controlName, attributes);
    } else {
        element = StartSkinElement(name, attributes);
    }
    if (element == Element::Ignored)
        mIgnoredDepth = 1;
    mOpenElements.push_back(element);
}

void XmlSkinStorageBackend::XMLEndElement(const WString&)
{
    Element element = Element::Skipped;
    if (!mOpenElements.empty()) {
        element = mOpenElements.back();
        mOpenElements.pop_back();
    }
    // The end of the ignored element itself also returns here, so EndSkinElement is never called
    // for it.
    if (mIgnoredDepth > 0) {
        --mIgnoredDepth;
        return;
    }
    // Any end element closes the collection, not just that of the Locale. Outside a collection the
    // call does nothing.
    if (mStringTableMode) {
        StopCollectingString();
        return;
    }
    EndSkinElement(element);
}

void XmlSkinStorageBackend::XMLCharacterData(const WString& text)
{
    if (mIgnoredDepth > 0)
        return;
    if (mStringTableMode) {
        // Expat may deliver one run of text in several calls, for example around line breaks and
        // entities, so the pieces are appended: "Hel" and "lo" give "Hello". Text outside a
        // Locale, such as indentation, is dropped.
        if (mCollectingString)
            mCollectedText.Append(text);
        return;
    }
    if (!mCollectingParam || !mCurrentCreateParams)
        return;
    // A type the table does not know is kept as text, which every value is.
    CreateParamType type = CreateParamType::String;
    LCreateParamTable::NameToType(mParamTypeName, type);
    mCurrentCreateParams->SetParam(mParamId, text, type);
}

XmlSkinStorageBackend::Element XmlSkinStorageBackend::StartStringTableElement(const WString& name,
                                                                               const Attributes& attributes)
{
    if (name.Equals(QSW("StringTable"))) {
        const WString* id = FindAttribute(attributes, QSW("ID"));
        if (id == nullptr)
            return Element::Skipped;
        StringArrayT<WChar, char> fields;
        id->Split(QSW("|"), fields);
        // "Main|Ok" gives the owner "Main" and the control "Ok". With "Main" alone the control
        // name is empty, and fields after the second are not used.
        StringTableKey key{fields.GetCount() > 0 ? fields[0] : WString(), fields.GetCount() > 1 ? fields[1] : WString()};
        // The lookup creates an empty slot for a new key, filled just below. A key seen before, in
        // this document or an earlier one, gets its existing table back, so its strings are added
        // to that table.
        RCPtr<LStringTable>& tableRCPtr = mStringTables[key];
        if (!tableRCPtr)
            tableRCPtr = LStringTable::Create(LStringTable::EntryMap());
        mCurrentStringTable = tableRCPtr;
    } else if (name.Equals(QSW("String"))) {
        if (const WString* id = FindAttribute(attributes, QSW("ID")))
            mCurrentStringId = *id;
    } else if (name.Equals(QSW("Locale"))) {
        const WString* localeText = FindAttribute(attributes, QSW("LCID"));
        if (localeText == nullptr)
            return Element::Skipped;
        // The pending text is filed under mCurrentLocale, so it has to be stored before that
        // changes.
        StopCollectingString();
        mCurrentLocale = XmlSkin::ReadLocaleId(*localeText);
        // The locale is already set at this point, so a Locale outside a string still changes the
        // current one.
        if (!mCurrentStringTable || mCurrentStringId.IsEmpty())
            return Element::Skipped;
        const auto locale = static_cast<uint32_t>(mCurrentLocale);
        LStringTable::Entry entry;
        const bool known = mCurrentStringTable->GetEntry(mCurrentStringId.GetString(), entry);
        // An empty text is registered at once, so a Locale without any text still has an entry. An
        // existing text is left as it is and is added to later.
        if (!known || entry.texts.find(locale) == entry.texts.end()) {
            entry.texts.emplace(locale, WString());
            mCurrentStringTable->SetEntry(mCurrentStringId.GetString(), entry);
        }
        mCollectingString = true;
        // The table and id are kept apart from the current ones, so the text goes to the string it
        // began in even if a later element changes those before the collection ends.
        mCollectingTable = mCurrentStringTable;
        mCollectingId = mCurrentStringId;
        mCollectedText = WString();
    }
    return Element::Skipped;
}

// The flag is cleared first, so repeated calls from an end element, a new Locale and the end of
// Parse store a text only once.
void XmlSkinStorageBackend::StopCollectingString()
{
    if (!mCollectingString)
        return;
    mCollectingString = false;
    RCPtr<LStringTable> tableRCPtr = std::move(mCollectingTable);
    mCollectingTable = nullptr;
    if (mCollectedText.IsEmpty() || !tableRCPtr)
        return;
    LStringTable::Entry entry;
    tableRCPtr->GetEntry(mCollectingId.GetString(), entry);
    // A second text for the same id and locale is joined to the first.
    entry.texts[static_cast<uint32_t>(mCurrentLocale)].Append(mCollectedText);
    tableRCPtr->SetEntry(mCollectingId.GetString(), entry);
    mCollectedText = WString();
}

void XmlSkinStorageBackend::GetImageNames(Array<WString>& names) const
{
    names.RemoveAll();
    // The set is ordered and holds each name once, so the array comes out sorted and without
    // duplicates.
    for (const WString& name : mImageNames)
        names.Add(name);
}

void XmlSkinStorageBackend::GetImagePath(WString& path, const WString& imageName) const
{
    path = WString();
    // The source folder takes precedence over mFolder, even when that selects the resources.
    if (SkinUtils::HasSourceFolder()) {
        const JsonSkinStorageBackend sourceTree;
        sourceTree.GetImagePath(path, imageName);
        return;
    }
    if (IsResourceLocation(mFolder)) {
        path = mFolder + imageName;
        return;
    }
    // A name from a document never reaches outside the skin folder.
    WString joined;
    // The join writes to a local, so the path stays empty when the name is refused, whatever the
    // call left in the local.
    if (SkinUtils::JoinDocumentName(mFolder, imageName, joined))
        path = joined;
}

} // namespace QS
