/*
 * Holds the XML description texts of the built-in module types as raw string literals that the
 * header declares. Each text is a whole document that the registry parses into one or more types.
 * For each "Plugin" element it reads the id, name and category, the "Audio" and "GUI" sections and
 * their "Pin" elements. Pins take ids 0, 1, 2 and so on in document order, counted separately in
 * each section. The texts hold no code: what a pin becomes (datatype, direction, flags, host
 * control) is worked out by the registry, as the tests below show.
 */
#include "modules/builtin/builtin_descriptions.h"

// Pins take ids 0 to 20 in this order, so inserting or reordering a pin shifts every later id.
// Audio-rate float outputs read as volts pins. The private "Voice/..." pins with isPolyphonic
// become polyphonic host-control inputs. The last pin is named "ChannelPressure" but is bound to
// the host control "Channel Pressure". The Channel pin's default "-1" matches the "All=-1" entry
// of its metadata, and both are kept as text.
const char midiToCv2Description[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS MIDI to CV 2" name="MIDI-CV 2" category="MIDI" cloned="true" polyphonicSource="true">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" ignorePatchChange="true" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" />
      <Pin name="Trigger" datatype="float" rate="audio" direction="out" />
      <Pin name="Gate" datatype="float" rate="audio" direction="out" />
      <Pin name="Pitch" datatype="float" rate="audio" direction="out" />
      <Pin name="Velocity" datatype="float" rate="audio" direction="out" />
      <Pin name="Aftertouch" datatype="float" rate="audio" direction="out" />
      <Pin name="Voice/Active" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Active" />
      <Pin name="Voice/Gate" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Gate" />
      <Pin name="Voice/Trigger" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Trigger" />
      <Pin name="Voice/VelocityKeyOn" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/VelocityKeyOn" />
      <Pin name="Voice/Pitch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Pitch" />
      <Pin name="Voice/VirtualVoiceId" datatype="int" private="true" isPolyphonic="true" hostConnect="Voice/VirtualVoiceId" />
      <Pin name="Bender" datatype="float" private="true" hostConnect="Bender" />
      <Pin name="HoldPedal" datatype="float" private="true" hostConnect="HoldPedal" />
      <Pin name="GlideStartPitch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/GlideStartPitch" />
      <Pin name="VoiceAllocationMode" datatype="int" private="true" hostConnect="VoiceAllocationMode" />
      <Pin name="Portamento" datatype="float" private="true" hostConnect="Portamento" />
      <Pin name="BenderRange" datatype="float" private="true" hostConnect="BenderRange" />
      <Pin name="Voice/Aftertouch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Aftertouch" />
      <Pin name="ChannelPressure" datatype="float" private="true" isPolyphonic="true" hostConnect="Channel Pressure" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// Has no pins. Here graphicsApi sits on the GUI element, and the registry reports the same
// graphics API for it as for the texts that put graphicsApi on the Plugin element.
const char cpuMeterDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS CPU Meter" name="CPU Meter" category="Diagnostic">
    <GUI graphicsApi="VexaGui" />
  </Plugin>
</PluginList>
)xml";

// A GUI-only type whose single pin, the string "Title", becomes GUI pin 0.
const char panelGroupDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Panel Group" name="Panel Group" category="Controls">
    <GUI graphicsApi="VexaGui">
      <Pin name="Title" datatype="string" />
    </GUI>
  </Plugin>
</PluginList>
)xml";

// The GUI parts of the classic panel controls. Their pins carry the fields of the control's own
// parameter (0): value, name, range and grab for the slider; value, item list and name for the list.
const char sliderGuiDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="Slider">
    <GUI graphicsApi="VexaGui">
      <Pin name="Value" datatype="float" parameterId="0" />
      <Pin name="Name" datatype="string" parameterId="0" parameterField="1" />
      <Pin name="Lo Value" datatype="float" parameterId="0" parameterField="5" />
      <Pin name="Hi Value" datatype="float" parameterId="0" parameterField="6" />
      <Pin name="Appearance" datatype="enum" default="1" metadata="None=-1,Plain Slider, Vert Slider, Horiz Slider, Knob, Button, Button (toggle),Plain Button, Small Knob, Small Button, Small Button (Toggle)" />
      <Pin name="Show Readout" datatype="bool" default="1" />
      <Pin name="Show Title On Panel" datatype="bool" default="1" />
      <Pin name="Grab" datatype="bool" parameterId="0" parameterField="14" />
    </GUI>
  </Plugin>
