// Set-up's steps and their undo, with the Task Scheduler and the registry
// replaced by stores that fail on request, and the files on real folders: a
// failing step takes back every earlier one; an undo that cannot complete
// ends with exit status 3 and names what remains, never with 2. A task at
// set-up's name that is another's is refused; one that set-up cannot tell
// as its own is replaced and never put back; undo registers only the
// definition that the earlier set-up saved in its entry. Removal's undo
// does the same.
#include "outcome.h"
#include "removal.h"
#include "set_up.h"
#include "support/output_capture.h"
#include "support/test_files.h"
#include "task_definition.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr wchar_t kSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kOtherSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
// What the earlier set-up saved in its entry, and what the Task Scheduler
// gives back of the task registered now, which no undo may register.
constexpr wchar_t kSaved[] = L"<Task>earlier</Task>";
constexpr wchar_t kReadBack[] = L"<Task>as the Task Scheduler gives it back</Task>";

// Which calls fail: bit n-1 set fails the nth call.
bool Fails(int* calls, unsigned failing)
{
    return (failing >> (*calls)++) & 1u;
}

// What is there before set-up or removal runs.
enum class Earlier {
    kNothing,
    kSetUp,           // set-up's task, as the Task Scheduler tells it, and an entry of 0.9 that saved its definition
    kSetUpUnsaved,    // the same, from a release whose entry saved no definition
    kSquatted,        // another's task that tells nothing, as Wine keeps any task, and no entry
    kAnotherUser,     // another user's task, which runs as that user
    kSecondAction,    // a task as set-up's, with a second action
    kAnotherProgram,  // a task as set-up's, which runs another program
};

bool IsForeign(Earlier earlier)
{
    return earlier == Earlier::kAnotherUser || earlier == Earlier::kSecondAction ||
           earlier == Earlier::kAnotherProgram;
}

// What the Task Scheduler tells of the task there.
TaskFacts FactsOf(Earlier earlier, const Installation& installation)
{
    TaskFacts facts;
    facts.actionCount = 1;
    facts.firstActionTypeKnown = true;
    facts.firstActionType = TASK_ACTION_EXEC;
    if (earlier == Earlier::kSquatted) {
        facts.author = L"PC\\mallory";
        return facts;
    }
    const bool allUsers = installation.scope == Scope::kAllUsers;
    facts.author = L"PC\\user";
    facts.principalUser = allUsers ? Text(L"SYSTEM") : installation.taskUserSid;
    facts.principalSid = installation.taskUserSid;
    facts.logonType = allUsers ? TASK_LOGON_SERVICE_ACCOUNT : TASK_LOGON_INTERACTIVE_TOKEN;
    facts.firstExecPath = L"\"";
    facts.firstExecPath.Append(installation.taskProgram).Append(L'"');
    facts.ownerSid = allUsers ? L"S-1-5-32-544" : kSid;
    facts.ownerName = allUsers ? L"BUILTIN\\Administrators" : L"PC\\user";
    if (earlier == Earlier::kAnotherUser) {
        facts.author = L"PC\\mallory";
        facts.principalUser = L"PC\\mallory";
        facts.principalSid = kOtherSid;
        facts.logonType = TASK_LOGON_INTERACTIVE_TOKEN;
        facts.ownerSid = kOtherSid;
        facts.ownerName = L"PC\\mallory";
    } else if (earlier == Earlier::kSecondAction) {
        facts.actionCount = 2;
    } else if (earlier == Earlier::kAnotherProgram) {
        facts.firstExecPath = L"C:\\Users\\mallory\\run.exe";
    }
    return facts;
}

// The task definition, held in memory, with what the Task Scheduler tells
// of it; every definition written is kept in the order written.
class FakeTaskStore final : public TaskStore {
public:
    bool exists = false;
    std::wstring definition;
    TaskFacts facts;
    std::vector<std::wstring> written;
    unsigned failingWrites = 0;
    unsigned failingDeletes = 0;

