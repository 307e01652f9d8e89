#pragma once

#include <windows.h>

#include <stddef.h>

// A growable UTF-16 string on the process heap. It is the set-up program's
// only string type, so none of the C++ library's code is linked in. Running
// out of memory ends the program (see text.cpp).
class Text {
public:
    Text() = default;
    Text(const wchar_t* text);  // NOLINT: converts from literals on purpose
    Text(const Text& other);
    Text(Text&& other) noexcept;
    Text& operator=(const Text& other);
    Text& operator=(Text&& other) noexcept;
    ~Text();

    Text& Append(const wchar_t* text);
    Text& Append(const wchar_t* text, size_t length);
    Text& Append(const Text& text);
    Text& Append(wchar_t character);
    Text& AppendDecimal(unsigned long value);
    // Eight upper-case hexadecimal digits, as Windows writes result codes.
    Text& AppendHex(unsigned long value);
    void Truncate(size_t length);

    // Never null.
    const wchar_t* c_str() const { return data_ != nullptr ? data_ : L""; }
    size_t size() const { return length_; }
    bool empty() const { return length_ == 0; }

private:
    void Reserve(size_t capacity);

    wchar_t* data_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};
