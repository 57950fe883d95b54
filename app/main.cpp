// velqor: the desktop configuration tool.

#include "CDrovak_SetupApp.h"

int main(int argc, char** argv) {
    CDrovak_SetupApp app(argc, argv);
    return app.InitInstance() ? app.exec() : 0;
}
