#pragma once
// The application's skin manager. The application makes one at start-up, registers
// every skin class name with the function that creates a control of that class, and has
// it load the application descriptor. From then on it turns descriptors into controls,
// knows the current skin with its string table and font, places new top-level windows
// and answers the skin editor's questions about images and shared documents through the
// storage that loaded the skins.
//
//   RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
//   factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &LControl::Create<LButton>);
//   factoryRCPtr->LoadSkins(QSW("::"), userLocale);
//   RCPtr<LControl> mainRCPtr;
//   factoryRCPtr->CreateNamedControl(mainRCPtr, QSW("MainControl"), nullptr, rootRCPtr);
//
// Class names are case-sensitive and ordered by UTF-16 code unit. An unknown name is a
// fault of the skin or the program, so looking it up raises a Runtime Error. A
// descriptor keeps the create function found for its class, so stamping many controls
// out of one descriptor looks the class up once.
//
// Threading: the user-interface thread only; nothing here has a lock.
#include <cstdint>
#include <map>
#include <memory>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Graphics/Geometry.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class JsonSkinStorageBackend;
class LAppSkin;
class LApplicationDescriptor;
class LControl;
class LControlDescriptor;
class LLayoutDescriptor;
class LLookDescriptorBase;
class LNonClientList;
class LRootWindow;
class LStringTable;
class LVisualPartDescriptor;
class XmlSkinStorageBackend;

class LControlFactory : public virtual LRefCountedObject {
public:
    // Fills the place with a new control of one class under the parent (may be null),
    // made from the descriptor, for the root window (may be null), and returns the place.
    using CreateFunction = RCPtr<LControl>& (*)(RCPtr<LControl>& place, const RCPtr<LControl>& parent,
                                                const RCPtr<LControlDescriptor>& descriptor,
                                                const RCPtr<LRootWindow>& rootWindow);

    // Ordinal order: code units compared as unsigned numbers, a prefix first.
    struct NameLess {
        bool operator()(const WString& a, const WString& b) const { return a.Less(b); }
    };
    using ClassRegistry = std::map<WString, CreateFunction, NameLess>;

    // Which storage loaded the application descriptor.
    enum BackendKind : int32_t { kNoBackend = 0, kXmlBackend = 1, kJsonBackend = 2 };

    // The application document's name inside a skin folder.
    static const WChar* const kApplicationDocumentName;

    static RCPtr<LControlFactory> Create(const WString& applicationName);
    ~LControlFactory() override;

    // --- Classes -----------------------------------------------------------------------
    // Always 0. The first registration of a name stays; later ones are ignored.
    int32_t RegisterControlClass(const WString& className, CreateFunction createFunction);
    // 0 with the registered function (which may be null). Runtime Error for a name
    // that was never registered.
    int32_t GetControlCreateFunction(const WString& className, CreateFunction& createFunction) const;

    // --- Creating controls -------------------------------------------------------------
    // A child of the parent; it reaches its root window through the parent. The output
    // is the null control when the class registered a null function.
    RCPtr<LControl>& CreateChildControl(RCPtr<LControl>& out, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                        const RCPtr<LControl>& parentRCPtr);
    // The top control of a root window, bound to the window.
    RCPtr<LControl>& CreateControl(RCPtr<LControl>& out, const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                   const RCPtr<LRootWindow>& rootWindowRCPtr);
    // CreateControl from the top-level descriptor of that name in the skin (null: the
    // current skin), whose shared layout is made visible first. The null control when
    // there is no such descriptor.
    RCPtr<LControl>& CreateNamedControl(RCPtr<LControl>& out, const WString& name, const RCPtr<LAppSkin>& skinRCPtr,
                                        const RCPtr<LRootWindow>& rootWindowRCPtr);
    // The first top-level descriptor of that name in the skin (null: the current skin);
    // the shared null pointer without a descriptor, with the current skin index outside
    // the skins (even when a skin is given) or without a match.
    const RCPtr<LControlDescriptor>& FindControlDescriptor(const WString& name, const RCPtr<LAppSkin>& skinRCPtr) const;
    // A deep copy of the descriptor under the new name that then takes the layout.
    RCPtr<LControlDescriptor>& CloneControlDescriptor(RCPtr<LControlDescriptor>& out,
                                                      const RCPtr<LControlDescriptor>& descriptorRCPtr,
                                                      const RCPtr<LLayoutDescriptor>& layoutRCPtr,
                                                      const WString& newName) const;

