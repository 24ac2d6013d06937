#pragma once
// Reference counting and interface answers shared by the drawing objects. [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <initializer_list>

namespace vexa::drawing
{

// A counted object: born with one reference, deleted when the last one is released.
template <class Interface> class RefCounted : public Interface
{
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    int32_t addRef() override { return ++refs_; }
    int32_t release() override
    {
        const int32_t left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~RefCounted() = default;

private:
    int32_t refs_ = 1;
};

// queryInterface for an object that answers IMpUnknown and each of `own` as `self`.
inline int32_t answerQuery(vexa::IMpUnknown* self, const vexa::MpGuid& iid,
                           std::initializer_list<vexa::MpGuid> own, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    bool known = iid == vexa::IID_IMpUnknown;
    for (const vexa::MpGuid& g : own)
        known = known || iid == g;
    if (!known)
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    *out = self;
    self->addRef();
    return vexa::MP_OK;
}

} // namespace vexa::drawing
