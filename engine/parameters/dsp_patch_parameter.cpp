/*
 * Converts each parameter's values between the bytes a patch storage holds, text, plug values and
 * a normalised 0..1 position. The metadata base (enum list, numeric range or file name) steers
 * each conversion. Setting by position runs SetNormalizedAt, then FromNormalized, then the base's
 * SetValueAt, which stores only changed bytes and then sends them on. An empty or reversed range
 * is counted from its other end, both when a position comes in and when ContinuousHostPosition or
 * ReportToMidiAutomator turn a stored value back into one. Text and blob types have no fixed size,
 * so the position methods do nothing for them. The enum metadata caches its item count and last
 * looked-up item, and SetEnumList resets both.
 */
#include "dsp_patch_parameter.h"

#include "payload_reading.h"
#include "plug_values.h"

#include "engine/util/enum_list.h"
#include "engine/util/float_to_int.h"
#include "engine/util/value_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Compile-time tests on the value type that pick a branch per instance in the if constexpr chains
// below.
template <typename T> constexpr bool kIsText = std::is_same_v<T, std::u16string>;
template <typename T> constexpr bool kIsBlob = std::is_same_v<T, Blob>;

// Compile-time tests on the metadata type; kIsRanged covers both the float and the int32 range.
template <typename Meta> constexpr bool kIsEnum = std::is_same_v<Meta, MetaData_enum>;
template <typename Meta>
constexpr bool kIsRanged =
    std::is_same_v<Meta, MetaData_ranged<float>> || std::is_same_v<Meta, MetaData_ranged<int32_t>>;

// The stored bytes of a value.
struct RawValue
{
    // Points into the value given to rawOf, so it is valid only while that value lives; size
    // counts bytes.
    const void* data;
    int32_t size;
};

// Numbers expose their own four bytes; each caller uses the pair while the value it came from is
// still in scope.
RawValue rawOf(const int32_t& v)
{
    return {&v, sizeof v};
}
RawValue rawOf(const float& v)
{
    return {&v, sizeof v};
}
// Text and blobs expose their contents through rawPointerOf and rawSizeOf, narrowed to int32 for
// the storage calls.
RawValue rawOf(const std::u16string& v)
{
    return {rawPointerOf(v), static_cast<int32_t>(rawSizeOf(v))};
}
RawValue rawOf(const Blob& v)
{
    return {rawPointerOf(v), static_cast<int32_t>(rawSizeOf(v))};
}
} // namespace

// Metadata

int32_t MetaData_none::QueryType(int32_t, int32_t& type) const
{
    // Answers -1, the unanswered request, for every request, and sets type to 0.
    type = 0;
    return -1;
}

int32_t MetaData_filename::QueryType(int32_t, int32_t& type) const
{
    type = 1;
    return 0;
}

void MetaData_enum::SetEnumList(std::u16string_view list)
{
    // An identical list keeps the cached count and last item, so sending the same metadata again
    // costs no recount.
    if (enumList == list)
        return;
    enumList = list;
    // A new list invalidates both caches: -1 makes ValueFromNormalized count again and look its
    // item up again.
    count_ = -1;
    lastIndex_ = -1;
}

int32_t MetaData_enum::ValueFromNormalized(float normalized) const
{
    // Counts lazily, on the first position after a new list; count_ is mutable so this const
    // method can fill it.
    if (count_ < 0)
        count_ = enumItemCount(enumList);
    // An empty list has no item to choose, so every position gives 0.
    if (count_ == 0)
        return 0;
    const int32_t index = enumIndexFromNormalized(count_, normalized);
    // The item is looked up only when the index moves: two positions that enumIndexFromNormalized
    // maps to the same index reuse lastValue_.
    if (index != lastIndex_)
    {
        lastValue_ = enumValueAtIndex(enumList, index);
        lastIndex_ = index;
    }
    return lastValue_;
}

int32_t MetaData_enum::QueryType(int32_t request, int32_t& type) const
{
    constexpr int32_t kEnumListRequest = 7;
    if (request != kEnumListRequest)
        return -1;
    type = 1;
    return 0;
}

template <typename T> int32_t MetaData_ranged<T>::QueryType(int32_t, int32_t& type) const
{
    // Float ranges and int ranges answer different codes; the request itself is not looked at.
    type = std::is_same_v<T, float> ? 6 : 8;
    return 0;
}

