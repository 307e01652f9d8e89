#include "bytes.h"

Bytes::~Bytes()
{
    if (data_ != nullptr) {
        HeapFree(GetProcessHeap(), 0, data_);
    }
}

Bytes& Bytes::Append(const void* data, size_t size)
{
    if (size == 0) {
        return *this;
    }
    if (size_ + size > capacity_) {
        size_t grown = capacity_ < 256 ? 256 : capacity_ * 2;
        if (grown < size_ + size) {
            grown = size_ + size;
        }
        void* memory = data_ == nullptr ? HeapAlloc(GetProcessHeap(), 0, grown)
                                        : HeapReAlloc(GetProcessHeap(), 0, data_, grown);
        if (memory == nullptr) {
            OutOfMemory();
        }
        data_ = static_cast<char*>(memory);
        capacity_ = grown;
    }
    CopyMemory(data_ + size_, data, size);
    size_ += size;
    return *this;
}

Bytes& Bytes::Append(const char* text)
{
    return Append(text, static_cast<size_t>(lstrlenA(text)));
}

void AppendUtf8(Bytes* bytes, const Text& text)
{
    if (text.empty()) {
        return;
    }
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return;
    }
    char* utf8 = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(size)));
    if (utf8 == nullptr) {
        OutOfMemory();
    }
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, utf8, size, nullptr, nullptr);
    bytes->Append(utf8, static_cast<size_t>(size));
    HeapFree(GetProcessHeap(), 0, utf8);
}
