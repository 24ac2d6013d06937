#pragma once
// What a patch document asks of the host, read from the document alone: a host declares the
// plug-in's buses before it gives the sample rate, and building the graph then only to count its
// channels would build the patch twice. The counts are those an audio master built from the same
// text reports (PluginInputChannelCount, PluginOutputChannelCount, WantsMidiInput): the audio
// plugs of the patch's first container on each side, and whether any of its inputs takes MIDI.
// [any thread; reads the module database once per process, and parses the text into the document
// the build then reads (sharedXmlDocument)]

#include <cstdint>
#include <string_view>

struct PluginIoLayout
{
    int32_t inputs = 0;  // audio channels from the host
    int32_t outputs = 0; // audio channels to the host
    bool midiInput = false;
};

// The layout of a patch document (UTF-8); all zero for a text that builds no plug-in I/O.
PluginIoLayout ReadPluginIoLayout(std::string_view patchText);
