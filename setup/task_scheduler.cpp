#include "task_scheduler.h"

#include "com_text.h"
#include "own_task.h"
#include "task_definition.h"

using Microsoft::WRL::ComPtr;

namespace {

bool IsAbsent(HRESULT result)
{
    return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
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
