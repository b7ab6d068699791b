// Multi-column tables from descriptors the input shapes (zero to four columns, with a
// gap in their numbering now and then, zero to five headers, single or multiple
// selection), made under the root control of a fake window over the standard-control
// test skin, then driven by row operations (inserts, removals, replacements, counts,
// alternate marks, selections of the table and of single columns), sorts by column
// (also of columns that are not there), header clicks, scrolls of the table, its bar
// and its columns, and window input over the table.
// After every step every column has the table's row count and the same selected rows;
// whenever the table has scrolled, every column stands at the table's vertical offset. Once
// everything is released the skin model's registries hold what they held after the
// load.
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "QSFramework/ControlBase/Control.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/RootWindow.h"
#include "QSFramework/Controls/MultiColumnListBox.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "fuzz/FuzzBytes.h"
#include "fuzz/QSFramework/InputScripts.h"
#include "tests/QSFramework/Controls/MultiColumnListBoxFixture.h"

namespace {

using namespace QS;
using namespace TestSupport::Input; // the modifier masks
using FuzzSupport::Bytes;
using FuzzSupport::Check;
using FuzzSupport::StandardControlsSkin;

const IntPoint kWindowSize{320, 200};
constexpr double kColumnWidth = 60.0;

const char* const kTexts[] = {"", "a", "A", "b", "B", "alpha", "Alpha", "beta", "\xc3\x84nderung", "z", "10", "9"};

struct Choices {
    static constexpr uint32_t kButtons[] = {1, 1, 1, 1, 4};
    static constexpr uint32_t kModifiers[] = {0, 0, 0, 0, kCtrl, kShift};
    // Up, Down, Page Up, Page Down, Home, End, Enter.
    static constexpr uint32_t kVirtualKeys[] = {0x26, 0x28, 0x21, 0x22, 0x24, 0x23, 0x0D};
    static constexpr uint32_t kCharacters[] = {'a'};
    static constexpr uint32_t kSteps[] = {0, 0, 16, 250, 600};
    static constexpr IntPoint kSizes[] = {{320, 200}};
    static constexpr uint32_t kDpis[] = {96};
    static constexpr uint32_t kWheelNotches = 2;
};

struct PointMap {
    IntPoint operator()(uint8_t x, uint8_t y) const
    {
        return {x * kWindowSize.x / 256, y * kWindowSize.y / 256};
    }
};

void Fail(const char* what, int32_t step, uint8_t kind)
{
    std::fprintf(stderr, "broken: %s (step %d, kind %u)\n", what, step, kind);
    std::abort();
}

RCPtr<ItemObjectArray> CellsFrom(Bytes& in, uint32_t count)
{
    RCPtr<ItemObjectArray> cellsRCPtr(new ItemObjectArray);
    ItemObjectArray& cells = *cellsRCPtr;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t b = in.Byte();
        // An empty cell now and then.
        cells.Add(b % 16 == 15 ? RCPtr<LTaggableObject>() : CreateStringTag(WString(kTexts[b % std::size(kTexts)])));
    }
    return cellsRCPtr;
}

// Every column has the table's rows and the first column's selection.
void CheckInStep(LMultiColumnListBox& table, int32_t step, uint8_t kind)
{
    const uint32_t rows = static_cast<uint32_t>(table.GetRowCount());
    if (table.GetColumnCount() == 0)
        return;
    const auto selection = [](LListBox& column) {
        std::vector<uint32_t> rows;
        const ArrayBuffer<uint32_t>& selected = column.GetSelectedIndices();
        for (uint32_t i = 0; i < selected.GetCount(); ++i)
            rows.push_back(selected[i]);
        return rows;
    };
    const std::vector<uint32_t> first = selection(*table.GetColumn(0));
    for (uint32_t c = 1; c < table.GetColumnCount(); ++c) {
        const RCPtr<LListBox> columnRCPtr = table.GetColumn(c);
        if (columnRCPtr->GetItemCount() != rows)
            Fail("a column's row count differs", step, kind);
        if (selection(*columnRCPtr) != first)
            Fail("a column's selection differs", step, kind);
    }
}

