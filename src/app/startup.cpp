#include "app/startup.h"
namespace pelura { int run(int, char**) { return 0; } }
