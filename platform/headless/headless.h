#pragma once
// The headless backend: a virtual machine with virtual time, fed by the scenario script
// interpreter (or any other source of inputs).
#include "platform/headless/machine.h"
#include "platform/headless/script_runner.h"