// Explicit instantiations for the two range metadata types the parameter instances use.
template struct MetaData_ranged<float>;
template struct MetaData_ranged<int32_t>;

// Typed parameter

template <typename T, typename Meta> int32_t dsp_patch_parameter<T, Meta>::ValueSize() const
{
    // Bytes of one stored value: 0 marks text and blob as variable size, a switch takes one byte,
    // int32 and float take four.
    if constexpr (kVariableSize)
        return 0;
    else if constexpr (std::is_same_v<T, bool>)
        return 1;
    else
        return 4;
}

// One code per value type; both int32 instances, enum and ranged, answer the same code.
template <typename T, typename Meta> int32_t dsp_patch_parameter<T, Meta>::TypeCode() const
{
    if constexpr (kIsText<T>)
        return 1;
    else if constexpr (kIsBlob<T>)
        return 10;
    else if constexpr (std::is_same_v<T, bool>)
        return -1;
    else if constexpr (std::is_same_v<T, float>)
        return 6;
    else
        return 9;
}

template <typename T, typename Meta> T dsp_patch_parameter<T, Meta>::Value(int32_t voice, int32_t patch) const
{
    // Reads any patch, not just the current one; a voice without storage reads as an empty
    // PatchValue, which ValueOf turns into the type's empty value.
    const PatchStorageBase* storage = Storage(voice);
    return ValueOf(storage ? storage->Get(patch) : PatchValue{});
}

template <typename T, typename Meta> T dsp_patch_parameter<T, Meta>::ValueOf(PatchValue value) const
{
    if constexpr (kIsText<T>)
        return wideFromRawBytes(value.data, value.data ? value.size : 0);
    else if constexpr (kIsBlob<T>)
        return value.data ? blobFromRawBytes(value.data, static_cast<size_t>(value.size)) : Blob{};
    else
    {
        // Fixed types need exactly ValueSize bytes; for example, a 3-byte record for a float reads
        // as 0.0f rather than as partial bytes.
        if (value.data == nullptr || value.size != ValueSize())
            return T{};
        // Any nonzero byte counts as true.
        if constexpr (std::is_same_v<T, bool>)
            return value.data[0] != 0;
        else
        {
            T v;
            // memcpy copies the bytes without relying on their address being aligned for T.
            std::memcpy(&v, value.data, sizeof v);
            return v;
        }
    }
}

template <typename T, typename Meta>
bool dsp_patch_parameter<T, Meta>::Store(int32_t voice, int32_t patch, const T& value)
{
    PatchStorageBase* storage = Storage(voice);
    // A voice outside 0..VoiceCount-1 has no storage: nothing is stored and no change is reported.
    if (storage == nullptr)
        return false;
    if constexpr (std::is_same_v<T, bool>)
    {
        // A switch is stored as exactly one byte, 0 or 1, matching ValueSize and what HeldHostStep
        // reads.
        const uint8_t byte = value ? 1 : 0;
        return storage->SetIfChanged(&byte, 1, patch);
    }
    else
    {
        const RawValue raw = rawOf(value);
        return storage->SetIfChanged(raw.data, raw.size, patch);
    }
}

template <typename T, typename Meta> T dsp_patch_parameter<T, Meta>::FromNormalized(float x) const
{
    // A position past either end means the end: no host or automation value leaves the range.
    x = std::clamp(x, 0.0f, 1.0f);
    // Each metadata maps the clamped position its own way: an enum through its cached list lookup,
    // a float range linearly (minimum 0, maximum 10 and x 0.25 give 2.5), a switch is on from 0.5
    // upward, and the remaining types give their empty value.
    if constexpr (kIsEnum<Meta>)
        return this->ValueFromNormalized(x);
    else if constexpr (std::is_same_v<Meta, MetaData_ranged<float>>)
        return (this->maximum - this->minimum) * x + this->minimum;
    else if constexpr (std::is_same_v<Meta, MetaData_ranged<int32_t>>)
    {
        // The span is formed in int64 so that wide ranges do not overflow int32; for example,
        // minimum -2147483648 and maximum 2147483647 span 4294967295.
        const float span = static_cast<float>(static_cast<int64_t>(this->maximum) - this->minimum);
        // Position and span meet in float and truncToInt32 turns the result back to int32; minimum
        // 0, maximum 10 and x 0.55 give 5.5 before that call.
        return truncToInt32(span * x + static_cast<float>(this->minimum));
    }
    else if constexpr (std::is_same_v<T, bool>)
        return x >= 0.5f;
    else
        return T{};
}

