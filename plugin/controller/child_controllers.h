#pragma once
// Child controllers: the controller parts (subtype 4) of module types, one per "ChildController"
// element of the parameter document. Each part gets a ControllerHost through which it reaches the
// controller, hears the changes of its module's parameters and is opened once the controller is
// ready. [UI thread]

#include "sdk/mp_api.h"

#include <cstdint>
#include <utility>
#include <vector>

class IGuiHost2;

// The controller's services for one controller part.
class ControllerHost final : public vexa::IMpControllerHost
{
public:
    // One reference, the creator's.
    ControllerHost(IGuiHost2& owner, int32_t moduleHandle) : owner_(owner), moduleHandle_(moduleHandle) {}

    // IMpControllerHost or IMpUnknown: itself with a reference; else -2.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs_; }
    // At 0 releases the part and deletes itself.
    int32_t release() override;

    int32_t queryHandle(int32_t* out) override;
    // IGuiHost2::SetParameterField; 0.
    int32_t writeParameter(int32_t parameterHandle, int32_t fieldId, int32_t voice, int32_t size,
                           const void* data) override;
    // The field reaches the part through its parameterChanged.
    int32_t requestParameterValue(int32_t parameterHandle, int32_t fieldId, int32_t voice) override;
    int32_t parameterHandleOf(int32_t moduleHandle, int32_t moduleParameterId) override;
    int32_t moduleParameterOf(int32_t parameterHandle, int32_t* moduleHandle,
                              int32_t* moduleParameterId) override;
    int32_t reservedControllerHostOp1() override { return 0; }
    // A new, empty iterator.
    int32_t openControllerIterator(void** out) override;
    int32_t reservedControllerHostOp2() override { return -1; }

    // Takes one reference on `part`, releasing the previous one.
    void SetPart(vexa::IMpModuleController* part);
    vexa::IMpModuleController* Part() const { return part_; }
    int32_t ModuleHandle() const { return moduleHandle_; }

private:
    ~ControllerHost();

    vexa::IMpModuleController* part_ = nullptr;
    IGuiHost2& owner_;
    int32_t moduleHandle_;
    int32_t refs_ = 1;
};

// An iterator over controllers that yields none.
class ControllerIterator final : public vexa::IMpControllerIterator
{
public:
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs_; }
    int32_t release() override;
    int32_t reservedIteratorOp1() override { return 0; }
    int32_t reservedIteratorOp2() override { return 0; }
    int32_t reservedIteratorOp3() override { return 0; }
    int32_t reservedIteratorOp4() override { return 0; }

private:
    int32_t refs_ = 1;
};

// The child controllers of one controller, and the first observer of its parameters: each part
// hears the changes of its own module's parameters before the editor does.
class ControllerManager final : public vexa::IMpParameterObserver
{
public:
    explicit ControllerManager(IGuiHost2& owner) : owner_(owner) {}
    // Clears each host's part (releasing it), then releases the hosts.
    ~ControllerManager();
    ControllerManager(const ControllerManager&) = delete;
    ControllerManager& operator=(const ControllerManager&) = delete;

    // IMpParameterObserver or IMpUnknown: itself with a reference; else -2. The manager lives as
    // long as its controller; the count is kept but never deletes it.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    int32_t addRef() override { return ++refs_; }
    int32_t release() override { return --refs_; }
    // Passes the change to every part of the parameter's module, in list order.
    int32_t parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice, const void* data,
                             int32_t size) override;

    // Hosts `part` (one reference of its own) for module `moduleHandle` and attaches the host.
    void AddController(int32_t moduleHandle, vexa::IMpModuleController* part);
    // The part of the first entry of the module, or null.
    vexa::IMpModuleController* Find(int32_t moduleHandle) const;
    // Opens every part, in list order.
    void OpenAll();

private:
    IGuiHost2& owner_;
    std::vector<std::pair<int32_t, ControllerHost*>> controllers_;
    int32_t refs_ = 1;
};
