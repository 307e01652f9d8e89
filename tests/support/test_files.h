// Real files and folders for the tests that work on them, in the temporary
// folder.
#pragma once

#include <string>

// %TEMP%\<name>-<process id>, not made yet.
std::wstring TestFolderPath(const wchar_t* name);

// Writes <content> to <path>, replacing the file; a test fails when it
// cannot.
void WriteTestFile(const std::wstring& path, const std::string& content);
// The file's bytes, read while others may be writing it; "<missing>" when
// there is no such file.
std::string ReadTestFile(const std::wstring& path);
bool PathThere(const std::wstring& path);

// task-test-program.exe, beside the tests' own program: a program that
// misbehaves as HALVENOR_TEST_PROGRAM tells it to.
std::wstring TestProgramPath();