// Counts from the other end when maximum is not above minimum. Equal ends, reversed ends and, for
// float, a NaN end all give true, since every comparison with NaN is false.
template <typename T, typename Meta> bool dsp_patch_parameter<T, Meta>::CountsFromOtherEnd() const
{
    if constexpr (kIsRanged<Meta>)
        return std::is_same_v<T, float> ? !(this->maximum > this->minimum) : !(this->minimum < this->maximum);
    else
        return false;
}

template <typename T, typename Meta>
bool dsp_patch_parameter<T, Meta>::ContinuousHostPosition(float& normalized) const
{
    // Only float answers with a continuous position; every other type answers false and leaves
    // normalized untouched.
    if constexpr (std::is_same_v<T, float>)
    {
        // One virtual call for a host's every queue: this type's own steps, called directly.
        // SetNormalizedAt turns an empty or reversed range round before it stores.
        const float stored = dsp_patch_parameter::GetNormalized(0);
        // Turning the stored position back gives the position the host sent: range 10..0 holding 2
        // reads as (2 - 10) / -10 = 0.8 and is answered as 0.2.
        normalized = dsp_patch_parameter::CountsFromOtherEnd() ? 1.0f - stored : stored;
        return true;
    }
    else
        return false;
}

template <typename T, typename Meta> bool dsp_patch_parameter<T, Meta>::HostStep(float x, int32_t& step) const
{
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, bool>)
    {
        // As SetNormalizedAt turns and maps a position before it stores.
        if (dsp_patch_parameter::CountsFromOtherEnd())
            x = 1.0f - x;
        // The step is the int32 value itself, or 0/1 for a switch: the same form HeldHostStep
        // reads back from the stored bytes.
        step = static_cast<int32_t>(FromNormalized(x));
        return true;
    }
    else
        return false;
}

template <typename T, typename Meta> bool dsp_patch_parameter<T, Meta>::HeldHostStep(int32_t& step) const
{
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, bool>)
    {
        // The stored bytes themselves, as SetValueAt compares them: a switch's byte other than 0 or
        // 1 is no step HostStep gives.
        if (!HasCurrentValue(0))
            return false;
        const PatchValue value = CurrentValue(0);
        // Only bytes of exactly sizeof(T) are read, four for int32 and one for a switch; anything
        // else answers false.
        if (value.data == nullptr || value.size != static_cast<int32_t>(sizeof(T)))
            return false;
        if constexpr (std::is_same_v<T, bool>)
            step = value.data[0];
        else
            std::memcpy(&step, value.data, sizeof step);
        return true;
    }
    else
        return false;
}

template <typename T, typename Meta>
void dsp_patch_parameter<T, Meta>::SetNormalizedAt(int64_t timestamp, int32_t voice, float x, bool notify)
{
    if constexpr (kVariableSize)
        return;
    else
    {
        if (!std::isfinite(x))
            return; // no position at all: the parameter keeps what it had
        // Host automation and MIDI alike count an empty or reversed range from its other end.
        if (CountsFromOtherEnd())
            x = 1.0f - x;
        // FromNormalized clamps after the turn: x = 1.3 on a reversed range becomes -0.3 and then
        // 0.
        const T v = FromNormalized(x);
        if constexpr (std::is_same_v<T, bool>)
        {
            const uint8_t byte = v ? 1 : 0;
            // Passes one byte, 0 or 1, so SetValueAt compares the same form Store writes.
            SetValueAt(timestamp, voice, &byte, 1, notify);
        }
        else
            SetValueAt(timestamp, voice, &v, sizeof v, notify);
    }
}

