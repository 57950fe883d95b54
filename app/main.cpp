// velqor: the desktop configuration tool.

#include "CDrovak_SetupApp.h"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
    // Answered before Qt starts, so it needs neither a display nor a socket.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version") {
            std::printf("velqor %s\n", VELQOR_VERSION);
            return 0;
        }
    }
    CDrovak_SetupApp app(argc, argv);
    return app.InitInstance() ? app.exec() : 0;
}
