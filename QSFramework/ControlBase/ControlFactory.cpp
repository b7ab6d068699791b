/*
 * Turns skin descriptors into controls and holds the application descriptor that supplies them. A
 * load tries the JSON storage first and falls back to the XML documents; the storage that
 * succeeded is remembered and answers the image queries from then on. Creation looks a descriptor
 * up by name in the current skin, resolves the create function registered for its class, caches it
 * in the descriptor and calls it. Control classes therefore have to be registered before the first
 * control of that class is made, and skins loaded or set before a lookup by name can succeed. The
 * current skin is kept as an index and checked against the skin count at each use.
 */
#include "QSFramework/ControlBase/ControlFactory.h"

#include "Platform/Directory.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/FrameworkStrings.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"
#include "QSFramework/Controls/SkinUtils.h"

namespace QS {

namespace {

// Gives FindControlDescriptor something lasting to refer to when it finds nothing. It answers by
// const reference, and a reference to a local null pointer would dangle.
const RCPtr<LControlDescriptor>& NullDescriptor()
{
    static const RCPtr<LControlDescriptor> sNull;
    return sNull;
}

// A folder of exactly this text makes ResolveXmlSources answer fixed names instead of building
// file paths.
const WChar* const kResourceFolder = QSW("::");

// A backslash counts on every platform, a slash only where it is the platform's own separator. The
// empty check also keeps the index below from becoming -1.
bool EndsInSeparator(const WString& folder)
{
    const int32_t length = folder.GetLength();
    if (length == 0)
        return false;
    const WChar last = folder.GetString()[length - 1];
    return last == static_cast<WChar>('\\') || (Platform::kPathSeparator == '/' && last == static_cast<WChar>('/'));
}

// Works on a copy of the folder and adds a separator only when none is there: with '/' as the
// separator, both "skins" and "skins/" with "Skins.xml" give "skins/Skins.xml".
WString InFolder(const WString& folder, const WChar* name)
{
    WString path = folder;
    if (!EndsInSeparator(path))
        path.AppendChar(static_cast<WChar>(Platform::kPathSeparator));
    path.Append(name);
    return path;
}

// A copy of a table from the XML documents, answering in the given locale.
RCPtr<LStringTable> LocalisedCopy(const LStringTable& table, uint32_t locale)
{
    // The locales are set on the table object itself, so they go on a clone; the table in the XML
    // map keeps its own and can serve several descriptors.
    RCPtr<LStringTable> copyRCPtr = table.Clone();
    copyRCPtr->SetCurrentLocale(locale);
    copyRCPtr->SetFallbackLocale(LStringTable::kEnglishLocale);
    return copyRCPtr;
}

// The application name the XML path keys the skins' own tables by: the first XML
// backend's, kept for the rest of the process.
const WString& XmlApplicationName(const XmlSkinStorageBackend& backend)
{
    static const WString sName = backend.GetApplicationName();
    return sName;
}

// Gives every descendant of the descriptor the table the XML documents keep for it
// under (the class that places it, its name), depth first.
void AssignXmlStringTables(const LControlDescriptor& parent, const StringTableKeyMap& tables,
                           const WString& applicationName, uint32_t locale)
{
    const RCPtr<LSkinDescriptor>& skinRCPtr = parent.GetControlSkin();
    // A descriptor without control skin has no children, which ends the recursion.
    if (!skinRCPtr)
        return;
    // A skin's outermost descriptor may have no identifier, and then its children are keyed by the
    // application name. Deeper down the class is the owner: a child "ok" placed by
    // Framework.Dialog is looked up as (Framework.Dialog, ok).
    const WString& ownerName = parent.GetIdentifier() ? parent.GetClassName() : applicationName;
    const ControlDescriptorList& children = skinRCPtr->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& childRCPtr = children[i];
        if (!childRCPtr)
            continue;
        const auto found = tables.find(StringTableKey{ownerName, childRCPtr->GetName()});
        // Without an entry, or with a null one, the child keeps the table it already has.
        if (found != tables.end() && found->second)
            childRCPtr->SetStringTable(LocalisedCopy(*found->second, locale));
        // Runs whether or not the child itself got a table, since its descendants are keyed by the
        // child's class and may have entries of their own.
        AssignXmlStringTables(*childRCPtr, tables, applicationName, locale);
    }
}

} // namespace

