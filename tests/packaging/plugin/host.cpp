// plugin_host PLUGIN.so RECORDING.oni: loads the plugin and prints what it answers.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        std::fprintf(stderr, "plugin_host: %s\n", dlerror());
        return 1;
    }
    auto centreDepth = reinterpret_cast<int (*)(const char*)>(dlsym(plugin, "centreDepth"));
    if (centreDepth == nullptr) return 1;
    std::printf("plugin centre %d mm\n", centreDepth(argv[2]));
    return 0;
}
