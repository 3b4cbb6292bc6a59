#pragma once

#include "monitor/core/Engine.h"

// The engine as tests and benchmarks drive it: its state can be set up directly
// (rows, socket records, detail values, the send queue) where a datagram or a file
// would take a long way round. Windows get the plain Engine and only its queries
// and intent methods.
class TestEngine : public Engine {
public:
    using Engine::Engine;
    using Engine::state;
};
