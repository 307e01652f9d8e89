#include "task_scheduler.h"

#include "com_text.h"
#include "own_task.h"
#include "task_definition.h"

#include <sddl.h>

using Microsoft::WRL::ComPtr;

namespace {

bool IsAbsent(HRESULT result)
{
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

// S-1-..., or empty when the system cannot write it.
Text SidText(PSID sid)
{
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text)) {
        return Text();
    }
    Text sidText(text);
    LocalFree(text);
    return sidText;
}

// <account> as a SID string: a SID as it is written, a name as the system
// looks it up; empty when it names no account.
Text AccountSid(const Text& account)
{
    PSID given = nullptr;
    if (ConvertStringSidToSidW(account.c_str(), &given)) {
        Text sidText = SidText(given);
        LocalFree(given);
        return sidText;
    }
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    wchar_t domain[256];
    DWORD domainLength = ARRAYSIZE(domain);
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, account.c_str(), sid, &size, domain, &domainLength, &use)) {
        return Text();
    }
    return SidText(sid);
}

// DOMAIN\name, or empty when the system has no name for <sid>.
Text AccountName(PSID sid)
{
    wchar_t name[256];
    wchar_t domain[256];
    DWORD nameLength = ARRAYSIZE(name);
    DWORD domainLength = ARRAYSIZE(domain);
    SID_NAME_USE use;
    Text account;
    if (LookupAccountSidW(nullptr, sid, name, &nameLength, domain, &domainLength, &use)) {
        if (domain[0] != L'\0') {
            account.Append(domain).Append(L'\\');
        }
        account.Append(name);
    }
    return account;
}

// The principal's user and logon type, the actions, and the author: each
// left unknown when the definition does not give it.
void ReadDefinitionFacts(ITaskDefinition* definition, TaskFacts* facts)
{
    ComPtr<IRegistrationInfo> info;
    OwnedBstr author;
    if (SUCCEEDED(definition->get_RegistrationInfo(&info)) && info != nullptr &&
        SUCCEEDED(info->get_Author(author.receive()))) {
        facts->author = author.ToText();
    }
    ComPtr<IPrincipal> principal;
    if (SUCCEEDED(definition->get_Principal(&principal)) && principal != nullptr) {
        OwnedBstr user;
        if (SUCCEEDED(principal->get_UserId(user.receive()))) {
            facts->principalUser = user.ToText();
        }
        if (!facts->principalUser.empty()) {
            facts->principalSid = AccountSid(facts->principalUser);
        }
        TASK_LOGON_TYPE logonType = TASK_LOGON_NONE;
        if (SUCCEEDED(principal->get_LogonType(&logonType))) {
            facts->logonType = logonType;
        }
    }
    ComPtr<IActionCollection> actions;
    LONG count = 0;
    if (FAILED(definition->get_Actions(&actions)) || actions == nullptr || FAILED(actions->get_Count(&count)) ||
        count <= 0) {
        return;
    }
    facts->actionCount = count;
    // The collection counts from 1.
    ComPtr<IAction> action;
    TASK_ACTION_TYPE type = TASK_ACTION_EXEC;
    if (FAILED(actions->get_Item(1, &action)) || action == nullptr || FAILED(action->get_Type(&type))) {
        return;
    }
    facts->firstActionTypeKnown = true;
    facts->firstActionType = type;
    ComPtr<IExecAction> exec;
    OwnedBstr path;
    if (type == TASK_ACTION_EXEC && SUCCEEDED(action.As(&exec)) && SUCCEEDED(exec->get_Path(path.receive()))) {
        facts->firstExecPath = path.ToText();
    }
}

}  // namespace

Text TaskScheduler::Step(const wchar_t* what) const
{
    Text step(what);
    return step.Append(L" the task ").Append(path_);
}

bool TaskScheduler::Connect(StepFailure* failure)
{
    return OpenTaskRoot(&root_, failure);
}

bool TaskScheduler::Get(bool* exists, ComPtr<IRegisteredTask>* task, StepFailure* failure)
{
    *exists = false;
    const OwnedBstr name(name_);
    const HRESULT result = root_->GetTask(name.get(), task->ReleaseAndGetAddressOf());
    if (IsAbsent(result)) {
        return true;
    }
    if (FAILED(result)) {
        return failure->Fail(Step(L"reading"), result);
    }
    *exists = true;
    return true;
}

