/*
 * Implements the convenience handles over the drawing API: each creating method returns an empty
 * handle when its own handle is empty or when the operation does not return MP_OK, so callers test
 * the handle instead of result codes. keepIfOk applies that rule to ApiHandle results.
 */
#include "sdk/drawing_holders.h"

namespace VexaDrawing_API
{

namespace
{

// Keeps the created object only when the creating operation succeeded.
template <class Interface> ApiHandle<Interface> keepIfOk(std::int32_t result, ApiHandle<Interface>& created)
{
    // A failing operation may still have written to *out; resetting makes failure always mean an
    // empty handle.
    if (result != vexa::MP_OK)
        created.reset();
    return std::move(created);
}

} // namespace

ApiHandle<IMpGeometrySink> PathGeometryHandle::open()
{
    ApiHandle<IMpGeometrySink> sink;
    if (!*this)
        return sink;
    return keepIfOk(get()->open(sink.put()), sink);
}

FactoryHandle::FactoryHandle(IMpFactory* factory) : factory_(factory)
{
    // getFactory adds no reference to what it hands out, so the handle takes its own before
    // keeping the factory.
    if (factory != nullptr)
        factory->addRef();
}

ApiHandle<IMpTextFormat> FactoryHandle::createTextFormat(float size, const char* family, std::int32_t weight,
                                                         std::int32_t style, std::int32_t stretch)
{
    ApiHandle<IMpTextFormat> format;
    if (!factory_)
        return format;
    return keepIfOk(
        factory_->createTextFormat(family, nullptr, weight, style, stretch, size, nullptr, format.put()),
        format);
}

PathGeometryHandle FactoryHandle::createPathGeometry()
{
    PathGeometryHandle geometry;
    // PathGeometryHandle is not an ApiHandle, so keepIfOk does not apply and the reset is done
    // here.
    if (factory_ && factory_->createPathGeometry(geometry.put()) != vexa::MP_OK)
        geometry.reset();
    return geometry;
}

ContextHandle::ContextHandle(vexa::IMpUnknown* context)
{
    // Accepts any object that answers IID_IMpDeviceContext, bitmap render targets included;
    // anything else leaves the handle empty.
    if (context != nullptr &&
        context->queryInterface(IID_IMpDeviceContext, context_.putVoid()) != vexa::MP_OK)
        context_.reset();
}

ApiHandle<IMpSolidColorBrush> ContextHandle::createSolidColorBrush(const MP1_COLOR& color)
{
    ApiHandle<IMpSolidColorBrush> brush;
    if (!context_)
        return brush;
    return keepIfOk(context_->createSolidColorBrush(&color, brush.put()), brush);
}

FactoryHandle ContextHandle::getFactory()
{
    IMpFactory* factory = nullptr;
    if (context_ && context_->getFactory(&factory) == vexa::MP_OK)
        return FactoryHandle(factory);
    return FactoryHandle();
}

} // namespace VexaDrawing_API