const WChar* const LControlFactory::kApplicationDocumentName = SkinDocumentNames::kApplicationDocument;

// Both storages exist from the start, because a load may need either and the shared looks, lists
// and parts come from the JSON one. When the source folder is not empty it takes precedence in
// JSON loads, and it is the only place SaveSkins writes to.
LControlFactory::LControlFactory(const WString& applicationName)
    : mApplicationName(applicationName),
      mXmlBackend(std::make_unique<XmlSkinStorageBackend>(applicationName)),
      mJsonBackend(std::make_unique<JsonSkinStorageBackend>()),
      mBaseFolder(SkinUtils::GetSourceFolder())
{
}

LControlFactory::~LControlFactory() = default;

RCPtr<LControlFactory> LControlFactory::Create(const WString& applicationName)
{
    return RCPtr<LControlFactory>(new LControlFactory(applicationName));
}

// The first registration of a class name stays: emplace leaves an existing entry alone, and the
// answer is 0 in both cases.
int32_t LControlFactory::RegisterControlClass(const WString& className, CreateFunction createFunction)
{
    mClassRegistry.emplace(className, createFunction);
    return 0;
}

// An unregistered class throws instead of giving a negative result, and createFunction is then
// left untouched. A null function can be registered, which is why the creating methods still test
// for null.
int32_t LControlFactory::GetControlCreateFunction(const WString& className, CreateFunction& createFunction) const
{
    const auto found = mClassRegistry.find(className);
    if (found == mClassRegistry.end())
        QS_THROW(RuntimeError, "");
    createFunction = found->second;
    return 0;
}

// The descriptor must not be null. Once it holds a function the registry is not asked again for
// it, so the name lookup is paid once per descriptor.
LControlFactory::CreateFunction LControlFactory::ResolveCreateFunction(
    const RCPtr<LControlDescriptor>& descriptorRCPtr) const
{
    CreateFunction createFunction = descriptorRCPtr->GetCreateFunction();
    if (createFunction != nullptr)
        return createFunction;
    GetControlCreateFunction(descriptorRCPtr->GetClassName(), createFunction);
    descriptorRCPtr->SetCreateFunction(createFunction);
    return createFunction;
}

// The child is created under its parent and gets an empty root window; only top controls are bound
// to one by this class. A null create function gives a null control.
RCPtr<LControl>& LControlFactory::CreateChildControl(RCPtr<LControl>& out,
                                                     const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                     const RCPtr<LControl>& parentRCPtr)
{
    const CreateFunction createFunction = ResolveCreateFunction(descriptorRCPtr);
    if (createFunction == nullptr) {
        out = nullptr;
        return out;
    }
    return createFunction(out, parentRCPtr, descriptorRCPtr, RCPtr<LRootWindow>());
}

RCPtr<LControl>& LControlFactory::CreateControl(RCPtr<LControl>& out, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    // Cleared before the class is resolved, so out is null and not a former control if an
    // unregistered class throws.
    out = nullptr;
    const CreateFunction createFunction = ResolveCreateFunction(descriptorRCPtr);
    if (createFunction == nullptr)
        return out;
    // The control is built in a local and handed to out only when the create function has
    // returned, so an exception on the way leaves out null.
    RCPtr<LControl> controlRCPtr;
    createFunction(controlRCPtr, RCPtr<LControl>(), descriptorRCPtr, rootWindowRCPtr);
    out = controlRCPtr;
    if (out)
        out->SetRootWindow(rootWindowRCPtr); // binding a new top control cannot be refused
    return out;
}

