// Throughput of the inter-thread queue between two threads: one writes messages of a fixed payload
// size, the other services the queue. Reports messages and bytes per second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/queue/inter_thread_que.h"
#include "engine/queue/inter_thread_que_user.h"
#include "engine/queue/que_message.h"

namespace
{

struct Counter : interThreadQueUser
{
    std::atomic<int64_t> received{0};
    std::vector<uint8_t> scratch = std::vector<uint8_t>(1 << 16);
    bool ReceiveQueueMessage(int32_t, int32_t, my_input_stream& in) override
    {
        in.Read(scratch.data(), in.BytesLeft());
        received.fetch_add(1, std::memory_order_release);
        return true;
    }
};

// The writer respects the ring's free space as the DSP-side writers do, so the ring alone is
// measured (no overflow).
void BM_RingThroughput(benchmark::State& state)
{
    const auto payloadSize = static_cast<int32_t>(state.range(0));
    const int32_t messageSize = 12 + payloadSize;
    interThreadQue que(0x500000);
    Counter reader;
    std::atomic<bool> stop{false};
    std::thread readerThread(
        [&]
        {
            while (!stop.load(std::memory_order_acquire))
                interThreadQueUser::ServiceQueue(que, reader);
        });

    const std::vector<uint8_t> payload(static_cast<std::size_t>(payloadSize), 0x5A);
    constexpr int64_t kBatch = 1024;
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kBatch; ++i)
        {
            while (que.FreeSpace() < messageSize)
                std::this_thread::yield();
            my_msg_que_output_stream out(que, 1, que_msg_id::ppc);
            out << payloadSize;
            out.Write(payload.data(), payloadSize);
            que.Send();
        }
        sent += kBatch;
    }
    while (reader.received.load(std::memory_order_acquire) < sent)
        std::this_thread::yield();
    stop.store(true, std::memory_order_release);
    readerThread.join();

    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * messageSize);
}
BENCHMARK(BM_RingThroughput)->Arg(0)->Arg(8)->Arg(64)->Arg(1024)->Arg(16384)->UseRealTime();

} // namespace
