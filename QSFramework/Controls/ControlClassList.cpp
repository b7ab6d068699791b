/*
 * Maintains the application's list of control classes as a file in its skins folder and generates
 * a registration header from it. An export reads the old file, puts the descriptors' names into
 * that file's order, carries over or derives the classes for them, and writes the list anew. The
 * header is built from the file and not from the descriptors, so new classes reach it after the
 * list has been written. Failures leave their reason in one shared string, which the load and
 * write calls clear at their start; a caller has to fetch it before the next such call.
 */
#include <exception>
#include <string>
#include <string_view>

#include "QSFramework/ControlBase/GeneratedCodeText.h"
#include "QSFramework/ControlBase/SkinDescriptor.h"
#include "QSFramework/Controls/ControlClassListText.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Notification/NoDestructor.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {

namespace {

constexpr const WChar* kClassListName = QSW("Application.classes");
constexpr const WChar* kRegistrationsName = QSW("ControlClassRegistrations.h");
// Classes of the framework's own controls: the application registers none of them.
constexpr const WChar* kFrameworkPrefix = QSW("Framework.");

WString& LastGeneratorError()
{
    // Never destroyed: the export may report after other statics are gone.
    static Detail::NoDestructor<WString> error;
    return *error;
}

WString Wide(std::string_view utf8)
{
    WString text;
    // A reason is shown to a person: what converts is better than nothing.
    static_cast<void>(text.AssignUtf8(utf8.data(), static_cast<int32_t>(utf8.size())));
    return text;
}

// Stores "what: reason", or just "what" when the reason is empty, in place of the previous error.
void Fail(const WString& what, std::string_view reason)
{
    WString text = what;
    if (!reason.empty()) {
        text.Append(WString(QSW(": ")));
        text.Append(Wide(reason));
    }
    SkinUtils::SetLastGeneratorError(text);
}

WString Quoted(const WString& path)
{
    WString text(QSW("\""));
    text.Append(path);
    text.AppendChar(QSW('"'));
    return text;
}

WString ClassListPath()
{
    return SkinUtils::JoinPath(SkinUtils::GetAppSkinsFolder(), WString(kClassListName));
}

// Missing and Broken are kept apart because an export may start a new list in the first case but
// has to leave the file alone in the second.
enum class ListState { Read, Missing, Broken };

// The class list as the file holds it. Missing when there is no file; Broken, with the
// reason kept, when there is one that cannot be opened, read or parsed.
ListState ReadClassList(Array<SkinUtils::ControlClassInfo>& list, Result& openResult)
{
    list.RemoveAll();
    const WString folder = SkinUtils::GetAppSkinsFolder();
    const WString path = ClassListPath();
    File file;
    openResult = file.Open(folder, WString(kClassListName), 0);
    if (Failed(openResult)) {
        // Existence is tested after the failed open, so a file that is there but cannot be opened
        // counts as Broken and is not replaced.
        if (!File::PathExists(path))
            return ListState::Missing;
        Fail(WString(QSW("Cannot open the class list ")).Concat(Quoted(path)), {});
        return ListState::Broken;
    }
    const int32_t length = file.GetLength();
    std::string bytes(static_cast<size_t>(length), '\0');
    // An empty file skips the read, passes the length check as 0 == 0, and leaves the verdict to
    // the parser.
    const int32_t read = length > 0 ? file.Read(bytes.data(), length, 0) : 0;
    file.Close();
    // A short read is refused, since a truncated list might still parse and lose entries.
    if (read != length) {
        Fail(WString(QSW("Cannot read the class list ")).Concat(Quoted(path)), {});
        return ListState::Broken;
    }
    std::string reason;
    if (Failed(ControlClassListText::Parse(bytes, list, reason))) {
        Fail(WString(QSW("The class list ")).Concat(Quoted(path)).Concat(WString(QSW(" is not valid"))), reason);
        return ListState::Broken;
    }
    return ListState::Read;
}

// True tells the caller to stop; the reason is already stored.
bool NoSourceFolder()
{
    if (SkinUtils::HasSourceFolder())
        return false;
    // The paths would hang off the file system's root.
    SkinUtils::SetLastGeneratorError(WString(QSW("No skin source folder is set")));
    return true;
}

bool MakeFolder(const WString& folder)
{
    if (Succeeded(File::CreateDirectories(folder)))
        return true;
    Fail(WString(QSW("Cannot create the folder ")).Concat(Quoted(folder)), {});
    return false;
}

// The base class for a class the list does not know, by the first word its name holds.
const WChar* DerivedBaseClass(const WString& className)
{
    struct Rule {
        const WChar* word;
        const WChar* baseClass;
    };
    // The order of the rules decides, not the order of the words in the name: "ViewPanel" gets
    // LPanel because "Panel" is tested before "View".
    static constexpr Rule kRules[] = {
        {QSW("Dialog"), QSW("LDialog")},
        {QSW("Panel"), QSW("LPanel")},
        {QSW("View"), QSW("LScrollView")},
        {QSW("TabControl"), QSW("LTabControl")},
    };
    for (const Rule& rule : kRules)
        if (className.Find(WString(rule.word)) >= 0)
            return rule.baseClass;
    return QSW("LControl");
}

} // namespace

