// The source skeletons the export writes last: a header and a source per application
// class the skins use, filled in from the developers' two templates, and the header that
// includes them all.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/File.h"
#include "QSFramework/Application/FrameworkApp.h"
#include "QSFramework/ControlBase/ApplicationDescriptor.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/ControlFactory.h"
#include "QSFramework/ControlBase/GeneratedCodeText.h"
#include "QSFramework/ControlBase/JsonSkinDocuments.h"
#include "QSFramework/Controls/SkinUtils.h"
#include "QSFramework/Utilities/Storage/File.h"
#include "QSFramework/Utilities/Storage/StringArray.h"

namespace QS {

namespace {

// Turns the list of control classes into C++ starting files by filling the placeholders of two
// templates, then writes a header that includes the listed classes' headers.
// GenerateSkeletonSources drives the run: it loads the list, collects the descriptors that use
// each class from the application's skins, and has WriteOneSkeleton gather the children, make the
// text and write the file, source before header. A failure leaves its reason in the last generator
// error, a single slot that the next failure overwrites, so the run copies each reason into its
// own report at once.
constexpr const WChar* kSkeletonFolderName = QSW("SkeletonSources");
constexpr const WChar* kTemplatesFolderName = QSW("SkeletonTemplates");
constexpr const WChar* kHeaderTemplateName = QSW("HeaderTemplate.h");
constexpr const WChar* kSourceTemplateName = QSW("SourceTemplate.cpp");
constexpr const WChar* kAppControlsHeaderName = QSW("AppControls_pch.h");
constexpr const WChar* kClassListName = QSW("Application.classes");

// The template line that includes the base class's header; a framework base class has
// none of its own, so this exact line goes.
constexpr std::string_view kBaseIncludeLine = "#include \"$BaseNameNoL$.h\"\n";

std::string StdOf(const NString& text)
{
    // The length is passed along, so a NUL inside the text does not cut the copy short.
    return std::string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

NString NStringOf(std::string_view text)
{
    NString result;
    result.AssignN(text.data(), static_cast<uint32_t>(text.size()));
    return result;
}

std::string Utf8Of(const WString& text)
{
    return StdOf(text.ToUtf8());
}

WString WStringOf(const std::string& utf8)
{
    // c_str() hands over no length, so anything after a NUL in the text is lost here, unlike in
    // StdOf and NStringOf.
    return WString(utf8.c_str());
}

// A name quoted for a report, its control characters made visible.
std::string Quoted(std::string_view name)
{
    return "\"" + CppStringLiteralBody(name) + "\"";
}

std::string WithoutFirst(const std::string& name)
{
    // Drops the first character whatever it is: "LKnob" gives "Knob". For class and base names
    // IsSkeletonEligible has to pass first, so that the dropped letter is the "L". An empty name
    // stays empty, because substr(1) on it would throw.
    return name.empty() ? std::string() : name.substr(1);
}

std::string UpperCased(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsFrameworkClass(const std::string& className, const StringArrayT<WChar, char>& frameworkClasses)
{
    // An exact, case-sensitive comparison against each entry in turn. An empty list makes every
    // class count as an application class.
    for (uint32_t i = 0; i < frameworkClasses.GetCount(); ++i)
        if (Utf8Of(frameworkClasses[i]) == className)
            return true;
    return false;
}

// The running application's framework classes; none without an application.
StringArrayT<WChar, char> FrameworkClassesOfApp()
{
    if (const LFrameworkApp* app = LFrameworkApp::GetInstance())
        return app->GetFrameworkClassNames();
    // With this empty list the base include line stays in every header skeleton, and no class is
    // held back as a framework class.
    return StringArrayT<WChar, char>();
}

RCPtr<LApplicationDescriptor> ApplicationDescriptorOfApp()
{
    const LFrameworkApp* app = LFrameworkApp::GetInstance();
    // A null result is an expected outcome: GenerateSkeletonSources then finds no descriptors,
    // writes no class skeletons and goes on to the AppControls header.
    if (app == nullptr || !app->GetControlFactory())
        return RCPtr<LApplicationDescriptor>();
    return app->GetControlFactory()->GetApplicationDescriptor();
}

// A text under replacement: pieces of the template, still searched, and pieces that a
// replacement brought in, never searched again. A replaced placeholder stays a border
// even when its replacement is empty, so the template text on either side of it never
// joins into a placeholder that the template did not hold.
class PlaceholderText {
public:
    explicit PlaceholderText(std::string templateText) { mPieces.push_back(Piece{std::move(templateText), false}); }

    void Replace(std::string_view placeholder, std::string_view value)
    {
        // The pieces are rebuilt into a new list in their old order. With the template "a$X$b",
        // replacing "$X$" by "1" turns one piece into three: "a" (searched later), "1" (inserted)
        // and "b" (searched later). The placeholder must not be empty, since find would then match
        // at the same place for ever; ReplaceAll checks this for its callers, and the other calls
        // pass literals.
        std::vector<Piece> replaced;
        for (Piece& piece : mPieces) {
            // Inserted pieces pass through unsearched, so a value that happens to contain
            // "$ClassName$" comes out exactly as it was given.
            if (piece.inserted) {
                replaced.push_back(std::move(piece));
                continue;
            }
            // A view into the old piece, which stays valid because this branch copies from the
            // piece and never moves it, and mPieces is not touched until the loop is done.
            const std::string_view text(piece.text);
            size_t from = 0;
            for (size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
                replaced.push_back(Piece{std::string(text.substr(from, at - from)), false});
                replaced.push_back(Piece{std::string(value), true});
                // The search resumes behind the placeholder, so matches never overlap. In "$A$B$",
                // replacing "$A$" leaves "B$", and "$B$" is no longer found.
                from = at + placeholder.size();
            }
            // The tail is added even when it is empty, and it is the whole piece when nothing
            // matched.
            replaced.push_back(Piece{std::string(text.substr(from)), false});
        }
        mPieces = std::move(replaced);
    }

    std::string Join() const
    {
        std::string text;
        for (const Piece& piece : mPieces)
            text += piece.text;
        return text;
    }

private:
    struct Piece {
        std::string text;
        bool inserted = false;
    };

    std::vector<Piece> mPieces;
};

// The member name of a child: its name as an identifier, the first letter upper-cased.
std::string MemberOf(const NString& childName)
{
    // The header and the source both take their member and handler names from here, which keeps a
    // declaration and its definition in step. An identifier "volume" becomes "Volume", giving
    // mVolumeRCPtr and OnVolumeNotification.
    std::string member = StdOf(SkinUtils::MakeIdentifier(childName));
    if (member.empty())
        member = "_";
    member[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(member[0])));
    return member;
}

// Refuses what cannot go into a skeleton unchanged: the class and base names become file
// names and code, a child's implementing class a template argument and, without its
// first letter, the start of an identifier.
bool CheckSkeletonNames(const SkinUtils::ControlClassInfo& entry, const Array<SkinUtils::SkeletonChild>& children,
                        std::string& reason)
{
    const std::string name = StdOf(entry.name);
    // The class itself is checked before its children, so an entry that is not eligible yields its
    // reason even with an empty child list. GenerateSkeletonSources relies on that to word its
    // report.
    if (!SkinUtils::IsSkeletonEligible(entry)) {
        reason = "class " + Quoted(name) + ": implementing class " + Quoted(StdOf(entry.implementingClass)) +
                 " or base class " + Quoted(StdOf(entry.baseClass)) +
                 " is not a single identifier beginning with \"L\"; no skeleton written";
        return false;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const std::string implementing = StdOf(children[i].implementingClass);
        // Both forms appear in the generated code: the full name in RCPtr<class ...> and the
        // shortened one in ...RCPtr::Downcast. "L9Box" is an identifier, but "9BoxRCPtr" begins
        // with a digit, so the second test is needed as well. One bad child refuses the whole
        // class.
        if (!IsCppIdentifier(implementing) || !IsCppIdentifier(WithoutFirst(implementing) + "RCPtr")) {
            reason = "class " + Quoted(name) + ": child " + Quoted(StdOf(children[i].name)) +
                     " has the implementing class " + Quoted(implementing) +
                     ", which cannot stand in the skeleton as code; no skeleton written";
            return false;
        }
    }
    return true;
}

bool CheckTemplate(const NString& templateText, const SkinUtils::ControlClassInfo& entry, const char* which,
                   std::string& reason)
{
    // LoadTemplate answers an empty text both for an unreadable file and for an empty one, so the
    // reason has to name both cases.
    if (!templateText.IsEmpty())
        return true;
    reason = "class " + Quoted(StdOf(entry.name)) + ": the " + which +
             " template is missing or empty; no skeleton file of it written";
    return false;
}

// A template file read whole, up to a first NUL byte; empty when it cannot be read.
NString LoadTemplate(const WChar* fileName)
{
    // Without a source folder there is no path to build; the empty text then reaches CheckTemplate
    // as a missing template.
    if (!SkinUtils::HasSourceFolder())
        return NString();
    WString folder = SkinUtils::JoinPath(SkinUtils::GetSourceFolder(), WString(SkinDocumentNames::kSharedComponentsFolder));
    folder = SkinUtils::JoinPath(folder, WString(kTemplatesFolderName));
    const std::string path = Utf8Of(SkinUtils::JoinPath(folder, WString(fileName)));

    const int descriptor = Platform::OpenFile(path, Platform::FileOpenMode{});
    if (descriptor < 0)
        return NString();
    std::string bytes;
    char buffer[4096];
    bool failed = false;
    for (;;) {
        // A read may return fewer bytes than asked for, so the loop runs until 0 (the end) or a
        // negative result (a failure). Both leave through the break, so the descriptor is closed
        // in either case.
        const int64_t read = Platform::ReadFile(descriptor, buffer, sizeof(buffer));
        if (read < 0)
            failed = true;
        if (read <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(read));
    }
    Platform::CloseFile(descriptor);
    // The bytes read before a failure are thrown away, since half a template would otherwise be
    // filled in and written as if it were whole.
    if (failed)
        return NString();
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return NStringOf(bytes);
}

Result BytesWritten(size_t size)
{
    // The size is handed back as a Result, so it is capped to stay a positive 32-bit number:
    // 3,000,000,000 bytes are reported as 2,147,483,647.
    return static_cast<Result>(std::min<size_t>(size, INT32_MAX));
}

// Writes one skeleton file of the class; the file name is the implementing class without
// its "L", which eligibility keeps a plain name inside the folder.
Result WriteSkeletonFile(const WString& folder, const SkinUtils::ControlClassInfo& entry, const char* extension,
                         const NString& text)
{
    // For the implementing class "LVolumeKnob" and ".cpp" this gives "VolumeKnob.cpp". The header
    // skeleton's includes and the AppControls header shorten names the same way, so a change here
    // has to be made there too.
    const std::string fileName = WithoutFirst(StdOf(entry.implementingClass)) + extension;
    WString reason;
    if (Failed(WriteGeneratedFile(SkinUtils::JoinPath(folder, WStringOf(fileName)),
                                  std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())), false,
                                  reason))) {
        // The message names the class and the file in front of the writer's own reason, because
        // the run's report puts the failures of many classes together.
        SkinUtils::SetLastGeneratorError(WStringOf("class " + Quoted(StdOf(entry.name)) + ": " + fileName + ": ") +
                                         reason);
        return QS_E_FAIL;
    }
    return BytesWritten(static_cast<size_t>(text.GetLength()));
}

void CollectFrom(const RCPtr<LControlDescriptor>& descriptorRCPtr, const WString& className,
                 RCPtrArray<LControlDescriptor>& descriptors, std::vector<const LSkinDescriptor*>& path)
{
    if (!descriptorRCPtr)
        return;
    // A match ends this branch: the skin of a matching control is not searched for further uses of
    // the class inside it.
    if (descriptorRCPtr->GetClassName().Equals(className)) {
        descriptors.Add(descriptorRCPtr);
        return;
    }
    const RCPtr<LSkinDescriptor>& skinRCPtr = descriptorRCPtr->GetControlSkin();
    // A skin that places a control of its own skin would lead round for ever.
    if (!skinRCPtr || std::find(path.begin(), path.end(), skinRCPtr.Get()) != path.end())
        return;
    // The path holds only the skins between the start and this point, not every skin seen so far.
    // Two sibling controls with the same skin are therefore both searched, and a descriptor can be
    // collected more than once. Each push needs its pop below, or the second sibling would be
    // taken for a cycle.
    path.push_back(skinRCPtr.Get());
    const ControlDescriptorList& children = skinRCPtr->GetChildren();
    for (uint32_t i = 0; i < children.GetCount(); ++i)
        CollectFrom(children[i], className, descriptors, path);
    path.pop_back();
}

void AppendReport(WString& report, const WString& reason)
{
    // An empty reason adds nothing, not even a line break, so the report stays empty exactly when
    // no reason was given.
    if (reason.IsEmpty())
        return;
    if (!report.IsEmpty())
        report.AppendChar(static_cast<WChar>('\n'));
    report.Append(reason);
}

} // namespace

