/*
 * Keeps a control's named settings in a sorted map and, beside the tables, one process-wide sorted
 * list of the ids seen so far. Create and SetParam feed that list through RegisterKnownId, while
 * the constructor and Clone copy a map without touching it. Types cross the interface as codes but
 * are stored as names, so SetParam and TakeParam convert between the two.
 */
#include "QSFramework/ControlBase/CreateParamTable.h"

#include <algorithm>
#include <iterator>

namespace QS {

namespace {

// Indexed by type code.
const WChar* const kTypeNames[] = {QSW("Boolean"), QSW("Integer"), QSW("Real"), QSW("String")};

Array<WString>& KnownIds()
{
    // Built on the first call, so the list is ready even for a caller that runs during static
    // initialisation.
    static Array<WString> ids;
    return ids;
}

} // namespace

LCreateParamTable::LCreateParamTable(const ParamMap& params) : mParams(params) {}

LCreateParamTable::~LCreateParamTable() = default;

void LCreateParamTable::Create(RCPtr<LCreateParamTable>& table, const ParamMap& params)
{
    for (const auto& [id, param] : params)
        RegisterKnownId(id);
    table = RCPtr<LCreateParamTable>(new LCreateParamTable(params));
}

RCPtr<LCreateParamTable> LCreateParamTable::Clone() const
{
    return RCPtr<LCreateParamTable>(new LCreateParamTable(mParams));
}

Result LCreateParamTable::SetParam(const WString& id, const WString& value, CreateParamType type)
{
    if (id.IsEmpty())
        return QS_E_INVALIDARG;
    // An unknown code is kept as an empty name rather than refused: the editor puts back
    // whatever it took out.
    WString typeName;
    TypeToName(type, typeName);
    const auto [position, inserted] = mParams.insert_or_assign(id, ValueAndType(value, typeName));
    if (!inserted)
        return QS_S_FALSE;
    RegisterKnownId(position->first);
    return QS_S_OK;
}

Result LCreateParamTable::TakeParam(const WString& id, WString& value, CreateParamType& type)
{
    // A map given at construction may hold an empty id; it still cannot be taken.
    if (id.IsEmpty())
        return QS_E_INVALIDARG;
    const auto found = mParams.find(id);
    if (found == mParams.end())
        return QS_E_INVALIDARG;
    // Copied out first, because the erase below invalidates the iterator.
    value = found->second.first;
    // The result is ignored on purpose: with an empty stored name the caller's type stays as it
    // was, and the parameter is still removed.
    NameToType(found->second.second, type);
    mParams.erase(found);
    return QS_S_OK;
}

bool LCreateParamTable::GetParamText(const WString& id, WString& value) const
{
    const auto found = mParams.find(id);
    if (found == mParams.end())
        return false;
    value = found->second.first;
    return true;
}

Result LCreateParamTable::TypeToName(CreateParamType type, WString& name)
{
    const auto code = static_cast<int32_t>(type);
    if (code < 0 || code >= static_cast<int32_t>(std::size(kTypeNames)))
        return QS_E_FAIL;
    name = kTypeNames[code];
    return QS_S_OK;
}

Result LCreateParamTable::NameToType(const WString& name, CreateParamType& type)
{
    for (int32_t code = 0; code < static_cast<int32_t>(std::size(kTypeNames)); ++code) {
        if (name.Equals(kTypeNames[code])) {
            type = static_cast<CreateParamType>(code);
            return QS_S_OK;
        }
    }
    return QS_E_INVALIDARG;
}

const Array<WString>& LCreateParamTable::GetKnownIds()
{
    return KnownIds();
}

void LCreateParamTable::RegisterKnownId(const WString& id)
{
    Array<WString>& ids = KnownIds();
    const WString* first = ids.GetBuffer();
    const WString* last = first + ids.GetCount();
    // The upper bound lies just past an equal id, so a duplicate can only be the element before
    // it. With A and C listed, C gives position 2 and is found at 1; B gives position 1, differs
    // from A and is inserted there.
    const WString* point = std::upper_bound(first, last, id, LStringTable::IdLess());
    if (point != first && point[-1].Equals(id))
        return;
    ids.InsertAt(static_cast<uint32_t>(point - first), id);
}

} // namespace QS
