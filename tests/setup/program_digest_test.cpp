// The programs set-up copies are checked against the digests the build
// wrote: the built program passes, as it is and with a signature attached as
// the release attaches one; a program with one byte changed, or no program
// at all, does not.
#include "program_digest.h"
#include "program_digests.h"

#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// The tool as this tree built it, beside the tests' folder.
std::wstring BuiltTool()
{
    const std::wstring tests = TestProgramPath();
    const std::wstring folder = tests.substr(0, tests.rfind(L'\\'));
    return folder.substr(0, folder.rfind(L'\\')) + L"\\halvenor-fix.exe";
}

void PutLe32(std::string* file, size_t at, unsigned value)
{
    for (int i = 0; i < 4; ++i) {
        (*file)[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

unsigned Le32(const std::string& file, size_t at)
{
    unsigned value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(file[at + i]);
    }
    return value;
}

struct DigestCase {
    const char* name;
    void (*change)(std::string* program);
    bool isProgram;
};

class ProgramDigestTest : public testing::TestWithParam<DigestCase> {};

TEST_P(ProgramDigestTest, OnlyTheBuiltProgramPasses)
{
    const DigestCase& c = GetParam();
    std::string program = ReadTestFile(BuiltTool());
    ASSERT_NE("<missing>", program);
    c.change(&program);
    const std::wstring copy = TestFolderPath(L"digest") + L".exe";
    WriteTestFile(copy, program);
    StepFailure failure;
    EXPECT_EQ(c.isProgram, IsProgram(Text(copy.c_str()), kToolDigest, &failure)) << failure.Describe().c_str();
    if (!c.isProgram) {
        EXPECT_NE(std::wstring::npos,
                  std::wstring(failure.Describe().c_str()).find(L"not the program this set-up was made with"));
    }
    DeleteFileW(copy.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Programs, ProgramDigestTest,
    testing::Values(
        DigestCase{"AsBuilt", [](std::string*) {}, true},
        // A certificate table appended and named by the fifth data directory
        // entry, and the PE checksum changed, as signing does.
        DigestCase{"Signed",
                   [](std::string* program) {
                       const size_t header = Le32(*program, 0x3C);
                       const size_t optional = header + 24;
                       const bool wide = static_cast<unsigned char>((*program)[optional + 1]) == 0x02;
                       const size_t certificates = optional + (wide ? 112 : 96) + 4 * 8;
                       const size_t at = program->size();
                       program->append(std::string("\x10\x00\x00\x00\x00\x02\x02\x00signature", 17));
                       PutLe32(program, certificates, static_cast<unsigned>(at));
                       PutLe32(program, certificates + 4, 17);
                       PutLe32(program, optional + 64, 0x12345678);
                   },
                   true},
        DigestCase{"OneByteChanged", [](std::string* program) { (*program)[program->size() / 2] ^= 0x01; }, false},
        DigestCase{"OneByteMore", [](std::string* program) { program->push_back('E'); }, false},
        DigestCase{"NoProgram", [](std::string* program) { *program = "not a program"; }, false}),
    [](const testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

// Set-up's copy of itself passes only as the very bytes of its own file as
// held: a copy with one byte changed or one more, as another program that
// swapped the file at its name would give, does not.
TEST(ProgramCopyTest, OnlyACopyOfTheHeldFilePasses)
{
    const std::string program = ReadTestFile(BuiltTool());
    ASSERT_NE("<missing>", program);
    const std::wstring original = TestFolderPath(L"held") + L".exe";
    const std::wstring copy = TestFolderPath(L"copy") + L".exe";
    WriteTestFile(original, program);
    const HANDLE held =
        CreateFileW(original.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    std::string changed = program;
    changed[changed.size() / 2] ^= 0x01;
    for (const auto& [bytes, isCopy] : {std::pair<std::string, bool>{program, true}, {changed, false},
                                        {program + "E", false}}) {
        WriteTestFile(copy, bytes);
        StepFailure failure;
        EXPECT_EQ(isCopy, IsCopyOf(Text(copy.c_str()), held, &failure)) << failure.Describe().c_str();
        if (!isCopy) {
            EXPECT_NE(std::wstring::npos, std::wstring(failure.Describe().c_str()).find(L"not the file set-up runs from"));
        }
    }
    CloseHandle(held);
    DeleteFileW(copy.c_str());
    DeleteFileW(original.c_str());
}

}  // namespace
