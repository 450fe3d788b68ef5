#include "Lumora_Functions.h"
