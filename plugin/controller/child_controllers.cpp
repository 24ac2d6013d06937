/*
 * Provides the objects that controller parts of modules talk to. ControllerHost passes a part's
 * parameter writes, reads and lookups to its IGuiHost2 owner. ControllerIterator yields nothing.
 * ControllerManager keeps (module handle, host) pairs in insertion order and passes each parameter
 * change to the parts of the changed parameter's module. Each host starts with one reference, held
 * by the manager's list, and holds one reference on its part through SetPart. The manager's
 * destructor clears every part before it releases any host.
 */
#include "plugin/controller/child_controllers.h"

#include "plugin/controller/i_gui_host2.h"

namespace
{
// Shared queryInterface: for the object's own interface id or IMpUnknown it hands out `self` with
// one added reference; any other id nulls `*out` and gives MP_NOSUPPORT; a null `out` gives
// MP_FAIL and writes nothing.
template <class Face>
int32_t answerFace(Face* self, const vexa::MpGuid& ownId, const vexa::MpGuid& iid, void** out)
{
    if (!out)
    {
        return vexa::MP_FAIL;
    }
    if (iid == ownId || iid == vexa::IID_IMpUnknown)
    {
        *out = self;
        self->addRef();
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}
} // namespace

// ControllerHost

ControllerHost::~ControllerHost()
{
    // Reached only through release, because the destructor is private; clearing the part here
    // drops the host's reference on it.
    SetPart(nullptr);
}

int32_t ControllerHost::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerFace(this, vexa::IID_IMpControllerHost, iid, out);
}

int32_t ControllerHost::release()
{
    // The count is read into a local before `delete this`, so nothing touches the object after it
    // is freed; 0 is returned when it has been deleted.
    const int32_t left = --refs_;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

int32_t ControllerHost::queryHandle(int32_t* out)
{
    // A null `out` is tolerated, and the call still reports MP_OK.
    if (out)
    {
        *out = moduleHandle_;
    }
    return vexa::MP_OK;
}

int32_t ControllerHost::writeParameter(int32_t parameterHandle, int32_t fieldId, int32_t voice, int32_t size,
                                       const void* data)
{
    // Gives MP_OK whatever the owner does with the write, including for an unknown handle.
    owner_.SetParameterField({data, size}, parameterHandle, fieldId, voice);
    return vexa::MP_OK;
}

int32_t ControllerHost::requestParameterValue(int32_t parameterHandle, int32_t fieldId, int32_t voice)
{
    // Only the asking part hears the answer, unlike ControllerManager::parameterChanged, which
    // reaches every part of the module. The adapter lives on the stack for this call only, so the
    // owner must not keep the observer pointer. Without a part nothing is sent, and MP_OK is still
    // returned.
    if (part_)
    {
        // The part's first operation has the layout of IMpParameterObserver::parameterChanged.
        struct PartAsObserver final : vexa::IMpParameterObserver
        {
            explicit PartAsObserver(vexa::IMpModuleController* p) : part(p) {}
            // Queries and reference counts go to the wrapped part, so any reference taken on the
            // adapter is really taken on the part.
            int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
            {
                return part->queryInterface(iid, out);
            }
            int32_t addRef() override { return part->addRef(); }
            int32_t release() override { return part->release(); }
            int32_t parameterChanged(int32_t handle, int32_t field, int32_t v, const void* data,
                                     int32_t size) override
            {
                return part->parameterChanged(handle, field, v, data, size);
            }
            vexa::IMpModuleController* part;
        } observer(part_);
        owner_.RequestParameterField(&observer, parameterHandle, fieldId, voice);
    }
    return vexa::MP_OK;
}

int32_t ControllerHost::parameterHandleOf(int32_t moduleHandle, int32_t moduleParameterId)
{
    // Gives -1 when the owner finds no parameter for the pair.
    return owner_.FindParameterHandle(moduleHandle, moduleParameterId);
}

int32_t ControllerHost::moduleParameterOf(int32_t parameterHandle, int32_t* moduleHandle,
                                          int32_t* moduleParameterId)
{
    return owner_.GetParameterModuleAndId(parameterHandle, moduleHandle, moduleParameterId);
}

int32_t ControllerHost::openControllerIterator(void** out)
{
    if (!out)
    {
        // The new iterator starts with one reference, which belongs to the caller; releasing it
        // once frees it.
        return vexa::MP_FAIL;
    }
    *out = static_cast<vexa::IMpControllerIterator*>(new ControllerIterator);
    return vexa::MP_OK;
}

void ControllerHost::SetPart(vexa::IMpModuleController* part)
{
    if (part)
    {
        // The new part is referenced before the old one is released. When `part` is already
        // `part_`, releasing first could drop its last reference and free it before it is held
        // again.
        part->addRef();
    }
    if (part_)
    {
        part_->release();
    }
    part_ = part;
}

// ControllerIterator

int32_t ControllerIterator::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerFace(this, vexa::IID_IMpControllerIterator, iid, out);
}

int32_t ControllerIterator::release()
{
    const int32_t left = --refs_;
    if (left == 0)
    {
        delete this;
    }
    return left;
}

// ControllerManager

ControllerManager::~ControllerManager()
{
    // Two passes: every part is released before any host. A host that its part still references
    // survives its release, and without the first pass its part would stay referenced.
    for (auto& entry : controllers_)
    {
        entry.second->SetPart(nullptr);
    }
    for (auto& entry : controllers_)
    {
        entry.second->release();
    }
}

int32_t ControllerManager::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerFace(this, vexa::IID_IMpParameterObserver, iid, out);
}

int32_t ControllerManager::parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice,
                                            const void* data, int32_t size)
{
    // When the handle is unknown both stay -1, and only an entry registered under module handle -1
    // would match.
    int32_t moduleHandle = -1;
    int32_t moduleParameterId = -1;
    owner_.GetParameterModuleAndId(parameterHandle, &moduleHandle, &moduleParameterId);
    // Every entry for the module hears the change, so two parts on the same module both receive
    // it.
    for (const auto& [handle, host] : controllers_)
    {
        if (handle == moduleHandle && host->Part())
        {
            host->Part()->parameterChanged(parameterHandle, fieldId, voice, data, size);
        }
    }
    return vexa::MP_OK;
}

void ControllerManager::AddController(int32_t moduleHandle, vexa::IMpModuleController* part)
{
    // The host's initial reference belongs to the list and is released in the destructor. SetPart
    // adds the host's own reference on the part.
    auto* host = new ControllerHost(owner_, moduleHandle);
    controllers_.emplace_back(moduleHandle, host);
    host->SetPart(part);
    part->attachHost(host);
}

vexa::IMpModuleController* ControllerManager::Find(int32_t moduleHandle) const
{
    // Only the first entry of the module counts, even when several parts share it.
    for (const auto& [handle, host] : controllers_)
    {
        if (handle == moduleHandle)
        {
            return host->Part();
        }
    }
    return nullptr;
}

// Has no guard of its own, so a second call opens every part again; StartChildControllers keeps it
// to one call.
void ControllerManager::OpenAll()
{
    for (const auto& entry : controllers_)
    {
        if (vexa::IMpModuleController* part = entry.second->Part())
        {
            part->open();
        }
    }
}