template <typename T, typename Meta> float dsp_patch_parameter<T, Meta>::GetNormalized(int32_t voice) const
{
    if constexpr (kVariableSize)
        return 0.0f;
    else
    {
        // Reads the given voice in the current patch. An enum reports the position its list gives
        // the value, a range the fraction of its span, and a switch 0 or 1.
        const T v = Value(voice, CurrentPatch());
        if constexpr (kIsEnum<Meta>)
            return normalizedFromEnumValue(this->enumList, v);
        else if constexpr (kIsRanged<Meta>)
        {
            // The span is negative for a reversed range; dividing by it still gives 0..1 for
            // values between the ends.
            const float span = static_cast<float>(this->maximum) - static_cast<float>(this->minimum);
            if (span == 0.0f)
                return 0.0f; // an empty range has no position
            // Minimum 0, maximum 10 and value 2.5 give 0.25; values outside the ends, such as 12
            // on 0..10, clamp to 1.
            const float position = (static_cast<float>(v) - static_cast<float>(this->minimum)) / span;
            return std::clamp(position, 0.0f, 1.0f);
        }
        else
            return v ? 1.0f : 0.0f;
    }
}

template <typename T, typename Meta> void dsp_patch_parameter<T, Meta>::SetNormalized(float x)
{
    if constexpr (!kVariableSize)
    {
        // Stores into voice 0 of the current patch and stops when x is not finite or the value is
        // unchanged; x is mapped without the reversed-range turn SetNormalizedAt applies. A change
        // is reported to MIDI, sent to the graph at sub-block end and marked for the GUI, keeping
        // changedInEngine as it was.
        if (!std::isfinite(x) || !Store(0, CurrentPatch(), FromNormalized(x)))
            return;
        ReportToMidiAutomator(false, 0);
        ApplyToGraphAndHost(0, -1, false, false);
        MarkForGui(true, 0);
    }
}

