#include "simulator/EnvironmentSetting.h"

#include <cstdio>
#include <cstdlib>

namespace simulator {

std::string environmentValue(const char* variable)
{
    const char* value = std::getenv(variable);
    return value == nullptr ? std::string() : std::string(value);
}

void warnDefaultKept(const char* variable, const std::string& value, const char* expected)
{
    std::fprintf(stderr, "%s=\"%s\" is not %s; the simulated module keeps its default\n", variable, value.c_str(),
                 expected);
}

bool switchValue(const char* variable, bool defaultValue)
{
    const std::string value = environmentValue(variable);
    if (value == "0" || value == "1")
        return value == "1";
    if (!value.empty())
        warnDefaultKept(variable, value, "0 or 1");
    return defaultValue;
}

} // namespace simulator
