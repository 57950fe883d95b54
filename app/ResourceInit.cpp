#include "ResourceInit.h"

#include <QtGlobal>

// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser.
void InitVelqorResources() {
    Q_INIT_RESOURCE(velqor);
}