bool SkinUtils::IsSkeletonEligible(const ControlClassInfo& entry)
{
    // Both names must pass, since both are written into code and, without their first letter, into
    // file names or include lines. The writers, the AppControls header and the main loop all ask
    // here, so they agree on which classes count.
    return IsGeneratedClassName(StdOf(entry.implementingClass)) && IsGeneratedClassName(StdOf(entry.baseClass));
}

void SkinUtils::CollectControlDescriptors(const RCPtr<LControlDescriptor>& descriptorRCPtr, const WString& className,
                                          RCPtrArray<LControlDescriptor>& descriptors)
{
    // The path starts empty for each top-level descriptor, so cycle detection never carries over
    // from one search to the next, while the results add up in the caller's array.
    std::vector<const LSkinDescriptor*> path;
    CollectFrom(descriptorRCPtr, className, descriptors, path);
}

void SkinUtils::GetSkeletonChildren(const RCPtrArray<LControlDescriptor>& descriptors,
                                    const Array<ControlClassInfo>& list, Array<SkeletonChild>& children)
{
    children.RemoveAll();
    // Only the first collected descriptor is consulted: if a class appears with several skins, the
    // children of the first one found shape its skeleton. Without that descriptor or its skin the
    // list is left empty, and the skeleton is made without children.
    if (descriptors.GetCount() == 0 || !descriptors[0] || !descriptors[0]->GetControlSkin())
        return;
    const ControlDescriptorList& skinChildren = descriptors[0]->GetControlSkin()->GetChildren();
    for (uint32_t i = 0; i < skinChildren.GetCount(); ++i) {
        const RCPtr<LControlDescriptor>& childRCPtr = skinChildren[i];
        // Empty slots are left out, so an index in the result need not equal the index in the
        // skin.
        if (!childRCPtr)
            continue;
        ControlClassInfo info;
        GetControlClassInfo(childRCPtr->GetClassName(), list, info);
        // The child keeps its own name, needed for the GetChild lookup, next to the C++ class that
        // the class list gives for its control class.
        children.Add(SkeletonChild{childRCPtr->GetName().ToUtf8(), info.implementingClass});
    }
}