</PluginList>
)xml";

// Like the slider's GUI part, it has no name or category. "Choice" has no parameterField, like the
// slider's "Value". "Appearance" defaults to 0, which its metadata names "Combo Box".
const char listEntryGuiDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="List Entry">
    <GUI graphicsApi="VexaGui">
      <Pin name="Choice" datatype="enum" parameterId="0" />
      <Pin name="Item List" datatype="string" parameterId="0" parameterField="7" />
      <Pin name="Name" datatype="string" parameterId="0" parameterField="1" />
      <Pin name="Appearance" datatype="enum" default="0" metadata="Combo Box=0, LED Stack, Labeled LED Stack, Selector, Button Stack, Rotary Switch, Rotary (No Text), Up/Down Select" />
      <Pin name="Show Title On Panel" datatype="bool" default="1" />
    </GUI>
  </Plugin>
</PluginList>
)xml";

// Three types in one document. Each patch point type exposes one circle, centred at 10,10 with
// radius 5. Its pinId names the pin it stands for: the input (0) on "Patch Point in", where that
// pin is minimised, and the output (1) on "Patch Point out". The names use the entities &lt; and
// &gt;, which read as "<" and ">". Each empty GUI element still gives its type a GUI part. The
// notifier has only an unnamed GUI pin bound to the host control "PatchCables".
const char patchPointsDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Patch Point in" name="Patch Point&lt;-" category="Flow Control" graphicsApi="VexaGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" isMinimised="true" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="0" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="TS Patch Point out" name="Patch Point-&gt;" category="Flow Control" graphicsApi="VexaGui" simdOverwritesBufferEnd="true">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Output" datatype="float" rate="audio" direction="out" isMinimised="true" />
    </Audio>
    <GUI />
    <PatchPoints>
      <PatchPoint pinId="1" center="10,10" radius="5" />
    </PatchPoints>
  </Plugin>
  <Plugin id="TS PatchCableChangeNotifier" name="Patch Cable Notifier" category="Debug">
    <GUI>
      <Pin name="" datatype="blob" private="true" hostConnect="PatchCables" />
    </GUI>
  </Plugin>
</PluginList>
)xml";

// The explicit pin ids match document order. "VoiceActive" has no private attribute, yet the tests
// expect the same flags as the private voice pins of MIDI to CV 2. "Input1" is an audio-rate input
// without linearInput, so it reads as a nonlinear audio input.
const char voiceMuteDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Voice Mute" name="Voice Mute" category="Debug" simdOverwritesBufferEnd="true" AlwaysExport="true">
    <Audio>
      <Pin id="0" name="Input1" datatype="float" rate="audio" />
      <Pin id="1" name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
      <Pin id="2" name="Output" datatype="float" rate="audio" direction="out" />
      <Pin id="3" name="legacyMode" datatype="bool" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// Registered as a classic type (a plain Module_Info), so it has no instance flags. The adder input
// comes last and becomes pin 2, with both the adder and nonlinear flags. "LastVoice" is a private
// MIDI input here, while "TS Poly to MonoA" has a private MIDI output of the same name.
const char polyToMonoDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Poly to Mono" name="Poly to Mono" category="Special">
    <Audio>
      <Pin name="Output" datatype="float" rate="audio" direction="out" />
      <Pin name="LastVoice" datatype="midi" private="true" />
      <Pin name="Input" datatype="float" rate="audio" isAdderInputPin="true" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// "In" gets the auto-duplicate flag and, lacking linearInput, the nonlinear flag too. It is pin 3,
