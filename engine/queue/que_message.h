#pragma once
// Queue messages: the records every inter-thread queue carries, as a plain byte stream.
//
// Wire format (all integers 32-bit little-endian):
//   handle  int32  the receiver (module, parameter or container handle; -4 the audio master)
//   id      int32  four-character id (four_char_id.h)
//   size    int32  payload size in bytes, 0 allowed
//   payload size bytes, laid out as the id prescribes
// Texts inside payloads are an int32 character count followed by that many UTF-16 code units.

#include <bit>
#include <cstdint>

#include "engine/queue/four_char_id.h"

static_assert(std::endian::native == std::endian::little,
              "queue messages are little-endian and copied as native integers");

struct QueMessageHeader
{
    int32_t handle;
    int32_t id;
    int32_t size;
};
static_assert(sizeof(QueMessageHeader) == 12);

// A size field larger than this cannot be a real message (the system's queues are 5 MiB rings);
// the reader treats it, like a negative size, as a corrupt stream.
inline constexpr int32_t kMaxQueMessagePayload = 64 * 1024 * 1024;

// Every message id in use. C: controller to DSP, D: DSP to controller.
namespace que_msg_id
{
inline constexpr int32_t ppc = makeFourCharId("ppc");   // C, D: parameter value(s)
inline constexpr int32_t lern = makeFourCharId("lern"); // D: MIDI controller learned
inline constexpr int32_t pat2 = makeFourCharId("pat2"); // D: program number
inline constexpr int32_t CCID = makeFourCharId("CCID"); // C: MIDI controller assignment
inline constexpr int32_t CCSX = makeFourCharId("CCSX"); // C: SysEx text of the assignment
inline constexpr int32_t GRAB = makeFourCharId("GRAB"); // C: parameter grabbed
inline constexpr int32_t meta = makeFourCharId("meta"); // C: parameter metadata
inline constexpr int32_t EIPC = makeFourCharId("EIPC"); // C: emulate ignore program change
inline constexpr int32_t setp = makeFourCharId("setp"); // C: set program
inline constexpr int32_t setc = makeFourCharId("setc"); // C: set MIDI channel
inline constexpr int32_t sdk = makeFourCharId("sdk");   // C, D: module SDK message
inline constexpr int32_t noti = makeFourCharId("noti"); // C: notification for a module
inline constexpr int32_t ltnc = makeFourCharId("ltnc"); // D: patch latency changed
inline constexpr int32_t fade = makeFourCharId("fade"); // D: output fade-out ended
inline constexpr int32_t mbox = makeFourCharId("mbox"); // D: message box text
inline constexpr int32_t prnt = makeFourCharId("prnt"); // D: MIDI monitor text
inline constexpr int32_t rest = makeFourCharId("rest"); // D: (no writer)
} // namespace que_msg_id
