#include <gtest/gtest.h>

#include <string>

#include "QSFramework/ControlBase/EventParams.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {
namespace {

uint32_t PressBlocks()
{
    return PoolAllocated<LMouseButtonParam, 32, false>::GetPool().GetBlockCount();
}

std::string Narrow(const WString& text)
{
    return std::string(text.ToUtf8().GetString());
}

TEST(EventParams, WriteTheirTextForms)
{
    struct Case {
        const char* name;
        RCPtr<LRefCountedObject> paramRCPtr;
        const char* text;
    };
    RCPtr<LConditionsParam> conditionsRCPtr(new LConditionsParam);
    conditionsRCPtr->Set(1, 5, {2.5, -0.125});
    const Case cases[] = {
        {"press", LMouseButtonParam::Create(1, {3, 4}, 8, false, 1, 0), "point(3, 4)  modifiers: 0x00000008"},
        {"move", LPointWithModifiersParam::Create({-7, 0}, 0x41, 0), "point(-7, 0)  modifiers: 0x00000041"},
        {"plain point", RCPtr<LPointParam>(new LPointParam({1, 2})), "point(1, 2)"},
        {"value", RCPtr<LValueParam>(new LValueParam(0.75, 15.0)), "ValueParam = 0.750000"},
        {"conditions", conditionsRCPtr, "(2.5, -0.125)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Narrow(c.paramRCPtr->ToString()), c.text);
    }
}

TEST(EventParams, PooledParametersReuseTheirBlocks)
{
    // Each class draws from its own pool: a press never takes a move's block.
    const void* first = nullptr;
    const void* second = nullptr;
    {
        RCPtr<LMouseButtonParam> aRCPtr = LMouseButtonParam::Create(1, {0, 0}, 0, false, 1, 0);
        RCPtr<LMouseButtonParam> bRCPtr = LMouseButtonParam::Create(2, {0, 0}, 0, false, 2, 0);
        first = aRCPtr.Get();
        second = bRCPtr.Get();
        EXPECT_NE(first, second);
    }
    const uint32_t blocks = PressBlocks();
    RCPtr<LMouseButtonParam> againRCPtr = LMouseButtonParam::Create(4, {0, 0}, 0, true, 4, 0);
    RCPtr<LMouseButtonParam> alsoRCPtr = LMouseButtonParam::Create(4, {0, 0}, 0, true, 4, 0);
    // The most recently freed block first, and no new block while freed ones remain.
    EXPECT_TRUE((againRCPtr.Get() == first && alsoRCPtr.Get() == second) ||
                (againRCPtr.Get() == second && alsoRCPtr.Get() == first));
    EXPECT_EQ(PressBlocks(), blocks);
    RCPtr<LPointWithModifiersParam> moveRCPtr = LPointWithModifiersParam::Create({0, 0}, 0, 0);
    EXPECT_NE(static_cast<const void*>(moveRCPtr.Get()), first);
    EXPECT_NE(static_cast<const void*>(moveRCPtr.Get()), second);
}

} // namespace
} // namespace QS
