#pragma once
// The module flag word of every engine object (EventProcessor::flags). Module classes may set
// further bits of their own; these are the ones the engine reads.

#include <cstdint>

namespace module_flags
{
constexpr int32_t kTiedPlugs = 0x1;          // "Plug" elements carry "TiedTo"/"TiedToPinIdx"
constexpr int32_t kVoiceMonitorIgnore = 0x2; // no voice mute in front of this module
constexpr int32_t kPolyphonic = 0x4;         // belongs to a voice, cloned per voice
// A voice's sound leaves it here: the voice monitor may watch what feeds it.
constexpr int32_t kVoiceExit = 0x8;
constexpr int32_t kVisited = 0x10;          // visited by the polyphony walk
constexpr int32_t kPolyphonicSource = 0x20; // joining a container makes it polyphonic
constexpr int32_t kPolyphonicAggregator = 0x40;
constexpr int32_t kSuspended = 0x80; // its voice is suspended: queued events do not wake it
constexpr int32_t kStarted = 0x100;
constexpr int32_t kNeverRuns = 0x200;               // removed from the run list
constexpr int32_t kLegacyVoiceMutes = 0x400;        // note source: voice mutes in legacy mode
constexpr int32_t kSimdOverwritesBufferEnd = 0x800; // routines may write 3 samples past the span
constexpr int32_t kMarksUpstream = 0x2000;          // marks itself and its upstream with kAutomatorUpstream
// Reads its audio inputs only through their plugs or buffer members, only the samples of the slice it
// runs, writes none of them, and keeps no other copy of their addresses: an upstream output may lend
// it another block between slices (UPlug::LendBlock), or move the view it lends (LentView::Show).
constexpr int32_t kFollowsLentBlocks = 0x4000;
// Its output may be shown in a host's output channel (OutputView), where its routine then writes in
// place, in every slice that it runs without an event while it has kWritesWholeSlices.
constexpr int32_t kWritesInPlace = 0x10000;
// Set by the module itself for as long as each of its slices without an event is its process
// routine writing its output's whole slice, in whole groups of four from the slice's start, through
// the output's buffer member, reading none of the output's other samples. Cleared before it runs a
// routine that writes less, or after which it may sleep, so that its own block holds all it wrote
// before it stops writing every slice.
constexpr int32_t kWritesWholeSlices = 0x1000;
// May lend an input's block to its outputs' readers (BlockLender).
constexpr int32_t kLendsInputs = 0x8000;
constexpr int32_t kParameterSetter = 0x40000;
constexpr int32_t kLeadsToEnd = 0x80000;
constexpr int32_t kWantsVoiceMutes = 0x100000;
constexpr int32_t kVoiceMute = 0x200000;
constexpr int32_t kDefaultSetter = 0x400000;
constexpr int32_t kAutomatorUpstream = 0x800000;     // feeds an automator (kMarksUpstream), directly or not
constexpr int32_t kFeedsSnapshotManager = 0x1000000; // feeds an outside "QX SnapshotManager"
constexpr int32_t kNeverSuspended = 0x8000000;       // keeps running while its voice is suspended
} // namespace module_flags
