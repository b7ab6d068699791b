#pragma once
// The skin editor's panel for one visual part: an image cut out of an image file, or a
// plain colour area, with its size, resize type, colorizer and mask. The panel never
// changes a part in place: every edit asks the part registry for the part with the
// edited values and tells the owner, which reads it back.
//
//   panelRCPtr->SetPart(partRCPtr);          // sends nothing
//   ... NID_VALUE_CHANGE from the panel after each user edit ...
//   panelRCPtr->GetPart(partRCPtr);          // the registered part of the shown values
//
// Threading: the user-interface thread only.
#include "QSFramework/ControlBase/VisualPartDescriptor.h"
#include "QSFramework/Controls/Panel.h"
#include "QSFramework/Notification/NotificationHandler.h"

namespace QS {

class LPartEditPanel : public LPanel {
public:
    LPartEditPanel(const RCPtr<LControl>& parentRCPtr, const WString& name);
    ~LPartEditPanel() override;

    Result Initialize() override;

    // Shows a part; an empty reference shows a default 16 x 16 opaque black colour part.
    // Closes the sections. Sends nothing. 0.
    Result SetPart(const RCPtr<LVisualPartDescriptor>& partRCPtr);
    // The registered part of the shown values, whose name the name box then shows. 0.
    Result GetPart(RCPtr<LVisualPartDescriptor>& partRCPtr);
    // Hides or shows the whole content. 0.
    Result SetCollapsed(bool collapsed);
    // Opens or closes the part's sections as the switches call for.
    void ShowSections(bool expanded);
    // Fits the ranges of the size and offset entries to the selected image.
    void UpdateSizeRanges();
};

} // namespace QS
