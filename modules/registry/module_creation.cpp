// Making engine modules of classic types. (Waits for the engine's module base.)
#include "modules/registry/module_info.h"

ug_base* Module_Info::CreateModule()
{
    return nullptr;
}

void Module_Info::DescribePinsFromPrototype(ug_base* /*prototype*/) {}