// Opens a top-level descriptor by name, in the given skin or the current one when none is given.
// The visible flag is set on the descriptor's own layout object, so it stays set after the call
// for everything that shares that layout. A missing descriptor gives null, an unregistered class
// throws.
RCPtr<LControl>& LControlFactory::CreateNamedControl(RCPtr<LControl>& out, const WString& name,
                                                     const RCPtr<LAppSkin>& skinRCPtr,
                                                     const RCPtr<LRootWindow>& rootWindowRCPtr)
{
    const RCPtr<LControlDescriptor>& descriptorRCPtr = FindControlDescriptor(name, skinRCPtr);
    if (!descriptorRCPtr) {
        out = nullptr;
        return out;
    }
    // The skin may keep a window's descriptor hidden; opening the window shows it.
    if (const RCPtr<LLayoutDescriptor>& layoutRCPtr = descriptorRCPtr->GetLayout())
        layoutRCPtr->visible = true;
    const CreateFunction createFunction = ResolveCreateFunction(descriptorRCPtr);
    if (createFunction == nullptr) {
        out = nullptr;
        return out;
    }
    RCPtr<LControl> controlRCPtr;
    createFunction(controlRCPtr, RCPtr<LControl>(), descriptorRCPtr, rootWindowRCPtr);
    if (controlRCPtr)
        controlRCPtr->SetRootWindow(rootWindowRCPtr);
    out = controlRCPtr;
    return out;
}

// Searches only the skin's top-level descriptors, not their children, and the first one with the
// name wins. The answer is a reference, so a caller that needs the descriptor beyond a change of
// skins takes a counted pointer of its own.
const RCPtr<LControlDescriptor>& LControlFactory::FindControlDescriptor(const WString& name,
                                                                      const RCPtr<LAppSkin>& skinRCPtr) const
{
    // Without a current skin nothing is settled yet, not even for a named skin.
    const RCPtr<LAppSkin> currentRCPtr = GetCurrentSkin();
    if (!currentRCPtr)
        return NullDescriptor();
    const LAppSkin& skin = skinRCPtr ? *skinRCPtr : *currentRCPtr;
    const RCPtrArray<LControlDescriptor>& descriptors = skin.GetDescriptors();
    for (uint32_t i = 0; i < descriptors.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& descriptorRCPtr = descriptors[i];
        if (descriptorRCPtr && descriptorRCPtr->GetName() == name)
            return descriptorRCPtr;
    }
    return NullDescriptor();
}

// Renaming and the layout change touch the clone alone: Clone gives it its own copy of the control
// skin, and SetLayout exchanges the clone's pointer without writing to the layout it shares with
// the template.
RCPtr<LControlDescriptor>& LControlFactory::CloneControlDescriptor(RCPtr<LControlDescriptor>& out,
                                                                   const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                                   const RCPtr<LLayoutDescriptor>& layoutRCPtr,
                                                                   const WString& newName) const
{
    // The copy keeps the template's skin and takes the new name as its control name:
    // items stamped out of one template sit side by side in one parent, where names
    // must differ.
    out = descriptorRCPtr->Clone(descriptorRCPtr->GetSkinName());
    // The answer is not looked at: an empty name is refused and an equal one changes nothing, and
    // in both cases the clone keeps the template's name.
    out->Rename(newName);
    // An equal or missing layout leaves the clone's own; either answer is fine here.
    out->SetLayout(layoutRCPtr);
    return out;
}

// Exchanges the descriptor only. The current index stays as it was and is checked against the new
// skin count at the next use.
int32_t LControlFactory::SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptorRCPtr)
{
    mApplicationDescriptorRCPtr = descriptorRCPtr;
    return 0;
}

int32_t LControlFactory::GetSkinCount() const
{
    if (!mApplicationDescriptorRCPtr)
        return 0;
    return static_cast<int32_t>(mApplicationDescriptorRCPtr->GetSkins().GetCount());
}

// Stores any value without a check, so an index can be set before the skins are there. LoadSkins
// puts it back to 0.
int32_t LControlFactory::SetCurrentSkinIndex(int32_t index)
{
    mCurrentSkinIndex = index;
    return 0;
}

