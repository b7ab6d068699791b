// One line of a localisation spreadsheet against a header's locales, both from the
// input: the first byte gives the number of locale columns (0 to 7), one byte each picks
// its locale (repeats included), and the rest is the line as UTF-16LE, up to a NUL. A
// row parses exactly when it has five cells more than there are locales and names a
// control and a skin; then the entry holds a text for exactly the header's locales,
// under the identifier of its CONTROL and SKIN cells.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "QSFramework/SkinEditor/LocalizationSpreadsheet.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace QS;
using FuzzSupport::Check;
using View = std::basic_string_view<WChar>;

constexpr uint32_t kLocales[] = {9, 7, 1031, 12, 0, 65536, 0xFFFFFFFFu, 9};

std::vector<View> Cells(View line)
{
    std::vector<View> cells;
    for (size_t start = 0;;) {
        const size_t tab = line.find(u'\t', start);
        cells.push_back(line.substr(start, tab == View::npos ? View::npos : tab - start));
        if (tab == View::npos)
            return cells;
        start = tab + 1;
    }
}

View ViewOf(const WString& text) { return View(text.GetString(), static_cast<size_t>(text.GetLength())); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::Bytes in(data, size);
    Array<uint32_t> locales;
    std::set<uint32_t> distinct;
    for (uint8_t count = in.Byte() % 8; count > 0; --count) {
        locales.Add(in.Pick(kLocales));
        distinct.insert(locales[locales.GetCount() - 1]);
    }
    const size_t used = size < 1 + locales.GetCount() ? size : 1 + locales.GetCount();
    std::basic_string<WChar> units;
    // A line ends at a NUL, as the sheet's text does.
    for (size_t index = used; index + 1 < size && (data[index] != 0 || data[index + 1] != 0); index += 2)
        units.push_back(static_cast<WChar>(data[index] | data[index + 1] << 8));
    WString line;
    if (!units.empty())
        line.AssignN(units.data(), static_cast<uint32_t>(units.size()));

    RCPtr<LControlIdentifier> identifierRCPtr;
    LocalizationEntry entry;
    const Result result = ParseLocalizationRow(line, locales, identifierRCPtr, entry);

    // What the row has to be, found here the plain way.
    const std::vector<View> cells = Cells(units);
    View control;
    View controlName;
    if (cells.size() > 1) {
        control = cells[1];
        control.remove_prefix(std::min(control.find_first_not_of(u':'), control.size()));
        const size_t colon = control.find(u':');
        if (colon != View::npos)
            controlName = control.substr(colon + 1);
    }
    const bool parses = cells.size() == locales.GetCount() + 5 && !controlName.empty() && !cells[2].empty();

    if (!parses) {
        Check(result == QS_E_FAIL);
        return 0;
    }
    Check(result == QS_S_OK);
    Check(identifierRCPtr != nullptr);
    Check(ViewOf(identifierRCPtr->GetName()) == controlName);
    Check(ViewOf(identifierRCPtr->GetSkinName()) == cells[2]);
    Check(ViewOf(entry.stringId) == cells[3]);
    Check(entry.entry.texts.size() == distinct.size());
    for (uint32_t locale : distinct)
        Check(entry.entry.texts.count(locale) == 1);
    return 0;
}
