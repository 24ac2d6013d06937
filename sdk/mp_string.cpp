/*
 * Implements IString over a std::string: queryInterface hands out the object itself for the two
 * interface ids it knows, and assignBytes replaces the whole text.
 */
#include "sdk/mp_string.h"

namespace vexa_sdk
{

std::int32_t MpString::queryInterface(const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == vexa::IID_IString || iid == vexa::IID_IMpUnknown)
    {
        *out = static_cast<vexa::IString*>(this);
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}

std::int32_t MpString::assignBytes(const char* data, std::int32_t size)
{
    if (size > 0 && data != nullptr)
        text_.assign(data, static_cast<size_t>(size));
    else
        text_.clear();
    return vexa::MP_OK;
}

} // namespace vexa_sdk
