// The native build starts external programs with posix_spawnp, which looks
// the name up on PATH and takes the arguments as a list.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

#include "tools/assets/external_program.h"

extern char** environ;

namespace tavrin {

Result<int> runExternalProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int started = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (started != 0) return makeError("Cannot start " + program + ": " + std::strerror(started));
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return makeError("Cannot wait for " + program);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return makeError(program + " did not exit normally");
}

}  // namespace tavrin
