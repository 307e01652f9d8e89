#pragma once

#include "text.h"

#include <windows.h>

#include <stddef.h>

// A growable byte buffer on the process heap, for text in a code page and
// file contents. Running out of memory ends the program, as for Text.
class Bytes {
public:
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes();

    Bytes& Append(const void* data, size_t size);
    Bytes& Append(const char* text);
    void Clear() { size_ = 0; }

    const char* data() const { return data_ != nullptr ? data_ : ""; }
    size_t size() const { return size_; }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Appends <text> to <bytes> as UTF-8.
void AppendUtf8(Bytes* bytes, const Text& text);
