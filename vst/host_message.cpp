/*
 * Stores typed attributes keyed by id text, and wraps one such list in a message with an optional
 * id. Every setter goes through put, which rejects a null id and overwrites any earlier value of
 * any kind. Every getter goes through find, which must match both the id and the stored kind.
 * HostMessage owns one attribute list from its construction and releases it on destruction.
 */
#include "vst/host_message.h"

#include "vst/text.h"

#include <utility>

namespace vst3
{

tresult HostAttributeList::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IAttributeList>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult HostAttributeList::put(AttrID id, Value value)
{
    if (!id)
    {
        return kInvalidArgument;
    }
    values_[id] = std::move(value);
    return kResultOk;
}

template <typename T> const T* HostAttributeList::find(AttrID id) const
{
    // A null id never reaches the map. The std::less<> comparator lets find compare the char text
    // directly, without building a std::string key.
    const auto it = id ? values_.find(id) : values_.end();
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
}

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    return put(id, value);
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    const auto* found = find<int64>(id);
    if (!found)
    {
        return kResultFalse;
    }
    value = *found;
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    return put(id, value);
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    const auto* found = find<double>(id);
    if (!found)
    {
        return kResultFalse;
    }
    value = *found;
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    return put(id, std::u16string(textView(string)));
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto* found = find<std::u16string>(id);
    if (!found)
    {
        return kResultFalse;
    }
    // Capacity is counted in TChar units: 10 bytes give 5 units, and an odd trailing byte is
    // dropped.
    const std::size_t capacity = sizeInBytes / sizeof(TChar);
    if (!string || capacity == 0)
    {
        return kInvalidArgument;
    }
    copyText(string, capacity, *found);
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    // A zero-size entry may pass a null data pointer; it stores an empty vector.
    if (sizeInBytes > 0 && !data)
    {
        return kInvalidArgument;
    }
    const auto* bytes = static_cast<const uint8*>(data);
    return put(id, std::vector<uint8>(bytes, bytes + sizeInBytes));
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto* found = find<std::vector<uint8>>(id);
    if (!found)
    {
        return kResultFalse;
    }
    data = found->data();
    sizeInBytes = static_cast<uint32>(found->size());
    return kResultOk;
}

HostMessage::HostMessage() : attributes_(new HostAttributeList) {}

HostMessage::~HostMessage()
{
    attributes_->release();
}

tresult HostMessage::queryInterface(const TUID iid, void** obj)
{
    if (findInterface<IMessage>(this, iid, obj))
    {
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

FIDString HostMessage::getMessageID()
{
    return hasId_ ? id_.c_str() : nullptr;
}

void HostMessage::setMessageID(FIDString id)
{
    // hasId_ keeps a null id apart from an empty one. After setMessageID(nullptr), getMessageID
    // answers null, while "" answers an empty text.
    hasId_ = id != nullptr;
    id_ = id ? id : "";
}

IAttributeList* HostMessage::getAttributes()
{
    return attributes_;
}

} // namespace vst3