NString SkinUtils::LoadHeaderTemplate()
{
    return LoadTemplate(kHeaderTemplateName);
}

NString SkinUtils::LoadSourceTemplate()
{
    return LoadTemplate(kSourceTemplateName);
}

void SkinUtils::ReplaceAll(NString& text, const NString& search, const NString& replacement)
{
    // An empty search text would match everywhere without moving forward, and Replace would never
    // end.
    if (search.IsEmpty())
        return;
    // One pass only: replacing "a" by "aa" in "a" gives "aa", because the inserted text is not
    // searched again.
    PlaceholderText replaced(StdOf(text));
    replaced.Replace(StdOf(search), StdOf(replacement));
    text = NStringOf(replaced.Join());
}

Result SkinUtils::MakeHeaderSkeletonText(const NString& templateText, const ControlClassInfo& entry,
                                         const Array<SkeletonChild>& children,
                                         const StringArrayT<WChar, char>& frameworkClasses, NString& text,
                                         WString& reason)
{
    std::string why;
    // The template is checked first and the first fault ends the check, so one reason is reported
    // at a time. On failure the text is left as the caller passed it.
    if (!CheckTemplate(templateText, entry, "header", why) || !CheckSkeletonNames(entry, children, why)) {
        reason = WStringOf(why);
        return QS_E_FAIL;
    }
    const std::string className = StdOf(entry.implementingClass);
    const std::string baseName = StdOf(entry.baseClass);

    NString source = templateText;
    // This must come before the placeholders are filled in, because the line being looked for
    // still contains "$BaseNameNoL$". For an application base class the line stays and becomes the
    // include of that class's header.
    if (IsFrameworkClass(baseName, frameworkClasses))
        ReplaceAll(source, NStringOf(kBaseIncludeLine), NString());

    PlaceholderText result(StdOf(source));
    // For "LVolumeKnob" the three forms are "VOLUMEKNOB", "VolumeKnob" and "LVolumeKnob". The
    // closing "$" is part of each placeholder, so "$ClassName$" does not match the beginning of
    // "$ClassNameNoL$".
    result.Replace("$CLASSNAMENOLTOUPPER$", UpperCased(WithoutFirst(className)));
    result.Replace("$ClassNameNoL$", WithoutFirst(className));
    result.Replace("$ClassName$", className);
    result.Replace("$BaseNameNoL$", WithoutFirst(baseName));
    result.Replace("$BaseName$", baseName);

    std::string declarations;
    std::string handlerDeclarations;
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        // A child "volume" implemented by "LSlider" gives the member RCPtr<class LSlider>
        // mVolumeRCPtr and the declaration of OnVolumeNotification. With no children both
        // placeholders are replaced by nothing.
        const std::string member = MemberOf(children[i].name);
        declarations += "\tRCPtr<class " + StdOf(children[i].implementingClass) + ">\t\t\t\tm" + member + "RCPtr;\n";
        handlerDeclarations += "\tNHRESULT On" + member +
                               "Notification(const NotificationDistributorRCPtr & distributorRCPtr, const "
                               "ConstNotificationRCPtr & notificationRCPtr);\n";
    }
    result.Replace("$ChildrenDeclarations$", declarations);
    result.Replace("$ChildrenNotificationDeclarations$", handlerDeclarations);

    text = NStringOf(result.Join());
    return QS_S_OK;
}

