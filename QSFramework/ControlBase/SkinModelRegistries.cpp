/*
 * Counts what the registries of the skin model still hold and reports it in two forms, a yes-or-no
 * answer and a readable list. Both forms walk the same table of rows, so a row added there reaches
 * both. Each call counts afresh, so a message asked for after the answer shows the state at that
 * later moment.
 */
#include "QSFramework/ControlBase/SkinModelRegistries.h"

#include <cstdint>
#include <string>
#include <vector>

#include "QSFramework/ControlBase/Colorizer.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlIdentifier.h"
#include "QSFramework/ControlBase/DockedPart.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/NonClientList.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/SkinIdentifier.h"
#include "QSFramework/ControlBase/VisualPartDescriptor.h"

namespace QS {

namespace {
struct RegistryCount {
    const char* name;
    uint32_t count;
};

// One line per registry of the skin model.
std::vector<RegistryCount> CountRegistries()
{
    return {
        {"skin identifiers", LSkinIdentifier::GetRegisteredCount()},
        {"control identifiers", LControlIdentifier::GetRegisteredCount()},
        {"control skins", LSkinDescriptor::GetRegisteredCount()},
        {"control descriptors", LControlDescriptor::GetRegisteredCount()},
        {"colorizers", LColorizer::GetRegisteredCount()},
        {"visual-part descriptors", LVisualPartDescriptor::GetRegisteredCount()},
        {"docked parts", LDockedPart::GetRegisteredCount()},
        {"non-client lists", LNonClientList::GetRegisteredCount()},
        {"look bases", LLookDescriptorBase::GetRegisteredCount()},
    };
}
} // namespace

bool SkinModelRegistriesAreEmpty()
{
    for (const RegistryCount& registry : CountRegistries())
        if (registry.count != 0)
            return false;
    return true;
}

std::string DescribeSkinModelRegistries()
{
    std::string text;
    for (const RegistryCount& registry : CountRegistries()) {
        if (registry.count == 0)
            continue;
        if (!text.empty())
            text += ", ";
        // The parts follow the order of the table: counts of 2, 0 and 1 in its first three rows,
        // with zeros after them, give "2 skin identifiers, 1 control skins".
        text += std::to_string(registry.count) + " " + registry.name;
    }
    return text;
}

} // namespace QS
