#pragma once
// Shape tables shared by the whole process: a patch bends many signals through few curves, and every
// instance of a plug-in through the same ones, so the modules holding one shape in one interpolation
// mode read one table, built by the first of them. A table is counted by its holders and its place
// is free for another shape once the last of them lets go; until a new shape takes the place, the
// table is found again as it was (an instance made after the last one went builds nothing).
//
// Every user (a module) joins on its building thread, which makes sure the storage has a place for
// each user at once; holding a table then never allocates, locks or fails, so a shape changed while
// playing is taken on the audio thread. The storage grows in chunks whose pages are touched only as
// their places are first written, lowest first, and stays as long as the library, or to the
// process's end when users remain as the library's static objects go (a host calling exit() while
// its audio thread plays). Users beyond kSharedShapePlaces get a table of their own.

#include "packs/shapers/shapes/shape_string.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

// The most places the storage grows to.
inline constexpr int32_t kSharedShapePlaces = 16384;
// The longest text a place keeps to be found by.
inline constexpr int32_t kSharedShapeTextUnits = 512;

class SharedShapeTable
{
public:
    // Joins the users. [building thread; may allocate, takes the storage's lock]
    SharedShapeTable();
    // Lets go of the held table and leaves. [building thread, takes the storage's lock]
    ~SharedShapeTable();
    SharedShapeTable(const SharedShapeTable&) = delete;
    SharedShapeTable& operator=(const SharedShapeTable&) = delete;

    // Holds the table (kShapeTableSize floats) that buildTable(nodes, count, mode, table) makes, for
    // `count` from 2 to kMaxShapeNodes, letting go of the one held before: another user's table of an
    // equal shape and mode when there is one, else one built into a free place. The table stays
    // unchanged while held. Modes of one rule (tableRule) share a table. Null (holding none) for
    // other counts.
    // [the user's processing thread, no allocation, no lock]
    const float* hold(const ShapeNode* nodes, int32_t count, int32_t mode);
    // The node count that parseTableShape gives for `text` (0, or 2 and more) and the table of its
    // shape in `mode` into `table`, held as by hold (null, holding none, for no shape). A text equal
    // to one a held or kept table was made from (up to kSharedShapeTextUnits long) in that mode is
    // not parsed again: a patch's shapers bend through the same few texts.
    // [the user's processing thread, no allocation, no lock]
    int32_t holdText(std::u16string_view text, int32_t mode, const float*& table);
    // On the building thread, before the first block: holds the table of `text` in `mode` as holdText
    // does, so that a first block taking the text finds its table built, and makes sure the places
    // a shape arriving then that no table holds would be built into have their pages touched.
    // [building thread, takes the storage's lock]
    void prepareText(std::u16string_view text, int32_t mode);
    // The held table's shape in another mode, held as by hold (the held table itself when the mode
    // follows its rule); null when none is held.
    // [the user's processing thread, no allocation, no lock]
    const float* holdInMode(int32_t mode);
    // The table of the shape that `held` holds, in `mode`, held as by hold; null (holding none) when
    // `held` holds none. [the user's processing thread, no allocation, no lock]
    const float* holdShapeOf(const SharedShapeTable& held, int32_t mode);
    // Lets go of the held table, if any. [the user's processing thread, no allocation, no lock]
    void letGo();

private:
    // A copy of the held shape (count 0 when none is held) and of the text it was made from.
    struct HeldShape
    {
        ShapeNodes nodes;
        int32_t count = 0;
        int32_t mode = 0;
        std::array<char16_t, kSharedShapeTextUnits> textCopy;
        int32_t textUnits = 0;

        std::u16string_view text() const { return {textCopy.data(), static_cast<size_t>(textUnits)}; }
    };
    HeldShape heldShape() const;
    // The text, when given, is kept with a table built anew.
    const float* holdShape(const ShapeNode* nodes, int32_t count, int32_t mode, std::u16string_view text);

    // The held place, or -1.
    int32_t place_ = -1;
    // Only for a user beyond the places: its table, then its nodes.
    std::unique_ptr<float[]> own_;
    int32_t ownCount_ = 0;
    int32_t ownMode_ = 0;
};