Result SkinUtils::MakeSourceSkeletonText(const NString& templateText, const ControlClassInfo& entry,
                                         const Array<SkeletonChild>& children, NString& text, WString& reason)
{
    std::string why;
    if (!CheckTemplate(templateText, entry, "source", why) || !CheckSkeletonNames(entry, children, why)) {
        reason = WStringOf(why);
        return QS_E_FAIL;
    }
    const std::string className = StdOf(entry.implementingClass);

    PlaceholderText result(StdOf(templateText));
    // Only the class's own names are filled in here; a base name placeholder in the source
    // template would stay as it is written.
    result.Replace("$ClassNameNoL$", WithoutFirst(className));
    result.Replace("$ClassName$", className);

    std::string bindings;
    std::string registrations;
    std::string bodies;
    for (uint32_t i = 0; i < children.GetCount(); ++i) {
        const std::string member = MemberOf(children[i].name);
        const std::string variable = "m" + member + "RCPtr";
        const std::string handler = "On" + member + "Notification";
        const std::string shortClass = WithoutFirst(StdOf(children[i].implementingClass));
        // The lookup uses the child's name as the skin gives it, not the identifier made from it,
        // and escapes it for the string literal. A child "volume" of "LSlider" gives mVolumeRCPtr
        // = SliderRCPtr::Downcast(GetChild(_T("volume"))).
        bindings += "\t\tTHROW_IF_NULL(" + variable + " = " + shortClass + "RCPtr::Downcast(GetChild(_T(\"" +
                    CppStringLiteralBody(StdOf(children[i].name)) + "\"))), \"Child Control Not Found\");\n";
        // The generated line registers the handler for this one child and for NID_VALUE_CHANGE
        // alone; other notifications need registrations added by hand.
        registrations += "\t\tVERIFY_SUCCEEDED(mNotificationHandlerRCPtr->RegisterForNotification(&" + className +
                         "::" + handler + ", " + variable + ", NID_VALUE_CHANGE)); \n";
        // The generated body only forwards to the base, so a fresh skeleton handles nothing itself
        // until its handlers are filled in. Its name and parameters have to match the declaration
        // made in MakeHeaderSkeletonText.
        bodies += "NHRESULT " + className + "::" + handler +
                  "(const NotificationDistributorRCPtr & distributorRCPtr, const ConstNotificationRCPtr & "
                  "notificationRCPtr)\n{\n\treturn NH_FORWARD_TO_BASE;\n}\n\n\n";
    }
    result.Replace("$ChildrenDefinitions$", bindings);
    result.Replace("$ChildrenNotifiations$", registrations);
    result.Replace("$ChildrenNotificationMethods$", bodies);

    text = NStringOf(result.Join());
    return QS_S_OK;
}

