#include "task_ownership.h"

#include "own_task.h"

namespace {

bool SameText(const Text& first, const wchar_t* second)
{
    return CompareStringOrdinal(first.c_str(), -1, second, -1, TRUE) == CSTR_EQUAL;
}

// What one fact says of the task.
enum class Fact {
    kAsSetUpHasIt,
    kOtherwise,
    kUnknown,
};

Fact PrincipalFact(const TaskFacts& facts, const Text& userSid)
{
    if (facts.principalUser.empty()) {
        return Fact::kUnknown;
    }
    // A name that names no account is no account set-up registers.
    return !facts.principalSid.empty() && SameText(facts.principalSid, userSid.c_str()) ? Fact::kAsSetUpHasIt
                                                                                           : Fact::kOtherwise;
}

Fact LogonTypeFact(const TaskFacts& facts, Scope scope)
{
    if (facts.logonType == TASK_LOGON_NONE) {
        return Fact::kUnknown;
    }
    const TASK_LOGON_TYPE setUps =
        scope == Scope::kAllUsers ? TASK_LOGON_SERVICE_ACCOUNT : TASK_LOGON_INTERACTIVE_TOKEN;
    return facts.logonType == setUps ? Fact::kAsSetUpHasIt : Fact::kOtherwise;
}

Fact ActionFact(const TaskFacts& facts, const Text& taskProgram)
{
    if (facts.actionCount > 1) {
        return Fact::kOtherwise;
    }
    if (facts.actionCount == 0 || !facts.firstActionTypeKnown) {
        return Fact::kUnknown;
    }
    if (facts.firstActionType != TASK_ACTION_EXEC) {
        return Fact::kOtherwise;
    }
    // The definition quotes the path; a path without quotes runs the same
    // program.
    const Text& path = facts.firstExecPath;
    Text program;
    if (path.size() >= 2 && path.c_str()[0] == L'"' && path.c_str()[path.size() - 1] == L'"') {
        program.Append(path.c_str() + 1, path.size() - 2);
    } else {
        program = path;
    }
    if (program.empty()) {
        return Fact::kUnknown;
    }
    return SameText(program, taskProgram.c_str()) ? Fact::kAsSetUpHasIt : Fact::kOtherwise;
}

// Only the system and administrators can register a task that the system
// or Administrators own, as set-up's is (kAllUsersTaskSecurity names the
// owner); a task that an earlier set-up registered without naming one may
// be owned by the administrator's own account that ran it, as this one is.
Fact OwnerFact(const TaskFacts& facts)
{
    if (facts.ownerSid.empty()) {
        return Fact::kUnknown;
    }
    UserAccount self;
    StepFailure ignored;
    const bool ownAccount = FindCurrentUser(&self, &ignored) && SameText(facts.ownerSid, self.sidText.c_str());
    return SameText(facts.ownerSid, kSystemSid) || SameText(facts.ownerSid, L"S-1-5-32-544") || ownAccount
               ? Fact::kAsSetUpHasIt
               : Fact::kOtherwise;
}

// Appends text that another user wrote, with any control character, a line
// end among them, as a space: it cannot start a line of set-up's own.
void AppendAsOneLine(Text* text, const Text& value)
{
    for (size_t i = 0; i < value.size(); ++i) {
        const wchar_t character = value.c_str()[i];
        text->Append(character < L' ' ? L' ' : character);
    }
}

}  // namespace

TaskJudgement JudgeTask(const TaskFacts& facts, Scope scope, const Text& userSid, const Text& taskProgram)
{
    const Fact told[] = {PrincipalFact(facts, userSid), LogonTypeFact(facts, scope), ActionFact(facts, taskProgram),
                         scope == Scope::kAllUsers ? OwnerFact(facts) : Fact::kAsSetUpHasIt};
    bool allKnown = true;
    for (const Fact fact : told) {
        if (fact == Fact::kOtherwise) {
            return TaskJudgement::kForeign;
        }
        allKnown = allKnown && fact == Fact::kAsSetUpHasIt;
    }
    return allKnown ? TaskJudgement::kOurs : TaskJudgement::kCannotTell;
}

Text ForeignTaskWords(const wchar_t* activity, const Installation& installation, const TaskFacts& facts)
{
    Text text(L"\n");
    text.Append(activity)
        .Append(L" stopped: the task ")
        .Append(installation.taskPath)
        .Append(L" is registered already, and not as set-up registers it. ");
    const Text& owner = facts.ownerName.empty() ? facts.ownerSid : facts.ownerName;
    if (facts.author.empty() && owner.empty()) {
        text.Append(L"The Task Scheduler does not say who registered it.");
    } else {
        text.Append(L"The Task Scheduler names ");
        if (!facts.author.empty()) {
            text.Append(L'"');
            AppendAsOneLine(&text, facts.author);
            text.Append(L"\" as its author").Append(owner.empty() ? L"" : L" and ");
        }
        if (!owner.empty()) {
            AppendAsOneLine(&text, owner);
            text.Append(L" as its owner");
        }
        text.Append(L'.');
    }
    text.Append(L"\nNothing was changed: the PC is as it was before.\n"
                L"To remove that task, run\n  schtasks /delete /tn ")
        .Append(installation.taskPath)
        .Append(installation.scope == Scope::kAllUsers
                    ? L"\nin a Command Prompt run as administrator"
                    : L"\nin a Command Prompt (run as administrator, when another user registered it)")
        .Append(L", or delete it in Task Scheduler; then run this again.\n");
    return text;
}

bool TaskChange::Take(const Installation& installation, const EntryValues& entry, StepFailure* failure)
{
    bool exists = false;
    if (!store_->ReadFacts(&exists, &facts_, failure)) {
        return false;
    }
    judgement_ = exists ? JudgeTask(facts_, installation.scope, installation.taskUserSid, installation.taskProgram)
                        : TaskJudgement::kCannotTell;
    Text saved;
    const bool checked = exists && judgement_ != TaskJudgement::kForeign && SavedTaskDefinition(entry, &saved);
    Text notPutBack(L"the earlier task ");
    notPutBack.Append(installation.taskPath)
        .Append(L" could not be put back, since set-up could not tell that it was set-up's own: run set-up "
                L"again to register it");
    change_.TakeChecked(exists, checked ? &saved : nullptr, notPutBack);
    return true;
}
