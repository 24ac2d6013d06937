#pragma once
// The generator's model of a patch: containers of modules with the plug elements the patch document
// gives them, the lines between them, and the host parameters with the panel controls they drive.
// The document writers (documents.h, layout_document.h) turn one model into every document, so the
// documents always agree on handles, pin indices and parameters.

#include <string>
#include <utility>
#include <vector>

namespace halvane
{

// One "Plug" element: its attributes in document order.
struct PlugElement
{
    std::vector<std::pair<std::string, std::string>> attributes;
};

// The plug elements the patches here use.
PlugElement plugDefault(int index, std::string text);   // the default text of plug `index`
PlugElement extraCopyOf(int pin);                       // one more plug of auto-duplicate pin `pin`
PlugElement enumListOf(int index, std::string list);    // the enum list an output sends into
PlugElement fixedValue(std::string text);               // the one constant a "Fixed Values" sends
PlugElement containerPlug(int direction, int datatype); // a plug the document adds to a container
PlugElement tiedPlug(int direction, int datatype, int container, int containerPlug);

struct Line
{
    int from;
    int fromPin;
    int to;
    int toPin;
};

struct Module
{
    int id = 0;
    std::string type;
    // What the module does in the effect ("LFO 3", "channel 12 level"): written as a comment and
    // used as a title on the panel.
    std::string title;
    std::vector<PlugElement> plugs;

    // Containers only.
    bool isContainer = false;
    bool expandInline = true;
    bool ownsPatchManager = false;
    std::vector<Module> modules;
    std::vector<Line> lines;
};

// How a parameter reaches its module and the host.
enum class ParameterKind
{
    Slider, // a float in volts, passed on by a "Slider" as a smoothed signal
    List,   // an entry of `enumList`, passed on by a "List Entry" as an enum
    Text,   // a text, passed on by a "Text Entry"; private: hosts see only numbers
};

struct Parameter
{
    int handle = 0;
    int module = 0;    // the panel control the parameter drives
    int hostIndex = 0; // the host's parameter tag; -1 for a text, which the host does not see
    std::string name;
    ParameterKind kind = ParameterKind::Slider;
    double minimum = 0.0;
    double maximum = 10.0;
    double defaultValue = 0.0; // volts for sliders, the entry's value for lists
    std::string enumList;      // lists only
    std::string defaultText;   // texts only
    std::string group;         // the panel section the control sits in
    std::string unit;          // what a host shows after the value ("Hz", "%"); empty for none
    // Lists only: the handle of the "Slider" a list replaced, whose saved values (volts) it takes
    // as the entry that slider chose through a "Voltage To List" of the same list; -1 for none.
    int formerHandle = -1;
};

struct Patch
{
    Module top;                        // the top container, with the automator's patch manager
    int parameterContainer = 0;        // the container whose patch manager holds `parameters`
    std::vector<Parameter> parameters; // in host index order, the texts among them with index -1
    int inputCount = 0;
    int outputCount = 0;
};

// Adds modules and lines to one container, taking handles from a counter the whole patch shares.
class ContainerBuilder
{
public:
    ContainerBuilder(Module& container, int& nextId) : container_(container), nextId_(nextId) {}

    // The new module's handle.
    int add(std::string type, std::string title, std::vector<PlugElement> plugs = {});
    // A nested container with `plugs`, expanded inline: the engine builds its modules into the
    // container that holds it, so it keeps the document's structure without a call of its own in
    // every slice. Build into it with `into` before adding anything else here (the builder `into`
    // answers refers to it in place). `into` throws std::logic_error when this container holds no
    // container `containerId`.
    int addContainer(std::string title, std::vector<PlugElement> plugs);
    ContainerBuilder into(int containerId);

    void connect(int from, int fromPin, int to, int toPin);

private:
    Module& container_;
    int& nextId_;
};

// The module with handle `id` anywhere below `container` (itself included), or null.
const Module* findModule(const Module& container, int id);

// Modules of `type` anywhere below `container`.
int countModules(const Module& container, const std::string& type);

// The parameter whose host index (tag) is `hostIndex`; the one named `name`. Parameters are found
// so, never by their place in `Patch::parameters`, which a parameter added last (with a host index
// before a text's place) does not keep. Throw std::out_of_range when the patch has none.
const Parameter& parameterOfTag(const Patch& patch, int hostIndex);
const Parameter& parameterNamed(const Patch& patch, const std::string& name);

} // namespace halvane
