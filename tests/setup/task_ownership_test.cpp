// Whether a task at set-up's name is set-up's, another's, or cannot be
// told, from what the Task Scheduler says of it: Windows says all of it,
// Wine keeps no principal and no Exec path, and another user's task may
// differ from set-up's in any one fact.
#include "task_ownership.h"
#include "own_task.h"

#include <gtest/gtest.h>

namespace {

constexpr wchar_t kUserSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1001";
constexpr wchar_t kOtherSid[] = L"S-1-5-21-1004336348-1177238915-682003330-1002";
constexpr wchar_t kAdministrators[] = L"S-1-5-32-544";
constexpr wchar_t kProgram[] = L"C:\\Program Files (x86)\\halvenor-fix\\halvenor-fix-task.exe";
constexpr wchar_t kQuoted[] = L"\"C:\\Program Files (x86)\\halvenor-fix\\halvenor-fix-task.exe\"";

struct OwnershipCase {
    const char* name;
    Scope scope;
    const wchar_t* principalUser;  // "" when not told
    const wchar_t* principalSid;   // what that name is as a SID; "" when it names none
    TASK_LOGON_TYPE logonType;
    LONG actionCount;
    bool typeKnown;
    TASK_ACTION_TYPE type;
    const wchar_t* path;
    const wchar_t* ownerSid;
    TaskJudgement expected;
};

constexpr Scope kPc = Scope::kAllUsers;
constexpr Scope kUser = Scope::kThisUser;
constexpr TASK_LOGON_TYPE kService = TASK_LOGON_SERVICE_ACCOUNT;
constexpr TASK_LOGON_TYPE kInteractive = TASK_LOGON_INTERACTIVE_TOKEN;
constexpr TASK_ACTION_TYPE kExec = TASK_ACTION_EXEC;
constexpr TaskJudgement kOurs = TaskJudgement::kOurs;
constexpr TaskJudgement kForeign = TaskJudgement::kForeign;
constexpr TaskJudgement kCannotTell = TaskJudgement::kCannotTell;

class TaskOwnershipTest : public testing::TestWithParam<OwnershipCase> {};

TEST_P(TaskOwnershipTest, JudgesTheTaskAtSetUpsName)
{
    const OwnershipCase& c = GetParam();
    TaskFacts facts;
    facts.author = L"PC\\someone";
    facts.principalUser = c.principalUser;
    facts.principalSid = c.principalSid;
    facts.logonType = c.logonType;
    facts.actionCount = c.actionCount;
    facts.firstActionTypeKnown = c.typeKnown;
    facts.firstActionType = c.type;
    facts.firstExecPath = c.path;
    facts.ownerSid = c.ownerSid;
    const Text userSid = c.scope == kPc ? Text(kSystemSid) : Text(kUserSid);
    EXPECT_EQ(c.expected, JudgeTask(facts, c.scope, userSid, Text(kProgram)));
}

INSTANTIATE_TEST_SUITE_P(
    Facts, TaskOwnershipTest,
    testing::Values(
        // Set-up's own, as Windows tells it: the system by its SID or by a
        // name for it; the user by SID; the path quoted or not, in any case.
        OwnershipCase{"SystemBySid", kPc, L"S-1-5-18", L"S-1-5-18", kService, 1, true, kExec, kQuoted,
                      kAdministrators, kOurs},
        OwnershipCase{"SystemByName", kPc, L"NT AUTHORITY\\SYSTEM", L"S-1-5-18", kService, 1, true, kExec, kProgram,
                      L"S-1-5-18", kOurs},
        OwnershipCase{"UserBySid", kUser, kUserSid, kUserSid, kInteractive, 1, true, kExec,
                      L"\"c:\\program files (x86)\\HALVENOR-FIX\\halvenor-fix-task.exe\"", kUserSid, kOurs},
        // Another user's principal, or a name that names no account.
        OwnershipCase{"OtherUserForAllUsers", kPc, L"PC\\mallory", kOtherSid, kInteractive, 1, true, kExec, kQuoted,
                      kOtherSid, kForeign},
        OwnershipCase{"OtherUserForAUser", kUser, L"PC\\mallory", kOtherSid, kInteractive, 1, true, kExec, kQuoted,
                      kOtherSid, kForeign},
        OwnershipCase{"NameOfNoAccount", kPc, L"nobody", L"", kService, 1, true, kExec, kQuoted, kAdministrators,
                      kForeign},
        // The user, but with a logon set-up never gives: a stored password.
        OwnershipCase{"UserWithPassword", kUser, kUserSid, kUserSid, TASK_LOGON_PASSWORD, 1, true, kExec, kQuoted,
                      kUserSid, kForeign},
        // Any action but one Exec of set-up's program.
        OwnershipCase{"SecondAction", kPc, L"S-1-5-18", L"S-1-5-18", kService, 2, true, kExec, kQuoted,
                      kAdministrators, kForeign},
        OwnershipCase{"HandlerAction", kUser, kUserSid, kUserSid, kInteractive, 1, true, TASK_ACTION_COM_HANDLER, L"",
                      kUserSid, kForeign},
        OwnershipCase{"AnotherProgram", kPc, L"S-1-5-18", L"S-1-5-18", kService, 1, true, kExec,
                      L"C:\\Users\\mallory\\halvenor-fix-task.exe", kAdministrators, kForeign},
        // For all users, an owner that is neither the system nor
        // Administrators; a user's task may have any.
        OwnershipCase{"OwnerNotSystemOrAdministrators", kPc, L"S-1-5-18", L"S-1-5-18", kService, 1, true, kExec,
                      kQuoted, kOtherSid, kForeign},
        OwnershipCase{"UsersTaskOfAnyOwner", kUser, kUserSid, kUserSid, kInteractive, 1, true, kExec, kQuoted,
                      kOtherSid, kOurs},
        // Nothing told, or what Wine tells: an Exec without its path.
        OwnershipCase{"AllUnknown", kPc, L"", L"", TASK_LOGON_NONE, 0, false, kExec, L"", L"", kCannotTell},
        OwnershipCase{"AsWineKeepsIt", kUser, L"", L"", TASK_LOGON_NONE, 1, true, kExec, L"", L"", kCannotTell},
        // Everything but the owner as set-up's: still cannot tell.
        OwnershipCase{"OwnerUnknown", kPc, L"S-1-5-18", L"S-1-5-18", kService, 1, true, kExec, kQuoted, L"",
                      kCannotTell},
        // One fact told otherwise is enough, whatever else is unknown.
        OwnershipCase{"OnlyTheProgramTold", kPc, L"", L"", TASK_LOGON_NONE, 1, true, kExec,
                      L"C:\\Users\\mallory\\run.exe", L"", kForeign}),
    [](const testing::TestParamInfo<OwnershipCase>& info) { return info.param.name; });

// A task for all users that an earlier set-up registered without naming
// its owner may be owned by the administrator's account that ran it: the
// same account's set-up takes it as its own.
TEST(TaskOwnershipTest, OwnedByTheAccountThatRunsSetUp)
{
    UserAccount self;
    StepFailure failure;
    ASSERT_TRUE(FindCurrentUser(&self, &failure)) << failure.Describe().c_str();
    TaskFacts facts;
    facts.principalUser = kSystemSid;
    facts.principalSid = kSystemSid;
    facts.logonType = kService;
    facts.actionCount = 1;
    facts.firstActionTypeKnown = true;
    facts.firstActionType = kExec;
    facts.firstExecPath = kQuoted;
    facts.ownerSid = self.sidText;
    EXPECT_EQ(kOurs, JudgeTask(facts, kPc, Text(kSystemSid), Text(kProgram)));
}

}  // namespace
