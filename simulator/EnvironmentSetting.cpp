#include "simulator/EnvironmentSetting.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::optional<std::string> regularFileHead(const std::string& path, size_t limit)
{
    // Opened without blocking and then looked at: a FIFO opens at once this way, and the test
    // is made on what was opened, so nothing can be put in the file's place in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> head;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        std::string bytes(limit, '\0');
        size_t filled = 0;
        ssize_t got = 0;
        while (filled < limit && (got = ::read(fd, bytes.data() + filled, limit - filled)) > 0)
            filled += static_cast<size_t>(got);
        if (got >= 0) {
            bytes.resize(filled);
            head = std::move(bytes);
        }
    }
    ::close(fd);
    return head;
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
