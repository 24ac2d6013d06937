#pragma once
// The user's patch cables: extra connections drawn on the panel between module pins. The whole set
// is one value, the text of host control 49 "PatchCables", saved with presets like any parameter.
// `PatchCableList` is that value in memory and converts it from and to its XML text:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Cables>
//       <Cable fm="12" tm="30" fp="2" tp="0"/>
//   </Cables>
//
// The engine reads it while building the graph; the editor reads and rewrites it. Plain data: no
// thread of its own, used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct PatchCable
{
    int32_t fromModule = -1; // handle of the module whose output pin the cable starts at
    int32_t toModule = -1;   // handle of the module it ends at
    int32_t fromPin = -1;    // pin index on fromModule
    int32_t toPin = -1;      // pin index on toModule; -1 marks an attribute that was absent

    bool operator==(const PatchCable&) const = default;
};

class PatchCableList
{
public:
    PatchCableList() = default;
    // Reads the text up to its first zero byte (or `size` bytes): one record per "Cable" child of the
    // root "Cables", in document order; an attribute that is absent or not a decimal int32 reads -1.
    // Text that does not parse, or whose root is not "Cables", gives an empty list.
    PatchCableList(const void* bytes, size_t size);

    // The printed document: declaration, root, one indented "Cable" per record with the attributes
    // fm, tm, fp, tp in that order. The last byte is a terminating zero that size() counts, so the
    // value handed to the parameter carries its own terminator.
    std::string ToXml() const;

    // Adds a record at the end / at the front. Note the argument order differs from the record's.
    void Append(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin);
    void Prepend(int32_t fromModule, int32_t fromPin, int32_t toModule, int32_t toPin);

    const std::vector<PatchCable>& Cables() const { return cables_; }

private:
    std::vector<PatchCable> cables_; // in order; duplicates allowed
};
