// Create-parameter tables: adding, replacing and taking entries, the stored type names,
// the type-name conversions, shared and cloned tables, and the process-wide known ids.
#include "QSFramework/ControlBase/CreateParamTable.h"
#include "tests/Support/TestText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QS {
namespace CreateParamTableTests {

using Params = LCreateParamTable::ParamMap;
using ValueAndType = LCreateParamTable::ValueAndType;

using TestSupport::Utf8;

// The table's entries as "id=value:type" lines, in map order.
std::vector<std::string> Listed(const LCreateParamTable& table)
{
    // An entry whose stored type name is empty ends in a bare colon, as in "TEST_SET.Y=text:", so
    // a missing name still shows in a comparison.
    std::vector<std::string> out;
    for (const auto& [id, param] : table.GetParams())
        out.push_back(Utf8(id) + "=" + Utf8(param.first) + ":" + Utf8(param.second));
    return out;
}

// The known ids with the given prefix, prefix removed: the list is process-wide, so each
// test looks only at its own ids.
std::vector<std::string> KnownIdsWith(const std::string& prefix)
{
    // The order of the shared list is kept, so a caller checks sorting and membership in one
    // comparison. A longer prefix narrows the search: "TEST_KNOWN.C" would turn "TEST_KNOWN.CTOR"
    // into "TOR".
    std::vector<std::string> out;
    const Array<WString>& ids = LCreateParamTable::GetKnownIds();
    for (uint32_t i = 0; i < ids.GetCount(); ++i) {
        const std::string id = Utf8(ids[i]);
        if (id.starts_with(prefix))
            out.push_back(id.substr(prefix.size()));
    }
    return out;
}

// A strict Less between neighbours proves the order and the absence of duplicates together, since
// two equal ids would fail it as well. The walk covers the whole process-wide list, ids left by
// other tests included. Starting at index 1 lets a list of none or one pass.
void ExpectKnownIdsAscendingOnce()
{
    const Array<WString>& ids = LCreateParamTable::GetKnownIds();
    for (uint32_t i = 1; i < ids.GetCount(); ++i)
        EXPECT_TRUE(ids[i - 1].Less(ids[i])) << Utf8(ids[i - 1]) << " before " << Utf8(ids[i]);
}

// Create registers the ids of the map it is given. With an empty map it adds none, so the known
// ids a test sees under its prefix come from its own later calls.
RCPtr<LCreateParamTable> Empty()
{
    RCPtr<LCreateParamTable> tableRCPtr;
    LCreateParamTable::Create(tableRCPtr, Params());
    return tableRCPtr;
}

// The two conversions must undo each other for the four named types, and a failed conversion must
// leave its output argument as it was.
TEST(CreateParamTable, TypeNamesBothWays)
{
    struct Case {
        CreateParamType type;
        const WChar* name;
    };
    const Case cases[] = {
        {CreateParamType::Boolean, QSW("Boolean")},
        {CreateParamType::Integer, QSW("Integer")},
        {CreateParamType::Real, QSW("Real")},
        {CreateParamType::String, QSW("String")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(WString(c.name)));
        WString name;
        EXPECT_EQ(LCreateParamTable::TypeToName(c.type, name), QS_S_OK);
        EXPECT_TRUE(name.Equals(c.name));
        CreateParamType type = CreateParamType::String;
        EXPECT_EQ(LCreateParamTable::NameToType(WString(c.name), type), QS_S_OK);
        EXPECT_EQ(type, c.type);
    }

    // A code without a name gives QS_E_FAIL, while an unknown name below gives QS_E_INVALIDARG, so
    // the two directions fail with different results.
    for (const int32_t code : {-1, 4, 9}) {
        SCOPED_TRACE(code);
        WString name(QSW("untouched"));
        EXPECT_EQ(LCreateParamTable::TypeToName(static_cast<CreateParamType>(code), name), QS_E_FAIL);
        EXPECT_EQ(Utf8(name), "untouched");
    }
    // Names match exactly: letter case, a trailing blank and a mere beginning of a name each make
    // the lookup fail. Real is the marker that must survive.
    for (const WChar* name : {QSW("boolean"), QSW("INTEGER"), QSW("Real "), QSW(""), QSW("Str")}) {
        SCOPED_TRACE(Utf8(WString(name)));
        CreateParamType type = CreateParamType::Real;
        EXPECT_EQ(LCreateParamTable::NameToType(WString(name), type), QS_E_INVALIDARG);
        EXPECT_EQ(type, CreateParamType::Real);
    }
}

// SetParam answers QS_S_OK for a new id and QS_S_FALSE for one that was already there. A
// replacement overwrites value and type name together, so X goes from 5:Integer to 7:Real.
TEST(CreateParamTable, SetParamAddsOrReplaces)
{
    const RCPtr<LCreateParamTable> tableRCPtr = Empty();
    EXPECT_EQ(tableRCPtr->SetParam(QSW("TEST_SET.X"), QSW("5"), CreateParamType::Integer), QS_S_OK);
    EXPECT_EQ(tableRCPtr->SetParam(QSW("TEST_SET.X"), QSW("7"), CreateParamType::Real), QS_S_FALSE);
    // An unknown code is stored as an empty type name, not refused.
    EXPECT_EQ(tableRCPtr->SetParam(QSW("TEST_SET.Y"), QSW("text"), static_cast<CreateParamType>(9)), QS_S_OK);
    // The refused empty id must leave no entry behind, so the listing that follows holds X and Y
    // alone.
    EXPECT_EQ(tableRCPtr->SetParam(QSW(""), QSW("1"), CreateParamType::Boolean), QS_E_INVALIDARG);
    EXPECT_EQ(Listed(*tableRCPtr), (std::vector<std::string>{"TEST_SET.X=7:Real", "TEST_SET.Y=text:"}));
    // X was set twice but is known once: replacing an entry adds no second id.
    EXPECT_EQ(KnownIdsWith("TEST_SET."), (std::vector<std::string>{"X", "Y"}));

    WString text(QSW("untouched"));
    EXPECT_TRUE(tableRCPtr->GetParamText(QSW("TEST_SET.X"), text));
    EXPECT_EQ(Utf8(text), "7");
    // The successful lookup overwrote the marker, so it is set again before the lookups that must
    // leave it alone. "TEST_SET.x" differs from a stored id by case only, and "TEST_SET." is just
    // the beginning of one.
    text = QSW("untouched");
    for (const WChar* absent : {QSW("TEST_SET.x"), QSW("TEST_SET."), QSW("")})
        EXPECT_FALSE(tableRCPtr->GetParamText(absent, text));
    EXPECT_EQ(Utf8(text), "untouched");
}

TEST(CreateParamTable, TakeParamCopiesOutAndRemoves)
{
    const RCPtr<LCreateParamTable> tableRCPtr = Empty();
    ASSERT_EQ(tableRCPtr->SetParam(QSW("TEST_TAKE.KNOWN"), QSW("True"), CreateParamType::Boolean), QS_S_OK);
    // Code 9 has no name, so this entry is stored with an empty type name. Taking it later can
    // hand out the value but has no type to convert.
    ASSERT_EQ(tableRCPtr->SetParam(QSW("TEST_TAKE.UNKNOWN"), QSW("?"), static_cast<CreateParamType>(9)), QS_S_OK);

    struct Case {
        const char* name;
        const WChar* id;
        Result result;
        const char* value;
        CreateParamType type;
    };
    // The rows share one table and depend on their order: "taken already" fails because the row
    // before it removed the same id.
    const Case cases[] = {
        {"known type", QSW("TEST_TAKE.KNOWN"), QS_S_OK, "True", CreateParamType::Boolean},
        {"taken already", QSW("TEST_TAKE.KNOWN"), QS_E_INVALIDARG, "before", CreateParamType::Real},
        {"empty type name leaves the code", QSW("TEST_TAKE.UNKNOWN"), QS_S_OK, "?", CreateParamType::Real},
        {"empty id", QSW(""), QS_E_INVALIDARG, "before", CreateParamType::Real},
        {"never there", QSW("TEST_TAKE.NONE"), QS_E_INVALIDARG, "before", CreateParamType::Real},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both markers are set anew for each row. No stored entry has the type Real, so a Real
        // that is still there afterwards shows that the type was not written.
        WString value(QSW("before"));
        CreateParamType type = CreateParamType::Real;
        EXPECT_EQ(tableRCPtr->TakeParam(c.id, value, type), c.result);
        EXPECT_EQ(Utf8(value), c.value);
        EXPECT_EQ(type, c.type);
    }
    // The entry with the empty type name is gone too: a type that cannot be converted does not
    // stop the removal.
    EXPECT_TRUE(tableRCPtr->GetParams().empty());
    // Taken ids stay known.
    EXPECT_EQ(KnownIdsWith("TEST_TAKE."), (std::vector<std::string>{"KNOWN", "UNKNOWN"}));

    // An empty id that came in with the map still cannot be taken.
    Params withEmpty;
    // SetParam refuses an empty id, so the map given to the constructor is used to get one into a
    // table.
    withEmpty[WString()] = ValueAndType(QSW("v"), QSW("String"));
    LCreateParamTable table(withEmpty);
    WString value;
    CreateParamType type = CreateParamType::Integer;
    EXPECT_EQ(table.TakeParam(WString(), value, type), QS_E_INVALIDARG);
    EXPECT_EQ(table.GetParams().size(), 1u);
}

TEST(CreateParamTable, KnownIdsSortedOnceAndOnlyThroughCreateAndSetParam)
{
    // A comes in through both tables and B through the first alone, so the shared list must merge
    // them into one A and one B.
    Params ba;
    ba[WString(QSW("TEST_KNOWN.B"))] = ValueAndType(QSW("1"), QSW("Integer"));
    ba[WString(QSW("TEST_KNOWN.A"))] = ValueAndType(QSW("2"), QSW("Integer"));
    Params a;
    a[WString(QSW("TEST_KNOWN.A"))] = ValueAndType(QSW("3"), QSW("Integer"));
    RCPtr<LCreateParamTable> first, second;
    LCreateParamTable::Create(first, ba);
    LCreateParamTable::Create(second, a);
    EXPECT_EQ(KnownIdsWith("TEST_KNOWN."), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Listed(*first), (std::vector<std::string>{"TEST_KNOWN.A=2:Integer", "TEST_KNOWN.B=1:Integer"}));

    // Code-unit order: upper case before lower case, a prefix first.
    for (const WChar* id : {QSW("TEST_KNOWN.a"), QSW("TEST_KNOWN.AB"), QSW("TEST_KNOWN.B")})
        second->SetParam(id, QSW(""), CreateParamType::String);
    // B was known already, while "a" and "AB" are new. The code unit of B is 0x42 and that of a is
    // 0x61, and A is the beginning of AB, which gives A, AB, B, a.
    EXPECT_EQ(KnownIdsWith("TEST_KNOWN."), (std::vector<std::string>{"A", "AB", "B", "a"}));

    // Neither the constructor nor Clone registers.
    Params other;
    other[WString(QSW("TEST_KNOWN.CTOR"))] = ValueAndType(QSW(""), QSW(""));
    LCreateParamTable constructed(other);
    const RCPtr<LCreateParamTable> clone = constructed.Clone();
    // The clone holds the same id as the table it came from, so one empty result covers the
    // constructor and Clone together.
    EXPECT_EQ(KnownIdsWith("TEST_KNOWN.C"), std::vector<std::string>{});
    ExpectKnownIdsAscendingOnce();
}

TEST(CreateParamTable, SharedByReferenceAndClonedIndependently)
{
    Params params;
    params[WString(QSW("TEST_SHARE.V"))] = ValueAndType(QSW("1"), QSW("Integer"));
    RCPtr<LCreateParamTable> sourceRCPtr;
    LCreateParamTable::Create(sourceRCPtr, params);
    // The caller's map was copied.
    params[WString(QSW("TEST_SHARE.V"))].first = QSW("changed");
    EXPECT_EQ(Listed(*sourceRCPtr), (std::vector<std::string>{"TEST_SHARE.V=1:Integer"}));

    // A second holder, even a read-only one, sees changes at once: no copy on write.
    const ConstRCPtr<LCreateParamTable> sharedRCPtr = sourceRCPtr;
    // Both pointers address one object, so sharedRCPtr can stand for the source in the checks
    // below.
    EXPECT_EQ(sharedRCPtr.Get(), sourceRCPtr.Get());

    const RCPtr<LCreateParamTable> cloneRCPtr = sourceRCPtr->Clone();
    // QS_S_FALSE shows that the clone already held V, so Clone had copied the entries.
    EXPECT_EQ(cloneRCPtr->SetParam(QSW("TEST_SHARE.V"), QSW("2"), CreateParamType::Real), QS_S_FALSE);
    EXPECT_EQ(cloneRCPtr->SetParam(QSW("TEST_SHARE.W"), QSW("x"), CreateParamType::String), QS_S_OK);
    // The clone's new value for V and its extra W must not reach the source.
    EXPECT_EQ(Listed(*sharedRCPtr), (std::vector<std::string>{"TEST_SHARE.V=1:Integer"}));

    // The other direction: a change to the source after cloning shows through the shared pointer,
    // while the clone keeps its own 2:Real.
    EXPECT_EQ(sourceRCPtr->SetParam(QSW("TEST_SHARE.V"), QSW("3"), CreateParamType::Integer), QS_S_FALSE);
    EXPECT_EQ(Listed(*sharedRCPtr), (std::vector<std::string>{"TEST_SHARE.V=3:Integer"}));
    EXPECT_EQ(Listed(*cloneRCPtr), (std::vector<std::string>{"TEST_SHARE.V=2:Real", "TEST_SHARE.W=x:String"}));
}

} // namespace CreateParamTableTests
} // namespace QS
