// XML string-table and skin documents: the first byte picks the kind, the rest is the
// document. Whatever a document holds, the load ends with a result, and the same
// storage then still loads a good string-table document and a good skin document.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <unistd.h>

#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"
#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"
#include "fuzz/FuzzRoots.h"

namespace {

// Aborting ends the process, which libFuzzer reports as a crash with the input that led to it;
// unlike assert, it also works when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Holds the paths of the two files, not their text.
struct GoodDocuments {
    QS::WString strings;
    QS::WString skins;
};

// The files are written on the first call only. Later inputs in the same process load them again
// from the returned paths, so they must stay in place and unchanged between runs.
const GoodDocuments& Good()
{
    static const GoodDocuments documents = [] {
        const std::filesystem::path folder = FuzzSupport::ProcessRoot("koldivant-fuzz-xml-skins");
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before any load can open the file.
        std::ofstream(folder / "Strings.xml", std::ios::binary)
            << R"(<S><StringTable ID="FuzzApp|probe"><String ID="LABEL"><Locale LCID="9">probe</Locale></String>
               </StringTable></S>)";
        // The inner skin lists b before a on purpose: CheckGoodLoadsStillWork expects a first, so
        // a load that merely kept document order would fail there.
        std::ofstream(folder / "Skins.xml", std::ios::binary)
            << R"(<D><Skins><Skin Name="Probe"><SubControl Class="Framework.Panel" Name="probe" LayoutOrder="2">
               <Skin Name="Probe"><SubControl Class="Framework.Label" Name="b"/><SubControl Class="Framework.Label"
               Name="a"/></Skin></SubControl></Skin></Skins></D>)";
        return GoodDocuments{QS::WString((folder / "Strings.xml").string().c_str()),
                             QS::WString((folder / "Skins.xml").string().c_str())};
    }();
    return documents;
}

void CheckGoodLoadsStillWork(QS::XmlSkinStorageBackend& backend)
{
    Check(backend.LoadStringTableSource(Good().strings) == QS::QS_S_OK);
    // The two halves of the key are the table's ID, "FuzzApp|probe", split at the bar.
    const auto table = backend.GetStringTables().find(QS::StringTableKey{QS::WString(QSW("FuzzApp")), QS::WString(QSW("probe"))});
    Check(table != backend.GetStringTables().end() && table->second);
    QS::WString label;
    Check(table->second->GetString(QSW("LABEL"), label));

    // The fuzzed document may already have added skins, so the count is taken first. If it left 3,
    // the good skin must make it 4 and stand at index 3.
    const uint32_t before = backend.GetSkins().GetCount();
    Check(backend.LoadSkins(Good().skins) == QS::QS_S_OK);
    Check(backend.GetSkins().GetCount() == before + 1);
    const QS::LControlDescriptor& skin = *backend.GetSkins()[before];
    Check(skin.GetControlSkin() && skin.GetControlSkin()->GetChildren().GetCount() == 1);
    const QS::LControlDescriptor& probe = *skin.GetControlSkin()->GetChildren()[0];
    Check(probe.GetName().Equals(QSW("probe")) && probe.GetControlSkin());
    const QS::ControlDescriptorList& children = probe.GetControlSkin()->GetChildren();
    Check(children.GetCount() == 2 && children[0]->GetName().Equals(QSW("a")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no kind to pick, and size - 1 would wrap around.
    if (size == 0)
        return 0;
    const std::span<const uint8_t> document(data + 1, size - 1);
    QS::XmlSkinStorageBackend backend(QS::WString(QSW("FuzzApp")));
    backend.SetFolder(QS::WString(QSW("::")));
    if (data[0] % 2 == 0) {
        // A good string-table load puts the storage into string-table mode first.
        Check(backend.LoadStringTableSource(Good().strings) == QS::QS_S_OK);
    }
    const QS::Result result = backend.Parse(document);
    Check(result == QS::QS_S_OK || result == QS::QS_E_FAIL);
    // A refused document must also leave an error text.
    Check(result == QS::QS_S_OK || !backend.GetParseErrorText().IsEmpty());
    CheckGoodLoadsStillWork(backend);
    return 0;
}