    bool Read(bool* found, Text* state, StepFailure*) override
    {
        *found = exists;
        *state = definition.c_str();
        return true;
    }
    bool ReadFacts(bool* found, TaskFacts* told, StepFailure*) override
    {
        *found = exists;
        *told = facts;
        return true;
    }
    bool Write(const Text& state, StepFailure* failure) override
    {
        if (Fails(&writes_, failingWrites)) {
            return failure->Fail(L"registering the task (fake)", E_ACCESSDENIED);
        }
        exists = true;
        definition = state.c_str();
        written.push_back(definition);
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

// The Apps entry, held as the DisplayVersion it names and the task
// definition it saves. A failing write fails half way, as a registry write
// can: the key is there, its values are not all written.
class FakeEntryStore final : public Store<EntryValues> {
public:
    bool exists = false;
    std::wstring version;
    std::wstring saved;
    unsigned failingWrites = 0;
    unsigned failingDeletes = 0;
    int changes = 0;  // writes and deletes that changed it

    bool Read(bool* found, EntryValues* values, StepFailure*) override
    {
        *found = exists;
        values->Clear();
        if (exists) {
            values->AddString(L"DisplayVersion", version.c_str());
            if (!saved.empty()) {
                values->AddString(kSavedTaskDefinitionValue, saved.c_str());
            }
        }
        return true;
    }
    bool Write(const EntryValues& values, StepFailure* failure) override
    {
        exists = true;
        ++changes;
        if (Fails(&writes_, failingWrites)) {
            version = L"(half written)";
            return failure->Fail(L"writing the Settings > Apps entry (fake)", E_ACCESSDENIED);
        }
        Text found;
        values.FindString(L"DisplayVersion", &found);
        version = found.c_str();
        found = Text();
        SavedTaskDefinition(values, &found);
        saved = found.c_str();
        return true;
    }
    bool WritesWhole() const override { return false; }
    bool Delete(StepFailure* failure) override
    {
        if (Fails(&deletes_, failingDeletes)) {
            return failure->Fail(L"removing the Settings > Apps entry (fake)", E_ACCESSDENIED);
        }
        ++changes;
        exists = false;
        version.clear();
        saved.clear();
        return true;
    }

private:
    int writes_ = 0;
    int deletes_ = 0;
};


// The folders of a set-up for <scope> under a test folder of their own, and
// what is there before it runs.
class StepsTest {
protected:
    void Prepare(Scope scope)
    {
        root_ = TestFolderPath(L"install-test");
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\download").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\ProgramData").c_str(), nullptr));
        WriteTestFile(root_ + L"\\download\\halvenor-fix.exe", "tool");
        WriteTestFile(root_ + L"\\download\\halvenor-fix-task.exe", "task");
        WriteTestFile(root_ + L"\\download\\halvenor-fix-setup.exe", "setup");

        const bool allUsers = scope == Scope::kAllUsers;
        installation_.scope = scope;
        installation_.sourceFolder = (root_ + L"\\download").c_str();
        installation_.sourceTool = (root_ + L"\\download\\halvenor-fix.exe").c_str();
        installation_.sourceTaskProgram = (root_ + L"\\download\\halvenor-fix-task.exe").c_str();
        installation_.sourceSetup = (root_ + L"\\download\\halvenor-fix-setup.exe").c_str();
        installation_.programsFolder = (root_ + L"\\Programs").c_str();
        installation_.folder = (root_ + L"\\Programs\\halvenor-fix").c_str();
        installation_.tool = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix.exe").c_str();
        installation_.taskProgram = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix-task.exe").c_str();
        installation_.setup = (root_ + L"\\Programs\\halvenor-fix\\halvenor-fix-setup.exe").c_str();
        installation_.logFolder = (root_ + L"\\ProgramData\\halvenor-fix").c_str();
        installation_.log = (root_ + L"\\ProgramData\\halvenor-fix\\halvenor-fix.log").c_str();
        installation_.userId = L"PC\\user";
        installation_.userSid = kSid;
        installation_.taskUserSid = allUsers ? kSystemSid : kSid;
        installation_.taskName = allUsers ? Text(kAllUsersTaskName) : Text(L"halvenor-fix-").Append(kSid);
        installation_.taskPath = L"\\";
        installation_.taskPath.Append(installation_.taskName);
        installation_.scopeOption = allUsers ? L" /all-users" : L"";
    }

    void Arrange(Earlier earlier, FakeTaskStore* task, FakeEntryStore* entry)
    {
        task->exists = earlier != Earlier::kNothing;
        task->definition = task->exists ? kReadBack : L"";
        task->facts = FactsOf(earlier, installation_);
        entry->exists = earlier == Earlier::kSetUp || earlier == Earlier::kSetUpUnsaved;
        entry->version = entry->exists ? L"0.9" : L"";
        entry->saved = earlier == Earlier::kSetUp ? kSaved : L"";
    }

    // Undo registers only what set-up builds or saved, never what it read;
    // and another's task is never changed.
    void ExpectOnlyOwnDefinitionsWritten(Earlier earlier, const FakeTaskStore& task, const FakeEntryStore& entry,
                                         const std::string& said)
    {
        const std::wstring built = BuildTaskDefinition(TaskInputsFor(installation_)).c_str();
        for (const std::wstring& definition : task.written) {
            EXPECT_TRUE(definition == built || definition == kSaved)
                << "registered a definition set-up did not write: " << std::string(definition.begin(), definition.end())
                << "\n" << said;
        }
        if (IsForeign(earlier)) {
            EXPECT_TRUE(task.written.empty()) << said;
            EXPECT_TRUE(task.exists && task.definition == kReadBack) << said;
            EXPECT_EQ(0, entry.changes) << said;
        }
    }

    void ExpectStatusWords(int status, const std::string& said)
    {
        // Exit status 2 promises the PC is as it was; 3 lists what is not.
        if (status == kExitFailedUndone) {
            EXPECT_NE(std::string::npos, said.find("the PC is as it was before")) << said;
        }
        if (status == kExitFailedNotUndone) {
            EXPECT_EQ(std::string::npos, said.find("the PC is as it was before")) << said;
            EXPECT_NE(std::string::npos, said.find("Not everything could be put back as it was:\r\n  ")) << said;
        }
    }

    void CleanUp()
    {
        for (const wchar_t* file :
             {L"\\download\\halvenor-fix.exe", L"\\download\\halvenor-fix-task.exe",
              L"\\download\\halvenor-fix-setup.exe", L"\\Programs\\halvenor-fix\\halvenor-fix.exe",
              L"\\Programs\\halvenor-fix\\halvenor-fix-task.exe", L"\\Programs\\halvenor-fix\\halvenor-fix-setup.exe",
              L"\\ProgramData\\halvenor-fix\\halvenor-fix.run-lock"}) {
            DeleteFileW((root_ + file).c_str());
        }
        for (const wchar_t* folder : {L"\\Programs\\halvenor-fix", L"\\Programs", L"\\ProgramData\\halvenor-fix",
                                      L"\\ProgramData", L"\\download", L""}) {
            RemoveDirectoryW((root_ + folder).c_str());
        }
    }

    std::wstring root_;
    Installation installation_;
};

