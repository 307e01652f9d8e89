// The task definition read back by a real XML parser (XmlLite): it is
// well-formed, in the Task Scheduler's namespace, and every value set-up puts
// into it reads back as the same text, whatever characters the user's name
// or the paths hold.
#include "task_definition.h"

#include <gtest/gtest.h>
#include <sddl.h>
#include <objidl.h>
#include <shlwapi.h>
#include <wrl/client.h>
#include <xmllite.h>

#include <string>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kTaskNamespace[] = L"http://schemas.microsoft.com/windows/2004/02/mit/task";

// xmllite.dll is a system DLL without an import library in mingw-w64.
template <typename Function>
Function XmlLite(const char* name)
{
    static const HMODULE module = LoadLibraryW(L"xmllite.dll");
    return module == nullptr ? nullptr : reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

struct Element {
    std::wstring path;  // "/Task/Triggers/LogonTrigger/UserId"
    std::wstring text;
};

// Every element with its path and its text, decoded; fails the test on
// anything the parser refuses or on an element outside the namespace.
std::vector<Element> ParseDefinition(const Text& xml)
{
    std::vector<Element> elements;
    const std::wstring source(xml.c_str(), xml.size());
    ComPtr<IStream> stream;
    stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(source.data()),
                                    static_cast<UINT>(source.size() * sizeof(wchar_t))));
    const auto createReader = XmlLite<decltype(&CreateXmlReader)>("CreateXmlReader");
    const auto createInput =
        XmlLite<decltype(&CreateXmlReaderInputWithEncodingName)>("CreateXmlReaderInputWithEncodingName");
    if (createReader == nullptr || createInput == nullptr || !stream) {
        ADD_FAILURE() << "xmllite.dll cannot be used here";
        return elements;
    }
    ComPtr<IXmlReader> reader;
    EXPECT_HRESULT_SUCCEEDED(createReader(IID_PPV_ARGS(&reader), nullptr));
    // The text is UTF-16 in memory, as the Task Scheduler receives it.
    ComPtr<IXmlReaderInput> input;
    EXPECT_HRESULT_SUCCEEDED(createInput(stream.Get(), nullptr, L"utf-16", TRUE, nullptr, &input));
    EXPECT_HRESULT_SUCCEEDED(reader->SetInput(input.Get()));
    std::vector<std::wstring> open;
    XmlNodeType type;
    HRESULT result;
    while ((result = reader->Read(&type)) == S_OK) {
        const wchar_t* value = nullptr;
        if (type == XmlNodeType_Element) {
            const wchar_t* name = nullptr;
            const wchar_t* uri = nullptr;
            reader->GetLocalName(&name, nullptr);
            reader->GetNamespaceUri(&uri, nullptr);
            EXPECT_STREQ(kTaskNamespace, uri) << name;
            std::wstring path = (open.empty() ? L"" : open.back()) + L"/" + name;
            elements.push_back({path, L""});
            if (!reader->IsEmptyElement()) {
                open.push_back(path);
            }
        } else if (type == XmlNodeType_Text) {
            reader->GetValue(&value, nullptr);
            elements.back().text += value;
        } else if (type == XmlNodeType_EndElement) {
            open.pop_back();
        }
    }
    EXPECT_EQ(S_FALSE, result) << "the parser stopped at 0x" << std::hex << result;
    return elements;
}

std::vector<std::wstring> TextsAt(const std::vector<Element>& elements, const std::wstring& path)
{
    std::vector<std::wstring> texts;
    for (const Element& element : elements) {
        if (element.path == path) {
            texts.push_back(element.text);
        }
    }
    return texts;
}

struct Inputs {
    const char* name;
    const wchar_t* user;
    const wchar_t* folder;
};

constexpr wchar_t kSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

class TaskDefinitionTest : public testing::TestWithParam<Inputs> {};

TEST_P(TaskDefinitionTest, ValuesReadBackAsGiven)
{
    TaskInputs inputs;
    inputs.userId = GetParam().user;
    inputs.userSid = kSid;
    inputs.taskPath = L"\\halvenor-fix-";
    inputs.taskPath.Append(kSid);
    inputs.workingDirectory = GetParam().folder;
    inputs.program = inputs.workingDirectory;
    inputs.program.Append(L"\\halvenor-fix-task.exe");
    const std::vector<Element> elements = ParseDefinition(BuildTaskDefinition(inputs));

    const std::wstring user(GetParam().user);
    using Texts = std::vector<std::wstring>;
    // The user by name for people; by SID where the Task Scheduler reads it.
    EXPECT_EQ(Texts{user}, TextsAt(elements, L"/Task/RegistrationInfo/Author"));
    EXPECT_EQ(Texts{kSid}, TextsAt(elements, L"/Task/Triggers/LogonTrigger/UserId"));
    EXPECT_EQ(Texts{kSid}, TextsAt(elements, L"/Task/Principals/Principal/UserId"));
    EXPECT_EQ(Texts{std::wstring(L"\\halvenor-fix-") + kSid}, TextsAt(elements, L"/Task/RegistrationInfo/URI"));
    EXPECT_EQ(Texts{L"\"" + std::wstring(inputs.program.c_str()) + L"\""},
              TextsAt(elements, L"/Task/Actions/Exec/Command"));
    EXPECT_EQ(Texts{GetParam().folder}, TextsAt(elements, L"/Task/Actions/Exec/WorkingDirectory"));
    EXPECT_EQ(Texts{WakeEventQuery().c_str()}, TextsAt(elements, L"/Task/Triggers/EventTrigger/Subscription"));
    EXPECT_EQ(1u, TextsAt(elements, L"/Task/Actions/Exec").size());
}

