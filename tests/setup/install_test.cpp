// Set-up's steps and their undo, with the Task Scheduler and the registry
// replaced by stores that fail on request, and the files on real folders: a
// failing step takes back every earlier one; an undo that cannot complete
// ends with exit status 3 and names what remains, never with 2.
#include "outcome.h"
#include "set_up.h"
#include "support/test_files.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";

// Which calls fail: bit n-1 set fails the nth call.
bool Fails(int* calls, unsigned failing)
{
    return (failing >> (*calls)++) & 1u;
}

// The task definition, held in memory.
class FakeTaskStore final : public Store<Text> {
public:
    bool exists = false;
    std::wstring definition;
    unsigned failingWrites = 0;
    unsigned failingDeletes = 0;

    bool Read(bool* found, Text* state, StepFailure*) override
    {
        *found = exists;
        *state = definition.c_str();
        return true;
    }
    bool Write(const Text& state, StepFailure* failure) override
    {
        if (Fails(&writes_, failingWrites)) {
            return failure->Fail(L"registering the task (fake)", E_ACCESSDENIED);
        }
        exists = true;
        definition = state.c_str();
        return true;
    }
    bool WritesWhole() const override { return true; }
    bool Delete(StepFailure* failure) override
    {
        if (Fails(&deletes_, failingDeletes)) {
            return failure->Fail(L"removing the task (fake)", E_ACCESSDENIED);
        }
        exists = false;
        definition.clear();
        return true;
    }

private:
    int writes_ = 0;
    int deletes_ = 0;
};

// The Apps entry, held as the DisplayVersion it names. A failing write
// fails half way, as a registry write can: the key is there, its values
// are not all written.
class FakeEntryStore final : public Store<EntryValues> {
public:
    bool exists = false;
    std::wstring version;
    unsigned failingWrites = 0;

    bool Read(bool* found, EntryValues* values, StepFailure*) override
    {
        *found = exists;
        values->Clear();
        if (exists) {
            values->AddString(L"DisplayVersion", version.c_str());
        }
        return true;
    }
    bool Write(const EntryValues& values, StepFailure* failure) override
    {
        exists = true;
        if (Fails(&writes_, failingWrites)) {
            version = L"(half written)";
            return failure->Fail(L"writing the Settings > Apps entry (fake)", E_ACCESSDENIED);
        }
        Text found;
        values.FindString(L"DisplayVersion", &found);
        version = found.c_str();
        return true;
    }
    bool WritesWhole() const override { return false; }
    bool Delete(StepFailure*) override
    {
        exists = false;
        version.clear();
        return true;
    }

private:
    int writes_ = 0;
};

// What the program writes to its standard output and error while it lives.
class OutputCapture {
public:
    OutputCapture()
    {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"out", 0, path_);
        file_ = CreateFileW(path_, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        savedOutput_ = GetStdHandle(STD_OUTPUT_HANDLE);
        savedError_ = GetStdHandle(STD_ERROR_HANDLE);
        SetStdHandle(STD_OUTPUT_HANDLE, file_);
        SetStdHandle(STD_ERROR_HANDLE, file_);
    }
    ~OutputCapture()
    {
        SetStdHandle(STD_OUTPUT_HANDLE, savedOutput_);
        SetStdHandle(STD_ERROR_HANDLE, savedError_);
        CloseHandle(file_);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Written as UTF-8; the tests look for ASCII.
    std::string text() const
    {
        std::string text(GetFileSize(file_, nullptr), '\0');
        DWORD read = 0;
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        ReadFile(file_, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
        text.resize(read);
        return text;
    }

private:
    wchar_t path_[MAX_PATH] = {};
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HANDLE savedOutput_ = nullptr;
    HANDLE savedError_ = nullptr;
};

struct Case {
    const char* name;
    bool earlierSetUp;  // a task and an entry of version 0.9 are there before
    // Which calls of the fakes fail, as Fails reads them.
    unsigned failingTaskWrites;
    unsigned failingTaskDeletes;
    unsigned failingEntryWrites;
    int status;
    bool taskAfter;             // a task is registered afterwards
    const wchar_t* taskHolds;   // ... whose definition holds this
    bool entryAfter;            // an entry is there afterwards
    const wchar_t* entryHolds;  // ... naming this version
    bool programsFolderAfter;
    const char* said;  // what the output must say
};

class InstallTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        root_ = TestFolderPath(L"install-test");
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\download").c_str(), nullptr));
        WriteTestFile(root_ + L"\\download\\halvenor-fix.exe", "tool");
        WriteTestFile(root_ + L"\\download\\halvenor-fix-task.exe", "task");
        WriteTestFile(root_ + L"\\download\\halvenor-fix-setup.exe", "setup");

        installation_.sourceFolder = (root_ + L"\\download").c_str();
        installation_.sourceTool = (root_ + L"\\download\\halvenor-fix.exe").c_str();
        installation_.sourceTaskProgram = (root_ + L"\\download\\halvenor-fix-task.exe").c_str();
        installation_.sourceSetup = (root_ + L"\\download\\halvenor-fix-setup.exe").c_str();
        installation_.programsFolder = (root_ + L"\\Programs").c_str();
        installation_.folder = (root_ + L"\\Programs\\halvenor-fix").c_str();
        installation_.tool = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix.exe").c_str();
        installation_.taskProgram = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix-task.exe").c_str();
        installation_.setup = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix-setup.exe").c_str();
        installation_.userId = L"PC\\user";
        installation_.userSid = kSid;
        installation_.taskName = L"halvenor-fix-";
        installation_.taskName.Append(kSid);
        installation_.taskPath = L"\\";
        installation_.taskPath.Append(installation_.taskName);
    }

