/*
 * The handle comes from the layout entry's "handle" or is given directly; hit tests use the layout
 * rectangle, and the presenter is asked of the parent view.
 */
#include "editor/views/view_child.h"

#include "editor/layout/layout_document.h"
#include "editor/views/view_base.h"

namespace Tessorin2
{

ViewChild::ViewChild(const Json::Value& entry, ViewBase& parent)
    : entry_(entry), handle_(layoutInt(entry, "handle")), parent_(parent)
{
}

// The entry refers to the JSON null singleton, so Entry() always refers to a living value.
ViewChild::ViewChild(int32_t handle, ViewBase& parent)
    : entry_(Json::Value::nullSingleton()), handle_(handle), parent_(parent)
{
}

bool ViewChild::TestHit(MP1_POINT point)
{
    return rectContains(rect_, point);
}

IPresenter* ViewChild::GetPresenter() const
{
    return parent_.GetPresenter();
}

} // namespace Tessorin2
