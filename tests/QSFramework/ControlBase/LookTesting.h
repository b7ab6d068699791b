#pragma once
// Small builders of look pieces for the skin-model tests: colorizer parts, docked
// client parts, frames, text descriptors, look bases and look lists.
#include <initializer_list>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"

namespace QS::SkinModelTesting {

// A named 1 x 1 part filled with a solid colour of that red value.
inline RCPtr<LVisualPartDescriptor> MakePart(const WChar* name, float red = 1.0f)
{
    RCPtr<LColorizer> colorizerRCPtr = LColorizer::Create(Color(red, 0, 0, 1), LColorizer::kSolid, Color(), 0, 0, 0, 0);
    return LVisualPartDescriptor::CreateNamedColorizer(name, colorizerRCPtr, 1, 1, LVisualPartDescriptor::kStretch,
                                                       1.0f, ImageRef());
}

// The part pinned to all four edges with no offsets: "15:0:0:0:0:" and the part's name.
inline RCPtr<LDockedPart> MakeClientPart(const RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft | DockPlacement::kTop | DockPlacement::kRight | DockPlacement::kBottom;
    return LDockedPart::Create(partRCPtr, placement);
}

// A named frame of one docked piece at the left edge.
inline RCPtr<LNonClientList> MakeFrame(const WChar* name, const RCPtr<LVisualPartDescriptor>& partRCPtr)
{
    DockPlacement placement;
    placement.edges = DockPlacement::kLeft;
    const RCPtr<LDockedPart> pieces[] = {LDockedPart::Create(partRCPtr, placement)};
    return LNonClientList::CreateNamed(name, pieces);
}

inline RCPtr<LLookTextDescriptor> MakeText(const RCPtr<LVisualPartDescriptor>& partRCPtr, float fontSize = 0.0f)
{
    RCPtr<LFontDescriptor> fontRCPtr;
    if (fontSize != 0.0f) {
        fontRCPtr = LFontDescriptor::CreateDefault();
        fontRCPtr->SetSize(fontSize);
    }
    return RCPtr<LLookTextDescriptor>(new LLookTextDescriptor(LookTextRect(), partRCPtr, fontRCPtr));
}

// A named look base with a client part of its own part of that red value.
inline RCPtr<LLookDescriptorBase> MakeLookBase(const WChar* name, float red)
{
    return LLookDescriptorBase::CreateNamed(name, MakeClientPart(MakePart(name, red)),
                                            nullptr, nullptr);
}

// A look-list entry on the base with these overrides.
inline RCPtr<LLookDescriptor> MakeEntry(const RCPtr<LLookDescriptorBase>& baseRCPtr,
                                       const RCPtr<LDockedPart>& clientRCPtr = nullptr,
                                       const RCPtr<LNonClientList>& frameRCPtr = nullptr,
                                       const RCPtr<LLookTextDescriptor>& textRCPtr = nullptr)
{
    RCPtr<LLookDescriptor> entryRCPtr = LLookDescriptor::Create(baseRCPtr);
    entryRCPtr->SetOverrides(clientRCPtr, frameRCPtr, textRCPtr);
    return entryRCPtr;
}

inline RCPtr<LookDescriptorList> MakeLookList(std::initializer_list<RCPtr<LLookDescriptor>> entries)
{
    RCPtr<LookDescriptorList> listRCPtr(new LookDescriptorList);
    for (const RCPtr<LLookDescriptor>& entry : entries)
        listRCPtr->Add(entry);
    return listRCPtr;
}

} // namespace QS::SkinModelTesting
