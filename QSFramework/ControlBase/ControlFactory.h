#pragma once
// The application's skin manager: it turns a skin class name such as "Framework.Button"
// into a control. For now it holds the class registry: each skin class name with the
// function that creates a control of that class. The application makes one at start-up
// and every class registers itself before skins load.
//
//   RCPtr<LControlFactory> factoryRCPtr = LControlFactory::Create(QSW("Koldivant"));
//   factoryRCPtr->RegisterControlClass(QSW("Framework.Button"), &LControl::Create<LButton>);
//   LControlFactory::CreateFunction create = nullptr;
//   factoryRCPtr->GetControlCreateFunction(QSW("Framework.Button"), create);
//
// Names are case-sensitive and ordered by UTF-16 code unit. An unknown name is a fault
// of the skin or the program, so looking it up raises a Runtime Error.
//
// Threading: the user-interface thread only; the registry has no lock.
#include <cstdint>
#include <map>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class LControl;
class LControlDescriptor;
class LRootWindow;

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

    static RCPtr<LControlFactory> Create(const WString& applicationName);
    ~LControlFactory() override;

    // Always 0. The first registration of a name stays; later ones are ignored.
    int32_t RegisterControlClass(const WString& className, CreateFunction createFunction);
    // 0 with the registered function (which may be null). Runtime Error for a name
    // that was never registered.
    int32_t GetControlCreateFunction(const WString& className, CreateFunction& createFunction) const;

private:
    explicit LControlFactory(const WString& applicationName);

    WString mApplicationName;
    ClassRegistry mClassRegistry;
};

using ControlFactoryRCPtr = RCPtr<LControlFactory>;

} // namespace QS
