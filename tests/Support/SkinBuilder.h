#pragma once
// Control descriptors made in code, for tests that create controls without a document:
// a class name and a name, a layout, create parameters, English texts, a look list, and
// children in the order given.
//
//   RCPtr<LControlDescriptor> panelRCPtr =
//       ControlSpec(QSW("Test.Panel"), QSW("panel"))
//           .Layout(FixedLayout(0, 0, 200, 100))
//           .Text(QSW("LABEL"), QSW("Volume"))
//           .Child(ControlSpec(QSW("Test.Knob"), QSW("knob")).Param(QSW("INITIAL_VALUE"), QSW("0.75")))
//           .Build();
//
// A descriptor built for skin S has the identifier (owner, S, name); its children are
// placed by its own class in S. Children keep the order given, not the skin's sorted
// order, so a test decides its siblings' insertion order.
//
// Threading: the test's thread only.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class ControlSpec {
public:
    ControlSpec(const QS::WChar* className, const QS::WChar* name);

    // The descriptor's layout; a default one when none is given (at 0, 0 of the
    // parent's client area, 16 x 40).
    ControlSpec& Layout(const QS::RCPtr<QS::LLayoutDescriptor>& layoutRCPtr);
    // A create parameter, typed String: controls parse the texts themselves.
    ControlSpec& Param(const QS::WChar* id, const QS::WChar* value);
    // An English text of the string table; the table exists once one text is given.
    ControlSpec& Text(const QS::WChar* id, const QS::WChar* text);
    // The control skin's look list: one entry on each base, an empty entry for null.
    // Without this call the control skin has no look list at all.
    ControlSpec& Looks(std::initializer_list<QS::RCPtr<QS::LLookDescriptorBase>> bases);
    ControlSpec& Child(const ControlSpec& child);

    // A new descriptor of this spec in the skin, placed by the owner class (empty for a
    // top-level descriptor).
    QS::RCPtr<QS::LControlDescriptor> Build(const QS::WChar* skinName = QSW("Main"),
                                            const QS::WString& ownerName = QS::WString()) const;

private:
    QS::WString mClassName;
    QS::WString mName;
    QS::RCPtr<QS::LLayoutDescriptor> mLayoutRCPtr;
    std::vector<std::pair<QS::WString, QS::WString>> mParams;
    std::vector<std::pair<QS::WString, QS::WString>> mTexts;
    std::optional<std::vector<QS::RCPtr<QS::LLookDescriptorBase>>> mLooks;
    std::vector<ControlSpec> mChildren;
};

// A layout at (x, y) of the parent's client area with an absolute size.
QS::RCPtr<QS::LLayoutDescriptor> FixedLayout(double x, double y, double width, double height);
// A layout that fills the parent's client area.
QS::RCPtr<QS::LLayoutDescriptor> FillLayout();

} // namespace TestSupport
