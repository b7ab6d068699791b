/*
 * Checks LRegistryKey against the platform's registry store. Most tests write and read through the
 * framework; Stored and Store go to the platform layer directly, to see the exact bytes or to
 * plant values that the framework would not write. MachineKey only names a path, and a key that is
 * not held open is opened anew by each operation. The later tests cover listing, deleting, copying
 * whole trees and waiting for changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Registry.h"
#include "QSFramework/System/RegistryKey.h"
#include "tests/Platform/TempRoots.h"

namespace RegistryKeyTests {

using QS::LRegistryKey;
using QS::RegistryKeyRCPtr;
using QS::Variant;
using QS::VariantType;
using QS::WString;

std::string U8(const WString& text) { return text.ToUtf8().GetString(); }

std::vector<std::string> U8(const QS::StringArrayT<QS::WChar, char>& names)
{
    std::vector<std::string> result;
    for (uint32_t i = 0; i < names.GetCount(); ++i)
        result.push_back(U8(names[i]));
    return result;
}

// The value as the store holds it, read past the framework.
Platform::RegistryValue Stored(const std::u16string& path, const std::u16string& name)
{
    // The checks here are EXPECT because ASSERT needs a function returning void; after a failure
    // the caller gets whatever value holds by then.
    Platform::RegistryKey key;
    Platform::RegistryValue value;
    EXPECT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, Platform::RegistryAccess::Read, key),
              Platform::RegistryStatus::Ok);
    EXPECT_EQ(key.GetValue(name, value), Platform::RegistryStatus::Ok);
    return value;
}

void Store(const std::u16string& path, const std::u16string& name, const Platform::RegistryValue& value)
{
    Platform::RegistryKey key;
    // Write access has to create a missing key, as the tests store into Foreign and Broken before
    // anything has made them. A failing ASSERT leaves only this function, not the calling test.
    ASSERT_EQ(Platform::RegistryKey::Open(Platform::RegistryRoot::LocalMachine, path, Platform::RegistryAccess::Write, key),
              Platform::RegistryStatus::Ok);
    ASSERT_EQ(key.SetValue(name, value), Platform::RegistryStatus::Ok);
}

RegistryKeyRCPtr MachineKey(const char* path)
{
    // Constructing the object creates nothing in the store; the key appears with the first write.
    return RegistryKeyRCPtr(new LRegistryKey(LRegistryKey::kLocalMachine, WString(path), false));
}

Variant Int32(int32_t number)
{
    Variant value;
    value.SetInt32(number);
    return value;
}

class RegistryKeyTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so this is set up before every test body and
    // torn down after it.
    TestSupport::TempRoots mRoots;
};

TEST_F(RegistryKeyTest, StoresTextAsTextAndEverythingElseSerialised)
{
    RegistryKeyRCPtr key = MachineKey("Software\\Vendor");
    ASSERT_EQ(key->SetValue(WString("Count"), Int32(7)), QS::QS_S_OK);
    Variant text;
    text.SetString("abc");
    ASSERT_EQ(key->SetValue(WString("Name"), text), QS::QS_S_OK);

    // Golden bytes: the serialised Int32 is {total 16, format 1, type 6} then 7.
    const Platform::RegistryValue count = Stored(u"Software\\Vendor", u"Count");
    EXPECT_EQ(count.type, Platform::RegistryType::Binary);
    EXPECT_EQ(count.data, (std::vector<uint8_t>{16, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0}));
    const Platform::RegistryValue name = Stored(u"Software\\Vendor", u"Name");
    EXPECT_EQ(name.type, Platform::RegistryType::String);
    // Text is stored as little-endian UTF-16 with its terminator: three characters and a zero, two
    // bytes each, make 8 bytes.
    EXPECT_EQ(name.data, (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));

    Variant read;
    ASSERT_EQ(key->GetValue(WString("Count"), read), QS::QS_S_OK);
    EXPECT_TRUE(read.Equals(Int32(7)));
    // Stored as "Name" and read as "name": looking up a value ignores case.
    ASSERT_EQ(key->GetValue(WString("name"), read), QS::QS_S_OK);
    EXPECT_TRUE(read.Equals(text));
}

TEST_F(RegistryKeyTest, EveryVariantRoundTrips)
{
    RegistryKeyRCPtr key = MachineKey("Types");
    // Element 0 stays as constructed, so a Variant that was never set is round-tripped too.
    std::vector<Variant> values(8);
    values[1].SetBool(true);
    values[2].SetInt64(-5000000000);
    values[3].SetDouble(44100.5);
    const uint8_t bytes[] = {0, 1, 2, 250};
    values[4].SetBlock(bytes, sizeof bytes);
    // The literal is split after \x9f because the following e would otherwise be read as a further
    // hex digit. The last character lies beyond U+FFFF and so needs a surrogate pair in UTF-16.
    values[5].SetString("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x8e\xb5");
    values[6].SetString("");
    const Variant items[] = {Int32(1), values[5]};
    values[7].SetArray(items, 2);
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        const WString name(static_cast<int32_t>(i), -1);
        ASSERT_EQ(key->SetValue(name, values[i]), QS::QS_S_OK);
        // None of the values equals Int32(-1), so a read that reports success without filling the
        // variant is caught.
        Variant read = Int32(-1);
        ASSERT_EQ(key->GetValue(name, read), QS::QS_S_OK);
        EXPECT_TRUE(read.Equals(values[i]));
    }
}

TEST_F(RegistryKeyTest, ReadingWhatIsNoValueOfOursFails)
{
    RegistryKeyRCPtr key = MachineKey("Foreign");
    // The framework writes text as String and the rest as Binary, so a Dword can only come from
    // elsewhere.
    Store(u"Foreign", u"Dword", Platform::RegistryValue::Dword(1));
    Store(u"Foreign", u"Garbage", Platform::RegistryValue::Binary(std::vector<uint8_t>{1, 2, 3}));
    // The header announces 40 bytes in total, but only its own 12 are there and the number itself
    // is missing.
    Store(u"Foreign", u"Header only", Platform::RegistryValue::Binary(std::vector<uint8_t>{40, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0}));
    for (const char* name : {"Dword", "Garbage", "Header only", "Missing"}) {
        SCOPED_TRACE(name);
        Variant read = Int32(99);
        EXPECT_EQ(key->GetValue(WString(name), read), QS::QS_E_FAIL);
        EXPECT_TRUE(read.Equals(Int32(99))) << "the variant is left as it was";
    }
}

TEST_F(RegistryKeyTest, OpensForEachOperationUnlessHeldOpen)
{
    RegistryKeyRCPtr key = MachineKey("Held");
    Variant read;
    EXPECT_EQ(key->GetValue(WString("x"), read), QS::QS_E_FAIL) << "reading does not create";
    // The argument true asks for reading only, which must not create the key either.
    EXPECT_EQ(key->Open(true), QS::QS_E_FAIL);
    ASSERT_EQ(key->SetValue(WString("x"), Int32(1)), QS::QS_S_OK) << "writing creates the key";
    // SetValue opened the key just for itself and closed it again.
    EXPECT_FALSE(key->IsOpen());

    ASSERT_EQ(key->Open(true), QS::QS_S_OK);
    // The key is already open, so this changes nothing: it stays read-only although writing is
    // asked for, and the SetValue below fails for that reason.
    EXPECT_EQ(key->Open(false), QS::QS_S_FALSE);
    EXPECT_EQ(key->GetValue(WString("x"), read), QS::QS_S_OK);
    // An operation on a key held open must not close it behind the holder's back.
    EXPECT_TRUE(key->IsOpen());
    EXPECT_EQ(key->SetValue(WString("y"), Int32(2)), QS::QS_E_FAIL) << "held open for reading only";
    EXPECT_EQ(key->Close(), QS::QS_S_OK);
    EXPECT_EQ(key->Close(), QS::QS_S_FALSE);
}

TEST_F(RegistryKeyTest, AnUnknownRootNamesNoKey)
{
    // 7 is not a known root. The constructor accepts it, and the error shows only in the
    // operations: those with a result code return QS_E_FAIL, those that answer a key return null.
    RegistryKeyRCPtr key(new LRegistryKey(7, WString("Software"), false));
    Variant value = Int32(1);
    QS::StringArrayT<QS::WChar, char> names;
    QS::RCPtrArray<LRegistryKey> keys;
    EXPECT_EQ(key->Open(false), QS::QS_E_FAIL);
    EXPECT_EQ(key->SetValue(WString("x"), value), QS::QS_E_FAIL);
    EXPECT_EQ(key->GetValue(WString("x"), value), QS::QS_E_FAIL);
    EXPECT_EQ(key->DeleteValue(WString("x")), QS::QS_E_FAIL);
    EXPECT_EQ(key->DeleteSubKey(WString("x")), QS::QS_E_FAIL);
    EXPECT_EQ(key->GetSubKeyNames(names), QS::QS_E_FAIL);
    EXPECT_EQ(key->GetSubKeys(keys), QS::QS_E_FAIL);
    EXPECT_TRUE(key->GetSubKey(WString("x")).IsNull());
    EXPECT_TRUE(key->MakeSubKey(WString("x")).IsNull());
}

TEST_F(RegistryKeyTest, ListsAndFindsSubkeys)
{
    RegistryKeyRCPtr parent = MachineKey("Drivers\\{6e9aac96}");
    // Writing a value creates the whole path, including the levels between.
    ASSERT_EQ(MachineKey("Drivers\\{6e9aac96}\\Instances\\B")->SetValue(WString("v"), Int32(1)), QS::QS_S_OK);
    ASSERT_EQ(MachineKey("Drivers\\{6e9aac96}\\Instances\\a")->SetValue(WString("v"), Int32(1)), QS::QS_S_OK);
    ASSERT_EQ(parent->SetValue(WString("Version"), Int32(3)), QS::QS_S_OK);

    QS::StringArrayT<QS::WChar, char> names;
    ASSERT_EQ(parent->GetSubKeyNames(names), QS::QS_S_OK);
    // Only direct children are listed, so B and a, one level further down, do not appear.
    EXPECT_EQ(U8(names), std::vector<std::string>{"Instances"});
    ASSERT_EQ(parent->GetValueNames(names), QS::QS_S_OK);
    // The same array is passed again and must hold only the new names: a listing replaces what was
    // there.
    EXPECT_EQ(U8(names), std::vector<std::string>{"Version"});

    // Unlike the lookup of a value, GetSubKey compares case, so "instances" does not find
    // "Instances".
    EXPECT_TRUE(parent->GetSubKey(WString("instances")).IsNull()) << "the name must match exactly";
    RegistryKeyRCPtr instances = parent->GetSubKey(WString("Instances"));
    ASSERT_FALSE(instances.IsNull());
    EXPECT_EQ(U8(instances->GetPath()), "Drivers\\{6e9aac96}\\Instances");
    EXPECT_EQ(U8(instances->GetName()), "Instances");
    EXPECT_FALSE(instances->IsOpen());

    QS::RCPtrArray<LRegistryKey> keys;
    ASSERT_EQ(instances->GetSubKeys(keys, true), QS::QS_S_OK);
    ASSERT_EQ(keys.GetCount(), 2u);
    // a comes before B although it was written later and has the higher character code (97 against
    // 66): the expected order ignores case.
    EXPECT_EQ(U8(keys[0]->GetPath()), "Drivers\\{6e9aac96}\\Instances\\a");
    EXPECT_EQ(U8(keys[1]->GetName()), "B");

    RegistryKeyRCPtr made = parent->MakeSubKey(WString("Later"));
    ASSERT_FALSE(made.IsNull());
    // MakeSubKey answers an object for the path without touching the store, so a search for the
    // key still finds nothing.
    EXPECT_TRUE(parent->GetSubKey(WString("Later")).IsNull()) << "made, not created";
    // A path without a backslash is its own name.
    EXPECT_EQ(U8(MachineKey("Top")->GetName()), "Top");
}

TEST_F(RegistryKeyTest, DeletesValuesAndTrees)
{
    RegistryKeyRCPtr root = MachineKey("Root");
    ASSERT_EQ(MachineKey("Root\\Gone\\Deep\\Deeper")->SetValue(WString("v"), Int32(1)), QS::QS_S_OK);
    ASSERT_EQ(MachineKey("Root\\Gone")->SetValue(WString("w"), Int32(1)), QS::QS_S_OK);
    ASSERT_EQ(root->SetValue(WString("kept"), Int32(1)), QS::QS_S_OK);

    // Gone has a value and two levels of keys below it; all of it must go in one call.
    EXPECT_EQ(root->DeleteSubKey(WString("Gone")), QS::QS_S_OK);
    EXPECT_EQ(root->DeleteSubKey(WString("Gone")), QS::QS_E_FAIL);
    QS::StringArrayT<QS::WChar, char> names;
    ASSERT_EQ(root->GetSubKeyNames(names), QS::QS_S_OK);
    EXPECT_EQ(names.GetCount(), 0u);

    EXPECT_EQ(root->DeleteValue(WString("kept")), QS::QS_S_OK);
    EXPECT_EQ(root->DeleteValue(WString("kept")), QS::QS_E_FAIL);
}

TEST_F(RegistryKeyTest, CopiesTreesAndRefusesToCopyIntoItself)
{
    RegistryKeyRCPtr backup = MachineKey("Backup");
    ASSERT_EQ(MachineKey("Backup\\Instances\\1")->SetValue(WString("Name"), Int32(1)), QS::QS_S_OK);
    ASSERT_EQ(backup->SetValue(WString("Shared"), Int32(2)), QS::QS_S_OK);
    RegistryKeyRCPtr live = MachineKey("Live");
    // Shared exists on both sides with different values and Own only in the target, which tells
    // merging apart from replacing the whole key.
    ASSERT_EQ(live->SetValue(WString("Shared"), Int32(-1)), QS::QS_S_OK);
    ASSERT_EQ(live->SetValue(WString("Own"), Int32(3)), QS::QS_S_OK);

    ASSERT_EQ(backup->CopyTo(*live), QS::QS_S_OK);
    Variant value;
    ASSERT_EQ(live->GetValue(WString("Shared"), value), QS::QS_S_OK);
    EXPECT_TRUE(value.Equals(Int32(2))) << "overwritten";
    ASSERT_EQ(live->GetValue(WString("Own"), value), QS::QS_S_OK);
    EXPECT_TRUE(value.Equals(Int32(3))) << "kept";
    ASSERT_EQ(MachineKey("Live\\Instances\\1")->GetValue(WString("Name"), value), QS::QS_S_OK);
    EXPECT_TRUE(value.Equals(Int32(1)));

    // Neither Elsewhere nor Copy exists yet, so the copy has to create its target path.
    ASSERT_EQ(backup->CopyTo(LRegistryKey::kLocalMachine, WString("Elsewhere\\Copy"), false), QS::QS_S_OK);
    ASSERT_EQ(MachineKey("Elsewhere\\Copy\\Instances\\1")->GetValue(WString("Name"), value), QS::QS_S_OK);

    // The target lies below the source but is spelled with a small b, so the test for copying into
    // itself must ignore case.
    EXPECT_EQ(backup->CopyTo(LRegistryKey::kLocalMachine, WString("backup\\Instances\\Again"), false), QS::QS_E_FAIL);
    EXPECT_EQ(backup->CopyTo(*backup), QS::QS_E_FAIL);
    // The refusal has to come before anything is created in the target.
    EXPECT_TRUE(MachineKey("Backup\\Instances")->GetSubKey(WString("Again")).IsNull());

    // A value that cannot be read is reported, and the rest still copied.
    Store(u"Broken", u"Bad", Platform::RegistryValue::Dword(1));
    Store(u"Broken", u"Good", Platform::RegistryValue::String(u"fine"));
    EXPECT_EQ(MachineKey("Broken")->CopyTo(LRegistryKey::kLocalMachine, WString("Mended"), false), QS::QS_E_FAIL);
    EXPECT_EQ(MachineKey("Mended")->GetValue(WString("Good"), value), QS::QS_S_OK);
}

TEST_F(RegistryKeyTest, NotifiesTheNextChangeOfAKeyHeldOpen)
{
    RegistryKeyRCPtr watched = MachineKey("Instances\\X\\Attached");
    QS::RCPtr<QS::LEvent> changed(new QS::LEvent);
    // The key is not open here either, yet the answer is QS_E_INVALIDARG: the missing event is
    // reported first.
    EXPECT_EQ(watched->NotifyChange(nullptr, false), QS::QS_E_INVALIDARG);
    EXPECT_EQ(watched->NotifyChange(changed, false), QS::QS_E_FAIL) << "not held open";

    // Nothing has made this key yet; opening it for writing creates it, where opening for reading
    // would fail.
    ASSERT_EQ(watched->Open(false), QS::QS_S_OK);
    ASSERT_EQ(watched->NotifyChange(changed, false), QS::QS_S_OK);
    // A wait of 0 only polls: registering must not signal the event by itself.
    EXPECT_EQ(changed->Wait(0), QS::kWaitTimedOut);
    // The change comes through another key object and a path in different case, and must still
    // reach the watcher.
    ASSERT_EQ(MachineKey("instances\\x\\attached")->SetValue(WString(""), Int32(0)), QS::QS_S_OK);
    // The number is an upper limit, since the signal may arrive some time after the write.
    EXPECT_EQ(changed->Wait(10000), QS::kWaitSignalled);

    // Below the key only with the subtree flag.
    QS::RCPtr<QS::LEvent> deep(new QS::LEvent);
    RegistryKeyRCPtr parent = MachineKey("Instances");
    ASSERT_EQ(parent->Open(true), QS::QS_S_OK);
    // Reading access is enough to watch. The write below lands two levels under Instances, so only
    // the subtree flag lets it signal.
    ASSERT_EQ(parent->NotifyChange(deep, true), QS::QS_S_OK);
    ASSERT_EQ(watched->SetValue(WString("Initialized"), Int32(1)), QS::QS_S_OK);
    EXPECT_EQ(deep->Wait(10000), QS::kWaitSignalled);
    EXPECT_FALSE(LRegistryKey::IsWow64());
}

} // namespace RegistryKeyTests
