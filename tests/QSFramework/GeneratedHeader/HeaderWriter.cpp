// Writes the string-id header of a small application into <root>/GeneratedCode, as the
// skin editor's save does, for the compile test beside it. The ids are the ones that
// need care: dots, dashes, blanks, quotes, backslashes, a TAB, a non-ASCII letter and a
// leading digit. Exit code 0 when the header was written.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/JsonSkinStorageBackend.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/Controls/SkinUtils.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: StringTablesHeaderWriter <skin source folder>\n");
        return 2;
    }
    try {
        // A fresh folder each time, so the header is always newer than this program.
        std::filesystem::remove_all(argv[1]);
        QS::SkinUtils::SetSourceFolderForTests(QS::WString(argv[1]));

        QS::LStringTable::EntryMap entries;
        for (const char16_t* id : {u"LABEL", u"dotted.id", u"dash-id", u"Quote\"Inside", u"Back\\slash", u"with space",
                                   u"tab\tchar", u"caf\u00e9", u"3D"})
            entries[QS::WString(id)].texts[QS::LStringTable::kEnglishLocale] = u"text";
        QS::RCPtrArray<QS::LControlDescriptor> topLevel;
        QS::RCPtrArray<QS::LAppSkin> skins;
        skins.Add(QS::LAppSkin::Create(QS::AppSkinName(u"Main"), nullptr,
                                       QS::RCPtr<QS::LStringTable>(new QS::LStringTable(entries)), topLevel));
        const QS::RCPtr<QS::LApplicationDescriptor> applicationRCPtr =
            QS::LApplicationDescriptor::Create(u"Koldivant", skins);
        const QS::Result result = QS::JsonSkinStorageBackend::GenerateStringTablesHeader(applicationRCPtr);
        if (result != QS::QS_S_OK) {
            std::fprintf(stderr, "the header was not written: %d\n", result);
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
