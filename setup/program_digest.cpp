#include "program_digest.h"

#include <wincrypt.h>

#include <cstring>

// winerror.h's, which MinGW's copy lacks: "Windows cannot verify the
// digital signature for this file ...".
#ifndef ERROR_INVALID_IMAGE_HASH
#define ERROR_INVALID_IMAGE_HASH 577L
#endif

namespace {

// More than any of the programs is.
constexpr DWORD kMostProgramBytes = 1024 * 1024;

DWORD ReadLe32(const BYTE* at)
{
    return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
           (static_cast<DWORD>(at[3]) << 24);
}

void WriteLe32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

// The PE checksum ("CheckSumMappedFile"): the file's 16-bit words summed,
// carries folded in, the checksum's own field counted as zero, then the
// file's length added.
DWORD PeChecksum(const BYTE* file, DWORD size, DWORD checksumAt)
{
    DWORD sum = 0;
    for (DWORD at = 0; at < size; at += 2) {
        DWORD word = file[at] | (at + 1 < size ? static_cast<DWORD>(file[at + 1]) << 8 : 0);
        if (at >= checksumAt && at < checksumAt + 4) {
            word = 0;
        }
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return sum + size;
}

// <file> as it was before a signature was attached to it; false when it is
// no PE file.
bool AsUnsigned(BYTE* file, DWORD* size)
{
    if (*size < 0x40 || file[0] != 'M' || file[1] != 'Z') {
        return false;
    }
    const DWORD header = ReadLe32(file + 0x3C);
    if (header > *size - 0x78 || ReadLe32(file + header) != 0x00004550) {
        return false;
    }
    const DWORD optional = header + 24;
    const WORD magic = static_cast<WORD>(file[optional] | (file[optional + 1] << 8));
    // The certificate table is the fifth data directory entry.
    const DWORD directories = optional + (magic == 0x20B ? 112 : 96);
    const DWORD certificates = directories + 4 * 8;
    if (magic != 0x10B && magic != 0x20B) {
        return false;
    }
    if (certificates + 8 > *size) {
        return false;
    }
    const DWORD tableAt = ReadLe32(file + certificates);
    if (tableAt != 0) {
        if (tableAt > *size) {
            return false;
        }
        *size = tableAt;
        WriteLe32(file + certificates, 0);
        WriteLe32(file + certificates + 4, 0);
        const DWORD checksumAt = optional + 64;
        WriteLe32(file + checksumAt, PeChecksum(file, *size, checksumAt));
    }
    return true;
}

bool Sha256(const BYTE* data, DWORD size, BYTE (&digest)[kDigestSize])
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    DWORD length = kDigestSize;
    const bool hashed = CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
                        CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash) &&
                        CryptHashData(hash, data, size, 0) &&
                        CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0) && length == kDigestSize;
    if (hash != 0) {
        CryptDestroyHash(hash);
    }
    if (provider != 0) {
        CryptReleaseContext(provider, 0);
    }
    return hashed;
}

}  // namespace

namespace {

// The whole of <file>, from its start, in <content> (HeapFree it); false
// with the error when it could not be read, or is larger than a program.
bool ReadWhole(HANDLE file, BYTE** content, DWORD* size, DWORD* error)
{
    *content = nullptr;
    *size = GetFileSize(file, nullptr);
    if (*size == INVALID_FILE_SIZE || *size > kMostProgramBytes) {
        *error = *size == INVALID_FILE_SIZE ? GetLastError() : ERROR_FILE_TOO_LARGE;
        return false;
    }
    *content = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, *size > 0 ? *size : 1));
    DWORD read = 0;
    LARGE_INTEGER start = {};
    if (*content == nullptr || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
        !ReadFile(file, *content, *size, &read, nullptr) || read != *size) {
        *error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_HANDLE_EOF;
        return false;
    }
    return true;
}

// The copy at <path>, read whole; false with <failure> at <step>.
bool ReadCopy(const Text& path, const Text& step, BYTE** content, DWORD* size, StepFailure* failure)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failure->FailWin32(step, GetLastError());
    }
    DWORD error = ERROR_SUCCESS;
    const bool whole = ReadWhole(file, content, size, &error);
    CloseHandle(file);
    return whole || failure->FailWin32(step, error);
}

void Free(BYTE* content)
{
    if (content != nullptr) {
        HeapFree(GetProcessHeap(), 0, content);
    }
}

}  // namespace

bool IsProgram(const Text& path, const ProgramDigest& expected, StepFailure* failure)
{
    Text step(L"checking ");
    step.Append(path).Append(L", the program set-up copied");
    BYTE* content = nullptr;
    DWORD size = 0;
    if (!ReadCopy(path, step, &content, &size, failure)) {
        Free(content);
        return false;
    }
    DWORD length = size;
    BYTE digest[kDigestSize];
    bool same = AsUnsigned(content, &length) && Sha256(content, length, digest);
    for (size_t i = 0; same && i < kDigestSize; ++i) {
        same = digest[i] == expected.bytes[i];
    }
    Free(content);
    if (!same) {
        step.Append(L": it is not the program this set-up was made with, so it was not set up (unpack the zip "
                    L"again, into a folder of your own)");
        return failure->FailWin32(step, ERROR_INVALID_IMAGE_HASH);
    }
    return true;
}

bool IsCopyOf(const Text& path, HANDLE original, StepFailure* failure)
{
    Text step(L"checking ");
    step.Append(path).Append(L", set-up's copy of itself");
    BYTE* copy = nullptr;
    BYTE* held = nullptr;
    DWORD copySize = 0;
    DWORD heldSize = 0;
    DWORD error = ERROR_SUCCESS;
    bool same = ReadCopy(path, step, &copy, &copySize, failure);
    if (same && !ReadWhole(original, &held, &heldSize, &error)) {
        same = failure->FailWin32(step, error);
    } else if (same && (copySize != heldSize || memcmp(copy, held, copySize) != 0)) {
        step.Append(L": it is not the file set-up runs from, which another program changed or replaced, so it was "
                    L"not set up (unpack the zip again, into a folder of your own)");
        same = failure->FailWin32(step, ERROR_INVALID_IMAGE_HASH);
    }
    Free(copy);
    Free(held);
    return same;
}