RCPtr<LAppSkin> LControlFactory::GetCurrentSkin() const
{
    // The count is 0 without an application descriptor, so this test also guards the dereference
    // below: index 0 with no skins fails as 0 >= 0.
    if (mCurrentSkinIndex < 0 || mCurrentSkinIndex >= GetSkinCount())
        return RCPtr<LAppSkin>();
    return mApplicationDescriptorRCPtr->GetSkins()[static_cast<uint32_t>(mCurrentSkinIndex)];
}

RCPtr<LStringTable> LControlFactory::GetCurrentSkinStringTable() const
{
    const RCPtr<LAppSkin> skinRCPtr = GetCurrentSkin();
    return skinRCPtr ? skinRCPtr->GetStringTable() : RCPtr<LStringTable>();
}

// QS_E_FAIL without current skin, QS_S_OK when the skin's font sets at least one of the three
// values, else QS_S_FALSE. Family and style keep the caller's values when not set, so the caller
// fills in defaults first.
Result LControlFactory::GetCurrentSkinFont(WString& family, float& size, int32_t& style) const
{
    const RCPtr<LAppSkin> skinRCPtr = GetCurrentSkin();
    if (!skinRCPtr)
        return QS_E_FAIL;
    const RCPtr<LFontDescriptor>& fontRCPtr = skinRCPtr->GetFont();
    if (!fontRCPtr)
        return QS_S_FALSE;
    Result result = QS_S_FALSE;
    if (!fontRCPtr->GetFamily().IsEmpty()) {
        family = fontRCPtr->GetFamily();
        result = QS_S_OK;
    }
    // A size below one point is "not set"; the framework's default size stands in.
    if (fontRCPtr->GetSize() >= 1.0f) {
        size = fontRCPtr->GetSize();
        result = QS_S_OK;
    } else {
        // Written without raising the result: a font with no family, size 0.5 and style -1 gives
        // size 9 and QS_S_FALSE. A skin without a font returns earlier and leaves the size alone.
        size = 9.0f;
    }
    // A style of -1 means not set.
    if (fontRCPtr->GetStyle() != -1) {
        style = fontRCPtr->GetStyle();
        result = QS_S_OK;
    }
    return result;
}

ConstRCPtr<LStringTable> LControlFactory::GetFrameworkStringTable() const
{
    // The QS:: qualifier reaches the free function; without it the name would find this member and
    // the call would recurse.
    return QS::GetFrameworkStringTable();
}

RCPtr<LStringTable>& LControlFactory::GetChildStringTable(RCPtr<LStringTable>& out, const RCPtr<LControl>& controlRCPtr,
                                                          const WString& childName) const
{
    // Cleared first, so a null control or an unknown child name gives a null table and not the
    // caller's former one.
    out = nullptr;
    if (!controlRCPtr)
        return out;
    if (const RCPtr<LControl>& childRCPtr = controlRCPtr->GetChild(childName))
        out = childRCPtr->GetStringTable();
    return out;
}

Result LControlFactory::ApplySkinToRoot(const RCPtr<LControl>& rootControlRCPtr)
{
    if (!rootControlRCPtr)
        return QS_E_FAIL;
    // The null skin selects the current one, so the root control takes the top-level descriptor
    // that carries its own name there.
    const RCPtr<LControlDescriptor>& descriptorRCPtr =
        FindControlDescriptor(rootControlRCPtr->GetName(), RCPtr<LAppSkin>());
    if (!descriptorRCPtr)
        return QS_E_FAIL;
    return rootControlRCPtr->ApplyDescriptor(descriptorRCPtr);
}

