#include "run_lock.h"

namespace {

constexpr wchar_t kRunLockName[] = L"Local\\halvenor-fix run";

}  // namespace

RunLock::RunLock()
    : mutex_(CreateMutexW(nullptr, FALSE, kRunLockName)), refused_(mutex_ == nullptr && GetLastError() == ERROR_ACCESS_DENIED)
{
}

RunLock::~RunLock()
{
    if (held_) {
        ReleaseMutex(mutex_);
    }
    if (mutex_ != nullptr) {
        CloseHandle(mutex_);
    }
}

bool RunLock::Take(DWORD milliseconds)
{
    if (mutex_ == nullptr) {
        return false;
    }
    // A holder that ended without letting go still ended: abandoned is free.
    const DWORD waited = WaitForSingleObject(mutex_, milliseconds);
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    return held_;
}

PcRunLock::~PcRunLock()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
    }
}

bool PcRunLock::Take(const Text& file)
{
    file_ = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    return file_ != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION;
}
