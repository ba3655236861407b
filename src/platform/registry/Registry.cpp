#include "RegistrySource.h"

#ifdef _WIN32
#include "WindowsRegistry.h"
#endif

namespace Vantrim::platform {

namespace {
const RegistrySource* overrideSource = nullptr;
const SystemFacts* overrideFacts = nullptr;

// Where Windows keeps the state of Controlled folder access: as a policy
// (Group Policy, management tools) and as set in Windows Security.
constexpr std::string_view controlledFolderPolicyKey =
    "SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
constexpr std::string_view controlledFolderKey =
    "SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
constexpr std::string_view controlledFolderValue = "EnableControlledFolderAccess";
// 0 off, 1 block, 2 audit, 3 block disk sectors only, 4 audit disk sectors only.
constexpr std::uint32_t controlledFolderBlocks = 1;
} // namespace

const RegistrySource* registryOverride()
{
    return overrideSource;
}

RegistryOverride::RegistryOverride(std::unique_ptr<RegistrySource> source)
    : source_(std::move(source)), guard_(overrideSource, source_.get())
{
}

bool controlledFolderAccessOn(const RegistrySource& registry)
{
    for (const std::string_view key : {controlledFolderPolicyKey, controlledFolderKey}) {
        if (const auto mode = registry.readNumber(RegistryRoot::LocalMachine, key, controlledFolderValue))
            return *mode == controlledFolderBlocks;
    }
    return false;
}

SystemFacts systemFacts()
{
    if (overrideFacts)
        return *overrideFacts;
#ifdef _WIN32
    SystemFacts facts;
    facts.windows = true;
    if (const RegistrySource* source = registryOverride())
        facts.controlledFolderAccessOn = controlledFolderAccessOn(*source);
    else
        facts.controlledFolderAccessOn = controlledFolderAccessOn(WindowsRegistry());
    return facts;
#else
    return {};
#endif
}

SystemFactsOverride::SystemFactsOverride(SystemFacts facts) : facts_(facts), guard_(overrideFacts, &facts_) {}

} // namespace Vantrim::platform
