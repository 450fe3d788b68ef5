#pragma once
// Registers the resources compiled into the widgets library (the program
// icon ":/Icon/Program_Icon.png"). Call once, before any window is built.
void lumora_init_resources();
