#pragma once
// The typed DSP-side patch parameters: `dsp_patch_parameter<T, Meta>` supplies the value type of
// `dsp_patch_parameter_base` (its bytes, text, plug and normalised forms) and carries the type's
// metadata. Seven instances exist, each known by its persistence type id (parameter_registry.h):
//
//   20 text with file-name metadata   21 enum (int32, enum list)   22 float (range)
//   23 bool (one byte)                24 int (int32, range)        28 blob    30 text
//
// Text values are stored as UTF-16 code units without terminator, blobs as their bytes.
// [audio thread, set-up on the building thread]

#include "dsp_patch_parameter_base.h"

#include "engine/util/conversions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// Metadata of the parameter types: each is a base of its dsp_patch_parameter instance.
// QueryType answers the type a request asks for; 0 is success, -1 an unanswered request.
struct MetaData_none
{
    int32_t QueryType(int32_t request, int32_t& type) const;
};

struct MetaData_filename
{
    std::u16string GetText() const { return filenameText; }
    int32_t QueryType(int32_t request, int32_t& type) const;

    std::u16string filenameText;
};

struct MetaData_enum
{
    std::u16string GetEnumList() const { return enumList; }
    // Replaces the list when it differs.
    void SetEnumList(std::u16string_view list);
    // Request 7 (the enum list) answers type 1 (text).
    int32_t QueryType(int32_t request, int32_t& type) const;
    // enumValueFromNormalized of the list, which counts the list's items once per list and looks up
    // an item only when the position chooses another than last time (host automation moves a list
    // parameter through many positions of one item). [audio thread]
    int32_t ValueFromNormalized(float normalized) const;

    std::u16string enumList;

private:
    mutable int32_t count_ = -1; // of enumList's items; -1 until counted
    mutable int32_t lastIndex_ = -1;
    mutable int32_t lastValue_ = 0;
};

template <typename T> struct MetaData_ranged
{
    // Type 6 (float) or 8 (int).
    int32_t QueryType(int32_t request, int32_t& type) const;

    T maximum = 10;
    T minimum = 0;
    // True once the patch gave either end: only a range the patch gave holds values from outside,
    // and a parameter without one keeps whatever number it is given.
    bool given = false;
};

template <typename T, typename Meta>
class dsp_patch_parameter final : public dsp_patch_parameter_base, public Meta
{
    static_assert(std::is_same_v<T, int32_t> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
                  std::is_same_v<T, std::u16string> || std::is_same_v<T, Blob>);

public:
    static constexpr bool kVariableSize = std::is_same_v<T, std::u16string> || std::is_same_v<T, Blob>;

    void SetNormalizedAt(int64_t timestamp, int32_t voice, float normalized, bool notify) override;
    bool CountsFromOtherEnd() const override;
    bool ContinuousHostPosition(float& normalized) const override;
    bool HostStep(float normalized, int32_t& step) const override;
    bool HeldHostStep(int32_t& step) const override;
    bool IsVariableSize() const override { return kVariableSize; }
    int32_t ValueSize() const override;
    int32_t TypeCode() const override;
    bool SetValueFromText(std::string_view text, int32_t voice, int32_t patch) override;
    std::string GetValueText(int32_t patch, int32_t voice) const override;
    std::string TextOfValue(PatchValue value) const override;
    bool BytesFromText(std::string_view text, std::vector<uint8_t>& bytes) const override;
    void ReadMetadata(my_input_stream& stream) override;
    bool SetValueFromPlug(int32_t voice, UPlug& plug) override;
    float GetNormalized(int32_t voice) const override;
    void SetNormalized(float normalized) override;
    void SetAllFromWideText(std::u16string_view text) override;
    void SetRangeMinimum(double minimum) override;
    void SetRangeMaximum(double maximum) override;
    void SetMetadataText(std::u16string_view text) override;

    // The value of `voice` in `patch`; the type's empty value outside the storages.
    T Value(int32_t voice, int32_t patch) const;
    // The value that stored bytes hold; the type's empty value for bytes of the wrong size.
    T ValueOf(PatchValue value) const;

private:
    // Stores into the storage of `voice`; true when the bytes changed.
    bool Store(int32_t voice, int32_t patch, const T& value);
    // The value `text` holds as the patch's own document gives it; nothing for a number that is not
    // finite.
    std::optional<T> CheckedFromText(std::string_view text) const;
    // The value a text from outside holds (value_text.h): nothing for a text that is no number,
    // else the number held to what the parameter can take.
    std::optional<T> FromOutsideText(std::string_view text) const;
    // The value at normalised position `normalized` (held within 0..1), before any range inversion.
    T FromNormalized(float normalized) const;
};

using dsp_parameter_filename = dsp_patch_parameter<std::u16string, MetaData_filename>;
using dsp_parameter_enum = dsp_patch_parameter<int32_t, MetaData_enum>;
using dsp_parameter_float = dsp_patch_parameter<float, MetaData_ranged<float>>;
using dsp_parameter_bool = dsp_patch_parameter<bool, MetaData_none>;
using dsp_parameter_int = dsp_patch_parameter<int32_t, MetaData_ranged<int32_t>>;
using dsp_parameter_blob = dsp_patch_parameter<Blob, MetaData_none>;
using dsp_parameter_text = dsp_patch_parameter<std::u16string, MetaData_none>;

extern template class dsp_patch_parameter<std::u16string, MetaData_filename>;
extern template class dsp_patch_parameter<int32_t, MetaData_enum>;
extern template class dsp_patch_parameter<float, MetaData_ranged<float>>;
extern template class dsp_patch_parameter<bool, MetaData_none>;
extern template class dsp_patch_parameter<int32_t, MetaData_ranged<int32_t>>;
extern template class dsp_patch_parameter<Blob, MetaData_none>;
extern template class dsp_patch_parameter<std::u16string, MetaData_none>;
