#include "try_again.h"

#include "awake_clock.h"
#include "com_text.h"
#include "own_task.h"
#include "paths.h"
#include "process_start.h"
#include "run_bound.h"

using Microsoft::WRL::ComPtr;

namespace {

// A run that Task Scheduler queued behind one under way can wait a whole
// run first.
constexpr ULONGLONG kMostUnderWayMilliseconds = 2 * kRunMostMilliseconds;

}  // namespace

bool TryAgainRun::RunTask()
{
    UserAccount user;
    ComPtr<ITaskFolder> root;
    StepFailure failure;
    if (!FindCurrentUser(&user, &failure) || !OpenTaskRoot(&root, &failure)) {
        return false;
    }
    const OwnedBstr name(scope_ == Scope::kAllUsers ? Text(kAllUsersTaskName) : TaskNameFor(user.sidText));
    const EmptyVariant noParameters;
    ComPtr<IRunningTask> running;
    if (SUCCEEDED(root->GetTask(name.get(), task_.ReleaseAndGetAddressOf())) &&
        SUCCEEDED(task_->Run(noParameters.get(), &running))) {
        return true;
    }
    task_.Reset();
    return false;
}

bool TryAgainRun::RunHere()
{
    Text self;
    StepFailure failure;
    if (!ModulePath(&self, &failure)) {
        return false;
    }
    Text commandLine(L"\"");
    return StartProcess(self, commandLine.Append(self).Append(L"\""), NORMAL_PRIORITY_CLASS, &process_);
}

TryAgainRun::Way TryAgainRun::Start()
{
    Forget();
    if (RunTask()) {
        way_ = Way::kThroughTask;
    } else if (RunHere()) {
        way_ = Way::kHere;
    }
    started_ = SystemClock().AwakeMilliseconds();
    return way_;
}

bool TryAgainRun::UnderWay()
{
    bool underWay = false;
    if (way_ == Way::kHere) {
        underWay = WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
    } else if (way_ == Way::kThroughTask) {
        TASK_STATE state = TASK_STATE_UNKNOWN;
        underWay = SUCCEEDED(task_->get_State(&state)) && (state == TASK_STATE_RUNNING || state == TASK_STATE_QUEUED);
    }
    if (underWay && SystemClock().AwakeMilliseconds() - started_ < kMostUnderWayMilliseconds) {
        return true;
    }
    Forget();
    return false;
}

void TryAgainRun::Forget()
{
    task_.Reset();
    if (process_ != nullptr) {
        CloseHandle(process_);
        process_ = nullptr;
    }
    way_ = Way::kNotStarted;
}
