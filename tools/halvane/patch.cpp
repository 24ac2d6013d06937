/*
 * Builds and searches the patch model. Small helpers turn arguments into "Plug" elements as
 * ordered attribute pairs. ContainerBuilder appends modules and lines to one container, drawing
 * handles from a counter shared by reference, so a builder returned by `into` keeps the same
 * numbering. Free functions walk module trees depth-first and scan the parameter list in order.
 */
#include "tools/halvane/patch.h"

#include <stdexcept>

namespace halvane
{

PlugElement plugDefault(int index, std::string text)
{
    return {{{"Idx", std::to_string(index)}, {"Default", std::move(text)}}};
}

PlugElement extraCopyOf(int pin)
{
    return {{{"AutoCopy", std::to_string(pin)}}};
}

PlugElement enumListOf(int index, std::string list)
{
    return {{{"Idx", std::to_string(index)}, {"EnumList", std::move(list)}}};
}

PlugElement fixedValue(std::string text)
{
    // Attributes are written in the order given here.
    return {{{"AutoCopy", "0"}, {"Idx", "0"}, {"Default", std::move(text)}}};
}

PlugElement containerPlug(int direction, int datatype)
{
    return {{{"Direction", std::to_string(direction)}, {"Datatype", std::to_string(datatype)}}};
}

PlugElement tiedPlug(int direction, int datatype, int container, int containerPlugIndex)
{
    // The tie attributes follow the direction and datatype of a plain container plug.
    PlugElement plug = containerPlug(direction, datatype);
    plug.attributes.emplace_back("TiedTo", std::to_string(container));
    plug.attributes.emplace_back("TiedToPinIdx", std::to_string(containerPlugIndex));
    return plug;
}

int ContainerBuilder::add(std::string type, std::string title, std::vector<PlugElement> plugs)
{
    Module& m = container_.modules.emplace_back();
    // The shared counter is post-incremented: a counter at 40 gives this module handle 40 and
    // leaves 41 for the next add in any builder of the patch.
    m.id = nextId_++;
    m.type = std::move(type);
    m.title = std::move(title);
    m.plugs = std::move(plugs);
    return m.id;
}

int ContainerBuilder::addContainer(std::string title, std::vector<PlugElement> plugs)
{
    const int id = add("Container", std::move(title), std::move(plugs));
    // The reference is taken after `add`, since its emplace_back may have moved the vector's
    // elements.
    Module& m = container_.modules.back();
    m.isContainer = true;
    return id;
}

ContainerBuilder ContainerBuilder::into(int containerId)
{
    for (Module& m : container_.modules)
    {
        // Only containers match; the builder refers to the element in place and shares this
        // builder's counter.
        if (m.id == containerId && m.isContainer)
            return ContainerBuilder(m, nextId_);
    }
    throw std::logic_error("no container " + std::to_string(containerId) + " in container " +
                           std::to_string(container_.id));
}

void ContainerBuilder::connect(int from, int fromPin, int to, int toPin)
{
    container_.lines.push_back({from, fromPin, to, toPin});
}

const Module* findModule(const Module& container, int id)
{
    // The container itself is checked first, then each child's subtree in order, so the first
    // match depth-first wins.
    if (container.id == id)
        return &container;
    for (const Module& m : container.modules)
    {
        if (const Module* found = findModule(m, id))
            return found;
    }
    return nullptr;
}

const Parameter& parameterOfTag(const Patch& patch, int hostIndex)
{
    for (const Parameter& p : patch.parameters)
    {
        // Requiring a non-negative tag means a text's -1 never matches; asking for -1 always
        // throws.
        if (p.hostIndex == hostIndex && hostIndex >= 0)
            return p;
    }
    throw std::out_of_range("no parameter of tag " + std::to_string(hostIndex));
}

const Parameter& parameterNamed(const Patch& patch, const std::string& name)
{
    for (const Parameter& p : patch.parameters)
    {
        // With duplicate names the earliest parameter in the list is returned.
        if (p.name == name)
            return p;
    }
    throw std::out_of_range("no parameter named " + name);
}

int countModules(const Module& container, const std::string& type)
{
    int count = 0;
    for (const Module& m : container.modules)
        count += (m.type == type ? 1 : 0) + countModules(m, type);
    return count;
}

} // namespace halvane
