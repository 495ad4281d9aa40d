// Stand-ins for a newer tavrin.exe in the updater's tests: each carries the
// newer FileVersion and never acknowledges an update restart. One exits at
// once; the other writes its process id to "update-stub.pid" in its working
// folder and then waits until it is ended.

#include <windows.h>

#include <cstdio>

int main() {
#ifdef UPDATE_STUB_silent
    if (FILE* file = std::fopen("update-stub.pid", "w")) {
        std::fprintf(file, "%lu\n", static_cast<unsigned long>(GetCurrentProcessId()));
        std::fclose(file);
    }
    Sleep(INFINITE);
#endif
    return 0;
}