// Places a window that has no parent control. The layout is computed in the client coordinates of
// an open root window and the result is moved back to the screen. On any failure rect is left
// untouched.
Result LControlFactory::ComputeTopLevelWindowRect(const ConstRCPtr<LLayoutDescriptor>& layoutRCPtr,
                                                  IntRect& rect) const
{
    LFrameworkApp* app = LFrameworkApp::GetInstance();
    if (app == nullptr)
        return QS_E_FAIL;
    // The active window is preferred as the reference; the first one stands in when none is
    // active.
    RCPtr<LRootWindow> windowRCPtr = app->GetActiveRootWindow();
    if (!windowRCPtr)
        windowRCPtr = app->GetFirstRootWindow();
    // The window's client origin is needed on the screen, so a window without an OS
    // window has nothing to place against.
    if (!windowRCPtr || windowRCPtr->GetWindowServices() == nullptr)
        return QS_E_FAIL;
    IWindowOSServices& services = *windowRCPtr->GetWindowServices();

    IntRect screen;
    app->GetVirtualScreenRect(screen);
    const IntRect client = windowRCPtr->GetWindowRect();
    // The origin on the screen is subtracted from every screen position handed to the layout. With
    // an origin of (100, 50) and a virtual screen starting at (-1920, 0), outer starts at (-2020,
    // -50).
    IntPoint origin;
    services.ClientToScreen(origin, IntPoint{0, 0});
    IntPoint cursor;
    app->GetCursorPos(cursor);

    // The whole virtual screen in the window's client coordinates, origin included, so
    // that a window on a monitor left of or above the primary one is placed there.
    const DoubleRect outer{static_cast<double>(screen.x) - origin.x, static_cast<double>(screen.y) - origin.y,
                           static_cast<double>(screen.width), static_cast<double>(screen.height)};
    // Only the size of the root window is used here; its position comes in through the origin.
    const DoublePoint extent{static_cast<double>(client.width), static_cast<double>(client.height)};
    const DoublePoint pointer{static_cast<double>(cursor.x) - origin.x, static_cast<double>(cursor.y) - origin.y};
    DoubleRect placed;
    const Result result = LLayoutDescriptor::ComputeRect(layoutRCPtr, RCPtr<LControl>(), outer, extent, pointer,
                                                         static_cast<double>(windowRCPtr->GetScale()), placed);
    if (result < 0)
        return result;
    // Converted to whole units before the move, because ClientToScreen takes an integer point.
    // Only the corner is moved; width and height carry over as they are.
    const IntRect whole = LRectToIntRect(placed);
    IntPoint topLeft;
    services.ClientToScreen(topLeft, IntPoint{whole.x, whole.y});
    rect = IntRect{topLeft.x, topLeft.y, whole.width, whole.height};
    return QS_S_OK;
}

// A layout is fixed in two cases: its minimum and maximum are the same nonzero size, or all four
// limits refer to the child. Limits of 300 by 200 for both minimum and maximum give false; raising
// only the maximum width to 400 gives true, unless all four refer to the child.
bool LLayoutDescriptor::IsResizable(const LLayoutDescriptor& layout)
{
    // Compares exactly and includes the reference, so equal offsets measured against different
    // references are different limits.
    const auto sameLimit = [](const LimitRecord& a, const LimitRecord& b) {
        return a.reference == b.reference && a.relOffset == b.relOffset && a.absOffset == b.absOffset;
    };
    // All-zero minimum offsets count as no limit. Without this test a layout with zero minimum and
    // zero maximum would pass for a fixed size.
    const bool minZero = layout.minSize[0].relOffset == 0.0f && layout.minSize[0].absOffset == 0.0 &&
                         layout.minSize[1].relOffset == 0.0f && layout.minSize[1].absOffset == 0.0;
    const bool minEqualsMax =
        sameLimit(layout.minSize[0], layout.maxSize[0]) && sameLimit(layout.minSize[1], layout.maxSize[1]);
    bool allChild = true;
    for (int axis = 0; axis < 2; ++axis)
        allChild = allChild && layout.minSize[axis].reference == LimitReference::Child &&
                   layout.maxSize[axis].reference == LimitReference::Child;
    return !((!minZero && minEqualsMax) || allChild);
}

