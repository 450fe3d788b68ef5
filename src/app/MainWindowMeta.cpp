// The main window's meta-object code, in an object file of its own: the
// library's shared moc object would otherwise tie every program that uses a
// plot widget (tests, tools) to the whole main window.
#include "Lumora_Main.h"

#include "moc_Lumora_Main.cpp"