// For all users: the system, named by SID, with no LogonType (which the
// format has no value for); at start-up, at any user's logon, and at the
// wake and Fast Startup events.
TEST(AllUsersTaskDefinitionTest, RunsAsTheSystemAtEveryStart)
{
    TaskInputs inputs;
    inputs.scope = Scope::kAllUsers;
    inputs.userId = L"PC\\admin";
    inputs.userSid = kSystemSid;
    inputs.taskPath = L"\\halvenor-fix-all-users";
    inputs.workingDirectory = L"C:\\Program Files (x86)\\halvenor-fix";
    inputs.program = L"C:\\Program Files (x86)\\halvenor-fix\\halvenor-fix-task.exe";
    const std::vector<Element> elements = ParseDefinition(BuildTaskDefinition(inputs));
    using Texts = std::vector<std::wstring>;
    EXPECT_EQ(Texts{L"S-1-5-18"}, TextsAt(elements, L"/Task/Principals/Principal/UserId"));
    EXPECT_EQ(Texts{}, TextsAt(elements, L"/Task/Principals/Principal/LogonType"));
    EXPECT_EQ(Texts{L"PT30S"}, TextsAt(elements, L"/Task/Triggers/BootTrigger/Delay"));
    EXPECT_EQ(Texts{L"PT30S"}, TextsAt(elements, L"/Task/Triggers/LogonTrigger/Delay"));
    EXPECT_EQ(Texts{}, TextsAt(elements, L"/Task/Triggers/LogonTrigger/UserId")) << "one user's logon only";
    EXPECT_EQ((Texts{WakeEventQuery().c_str(), FastStartupEventQuery().c_str()}),
              TextsAt(elements, L"/Task/Triggers/EventTrigger/Subscription"));
    EXPECT_EQ(Texts{L"true"}, TextsAt(elements, L"/Task/Settings/AllowStartOnDemand"));
    EXPECT_EQ(Texts{L"\"" + std::wstring(inputs.program.c_str()) + L"\""},
              TextsAt(elements, L"/Task/Actions/Exec/Command"));
    EXPECT_EQ(Texts{}, TextsAt(elements, L"/Task/Actions/Exec/Arguments")) << "a runner could fill arguments in";
}

// The PC's task, read ACE by ACE: the system and administrators may do
// anything with it; the users signed in at the PC may only read it, for
// /status, and so can neither run it nor stop a run of it; nobody else is
// named (not Authenticated Users, which takes in network logons too).
TEST(AllUsersTaskDefinitionTest, UsersMayOnlyReadIt)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(kAllUsersTaskSecurity, SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    bool interactive = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, &ace));
        ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, static_cast<ACE_HEADER*>(ace)->AceType) << "ACE " << i;
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) {
            continue;
        }
        ASSERT_TRUE(IsWellKnownSid(sid, WinInteractiveSid)) << "ACE " << i << " names another account or group";
        EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_GENERIC_READ), allowed->Mask)
            << "users may do more than read it: mask 0x" << std::hex << allowed->Mask;
        interactive = true;
    }
    EXPECT_TRUE(interactive) << "users cannot read the task, for /status";
    LocalFree(descriptor);
}

INSTANTIATE_TEST_SUITE_P(
    Values, TaskDefinitionTest,
    testing::Values(Inputs{"Plain", L"PC\\user", L"C:\\Users\\user\\AppData\\Local\\Programs\\halvenor-fix"},
                    Inputs{"MarkupInNames", L"PC\\a&b <c> \"d\" 'e'",
                           L"C:\\Users\\R&D <lab>\\AppData\\Local\\Programs\\halvenor-fix"},
                    Inputs{"LettersOutsideAscii", L"PC-M\u00dcLLER\\J\u00fcrgen \u00c5str\u00f6m \u5c71\u7530",
                           L"C:\\Users\\J\u00fcrgen \u00c5str\u00f6m\\AppData\\Local\\Programs\\halvenor-fix"},
                    Inputs{"ReferencesAlreadyWritten", L"PC\\&amp;&#38;",
                           L"C:\\Users\\&lt;x&gt;\\AppData\\Local\\Programs\\halvenor-fix"}),
    [](const testing::TestParamInfo<Inputs>& info) { return info.param.name; });

}  // namespace
