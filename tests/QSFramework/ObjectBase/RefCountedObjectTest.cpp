#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {
namespace RefCountedObjectTests {

// Counts its destructions and hook calls so tests can see the life cycle.
struct Probe {
    int destroyed = 0;
    int hookCalls = 0;
};

class LProbeObject : public virtual LRefCountedObject {
public:
    explicit LProbeObject(Probe& probe) : mProbe(probe) {}
    ~LProbeObject() override { ++mProbe.destroyed; }

    Result ReleaseInternalReferences() override
    {
        ++mProbe.hookCalls;
        return LRefCountedObject::ReleaseInternalReferences();
    }

protected:
    Probe& mProbe;
};

// Holds a counted pointer back to itself through a member, as a worker object pointing
// back to its owner does, and counts it as internal.
class LSelfReferencing : public LProbeObject {
public:
    explicit LSelfReferencing(Probe& probe) : LProbeObject(probe) {}

    void HoldSelf()
    {
        mSelfRCPtr = RCPtr<LSelfReferencing>(this);
        AddInternalReference();
    }

    Result ReleaseInternalReferences() override
    {
        ++mProbe.hookCalls;
        if (mSelfRCPtr) {
            mSelfRCPtr.Reset();
            RemoveInternalReference();
        }
        return LRefCountedObject::ReleaseInternalReferences();
    }

private:
    RCPtr<LSelfReferencing> mSelfRCPtr;
};

TEST(RefCountedObject, CountsReferencesAndDestroysAtZero)
{
    Probe probe;
    auto* object = new LProbeObject(probe);
    EXPECT_EQ(object->GetRefCount(), 0);
    EXPECT_EQ(object->AddRef(), 1);
    EXPECT_EQ(object->AddRef(), 2);
    EXPECT_EQ(object->Release(), 1);
    EXPECT_EQ(probe.destroyed, 0);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(probe.destroyed, 1);
    // Without internal references the hook never runs.
    EXPECT_EQ(probe.hookCalls, 0);
}

TEST(RefCountedObject, LastExternalReleaseDropsInternalReferencesOnce)
{
    Probe probe;
    {
        RCPtr<LSelfReferencing> outside(new LSelfReferencing(probe));
        outside->HoldSelf();
        EXPECT_EQ(outside->GetRefCount(), 2);
    }
    EXPECT_EQ(probe.hookCalls, 1);
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(RefCountedObject, HookThatDropsNothingLeavesObjectAliveAndRearms)
{
    Probe probe;
    auto* object = new LSelfReferencing(probe);
    object->AddRef();
    // An internal reference that the base hook does not drop.
    struct Access : LRefCountedObject {
        static void AddInternal(LRefCountedObject& o) { static_cast<Access&>(o).AddInternalReference(); }
    };
    object->AddRef();
    Access::AddInternal(*object);
    EXPECT_EQ(object->Release(), 1); // last external: hook runs, drops nothing
    EXPECT_EQ(probe.hookCalls, 1);
    EXPECT_EQ(probe.destroyed, 0);
    object->AddRef();
    EXPECT_EQ(object->Release(), 1); // the guard was re-armed: the hook runs again
    EXPECT_EQ(probe.hookCalls, 2);
    EXPECT_EQ(object->Release(), 0);
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(RefCountedObject, UnshareableIsRefusedWhenShared)
{
    Probe probe;
    RCPtr<LProbeObject> first(new LProbeObject(probe));
    first->SetUnshareable(true);
    EXPECT_FALSE(first->IsShareable());
    first->SetUnshareable(false);
    {
        RCPtr<LProbeObject> second = first;
        EXPECT_THROW(first->SetUnshareable(true), std::runtime_error);
        EXPECT_TRUE(first->IsShareable());
        first->SetUnshareable(false); // always allowed
    }
}

TEST(RefCountedObject, BaseOperationsRaiseLogicErrors)
{
    Probe probe;
    RCPtr<LProbeObject> object(new LProbeObject(probe));
    struct Case {
        const char* name;
        void (*call)(LProbeObject&);
        const char* text;
    };
    const Case cases[] = {
        {"Undo", [](LProbeObject& o) { o.Undo(); }, "Undo() not implemented for RefCountedObject"},
        {"CreateCopy", [](LProbeObject& o) { (void)o.CreateCopy(); }, "CreateCopy() not implemented for RefCountedObject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call(*object);
            ADD_FAILURE() << "no exception";
        } catch (const std::logic_error& e) {
            std::string what = e.what();
            EXPECT_EQ(what.rfind(std::string("Logic Error : ") + c.text + " : QS::LRefCountedObject::", 0), 0u) << what;
            EXPECT_NE(what.find(" : QSFramework/ObjectBase/RefCountedObject : Line "), std::string::npos) << what;
        }
    }
}

TEST(RefCountedObject, DefaultToStringNamesTheDynamicClass)
{
    Probe probe;
    RCPtr<LProbeObject> object(new LProbeObject(probe));
    WString text = object->ToString();
    std::u16string actual(text.GetString(), static_cast<size_t>(text.GetLength()));
    std::string expected = "LRefCountedObject::ToString() not overridden. Returning TypeName: QS::RefCountedObjectTests::LProbeObject";
    EXPECT_EQ(actual, std::u16string(expected.begin(), expected.end()));
}

TEST(RefCountedObject, ConcurrentReleasesRunTheHookAtMostOncePerLastRelease)
{
    // Many threads take and drop references while one internal reference exists. Two
    // holders that release at the same moment must not both miss being the last
    // external one: the object is destroyed exactly once, never leaked.
    for (int round = 0; round < 200; ++round) {
        Probe probe;
        RCPtr<LSelfReferencing> owner(new LSelfReferencing(probe));
        owner->HoldSelf();
        std::vector<std::thread> threads;
        std::atomic<bool> go{false};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, copy = owner] {
                while (!go.load()) {
                }
                for (int i = 0; i < 100; ++i) {
                    RCPtr<LSelfReferencing> local = copy;
                    local.Reset();
                }
            });
        go = true;
        owner.Reset();
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(probe.destroyed, 1) << "round " << round;
        EXPECT_GE(probe.hookCalls, 1);
    }
}

TEST(RefCountedObject, AddRefUnlessZeroTakesNoReferenceFromAnEndingObject)
{
    // Held: a reference like any other.
    Probe probe;
    RCPtr<LProbeObject> ownerRCPtr(new LProbeObject(probe));
    EXPECT_TRUE(ownerRCPtr->AddRefUnlessZero());
    EXPECT_EQ(ownerRCPtr->GetRefCount(), 2);
    ownerRCPtr->Release();

    // A finder holds the object by a plain pointer, as a walk over a list that counts
    // nothing does, and probes it while the owner lets go of the last reference on
    // another thread. The object's end waits for the finder (as an owner's destructor
    // joins its worker), so the probe always reads a live count; a reference taken
    // from 0 would end the object a second time.
    class LWaitingForFinder : public LProbeObject {
    public:
        LWaitingForFinder(Probe& probe, std::atomic<bool>& ending, std::thread& finder)
            : LProbeObject(probe), mEnding(ending), mFinder(finder)
        {
        }
        ~LWaitingForFinder() override
        {
            mEnding.store(true);
            // The finder's own release may be the last one.
            if (mFinder.get_id() != std::this_thread::get_id())
                mFinder.join();
        }

    private:
        std::atomic<bool>& mEnding;
        std::thread& mFinder;
    };
    for (int round = 0; round < 50; ++round) {
        Probe ending;
        std::atomic<bool> ended{false};
        std::atomic<bool> started{false};
        std::thread finder;
        RCPtr<LWaitingForFinder> objectRCPtr(new LWaitingForFinder(ending, ended, finder));
        const LWaitingForFinder* plain = objectRCPtr.Get();
        finder = std::thread([&, plain] {
            started.store(true);
            while (!ended.load()) {
                if (plain->AddRefUnlessZero())
                    plain->Release();
            }
        });
        while (!started.load())
            std::this_thread::yield();
        objectRCPtr = nullptr;
        if (finder.joinable())
            finder.join();
        ASSERT_EQ(ending.destroyed, 1) << "round " << round;
    }
}

} // namespace RefCountedObjectTests
} // namespace QS