bool TaskScheduler::Read(bool* exists, Text* definition, StepFailure* failure)
{
    ComPtr<IRegisteredTask> task;
    if (!Get(exists, &task, failure)) {
        return false;
    }
    if (!*exists) {
        return true;
    }
    OwnedBstr xml;
    const HRESULT result = task->get_Xml(xml.receive());
    if (FAILED(result)) {
        *exists = false;
        return failure->Fail(Step(L"reading the definition of"), result);
    }
    *definition = xml.ToText();
    return true;
}

bool TaskScheduler::ReadFacts(bool* exists, TaskFacts* facts, StepFailure* failure)
{
    *facts = TaskFacts();
    ComPtr<IRegisteredTask> task;
    if (!Get(exists, &task, failure)) {
        return false;
    }
    if (!*exists) {
        return true;
    }
    ComPtr<ITaskDefinition> definition;
    if (SUCCEEDED(task->get_Definition(&definition)) && definition != nullptr) {
        ReadDefinitionFacts(definition.Get(), facts);
    }
    OwnedBstr sddl;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (SUCCEEDED(task->GetSecurityDescriptor(OWNER_SECURITY_INFORMATION, sddl.receive())) && sddl.get() != nullptr &&
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.get(), SDDL_REVISION_1, &descriptor, nullptr)) {
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        if (GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) && owner != nullptr) {
            facts->ownerSid = SidText(owner);
            facts->ownerName = AccountName(owner);
        }
        LocalFree(descriptor);
    }
    return true;
}

bool TaskScheduler::ReadState(bool* exists, TaskState* state, StepFailure* failure)
{
    ComPtr<IRegisteredTask> task;
    if (!Get(exists, &task, failure)) {
        return false;
    }
    if (!*exists) {
        return true;
    }
    VARIANT_BOOL enabled = VARIANT_FALSE;
    state->enabled = SUCCEEDED(task->get_Enabled(&enabled)) && enabled != VARIANT_FALSE;
    LONG result = 0;
    state->lastResultKnown = SUCCEEDED(task->get_LastTaskResult(&result));
    state->lastResult = static_cast<DWORD>(result);
    state->neverRun = state->lastResultKnown && result == SCHED_S_TASK_HAS_NOT_RUN;
    // The time of a run that never was is no time at all.
    DATE lastRun = 0;
    state->lastRunKnown = !state->neverRun && SUCCEEDED(task->get_LastRunTime(&lastRun)) && lastRun > 0 &&
                          VariantTimeToSystemTime(lastRun, &state->lastRun);
    return true;
}

bool TaskScheduler::Write(const Text& definition, StepFailure* failure)
{
    const OwnedBstr name(name_);
    const OwnedBstr xml(definition);
    const EmptyVariant none;
    ComPtr<IRegisteredTask> task;
    HRESULT result = S_OK;
    if (scope_ == Scope::kAllUsers) {
        // The system, named by its SID as the definition names it, with no
        // password; and who may read, run and change the task, given here
        // since the Task Scheduler takes it from registration.
        const OwnedBstr system(kSystemSid);
        const OwnedBstr security(kAllUsersTaskSecurity);
        VARIANT user;
        VARIANT sddl;
        VariantInit(&user);
        VariantInit(&sddl);
        user.vt = VT_BSTR;
        user.bstrVal = system.get();
        sddl.vt = VT_BSTR;
        sddl.bstrVal = security.get();
        result = root_->RegisterTask(name.get(), xml.get(), TASK_CREATE_OR_UPDATE, user, none.get(),
                                     TASK_LOGON_SERVICE_ACCOUNT, sddl, &task);
    } else {
        // The definition names the user; this program's own logon session runs it.
        result = root_->RegisterTask(name.get(), xml.get(), TASK_CREATE_OR_UPDATE, none.get(), none.get(),
                                     TASK_LOGON_INTERACTIVE_TOKEN, none.get(), &task);
    }
    if (FAILED(result)) {
        return failure->Fail(Step(L"registering"), result);
    }
    return true;
}

bool TaskScheduler::Delete(StepFailure* failure)
{
    const OwnedBstr name(name_);
    const HRESULT result = root_->DeleteTask(name.get(), 0);
    if (FAILED(result) && !IsAbsent(result)) {
        return failure->Fail(Step(L"removing"), result);
    }
    return true;
}
