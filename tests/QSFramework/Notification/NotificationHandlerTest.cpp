/*
 * Tests tables that map a distributor and a notification id to a member function of a class. A
 * delivery enters through ReceiveNotification of the view, which asks its own table first and goes
 * on to the base class's table when the answer is NH_FORWARD_TO_BASE. RegisterForNotification on a
 * table also registers the view as a client of the distributor, so the tests check both the
 * entries and the registrations. The last ones cover a scoped object that suspends one handler and
 * restores it when its scope ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QSFramework/Notification/NotificationHandler.h"
#include "tests/QSFramework/Notification/NotificationTestSupport.h"

namespace QS {
namespace NotificationHandlerTests {

const WChar* const kPing = QSW("NID_TEST_PING");
const WChar* const kPong = QSW("NID_TEST_PONG");

// Two classes in a chain, each with its own table, dispatching the way the framework's
// classes do.
class LBaseView : public LNotificationClient {
public:
    explicit LBaseView(std::vector<std::string>* log) : mLog(log) {}

    // Must run after construction: a virtual call from the constructor would not reach the derived
    // override, and the derived table would never be made. Until it has run, ReceiveNotification
    // drops what arrives.
    virtual void Initialize()
    {
        mBaseHandlerRCPtr = new LNotificationHandler<LBaseView>(this);
        mInitialized = true;
    }
    // Not virtual: the derived class hides this with its own version, so the static type of the
    // view decides which table a caller gets.
    const RCPtr<LNotificationHandler<LBaseView>>& GetNotificationHandler() const { return mBaseHandlerRCPtr; }

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        // The answer is ignored, as the chain ends here.
        if (mInitialized && mBaseHandlerRCPtr)
            mBaseHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr);
    }

    NHRESULT OnPingNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        mLog->push_back("base:ping");
        return NH_FORWARD_TO_BASE;
    }

protected:
    std::vector<std::string>* mLog;
    bool mInitialized = false;
    RCPtr<LNotificationHandler<LBaseView>> mBaseHandlerRCPtr;
};

class LDerivedView : public LBaseView {
public:
    using LBaseView::LBaseView;

    void Initialize() override
    {
        LBaseView::Initialize();
        mHandlerRCPtr = new LNotificationHandler<LDerivedView>(this);
    }
    const RCPtr<LNotificationHandler<LDerivedView>>& GetNotificationHandler() const { return mHandlerRCPtr; }
    void DropHandlerTable() { mHandlerRCPtr = nullptr; }

    void ReceiveNotification(const NotificationDistributorRCPtr& distributorRCPtr,
                             const ConstNotificationRCPtr& notificationRCPtr) override
    {
        // A table without an entry for the delivery also answers NH_FORWARD_TO_BASE, so an
        // unhandled notification falls through to the base just as a forwarded one does.
        if (mInitialized && mHandlerRCPtr &&
            mHandlerRCPtr->HandleNotification(distributorRCPtr, notificationRCPtr) != NH_FORWARD_TO_BASE)
            return;
        LBaseView::ReceiveNotification(distributorRCPtr, notificationRCPtr);
    }

    NHRESULT OnPingNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        mLog->push_back("derived:ping");
        return mPingAnswer;
    }
    NHRESULT OnOtherPingNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&)
    {
        mLog->push_back("derived:other");
        return 1;
    }

    // Set by a test to choose the outcome: NH_FORWARD_TO_BASE lets the base run, and another value
    // such as 1 ends the dispatch.
    NHRESULT mPingAnswer = 1;

private:
    RCPtr<LNotificationHandler<LDerivedView>> mHandlerRCPtr;
};

class HandlerTest : public ::testing::Test {
protected:
    HandlerTest() { mViewRCPtr->Initialize(); }
    ~HandlerTest() override { mViewRCPtr->UnregisterAll(); }

    Result Send(const WChar* id = kPing) { return mDistributorRCPtr->Distribute(LNotification::Create(id)); }
    LNotificationHandler<LDerivedView>& Table() { return *mViewRCPtr->GetNotificationHandler(); }
    LNotificationHandler<LBaseView>& BaseTable() { return *mViewRCPtr->LBaseView::GetNotificationHandler(); }

    // Members are destroyed in reverse order, so the view goes first and the log it points to goes
    // last.
    std::vector<std::string> mLog;
    NotificationDistributorRCPtr mDistributorRCPtr{new LNotificationDistributor};
    RCPtr<LDerivedView> mViewRCPtr{new LDerivedView(&mLog)};
};

TEST_F(HandlerTest, TheDerivedHandlerDecidesWhetherTheBaseRuns)
{
    ASSERT_EQ(Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0), QS_S_OK);
    // Both tables register the same view for the same id, which the distributor keeps as one
    // registration. One Send therefore enters ReceiveNotification once, and the two log entries of
    // the second case come from the forwarding, not from two deliveries.
    ASSERT_EQ(BaseTable().RegisterForNotification(&LBaseView::OnPingNotification, mDistributorRCPtr, kPing, 0), QS_S_OK);
    struct Case {
        NHRESULT answer;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{1, {"derived:ping"}}, Case{NH_FORWARD_TO_BASE, {"derived:ping", "base:ping"}}}) {
        SCOPED_TRACE(c.answer);
        mLog.clear();
        mViewRCPtr->mPingAnswer = c.answer;
        EXPECT_EQ(Send(), QS_S_OK);
        EXPECT_EQ(mLog, c.expected);
    }
}

TEST_F(HandlerTest, ADeliveryWithoutAnEntryReachesTheBaseTable)
{
    BaseTable().RegisterForNotification(&LBaseView::OnPingNotification, mDistributorRCPtr, kPing, 0);
    Send();
    EXPECT_EQ(mLog, (std::vector<std::string>{"base:ping"}));
}

TEST_F(HandlerTest, TheFirstHandlerForAPairStays)
{
    Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0);
    // The result is QS_S_OK although the handler is not replaced, so a caller cannot tell from it
    // that the first one stays in force.
    EXPECT_EQ(Table().RegisterForNotification(&LDerivedView::OnOtherPingNotification, mDistributorRCPtr, kPing, 0),
              QS_S_OK);
    Send();
    EXPECT_EQ(mLog, (std::vector<std::string>{"derived:ping"}));
}

TEST_F(HandlerTest, EntriesAreKeyedByDistributorToo)
{
    NotificationDistributorRCPtr otherRCPtr(new LNotificationDistributor);
    Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0);
    Table().RegisterForNotification(&LDerivedView::OnOtherPingNotification, otherRCPtr, kPing, 0);
    otherRCPtr->Distribute(LNotification::Create(kPing));
    Send();
    EXPECT_EQ(mLog, (std::vector<std::string>{"derived:other", "derived:ping"}));
}

TEST_F(HandlerTest, AnyNotificationEntriesMatchDeliveriesWithoutADistributor)
{
    // Adds a table entry without a distributor and registers nothing, which is why distributing
    // finds no receiver and the test calls ReceiveNotification itself with a null distributor.
    EXPECT_EQ(Table().RegisterForAnyNotification(&LDerivedView::OnOtherPingNotification, kPong), QS_S_OK);
    EXPECT_EQ(Table().RegisterForAnyNotification(&LDerivedView::OnOtherPingNotification, QSW("")), QS_E_FAIL);
    // No registration was made.
    EXPECT_EQ(Send(kPong), QS_S_FALSE);
    mViewRCPtr->ReceiveNotification(nullptr, LNotification::Create(kPong));
    EXPECT_EQ(mLog, (std::vector<std::string>{"derived:other"}));
}

TEST_F(HandlerTest, RefusedRegistrationsLeaveTheTableUnchanged)
{
    EXPECT_EQ(Table().RegisterForNotification(&LDerivedView::OnPingNotification, nullptr, kPing, 0), QS_E_INVALIDARG);
    EXPECT_EQ(Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, QSW(""), 0),
              QS_E_FAIL);
    LNotificationHandler<LDerivedView>::Handler handler = nullptr;
    EXPECT_FALSE(Table().FindHandler(mDistributorRCPtr.Get(), kPing, handler));
    EXPECT_EQ(mViewRCPtr->GetRegistrationCount(), 0);
}

TEST_F(HandlerTest, UnregisterRemovesTheEntryButKeepsTheRegistration)
{
    Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0);
    EXPECT_TRUE(Table().Unregister(mDistributorRCPtr, kPing));
    EXPECT_FALSE(Table().Unregister(mDistributorRCPtr, kPing));
    // The view is still a client, so the distributor delivers and reports QS_S_OK, but neither
    // table has an entry and the notification ends unhandled.
    EXPECT_EQ(Send(), QS_S_OK);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(HandlerTest, NothingArrivesThroughTheTableBeforeInitialisation)
{
    std::vector<std::string> log;
    RCPtr<LDerivedView> viewRCPtr(new LDerivedView(&log));
    viewRCPtr->ReceiveNotification(mDistributorRCPtr, LNotification::Create(kPing));
    EXPECT_TRUE(log.empty());
}

TEST_F(HandlerTest, ADisablerSuspendsOneHandlerForItsScope)
{
    Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0x6);
    Table().RegisterForNotification(&LDerivedView::OnOtherPingNotification, mDistributorRCPtr, kPong, 0);
    {
        // The constructor takes the view off the distributor for this one id, so ping finds no
        // receiver, while pong, registered separately, still arrives.
        CAutoNotificationDisabler<LDerivedView> disabler(mViewRCPtr.Get(), mDistributorRCPtr, kPing);
        EXPECT_EQ(Send(kPing), QS_S_FALSE);
        EXPECT_EQ(Send(kPong), QS_S_OK);
    }
    EXPECT_EQ(mLog, (std::vector<std::string>{"derived:other"}));
    uint32_t flags = 0;
    EXPECT_EQ(mDistributorRCPtr->GetClientFlags(mViewRCPtr.Get(), kPing, flags), QS_S_OK);
    // The flags given at registration, 0x6, must survive the suspension and not come back as 0.
    EXPECT_EQ(flags, 0x6u);
    mLog.clear();
    Send(kPing);
    EXPECT_EQ(mLog, (std::vector<std::string>{"derived:ping"}));
}

TEST_F(HandlerTest, ADisablerWithNothingToSuspendRaisesFailedResult)
{
    // An entry without a registration, and no entry at all.
    Table().RegisterForAnyNotification(&LDerivedView::OnPingNotification, kPing);
    for (const NotificationDistributorRCPtr& distributorRCPtr : {NotificationDistributorRCPtr(), mDistributorRCPtr}) {
        try {
            CAutoNotificationDisabler<LDerivedView> disabler(mViewRCPtr.Get(), distributorRCPtr, kPing);
            ADD_FAILURE() << "no failure raised";
        } catch (const FailedResultException& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("Failed Result : QSRESULT = ", 0), 0u) << failure.what();
        }
    }
}

// Registering again can fail when the owner has let go of its table meanwhile: the
// destructor reports that instead of throwing.
TEST_F(HandlerTest, ADisablerThatCannotRegisterAgainReportsInsteadOfThrowing)
{
    Table().RegisterForNotification(&LDerivedView::OnPingNotification, mDistributorRCPtr, kPing, 0);
    testing::internal::CaptureStderr();
    {
        CAutoNotificationDisabler<LDerivedView> disabler(mViewRCPtr.Get(), mDistributorRCPtr, kPing);
        // With the table gone the destructor has nothing to register the handler with. A throw
        // from a destructor would end the program, so the failure goes to stderr, which is why
        // capturing starts before this scope and is read after it.
        mViewRCPtr->DropHandlerTable();
    }
    std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Failed Result : QSRESULT = 80004005"), std::string::npos) << report;
    EXPECT_NE(report.find("CAutoNotificationDisabler"), std::string::npos) << report;
    // The suspended registration was not restored, so the id is left without a receiver.
    EXPECT_EQ(Send(), QS_S_FALSE);
}

} // namespace NotificationHandlerTests
} // namespace QS