// Hears the table's NID_SCROLL_OFFSET_CHANGE, which goes out once the table has scrolled
// and moved its columns: every column stands at the table's vertical offset then. (A
// column may scroll by itself afterwards; it is not followed until the next scroll.)
class ScrollWatch : public LNotificationClient {
public:
    explicit ScrollWatch(LMultiColumnListBox& table) : mTable(table) {}
    void ReceiveNotification(const NotificationDistributorRCPtr&, const ConstNotificationRCPtr&) override
    {
        for (uint32_t c = 0; c < mTable.GetColumnCount(); ++c) {
            if (mTable.GetColumn(c)->GetScrollOffset().y != mTable.GetScrollOffset().y) {
                std::fprintf(stderr, "column %u at %g, the table at %g\n", c, mTable.GetColumn(c)->GetScrollOffset().y,
                             mTable.GetScrollOffset().y);
                Fail("a column is not at the table's vertical offset after a scroll", step, kind);
            }
        }
    }
    void StopListening() { UnregisterAll(); }
    int32_t step = -1;
    uint8_t kind = 0;

private:
    LMultiColumnListBox& mTable;
};

// One program step.
void Act(LMultiColumnListBox& table, LRootWindow& root, FuzzSupport::FuzzWindow& window, Bytes& in, bool multiple)
{
    const uint32_t columns = table.GetColumnCount();
    const uint32_t rows = static_cast<uint32_t>(table.GetRowCount());
    // A cell array of the right size mostly, one short or one long now and then.
    auto cellCount = [&in, columns]() {
        const uint8_t b = in.Byte();
        return b < 220 ? columns : (b % 2 == 0 ? columns + 1 : (columns > 0 ? columns - 1 : 0));
    };
    switch (in.Byte() % 11) {
    case 0:
        table.InsertRow(in.Byte() % (rows + 2), *CellsFrom(in, cellCount()));
        break;
    case 1:
        table.RemoveRow(in.Byte() % (rows + 1));
        break;
    case 2:
        table.SetRowObjects(in.Byte() % (rows + 1), *CellsFrom(in, cellCount()));
        break;
    case 3:
        // Mostly small counts: a large one costs every later step.
        table.SetRowCount(in.Byte() % 40);
        break;
    case 4:
        if (in.Byte() % 4 == 0)
            table.RemoveAllRows();
        else
            table.SetRowAlternate(in.Byte() % (rows + 1), in.Byte() % 2 != 0);
        break;
    case 5: {
        const int32_t firstRow = static_cast<int32_t>(in.Byte() % (rows + 1));
        // Ranges only where the lists keep several rows: a single-selection list keeps
        // one row of a mirrored range.
        const int32_t lastRow = multiple && in.Byte() % 2 == 0 ? static_cast<int32_t>(in.Byte() % (rows + 1)) : -1;
        const bool exclusive = !multiple || in.Byte() % 2 == 0;
        if (columns > 0 && in.Byte() % 2 == 0)
            table.GetColumn(in.Byte() % columns)->SetSelection(firstRow, lastRow, exclusive);
        else
            table.SetSelection(firstRow, lastRow, exclusive);
        break;
    }
    case 6:
        table.PerformSort(static_cast<int32_t>(in.Byte() % 6) - 1);
        break;
    case 7:
        table.SortByColumn(static_cast<int32_t>(in.Byte() % 6) - 1, in.Byte() % 2 != 0);
        break;
    case 8: {
        const RCPtr<LButton> headerRCPtr = table.GetColumnHeader(in.Byte() % 6);
        if (!headerRCPtr)
            break;
        const DoublePoint origin = headerRCPtr->GetRootPosition();
        const int32_t x = static_cast<int32_t>(origin.x) + 4;
        const int32_t y = static_cast<int32_t>(origin.y) + 4;
        window.Play(Move(x, y));
        window.Play(Press(1, x, y));
        window.Play(Release(1, x, y).After(16));
        break;
    }
    case 9: {
        const uint8_t how = in.Byte() % 4;
        const uint8_t amount = in.Byte();
        if (how == 0) {
            table.SetScrollOffset({0.0, 7.0 * amount});
        } else if (how == 1 && table.GetVerticalBar()) {
            table.GetVerticalBar()->SetValue(amount / 255.0);
        } else if (how == 2 && columns > 0) {
            // The first column scrolls itself; the table follows it.
            table.GetColumn(0)->EnsureItemVisible(amount % (rows + 1));
        } else if (columns > 0) {
            // Another column is not followed until the table scrolls next.
            table.GetColumn(amount % columns)->EnsureItemVisible(in.Byte() % (rows + 1));
        }
        break;
    }
    default: {
        // Window size and scale changes are not part of the script.
        uint8_t eventKind = in.Byte();
        if (eventKind % 16 == 12 || eventKind % 16 == 13)
            eventKind = 15;
        window.Play(FuzzSupport::NextEvent<Choices>(in, eventKind, PointMap{}));
        break;
    }
    }
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
}

