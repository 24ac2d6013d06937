#include "vst/host_message.h"

#include "vst/text.h"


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

tresult HostAttributeList::setInt(AttrID id, int64 value)
{
    if (!id)
    {
        return kInvalidArgument;
    }
    values_[id] = value;
    return kResultOk;
}

tresult HostAttributeList::getInt(AttrID id, int64& value)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<int64>(it->second))
    {
        return kResultFalse;
    }
    value = std::get<int64>(it->second);
    return kResultOk;
}

tresult HostAttributeList::setFloat(AttrID id, double value)
{
    if (!id)
    {
        return kInvalidArgument;
    }
    values_[id] = value;
    return kResultOk;
}

tresult HostAttributeList::getFloat(AttrID id, double& value)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<double>(it->second))
    {
        return kResultFalse;
    }
    value = std::get<double>(it->second);
    return kResultOk;
}

tresult HostAttributeList::setString(AttrID id, const TChar* string)
{
    if (!id)
    {
        return kInvalidArgument;
    }
    values_[id] = std::u16string(textView(string));
    return kResultOk;
}

tresult HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<std::u16string>(it->second))
    {
        return kResultFalse;
    }
    const std::size_t capacity = sizeInBytes / sizeof(TChar);
    if (!string || capacity == 0)
    {
        return kInvalidArgument;
    }
    copyText(string, capacity, std::get<std::u16string>(it->second));
    return kResultOk;
}

tresult HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    if (!id || (sizeInBytes > 0 && !data))
    {
        return kInvalidArgument;
    }
    const auto* bytes = static_cast<const uint8*>(data);
    values_[id] = std::vector<uint8>(bytes, bytes + sizeInBytes);
    return kResultOk;
}

tresult HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    const auto it = id ? values_.find(id) : values_.end();
    if (it == values_.end() || !std::holds_alternative<std::vector<uint8>>(it->second))
    {
        return kResultFalse;
    }
    const auto& bytes = std::get<std::vector<uint8>>(it->second);
    data = bytes.data();
    sizeInBytes = static_cast<uint32>(bytes.size());
    return kResultOk;
}

HostMessage::HostMessage() : attributes_(new HostAttributeList)
{
}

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
    hasId_ = id != nullptr;
    id_ = id ? id : "";
}

IAttributeList* HostMessage::getAttributes()
{
    return attributes_;
}

} // namespace vst3
