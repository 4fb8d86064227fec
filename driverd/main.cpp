// zel-usb-driverd: the driver daemon over the system's audio stack.
#include "driverd/server/CommandLine.h"

int main(int argc, char** argv) { return driverd::RunTool({argv + 1, argv + argc}); }