    // --- Skin state --------------------------------------------------------------------
    // May be null.
    const RCPtr<LApplicationDescriptor>& GetApplicationDescriptor() const { return mApplicationDescriptorRCPtr; }
    // Replaces the descriptor. 0.
    int32_t SetApplicationDescriptor(const RCPtr<LApplicationDescriptor>& descriptorRCPtr);
    // The descriptor's skins; 0 without a descriptor.
    int32_t GetSkinCount() const;
    // No range check: every reader of the index checks it. 0.
    int32_t SetCurrentSkinIndex(int32_t index);
    int32_t GetCurrentSkinIndex() const { return mCurrentSkinIndex; }
    // The current skin; null when the index lies outside the skins.
    RCPtr<LAppSkin> GetCurrentSkin() const;
    // The current skin's table; null outside the skins or for a skin without one.
    RCPtr<LStringTable> GetCurrentSkinStringTable() const;
    // The current skin's font. QS_E_FAIL, nothing written, without a current skin; 1,
    // nothing written, for a skin without font. Otherwise the size is always written (the
    // font's when at least 1, else 9), the family when not empty and the style when not
    // -1; 0 when the font set any of them, else 1.
    Result GetCurrentSkinFont(WString& family, float& size, int32_t& style) const;
    // The framework's built-in texts.
    ConstRCPtr<LStringTable> GetFrameworkStringTable() const;
    // The string table of the control's direct child of that name; null without one.
    RCPtr<LStringTable>& GetChildStringTable(RCPtr<LStringTable>& out, const RCPtr<LControl>& controlRCPtr,
                                             const WString& childName) const;
    // Applies the current skin's top-level descriptor of the control's name to it.
    // QS_E_FAIL for a null control or when the skin has no such descriptor; otherwise
    // the control's answer.
    Result ApplySkinToRoot(const RCPtr<LControl>& rootControlRCPtr);
    // The locale the loaded descriptor settled on; -1 before a JSON load.
    int32_t GetCurrentLocale() const { return mCurrentLocale; }
    BackendKind GetBackendKind() const { return mBackendKind; }

    // --- Windows -----------------------------------------------------------------------
    // The screen rectangle of a new top-level window with this layout, placed against
    // the virtual screen and the active root window (else the first one), at that
    // window's display scale. QS_E_FAIL, the output untouched, without a root window or
    // when it has no window services; the solver's answer for a missing layout.
    Result ComputeTopLevelWindowRect(const ConstRCPtr<LLayoutDescriptor>& layoutRCPtr, IntRect& rect) const;

    // --- Storage -----------------------------------------------------------------------
    // The JSON application document of the folder (the base folder when one is set), else
    // the three XML documents of the folder; the current skin index becomes 0 either
    // way. The load's result: negative when neither storage had the skins.
    Result LoadSkins(const WString& folder, uint32_t locale);
    // The three XML sources of a folder: resource names for "::", else file paths in it.
    static void ResolveXmlSources(const WString& folder, WString& applicationStrings, WString& frameworkStrings,
                                  WString& skins);
    // Writes the descriptor as the JSON application document of the base folder.
    // QS_E_FAIL, nothing written, without a base folder.
    Result SaveSkins(const RCPtr<LApplicationDescriptor>& descriptorRCPtr);
    const WString& GetBaseFolder() const { return mBaseFolder; }

    // The storage that loaded the skins answers: XML or JSON; empty otherwise.
    void GetImageFileNames(Array<WString>& names) const;
    void GetImagePath(WString& path, const WString& imageFileName) const;
    // The shared documents live in the JSON storage only.
    void GetSharedLookNames(Array<WString>& names) const;
    void GetSharedNonClientListNames(Array<WString>& names) const;
    void GetSharedPartNames(Array<WString>& names) const;
    // The shared document of that name as a look base, non-client list or part: the one
    // loaded before under that name, else read now; null when there is none.
    RCPtr<LLookDescriptorBase> LoadSharedLook(const WString& name) const;
    RCPtr<LNonClientList> LoadSharedNonClientList(const WString& name) const;
    RCPtr<LVisualPartDescriptor> LoadSharedPart(const WString& name) const;

private:
    explicit LControlFactory(const WString& applicationName);

    // The descriptor's cached function, else the registered one, which is then cached.
    CreateFunction ResolveCreateFunction(const RCPtr<LControlDescriptor>& descriptorRCPtr) const;
    Result LoadXmlSkins(const WString& folder);

    WString mApplicationName;
    int32_t mCurrentLocale = -1;
    RCPtr<LApplicationDescriptor> mApplicationDescriptorRCPtr;
    int32_t mCurrentSkinIndex = -1;
    ClassRegistry mClassRegistry;
    BackendKind mBackendKind = kNoBackend;
    std::unique_ptr<XmlSkinStorageBackend> mXmlBackend;
    std::unique_ptr<JsonSkinStorageBackend> mJsonBackend;
    WString mBaseFolder;
};

using ControlFactoryRCPtr = RCPtr<LControlFactory>;

} // namespace QS
