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

    // Building and starting (engine/master/ug_container_build.cpp). [building thread]
    // Wakes itself and starts every module in list order.
    int32_t Start() override;
    void Stop() override;
    // Its own latency as a module, then that of every module.
    int32_t ComputeLatency() override;
    // On every module (nested containers recurse), then on itself.
    void ForEachContainer(const std::function<void(ug_container*)>& action) override;
    // A new inserted adder for a second source of `datatype` (only volts: "Float Adder2"); else null.
    ug_base* AdderForDatatype(int32_t datatype);
    // After the container's modules and lines: description defaults for every module; for a
    // container without parent also PostBuildTop.
    void PostBuild(bool applyDefaults);
    // Over the nested containers, then the boundary plugs: modules inside and outside are connected
    // directly through each plug's proxy, and the container's own plugs carry nothing.
    void PostBuildTop();
    // Last pass of the build at the top: reported latencies and latency compensation (only with a
    // latency limit), sort orders of every container, feedback-delay pairs.
    void FinishBuild();
    // ComputeSortOrder on every module whose sort order is still negative, sharing `highest`.
    void ComputeSortOrders(int32_t& highest);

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
