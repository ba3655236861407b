#include "RegistrySource.h"

namespace Vantrim::platform {

namespace {
const RegistrySource* overrideSource = nullptr;
} // namespace

const RegistrySource* registryOverride()
{
    return overrideSource;
}

RegistryOverride::RegistryOverride(std::unique_ptr<RegistrySource> source)
    : source_(std::move(source)), previous_(overrideSource)
{
    overrideSource = source_.get();
}

RegistryOverride::~RegistryOverride()
{
    overrideSource = previous_;
}

} // namespace Vantrim::platform
