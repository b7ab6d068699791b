// Display-list ranges and polygon fills in a real context, checked by what they leave
// in the test framebuffer.
#include "QSFramework/Renderer/OpenGL/GLDisplayList.h"

#include <gtest/gtest.h>

#include "QSFramework/Renderer/OpenGL/GLPolygon.h"
#include "tests/QSFramework/Renderer/OpenGL/GLTestContext.h"

namespace QS {
namespace GLDisplayListTests {

using Testing::GLTestContext;

constexpr uint32_t kRed = GLTestContext::Rgba(255, 0, 0, 255);
constexpr uint32_t kGreen = GLTestContext::Rgba(0, 255, 0, 255);

class GLResources : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mGL.IsReady()) << mGL.GetFailure(); }

    static void Square(float x, float y, float size)
    {
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x, y + size);
        glVertex2f(x + size, y + size);
        glVertex2f(x + size, y);
        glEnd();
    }

    GLTestContext mGL{64, 64};
};

TEST_F(GLResources, DisplayListsCompileAndReplay)
{
    EXPECT_FALSE(LGLDisplayList::Create(0)) << "no lists, no object";

    RCPtr<LGLDisplayList> lists = LGLDisplayList::Create(2);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->GetBase(), -1) << "names come with the first list";
    EXPECT_EQ(lists->EndList(), QS_E_FAIL);
    EXPECT_EQ(lists->CallLists(0, 1), QS_E_FAIL);

    ASSERT_EQ(lists->NewList(0), QS_S_OK);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    Square(0, 0, 8);
    ASSERT_EQ(lists->EndList(), QS_S_OK);
    ASSERT_EQ(lists->NewList(1), QS_S_OK);
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    Square(16, 0, 8);
    ASSERT_EQ(lists->EndList(), QS_S_OK);
    EXPECT_EQ(mGL.ReadPixel(4, 4), 0u) << "compiling draws nothing";

    EXPECT_EQ(lists->CallLists(1, 1), QS_S_OK);
    EXPECT_EQ(mGL.ReadPixel(4, 4), 0u);
    EXPECT_EQ(mGL.ReadPixel(20, 4), kGreen);
    EXPECT_EQ(lists->CallLists(0, 2), QS_S_OK);
    EXPECT_EQ(mGL.ReadPixel(4, 4), kRed);

    // Past the range nothing runs at all.
    mGL.Clear();
    EXPECT_EQ(lists->CallLists(1, 2), QS_E_INVALIDARG);
    EXPECT_EQ(lists->CallLists(-1, 1), QS_E_INVALIDARG);
    EXPECT_EQ(mGL.ReadPixel(20, 4), 0u);

    // A list that OpenGL no longer knows stops the replay there.
    const int32_t base = lists->GetBase();
    glDeleteLists(static_cast<GLuint>(base + 1), 1);
    EXPECT_EQ(lists->CallLists(0, 2), QS_E_FAIL);
    EXPECT_EQ(mGL.ReadPixel(4, 4), kRed) << "the lists before it ran";

    lists = nullptr;
    EXPECT_EQ(glIsList(static_cast<GLuint>(base)), GL_FALSE) << "destruction deletes the names";
}

TEST_F(GLResources, OneListObjectRefusesARangeOfTwo)
{
    RCPtr<LGLDisplayList> list = LGLDisplayList::Create(1);
    ASSERT_EQ(list->NewList(0), QS_S_OK);
    glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
    Square(0, 0, 8);
    ASSERT_EQ(list->EndList(), QS_S_OK);
    EXPECT_EQ(list->CallLists(0, 2), QS_E_INVALIDARG);
    EXPECT_EQ(mGL.ReadPixel(4, 4), 0u) << "nothing called";
}

TEST_F(GLResources, ListsWithoutNamesStayUnusable)
{
    // With no context current no names can be made.
    RCPtr<LGLDisplayList> list = LGLDisplayList::Create(1);
    mGL.Release();
    EXPECT_EQ(list->NewList(0), QS_E_FAIL);
    EXPECT_EQ(list->GetBase(), -1);
    ASSERT_TRUE(mGL.MakeCurrent());
    EXPECT_EQ(list->CallLists(0, 1), QS_E_FAIL);
    EXPECT_EQ(list->EndList(), QS_E_FAIL);
}

// An arrow pointing right: concave at its two shoulders, so a fan from the first
// vertex would cover the notches.
TEST_F(GLResources, ConcavePolygonFillsItsInsideOnly)
{
    PolylineT<float> arrow;
    arrow.points = {{4, 24}, {36, 24}, {36, 8}, {60, 32}, {36, 56}, {36, 40}, {4, 40}};
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    CGLPolygon().Tessellate(arrow);

    struct Probe {
        int32_t x;
        int32_t y;
        bool inside;
    };
    const Probe kProbes[] = {
        {10, 32, true},  {34, 26, true},  {40, 15, true},  {56, 32, true},  {40, 49, true},
        {20, 10, false}, {20, 54, false}, {62, 32, false}, {30, 20, false}, {30, 44, false},
    };
    for (const Probe& probe : kProbes)
        EXPECT_EQ(mGL.ReadPixel(probe.x, probe.y), probe.inside ? kGreen : 0u) << probe.x << ", " << probe.y;

    // The same fill compiled into a list and replayed; a larger polygon after a smaller
    // one grows the shared vertex array.
    mGL.Clear();
    RCPtr<LGLDisplayList> list = LGLDisplayList::Create(1);
    ASSERT_EQ(list->NewList(0), QS_S_OK);
    PolylineT<float> small;
    small.points = {{0, 0}, {8, 0}, {8, 8}};
    CGLPolygon().Tessellate(small);
    CGLPolygon().Tessellate(arrow);
    ASSERT_EQ(list->EndList(), QS_S_OK);
    EXPECT_EQ(mGL.ReadPixel(10, 32), 0u);
    ASSERT_EQ(list->CallLists(0, 1), QS_S_OK);
    for (const Probe& probe : kProbes)
        EXPECT_EQ(mGL.ReadPixel(probe.x, probe.y), probe.inside ? kGreen : 0u) << probe.x << ", " << probe.y;
    EXPECT_EQ(mGL.ReadPixel(7, 2), kGreen);
}

} // namespace GLDisplayListTests
} // namespace QS
