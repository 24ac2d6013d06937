// Queue messages between a module and the controller side.
#include "engine/core/ug_base.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/i_ts_shell_dsp.h"
#include "engine/core/module_flags.h"
#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"

#include <string>

// Any message from the controller side first wakes a sleeping module, unless the module is
// suspended; the message is handled either way.
void ug_base::ReceiveMessage(int32_t messageId, my_input_stream& payload)
{
    if (sleeping && (flags & module_flags::kSuspended) == 0)
        Wake();
    HandleGuiMessage(messageId, payload);
}

void ug_base::HandleGuiMessage(int32_t messageId, my_input_stream& payload)
{
    if (messageId != que_msg_id::noti)
        return;
    int32_t code = 0;
    int32_t value = 0;
    // The payload is two int32s, code then value; QueueNotification queues them on every clone at
    // its sub-block end, where HandleNotification acts only on code 1.
    payload >> code >> value;
    QueueNotification(code, value);
}

void ug_base::PostGuiMessageBox(std::u16string_view text, int32_t value)
{
    ITsShellDsp* shell = audioMaster->Shell();
    IWriteableQue* queue = shell ? shell->GuiQueue() : nullptr;
    if (!queue)
        return;

    const std::u16string message = ModuleTitle(false) + u" : " + std::u16string(text);
    // Two bytes per UTF-16 code unit of the title-prefixed text, plus eight bytes for the rest of
    // the payload; the same figure is written first into the stream.
    const auto payloadSize = static_cast<int32_t>(message.size() * 2 + 8);
    // A message that does not fit is dropped whole: a partial one would corrupt the stream.
    if (queue->FreeSpace() < payloadSize + static_cast<int32_t>(sizeof(QueMessageHeader)))
        return;

    my_msg_que_output_stream stream(*queue, kAudioMasterHandle, que_msg_id::mbox);
    stream << payloadSize;
    stream.WriteWideText(message);
    stream << value;
    queue->Send();
}
