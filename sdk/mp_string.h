#pragma once
// The SDK's text holder: a UTF-8 byte string that hosts fill through IString. It lives as long as
// its owner (usually a local object of the caller) and counts no references.

#include "sdk/mp_api.h"

#include <cstdint>
#include <string>

namespace vexa_sdk
{

class MpString : public vexa::IString
{
public:
    // IID_IString and IID_IMpUnknown give the object itself.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // A size above 0 copies that many bytes; 0 or less empties the text.
    int32_t assignBytes(const char* data, int32_t size) override;
    int32_t byteCount() override { return static_cast<int32_t>(text_.size()); }
    const char* bytes() override { return text_.c_str(); }

    const std::string& str() const { return text_; }

private:
    std::string text_;
};

} // namespace vexa_sdk
