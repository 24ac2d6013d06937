// The audio thread's cost of serving the DSP-to-controller writers after a host block, with as many
// waiting writers as a large patch has parameters.

#include "engine/queue/message_streams.h"
#include "engine/queue/que_client.h"
#include "engine/shell/dsp_to_gui_queue.h"
#include "engine/shell/pending_writer_list.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
class ValueWriter final : public QueClient
{
public:
    int32_t MessageSize(int32_t) override { return 13; }
    void WriteMessage(my_msg_que_output_stream& stream, int32_t size) override
    {
        stream << int32_t{1} << int32_t{0x70706300} << size << uint8_t{0} << int32_t{0} << int32_t{0} << 0.5f;
    }
};

void ServeWritersAfterEachHostBlock(benchmark::State& state)
{
    const auto writers = static_cast<size_t>(state.range(0));
    std::vector<ValueWriter> clients(writers);
    DspToGuiQueue queue(0x500000);
    PendingWriterList list;
    for (auto _ : state)
    {
        for (ValueWriter& client : clients)
            list.Add(&client);
        // One second of 512-sample blocks at 44100 Hz, the reader keeping up.
        for (int block = 0; block < 86; ++block)
        {
            list.Service(queue, 512, 735);
            queue.Skip(queue.ReadableBytes());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 86);
}
BENCHMARK(ServeWritersAfterEachHostBlock)->Arg(64)->Arg(3300);
} // namespace
