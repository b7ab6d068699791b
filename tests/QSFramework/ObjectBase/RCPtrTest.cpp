/*
 * Exercises the counted pointers RCPtr and ConstRCPtr on small classes derived from
 * LRefCountedObject, then LHolder and LTaggableObject held through them. The checks rest on
 * GetRefCount and on a counter that LBlock's destructor raises. A pointer that takes an
 * unshareable object already held elsewhere must get a copy from CreateCopy, so the classes differ
 * in what that method answers: a usable copy, an object of the wrong class, or just the base
 * behaviour.
 */
#include <gtest/gtest.h>

#include "QSFramework/ObjectBase/RefCountedObject.h"

namespace QS {
namespace RCPtrTests {

class LBlock : public virtual LRefCountedObject {
public:
    // The counter is borrowed and must outlive the block; with null, destruction goes uncounted.
    explicit LBlock(int value = 0, int* destroyed = nullptr) : mValue(value), mDestroyed(destroyed) {}
    ~LBlock() override
    {
        if (mDestroyed)
            ++*mDestroyed;
    }
    // The copy takes the value but not the counter, so the end of a copy never shows up in the
    // original's count.
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new LBlock(mValue)); }
    int mValue;
    int* mDestroyed;
};

class LOther : public virtual LRefCountedObject {};

// CreateCopy that answers an object of another class, so Unshare cannot use it.
class LBadCopy : public virtual LRefCountedObject {
public:
    ConstRCPtr<LRefCountedObject> CreateCopy() const override { return ConstRCPtr<LRefCountedObject>(new LOther); }
};

class LNoCopy : public virtual LRefCountedObject {};

// Keeps another object alive, for the assignment-order case.
class LOwner : public virtual LRefCountedObject {
public:
    RCPtr<LRefCountedObject> mChildRCPtr;
};

TEST(RCPtr, NullPointersDoNothing)
{
    RCPtr<LBlock> a;
    RCPtr<LBlock> b = a;
    a = b;
    a.Reset();
    EXPECT_TRUE(a.IsNull());
    // A null source downcasts to null instead of raising.
    EXPECT_TRUE(RCPtr<LBlock>::Downcast(ConstRCPtr<LRefCountedObject>()).IsNull());
}

TEST(RCPtr, SelfAssignmentChangesNoCount)
{
    RCPtr<LBlock> a(new LBlock);
    RCPtr<LBlock> b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    RCPtr<LBlock>& alias = a;
    // Here the operator receives its own left side, and in the next line another pointer to the
    // same object; the count must be 2 after both.
    a = alias;
    a = b;
    EXPECT_EQ(a->GetRefCount(), 2);
}

TEST(RCPtr, AssignmentAttachesBeforeReleasing)
{
    int childDestroyed = 0;
    auto* owner = new LOwner;
    owner->mChildRCPtr = RCPtr<LRefCountedObject>(new LBlock(7, &childDestroyed));
    RCPtr<LRefCountedObject> slot(owner);
    // The source pointer lives inside the object being released: the child must be
    // attached before the owner goes.
    slot = dynamic_cast<LOwner*>(slot.Get())->mChildRCPtr;
    EXPECT_EQ(childDestroyed, 0);
    EXPECT_EQ(dynamic_cast<LBlock*>(slot.Get())->mValue, 7);
    // The child went from 1 to 2 when slot attached it, then back to 1 when the dying owner
    // dropped its member.
    EXPECT_EQ(slot->GetRefCount(), 1);
}

TEST(RCPtr, ResetClearsBeforeRelease)
{
    // Static because a local class cannot use automatic variables of the enclosing function.
    static RCPtr<LRefCountedObject>* watched = nullptr;
    static bool sawEmpty = false;
    struct LWatcher : virtual LRefCountedObject {
        ~LWatcher() override { sawEmpty = watched->IsNull(); }
    };
    RCPtr<LRefCountedObject> p(new LWatcher);
    watched = &p;
    // The watcher's destructor runs inside this call and reads p through watched, so p must
    // already be null by then.
    p.Reset();
    EXPECT_TRUE(sawEmpty);
}

