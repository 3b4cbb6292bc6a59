#include "tests/monitor_core/EngineFixture.h"
#include "tests/monitor_core/FakeLinks.h"

namespace {

using EngineIntents = EngineTest;

TEST_F(EngineIntents, ResetRequestsAreCountedPerPortInTheDetailSection)
{
    engine->countResetRequest("0011223344AA", 3);
    engine->countResetRequest("0011223344AA", 3);
    engine->countResetRequest("0011223344AA", 12);
    EXPECT_EQ(detail("0011223344AA", "PORT_COUNT_RS_03"), "2");
    EXPECT_EQ(detail("0011223344AA", "PORT_COUNT_RS_12"), "1");
}

TEST_F(EngineIntents, OnlyTheRegisteredScopeUnregistersFromItsRecord)
{
    FakeScope scope;
    FakeScope other;
    engine->registerScope(4, &scope);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 1);
    engine->unregisterScope(4, &other);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, &scope) << "another window never clears it";
    engine->unregisterScope(4, &scope);
    EXPECT_EQ(engine->sockets().at(4).ScopeWindow, nullptr);
    EXPECT_EQ(engine->openScopeWindows(), 0);
    engine->unregisterScope(4, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 0) << "never below zero";
    engine->registerScope(-1, &scope);
    EXPECT_EQ(engine->openScopeWindows(), 0) << "no record, no registration";
}

} // namespace
