#pragma once
// The skin's description of one placed control: its name inside the skin that places
// it, the class the factory instantiates, and the pieces the control is built from: the
// control skin of that class (looks and the class's own children), a layout, create
// parameters, a string table and a font. Descriptors form a tree through their control
// skins; an application skin holds the top-level ones.
//
//   RCPtr<LControlDescriptor> dialogRCPtr(
//       new LControlDescriptor(QSW("Framework.Dialog"), QSW("Settings"), WString(), QSW("Main")));
//   dialogRCPtr->GetIdentifier()->ToString();   // "-App-:Main:Settings"
//   dialogRCPtr->AddChildCopy(*okRCPtr);        // keyed Framework.Dialog:Main:ok
//
// The pieces are shared with other descriptors and with the controls made from them;
// a writer replaces a piece rather than changing a shared one. Every constructed
// descriptor stands in a process-wide list in creation order, which the editor's
// queries and edit propagation walk; the list holds an internal reference and a
// descriptor leaves it when its last outside holder lets go. So a descriptor is always
// made with new and held through counted pointers, never on the stack.
//
// Threading: the user-interface thread only; the list has no lock.
#include <cstdint>
#include <vector>

#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/FontDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class AppSkinName;
class LAppSkin;
class LFont;
class LRootWindow;

class LControlDescriptor : public virtual LRefCountedObject {
public:
    // Keyed (owner, skin, name) when the skin name is not empty, else without
    // identifier. No control skin, layout, parameters or table yet; a new font that
    // clips on both axes.
    LControlDescriptor(const WString& className, const WString& name, const WString& ownerName,
                       const WString& skinName);
    // A top-level descriptor of an application skin: keyed (no owner, the skin's text, name).
    LControlDescriptor(const WString& className, const WString& name, const AppSkinName& appSkinName);
    ~LControlDescriptor() override;

    // Null when the descriptor has no skin.
    const RCPtr<LControlIdentifier>& GetIdentifier() const { return mIdentifierRCPtr; }
    // The identifier's parts; empty without identifier.
    const WString& GetName() const;
    const WString& GetOwnerName() const;
    const WString& GetSkinName() const;

    const WString& GetClassName() const { return mClassName; }

    const RCPtr<LSkinDescriptor>& GetControlSkin() const { return mControlSkinRCPtr; }
    void SetControlSkin(const RCPtr<LSkinDescriptor>& controlSkinRCPtr) { mControlSkinRCPtr = controlSkinRCPtr; }

    const RCPtr<LLayoutDescriptor>& GetLayout() const { return mLayoutRCPtr; }
    // QS_E_INVALIDARG for null; 1 when the held layout is equal to it, nothing
    // changed; otherwise the descriptor holds the new layout and 0.
    Result SetLayout(const RCPtr<LLayoutDescriptor>& layoutRCPtr);

    // May be null.
    const RCPtr<LCreateParamTable>& GetCreateParams() const { return mCreateParamsRCPtr; }
    void SetCreateParams(const RCPtr<LCreateParamTable>& paramsRCPtr) { mCreateParamsRCPtr = paramsRCPtr; }
    // May be null.
    const RCPtr<LStringTable>& GetStringTable() const { return mStringTableRCPtr; }
    void SetStringTable(const RCPtr<LStringTable>& tableRCPtr) { mStringTableRCPtr = tableRCPtr; }

    // Cached by the factory on the first creation; null until then.
    LControlFactory::CreateFunction GetCreateFunction() const { return mCreateFunction; }
    void SetCreateFunction(LControlFactory::CreateFunction createFunction) { mCreateFunction = createFunction; }

    // Never null: a null font is replaced by a new default one.
    const RCPtr<LFontDescriptor>& GetFont() const { return mFontRCPtr; }
    void SetFont(const RCPtr<LFontDescriptor>& fontRCPtr);
    bool GetFontInheritsFromParent() const { return mFontInheritsFromParent; }
    void SetFontInheritsFromParent(bool inherits) { mFontInheritsFromParent = inherits; }

    // The application skin a descriptor without owner belongs to, found by its name
    // text among the application descriptor's skins; null otherwise.
    RCPtr<LAppSkin> GetSkinKey() const;
    // The descriptor that instantiates the class whose skin placed this one: the first,
    // depth first over every application skin, of this owner class with a control skin
    // of this skin name. Null without owner or when none matches.
    RCPtr<LControlDescriptor> GetParentSkin() const;
    // This descriptor or the first in its subtree, depth first, of that class whose
    // control skin has that skin name; null when none.
    RCPtr<LControlDescriptor> FindByClassAndSkin(const WString& className, const WString& skinName);
    // This descriptor when its identifier is that object, else the first match among
    // its control skin's children, depth first; null when none.
    RCPtr<LControlDescriptor> FindByIdentifier(const LControlIdentifier* identifier);
    // Walks a path of an application skin's name text, a top-level name and child names
    // through the application descriptor, appending every descriptor found.
    // QS_E_INVALIDARG for fewer than two elements, QS_E_FAIL when a step is missing.
    static Result ResolvePath(const Array<WString>& path, RCPtrArray<LControlDescriptor>& found);
    // The real font: the application's default family and style at 9 points, scaled by
    // the root window's display scale (none given: unscaled), then this descriptor's
    // family, size (absolute, or a factor when relative) and style where set.
    RCPtr<LFont> ResolveFont(const RCPtr<LRootWindow>& rootWindowRCPtr) const;

