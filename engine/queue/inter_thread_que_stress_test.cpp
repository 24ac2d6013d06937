// One writer thread and one reader thread over a small ring: random sizes, wrapping, overflow,
// payloads larger than the ring and corrupt size fields. Run it under ThreadSanitizer too
// (-DTS_SANITIZE=thread).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/que_message.h"

namespace
{

constexpr int32_t kRingSize = 4096;
constexpr int32_t kMessages = 20000;

uint64_t mix(uint64_t x)
{ // splitmix64: the same plan on both threads without sharing
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

int32_t payloadSize(int32_t seq)
{
    const uint64_t h = mix(static_cast<uint64_t>(seq));
    if (h % 701 == 0)
        return kRingSize - 1 + static_cast<int32_t>(h % 12000); // gathered
    return static_cast<int32_t>(h % 300);
}

bool corruptHeaderBefore(int32_t seq)
{
    return seq % 4000 == 2000;
}

uint8_t payloadByte(int32_t seq, int32_t i)
{
    return static_cast<uint8_t>(seq * 31 + i * 7);
}

struct Checker : interThreadQueUser
{
    std::atomic<int32_t> delivered{0};
    int32_t firstBad = -1; // reader thread only; read after join
    std::vector<uint8_t> payload;

    bool ReceiveQueueMessage(int32_t handle, int32_t id, my_input_stream& in) override
    {
        const int32_t seq = delivered.load(std::memory_order_relaxed);
        const int32_t size = payloadSize(seq);
        bool ok = handle == seq && id == que_msg_id::ppc && in.BytesLeft() == size;
        if (ok)
        {
            payload.resize(static_cast<std::size_t>(size));
            in.Read(payload.data(), size);
            for (int32_t i = 0; ok && i < size; ++i)
                ok = payload[static_cast<std::size_t>(i)] == payloadByte(seq, i);
        }
        if (!ok && firstBad < 0)
            firstBad = seq;
        delivered.store(seq + 1, std::memory_order_release);
        return true;
    }
};

TEST(InterThreadQueStress, TwoThreadsDeliverEveryMessageIntactAndInOrder)
{
    interThreadQue que(kRingSize);
    Checker checker;
    std::atomic<bool> stop{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto expired = [&] { return std::chrono::steady_clock::now() > deadline; };

    std::thread reader(
        [&]
        {
            while (!stop.load(std::memory_order_acquire))
            {
                if (que.ReadableBytes() == 0)
                    std::this_thread::yield();
                interThreadQueUser::ServiceQueue(que, checker);
            }
        });

    std::mt19937 random(12345); // how the writer cuts its writes: independent of the plan
    std::vector<uint8_t> payload;
    for (int32_t seq = 0; seq < kMessages && !expired(); ++seq)
    {
        if (corruptHeaderBefore(seq))
        {
            // Wait until everything before is delivered, write a header with a negative size and some
            // bytes after it, and wait until the reader has dropped them: later messages must flow.
            while (checker.delivered.load(std::memory_order_acquire) < seq && !expired())
                que.Send();
            my_msg_que_output_stream bad(que, -1, que_msg_id::ppc);
            bad << int32_t{-8} << int64_t{0x1234};
            que.Send();
            while (que.FreeSpace() != kRingSize - 1 && !expired())
                std::this_thread::yield();
        }
        const int32_t size = payloadSize(seq);
        payload.resize(static_cast<std::size_t>(size));
        for (int32_t i = 0; i < size; ++i)
            payload[static_cast<std::size_t>(i)] = payloadByte(seq, i);

        my_msg_que_output_stream out(que, seq, que_msg_id::ppc);
        out << size;
        const int32_t cut = size == 0 ? 0 : static_cast<int32_t>(random() % static_cast<uint32_t>(size + 1));
        out.Write(payload.data(), cut);
        if (random() % 4 == 0)
            que.Send(); // sometimes half a payload becomes visible first
        out.Write(payload.data() + cut, size - cut);
        que.Send();
    }
    while (checker.delivered.load(std::memory_order_acquire) < kMessages && !expired())
    {
        que.Send(); // moves what still waits in the overflow on
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    reader.join();

    ASSERT_FALSE(expired()) << "stalled after " << checker.delivered.load() << " messages";
    EXPECT_EQ(checker.delivered.load(), kMessages);
    EXPECT_EQ(checker.firstBad, -1) << "first wrong message";
    EXPECT_TRUE(que.IsEmpty());
}

} // namespace