NString SkinUtils::MakeAppControlsHeaderText(const Array<ControlClassInfo>& list,
                                             const StringArrayT<WChar, char>& frameworkClasses)
{
    std::string text;
    text += "// =============================================================================\n";
    // The "$...$" words in this banner are written out as they stand, since this text is built
    // directly and never passes through PlaceholderText.
    text += "// $HeadURL:  $\n";
    text += "// \n";
    text += "// Last Check-in: $LastChangedDate:  $  $LastChangedBy:  $  $Change:  $\n";
    text += "//\n";
    text += "// DESCRIPTION:\n";
    text += "// \n";
    text += "// ---\n";
    text += "// See source control log for revision comments.\n";
    text += "// \n";
    text += "// =============================================================================\n\n";
    text += "#if _MSC_VER\n#pragma once\n#endif\n\n";
    text += "#ifndef __APPCONTROLS_H__\n#define __APPCONTROLS_H__\n\n";

    // Several control classes may share one implementing class: two entries for "LKnob" give a
    // single include of "Knob.h". The includes keep the order of the list.
    std::vector<std::string> included;
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        if (!IsSkeletonEligible(list[i]))
            continue;
        const std::string className = StdOf(list[i].implementingClass);
        // The list alone decides what is included; whether a skin uses the class or its skeleton
        // was written is not looked at. Framework classes are left out, as no skeleton is made for
        // them either.
        if (std::find(included.begin(), included.end(), className) != included.end() ||
            IsFrameworkClass(className, frameworkClasses))
            continue;
        text += "#include \"" + WithoutFirst(className) + ".h\"\n";
        included.push_back(className);
    }

    text += "\n#endif // __APPCONTROLS_H__\n";
    return NStringOf(text);
}