struct Case {
    const char* name;
    Earlier earlier;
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
    Scope scope = Scope::kThisUser;
};

class InstallTest : public testing::TestWithParam<Case>, protected StepsTest {
protected:
    void SetUp() override { Prepare(GetParam().scope); }
    void TearDown() override { CleanUp(); }
};

TEST_P(InstallTest, TakesBackWhatItChangedOrSaysWhatRemains)
{
    const Case& c = GetParam();
    FakeTaskStore task;
    FakeEntryStore entry;
    Arrange(c.earlier, &task, &entry);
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
    ExpectOnlyOwnDefinitionsWritten(c.earlier, task, entry, said);
    // The entry saves exactly the definition registered.
    if (status == kExitDone) {
        EXPECT_EQ(task.definition, entry.saved) << said;
    }
    ExpectStatusWords(status, said);
}

constexpr char kRefused[] = "is registered already, and not as set-up registers it.";
constexpr char kNotPutBack[] =
    "could not be put back, since set-up could not tell that it was set-up's own: run set-up again";

INSTANTIATE_TEST_SUITE_P(
    Steps, InstallTest,
    testing::Values(
        Case{"FirstSetUp", Earlier::kNothing, 0, 0, 0, kExitDone, true, kSid, true, HALVENOR_VERSION_STRING_W, true,
             "registered the task"},
        Case{"EntryFailsOnFirstSetUpLeavesNoTask", Earlier::kNothing, 0, 0, 0b1, kExitFailedUndone, false, L"",
             false, L"", false, "Set-up stopped while writing the Settings > Apps entry"},
        Case{"EntryFailsOnUpdatePutsBackTheEarlierOnes", Earlier::kSetUp, 0, 0, 0b1, kExitFailedUndone, true, kSaved,
             true, L"0.9", false, "Set-up stopped while writing the Settings > Apps entry"},
        Case{"TaskRefusedLeavesNoFiles", Earlier::kNothing, 0b1, 0, 0, kExitFailedUndone, false, L"", false, L"",
             false, "Set-up stopped while registering the task"},
        Case{"NewTaskCannotBeRemovedAgain", Earlier::kNothing, 0, 0b1, 0b1, kExitFailedNotUndone, true, kSid, false,
             L"", false, "  removing the task (fake): "},
        Case{"EarlierTaskCannotBePutBack", Earlier::kSetUp, 0b10, 0, 0b1, kExitFailedNotUndone, true, kSid, true,
             L"0.9", false, "  registering the task (fake): "},
        Case{"EarlierEntryCannotBePutBack", Earlier::kSetUp, 0, 0, 0b11, kExitFailedNotUndone, true, kSaved, true,
             L"(half written)", false, "  writing the Settings > Apps entry (fake): "},
        // Another's task at set-up's name: refused, and nothing written.
        Case{"AnotherUsersTaskIsRefused", Earlier::kAnotherUser, 0, 0, 0, kExitFailedUndone, true, kReadBack, false,
             L"", false, "names \"PC\\mallory\" as its author and PC\\mallory as its owner."},
        Case{"TaskWithASecondActionIsRefused", Earlier::kSecondAction, 0, 0, 0, kExitFailedUndone, true, kReadBack,
             false, L"", false, kRefused},
        Case{"PcTaskOfAnotherUserIsRefused", Earlier::kAnotherUser, 0, 0, 0, kExitFailedUndone, true, kReadBack,
             false, L"", false,
             "schtasks /delete /tn \\halvenor-fix-all-users\r\nin a Command Prompt run as administrator",
             Scope::kAllUsers},
        Case{"PcTaskOfAnotherProgramIsRefused", Earlier::kAnotherProgram, 0, 0, 0, kExitFailedUndone, true, kReadBack,
             false, L"", false, kRefused, Scope::kAllUsers},
        // A task that cannot be told, with no definition saved for it: a
        // first set-up replaces it; a failed one deletes it, and says so.
        Case{"SquattedTaskIsReplaced", Earlier::kSquatted, 0, 0, 0, kExitDone, true, kSid, true,
             HALVENOR_VERSION_STRING_W, true, "replaced the task"},
        Case{"SquattedTaskIsDeletedNotPutBack", Earlier::kSquatted, 0, 0, 0b1, kExitFailedNotUndone, false, L"",
             false, L"", false, kNotPutBack},
        Case{"PcSquattedTaskIsDeletedNotPutBack", Earlier::kSquatted, 0, 0, 0b1, kExitFailedNotUndone, false, L"",
             false, L"", false, kNotPutBack, Scope::kAllUsers},
        Case{"EarlierReleasesTaskIsDeletedNotPutBack", Earlier::kSetUpUnsaved, 0, 0, 0b1, kExitFailedNotUndone,
             false, L"", true, L"0.9", false, kNotPutBack},
        // The PC's own earlier task: undo registers the saved definition.
        Case{"PcEntryFailsPutsBackTheSavedTask", Earlier::kSetUp, 0, 0, 0b1, kExitFailedUndone, true, kSaved, true,
             L"0.9", false, "Set-up stopped while writing the Settings > Apps entry", Scope::kAllUsers}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

struct RemovalCase {
    const char* name;
    Scope scope;
    Earlier earlier;
    unsigned failingTaskWrites;
    unsigned failingEntryDeletes;
    bool toolHeld;  // the installed tool is held open, so that deleting it fails
    int status;
    bool taskAfter;            // a task is registered afterwards
    const wchar_t* taskHolds;  // ... whose definition holds this
    bool entryAfter;           // an entry is there afterwards
    const char* said;          // what the output must say
};

class RemovalTest : public testing::TestWithParam<RemovalCase>, protected StepsTest {
protected:
    void SetUp() override { Prepare(GetParam().scope); }
    void TearDown() override { CleanUp(); }
};

// A removal whose later step fails: the task is back only as the earlier
// set-up saved it, or is not back, and the output says so.
TEST_P(RemovalTest, PutsBackOnlyTheSavedTask)
{
    const RemovalCase& c = GetParam();
    FakeTaskStore task;
    FakeEntryStore entry;
    Arrange(c.earlier, &task, &entry);
    task.failingWrites = c.failingTaskWrites;
    entry.failingDeletes = c.failingEntryDeletes;
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Programs").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root_ + L"\\Programs\\halvenor-fix").c_str(), nullptr));
    WriteTestFile(installation_.tool.c_str(), "tool");
    const HANDLE held = c.toolHeld ? CreateFileW(installation_.tool.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, 0, nullptr)
                                   : INVALID_HANDLE_VALUE;

    OutputCapture output;
    const int status = Uninstall(installation_, &task, &entry, true);
    const std::string said = output.text();
    if (held != INVALID_HANDLE_VALUE) {
        CloseHandle(held);
    }

    EXPECT_EQ(c.status, status) << said;
    EXPECT_EQ(c.taskAfter, task.exists) << said;
    EXPECT_NE(std::wstring::npos, task.definition.find(c.taskHolds)) << said;
    EXPECT_EQ(c.entryAfter, entry.exists) << said;
    EXPECT_TRUE(PathThere(installation_.tool.c_str())) << said;
    EXPECT_NE(std::string::npos, said.find(c.said)) << said;
    ExpectOnlyOwnDefinitionsWritten(c.earlier, task, entry, said);
    ExpectStatusWords(status, said);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RemovalTest,
    testing::Values(
        RemovalCase{"EntryFailsPutsBackTheSavedTask", Scope::kThisUser, Earlier::kSetUp, 0, 0b1, false,
                    kExitFailedUndone, true, kSaved, true, "Removal stopped while removing the Settings > Apps entry"},
        RemovalCase{"PcEntryFailsPutsBackTheSavedTask", Scope::kAllUsers, Earlier::kSetUp, 0, 0b1, false,
                    kExitFailedUndone, true, kSaved, true, "Removal stopped while removing the Settings > Apps entry"},
        RemovalCase{"EarlierReleasesTaskIsNotPutBack", Scope::kThisUser, Earlier::kSetUpUnsaved, 0, 0b1, false,
                    kExitFailedNotUndone, false, L"", true, kNotPutBack},
        // A user holds the tool open to make the PC's removal fail after the
        // task has gone: the task that could not be told is not registered
        // again, as the system.
        RemovalCase{"PcSquattedTaskIsNotPutBack", Scope::kAllUsers, Earlier::kSquatted, 0, 0, true,
                    kExitFailedNotUndone, false, L"", false, kNotPutBack},
        RemovalCase{"AnotherUsersTaskIsRefused", Scope::kThisUser, Earlier::kAnotherUser, 0, 0, false,
                    kExitFailedUndone, true, kReadBack, false, kRefused},
        RemovalCase{"PcTaskOfAnotherProgramIsRefused", Scope::kAllUsers, Earlier::kAnotherProgram, 0, 0, false,
                    kExitFailedUndone, true, kReadBack, false, "Removal stopped: the task \\halvenor-fix-all-users"}),
    [](const testing::TestParamInfo<RemovalCase>& info) { return info.param.name; });


// Set-up's copy of itself is checked against its own file as held since it
// started: a file at its name with other bytes is not set up, and nothing is
// left of the set-up.
struct HeldCase {
    const char* heldBytes;
    int status;
};

class HeldSetUpTest : public testing::TestWithParam<HeldCase>, protected StepsTest {
protected:
    void SetUp() override { Prepare(Scope::kThisUser); }
    void TearDown() override
    {
        DeleteFileW(HeldPath().c_str());
        CleanUp();
    }
    std::wstring HeldPath() const { return root_ + L"\\held-setup.exe"; }
};

TEST_P(HeldSetUpTest, OnlyTheHeldFilesBytesAreSetUp)
{
    const HeldCase& c = GetParam();
    WriteTestFile(HeldPath(), c.heldBytes);
    installation_.sourceSetupHeld =
        CreateFileW(HeldPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, installation_.sourceSetupHeld);
    FakeTaskStore task;
    FakeEntryStore entry;
    OutputCapture output;
    const int status = Install(installation_, &task, &entry);
    const std::string said = output.text();
    CloseHandle(installation_.sourceSetupHeld);

    EXPECT_EQ(c.status, status) << said;
    if (c.status == kExitDone) {
        EXPECT_TRUE(PathThere(root_ + L"\\Programs\\halvenor-fix\\halvenor-fix-setup.exe")) << said;
    } else {
        EXPECT_NE(std::string::npos, said.find("set-up's copy of itself: it is not the file set-up runs from"))
            << said;
        EXPECT_FALSE(PathThere(root_ + L"\\Programs")) << said;
        EXPECT_FALSE(task.exists) << said;
        EXPECT_FALSE(entry.exists) << said;
    }
    ExpectStatusWords(status, said);
}

INSTANTIATE_TEST_SUITE_P(Copies, HeldSetUpTest,
                         testing::Values(HeldCase{"setup", kExitDone},
                                         HeldCase{"swapped since set-up started", kExitFailedUndone}),
                         [](const testing::TestParamInfo<HeldCase>& info) {
                             return info.param.status == kExitDone ? "SameBytes" : "OtherBytes";
                         });

}  // namespace