template <typename T, typename Meta>
std::optional<T> dsp_patch_parameter<T, Meta>::CheckedFromText(std::string_view text) const
{
    // Parses without any range: only a float that is infinite or NaN is refused, and other types
    // take whatever valueFromText gives.
    const T v = valueFromText<T>(text);
    if constexpr (std::is_same_v<T, float>)
    {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    return v;
}

template <typename T, typename Meta>
std::optional<T> dsp_patch_parameter<T, Meta>::FromOutsideText(std::string_view text) const
{
    // The controller holds a preset's values by the same rule, so that both sides agree.
    if constexpr (kIsEnum<Meta>)
        return listValueOfValueText(text, this->enumList);
    else if constexpr (kIsRanged<Meta>)
    {
        // The range is passed only when the patch gave either end, so a parameter still on its
        // default ends 0..10 does not hold text values to them.
        const ValueRange range{static_cast<double>(this->minimum), static_cast<double>(this->maximum)};
        const ValueRange* given = this->given ? &range : nullptr;
        if constexpr (std::is_same_v<T, float>)
            return floatOfValueText(text, given);
        else
            return integerOfValueText(text, given);
    }
    else if constexpr (std::is_same_v<T, bool>)
        return switchOfValueText(text);
    else
        return valueFromText<T>(text);
}

template <typename T, typename Meta>
bool dsp_patch_parameter<T, Meta>::SetValueFromText(std::string_view text, int32_t voice, int32_t patch)
{
    // The patch's own values, taken as the patch was made, as the controller takes them.
    const std::optional<T> v = CheckedFromText(text);
    // A refused text stores nothing and answers false.
    return v && Store(voice, patch, *v);
}

template <typename T, typename Meta>
std::string dsp_patch_parameter<T, Meta>::GetValueText(int32_t patch, int32_t voice) const
{
    return textFromValue<T>(Value(voice, patch));
}

template <typename T, typename Meta>
std::string dsp_patch_parameter<T, Meta>::TextOfValue(PatchValue value) const
{
    return textFromValue<T>(ValueOf(value));
}

template <typename T, typename Meta>
bool dsp_patch_parameter<T, Meta>::BytesFromText(std::string_view text, std::vector<uint8_t>& bytes) const
{
    // Bytes are laid out as Store writes them: one byte for a switch, the raw value otherwise. A
    // refused text leaves bytes as it was.
    const std::optional<T> v = FromOutsideText(text);
    if (!v)
        return false;
    if constexpr (std::is_same_v<T, bool>)
        bytes.assign(1, *v ? 1 : 0);
    else
    {
        const RawValue raw = rawOf(*v);
        const auto* first = static_cast<const uint8_t*>(raw.data);
        bytes.assign(first, first + raw.size);
    }
    return true;
}

template <typename T, typename Meta>
void dsp_patch_parameter<T, Meta>::SetAllFromWideText(std::u16string_view text)
{
    // A blob is never parsed from text and stays empty, so every patch gets an empty blob.
    T v{};
    if constexpr (!kIsBlob<T>)
        v = valueFromWideText<T>(text);
    if constexpr (std::is_same_v<T, bool>)
    {
        const uint8_t byte = v ? 1 : 0;
        StoreInEveryPatch(&byte, 1);
    }
    else
    {
        // The same bytes go to every patch of every voice storage; no graph send or MIDI report
        // follows here.
        const RawValue raw = rawOf(v);
        StoreInEveryPatch(raw.data, raw.size);
    }
}

template <typename T, typename Meta> void dsp_patch_parameter<T, Meta>::ReadMetadata(my_input_stream& stream)
{
    if constexpr (kIsEnum<Meta>)
    {
        // The list is replaced only when the whole text reads; a failed read keeps the old list
        // and its caches.
        std::u16string list;
        if (readPayloadWideText(stream, list))
            this->SetEnumList(list);
    }
    else if constexpr (std::is_same_v<Meta, MetaData_filename>)
        readPayloadWideText(stream, this->filenameText);
    else if constexpr (kIsRanged<Meta>)
    {
        T minimum{};
        T maximum{};
        // Both ends must read; if either fails, the range keeps both old ends and given is left
        // unchanged.
        if (readPayload(stream, &minimum, sizeof minimum) && readPayload(stream, &maximum, sizeof maximum))
        {
            this->minimum = minimum;
            this->maximum = maximum;
        }
    }
}

template <typename T, typename Meta>
bool dsp_patch_parameter<T, Meta>::SetValueFromPlug(int32_t voice, UPlug& plug)
{
    // The current patch is looked up once; each type then takes its matching form from the plug.
    const int32_t patch = CurrentPatch();
    if constexpr (kIsText<T>)
        return Store(voice, patch, plugText(plug));
    else if constexpr (kIsBlob<T>)
        return Store(voice, patch, plugBlob(plug));
    else if constexpr (std::is_same_v<T, bool>)
        return Store(voice, patch, plugBool(plug));
    else if constexpr (std::is_same_v<T, float>)
        return Store(voice, patch, plugFloat(plug));
    else
        return Store(voice, patch, plugInt32(plug));
}

template <typename T, typename Meta> void dsp_patch_parameter<T, Meta>::SetRangeMinimum(double minimum)
{
    // Setting either end marks the range as given, which makes FromOutsideText hold outside text
    // to it.
    if constexpr (kIsRanged<Meta>)
        this->given = true;
    if constexpr (std::is_same_v<Meta, MetaData_ranged<float>>)
        this->minimum = static_cast<float>(minimum);
    else if constexpr (std::is_same_v<Meta, MetaData_ranged<int32_t>>)
        this->minimum = truncToInt32(minimum);
}

template <typename T, typename Meta> void dsp_patch_parameter<T, Meta>::SetRangeMaximum(double maximum)
{
    if constexpr (kIsRanged<Meta>)
        this->given = true;
    if constexpr (std::is_same_v<Meta, MetaData_ranged<float>>)
        this->maximum = static_cast<float>(maximum);
    else if constexpr (std::is_same_v<Meta, MetaData_ranged<int32_t>>)
        this->maximum = truncToInt32(maximum);
}

template <typename T, typename Meta>
void dsp_patch_parameter<T, Meta>::SetMetadataText(std::u16string_view text)
{
    if constexpr (kIsEnum<Meta>)
        this->SetEnumList(text);
    else if constexpr (std::is_same_v<Meta, MetaData_filename>)
        this->filenameText = text;
}

// Explicit instantiations of the seven parameter types the header declares extern.
template class dsp_patch_parameter<std::u16string, MetaData_filename>;
template class dsp_patch_parameter<int32_t, MetaData_enum>;
template class dsp_patch_parameter<float, MetaData_ranged<float>>;
template class dsp_patch_parameter<bool, MetaData_none>;
template class dsp_patch_parameter<int32_t, MetaData_ranged<int32_t>>;
template class dsp_patch_parameter<Blob, MetaData_none>;
template class dsp_patch_parameter<std::u16string, MetaData_none>;
