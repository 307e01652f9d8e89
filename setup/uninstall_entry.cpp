#include "uninstall_entry.h"

#include "version.h"

namespace {

// Set-up's own value in the entry; Windows shows only the ones it knows.
constexpr wchar_t kCreatedProgramsFolder[] = L"HalvenorFixCreatedProgramsFolder";

Text EntryStep(const wchar_t* what)
{
    Text step(what);
    return step.Append(L" the Settings > Apps entry ").Append(kUninstallKeyShown);
}

LSTATUS SetString(HKEY key, const wchar_t* name, const Text& value)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS SetNumber(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace

bool EntrySaysProgramsFolderCreated()
{
    DWORD value = 0;
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, kCreatedProgramsFolder, RRF_RT_REG_DWORD, nullptr, &value,
                        &size) == ERROR_SUCCESS &&
           value != 0;
}

Text RemoveCommand(const Installation& installation, bool quiet)
{
    Text command(L"\"");
    command.Append(installation.setup).Append(L"\" /remove");
    if (quiet) {
        command.Append(L" /quiet");
    }
    return command;
}

bool UninstallEntryExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

bool WriteUninstallEntry(const Installation& installation, DWORD sizeKb, bool createdProgramsFolder,
                         StepFailure* failure)
{
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"creating"), static_cast<DWORD>(status));
    }
    const struct {
        const wchar_t* name;
        Text value;
    } strings[] = {
        {L"DisplayName", L"halvenor-fix"},
        {L"DisplayVersion", HALVENOR_VERSION_STRING_W},
        {L"Publisher", HALVENOR_COPYRIGHT_HOLDER_W},
        {L"Comments", L"Sets the Halvenor HD card's TSSTATEM and TSSYNC bits at logon and after waking."},
        {L"InstallLocation", installation.folder},
        {L"UninstallString", RemoveCommand(installation, false)},
        {L"QuietUninstallString", RemoveCommand(installation, true)},
    };
    for (const auto& value : strings) {
        if (status == ERROR_SUCCESS) {
            status = SetString(key, value.name, value.value);
        }
    }
    // No Modify or Repair button: running set-up again updates it.
    if (status == ERROR_SUCCESS) {
        status = SetNumber(key, L"EstimatedSize", sizeKb);
    }
    if (status == ERROR_SUCCESS) {
        status = SetNumber(key, L"NoModify", 1);
    }
    if (status == ERROR_SUCCESS) {
        status = SetNumber(key, L"NoRepair", 1);
    }
    if (status == ERROR_SUCCESS && createdProgramsFolder) {
        status = SetNumber(key, kCreatedProgramsFolder, 1);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"writing"), static_cast<DWORD>(status));
    }
    return true;
}

bool DeleteUninstallEntry(StepFailure* failure)
{
    const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, kUninstallKey);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return failure->FailWin32(EntryStep(L"removing"), static_cast<DWORD>(status));
    }
    return true;
}

UninstallEntrySnapshot::Value::~Value()
{
    if (data != nullptr) {
        HeapFree(GetProcessHeap(), 0, data);
    }
}

bool UninstallEntrySnapshot::Take(StepFailure* failure)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"reading"), static_cast<DWORD>(status));
    }
    DWORD count = 0;
    DWORD longestName = 0;
    DWORD longestData = 0;
    status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longestName,
                              &longestData, nullptr, nullptr);
    if (status == ERROR_SUCCESS && count > kMostValues) {
        status = ERROR_MORE_DATA;
    }
    wchar_t name[256];
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i) {
        Value& value = values_[i];
        DWORD nameLength = ARRAYSIZE(name);
        value.size = longestData;
        value.data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, longestData + 1));
        if (value.data == nullptr) {
            status = ERROR_OUTOFMEMORY;
            break;
        }
        status = RegEnumValueW(key, i, name, &nameLength, nullptr, &value.type, value.data, &value.size);
        value.name.Append(name, nameLength);
        count_ = i + 1;
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"reading"), static_cast<DWORD>(status));
    }
    existed_ = true;
    return true;
}

bool UninstallEntrySnapshot::Restore(StepFailure* failure) const
{
    if (!DeleteUninstallEntry(failure)) {
        return false;
    }
    if (!existed_) {
        return true;
    }
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count_; ++i) {
        status = RegSetValueExW(key, values_[i].name.c_str(), 0, values_[i].type, values_[i].data, values_[i].size);
    }
    if (key != nullptr) {
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"putting back"), static_cast<DWORD>(status));
    }
    return true;
}
