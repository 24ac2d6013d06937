#pragma once
// A peer for tests of the processor-controller connection: records the bytes of the messages it is
// sent, from whichever thread sends them; every message must be a "BinaryMessage".

#include "plugin/protocol/connection_messages.h"
#include "vst/message.h"
#include "vst/unknown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace connection_testing
{

class BinaryMessageRecorder : public vst3::RefCounted, public vst3::IConnectionPoint
{
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override
    {
        if (vst3::findInterface<vst3::IConnectionPoint>(this, iid, obj))
            return vst3::kResultOk;
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    vst3::uint32 addRef() override { return addRefCount(); }
    vst3::uint32 release() override { return releaseCount(); }
    vst3::tresult connect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult disconnect(vst3::IConnectionPoint*) override { return vst3::kResultOk; }
    vst3::tresult notify(vst3::IMessage* message) override
    {
        std::span<const uint8_t> bytes;
        EXPECT_TRUE(binaryMessageBytes(message, bytes));
        std::lock_guard lock(mutex_);
        received_.insert(received_.end(), bytes.begin(), bytes.end());
        arrived_.notify_all();
        return vst3::kResultOk;
    }

    // The bytes received once at least `count` have arrived, or after `timeout`.
    std::vector<uint8_t> Received(std::size_t count = 0,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
        return received_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<uint8_t> received_;
};

} // namespace connection_testing