Result LControlFactory::LoadSkins(const WString& folder, uint32_t locale)
{
    // The source folder replaces the argument for the JSON storage only; the XML fallback below
    // reads from the folder passed in.
    const WString& source = mBaseFolder.IsEmpty() ? folder : mBaseFolder;
    mJsonBackend->SetFolder(source);
    Result result = mJsonBackend->LoadApplication(mApplicationDescriptorRCPtr, kApplicationDocumentName);
    if (result < 0) {
        // Reached when the JSON load fails. When this fails too, the kind becomes kNoBackend and
        // the image queries answer empty.
        result = LoadXmlSkins(folder);
        mBackendKind = result >= 0 ? kXmlBackend : kNoBackend;
    } else {
        // Equal tables under one control identifier become one shared object.
        StringTableMap collected;
        // Called for its effect on the descriptors; the collected map itself is dropped. The
        // locale is set afterwards, on the tables that remain.
        mApplicationDescriptorRCPtr->CollectStringTables(collected, true);
        mApplicationDescriptorRCPtr->SetLocale(locale, LStringTable::kEnglishLocale); // unlisted: English, fine
        // Read back from the descriptor, not copied from the argument, since it may have settled
        // on another locale. A later XML load gives this value to its tables.
        mCurrentLocale = static_cast<int32_t>(mApplicationDescriptorRCPtr->GetCurrentLocale());
        mBackendKind = kJsonBackend;
    }
    // Done after a failed load as well; GetCurrentSkin then still checks the index against
    // whatever skins are held.
    mCurrentSkinIndex = 0;
    return result;
}

// The folder has to equal the marker as a whole; a longer text that merely starts with it is
// treated as a path.
void LControlFactory::ResolveXmlSources(const WString& folder, WString& applicationStrings, WString& frameworkStrings,
                                        WString& skins)
{
    if (folder == WString(kResourceFolder)) {
        applicationStrings = WString(QSW("::APP_STRINGS"));
        frameworkStrings = WString(QSW("::FRAMEWORK_STRINGS"));
        skins = WString(QSW("::APP_SKINS"));
        return;
    }
    applicationStrings = InFolder(folder, QSW("StringTables.xml"));
    frameworkStrings = InFolder(folder, QSW("FrameworkStrings.xml"));
    skins = InFolder(folder, QSW("Skins.xml"));
}

// Builds the same kind of application descriptor the JSON load gives: one application skin for
// each skin descriptor, with its string tables attached. The member is assigned last, so a failed
// step returns with the former application descriptor still in place.
Result LControlFactory::LoadXmlSkins(const WString& folder)
{
    mXmlBackend->SetFolder(folder);
    WString applicationStrings;
    WString frameworkStrings;
    WString skinsSource;
    ResolveXmlSources(folder, applicationStrings, frameworkStrings, skinsSource);
    Result result = mXmlBackend->LoadStringTables(applicationStrings, frameworkStrings);
    if (result < 0)
        return result;
    // Held by value, so the lookups below do not depend on what the backend does with its own map
    // while loading the skins.
    const StringTableKeyMap tables = mXmlBackend->GetStringTables();
    result = mXmlBackend->LoadSkins(skinsSource);
    if (result < 0)
        return result;
    const WString& applicationName = XmlApplicationName(*mXmlBackend);
    // The tables take the factory's locale: -1 unless a JSON load set one, which no
    // text matches, so they answer in English.
    const auto locale = static_cast<uint32_t>(mCurrentLocale);

    // A copy: the backend's list may change under a later load.
    RCPtrArray<LControlDescriptor> skinDescriptors;
    skinDescriptors.Append(mXmlBackend->GetSkins());
    RCPtrArray<LAppSkin> skins;
    for (uint32_t i = 0; i < skinDescriptors.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& descriptorRCPtr = skinDescriptors[i];
        const RCPtr<LSkinDescriptor>& controlSkinRCPtr = descriptorRCPtr->GetControlSkin();
        // The application skin is named after the control skin; without one the name is empty and
        // the skin gets no top-level descriptors.
        const WString skinName = controlSkinRCPtr ? controlSkinRCPtr->GetSkinName() : WString();
        RCPtr<LStringTable> skinTableRCPtr;
        // The application's own table stands under an empty owner and the application name. Each
        // skin gets its own localised copy, so setting the locale on one does not reach the
        // others.
        const auto found = tables.find(StringTableKey{WString(), applicationName});
        if (found != tables.end() && found->second)
            skinTableRCPtr = LocalisedCopy(*found->second, locale);
        AssignXmlStringTables(*descriptorRCPtr, tables, applicationName, locale);
        RCPtrArray<LControlDescriptor> topLevel;
        if (controlSkinRCPtr)
            topLevel.Append(controlSkinRCPtr->GetChildren());
        skins.Add(LAppSkin::Create(AppSkinName(skinName), descriptorRCPtr->GetFont(), skinTableRCPtr, topLevel));
    }
    // Named with the factory's application name, while the table keys above use the name the XML
    // backend reports.
    mApplicationDescriptorRCPtr = LApplicationDescriptor::Create(mApplicationName, skins);
    return result;
}

