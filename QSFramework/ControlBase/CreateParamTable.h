#pragma once
// The create parameters of a placed control: named settings handed to the control when
// it is made (INITIAL_VALUE, NOT_FOCUSABLE, DEFER_CREATE, CONTEXT_MENU, ...). Each id
// maps to its value text, stored as given, and the name of its type. The control parses
// the texts itself; the type matters only to the skin editor and the document writers.
//
//   RCPtr<LCreateParamTable> paramsRCPtr;
//   LCreateParamTable::Create(paramsRCPtr, LCreateParamTable::ParamMap());
//   paramsRCPtr->SetParam(QSW("INITIAL_VALUE"), QSW("5"), CreateParamType::Integer);   // QS_S_OK
//   WString text;
//   paramsRCPtr->GetParamText(QSW("INITIAL_VALUE"), text);                             // "5"
//
// A table is shared by reference and never copied on write: every holder sees a change
// at once. Clone makes an independent copy. Every id that enters a table through Create
// or SetParam is also kept, once and in code-unit order, in a process-wide list that
// only grows; the editor offers it as choices.
//
// Threading: the user-interface thread only; neither the tables nor the list of known
// ids has a lock.
#include <cstdint>
#include <map>

#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Pair.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

// The type of a create parameter. A table stores it by name ("Boolean", "Integer",
// "Real", "String"); a code outside these is stored as an empty name.
enum class CreateParamType : int32_t {
    Boolean = 0,
    Integer = 1,
    Real = 2,
    String = 3,
};

class LCreateParamTable : public virtual LRefCountedObject {
public:
    // (value text, type name)
    using ValueAndType = Pair<WString, WString>;
    // Ids in the string tables' order: by code unit, case-sensitive.
    using ParamMap = std::map<WString, ValueAndType, LStringTable::IdLess>;

    // A table with a copy of the map; its ids are not added to the known ids.
    explicit LCreateParamTable(const ParamMap& params);
    ~LCreateParamTable() override;

    // Adds every id of the map to the known ids, then sets `table` to a new table with
    // a copy of the map.
    static void Create(RCPtr<LCreateParamTable>& table, const ParamMap& params);
    // A copy of the map; the known ids stay as they are.
    RCPtr<LCreateParamTable> Clone() const;

    // QS_E_INVALIDARG for an empty id. A new id is added and joins the known ids
    // (QS_S_OK); an existing one has its value text and type replaced (QS_S_FALSE).
    Result SetParam(const WString& id, const WString& value, CreateParamType type);
    // QS_E_INVALIDARG, outputs untouched, for an empty or absent id. Otherwise copies the
    // value text out, sets `type` from the stored name when it is one of the four (else
    // leaves it), removes the id and answers QS_S_OK.
    Result TakeParam(const WString& id, WString& value, CreateParamType& type);
    // False, output untouched, when the id is absent.
    bool GetParamText(const WString& id, WString& value) const;

    const ParamMap& GetParams() const { return mParams; }

    // QS_E_FAIL for a code outside the four, the name untouched.
    static Result TypeToName(CreateParamType type, WString& name);
    // Exact, case-sensitive; QS_E_INVALIDARG for any other name, the type untouched.
    static Result NameToType(const WString& name, CreateParamType& type);

    // Every id that ever entered a table through Create or SetParam: ascending, once each.
    static const Array<WString>& GetKnownIds();

private:
    static void RegisterKnownId(const WString& id);

    ParamMap mParams;
};

} // namespace QS