namespace {

// One skeleton of a class: the template's text filled in by `make` and written whole,
// or QS_E_FAIL with the reason kept.
template <class MakeText>
Result WriteOneSkeleton(const WString& folder, const SkinUtils::ControlClassInfo& entry,
                        const RCPtrArray<LControlDescriptor>& descriptors,
                        const Array<SkinUtils::ControlClassInfo>& list, const char* extension, const char* what,
                        MakeText make)
{
    if (!SkinUtils::HasSourceFolder()) {
        SkinUtils::SetLastGeneratorError(WString(QSW("no skin source folder is set")));
        return QS_E_FAIL;
    }
    try {
        Array<SkinUtils::SkeletonChild> children;
        SkinUtils::GetSkeletonChildren(descriptors, list, children);
        NString text;
        WString reason;
        // On failure `make` has to fill in the reason, because it replaces whatever the last
        // generator error held. Nothing has been written at this point.
        if (Failed(make(children, text, reason))) {
            SkinUtils::SetLastGeneratorError(reason);
            return QS_E_FAIL;
        }
        return WriteSkeletonFile(folder, entry, extension, text);
    } catch (const std::exception& error) {
        // The exception becomes an ordinary failure of this one file, so the main loop can report
        // it and go on with the next class.
        SkinUtils::SetLastGeneratorError(WStringOf(std::string(what) + ": " + error.what()));
        return QS_E_FAIL;
    }
}

} // namespace

