#pragma once
// Multi-column tables made in code over the standard-control skin (sizes at 96 DPI): a
// "Framework.listbox2ColumnSortable" in look 6 whose columns are copies of the skin's
// "listBox" without its bar (10 rows of 14 in a 142-pixel column with a one-pixel
// frame) side by side, `columnWidth` wide at y 20, under header buttons 20 high with
// the fourteen button looks, and the list box's "vBar" as the table's own bar on its
// right edge. The numbers given name the children: {1, 2, 4} makes "listboxNoScroll1",
// "listboxNoScroll2" and "listboxNoScroll4", placed in that order from the left.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/LayoutDescriptor.h"
#include "QSFramework/ControlBase/LookDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/StringTagArray.h"
#include "tests/Support/SkinBuilder.h"

namespace MultiColumnTesting {

struct TableShape {
    std::vector<int32_t> columns{1, 2};
    std::vector<int32_t> headers{1, 2};
    double columnWidth = 100.0;
    bool bar = true;
};

inline constexpr double kHeaderHeight = 20.0;
inline constexpr double kColumnHeight = 142.0;
inline constexpr double kBarWidth = 16.0;

inline QS::RCPtr<QS::LLookDescriptorBase> SkinLook(int32_t index)
{
    return QS::LLookDescriptorBase::Find(QS::WString::Format(QSW("look%d"), index), false);
}

// The skin's "listBox" under a new name and layout, without its bar; null when the
// skin has none.
inline QS::RCPtr<QS::LControlDescriptor> ColumnDescriptor(QS::LControlFactory& factory, const QS::WString& name,
                                                          double x, double width)
{
    const QS::RCPtr<QS::LControlDescriptor>& listRCPtr =
        factory.FindControlDescriptor(QS::WString(QSW("listBox")), nullptr);
    if (!listRCPtr)
        return {};
    QS::RCPtr<QS::LControlDescriptor> columnRCPtr;
    factory.CloneControlDescriptor(columnRCPtr, listRCPtr,
                                   TestSupport::FixedLayout(x, kHeaderHeight, width, kColumnHeight), name);
    const int32_t bar = columnRCPtr->GetControlSkin()->FindChild(QS::WString(QSW("vBar")));
    if (bar >= 0) {
        QS::RCPtr<QS::LControlDescriptor> removed;
        columnRCPtr->RemoveChildAt(static_cast<uint32_t>(bar), removed);
    }
    return columnRCPtr;
}

inline QS::RCPtr<QS::LControlDescriptor> TableDescriptor(QS::LControlFactory& factory, const TableShape& shape = {},
                                                         const QS::WChar* name = QSW("table"))
{
    using TestSupport::ControlSpec;
    const double width = shape.columnWidth * static_cast<double>(shape.columns.size()) + kBarWidth;
    ControlSpec table(QSW("Framework.listbox2ColumnSortable"), name);
    table.Layout(TestSupport::FixedLayout(0, 0, width, kHeaderHeight + kColumnHeight))
        .Param(QSW("WANTS_TAB"), QSW("false"))
        .Looks({SkinLook(6)});
    for (size_t i = 0; i < shape.headers.size(); ++i) {
        ControlSpec header(QSW("Framework.Button"), QS::WString::Format(QSW("buttonColumnHeader%d"), shape.headers[i]).GetString());
        header.Layout(TestSupport::FixedLayout(shape.columnWidth * static_cast<double>(i), 0, shape.columnWidth,
                                               kHeaderHeight))
            .Text(QSW("LABEL"), QS::WString::Format(QSW("Column %d"), shape.headers[i]).GetString())
            .Looks({SkinLook(0), SkinLook(1), SkinLook(2), SkinLook(3), SkinLook(4), SkinLook(5), SkinLook(6),
                    SkinLook(7), SkinLook(8), SkinLook(9), SkinLook(10), SkinLook(11), SkinLook(12), SkinLook(13)});
        table.Child(header);
    }
    QS::RCPtr<QS::LControlDescriptor> tableRCPtr = table.Build();
    for (size_t i = 0; i < shape.columns.size(); ++i) {
        const QS::RCPtr<QS::LControlDescriptor> columnRCPtr =
            ColumnDescriptor(factory, QS::WString::Format(QSW("listboxNoScroll%d"), shape.columns[i]),
                             shape.columnWidth * static_cast<double>(i), shape.columnWidth);
        if (columnRCPtr)
            tableRCPtr->InsertChild(columnRCPtr);
    }
    const QS::RCPtr<QS::LControlDescriptor>& listRCPtr =
        factory.FindControlDescriptor(QS::WString(QSW("listBox")), nullptr);
    if (shape.bar && listRCPtr) {
        const int32_t bar = listRCPtr->GetControlSkin()->FindChild(QS::WString(QSW("vBar")));
        if (bar >= 0)
            tableRCPtr->AddChildCopy(*listRCPtr->GetControlSkin()->GetChildren()[static_cast<uint32_t>(bar)]);
    }
    return tableRCPtr;
}

// One cell per text, as a row for InsertRow (*Cells({...})).
inline QS::RCPtr<QS::ItemObjectArray> Cells(std::initializer_list<const char*> texts)
{
    QS::RCPtr<QS::ItemObjectArray> cellsRCPtr(new QS::ItemObjectArray);
    for (const char* text : texts)
        cellsRCPtr->Add(QS::CreateStringTag(QS::WString(text)));
    return cellsRCPtr;
}

} // namespace MultiColumnTesting