    // Same identifiers and control-skin keys, equal layouts, tables, fonts and inherit
    // flags, looks alike and the same children in order. A descriptor without
    // identifier or control skin equals no descriptor.
    bool IsEqual(const LControlDescriptor* other) const;

    // Inserts the child into the control skin's children at its place: by layout lOrder,
    // then by name in code-unit order; a child without layout goes last. Answers the
    // index, or a negative result (QS_E_FAIL without control skin).
    int32_t InsertChild(const RCPtr<LControlDescriptor>& childRCPtr);
    // A clone of the child keyed (this class, this control skin's skin name, the child's
    // name), inserted at its place; answers as InsertChild.
    int32_t AddChildCopy(const LControlDescriptor& child);
    // The children list's RemoveItem: Out of Range for a bad index.
    int32_t RemoveChildAt(uint32_t index, RCPtr<LControlDescriptor>& removed);
    // Gives the named child the three orders and re-sorts the children. QS_E_FAIL when
    // no child has the name.
    Result SortChildren(const WString& name, int32_t lOrder, int32_t tabStop, int32_t zOrder);

    // A new descriptor of the same class and key whose control skin is a copy under the
    // skin name (this one's when empty); the other pieces are shared.
    RCPtr<LControlDescriptor> Clone(const WString& skinName) const;
    // Makes this descriptor an instance of the control skin: the class follows the
    // skin's owner, and the skin is shared, copied or rebuilt with re-keyed children as
    // the keys require. QS_S_OK.
    Result Assign(const RCPtr<LSkinDescriptor>& controlSkinRCPtr);

    // Re-keying. QS_E_INVALIDARG for null; otherwise the identifier is replaced, the
    // control skin follows, and QS_S_OK.
    Result SetIdentifier(const RCPtr<LControlIdentifier>& identifierRCPtr);
    // Re-keys to (no owner, the application skin's name text, the current name);
    // nothing for null.
    void SetAppSkin(const LAppSkin* appSkin);
    // QS_E_INVALIDARG for an empty name, 1 when unchanged; otherwise the class and the
    // control skin's key change, and QS_S_OK.
    Result SetClassName(const WString& className);
    // QS_E_INVALIDARG for an empty name, 1 when unchanged; otherwise the identifier
    // becomes (same owner, same skin, new name), the control skin follows, QS_S_OK.
    Result Rename(const WString& name);

    // Both locales of every string table in the subtree, the children's first.
    void SetLocale(uint32_t currentLocale, uint32_t fallbackLocale);

    // Editor-wide edits over every registered descriptor not in the excluded list.
    // Every descriptor with that identifier takes copies of the table and parameters,
    // the layout (unless equal), the font (a new default one for null) and a copy of the
    // control skin. Answers the number changed.
    static int32_t CreateFromEdit(const LControlIdentifier* identifier, const ConstRCPtr<LStringTable>& tableRCPtr,
                                  const ConstRCPtr<LCreateParamTable>& paramsRCPtr,
                                  const ConstRCPtr<LSkinDescriptor>& controlSkinRCPtr,
                                  const RCPtr<LLayoutDescriptor>& layoutRCPtr,
                                  const RCPtr<LFontDescriptor>& fontRCPtr,
                                  const RCPtrArray<LControlDescriptor>& excluded);
    // Counts the descriptors of the old class (excluded ones too) and moves the
    // unexcluded ones, and every key owned by the old class, to the new class.
    static int32_t RenameClassEverywhere(const WString& oldClassName, const WString& newClassName,
                                         const RCPtrArray<LControlDescriptor>& excluded);
    // Moves every control skin keyed by the old skin identifier to the new skin name
    // (counted) and re-keys the descriptors placed in that skin (not counted).
    static int32_t RenameSkinEverywhere(const LSkinIdentifier* skinIdentifier, const WString& newSkinName,
                                        const RCPtrArray<LControlDescriptor>& excluded);

    // Leaves the registry when only the registry still holds the descriptor.
    Result ReleaseInternalReferences() override;

    static uint32_t GetRegisteredCount();
    // Every live descriptor, in creation order. Making or releasing a descriptor changes
    // it: a walk that edits works on a copy.
    static const std::vector<RCPtr<LControlDescriptor>>& GetRegistered();

private:
    void Register();
    static int32_t FindInsertPosition(const ControlDescriptorList& children, const LControlDescriptor& child);

    RCPtr<LControlIdentifier> mIdentifierRCPtr;
    WString mClassName;
    RCPtr<LSkinDescriptor> mControlSkinRCPtr;
    RCPtr<LLayoutDescriptor> mLayoutRCPtr;
    RCPtr<LCreateParamTable> mCreateParamsRCPtr;
    RCPtr<LStringTable> mStringTableRCPtr;
    LControlFactory::CreateFunction mCreateFunction = nullptr;
    RCPtr<LFontDescriptor> mFontRCPtr;
    bool mFontInheritsFromParent = true;
};

using ControlDescriptorRCPtr = RCPtr<LControlDescriptor>;

namespace Detail {
// Both null, or the same ids with the same help texts and locale texts.
bool StringTablesAreEqual(const LStringTable* first, const LStringTable* second);
} // namespace Detail

} // namespace QS
