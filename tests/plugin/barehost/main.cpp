// A program that loads bibfetch but exports no host functions: the plug-in
// must find nothing and leave an empty result file.
// Usage: bibfetch_bare_host <plug-in> <data folder> <result file> <codes>
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 5)
        return 2;
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    using Entry = void (*)(const char *, const char *, const char *);
    auto entry = reinterpret_cast<Entry>(dlsym(library, "DownlaodFunc"));
    if (!entry)
        return 4;
    entry(argv[2], argv[3], argv[4]);
    dlclose(library);
    return 0;
}
