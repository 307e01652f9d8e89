#include "uninstall_entry.h"

#include "version.h"

namespace {

// Set-up's own value in the entry; Windows shows only the ones it knows.
constexpr wchar_t kCreatedProgramsFolder[] = L"HalvenorFixCreatedProgramsFolder";

}  // namespace

RegistryAppsEntry::RegistryAppsEntry(const Installation& installation)
    : root_(installation.entryRoot), keyShown_(installation.entryKeyShown)
{
}

Text RegistryAppsEntry::EntryStep(const wchar_t* what) const
{
    Text step(what);
    return step.Append(L" the Settings > Apps entry ").Append(keyShown_);
}

EntryValues::~EntryValues()
{
    Clear();
}

bool EntryValues::Add(const Text& name, DWORD type, const void* data, DWORD size)
{
    if (count_ == kMostValues) {
        return false;
    }
    Value& value = values_[count_];
    value.data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, size + 1));
    if (value.data == nullptr) {
        return false;
    }
    CopyMemory(value.data, data, size);
    value.name = name;
    value.type = type;
    value.size = size;
    ++count_;
    return true;
}

void EntryValues::AddString(const wchar_t* name, const Text& value)
{
    Add(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void EntryValues::AddNumber(const wchar_t* name, DWORD value)
{
    Add(name, REG_DWORD, &value, sizeof value);
}

void EntryValues::Clear()
{
    for (int i = 0; i < count_; ++i) {
        HeapFree(GetProcessHeap(), 0, values_[i].data);
        values_[i].data = nullptr;
    }
    count_ = 0;
}

bool EntryValues::FindString(const wchar_t* name, Text* value) const
{
    for (int i = 0; i < count_; ++i) {
        const Value& found = values_[i];
        if (found.type == REG_SZ && lstrcmpiW(found.name.c_str(), name) == 0) {
            *value = Text();
            // Up to the first NUL: registry strings need not end in one.
            size_t length = 0;
            const auto* text = reinterpret_cast<const wchar_t*>(found.data);
            while (length < found.size / sizeof(wchar_t) && text[length] != L'\0') {
                ++length;
            }
            value->Append(text, length);
            return true;
        }
    }
    return false;
}

bool EntryValues::FindNumber(const wchar_t* name, DWORD* value) const
{
    for (int i = 0; i < count_; ++i) {
        const Value& found = values_[i];
        if (found.type == REG_DWORD && found.size == sizeof(DWORD) && lstrcmpiW(found.name.c_str(), name) == 0) {
            CopyMemory(value, found.data, sizeof(DWORD));
            return true;
        }
    }
    return false;
}

bool RegistryAppsEntry::Read(bool* exists, EntryValues* values, StepFailure* failure)
{
    *exists = false;
    values->Clear();
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExW(root_, kUninstallKey, 0, KEY_READ, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"reading"), static_cast<DWORD>(status));
    }
    DWORD count = 0;
    DWORD longestData = 0;
    status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                              &longestData, nullptr, nullptr);
    if (status == ERROR_SUCCESS && count > EntryValues::kMostValues) {
        status = ERROR_MORE_DATA;
    }
    BYTE* data = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, longestData + 1));
    if (status == ERROR_SUCCESS && data == nullptr) {
        status = ERROR_OUTOFMEMORY;
    }
    wchar_t name[256];
    for (DWORD i = 0; status == ERROR_SUCCESS && i < count; ++i) {
        DWORD nameLength = ARRAYSIZE(name);
        DWORD type = 0;
        DWORD size = longestData;
        status = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_SUCCESS) {
            Text valueName;
            valueName.Append(name, nameLength);
            if (!values->Add(valueName, type, data, size)) {
                status = ERROR_OUTOFMEMORY;
            }
        }
    }
    HeapFree(GetProcessHeap(), 0, data);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        values->Clear();
        return failure->FailWin32(EntryStep(L"reading"), static_cast<DWORD>(status));
    }
    *exists = true;
    return true;
}

bool RegistryAppsEntry::Write(const EntryValues& values, StepFailure* failure)
{
    // Exactly these values: none of an earlier entry stays.
    if (!Delete(failure)) {
        return false;
    }
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(root_, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    for (int i = 0; status == ERROR_SUCCESS && i < values.size(); ++i) {
        status = RegSetValueExW(key, values.name(i).c_str(), 0, values.type(i), values.data(i), values.dataSize(i));
    }
    if (key != nullptr) {
        RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        return failure->FailWin32(EntryStep(L"writing"), static_cast<DWORD>(status));
    }
    return true;
}

bool RegistryAppsEntry::Delete(StepFailure* failure)
{
    const LSTATUS status = RegDeleteKeyW(root_, kUninstallKey);
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        return failure->FailWin32(EntryStep(L"removing"), static_cast<DWORD>(status));
    }
    return true;
}

void DescribeEntry(const Installation& installation, DWORD sizeKb, bool createdProgramsFolder,
                   const Text& taskDefinition, EntryValues* values)
{
    values->Clear();
    // Both set-ups may be on one PC, each with its own entry.
    values->AddString(L"DisplayName", installation.scope == Scope::kAllUsers ? L"halvenor-fix (everyone on this PC)"
                                                                              : L"halvenor-fix");
    values->AddString(L"DisplayVersion", HALVENOR_VERSION_STRING_W);
    values->AddString(L"Publisher", HALVENOR_COPYRIGHT_HOLDER_W);
    values->AddString(L"Comments", installation.scope == Scope::kAllUsers
                                       ? L"Sets the Halvenor HD card's TSSTATEM and TSSYNC bits at start-up, at any "
                                         L"user's logon and after waking."
                                       : L"Sets the Halvenor HD card's TSSTATEM and TSSYNC bits at logon and after "
                                         L"waking.");
    values->AddString(L"InstallLocation", installation.folder);
    values->AddString(L"UninstallString", RemoveCommand(installation, false));
    values->AddString(L"QuietUninstallString", RemoveCommand(installation, true));
    values->AddNumber(L"EstimatedSize", sizeKb);
    // No Modify or Repair button: running set-up again updates it.
    values->AddNumber(L"NoModify", 1);
    values->AddNumber(L"NoRepair", 1);
    if (createdProgramsFolder) {
        values->AddNumber(kCreatedProgramsFolder, 1);
    }
    values->AddString(kSavedTaskDefinitionValue, taskDefinition);
}

bool SaysProgramsFolderCreated(const EntryValues& values)
{
    DWORD value = 0;
    return values.FindNumber(kCreatedProgramsFolder, &value) && value != 0;
}

bool SavedTaskDefinition(const EntryValues& values, Text* definition)
{
    return values.FindString(kSavedTaskDefinitionValue, definition) && !definition->empty();
}

Text RemoveCommand(const Installation& installation, bool quiet)
{
    Text command(L"\"");
    command.Append(installation.setup).Append(L"\" /remove").Append(installation.scopeOption);
    if (quiet) {
        command.Append(L" /quiet");
    }
    return command;
}
