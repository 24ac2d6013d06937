#pragma once
// A module that holds other modules: the top of the patch and every sub-patch. It owns its modules
// and the hidden modules that serve them, such as the default setter that feeds unconnected inputs.

#include "engine/ug_base.h"

#include <vector>

class ug_container : public ug_base
{
public:
    // Deletes its modules (and, as a module, its own plugs).
    ~ug_container() override;

    ug_base* CreateInstance() override { return new ug_container(); }

    // `module` joins the container, which owns it from now on. [building thread]
    void AddModule(ug_base* module);
    const std::vector<ug_base*>& Modules() const { return modules_; }

    // The hidden "TS Default Setter" of this container, made on first use: added to the container and
    // attached as an inserted module. [building thread]
    ug_base* DefaultSetter();

private:
    std::vector<ug_base*> modules_;
    ug_base* defaultSetter_ = nullptr;
};