// after the output.
const char stepSequencer2Description[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS StepSequencer2" name="Step Sequencer2" category="Old">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// Same pins as StepSequencer2 with "Step Count" inserted as pin 2, which moves "Out" and "In" to
// ids 3 and 4. Its default stays the text "8".
const char stepSequencer3Description[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS StepSequencer3" name="Step Sequencer3" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Step Count" datatype="int" default="8" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// No audio-rate pins. "Out" is an int output, and "Steps" defaults to the text "4".
const char integerCounter2Description[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Integer Counter2" name="Integer Counter" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Steps" datatype="int" default="4" />
      <Pin name="Out" datatype="int" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// A classic type like "TS Poly to Mono". Its first two pins match those of MIDI to CV 2 in name,
// datatype, flags, default and metadata, and its MIDI output is private.
const char midiCvRedirectDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS MIDICVRedirect" name="MIDI-CV Redirect" category="Debug">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" ignorePatchChange="true" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" />
      <Pin name="MIDI Out" datatype="midi" direction="out" private="true" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// Three types, two of them both named "LA" and told apart only by id. The event-based one has an
// empty Audio element, which still gives it a DSP part with no pins. The sample-rate pin has no
// datatype attribute and reads as a control-rate float output.
const char latencyAdjustDescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS LatencyAdjust" name="LA" category="Debug">
    <Audio>
      <Pin name="In" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
  <Plugin id="TS LatencyAdjust-eventbased" name="LA" category="Debug">
    <Audio />
  </Plugin>
  <Plugin id="TS DAW Sample Rate" name="DAW Sample Rate" category="Diagnostic">
    <Audio>
      <Pin name="DAW Sample Rate" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// linearInput="false" reads the same as leaving the attribute out, giving a nonlinear audio input.
// Like the voice pin of "TS Voice Mute", "VoiceActive" has no private attribute.
const char polyToMonoADescription[] = R"xml(<?xml version="1.0" ?>
<PluginList>
  <Plugin id="TS Poly to MonoA" name="Poly to Mono helper" category="Debug">
    <Audio>
      <Pin name="Input" datatype="float" rate="audio" linearInput="false" />
      <Pin name="LastVoice" datatype="midi" direction="out" private="true" />
      <Pin name="VoiceActive" datatype="float" hostConnect="Voice/Active" isPolyphonic="true" />
    </Audio>
  </Plugin>
</PluginList>
)xml";

// Only a GUI element, so the type gets a GUI part without pins and no DSP part. Apart from
// ContainerX, it is the only text here with an encoding attribute.
const char patchAutomatorDescription[] = R"xml(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="PatchAutomator" name="PatchAutomator3" category="Debug">
    <GUI />
  </Plugin>
</PluginList>
)xml";

// The "Audio" section of "ContainerX" sits between "/*" and "*/" as character data; the reader
// skips character data and comments, so the section is read like any other.
const char containerXDescription[] = R"xml(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="ContainerX" name="Container" category="Debug" graphicsApi="VexaGui">
    <GUI>
      <Pin name="Controls on Parent" datatype="bool" direction="out" isMinimised="true" />
      <Pin name="Controls on Module" datatype="bool" noAutomation="true" />
      <Pin name="Controls on Parent" datatype="bool" />
      <Pin name="Ignore Program Change" datatype="bool" noAutomation="true" />
    </GUI>
    /*
    <Audio>
      <Pin name="Spare" datatype="float" rate="audio" autoRename="true" autoDuplicate="true" isContainerIoPlug="true" />
      <!-- the container's own plugs follow the spare pin -->
      <Pin name="Polyphony" datatype="enum" default="6" private="true" isMinimised="true" metadata="range 1,128" />
      <Pin name="MIDI Automation" datatype="bool" private="true" isMinimised="true" />
      <Pin name="Show Controls" datatype="enum" private="true" isMinimised="true" metadata="Off,On Panel,On Module" />
    </Audio>
    */
  </Plugin>
</PluginList>
)xml";
