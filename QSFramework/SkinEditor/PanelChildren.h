#pragma once
// What the skin editor's dialogs and property panels share in binding and reading their
// children. BindChild's child that is missing or of another class raises the Runtime
// Error that makes the panel's Initialize answer QS_E_FAIL.
//
// Threading: the user-interface thread only.
#include <cmath>
#include <cstdint>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/Controls/NumericUpDown.h"
#include "QSFramework/ObjectBase/Exception.h"

namespace QS::PanelChildren {

template <class T>
RCPtr<T> BindChild(const RCPtr<LControl>& parentRCPtr, const WChar* name)
{
    RCPtr<T> childRCPtr = RCPtr<T>::Downcast(parentRCPtr->GetChild(name));
    THROW_IF_NULL(childRCPtr, "Child Control Not Found");
    return childRCPtr;
}

// The child of that name and class; null when there is none or no parent.
template <class T>
RCPtr<T> FindChild(const RCPtr<LControl>& parentRCPtr, const WChar* name)
{
    return parentRCPtr ? RCPtr<T>::Downcast(parentRCPtr->GetChild(name)) : RCPtr<T>();
}

template <class T>
RCPtr<LControl> AsControl(const RCPtr<T>& childRCPtr)
{
    return RCPtr<LControl>(childRCPtr.Get());
}

inline bool IsFrom(const NotificationDistributorRCPtr& distributorRCPtr, const LControl* control)
{
    return control != nullptr && dynamic_cast<const LControl*>(distributorRCPtr.Get()) == control;
}

inline double ValueInRange(const LNumericUpDown& entry)
{
    return entry.NormalizedToValue(entry.GetValue());
}

// The entry's value rounded half away from zero (-2.5 gives -3). The entry stores a
// normalised position whose round trip leaves noise in the last bits (12.5 can come back
// as 12.4999999999), so that noise is dropped before a half is judged.
inline int32_t RoundedValue(const LNumericUpDown& entry)
{
    const double value = std::round(ValueInRange(entry) * 1e6) / 1e6;
    return static_cast<int32_t>(value >= 0.0 ? value + 0.5 : value - 0.5);
}

} // namespace QS::PanelChildren