    void TearDown() override
    {
        for (const wchar_t* file :
             {L"\\download\\halvenor-fix.exe", L"\\download\\halvenor-fix-task.exe",
              L"\\download\\halvenor-fix-setup.exe", L"\\Programs\\halvenor-fix\\halvenor-fix.exe",
              L"\\Programs\\halvenor-fix\\halvenor-fix-task.exe", L"\\Programs\\halvenor-fix\\halvenor-fix-setup.exe"}) {
            DeleteFileW((root_ + file).c_str());
        }
        for (const wchar_t* folder : {L"\\Programs\\halvenor-fix", L"\\Programs", L"\\download", L""}) {
            RemoveDirectoryW((root_ + folder).c_str());
        }
    }

    std::wstring root_;
    Installation installation_;
};

TEST_P(InstallTest, TakesBackWhatItChangedOrSaysWhatRemains)
{
    const Case& c = GetParam();
    FakeTaskStore task;
    FakeEntryStore entry;
    if (c.earlierSetUp) {
        task.exists = true;
        task.definition = L"<Task>earlier</Task>";
        entry.exists = true;
        entry.version = L"0.9";
    }
    task.failingWrites = c.failingTaskWrites;
    task.failingDeletes = c.failingTaskDeletes;
    entry.failingWrites = c.failingEntryWrites;

    OutputCapture output;
    const int status = Install(installation_, &task, &entry);
    const std::string said = output.text();

    EXPECT_EQ(c.status, status) << said;
    EXPECT_EQ(c.taskAfter, task.exists) << said;
    EXPECT_NE(std::wstring::npos, task.definition.find(c.taskHolds)) << said;
    EXPECT_EQ(c.entryAfter, entry.exists) << said;
    EXPECT_EQ(c.entryHolds, entry.version) << said;
    EXPECT_EQ(c.programsFolderAfter, PathThere(root_ + L"\\Programs")) << said;
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
    // Exit status 2 promises the PC is as it was; 3 lists what is not.
    if (status == kExitFailedUndone) {
        EXPECT_NE(std::string::npos, said.find("the PC is as it was before")) << said;
    }
    if (status == kExitFailedNotUndone) {
        EXPECT_EQ(std::string::npos, said.find("the PC is as it was before")) << said;
        EXPECT_NE(std::string::npos, said.find("Not everything could be put back as it was:\r\n  ")) << said;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InstallTest,
    testing::Values(
        Case{"FirstSetUp", false, 0, 0, 0, kExitDone, true, kSid, true, HALVENOR_VERSION_STRING_W, true,
             "Registered the task"},
        Case{"EntryFailsOnFirstSetUpLeavesNoTask", false, 0, 0, 0b1, kExitFailedUndone, false, L"", false, L"",
             false, "Set-up stopped while writing the Settings > Apps entry"},
        Case{"EntryFailsOnUpdatePutsBackTheEarlierOnes", true, 0, 0, 0b1, kExitFailedUndone, true, L"earlier",
             true, L"0.9", false, "Set-up stopped while writing the Settings > Apps entry"},
        Case{"TaskRefusedLeavesNoFiles", false, 0b1, 0, 0, kExitFailedUndone, false, L"", false, L"", false,
             "Set-up stopped while registering the task"},
        Case{"NewTaskCannotBeRemovedAgain", false, 0, 0b1, 0b1, kExitFailedNotUndone, true, kSid, false, L"",
             false, "  removing the task (fake): "},
        Case{"EarlierTaskCannotBePutBack", true, 0b10, 0, 0b1, kExitFailedNotUndone, true, kSid, true, L"0.9",
             false, "  registering the task (fake): "},
        Case{"EarlierEntryCannotBePutBack", true, 0, 0, 0b11, kExitFailedNotUndone, true, L"earlier", true,
             L"(half written)", false, "  writing the Settings > Apps entry (fake): "}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
