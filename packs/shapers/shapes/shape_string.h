#pragma once
// Shape strings: the text form of a breakpoint curve shared by every module of the pack, e.g.
// "(-5,-5)(5,5)". Both coordinates of a node run from -5 to 5 in the text ("shape units").

#include <array>
#include <cstdint>
#include <string_view>

struct ShapeNode
{
    float x = 0.0f;
    float y = 0.0f;
};

inline constexpr int32_t kMaxShapeNodes = 100;
using ShapeNodes = std::array<ShapeNode, kMaxShapeNodes>;

// Reads a shape string into `nodes`, mapping x from [-5, 5] onto [xmin, xmax] and y from [-5, 5] onto
// [ymin, ymax] (y outside [-5, 5] is clamped first; reversed ranges such as 100 to 0 are allowed).
// Returns the node count (2 to 100), or 0 when the text is not a valid shape string: fewer than two
// nodes, a first x other than -5, a last x other than 5, an x outside [-5, 5] or not above the one
// before, a field that is not a finite number, or a node without its closing ")". Reading stops at the
// first text that is not a well-formed node and after 100 nodes. After a failure `nodes` may hold
// part of the text's nodes. Numbers read as the C library's strtof does in the "C" locale.
// The older pack build (TS_OLDER_SHAPER_PACK) reads more loosely and never stops early: text before a
// node's "(" is skipped, a field runs to its closing character (or the end), an empty field reads
// as 0, a ")" first in the remaining text makes the text invalid, and any text after the last node
// is read as one more node (so it makes the text invalid).
// [any thread, re-entrant, no allocation for ordinary texts]
int32_t parseShapeNodes(std::u16string_view text, float xmin, float xmax, float ymin, float ymax,
                        ShapeNodes& nodes);

// One number field of a shape string, as the C library's strtof reads its UTF-8 form in the "C"
// locale (leading C white space skipped, reading stops outside ASCII); a field without a number reads
// as 0. Plain decimals, as shapes are written, are read without strtof, to the same float.
// [any thread, re-entrant, no allocation for fields under 128 characters]
float readShapeNumber(std::u16string_view field);

// Size of every shape table; entry k stands for the position k / 4095 on a 0-to-1 scale.
inline constexpr int32_t kShapeTableSize = 4096;

// Replaces x (in [0, 1], as parsed with the range 0 to 1) of the first `count` nodes by table indices:
// x * 4095 rounded down, raised by one when equal to the index of the node before. The first node gets
// 0 and the last 4095; no index exceeds 4095 (raising the last node past the end keeps it at 4095).
// Indices may fall back by one after a raise: table builders accept that. [any thread]
void convertToTableIndices(ShapeNodes& nodes, int32_t count);

// Parses a shape for a table of kShapeTableSize entries, as the waveshaper, the pulser and the
// oscillator read theirs: x from 0 to 1 converted to table indices, y from -1 to 1. Returns the node
// count, 0 for a text that is not a valid shape. [any thread]
int32_t parseTableShape(std::u16string_view text, ShapeNodes& nodes);
