#pragma once

#include "text.h"

#include <oleauto.h>

// A BSTR that is freed when it goes out of scope.
class OwnedBstr {
public:
    explicit OwnedBstr(const Text& text) : value_(SysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()))) {}
    OwnedBstr() = default;
    OwnedBstr(const OwnedBstr&) = delete;
    OwnedBstr& operator=(const OwnedBstr&) = delete;
    ~OwnedBstr() { SysFreeString(value_); }

    BSTR get() const { return value_; }
    BSTR* receive() { return &value_; }
    Text ToText() const
    {
        Text text;
        return text.Append(value_ != nullptr ? value_ : L"", SysStringLen(value_));
    }

private:
    BSTR value_ = nullptr;
};

// An empty VARIANT, as the Task Scheduler's optional arguments take.
class EmptyVariant {
public:
    EmptyVariant() { VariantInit(&value_); }
    EmptyVariant(const EmptyVariant&) = delete;
    EmptyVariant& operator=(const EmptyVariant&) = delete;
    ~EmptyVariant() { VariantClear(&value_); }
    const VARIANT& get() const { return value_; }

private:
    VARIANT value_;
};
