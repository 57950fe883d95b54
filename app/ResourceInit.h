#pragma once
// Registers the icon resources compiled into the window library.

void InitVelqorResources();