Result SkinUtils::WriteHeaderSkeleton(const WString& folder, const ControlClassInfo& entry,
                                      const RCPtrArray<LControlDescriptor>& descriptors,
                                      const Array<ControlClassInfo>& list)
{
    // The lambda captures by reference, which holds because WriteOneSkeleton calls it before
    // returning. The template is read from disk again for each class.
    return WriteOneSkeleton(folder, entry, descriptors, list, ".h", "header skeleton",
                            [&](const Array<SkeletonChild>& children, NString& text, WString& reason) {
                                return MakeHeaderSkeletonText(LoadHeaderTemplate(), entry, children,
                                                              FrameworkClassesOfApp(), text, reason);
                            });
}

Result SkinUtils::WriteSourceSkeleton(const WString& folder, const ControlClassInfo& entry,
                                      const RCPtrArray<LControlDescriptor>& descriptors,
                                      const Array<ControlClassInfo>& list)
{
    return WriteOneSkeleton(folder, entry, descriptors, list, ".cpp", "source skeleton",
                            [&](const Array<SkeletonChild>& children, NString& text, WString& reason) {
                                return MakeSourceSkeletonText(LoadSourceTemplate(), entry, children, text, reason);
                            });
}

Result SkinUtils::WriteAppControlsHeader(const WString& folder, const Array<ControlClassInfo>& list)
{
    if (!HasSourceFolder()) {
        SetLastGeneratorError(WString(QSW("no skin source folder is set")));
        return QS_E_FAIL;
    }
    try {
        const NString text = MakeAppControlsHeaderText(list, FrameworkClassesOfApp());
        WString reason;
        const Result written =
            WriteGeneratedFile(JoinPath(folder, WString(kAppControlsHeaderName)),
                               std::string_view(text.GetString(), static_cast<size_t>(text.GetLength())), true, reason);
        // The reason is taken from the writer's output parameter, and the file name is put in
        // front of it for the run's report.
        if (Failed(written)) {
            SetLastGeneratorError(WString(QSW("AppControls_pch.h: ")) + reason);
            return QS_E_FAIL;
        }
        // Passed on as it is, so that GenerateSkeletonSources can tell this answer from a byte
        // count.
        if (written == QS_S_FALSE)
            return QS_S_FALSE;
        return BytesWritten(static_cast<size_t>(text.GetLength()));
    } catch (const std::exception& error) {
        SetLastGeneratorError(WStringOf(std::string("AppControls_pch.h: ") + error.what()));
        return QS_E_FAIL;
    }
}