void RunOne(Bytes& in)
{
    RCPtr<LControlFactory> factoryRCPtr = FuzzSupport::StandardControlsFactory(StandardControlsSkin().documentRCPtr);
    FuzzSupport::FuzzWindow window(factoryRCPtr, kWindowSize);
    LRootWindow& root = *window.rootRCPtr;
    Check(root.CreateRootControl(WString(QSW("root"))) == QS_S_OK);

    MultiColumnTesting::TableShape shape;
    shape.columnWidth = kColumnWidth;
    shape.columns.clear();
    shape.headers.clear();
    const uint8_t columnByte = in.Byte();
    const int32_t columnCount = columnByte % 5;
    // Now and then one number is skipped: the columns past the gap are not bound.
    const int32_t gapAt = columnByte / 5 % 8 == 0 ? static_cast<int32_t>(in.Byte() % 4) + 1 : 0;
    for (int32_t n = 1, made = 0; made < columnCount; ++n) {
        if (n == gapAt)
            continue;
        shape.columns.push_back(n);
        ++made;
    }
    const int32_t headerCount = in.Byte() % 6;
    for (int32_t n = 1; n <= headerCount; ++n)
        shape.headers.push_back(n);
    shape.bar = in.Byte() % 4 != 0;
    const bool multiple = in.Byte() % 2 != 0;

    RCPtr<LControl> controlRCPtr;
    factoryRCPtr->CreateChildControl(controlRCPtr, MultiColumnTesting::TableDescriptor(*factoryRCPtr, shape),
                                     root.GetRootControl());
    RCPtr<LMultiColumnListBox> tableRCPtr = RCPtr<LMultiColumnListBox>::Downcast(controlRCPtr);
    controlRCPtr = nullptr;
    Check(!tableRCPtr.IsNull());
    LMultiColumnListBox& table = *tableRCPtr;
    uint32_t bound = 0;
    while (bound < shape.columns.size() && shape.columns[bound] == static_cast<int32_t>(bound) + 1)
        ++bound;
    if (table.GetColumnCount() != bound)
        Fail("the columns bound are not the gapless run", -1, 0);
    for (uint32_t c = 0; c < table.GetColumnCount(); ++c)
        table.GetColumn(c)->mMultipleSelection = multiple;
    root.ProcessPendingLayouts(std::numeric_limits<int32_t>::max());
    RCPtr<ScrollWatch> watchRCPtr(new ScrollWatch(table));
    Check(watchRCPtr->RegisterForNotification(tableRCPtr, QSW("NID_SCROLL_OFFSET_CHANGE"), 0) != nullptr);

    for (int32_t step = 0; step < 200 && !in.AtEnd(); ++step) {
        const uint8_t kind = in.Byte();
        watchRCPtr->step = step;
        watchRCPtr->kind = kind;
        try {
            Act(table, root, window, in, multiple);
        } catch (const std::exception& failure) {
            // Nothing here detaches a registration, so no sort may fail.
            std::fprintf(stderr, "%s\n", failure.what());
            Fail("an operation raised", step, kind);
        }
        CheckInStep(table, step, kind);
    }
    watchRCPtr->StopListening();
    table.Destroy();
    tableRCPtr = nullptr;
    root.SetRootControl(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StandardControlsSkin();
    Bytes in(data, size);
    RunOne(in);
    FuzzSupport::CheckRegistriesAsLoaded();
    return 0;
}
