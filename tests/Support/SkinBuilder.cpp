/*
 * Collects the parts of a control in a spec and turns them into descriptors only when Build runs.
 * The setters store and return the same spec, so calls chain; Build reads the spec without
 * changing it and recurses into the children, making new descriptors each time. The two layout
 * functions make layouts to pass to Layout.
 */
#include "tests/Support/SkinBuilder.h"

#include "QSFramework/ControlBase/CreateParamTable.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"

namespace TestSupport {

using namespace QS;

ControlSpec::ControlSpec(const WChar* className, const WChar* name) : mClassName(className), mName(name) {}

ControlSpec& ControlSpec::Layout(const RCPtr<LLayoutDescriptor>& layoutRCPtr)
{
    mLayoutRCPtr = layoutRCPtr;
    return *this;
}

ControlSpec& ControlSpec::Param(const WChar* id, const WChar* value)
{
    mParams.emplace_back(WString(id), WString(value));
    return *this;
}

ControlSpec& ControlSpec::Text(const WChar* id, const WChar* text)
{
    mTexts.emplace_back(WString(id), WString(text));
    return *this;
}

ControlSpec& ControlSpec::Looks(std::initializer_list<RCPtr<LLookDescriptorBase>> bases)
{
    // Replaces the list of an earlier call. An empty list still counts as given, so Build then
    // sets a look list with no entries.
    mLooks.emplace(bases);
    return *this;
}

ControlSpec& ControlSpec::Child(const ControlSpec& child)
{
    // The child is copied as it is now; what is set on the original afterwards does not reach this
    // spec.
    mChildren.push_back(child);
    return *this;
}

RCPtr<LControlDescriptor> ControlSpec::Build(const WChar* skinName, const WString& ownerName) const
{
    RCPtr<LControlDescriptor> descriptorRCPtr(new LControlDescriptor(mClassName, mName, ownerName, WString(skinName)));
    // A given layout is shared, not copied: building the spec twice yields two descriptors on one
    // layout object.
    descriptorRCPtr->SetLayout(mLayoutRCPtr ? mLayoutRCPtr : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor));
    if (!mParams.empty()) {
        RCPtr<LCreateParamTable> paramsRCPtr(new LCreateParamTable(LCreateParamTable::ParamMap()));
        for (const auto& [id, value] : mParams)
            paramsRCPtr->SetParam(id, value, CreateParamType::String);
        descriptorRCPtr->SetCreateParams(paramsRCPtr);
    }
    if (!mTexts.empty()) {
        LStringTable::EntryMap entries;
        // An id given twice keeps its last text, since the assignment overwrites the entry.
        for (const auto& [id, text] : mTexts)
            entries[id].texts[LStringTable::kEnglishLocale] = text;
        descriptorRCPtr->SetStringTable(RCPtr<LStringTable>(new LStringTable(entries)));
    }
    RCPtr<LSkinDescriptor> skinRCPtr(new LSkinDescriptor(WString(skinName), mClassName, descriptorRCPtr->GetIdentifier()));
    if (mLooks) {
        RCPtr<LookDescriptorList> looksRCPtr(new LookDescriptorList);
        for (const RCPtr<LLookDescriptorBase>& baseRCPtr : *mLooks)
            looksRCPtr->Add(LLookDescriptor::Create(baseRCPtr));
        skinRCPtr->SetLooks(looksRCPtr);
    }
    // The owner is this spec's class, not its name: a "knob" under class "Test.Panel" named
    // "panel" is built with owner "Test.Panel".
    for (const ControlSpec& child : mChildren)
        skinRCPtr->MutableChildren().Add(child.Build(skinName, mClassName));
    descriptorRCPtr->SetControlSkin(skinRCPtr);
    return descriptorRCPtr;
}

RCPtr<LLayoutDescriptor> FixedLayout(double x, double y, double width, double height)
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    layoutRCPtr->position[0].absOffset = x;
    layoutRCPtr->position[1].absOffset = y;
    layoutRCPtr->size[0].absOffset = width;
    layoutRCPtr->size[1].absOffset = height;
    return layoutRCPtr;
}

RCPtr<LLayoutDescriptor> FillLayout()
{
    RCPtr<LLayoutDescriptor> layoutRCPtr(new LLayoutDescriptor);
    for (int axis = 0; axis < 2; ++axis) {
        layoutRCPtr->size[axis].reference = SizeReference::Client;
        layoutRCPtr->size[axis].relOffset = 1.0f;
        // Clears the absolute part, so that the size is the client's alone.
        layoutRCPtr->size[axis].absOffset = 0.0;
    }
    return layoutRCPtr;
}

} // namespace TestSupport