TEST(RCPtr, UnshareableSharedObjectIsCopiedOnAttach)
{
    RCPtr<LBlock> exclusive(new LBlock(5));
    exclusive->SetUnshareable(true);
    RCPtr<LBlock> second = exclusive;
    EXPECT_NE(second.Get(), exclusive.Get());
    EXPECT_EQ(second->mValue, 5);
    EXPECT_EQ(second->GetRefCount(), 1);
    // CreateCopy builds a fresh LBlock, so the unshareable mark does not travel with the copy.
    EXPECT_TRUE(second->IsShareable());
    EXPECT_EQ(exclusive->GetRefCount(), 1);
}

TEST(RCPtr, UnshareableObjectHeldByNobodyElseIsTakenItself)
{
    auto* raw = new LBlock(3);
    raw->SetUnshareable(true);
    // The count is still 0 here, so p becomes the sole holder and no copy is needed.
    RCPtr<LBlock> p(raw);
    EXPECT_EQ(p.Get(), raw);
    EXPECT_EQ(p->GetRefCount(), 1);
}

TEST(RCPtr, FailedCopyRaisesWithTheTypeNameAndLeavesPointerNull)
{
    RCPtr<LBadCopy> exclusive(new LBadCopy);
    exclusive->SetUnshareable(true);
    RCPtr<LBadCopy> second;
    try {
        second = exclusive;
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        std::string what = e.what();
        // rfind with position 0 matches only at the start of the text, so 0 means that the prefix
        // is there.
        EXPECT_EQ(what.rfind("Logic Error : QS::RCPtrTests::LBadCopy : QS::ConstRCPtr<", 0), 0u) << what;
        EXPECT_NE(what.find(">::Unshare : QSFramework/ObjectBase/RefCountedObject : Line "), std::string::npos) << what;
    }
    EXPECT_TRUE(second.IsNull());
    EXPECT_EQ(exclusive->GetRefCount(), 1);
}

TEST(RCPtr, CopyOfClassWithoutCreateCopyRaisesAndKeepsTheSharedObject)
{
    RCPtr<LNoCopy> exclusive(new LNoCopy);
    exclusive->SetUnshareable(true);
    // The constructor raises, so second never exists and must leave no reference behind.
    EXPECT_THROW({ RCPtr<LNoCopy> second(exclusive); }, std::logic_error);
    EXPECT_EQ(exclusive->GetRefCount(), 1);
}

TEST(RCPtr, DowncastTestsTheDynamicType)
{
    ConstRCPtr<LRefCountedObject> any(new LBlock(1));
    EXPECT_EQ(RCPtr<LBlock>::Downcast(any)->mValue, 1);
    EXPECT_TRUE(RCPtr<LOther>::Downcast(any).IsNull());
}

TEST(Wrappers, HolderStartsValueInitialised)
{
    RCPtr<LHolder<int>> number(new LHolder<int>);
    RCPtr<LHolder<bool>> flag(new LHolder<bool>);
    EXPECT_EQ(number->GetValue(), 0);
    EXPECT_FALSE(flag->GetValue());
    number->SetValue(4);
    EXPECT_EQ(number->GetValue(), 4);
}

TEST(Wrappers, TaggableObjectKeepsItsTagAlive)
{
    int destroyed = 0;
    RCPtr<LTaggableObject> taggable(new LTaggableObject);
    // The temporary pointer ends with this statement; from then on only the taggable object keeps
    // the block alive.
    taggable->SetTag(ConstRCPtr<LRefCountedObject>(new LBlock(0, &destroyed)));
    EXPECT_EQ(destroyed, 0);
    taggable.Reset();
    EXPECT_EQ(destroyed, 1);
}

} // namespace RCPtrTests
} // namespace QS

namespace QS {
namespace RCPtrTests {

TEST(RCPtr, MovingToABaseClassPointerHandsTheReferenceOver)
{
    RCPtr<LBlock> block(new LBlock(2));
    LBlock* raw = block.Get();
    ConstRCPtr<LRefCountedObject> any(std::move(block));
    EXPECT_TRUE(block.IsNull());
    EXPECT_EQ(any->GetRefCount(), 1);
    // A second reference beside the one in any: the count rises to 2, and the move below must
    // leave it there.
    RCPtr<LBlock> again(raw);
    RCPtr<LRefCountedObject> moved(std::move(again));
    EXPECT_EQ(moved->GetRefCount(), 2);
}

} // namespace RCPtrTests
} // namespace QS