WString SkinUtils::GetLastGeneratorError()
{
    return LastGeneratorError();
}

void SkinUtils::SetLastGeneratorError(const WString& reason)
{
    LastGeneratorError() = reason;
}

Result SkinUtils::LoadControlClassList(Array<ControlClassInfo>& list)
{
    list.RemoveAll();
    SetLastGeneratorError(WString());
    if (NoSourceFolder())
        return QS_E_FAIL;
    try {
        Result openResult = QS_S_OK;
        switch (ReadClassList(list, openResult)) {
        case ListState::Read:
            return openResult;
        case ListState::Missing:
            // The list is empty here, and the caller gets the code of the failed open instead of
            // the general QS_E_FAIL.
            Fail(WString(QSW("There is no class list ")).Concat(Quoted(ClassListPath())), {});
            return openResult;
        case ListState::Broken:
            // ReadClassList has already stored the reason.
            break;
        }
    } catch (const std::exception& failure) {
        Fail(WString(QSW("Cannot read the class list ")).Concat(Quoted(ClassListPath())), failure.what());
    }
    // Reached after a Broken list or an exception: entries parsed before the failure are not
    // handed out.
    list.RemoveAll();
    return QS_E_FAIL;
}

Result SkinUtils::WriteControlClassList()
{
    SetLastGeneratorError(WString());
    if (NoSourceFolder())
        return QS_E_FAIL;
    try {
        Array<ControlClassInfo> existing;
        Result openResult = QS_S_OK;
        // A list that is there but does not read is the developers' work: replacing it
        // would lose it.
        if (ReadClassList(existing, openResult) == ListState::Broken)
            return QS_E_FAIL;

        Array<WString> names;
        LSkinDescriptor::GetAllNames(names);
        // Names the old list knows come first, in its order, so a rewrite does not shuffle the
        // file; new names follow.
        OrderClassNames(existing, names);
        const WString frameworkPrefix(kFrameworkPrefix);
        // Built from the descriptors' names, so an old entry whose name no descriptor carries
        // drops out of the file.
        Array<ControlClassInfo> entries;
        for (uint32_t i = 0; i < names.GetCount(); ++i) {
            if (names[i].StartsWith(frameworkPrefix))
                continue;
            ControlClassInfo info;
            GetControlClassInfo(names[i], existing, info);
            entries.Add(info);
        }

        std::string text;
        std::string reason;
        // Formatting comes before the disk is touched, so a failure here leaves the old file as it
        // was.
        if (Failed(ControlClassListText::Format(entries, text, reason))) {
            Fail(QSW("Cannot write the class list"), reason);
            return QS_E_FAIL;
        }
        if (!MakeFolder(GetAppSkinsFolder()))
            return QS_E_FAIL;
        WString writeReason;
        // Rewritten at every export, equal or not.
        if (Failed(WriteGeneratedFile(ClassListPath(), text, false, writeReason))) {
            SetLastGeneratorError(writeReason);
            return QS_E_FAIL;
        }
        return QS_S_OK;
    } catch (const std::exception& failure) {
        Fail(QSW("Cannot write the class list"), failure.what());
        return QS_E_FAIL;
    }
}

