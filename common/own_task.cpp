#include "own_task.h"

#include "com_text.h"

#include <sddl.h>

using Microsoft::WRL::ComPtr;

bool ReadTokenUser(HANDLE token, UserAccount* user)
{
    DWORD size = 0;
    if (!GetTokenInformation(token, TokenUser, user->buffer, sizeof user->buffer, &size)) {
        return false;
    }
    user->sid = reinterpret_cast<TOKEN_USER*>(user->buffer)->User.Sid;
    return true;
}

bool FindCurrentUser(UserAccount* user, StepFailure* failure)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return failure->FailWin32(L"finding the user this program runs as", GetLastError());
    }
    const bool got = ReadTokenUser(token, user);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!got) {
        return failure->FailWin32(L"finding the user this program runs as", error);
    }
    wchar_t* sidText = nullptr;
    if (!ConvertSidToStringSidW(user->sid, &sidText)) {
        return failure->FailWin32(L"writing the SID of the user this program runs as", GetLastError());
    }
    user->sidText = Text(sidText);
    LocalFree(sidText);
    return true;
}

bool IsSystemAccount(const UserAccount& user)
{
    return user.sid != nullptr && IsWellKnownSid(user.sid, WinLocalSystemSid);
}

Text TaskNameFor(const Text& sidText)
{
    Text name(kTaskNamePrefix);
    return name.Append(sidText);
}

bool OpenTaskRoot(ComPtr<ITaskFolder>* root, StepFailure* failure)
{
    ComPtr<ITaskService> service;
    HRESULT result =
        CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&service));
    if (FAILED(result)) {
        return failure->Fail(L"opening the Task Scheduler", result);
    }
    const EmptyVariant none;
    result = service->Connect(none.get(), none.get(), none.get(), none.get());
    if (FAILED(result)) {
        return failure->Fail(L"connecting to the Task Scheduler", result);
    }
    const OwnedBstr rootPath(L"\\");
    result = service->GetFolder(rootPath.get(), root->ReleaseAndGetAddressOf());
    if (FAILED(result)) {
        return failure->Fail(L"opening the Task Scheduler's folder \\", result);
    }
    return true;
}
