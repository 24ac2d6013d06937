#pragma once
// Client-side holders of drawing objects, used by GUI modules and editor views. [UI thread]

#include "sdk/drawing_api.h"

#include <cstdint>
#include <utility>

namespace VexaDrawing_API
{

// Owns one counted reference to an interface and releases it when destroyed; empty after a
// failed creation.
template <class Interface> class ApiHandle
{
public:
    ApiHandle() = default;
    explicit ApiHandle(Interface* counted) : object_(counted) {} // takes over one reference
    ApiHandle(const ApiHandle&) = delete;
    ApiHandle& operator=(const ApiHandle&) = delete;
    ApiHandle(ApiHandle&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ApiHandle& operator=(ApiHandle&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    ~ApiHandle() { reset(); }

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

    // Releases the held reference, if any.
    void reset()
    {
        if (object_ != nullptr)
            std::exchange(object_, nullptr)->release();
    }
    // Empties the handle and gives the address for a creating operation's out-parameter.
    Interface** put()
    {
        reset();
        return &object_;
    }
    // As put, for operations whose out-parameter is void** (queryInterface and the hosts).
    void** putVoid()
    {
        reset();
        return reinterpret_cast<void**>(&object_);
    }

private:
    Interface* object_ = nullptr;
};

class PathGeometryHandle : public ApiHandle<IMpPathGeometry>
{
public:
    using ApiHandle<IMpPathGeometry>::ApiHandle;
    // A geometry sink to describe the path; empty on failure.
    ApiHandle<IMpGeometrySink> open();
};

// The drawing factory. It holds a reference of its own: a factory handed out without a
// reference (by a graphics host or a context) is given one here.
class FactoryHandle
{
public:
    FactoryHandle() = default;
    explicit FactoryHandle(IMpFactory* factory);

    IMpFactory* get() const { return factory_.get(); }
    IMpFactory* operator->() const { return factory_.get(); }
    explicit operator bool() const { return static_cast<bool>(factory_); }

    // createTextFormat with no font collection and no locale; empty on failure.
    ApiHandle<IMpTextFormat> createTextFormat(float size, const char* family,
                                              int32_t weight = MP1_FONT_WEIGHT_NORMAL,
                                              int32_t style = MP1_FONT_STYLE_NORMAL,
                                              int32_t stretch = MP1_FONT_STRETCH_NORMAL);
    PathGeometryHandle createPathGeometry();

private:
    ApiHandle<IMpFactory> factory_;
};

// The device context that a GUI object's renderTo receives, asked for IMpDeviceContext.
class ContextHandle
{
public:
    explicit ContextHandle(vexa::IMpUnknown* context);

    IMpDeviceContext* get() const { return context_.get(); }
    IMpDeviceContext* operator->() const { return context_.get(); }
    explicit operator bool() const { return static_cast<bool>(context_); }

    ApiHandle<IMpSolidColorBrush> createSolidColorBrush(const MP1_COLOR& color);
    FactoryHandle getFactory();

private:
    ApiHandle<IMpDeviceContext> context_;
};

} // namespace VexaDrawing_API
