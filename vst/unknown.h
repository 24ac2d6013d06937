#pragma once
// FUnknown, the root of every VST3 interface, and IPluginBase. Interfaces are structs of pure
// virtual operations in the public order, without virtual destructors; each carries its id as
// the static member `iid`.

#include "vst/types.h"

#include <atomic>
#include <utility>

namespace vst3
{

struct FUnknown
{
    // Answers in `obj` the object's face for `iid` with one reference added and kResultOk, or null
    // and kNoInterface.
    virtual tresult PLUGIN_API queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;

    static constexpr Uid iid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
};

struct IPluginBase : FUnknown
{
    // `context` is the host's context object (IHostApplication and friends); kept until terminate.
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;

    static constexpr Uid iid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
};

// A face an object answers for: the id of interface I, reached through base Via (which
// derives from I). Via picks one path where I is a base more than once (IPluginBase).
template <class I, class Via = I> struct Face
{
    using Interface = I;
    using Path = Via;
};

namespace detail
{
template <class T> struct AsFace
{
    using type = Face<T, T>;
};
template <class I, class Via> struct AsFace<Face<I, Via>>
{
    using type = Face<I, Via>;
};

template <class F, class Self> void* faceFor(Self* self, const TUID iid)
{
    using Fc = typename AsFace<F>::type;
    if (!uidEqual(iid, Fc::Interface::iid))
    {
        return nullptr;
    }
    return static_cast<typename Fc::Interface*>(static_cast<typename Fc::Path*>(self));
}
} // namespace detail

// Answers `obj` for the first of the faces whose id equals `iid` (FUnknown's id answers the first
// face), adding one reference through `self`; false leaves `obj` untouched. Each face is an
// interface or a Face<I, Via>.
template <class First, class... Rest, class Self> bool findInterface(Self* self, const TUID iid, void** obj)
{
    using F = typename detail::AsFace<First>::type;
    void* found = nullptr;
    if (uidEqual(iid, FUnknown::iid))
    {
        found = static_cast<FUnknown*>(static_cast<typename F::Path*>(self));
    }
    void* const candidates[] = {detail::faceFor<First>(self, iid), detail::faceFor<Rest>(self, iid)...};
    for (void* candidate : candidates)
    {
        if (!found)
        {
            found = candidate;
        }
    }
    if (!found)
    {
        return false;
    }
    self->addRef();
    *obj = found;
    return true;
}

// Queries `unknown` for interface I; the result carries one reference that the caller releases.
template <class I> I* queryFace(FUnknown* unknown)
{
    void* obj = nullptr;
    if (!unknown || unknown->queryInterface(I::iid, &obj) != kResultOk)
    {
        return nullptr;
    }
    return static_cast<I*>(obj);
}

// The reference count shared by every face of one object; the last release deletes it. Concrete
// classes answer addRef and release with addRefCount and releaseCount.
class RefCounted
{
public:
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    uint32 addRefCount() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 releaseCount()
    {
        const uint32 left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            delete this;
        }
        return left;
    }

private:
    std::atomic<uint32> refs_{1}; // the creator's reference
};

// Holds one reference to an interface and releases it on destruction.
template <class I> class Ptr
{
public:
    Ptr() = default;
    // Takes over a reference the caller already owns.
    static Ptr adopt(I* p)
    {
        Ptr r;
        r.p_ = p;
        return r;
    }
    // Adds a reference of its own.
    static Ptr share(I* p)
    {
        if (p)
        {
            p->addRef();
        }
        return adopt(p);
    }
    Ptr(const Ptr& o) : p_(o.p_)
    {
        if (p_)
        {
            p_->addRef();
        }
    }
    Ptr(Ptr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ptr& operator=(Ptr o) noexcept
    {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ptr() { reset(); }

    void reset()
    {
        if (p_)
        {
            p_->release();
            p_ = nullptr;
        }
    }
    I* get() const { return p_; }
    I* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    I* p_ = nullptr;
};

} // namespace vst3
