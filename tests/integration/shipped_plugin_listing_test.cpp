// The built plug-in as the command-line host lists it: its classes from the shipped factory
// document, its buses from the shipped patch.

#include "tools/host/testing/host_run.h"

#include <gtest/gtest.h>

namespace
{
using host_testing::run;

TEST(HostCommandLine, ListShowsTheShippedPluginsClassesFromItsFactoryDocument)
{
    const host_testing::HostRun r = run({"list", TS_VST3_BUNDLE});
    EXPECT_NE(r.out.find("vendor \"Brindlewood\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0 \"Halvane 64X\" (Audio Module Class) {03FDB48F-BE7E-4515-8C03-1A816C9B1DBA}, "
                         "vendor \"Brindlewood\", version \"1.0.0.0\", sub-categories \"Fx\", VST 3.6.8"),
              std::string::npos);
    EXPECT_NE(
        r.out.find("1 \"Halvane 64X\" (Component Controller Class) {D37007BA-AF4D-4851-B704-E7FDCDA5972C}"),
        std::string::npos);
    // The small shipped patch: 64 mono buses each way, outputs named by the factory document, no
    // event bus (its MIDI input is not connected).
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("Audio inputs: 64\n  0 \"AudioInput\" 1 channel (main, default-active)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Audio outputs: 64\n  0 \"1\" 1 channel"), std::string::npos);
    EXPECT_NE(r.out.find("  63 \"64\" 1 channel"), std::string::npos);
    EXPECT_NE(r.out.find("Event inputs: 0\n"), std::string::npos);
}
} // namespace
