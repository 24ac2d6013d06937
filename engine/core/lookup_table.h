#pragma once
// Lookup tables that modules share (wave tables, fade curves), and a module's reference to one.
//
// A shared table is filled once, by its first user, and only read afterwards. Because users may sit
// in different plug-in instances on different threads, a table is published as filled only after
// the filling is complete: exactly one caller of ClaimFill() is told to fill it; every other caller
// gets false only once the filler has called PublishFilled(), so nobody reads a half-filled table.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class EventProcessor;

class LookupTable
{
public:
    LookupTable() = default;
    virtual ~LookupTable();
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    // Frees the old data and allocates `count` 4-byte entries aligned to 32 bytes, not cleared. False
    // when it fails or count <= 0: the table then has no entries.
    bool Allocate(int32_t count);
    int32_t EntryCount() const { return count_; }

    float GetFloat(int32_t index) const { return static_cast<const float*>(data_)[index]; }
    // Values strictly between -1e-20 and 1e-20 are stored as 0.
    void SetFloat(int32_t index, float value);
    int32_t GetInt(int32_t index) const { return static_cast<const int32_t*>(data_)[index]; }
    void SetInt(int32_t index, int32_t value) { static_cast<int32_t*>(data_)[index] = value; }
    float* FloatData() { return static_cast<float*>(data_); }
    int32_t* IntData() { return static_cast<int32_t*>(data_); }

    // True for exactly one caller, who must fill the table now and then call PublishFilled(). Any
    // other caller gets false once the table is filled: while another thread is filling it, the
    // call waits for that thread (a fill is short and happens once per process). A caller on the
    // filling thread itself does not wait: that thread fills before it attaches anything else.
    // [any thread]
    bool ClaimFill();
    // Marks the table filled; its entries are visible to every later ClaimFill() or IsFilled().
    // [any thread: the one that claimed the fill]
    void PublishFilled();
    bool IsFilled() const { return state_.load(std::memory_order_acquire) == kFilled; }

private:
    static constexpr int32_t kEmpty = 0;
    static constexpr int32_t kFilling = 1;
    static constexpr int32_t kFilled = 2;

    void* data_ = nullptr;
    int32_t count_ = 0;
    std::atomic<int32_t> state_{kEmpty};
    std::atomic<std::thread::id> filler_{};
};

// A table of float entries.
class ULookup : public LookupTable
{
};

// A table of int32 entries.
class ULookup_Integer : public LookupTable
{
};

// A module's hold on a shared table.
struct SharedTableRef
{
    // Attaches the process-wide float table `name` with `key` and 517 entries, made when missing.
    // True when this caller is the first user and must fill it, then call table->PublishFilled();
    // false when the table is filled already (or could not be made: table stays null).
    bool AttachWaveTable(EventProcessor* module, const std::u16string& name, int32_t key);

    LookupTable* table = nullptr;
    int32_t key = -99;
};
