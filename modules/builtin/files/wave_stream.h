#pragma once
// The block reader of a WAVE file: the whole file is read into memory by its loader (off the audio
// thread; one copy shared by every reader of the same file), and the audio thread converts it to
// floats a block at a time, so playback never touches the file system and never allocates. Blocks carry the
// history and look-ahead frames that the wave player's 8-tap interpolation reads around each playable frame.

#include "modules/builtin/files/shared_file_bytes.h"
#include "modules/builtin/files/wave_file.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class WaveStream
{
public:
    // Frames kept before the first playable frame of a block, and read past its last one.
    static constexpr int32_t kHistoryFrames = 8;
    static constexpr int32_t kLookAheadFrames = 4;
    // Converted samples per block (both channels of a stereo file).
    static constexpr int32_t kBlockSamples = 4096;
    // Larger files are refused rather than held in memory.
    static constexpr int64_t kMaxFileBytes = int64_t{512} << 20;

    struct LoadResult
    {
        std::unique_ptr<WaveStream> stream; // null when refused or unreadable
        std::string error;                  // why a file that was read is refused; empty otherwise
    };
    // Reads and parses the file at `path` (UTF-8). A file that cannot be opened or read gives no
    // stream and no error; a malformed, unsupported or multichannel file gives the refusal text; a
    // well-formed file without samples gives neither. [worker thread or building thread]
    static LoadResult Load(const std::string& path);
    // A stream over a whole file's bytes already in memory; null as Load says. [any thread]
    static LoadResult FromBytes(std::vector<uint8_t> bytes);
    static LoadResult FromBytes(SharedFileBytes bytes);

    // The file's bytes: one copy, shared by every reader of the same unchanged file. [any thread]
    const uint8_t* FileData() const { return bytes_->data(); }
    const WaveFormat& Format() const { return format_; }
    int32_t Channels() const { return format_.channels; }

    // Playback starts again at frame 0 with silent history. [audio thread, no allocation]
    void Rewind();
    // Reads the next block; `first` points at its first playable frame (interleaved samples). The
    // answer is the number of playable frames, 0 once the data is exhausted; kHistoryFrames frames
    // before `first` and kLookAheadFrames after the last playable one may be read. With
    // `loopWanted`, reading jumps from the first sampler loop's end back to its start (a block ends
    // where it may jump; the look-ahead frames read on as if it does); otherwise it runs on to the
    // end of the data, after which frames are zeros. [audio thread, no allocation]
    int32_t ReadBlock(bool loopWanted, const float*& first);

private:
    WaveStream(SharedFileBytes bytes, const WaveFormat& format);
    // Converts up to `frames` frames from the cursor into the buffer at frame `at`, zeros past the
    // end of the data; with `stopAtLoopEnd` it stops at the loop's end (a jump is decided by the
    // next call). Returns the frames written.
    int32_t Fetch(int32_t at, int32_t frames, bool loopWanted, bool stopAtLoopEnd);

    SharedFileBytes bytes_; // never null
    WaveFormat format_;
    std::vector<float> buffer_;
    int32_t blockFrames_;   // playable frames of a full block
    int32_t filled_ = 0;    // frames in the buffer
    int32_t zerosFrom_ = 0; // the buffer's first frame past the end of the data
    int64_t cursor_ = 0;    // the next frame of the data to fetch
    bool ended_ = false;    // the cursor reached the end of the data
    bool started_ = false;  // a block was read since Rewind
};
