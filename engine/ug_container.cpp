/*
 * Owns the modules added to a container and makes its default setter on first request.
 */
#include "engine/ug_container.h"

#include "engine/ug_default_setter.h"

ug_container::~ug_container()
{
    for (ug_base* module : modules_)
        delete module;
}

void ug_container::AddModule(ug_base* module)
{
    module->parentContainer = this;
    modules_.push_back(module);
}

ug_base* ug_container::DefaultSetter()
{
    if (!defaultSetter_)
    {
        defaultSetter_ = new ug_default_setter();
        // It is added before it is attached, so the container owns and deletes it like any other
        // module; later calls return the same one.
        AddModule(defaultSetter_);
        defaultSetter_->AttachHelperModule(this);
    }
    return defaultSetter_;
}