Result SkinUtils::GenerateSkeletonSources()
{
    // Cleared first, so that a reason found later belongs to this run. The fallback text below for
    // an unreadable list depends on this.
    SetLastGeneratorError(WString());
    if (!HasSourceFolder()) {
        SetLastGeneratorError(WString(QSW("no skin source folder is set")));
        return QS_E_FAIL;
    }
    WString report;
    try {
        // A missing list gives no skeletons; one that is there but does not read stops
        // the run before anything is written, so a fault in it cannot empty the
        // AppControls header.
        Array<ControlClassInfo> list;
        if (Failed(LoadControlClassList(list))) {
            if (File::PathExists(JoinPath(GetAppSkinsFolder(), WString(kClassListName)))) {
                WString reason = GetLastGeneratorError();
                if (reason.IsEmpty())
                    reason = WString(QSW("the class list could not be read"));
                SetLastGeneratorError(reason);
                return QS_E_FAIL;
            }
            // Drops whatever the failed load may have put into the list, so a missing file counts
            // as an empty list and the AppControls header is written without includes.
            list.RemoveAll();
        }

        const WString skeletonFolder = JoinPath(GetAppSkinsFolder(), WString(kSkeletonFolderName));
        if (!File::FolderExists(skeletonFolder)) {
            if (Failed(File::CreateDirectories(skeletonFolder))) {
                SetLastGeneratorError(WString(QSW("the skeleton folder could not be created: ")) + skeletonFolder);
                return QS_E_FAIL;
            }
        }

        const StringArrayT<WChar, char> frameworkClasses = FrameworkClassesOfApp();
        const RCPtr<LApplicationDescriptor> applicationRCPtr = ApplicationDescriptorOfApp();
        for (uint32_t i = 0; i < list.GetCount(); ++i) {
            const ControlClassInfo& entry = list[i];
            if (!IsSkeletonEligible(entry)) {
                std::string reason;
                // Called only for its wording: the entry has already failed the same eligibility
                // test, so the reason is filled in before the children matter.
                CheckSkeletonNames(entry, Array<SkeletonChild>(), reason);
                AppendReport(report, WStringOf(reason));
                continue;
            }
            RCPtrArray<LControlDescriptor> descriptors;
            if (applicationRCPtr) {
                // Descriptors are matched by the control class's name, while the framework test
                // and the file names use the implementing class; the two can differ.
                const WString className(entry.name.GetString());
                const RCPtrArray<LAppSkin>& skins = applicationRCPtr->GetSkins();
                for (uint32_t s = 0; s < skins.GetCount(); ++s) {
                    if (!skins[s])
                        continue;
                    const RCPtrArray<LControlDescriptor>& topLevel = skins[s]->GetDescriptors();
                    for (uint32_t d = 0; d < topLevel.GetCount(); ++d)
                        CollectControlDescriptors(topLevel[d], className, descriptors);
                }
            }
            // Classes that no skin uses and classes the framework implements are passed over
            // without a line in the report, since neither is a failure.
            if (descriptors.GetCount() == 0 || IsFrameworkClass(StdOf(entry.implementingClass), frameworkClasses))
                continue;

            // The header only after its source: a class is never left with a header
            // whose source was refused.
            if (Failed(WriteSourceSkeleton(skeletonFolder, entry, descriptors, list))) {
                // The reason has to be copied now, because the next failing write replaces it.
                AppendReport(report, GetLastGeneratorError());
                continue;
            }
            if (Failed(WriteHeaderSkeleton(skeletonFolder, entry, descriptors, list)))
                AppendReport(report, GetLastGeneratorError());
        }

        // This header goes into the generated code folder, not the skeleton folder, and is written
        // even when single classes were refused.
        const Result written = WriteAppControlsHeader(GetGeneratedCodeFolder(), list);
        if (Failed(written)) {
            AppendReport(report, GetLastGeneratorError());
            SetLastGeneratorError(report);
            return QS_E_FAIL;
        }
        // Refused classes do not make the run fail: the result is a success, and the reasons stand
        // in the last generator error, one per line. A caller has to read that text even after
        // success; it is empty when there was nothing to report.
        SetLastGeneratorError(report);
        // The byte count is reduced to QS_S_OK; only QS_S_FALSE from the AppControls header is
        // handed on.
        return written == QS_S_FALSE ? QS_S_FALSE : QS_S_OK;
    } catch (const std::exception& error) {
        // Added to the report instead of replacing it, so the reasons gathered before the
        // exception are kept.
        AppendReport(report, WStringOf(std::string("source skeletons: ") + error.what()));
        SetLastGeneratorError(report);
        return QS_E_FAIL;
    }
}

} // namespace QS
