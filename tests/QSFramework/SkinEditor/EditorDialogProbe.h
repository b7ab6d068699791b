#pragma once
// Copies of the editor skin's dialog descriptors for the dialog tests: under a name of
// their own, built by a class the test gives (one that records what Initialize answered),
// and with one required child taken out or replaced by a control of another class, so a
// test sees what a dialog does with a layout it does not support.
//
//   AddEditorDescriptorCopy(u"dialogRenameSkin", u"dialogRenameSkinProbe",
//                           &QS::LControl::Create<ProbeDialog>, ChildEdit::ReplaceWithLabel,
//                           u"buttonOK", u"labelNewSkinName");
//   auto dialogRCPtr = QS::CreateModalEditorDialog<QS::LRenameSkinDlg>(window, QSW("dialogRenameSkinProbe"));
//
// The copy lives in the editor skin of the kit's application and goes with it.
#include <string>

#include <gtest/gtest.h>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/SkinEditor/SkinEditorSkin.h"
#include "tests/Support/TestText.h"

namespace EditorDialogProbe {

enum class ChildEdit { None, Remove, ReplaceWithLabel };

using TestSupport::Wide;

// The editor skin's top-level descriptor of that name; null (and a failure) without it.
inline QS::RCPtr<QS::LControlDescriptor> FindEditorDescriptor(std::u16string_view name)
{
    const QS::RCPtr<QS::LAppSkin>& skinRCPtr = QS::GetSkinEditorSkin();
    if (!skinRCPtr) {
        ADD_FAILURE() << "no editor skin";
        return nullptr;
    }
    const QS::RCPtrArray<QS::LControlDescriptor>& descriptors = skinRCPtr->GetDescriptors();
    for (uint32_t i = descriptors.GetCount(); i-- > 0;) {
        if (descriptors[i] && descriptors[i]->GetName().Equals(Wide(name)))
            return descriptors[i];
    }
    ADD_FAILURE() << "the editor skin has no descriptor of that name";
    return nullptr;
}

// A copy of the descriptor `sourceName` named `copyName`, added to the editor skin, whose
// dialog is built by `create`. `childName` is then removed, or replaced by a copy of the
// sibling `labelName` (a label) under its name.
inline QS::RCPtr<QS::LControlDescriptor> AddEditorDescriptorCopy(std::u16string_view sourceName,
                                                                 std::u16string_view copyName,
                                                                 QS::LControlFactory::CreateFunction create,
                                                                 ChildEdit edit, std::u16string_view childName,
                                                                 std::u16string_view labelName)
{
    const QS::RCPtr<QS::LControlDescriptor> sourceRCPtr = FindEditorDescriptor(sourceName);
    if (!sourceRCPtr)
        return nullptr;
    QS::RCPtr<QS::LControlDescriptor> copyRCPtr = sourceRCPtr->Clone(QS::WString());
    copyRCPtr->Rename(Wide(copyName));
    copyRCPtr->SetCreateFunction(create);
    const QS::RCPtr<QS::LSkinDescriptor>& controlSkinRCPtr = copyRCPtr->GetControlSkin();
    if (edit != ChildEdit::None && controlSkinRCPtr) {
        const int32_t index = controlSkinRCPtr->FindChild(Wide(childName));
        EXPECT_GE(index, 0) << "the layout has no child of that name";
        QS::RCPtr<QS::LControlDescriptor> removedRCPtr;
        if (index >= 0)
            copyRCPtr->RemoveChildAt(static_cast<uint32_t>(index), removedRCPtr);
        if (edit == ChildEdit::ReplaceWithLabel) {
            const int32_t labelIndex = controlSkinRCPtr->FindChild(Wide(labelName));
            EXPECT_GE(labelIndex, 0) << "the layout has no label of that name";
            if (labelIndex >= 0) {
                QS::RCPtr<QS::LControlDescriptor> impostorRCPtr =
                    controlSkinRCPtr->GetChildren()[static_cast<uint32_t>(labelIndex)]->Clone(QS::WString());
                impostorRCPtr->Rename(Wide(childName));
                copyRCPtr->InsertChild(impostorRCPtr);
            }
        }
    }
    QS::GetSkinEditorSkin()->GetDescriptors().Add(copyRCPtr);
    return copyRCPtr;
}

} // namespace EditorDialogProbe
