#pragma once
// The host's message objects: HostAttributeList and HostMessage, which IHostApplication hands to
// plug-ins that ask it for a message.

#include "vst/message.h"

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace vst3
{

class HostAttributeList : public RefCounted, public IAttributeList
{
public:
    HostAttributeList() = default;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    // A getter answers kResultFalse when the id is missing or holds another kind of value.
    tresult setInt(AttrID id, int64 value) override;
    tresult getInt(AttrID id, int64& value) override;
    tresult setFloat(AttrID id, double value) override;
    tresult getFloat(AttrID id, double& value) override;
    tresult setString(AttrID id, const TChar* string) override;
    // Copies at most sizeInBytes / 2 - 1 units and a terminator.
    tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) override;
    tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) override;
    tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) override;

private:
    using Value = std::variant<int64, double, std::u16string, std::vector<uint8>>;
    // Stores `value` under `id`; kInvalidArgument for a null id.
    tresult put(AttrID id, Value value);
    // The value of kind T under `id`, or null when the id is null, missing or holds another kind.
    template <typename T> const T* find(AttrID id) const;

    std::map<std::string, Value, std::less<>> values_;
};

class HostMessage : public RefCounted, public IMessage
{
public:
    HostMessage();
    ~HostMessage() override;

    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    FIDString getMessageID() override;
    void setMessageID(FIDString id) override;
    IAttributeList* getAttributes() override;

private:
    std::string id_;
    bool hasId_ = false;
    HostAttributeList* attributes_;
};

} // namespace vst3
