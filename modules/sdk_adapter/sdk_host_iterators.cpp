/*
 * Implements the pin and clone iterators that the SDK adapter hands to DSP parts. Both answer
 * queries through one shared helper that hands out the object itself, with a reference added, for
 * its own interface id or IMpUnknown, and both delete themselves when release brings the count to
 * zero. The pin iterator reads the module's plugs by position on each call; the clone iterator
 * follows nextClone links from the first instance.
 */
#include "modules/sdk_adapter/sdk_host_iterators.h"

#include "engine/core/ug_base.h"
#include "modules/sdk_adapter/ug_plugin3.h"

namespace
{
template <class Interface>
int32_t answerQuery(Interface* self, const vexa::MpGuid& wanted, const vexa::MpGuid& iid, void** out)
{
    if (out == nullptr)
        return vexa::MP_FAIL;
    if (iid == wanted || iid == vexa::IID_IMpUnknown)
    {
        // The count starts at 0, so the first query that the creator makes brings it to 1, and the
        // matching release deletes the object.
        self->addRef();
        *out = self;
        return vexa::MP_OK;
    }
    *out = nullptr;
    return vexa::MP_NOSUPPORT;
}
} // namespace

int32_t MpPinIterator::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery<vexa::IMpPinIterator>(this, vexa::IID_IMpPinIterator, iid, out);
}

int32_t MpPinIterator::release()
{
    const int32_t count = --references_;
    if (count == 0)
        delete this;
    return count;
}

int32_t MpPinIterator::pinCount(int32_t* out)
{
    *out = static_cast<int32_t>(module_->plugs.size());
    return vexa::MP_OK;
}

int32_t MpPinIterator::toFirstPin()
{
    position_ = 0;
    return module_->plugs.empty() ? vexa::MP_FAIL : vexa::MP_OK;
}

int32_t MpPinIterator::toNextPin()
{
    // The position never goes past plugs.size(), so calls after the end keep failing. With 2
    // plugs: 0 to 1 is OK, 1 to 2 fails, and 2 stays at 2 and fails.
    if (position_ < static_cast<int32_t>(module_->plugs.size()))
        ++position_;
    return position_ < static_cast<int32_t>(module_->plugs.size()) ? vexa::MP_OK : vexa::MP_FAIL;
}

int32_t MpPinIterator::currentPinId(int32_t* out)
{
    const UPlug* plug = module_->PlugAt(position_);
    if (!plug)
        return vexa::MP_FAIL;
    *out = plug->pinId;
    return vexa::MP_OK;
}

int32_t MpPinIterator::currentPinDirection(int32_t* out)
{
    const UPlug* plug = module_->PlugAt(position_);
    if (!plug)
        return vexa::MP_FAIL;
    *out = plug->direction;
    return vexa::MP_OK;
}

int32_t MpPinIterator::currentPinDatatype(int32_t* out)
{
    const UPlug* plug = module_->PlugAt(position_);
    if (!plug)
        return vexa::MP_FAIL;
    *out = plug->datatype;
    return vexa::MP_OK;
}

int32_t Sdk3CloneIterator::queryInterface(const vexa::MpGuid& iid, void** out)
{
    return answerQuery<vexa::IMpCloneIterator>(this, vexa::IID_IMpCloneIterator, iid, out);
}

int32_t Sdk3CloneIterator::release()
{
    const int32_t count = --references_;
    if (count == 0)
        delete this;
    return count;
}

int32_t Sdk3CloneIterator::toFirstClone()
{
    current_ = first_;
    return vexa::MP_OK;
}

int32_t Sdk3CloneIterator::nextClone(void** out)
{
    if (!current_)
    {
        *out = nullptr;
        return vexa::MP_FAIL;
    }
    // Clones are made by the adapter's own Clone, so the whole chain is of its class.
    *out = static_cast<ug_plugin3Base*>(current_)->SdkObject();
    // Once a clone's nextClone is null, the next call finds no current clone and returns MP_FAIL.
    current_ = current_->nextClone;
    return vexa::MP_OK;
}
