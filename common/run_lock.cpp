#include "run_lock.h"

namespace {

constexpr wchar_t kRunLockName[] = L"Local\\halvenor-fix run";
constexpr DWORD kRunLockSliceMilliseconds = 250;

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
    Release();
}

void PcRunLock::Release()
{
    if (file_ != INVALID_HANDLE_VALUE) {
        CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }
}

bool PcRunLock::Take(const Text& file, DWORD milliseconds)
{
    // Readers of the file, and its deletion by removal, are no concern of
    // the lock: it is the byte range that is held, which a handle with read
    // access may lock. A second take, after waiting, opens it anew.
    Release();
    file_ = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        return true;
    }
    for (DWORD waited = 0;; waited += kRunLockSliceMilliseconds) {
        OVERLAPPED at = {};
        if (LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) ||
            GetLastError() != ERROR_LOCK_VIOLATION) {
            return true;
        }
        if (waited >= milliseconds) {
            return false;
        }
        Sleep(kRunLockSliceMilliseconds);
    }
}
