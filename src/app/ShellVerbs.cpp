#include "app/ShellVerbs.h"

#include "platform/Registry.h"

namespace cm::app {

std::string VerbCommand(const std::string& exePath, std::string_view verb)
{
    return "\"" + exePath + "\" \"%1\" " + std::string(verb);
}

void RegisterVerb(platform::Registry& registry, std::string_view caption, const std::string& command)
{
    const std::string key = std::string(kShellKey) + std::string(caption) + "\\command";
    registry.writeString(platform::RegistryRoot::ClassesRoot, key, "", command);
}

void RegisterVerbs(platform::Registry& registry, const std::string& exePath)
{
    for (const ShellVerb& verb : kShellVerbs)
        RegisterVerb(registry, verb.caption, VerbCommand(exePath, verb.verb));
}

void RemoveVerbs(platform::Registry& registry)
{
    // The order the entries have always been removed in.
    for (std::string_view caption : {"Add to security List", "Decrypt Folder", "Cindermoor"})
        registry.deleteKey(platform::RegistryRoot::ClassesRoot, std::string(kShellKey) + std::string(caption));
}

}  // namespace cm::app