// Writes the descriptor passed in, which need not be the one the factory holds, and does not make
// it the current one. The format is JSON even when the skins were read from XML, under the same
// document name LoadSkins asks for first.
Result LControlFactory::SaveSkins(const RCPtr<LApplicationDescriptor>& descriptorRCPtr)
{
    // Only the skin tools set a source folder; without one there is nowhere to write.
    if (mBaseFolder.IsEmpty())
        return QS_E_FAIL;
    // The storage's folder is set only by a load, and a descriptor handed over without
    // one would otherwise be written below the working folder.
    mJsonBackend->SetFolder(mBaseFolder);
    return mJsonBackend->SaveApplication(descriptorRCPtr, kApplicationDocumentName);
}

// Asks the storage of the last successful load. With none, the array is emptied so the caller does
// not see former names.
void LControlFactory::GetImageFileNames(Array<WString>& names) const
{
    if (mBackendKind == kXmlBackend)
        mXmlBackend->GetImageNames(names);
    else if (mBackendKind == kJsonBackend)
        mJsonBackend->GetImageNames(names);
    else
        names.RemoveAll();
}

// Follows the same choice of storage as GetImageFileNames, so a name from there is resolved by the
// storage that listed it; with none the path is empty.
void LControlFactory::GetImagePath(WString& path, const WString& imageFileName) const
{
    if (mBackendKind == kXmlBackend)
        mXmlBackend->GetImagePath(path, imageFileName);
    else if (mBackendKind == kJsonBackend)
        mJsonBackend->GetImagePath(path, imageFileName);
    else
        path = WString();
}

// The shared looks, lists and parts come from the JSON storage even after a fallback to XML. It
// then still has the folder LoadSkins gave it before trying the JSON document.
void LControlFactory::GetSharedLookNames(Array<WString>& names) const
{
    mJsonBackend->GetSharedLookNames(names);
}

void LControlFactory::GetSharedNonClientListNames(Array<WString>& names) const
{
    mJsonBackend->GetSharedNonClientListNames(names);
}

void LControlFactory::GetSharedPartNames(Array<WString>& names) const
{
    mJsonBackend->GetSharedPartNames(names);
}

// This and the two loads below hand on the storage's answer as it is. The factory keeps no cache
// of shared items, so each call asks the storage again.
RCPtr<LLookDescriptorBase> LControlFactory::LoadSharedLook(const WString& name) const
{
    return mJsonBackend->LoadSharedLook(name);
}

RCPtr<LNonClientList> LControlFactory::LoadSharedNonClientList(const WString& name) const
{
    return mJsonBackend->LoadSharedNonClientList(name);
}

RCPtr<LVisualPartDescriptor> LControlFactory::LoadSharedPart(const WString& name) const
{
    return mJsonBackend->LoadSharedPart(name);
}

} // namespace QS
