// startup_floor LIBRARY...: the least a start of kalorix with a toolbox does.
// Linked as kalorix is, to the host libraries, the C++ runtime and the
// allocator with its settings, and run from kalorix's folder with its run
// path; it opens each gateway library as link does, then exits.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (dlopen(argv[i], RTLD_NOW | RTLD_LOCAL) == nullptr)
        {
            std::fprintf(stderr, "startup_floor: %s\n", dlerror());
            return 1;
        }
    }
    return 0;
}