Result SkinUtils::WriteControlClassRegistrations()
{
    SetLastGeneratorError(WString());
    if (NoSourceFolder())
        return QS_E_FAIL;
    try {
        Array<ControlClassInfo> list;
        // A missing list ends the call with the code of the failed open, and the reason stored by
        // the load stays in place.
        const Result loaded = LoadControlClassList(list);
        if (Failed(loaded))
            return loaded;

        std::string text;
        std::string reason;
        if (Failed(ControlClassListText::FormatRegistrations(list, text, reason))) {
            Fail(QSW("Cannot write the control class registrations"), reason);
            return QS_E_FAIL;
        }
        const WString folder = GetGeneratedCodeFolder();
        if (!MakeFolder(folder))
            return QS_E_FAIL;
        WString writeReason;
        // An unchanged header keeps its time stamp, so the application's build does not
        // rerun for an export that changed no class.
        const Result written = WriteGeneratedFile(JoinPath(folder, WString(kRegistrationsName)), text, true, writeReason);
        if (Failed(written))
            SetLastGeneratorError(writeReason);
        return written;
    } catch (const std::exception& failure) {
        Fail(QSW("Cannot write the control class registrations"), failure.what());
        return QS_E_FAIL;
    }
}

// Fills in the classes for one name: those of the first entry in the existing list with that name,
// otherwise derived ones.
void SkinUtils::GetControlClassInfo(const WString& className, const Array<ControlClassInfo>& existing,
                                    ControlClassInfo& info)
{
    info.name = className.ToUtf8();
    info.implementingClass.Clear();
    info.baseClass.Clear();
    for (uint32_t i = 0; i < existing.GetCount(); ++i) {
        if (existing[i].name == info.name) {
            info.implementingClass = existing[i].implementingClass;
            info.baseClass = existing[i].baseClass;
            break;
        }
    }
    // An entry without an implementing class counts as unknown, and its base class is derived anew
    // as well. With an implementing class the entry is taken as it stands, even if its base class
    // is empty.
    if (!info.implementingClass.IsEmpty())
        return;
    NString prefixed("L");
    prefixed.Append(info.name);
    // For example, "My.SliderPanel" becomes "LMy.SliderPanel" and then the identifier
    // "LMy_SliderPanel", with LPanel as base class.
    info.implementingClass = MakeIdentifier(prefixed);
    info.baseClass = WString(DerivedBaseClass(className)).ToUtf8();
}

// Turns a text into a C++ identifier byte by byte, so a character of two UTF-8 bytes becomes two
// underscores.
NString SkinUtils::MakeIdentifier(const NString& text)
{
    std::string identifier(text.GetString(), static_cast<size_t>(text.GetLength()));
    for (char& c : identifier) {
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!kept)
            c = '_';
    }
    // An identifier may not be empty or start with a digit: "" gives "_" and "3D" gives "_3D".
    if (identifier.empty() || (identifier.front() >= '0' && identifier.front() <= '9'))
        identifier.insert(identifier.begin(), '_');
    NString result;
    result.AssignN(identifier.data(), static_cast<uint32_t>(identifier.size()));
    return result;
}

// Reorders the names in place. Those before position are settled, in the order of the existing
// list. With C, A in that list and A, B, C as names, C moves to the front, giving C, A, B; A
// already lies at position 1 and stays; B, unknown to the list, ends up last.
void SkinUtils::OrderClassNames(const Array<ControlClassInfo>& existing, Array<WString>& names)
{
    uint32_t position = 0;
    for (uint32_t i = 0; i < existing.GetCount(); ++i) {
        WString wanted;
        // A name that does not convert matches no name of a descriptor.
        if (Failed(wanted.AssignUtf8(existing[i].name.GetString(), existing[i].name.GetLength())))
            continue;
        // The search starts at position, which leaves the settled names alone; a listed name that
        // is not found does not advance it.
        for (uint32_t q = position; q < names.GetCount(); ++q) {
            if (!names[q].Equals(wanted))
                continue;
            if (q != position) {
                WString moved;
                names.RemoveItem(q, moved);
                names.InsertAt(position, moved);
            }
            ++position;
            break;
        }
    }
}

} // namespace QS
